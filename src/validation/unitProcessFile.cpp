/*
 * Runs the validation of one data file. ProcessFile records the file in the history, opens
 * numbered logs in the temporary folder, runs the identification pass of a
 * TRawAllFilesProcessorValdrix when the collection asks for a prescan, and then calls ValidateFile
 * for rules, validator, run summary, summaries and acceptance. The file's device, inode, size and
 * modification time are taken at the start and compared after each pass, so a file changed during
 * the run makes it fail. Processor and ValidatedFile are set only during a run; AfterProcessing
 * fires on success and failure, and the log is closed before a stored failure is rethrown.
 */
#include "validation/unitProcessFile.h"

#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitLog.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTempFileManager.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawFileProcessorValdrix.h"
#include "validation/unitAcceptance.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFileHistory.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitRulesCache.h"
#include "validation/unitRulesDLLValdrix.h"
#include "validation/unitRulesScript.h"
#include "validation/unitValidate.h"
#include "validation/unitValidatedDataFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const cstrPROCESSING_LOG = "ProcessingLog.Txt";
const char* const cstrVALUE_LOG = "ProcessedValueLog.Txt";
const char* const cstrVALUE_LOG_INDEX = "ProcessedValueLogIndex.Txt";

void LogInfo(const std::string& Text) {
    if (MainLog->Logging())
        MainLog->AddLine({clfInfo}, Text);
}

//! Today's date and the time of day, written the same way whatever the machine's locale.
void NowTexts(std::string& Date, std::string& Time) {
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Buffer[32];
    std::strftime(Buffer, sizeof Buffer, "%Y-%m-%d", &Local);
    Date = Buffer;
    std::strftime(Buffer, sizeof Buffer, "%H:%M", &Local);
    Time = Buffer;
}

//! The part of a collection's description after its last backslash or colon.
std::string ShortDescription(const std::string& Description) {
    // "Group\\Sub:Name" gives "Name"; a description without either separator is returned whole.
    const std::size_t Cut = Description.find_last_of("\\:");
    return Cut == std::string::npos ? Description : Description.substr(Cut + 1);
}

//! Takes the raw data of the identification pass over as the raw data of the system's own class.
std::unique_ptr<TRawDataValdrix> TakeRawData(TRawAllFilesProcessorValdrix& Processor) {
    // Ownership stays with Provided until the cast succeeds, so an object of the wrong type is
    // freed when the exception leaves. The release then hands that same object to the typed
    // pointer.
    std::unique_ptr<TRawData> Provided = Processor.ProvideRawData();
    auto* Raw = dynamic_cast<TRawDataValdrix*>(Provided.get());
    if (!Raw)
        throw Exception("The identification pass did not provide the raw data of a validated file.");
    Provided.release();
    return std::unique_ptr<TRawDataValdrix>(Raw);
}

TValidatedDataFileOwner OwnValidatedFile(std::unique_ptr<TValidatedDataFile> File) {
    // The owner type carries a deleter, and this one frees the file with delete.
    return TValidatedDataFileOwner(
        File.release(), TValidatedDataFileDeleter{[](TValidatedDataFile* Freed) { delete Freed; }});
}

} // namespace

std::string NumberedFileName(const std::string& Name, int N) {
    // "logs/ProcessingLog.Txt" with 3 gives "logs/ProcessingLog3.Txt"; a bare name gives a bare
    // name.
    const fs::path Path(Name);
    fs::path Numbered =
        Path.parent_path() / (Path.stem().string() + std::to_string(N) + Path.extension().string());
    return Path.has_parent_path() ? Numbered.string() : Numbered.filename().string();
}

int FreeLogNumber(const std::string& Folder, const std::string& Name) {
    // Numbers start at 1 with no upper bound. An open that fails for a reason other than a missing
    // file skips that number. An existing file counts as free when a non-blocking exclusive flock
    // succeeds; that probe lock ends with close. For example, if 1 is locked and 2 does not exist,
    // the result is 2.
    for (int N = 1;; ++N) {
        const std::string FileName = (fs::path(Folder) / NumberedFileName(Name, N)).string();
        const int Handle = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
        if (Handle < 0) {
            if (errno == ENOENT)
                return N;
            continue;
        }
        // A file that another holder keeps locked is in use; the next number is tried.
        const bool Free = ::flock(Handle, LOCK_EX | LOCK_NB) == 0;
        ::close(Handle);
        if (Free)
            return N;
    }
}

