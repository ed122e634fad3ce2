// Batch validation without a window: the batch files, their validation and save options, and the resume list
// "BatchedFiles.csv" that lets an interrupted batch be taken up again.
#pragma once

#include "common/Exceptions.h"
#include "submission/unitBatchOptions.h"
#include "validation/unitPlyxValidator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBatchManager;
class TBatchValidatedFile;

//! The files of a running batch were to be changed.
VALDRIX_DECLARE_EXCEPTION(EBatchRunning, Exception);
class TRawDataCollectionValdrix;

//! A batch file's start or end: the sender (the file or the manager) and the file.
using TBatchFileEvent = std::function<void(void* Sender, TBatchValidatedFile& File)>;

//! One file of a batch: its validation, its save options and its notes.
class TBatchValidatedFile {
public:
    //! FileName to be validated with Collection (borrowed; null when its code names no loaded collection, in
    //! which case CollectionCode keeps the code).
    TBatchValidatedFile(std::string FileName, TRawDataCollectionValdrix* Collection,
                        std::string CollectionCode = {});
    ~TBatchValidatedFile();
    TBatchValidatedFile(const TBatchValidatedFile&) = delete;
    TBatchValidatedFile& operator=(const TBatchValidatedFile&) = delete;

    //! Validates the file and runs the save options; every failure becomes a note; OnEnd fires on every path.
    void Process();
    //! The validation run of the file.
    void Validate();
    //! The manager's save options on the validated file.
    void RunOptions();
    //! Frees the validated file.
    void ReleaseValidatedFile() { ValidatedFile.reset(); }

    TBatchManager* Manager = nullptr;      //!< the owner, set by AddFile
    TRawDataCollectionValdrix* Collection; //!< the collection (borrowed); null when unknown
    std::string CollectionCode;            //!< the collection's code as given
    std::string FileName;                  //!< full name of the data file
    bool Processed = false;                //!< the validation run returned a validated file
    TValidatedDataFileOwner ValidatedFile; //!< the run's result until released
    TBatchFileEvent OnStart;               //!< fired when Process begins
    TBatchFileEvent OnEnd;                 //!< fired when Process ends
    std::vector<std::string> Notes;        //!< processing notes
};

//! The files of a batch in order, the save options and the resume list.
class TBatchManager {
public:
    //! An empty batch over System, with the save options loaded from the options file.
    explicit TBatchManager(TPlyxValidationSystem& System);
    ~TBatchManager();
    TBatchManager(const TBatchManager&) = delete;
    TBatchManager& operator=(const TBatchManager&) = delete;

    int Count() const { return static_cast<int>(Files.size()); }
    TBatchValidatedFile& Items(int Index) const { return *Files.at(static_cast<std::size_t>(Index)); }
    //! Appends File and wires its events to the manager's; refused (EBatchRunning) while the batch runs.
    TBatchValidatedFile& AddFile(std::unique_ptr<TBatchValidatedFile> File);
    //! Frees every file; refused (EBatchRunning) while the batch runs.
    void Clear();
    //! Clears the cancel flag, writes the resume list and processes the files in order until a cancel. A
    //! call while the batch runs (from an event the run processes) does nothing and answers false.
    bool ProcessAll();
    //! Whether ProcessAll is at work.
    bool Running() const { return FRunning; }

    //! Whether the resume list exists.
    static bool ResumeListExists();
    //! Writes the unprocessed files to the resume list, or deletes it when none is left; nothing while the
    //! cancel flag is set.
    void SaveResumeList();
    //! Appends the entries of the resume list (not wired to the events).
    void LoadResumeList();
    //! "BatchedFiles.csv" in the user's data folder.
    static std::string GetResumeListFileName();

    TPlyxValidationSystem& System;                           //!< the validation system
    std::vector<std::unique_ptr<TBatchValidatedFile>> Files; //!< the batch files in order
    TBatchFileEvent OnFileStart;                             //!< relayed start of a file
    TBatchFileEvent OnFileEnd;                               //!< relayed end of a file
    TBatchOptionList Options;                                //!< the save options

private:
    void DoFileStart(TBatchValidatedFile& File);
    void DoFileEnd(TBatchValidatedFile& File);
    //! Raises EBatchRunning with Refusal while the batch runs.
    void RefuseWhileRunning(const char* Refusal) const;
    //! Frees the files, last to first.
    void FreeFiles();

    bool FRunning = false; // ProcessAll is at work
};

//! One CSV line of Fields: a field holding a comma, a double quote, a blank or a line break is quoted, inner
//! quotes doubled.
std::string CsvLine(const std::vector<std::string>& Fields, bool QuoteBlanks = true);
//! The records of CSV Text, read by the same rules (a quoted field may hold line breaks).
std::vector<std::vector<std::string>> ParseCsv(const std::string& Text);
