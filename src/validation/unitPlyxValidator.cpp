/*
 * Holds the program-wide validation state: the folders, the command-line switches, the user
 * options, the file history, the loaded collections and the current validated file. The
 * constructor reads the switches and routes damaged-file notices from the history, the options and
 * the performance options through one handler. Initialize or InitializeWithMetadataPath must
 * succeed before collections exist; SetMetadataPath later swaps them, but only after the new
 * folder has loaded. ProcessFile gets a run from the global factory, guarded by FProcessing, and
 * replaces the current file through CloseFile, which fires BeforeClose and AfterClose around
 * freeing it.
 */
#include "validation/unitPlyxValidator.h"

#include "common/unitTextUtils.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rules/unitPackageLoader.h"
#include "script/ScriptEngine.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitFileHistory.h"
#include "validation/unitUserOptions.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

// ProcessFile calls this once per run and refuses both an empty factory and one that returns null.
TValidationRunFactory ValidationRunFactory;

namespace {

const char* const cstrCOLLECTION_SUFFIX = "COLLECTION.XML";

// Appends '/' unless Path is empty or already ends in one, e.g. "/opt/MetaData" becomes
// "/opt/MetaData/". This keeps folder comparisons in InitializeFrom consistent.
std::string WithDelimiter(const std::string& Path) {
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + '/';
}

//! The parameters of the running program's command line, without the program name.
std::vector<std::string> ProcessParameters() {
    // On Linux this file holds the arguments, each ending in a NUL byte.
    std::ifstream File("/proc/self/cmdline", std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    std::vector<std::string> Parameters;
    std::size_t Pos = 0;
    while (Pos < Text.size()) {
        // Without a further NUL, find returns npos, and min clamps it to the text size. For
        // "prog\0/PX\0" this yields "prog" then "/PX"; the trailing NUL adds no empty entry.
        const std::size_t End = std::min(Text.find('\0', Pos), Text.size());
        Parameters.push_back(Text.substr(Pos, End - Pos));
        Pos = End + 1;
    }
    // Drops the program name; an unreadable file gives an empty list.
    if (!Parameters.empty())
        Parameters.erase(Parameters.begin());
    return Parameters;
}

bool FolderExists(const std::string& Path) {
    // The error_code overload does not throw, so an unreadable path counts as missing.
    std::error_code Error;
    return fs::is_directory(Path, Error);
}

} // namespace

TPlyxValidationSystem::TPlyxValidationSystem() : TPlyxValidationSystem(ProcessParameters()) {}

TPlyxValidationSystem::TPlyxValidationSystem(const std::vector<std::string>& Parameters)
    : FExeFolder(FilesAndFolderUtils::GetProgramFolder()), FFileHistory(std::make_unique<TFileHistoryList>()),
      FUserFolder(FilesAndFolderUtils::GetLocalAppDataFolder()),
      FCommandProcessor(std::make_unique<TCommandProcessor>()),
      FUserOptions(std::make_unique<TUserOptions>(FUserFolder)) {
    // FExeFolder carries a trailing delimiter, so this appends directly.
    FDefaultMetadataPath = FExeFolder + "MetaData/";
    // A script stuck in a loop stops when the user cancels the operation.
    ScriptDefaultRunLimits().Cancelled = [] { return ProgressStatus.Cancelled; };
    // A failure here is ignored so that start-up continues.
    try {
        FilesAndFolderUtils::CreateUserDataFolder();
    } catch (const EInOutError&) {
        // Without the folder the options and the history cannot be saved; their writes report that.
    }
    // Each matching parameter sets its flag; repeating a switch is harmless.
    for (const std::string& Parameter : Parameters) {
        if (SameText(Parameter, cstrDEVELOPMENT_SWITCH))
            FDevelopmentMode = true;
        if (SameText(Parameter, cstrINTERNAL_SWITCH))
            FInternalMode = true;
    }
    // Before any collections load, this answers false for every code.
    FFileHistory->CollectionExists = [this](const std::string& Code) { return CollectionExists(Code); };
    // Notices go to OnUserFileNotice once it is set; until then they queue for
    // TakeUserFileNotices. The lambda captures this, so the destructor must unhook the global
    // performance options.
    const auto Notice = [this](const std::string& Text) {
        if (OnUserFileNotice)
            OnUserFileNotice(Text);
        else
            FUserFileNotices.push_back(Text);
    };
    FFileHistory->OnDamagedFile = Notice;
    FUserOptions->OnDamagedFile = Notice;
    PerformanceOptions().OnRefusedFile = Notice;
    // The destructor clears this global only while it still points at these options.
    UserOptions = FUserOptions.get();
}

std::vector<std::string> TPlyxValidationSystem::TakeUserFileNotices() {
    // Returns the queue and leaves it empty, so each notice is handed over once.
    return std::exchange(FUserFileNotices, {});
}

TPlyxValidationSystem::~TPlyxValidationSystem() {
    // The current file is freed before the collections it refers to.
    FCurrentFile.reset();
    FDataCollections.reset();
    FFileHistory.reset();
    FCommandProcessor.reset();
    if (UserOptions == FUserOptions.get())
        UserOptions = nullptr;
    PerformanceOptions().OnRefusedFile = nullptr;
}

bool TPlyxValidationSystem::CollectionExists(const std::string& Code) const {
    // Returns false while no collections are loaded.
    return FDataCollections && FDataCollections->FindByCode(Code) != nullptr;
}

std::unique_ptr<TRawDataCollectionsValdrix> TPlyxValidationSystem::LoadCollections(const std::string& Path) {
    auto Collections = std::make_unique<TRawDataCollectionsValdrix>();
    // Handlers are passed on so callers hear of each problem during the load.
    Collections->OnLoadError = OnLoadError;
    Collections->OnLoadWarning = OnLoadWarning;
    try {
        Collections->Load(Path);
    } catch (...) {
        // Errors are copied even on failure, so LoadErrors and the ENoDataCollections message
        // reflect the failed attempt.
        FLoadErrors = Collections->LoadErrors;
        FLoadWarnings = Collections->LoadWarnings;
        throw;
    }
    FLoadErrors = Collections->LoadErrors;
    FLoadWarnings = Collections->LoadWarnings;
    return Collections;
}

void TPlyxValidationSystem::Initialize() {
    FExeFolder = FilesAndFolderUtils::GetProgramFolder();
    FDefaultMetadataPath = FExeFolder + "MetaData/";
    // Uses the stored folder option, or the default folder when no option is stored.
    InitializeFrom(ReadUserOption(cstrMETADATA_PATH_OPTION, FDefaultMetadataPath));
}

void TPlyxValidationSystem::InitializeWithMetadataPath(const std::string& Path) {
    FExeFolder = FilesAndFolderUtils::GetProgramFolder();
    FDefaultMetadataPath = FExeFolder + "MetaData/";
    InitializeFrom(Path);
}

void TPlyxValidationSystem::InitializeFrom(const std::string& Path) {
    FMetadataPath = WithDelimiter(Path);
    // The checks run in this order: folder exists, then a collection file exists, then the load.
    if (!FolderExists(FMetadataPath))
        throw EMetaDataPathInvalid("Metadata directory does not exists! (\"" + FMetadataPath + "\")");
    if (CountCollectionFiles(FMetadataPath) == 0)
        throw EMetaDataPathInvalid(std::string("No Data Collections (*") + cstrCOLLECTION_SUFFIX +
                                   ") found in folder! (\"" + FMetadataPath + "\")");
    SetPackageRepositoryFolder(FMetadataPath);
    // A retry after SetMetadataPath keeps the collections it has just loaded from this folder.
    const bool Loaded = FDataCollections && FDataCollections->GetCount() > 0 &&
                        WithDelimiter(FDataCollections->RootPath.string()) == FMetadataPath;
    if (!Loaded) {
        std::unique_ptr<TRawDataCollectionsValdrix> Collections = LoadCollections(FMetadataPath);
        if (Collections->GetCount() == 0)
            throw ENoDataCollections("No Data collections found in " + FMetadataPath, FLoadErrors);
        // The old file is closed only once the replacement collections have loaded.
        if (FCurrentFile)
            CloseFile();
        FDataCollections = std::move(Collections);
    }
    FFileHistory->SetFileName((fs::path(FUserFolder) / TFileHistoryList::HistoryFileName).string());
    FFileHistory->Refresh();
    FInitialized = true;
}

bool TPlyxValidationSystem::InitializeInteractive(const TLocateMetadataPathEvent& LocateMetadataPath) {
    // Only the two folder errors lead to a new prompt; any other exception propagates.
    for (;;) {
        std::string Message;
        try {
            Initialize();
            return true;
        } catch (const EMetaDataPathInvalid& Error) {
            Message = Error.what();
        } catch (const ENoDataCollections& Error) {
            Message = Error.what();
        }
        for (;;) {
            // After SetMetadataPath succeeds, the loop breaks and Initialize re-reads the option
            // it just stored.
            const std::optional<std::string> Folder = LocateMetadataPath(Message);
            if (!Folder)
                return false;
            try {
                SetMetadataPath(*Folder);
                break;
            } catch (const ENoDataCollections& Error) {
                Message = Error.what();
            }
        }
    }
}

void TPlyxValidationSystem::SetMetadataPath(const std::string& Path) {
    // This compares the raw Path, so "x" and "x/" count as different and still reload.
    if (Path == FMetadataPath)
        return;
    if (FProcessing)
        throw EValidationSystemBusy("The metadata folder cannot change while a file is being validated.");
    const std::string NewPath = WithDelimiter(Path);
    // The folder is stored and put in use only once its collections have loaded.
    std::unique_ptr<TRawDataCollectionsValdrix> Collections = LoadCollections(NewPath);
    if (Collections->GetCount() == 0)
        throw ENoDataCollections("No Data collections found in " + NewPath, FLoadErrors);
    // Choosing the default folder deletes the option, so Initialize falls back to the default.
    if (Path == FDefaultMetadataPath)
        DeleteUserOption(cstrMETADATA_PATH_OPTION);
    else
        WriteUserOption(cstrMETADATA_PATH_OPTION, NewPath);
    // The current file refers to a collection that is about to be freed.
    CloseFile();
    FDataCollections = std::move(Collections);
    FMetadataPath = NewPath;
    FFileHistory->Refresh();
    // Listeners are notified only after the collections, the path and the history agree.
    MetadataPathChanged.Notify(this);
}

std::string TPlyxValidationSystem::ReadUserOption(const std::string& Name, const std::string& Default) {
    return FUserOptions->ReadUserOption(Name, Default);
}

void TPlyxValidationSystem::WriteUserOption(const std::string& Name, const std::string& Value) {
    FUserOptions->WriteUserOption(Name, Value);
}

void TPlyxValidationSystem::DeleteUserOption(const std::string& Name) {
    FUserOptions->DeleteUserOption(Name);
}

void TPlyxValidationSystem::ProcessFile(const std::string& FileName, TRawDataCollectionValdrix& Collection) {
    if (FProcessing)
        throw EValidationSystemBusy("A data file is already being validated.");
    std::unique_ptr<TValidationRunAbstract> Run;
    if (ValidationRunFactory)
        Run = ValidationRunFactory();
    if (!Run)
        throw EValidationRunUnavailable(
            "Data files cannot be validated: this program has no validation run.");
    // The flag is set only after a run exists, so a missing factory never leaves the system busy.
    FProcessing = true;
    std::exception_ptr Failure;
    try {
        BeforeProcessing.Notify(this);
        // The new file stays local until CloseFile succeeds; if the run throws, the current file
        // is untouched.
        TValidatedDataFileOwner NewFile = Run->ProcessFile(FileName, Collection);
        // No window may keep reading the file that the new one replaces.
        CloseFile();
        FCurrentFile = std::move(NewFile);
    } catch (...) {
        Failure = std::current_exception();
    }
    // AfterProcessing fires even after a failure; the first exception is the one rethrown.
    try {
        AfterProcessing.Notify(this);
    } catch (...) {
        if (!Failure)
            Failure = std::current_exception();
    }
    // The run is freed and the flag cleared before any rethrow, so later calls are not refused.
    Run.reset();
    FProcessing = false;
    if (Failure)
        std::rethrow_exception(Failure);
}

void TPlyxValidationSystem::CloseFile() {
    // FClosing stops a close handler from re-entering this method.
    if (!FCurrentFile || FClosing)
        return;
    FClosing = true;
    try {
        BeforeClose.Notify(this);
        FCurrentFile.reset();
    } catch (...) {
        // The flag is cleared so later closes work; the file stays if BeforeClose threw.
        FClosing = false;
        throw;
    }
    FClosing = false;
    AfterClose.Notify(this);
}

TPlyxValidationSystem& ValidationSystem() {
    // C++ initializes this static once on first call; the system is freed when the program exits.
    static const auto System = std::make_unique<TPlyxValidationSystem>();
    return *System;
}