void OpenLogFiles() {
    const std::string Folder = TempFileManager().Folder();
    // The number is chosen on the value log's name and used for all three logs, so the logs of one
    // run share one suffix.
    const int N = FreeLogNumber(Folder, cstrVALUE_LOG);
    MainLog->SetFileName((fs::path(Folder) / NumberedFileName(cstrPROCESSING_LOG, N)).string());
    // The child logs are named only when the main log provides them.
    if (TLog* Values = MainLog->ValueLog())
        Values->SetFileName((fs::path(Folder) / NumberedFileName(cstrVALUE_LOG, N)).string());
    if (TLog* Index = MainLog->ValueLogIndex())
        Index->SetFileName((fs::path(Folder) / NumberedFileName(cstrVALUE_LOG_INDEX, N)).string());
}

// --- TProcessFile
// --------------------------------------------------------------------------------------------

TProcessFile::TProcessFile() = default;

TProcessFile::~TProcessFile() = default;

TValidatedDataFileOwner TProcessFile::ProcessFile(const std::string& FileName,
                                                  TRawDataCollectionValdrix& Collection) {
    // A history that cannot be saved (a full or read-only user data folder) does not stop the validation.
    std::string HistoryNotice;
    // The history is written before anything else, and only EInOutError becomes a notice; any
    // other error from it leaves before a validated file exists.
    try {
        (History ? *History : ValidationSystem().GetFileHistory()).AddFile(FileName, Collection.Code);
    } catch (const EInOutError& Error) {
        HistoryNotice = std::string("The history of opened files could not be saved. ") + Error.what();
    }
    auto File = std::make_unique<TValidatedDataFile>(Collection);
    // ValidatedFile only points at the file that File owns; every exit path sets it back to null.
    ValidatedFile = File.get();
    const bool PrescanFile = Collection.PrescanFile;
    std::exception_ptr Failure;
    try {
        OpenLogFiles();
        MainLog->OpenLog(false);
        LogInfo("Processing started. Collection = \"" + Collection.Code + "\", File=\"" + FileName + "\"");
        ProcessingMessageBank.Clear();
        // The notice is banked after Clear, which would otherwise discard it.
        if (!HistoryNotice.empty())
            ProcessingMessageBank.AddMessage(HistoryNotice);
        BeforeProcessing.Notify(File.get());
        Processor = std::make_unique<TRawAllFilesProcessorValdrix>();

        ProgressStatus.SetProgressMessage("@DataCollection=" + ShortDescription(Collection.Description));
        File->FileNames.Add(FileName);
        FFileName = FileName;
        // The identity is taken before the scan starts, so later checks compare against the file
        // as it was opened.
        FFileIdentity = IdentityOf(FileName);
        const TPerformanceOptions& Options = PerformanceOptions();
        Processor->FileIndexesOnDisk = Options.GetFileIndexesOnDisk();
        Processor->RawDatasetIndexesOnDisk = Options.GetRawDatasetIndexesOnDisk();
        Processor->HierarchyIndexOnDisk = Options.GetHierarchyIndexOnDisk();
        TempFileManager().SetTempFilePath(Options.GetTempFilePath());
        // The null check comes before StartScan, which dereferences the record specs.
        if (!Collection.RecordSpecs)
            throw Exception("The data collection \"" + Collection.Code + "\" has no file format.");
        Processor->StartScan(*Collection.RecordSpecs, File->FileNames.Lines(), !PrescanFile);
        if (PrescanFile) {
            LogInfo("");
            LogInfo("Starting first pass through file to identify each line as a record type.");
            // Each NextLine call identifies one line, and the empty body drives the whole pass.
            while (Processor->NextLine()) {
            }
            Processor->FinishScan();
            // The check runs right after the pass, before its raw data is taken over.
            CheckFileUnchanged();
            File->SetRawData(TakeRawData(*Processor));
            File->SetUnidentifiedLines(Processor->DetachUnidentifiedLines());
            File->MaxUnidentifiedLineLength = Processor->MaxUnidentifiedLineLength();
            File->LineCount = Processor->LinesRead();
        } else {
            // Without a prescan no lines are read here; only the raw data is taken over.
            File->SetRawData(TakeRawData(*Processor));
        }
        LogInfo("");
        LogInfo("Starting validation of file.");
        ValidateFile(*File);
        // The stamp is kept only when the first file's digest covers exactly the byte count
        // recorded at the start, for example a 1000-byte digest of a 1000-byte file.
        if (const TContentDigest* Digest = Processor->FileDigest(0);
            Digest && Digest->Length() == FFileIdentity.Size) {
            File->DataFileStamp.Known = true;
            File->DataFileStamp.Size = FFileIdentity.Size;
            File->DataFileStamp.ModifiedSeconds = FFileIdentity.ModifiedSeconds;
            File->DataFileStamp.ModifiedNanoseconds = FFileIdentity.ModifiedNanoseconds;
            File->DataFileStamp.Digest = Digest->Value();
        }
        File->Validated = true;
    } catch (...) {
        // The failure is stored rather than rethrown, so the notification, the processor reset and
        // the log close below still run. The partial file is freed first, so AfterProcessing
        // receives null.
        Failure = std::current_exception();
        File.reset();
        ValidatedFile = nullptr;
    }
    try {
        AfterProcessing.Notify(File.get());
    } catch (...) {
        // An error from the notification is kept only when the run had not already failed, so the
        // first error wins.
        if (!Failure)
            Failure = std::current_exception();
    }
    // The processor is released on success and on failure alike, which leaves Processor null
    // outside a run.
    Processor.reset();
    try {
        MainLog->CloseLog();
    } catch (const std::exception&) {
        // A log that cannot be written to the end does not undo the validation.
    }
    if (Failure) {
        File.reset();
        ValidatedFile = nullptr;
        std::rethrow_exception(Failure);
    }
    ValidatedFile = nullptr;
    // ValidatedFile is cleared because the run no longer holds the file once the caller owns it.
    return OwnValidatedFile(std::move(File));
}

