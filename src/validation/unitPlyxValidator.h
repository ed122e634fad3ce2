// The program-wide validation system: folders, options, collections, history, queue and the current file.
#pragma once

#include "common/Exceptions.h"
#include "foundation/unitNotifyEventList.h"
#include "metadata/unitRawDataCollections.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCommandProcessor;
class TFileHistoryList;
class TRawDataCollectionValdrix;
class TRawDataCollectionsValdrix;
class TUserOptions;
class TValidatedDataFile;

//! The metadata folder is missing or holds no collection file.
VALDRIX_DECLARE_EXCEPTION(EMetaDataPathInvalid, Exception);
//! A validation run was asked for, or the metadata folder changed, while a run is under way.
VALDRIX_DECLARE_EXCEPTION(EValidationSystemBusy, Exception);
//! The program has no validation run installed.
VALDRIX_DECLARE_EXCEPTION(EValidationRunUnavailable, Exception);

//! No data collection could be loaded; carries the messages of the collections that failed.
class ENoDataCollections : public Exception {
public:
    //! Message with the load errors of the collections.
    explicit ENoDataCollections(const std::string& Message, std::vector<std::string> LoadErrors = {})
        : Exception(Message), FLoadErrors(std::move(LoadErrors)) {}
    //! "ENoDataCollections".
    const char* ClassName() const noexcept override { return "ENoDataCollections"; }
    //! The messages of the collections that could not be loaded.
    const std::vector<std::string>& LoadErrors() const { return FLoadErrors; }

private:
    std::vector<std::string> FLoadErrors; // one message per collection that failed
};

//! Frees a validated file with the function of the unit that made it.
struct TValidatedDataFileDeleter {
    //! Frees one validated file; set by the maker.
    void (*Free)(TValidatedDataFile* File) = nullptr;
    //! Frees File when it and the function are set.
    void operator()(TValidatedDataFile* File) const noexcept {
        if (File && Free)
            Free(File);
    }
};
//! An owned validated file.
using TValidatedDataFileOwner = std::unique_ptr<TValidatedDataFile, TValidatedDataFileDeleter>;

//! One validation run as the validation system starts it.
class TValidationRunAbstract {
public:
    virtual ~TValidationRunAbstract() = default;
    //! Validates FileName against Collection and returns the validated file, which the caller owns.
    virtual TValidatedDataFileOwner ProcessFile(const std::string& FileName,
                                                TRawDataCollectionValdrix& Collection) = 0;
};
//! Makes one validation run.
using TValidationRunFactory = std::function<std::unique_ptr<TValidationRunAbstract>()>;
//! The program's maker of validation runs; empty until the validation-run unit installs it.
extern TValidationRunFactory ValidationRunFactory;

//! Shows Message and asks for another metadata folder; none when the user cancels.
using TLocateMetadataPathEvent = std::function<std::optional<std::string>(const std::string& Message)>;

//! The validation engine as a whole, as the windows and the other subsystems reach it.
class TPlyxValidationSystem {
public:
    //! The command-line switch of the developer facilities (and the internal features).
    static constexpr const char* cstrDEVELOPMENT_SWITCH = "/DEVELOPMENT";
    //! The command-line switch of the internal features.
    static constexpr const char* cstrINTERNAL_SWITCH = "/PX";
    //! The user option holding the metadata folder.
    static constexpr const char* cstrMETADATA_PATH_OPTION = "MetadataRepositoryPath";

    //! A system reading the switches of the running program's command line.
    TPlyxValidationSystem();
    //! A system reading the switches of Parameters (the command line without the program name).
    explicit TPlyxValidationSystem(const std::vector<std::string>& Parameters);
    //! Frees the current file, the collections, the history, the lists and the command queue.
    ~TPlyxValidationSystem();
    TPlyxValidationSystem(const TPlyxValidationSystem&) = delete;
    TPlyxValidationSystem& operator=(const TPlyxValidationSystem&) = delete;

    //! Finds the metadata folder, loads its collections and the file history; EMetaDataPathInvalid,
    //! ENoDataCollections.
    void Initialize();
    //! Initialize on the metadata folder Path instead of the stored one; stores nothing (for batch tools).
    void InitializeWithMetadataPath(const std::string& Path);
    //! Initialize, asking LocateMetadataPath for another folder after each failure; false when it cancels.
    bool InitializeInteractive(const TLocateMetadataPathEvent& LocateMetadataPath);
    //! Switches to the metadata folder Path and reloads the collections; ENoDataCollections leaves all as it
    //! was.
    void SetMetadataPath(const std::string& Path);

    //! The user option Name, Default when it is not set.
    std::string ReadUserOption(const std::string& Name, const std::string& Default);
    //! Stores the user option Name.
    void WriteUserOption(const std::string& Name, const std::string& Value);
    //! Deletes the user option named exactly Name.
    void DeleteUserOption(const std::string& Name);

    //! Validates FileName against Collection and makes the result the current file (the one it replaces is
    //! closed with the close notifications); a failed run leaves the current file as it was.
    void ProcessFile(const std::string& FileName, TRawDataCollectionValdrix& Collection);
    //! Closes the current file: BeforeClose, the file is freed, AfterClose; nothing when no file is current.
    void CloseFile();

