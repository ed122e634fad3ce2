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

#include <cmath>
#include <cstdio>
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
    const std::size_t Cut = Description.find_last_of("\\:");
    return Cut == std::string::npos ? Description : Description.substr(Cut + 1);
}

//! Takes the raw data of the identification pass over as the raw data of the system's own class.
std::unique_ptr<TRawDataValdrix> TakeRawData(TRawAllFilesProcessorValdrix& Processor) {
    std::unique_ptr<TRawData> Provided = Processor.ProvideRawData();
    auto* Raw = dynamic_cast<TRawDataValdrix*>(Provided.get());
    if (!Raw)
        throw Exception("The identification pass did not provide the raw data of a validated file.");
    Provided.release();
    return std::unique_ptr<TRawDataValdrix>(Raw);
}

TValidatedDataFileOwner OwnValidatedFile(std::unique_ptr<TValidatedDataFile> File) {
    return TValidatedDataFileOwner(
        File.release(), TValidatedDataFileDeleter{[](TValidatedDataFile* Freed) { delete Freed; }});
}

} // namespace

std::string NumberedFileName(const std::string& Name, int N) {
    const fs::path Path(Name);
    fs::path Numbered =
        Path.parent_path() / (Path.stem().string() + std::to_string(N) + Path.extension().string());
    return Path.has_parent_path() ? Numbered.string() : Numbered.filename().string();
}

int FreeLogNumber(const std::string& Folder, const std::string& Name) {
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
    const int N = FreeLogNumber(Folder, cstrVALUE_LOG);
    MainLog->SetFileName((fs::path(Folder) / NumberedFileName(cstrPROCESSING_LOG, N)).string());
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
    (History ? *History : ValidationSystem().GetFileHistory()).AddFile(FileName, Collection.Code);
    auto File = std::make_unique<TValidatedDataFile>(Collection);
    ValidatedFile = File.get();
    const bool PrescanFile = Collection.PrescanFile;
    std::exception_ptr Failure;
    try {
        OpenLogFiles();
        MainLog->OpenLog(false);
        LogInfo("Processing started. Collection = \"" + Collection.Code + "\", File=\"" + FileName + "\"");
        ProcessingMessageBank.Clear();
        BeforeProcessing.Notify(File.get());
        Processor = std::make_unique<TRawAllFilesProcessorValdrix>();

        ProgressStatus.SetProgressMessage("@DataCollection=" + ShortDescription(Collection.Description));
        File->FileNames.Add(FileName);
        FFileName = FileName;
        FFileIdentity = IdentityOf(FileName);
        const TPerformanceOptions& Options = PerformanceOptions();
        Processor->FileIndexesOnDisk = Options.GetFileIndexesOnDisk();
        Processor->RawDatasetIndexesOnDisk = Options.GetRawDatasetIndexesOnDisk();
        Processor->HierarchyIndexOnDisk = Options.GetHierarchyIndexOnDisk();
        TempFileManager().SetTempFilePath(Options.GetTempFilePath());
        if (!Collection.RecordSpecs)
            throw Exception("The data collection \"" + Collection.Code + "\" has no file format.");
        Processor->StartScan(*Collection.RecordSpecs, File->FileNames.Lines(), !PrescanFile);
        if (PrescanFile) {
            LogInfo("");
            LogInfo("Starting first pass through file to identify each line as a record type.");
            while (Processor->NextLine()) {
            }
            Processor->FinishScan();
            CheckFileUnchanged();
            File->SetRawData(TakeRawData(*Processor));
            File->SetUnidentifiedLines(Processor->DetachUnidentifiedLines());
            File->MaxUnidentifiedLineLength = Processor->MaxUnidentifiedLineLength();
            File->LineCount = Processor->LinesRead();
        } else {
            File->SetRawData(TakeRawData(*Processor));
        }
        LogInfo("");
        LogInfo("Starting validation of file.");
        ValidateFile(*File);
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
        Failure = std::current_exception();
        File.reset();
        ValidatedFile = nullptr;
    }
    try {
        AfterProcessing.Notify(File.get());
    } catch (...) {
        if (!Failure)
            Failure = std::current_exception();
    }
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
    return OwnValidatedFile(std::move(File));
}