void TProcessFile::ValidateFile(TValidatedDataFile& File) {
    TRawDataCollectionValdrix& Collection = File.DataCollection();
    ProgressStatus.SetStatusText("");
    ProgressStatus.StartProgress("Validating...");
    // A steady clock keeps changes of the system time out of the measured duration.
    const auto Start = std::chrono::steady_clock::now();

    const bool Package = Collection.GetRulesKind() == rkPackage;
    LogInfo(Package ? "NOTE: Using Binary Compiled Scripts" : "NOTE: Using XML Scripts");
    LogInfo(Package ? "Loading compiled scripts" : "Loading scripts");
    TRulesOwner OwnRules;
    TRules* Rules = nullptr;
    // With caching on, the collection keeps the rules and only a reference is used; otherwise
    // OwnRules holds a new set until this method returns.
    if (PerformanceOptions().GetCacheRulesObject()) {
        Rules = &Collection.GetCachedRules();
    } else {
        OwnRules = Collection.CreateRules();
        Rules = OwnRules.get();
    }
    if (!Rules)
        throw ERuleError("No rule set could be made for the data collection \"" + Collection.Code + "\".");
    LogInfo(std::to_string(Rules->GetCount()) + (Package ? " Compiled Scripts Loaded" : " Scripts Loaded"));
    NoteOutOfDateRulePackage(*Rules, Collection);

    TValidator Validator;
    File.SetSummaries(TResultsSummaries::Create());
    // Acceptance is built on the same summaries object that BuildSummaries fills later, and it is
    // asked for its result only after that.
    TAcceptanceInfo Acceptance(Collection, File.Summaries());

    Validator.Validate(File, *Processor, *Rules);
    // This second check covers the validation pass itself.
    CheckFileUnchanged();
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    const double Seconds = Elapsed.count();
    // For example, 125.4 seconds gives 2.09 minutes, which is 2 whole minutes plus 0.09 × 60 =
    // 5.4, rounded to 5 seconds.
    const double Minutes = Seconds / 60.0;
    const auto WholeMinutes = static_cast<long long>(Minutes);
    const auto RestSeconds = static_cast<long long>(std::nearbyint((Minutes - WholeMinutes) * 60.0));
    const std::string Duration = "File validated in " + std::to_string(WholeMinutes) + " minutes, " +
                                 std::to_string(RestSeconds) + " seconds";
    ProgressStatus.SetStatusText(Duration);

    std::string Date, Time;
    NowTexts(Date, Time);
    char Checked[96];
    // A zero elapsed time gives an average of 0.0 instead of a division by zero.
    std::snprintf(Checked, sizeof Checked, "%d records checked (average %8.2f/sec)", Validator.ValidatedCount,
                  Seconds > 0 ? Validator.ValidatedCount / Seconds : 0.0);
    // There are six fixed lines: the first file name (empty when there is none), the collection
    // and version, the date and time, the duration, the record rate and the exception count. A
    // stop reason may follow, then a blank line.
    FRunSummary = {File.FileNames.Count() > 0 ? File.FileNames[0] : std::string(),
                   "(" + Collection.Description + " " + Collection.VersionString + ")",
                   "validated on \"" + Date + "\" at \"" + Time + "\"",
                   Duration,
                   Checked,
                   std::to_string(File.GetErrors().Table().RecordCount()) + " exceptions found."};
    if (Validator.LimitReached)
        FRunSummary.push_back("Validation stopped at the critical exception limit of " +
                              std::to_string(Validator.CriticalLimit) + ", before the end of the file.");
    else if (Validator.Cancelled)
        FRunSummary.push_back("Validation cancelled by the user before the end of the file.");
    FRunSummary.push_back("");
    // The summary goes to the processed log first and then into the main log while it is still
    // open.
    AppendProcessedLog();
    WriteRunSummary(*MainLog);

    // The errors are sorted before the summaries are built from them.
    File.SortErrors();
    File.Summaries()->BuildSummaries(File.LineCount, File.GetErrors());
    File.CriticalLimitReached = Validator.LimitReached;
    File.Cancelled = Validator.Cancelled;
    if (File.StoppedEarly()) {
        // The summaries tell the records checked apart from those found.
        auto& ByRecord = File.Summaries()->SummariesByRecord();
        // Each record type's summary gets the count of records the validator reached for it; a
        // type the validator never reached gets 0.
        for (int I = 0; I < ByRecord.GetCount(); ++I) {
            TSummaryDataset& Summary = ByRecord.ItemAsItIs(I);
            const auto Checked = Validator.CheckedByRecordType.find(Summary.RecordName());
            Summary.SetChecked(Checked == Validator.CheckedByRecordType.end() ? 0 : Checked->second);
        }
        // The counts of part of a file say nothing of the whole: the collection's rules are not asked.
        File.Accepted = false;
        if (File.CriticalLimitReached) {
            char Message[128];
            // The limit is cast to int to match the %d in the message.
            std::snprintf(Message, sizeof Message, cstrSTOPPED_AT_LIMIT,
                          static_cast<int>(Validator.CriticalLimit));
            File.AcceptanceMessage = Message;
        } else {
            File.AcceptanceMessage = cstrSTOPPED_BY_CANCEL;
        }
    } else {
        File.AcceptanceMessage = Acceptance.GetAcceptanceMessage();
        File.Accepted = Acceptance.IsAccepted();
    }
    ProgressStatus.EndProgress();
}