    //! The opened-file history.
    TFileHistoryList& GetFileHistory() { return *FFileHistory; }
    //! The queue of deferred commands.
    TCommandProcessor& CommandProcessor() { return *FCommandProcessor; }
    //! The loaded data collections; null until a load succeeded.
    TRawDataCollectionsValdrix* DataCollections() const { return FDataCollections.get(); }
    //! The validated file that is current: the lent one while a file is lent, else the owned one; null when
    //! none.
    TValidatedDataFile* CurrentFile() const { return FLentFile ? FLentFile : FCurrentFile.get(); }
    //! Makes File (borrowed, never freed or closed here; null ends the loan) the current file in place of the
    //! owned one and returns the file lent before; the batch lends its files to the reports and the upload.
    TValidatedDataFile* LendCurrentFile(TValidatedDataFile* File) {
        TValidatedDataFile* Previous = FLentFile;
        FLentFile = File;
        return Previous;
    }
    //! The metadata folder in use, with a trailing delimiter.
    const std::string& MetadataPath() const { return FMetadataPath; }
    //! The folder "MetaData" beside the program, with a trailing delimiter.
    const std::string& DefaultMetadataPath() const { return FDefaultMetadataPath; }
    //! The program's folder, with a trailing delimiter.
    const std::string& ExeFolder() const { return FExeFolder; }
    //! The user's data folder, without a trailing delimiter.
    const std::string& UserFolder() const { return FUserFolder; }
    //! The command line holds "/DEVELOPMENT".
    bool DevelopmentMode() const { return FDevelopmentMode; }
    //! The command line holds "/PX".
    bool InternalMode() const { return FInternalMode; }
    //! Initialize has completed.
    bool Initialized() const { return FInitialized; }
    //! A validation run of ProcessFile is under way.
    bool Processing() const { return FProcessing; }
    //! The user options file.
    TUserOptions& UserOptionsFile() { return *FUserOptions; }
    //! The messages of the collections the last load dropped.
    const std::vector<std::string>& LoadErrors() const { return FLoadErrors; }
    //! The notes of the collections the last load loaded.
    const std::vector<std::string>& LoadWarnings() const { return FLoadWarnings; }
    //! The notices about damaged files of the user's (options, history) not yet told through
    //! OnUserFileNotice; they are handed over once and forgotten.
    std::vector<std::string> TakeUserFileNotices();

    //! Fired (Sender = the system) before a validation run.
    TNotifyEventList BeforeProcessing;
    //! Fired (Sender = the system) after a validation run, also when it failed.
    TNotifyEventList AfterProcessing;
    //! Fired (Sender = the system) after the metadata folder changed and the collections were reloaded.
    TNotifyEventList MetadataPathChanged;
    //! Fired (Sender = the system) before the current file is freed.
    TNotifyEventList BeforeClose;
    //! Fired (Sender = the system) after the current file was freed.
    TNotifyEventList AfterClose;
    //! Told, during a load, about each collection that could not be loaded.
    TRawDataCollections::TLoadErrorEvent OnLoadError;
    //! Told, during a load, about each note of a collection that loaded.
    TRawDataCollections::TLoadErrorEvent OnLoadWarning;
    //! Tells the user that a file of theirs could not be read and was moved aside; unset, the notices wait
    //! for TakeUserFileNotices (start-up, before the window can show them).
    std::function<void(const std::string& Notice)> OnUserFileNotice;

private:
    void InitializeFrom(const std::string& Path);
    std::unique_ptr<TRawDataCollectionsValdrix> LoadCollections(const std::string& Path);
    bool CollectionExists(const std::string& Code) const;

    std::string FMetadataPath;                                    // the metadata folder in use
    std::string FDefaultMetadataPath;                             // "MetaData" beside the program
    std::string FExeFolder;                                       // the program's folder
    std::unique_ptr<TRawDataCollectionsValdrix> FDataCollections; // the loaded collections
    std::unique_ptr<TFileHistoryList> FFileHistory;               // the opened-file history
    std::string FUserFolder;                                      // the user's data folder
    bool FDevelopmentMode = false;                                // "/DEVELOPMENT" given
    TValidatedDataFileOwner FCurrentFile;                         // the current validated file
    TValidatedDataFile* FLentFile = nullptr;                      // a file lent as the current one
    bool FInitialized = false;                                    // Initialize completed
    std::unique_ptr<TCommandProcessor> FCommandProcessor;         // the queue of deferred commands
    bool FProcessing = false;                                     // ProcessFile is running
    bool FInternalMode = false;                                   // "/PX" given
    bool FClosing = false;                                        // CloseFile is running
    std::unique_ptr<TUserOptions> FUserOptions;                   // the user options file
    std::vector<std::string> FLoadErrors;                         // collections dropped by the last load
    std::vector<std::string> FLoadWarnings;                       // notes of the last load
    std::vector<std::string> FUserFileNotices;                    // notices not yet told
};

//! The program's validation system, made at first use and freed when the program ends.
TPlyxValidationSystem& ValidationSystem();
