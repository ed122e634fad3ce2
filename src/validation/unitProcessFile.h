// One validation run of a data file, from the history entry to the finished validated file, and the queued
// commands that open and close a file.
#pragma once

#include "foundation/unitNotifyEventList.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitPlyxValidator.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFileHistoryList;
class TLog;
class TRawAllFilesProcessorValdrix;
class TRawDataCollectionValdrix;
class TValidatedDataFile;

//! Validates one data file against one data collection and hands the validated file to the caller.
class TProcessFile : public TValidationRunAbstract {
public:
    //! A run with empty notification lists.
    TProcessFile();
    ~TProcessFile() override;
    TProcessFile(const TProcessFile&) = delete;
    TProcessFile& operator=(const TProcessFile&) = delete;

    //! Validates FileName against Collection and returns the validated file, which the caller owns; on
    //! failure the file is freed and the error passes on.
    TValidatedDataFileOwner ProcessFile(const std::string& FileName,
                                        TRawDataCollectionValdrix& Collection) override;
    //! The rule and validation stage of a run: rules, validator, run summary, summaries and acceptance.
    void ValidateFile(TValidatedDataFile& File);

    //! The identification pass of the run; null outside a run.
    std::unique_ptr<TRawAllFilesProcessorValdrix> Processor;
    //! Fired (Sender = the new validated file) once the logs are open.
    TNotifyEventList BeforeProcessing;
    //! Fired at the end of the run, also after a failure (Sender = the validated file, null when it failed).
    TNotifyEventList AfterProcessing;
    //! The file of the run (owned by the run until it is handed over); null outside a run.
    TValidatedDataFile* ValidatedFile = nullptr;
    //! The history the file is added to; null: the validation system's.
    TFileHistoryList* History = nullptr;
    //! The file the run summary is appended to; empty: "ProcessedLog.Txt" beside the program, or in the
    //! user's data folder when the program's folder is not writable. A summary that cannot be appended is
    //! banked as a processing message.
    std::string ProcessedLogFileName;

    //! The name of the file that collects the run summaries.
    static constexpr const char* cstrPROCESSED_LOG = "ProcessedLog.Txt";
    //! The acceptance message of a run stopped at the critical exception limit (%d: the limit).
    static constexpr const char* cstrSTOPPED_AT_LIMIT =
        "File not accepted: validation stopped at the critical exception limit of %d.";
    //! The acceptance message of a cancelled run.
    static constexpr const char* cstrSTOPPED_BY_CANCEL =
        "File not accepted: the validation was cancelled before the end of the file.";

private:
    //! What tells that a file was changed: where it lies, its size and when it was last written.
    struct TFileIdentity {
        std::uint64_t Device = 0, Inode = 0;
        std::int64_t Size = 0, ModifiedSeconds = 0, ModifiedNanoseconds = 0;
        bool operator==(const TFileIdentity&) const = default;
    };
    static TFileIdentity IdentityOf(const std::string& FileName);
    //! Raises when the file of the run is no longer the file the run opened.
    void CheckFileUnchanged() const;
    void WriteRunSummary(TLog& Log) const;
    void AppendProcessedLog() const;

    std::vector<std::string> FRunSummary; // the seven lines of the last completed run
    std::string FFileName;                // the data file of the run
    TFileIdentity FFileIdentity;          // the data file as the run opened it
};

//! Name with N inserted before its extension ("ProcessingLog.Txt", 3 gives "ProcessingLog3.Txt").
std::string NumberedFileName(const std::string& Name, int N);
//! The smallest N from 1 for which Name numbered N in Folder does not exist or is not held locked by another.
int FreeLogNumber(const std::string& Folder, const std::string& Name);
//! The run summary Lines as one entry of "ProcessedLog.Txt": each an information line; a backslash, a line
//! feed or a carriage return in a text is written as a backslash followed by a backslash, "n" or "r", so that
//! one run stays one entry.
std::string ProcessedLogEntry(const std::vector<std::string>& Lines);
//! Appends Entry to FileName (made with mode 0600 when missing) in one write, without following a symbolic
//! link; a write that fails leaves no part of the entry behind. EInOutError with the system's reason.
void AppendLogEntry(const std::string& FileName, const std::string& Entry);
//! Gives the processing log and its child logs their numbered names in the private temporary folder.
void OpenLogFiles();

//! Makes TProcessFile the validation run of System (and of every validation system when null), with the rules
//! cache as the provider of rule sets and the makers of script and package rule sets registered.
void InstallProcessFile(TPlyxValidationSystem* System = nullptr);

//! Queued work: asks a validation system to validate a file with a collection, found by its code.
class TProcessFileCommand : public TCommand {
public:
    //! Validates FileName with the collection of CollectionCode when the command runs, on System (the
    //! program's validation system when null).
    TProcessFileCommand(std::string FileName, std::string CollectionCode,
                        TPlyxValidationSystem* System = nullptr)
        : FileName(std::move(FileName)), CollectionCode(std::move(CollectionCode)), FSystem(System) {}
    //! Runs the validation; EValidationRunUnavailable-like errors pass on to the queue's caller.
    void Execute() override;

    //! The data file.
    std::string FileName;
    //! The code of the data collection.
    std::string CollectionCode;

private:
    TPlyxValidationSystem* FSystem; // the system acted on; null for the program's
};

//! Queued work: closes a validation system's current file.
class TCloseFileCommand : public TCommand {
public:
    //! Closes the current file of System (the program's validation system when null).
    explicit TCloseFileCommand(TPlyxValidationSystem* System = nullptr) : FSystem(System) {}
    //! Closes the current file with its notifications.
    void Execute() override;

private:
    TPlyxValidationSystem* FSystem; // the system acted on; null for the program's
};