TProcessFile::TFileIdentity TProcessFile::IdentityOf(const std::string& FileName) {
    struct stat Status {};
    // A failed stat gives the default identity, so a file that stat could read at the start but
    // not now counts as changed.
    if (::stat(FileName.c_str(), &Status) != 0)
        return {};
    return {static_cast<std::uint64_t>(Status.st_dev), static_cast<std::uint64_t>(Status.st_ino),
            static_cast<std::int64_t>(Status.st_size), static_cast<std::int64_t>(Status.st_mtim.tv_sec),
            static_cast<std::int64_t>(Status.st_mtim.tv_nsec)};
}

void TProcessFile::CheckFileUnchanged() const {
    // An empty FFileName, which means no run has started, skips the check.
    if (!FFileName.empty() && IdentityOf(FFileName) != FFileIdentity)
        throw EInOutError("The file \"" + FFileName + "\" changed while it was being validated.");
}

void TProcessFile::WriteRunSummary(TLog& Log) const {
    if (!Log.Logging())
        return;
    for (const std::string& Line : FRunSummary)
        Log.AddLine({clfInfo}, Line);
}

void TProcessFile::AppendProcessedLog() const {
    std::string FileName = ProcessedLogFileName;
    try {
        // An explicit ProcessedLogFileName is used as it is. Otherwise the name beside the program
        // is resolved, and when it lies in the local application data folder the user data folder
        // is created first. Only EInOutError is banked; other errors pass on to ValidateFile.
        if (FileName.empty()) {
            FileName = FilesAndFolderUtils::GetFileBesideProgram(cstrPROCESSED_LOG, true);
            if (fs::path(FileName).parent_path() == fs::path(FilesAndFolderUtils::GetLocalAppDataFolder()))
                FilesAndFolderUtils::CreateUserDataFolder();
        }
        AppendLogEntry(FileName, ProcessedLogEntry(FRunSummary));
    } catch (const EInOutError& Error) {
        // The summary that cannot be kept (a full or read-only folder) does not undo the validation.
        ProcessingMessageBank.AddMessage(std::string("The run summary could not be added to ") +
                                         cstrPROCESSED_LOG + ". " + Error.what());
    }
}