void TProcessFile::ValidateFile(TValidatedDataFile& File) {
    TRawDataCollectionValdrix& Collection = File.DataCollection();
    ProgressStatus.SetStatusText("");
    ProgressStatus.StartProgress("Validating...");
    const auto Start = std::chrono::steady_clock::now();

    const bool Package = Collection.GetRulesKind() == rkPackage;
    LogInfo(Package ? "NOTE: Using Binary Compiled Scripts" : "NOTE: Using XML Scripts");
    LogInfo(Package ? "Loading compiled scripts" : "Loading scripts");
    TRulesOwner OwnRules;
    TRules* Rules = nullptr;
    if (PerformanceOptions().GetCacheRulesObject()) {
        Rules = &Collection.GetCachedRules();
    } else {
        OwnRules = Collection.CreateRules();
        Rules = OwnRules.get();
    }
    if (!Rules)
        throw ERuleError("No rule set could be made for the data collection \"" + Collection.Code + "\".");
    LogInfo(std::to_string(Rules->GetCount()) + (Package ? " Compiled Scripts Loaded" : " Scripts Loaded"));

    TValidator Validator;
    File.SetSummaries(TResultsSummaries::Create());
    TAcceptanceInfo Acceptance(Collection, File.Summaries());

    Validator.Validate(File, *Processor, *Rules);
    CheckFileUnchanged();
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    const double Seconds = Elapsed.count();
    const double Minutes = Seconds / 60.0;
    const auto WholeMinutes = static_cast<long long>(Minutes);
    const auto RestSeconds = static_cast<long long>(std::nearbyint((Minutes - WholeMinutes) * 60.0));
    const std::string Duration = "File validated in " + std::to_string(WholeMinutes) + " minutes, " +
                                 std::to_string(RestSeconds) + " seconds";
    ProgressStatus.SetStatusText(Duration);

    std::string Date, Time;
    NowTexts(Date, Time);
    char Checked[96];
    std::snprintf(Checked, sizeof Checked, "%d records checked (average %8.2f/sec)", Validator.ValidatedCount,
                  Seconds > 0 ? Validator.ValidatedCount / Seconds : 0.0);
    FRunSummary = {File.FileNames.Count() > 0 ? File.FileNames[0] : std::string(),
                   "(" + Collection.Description + " " + Collection.VersionString + ")",
                   "validated on \"" + Date + "\" at \"" + Time + "\"",
                   Duration,
                   Checked,
                   std::to_string(File.GetErrors().Table().RecordCount()) + " exceptions found.",
                   ""};
    AppendProcessedLog();
    WriteRunSummary(*MainLog);

    File.SortErrors();
    File.Summaries()->BuildSummaries(File.LineCount, File.GetErrors());
    File.AcceptanceMessage = Acceptance.GetAcceptanceMessage();
    File.Accepted = Acceptance.IsAccepted();
    File.CriticalLimitReached = Validator.LimitReached;
    ProgressStatus.EndProgress();
}

TProcessFile::TFileIdentity TProcessFile::IdentityOf(const std::string& FileName) {
    struct stat Status {};
    if (::stat(FileName.c_str(), &Status) != 0)
        return {};
    return {static_cast<std::uint64_t>(Status.st_dev), static_cast<std::uint64_t>(Status.st_ino),
            static_cast<std::int64_t>(Status.st_size), static_cast<std::int64_t>(Status.st_mtim.tv_sec),
            static_cast<std::int64_t>(Status.st_mtim.tv_nsec)};
}

void TProcessFile::CheckFileUnchanged() const {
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
    if (FileName.empty()) {
        FileName = FilesAndFolderUtils::GetFileBesideProgram(cstrPROCESSED_LOG, true);
        std::error_code Error;
        fs::create_directories(fs::path(FileName).parent_path(), Error);
    }
    TLog Summary;
    Summary.SetFileName(FileName);
    Summary.SetEnabled(true);
    Summary.OpenFile(true);
    WriteRunSummary(Summary);
    Summary.CloseFile();
}

// --- installing and the queued commands
// --------------------------------------------------------------------------

void InstallProcessFile(TPlyxValidationSystem* System) {
    TRulesCache& Cache = InstallRulesCache();
    RegisterScriptRulesFactory(Cache);
    RegisterPackageRulesFactory(Cache);
    ValidationRunFactory = [System]() -> std::unique_ptr<TValidationRunAbstract> {
        auto Run = std::make_unique<TProcessFile>();
        if (System)
            Run->History = &System->GetFileHistory();
        return Run;
    };
}

void TProcessFileCommand::Execute() {
    TPlyxValidationSystem& System = FSystem ? *FSystem : ValidationSystem();
    TRawDataCollectionValdrix* Collection =
        System.DataCollections() ? System.DataCollections()->FindByCode(CollectionCode) : nullptr;
    if (!Collection)
        throw Exception("Data collection \"" + CollectionCode + "\" not found.");
    System.ProcessFile(FileName, *Collection);
}

void TCloseFileCommand::Execute() {
    (FSystem ? *FSystem : ValidationSystem()).CloseFile();
}