std::string ProcessedLogEntry(const std::vector<std::string>& Lines) {
    std::string Entry;
    for (const std::string& Line : Lines) {
        Entry += "INFOR:";
        // The backslash is doubled so that escapes stay unambiguous: a real line feed becomes
        // backslash and "n", while a literal backslash followed by "n" becomes two backslashes and
        // "n".
        for (const char C : Line) {
            switch (C) {
            case '\\':
                Entry += "\\\\";
                break;
            case '\n':
                Entry += "\\n";
                break;
            case '\r':
                Entry += "\\r";
                break;
            default:
                Entry += C;
            }
        }
        // Each summary line, even an empty one, becomes one line that starts with "INFOR:".
        Entry += '\n';
    }
    return Entry;
}

void AppendLogEntry(const std::string& FileName, const std::string& Entry) {
    // O_APPEND places each write at the current end of the file, O_NOFOLLOW refuses a symbolic
    // link, and 0600 applies only when the file is created.
    const int Handle =
        FilesAndFolderUtils::OpenLogFile(FileName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    struct stat Before {};
    // The size before writing is remembered for the rollback, which is done only on a regular
    // file.
    const bool Regular = ::fstat(Handle, &Before) == 0 && S_ISREG(Before.st_mode);
    // The whole entry in one write; a short write is followed by one for the rest, which tells the reason.
    std::size_t Done = 0;
    int Error = 0;
    while (Done < Entry.size() && Error == 0) {
        // An interrupted write is retried from the same position, and a zero-byte write is treated
        // as EIO so that the loop ends.
        const ssize_t Written = ::write(Handle, Entry.data() + Done, Entry.size() - Done);
        if (Written > 0)
            Done += static_cast<std::size_t>(Written);
        else if (Written == 0)
            Error = EIO;
        else if (errno != EINTR)
            Error = errno;
    }
    if (Error != 0 && Done > 0 && Regular) {
        // The part written is cut off again, unless another program has appended since.
        struct stat After {};
        // For example, a size of 100 before, 40 bytes written and 140 after cuts the file back to
        // 100; a size of 150 means someone else appended, and the file is left as it is.
        if (::fstat(Handle, &After) == 0 && After.st_size == Before.st_size + static_cast<off_t>(Done))
            (void)::ftruncate(Handle, Before.st_size);
    }
    // A close error is reported only when no write error came first.
    if (::close(Handle) != 0 && Error == 0)
        Error = errno;
    if (Error != 0)
        throw EInOutError("Cannot write log file \"" + FileName + "\": " + std::strerror(Error));
}

// --- installing and the queued commands
// --------------------------------------------------------------------------

void InstallProcessFile(TPlyxValidationSystem* System) {
    // The rules cache and both rule-set makers are in place before any run can ask for rules.
    TRulesCache& Cache = InstallRulesCache();
    RegisterScriptRulesFactory(Cache);
    RegisterPackageRulesFactory(Cache);
    // With a System, each run adds to that system's history; without one, History stays null and
    // ProcessFile falls back to ValidationSystem()'s history.
    ValidationRunFactory = [System]() -> std::unique_ptr<TValidationRunAbstract> {
        auto Run = std::make_unique<TProcessFile>();
        if (System)
            Run->History = &System->GetFileHistory();
        return Run;
    };
}

void TProcessFileCommand::Execute() {
    TPlyxValidationSystem& System = FSystem ? *FSystem : ValidationSystem();
    // A system without a collection list reports the same "not found" error as an unknown code.
    TRawDataCollectionValdrix* Collection =
        System.DataCollections() ? System.DataCollections()->FindByCode(CollectionCode) : nullptr;
    if (!Collection)
        throw Exception("Data collection \"" + CollectionCode + "\" not found.");
    System.ProcessFile(FileName, *Collection);
}

void TCloseFileCommand::Execute() {
    (FSystem ? *FSystem : ValidationSystem()).CloseFile();
}
