/*
 * Defines the save options a batch runs on each validated file and the list that holds, loads,
 * saves and runs them. Each option's Execute lends the file to the validation system through
 * TCurrentFileGuard and reports a skip through the processing message bank. An exception from an
 * option instead stops RunAll, which records, for each enabled option after it, a line joining the
 * failing option's FailureText with that option's NotRunText. The enabled flags live in an XML
 * file in the user's data folder, keyed by OptionKey of each name. PDFDocumentNameArray and
 * EmailInfo are shared state that RunAll empties before each file.
 */
#include "submission/unitBatchOptions.h"

#include "common/unitTextUtils.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitTempFileManager.h"
#include "foundation/unitXMLFile.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "reports/unitReports.h"
#include "rules/unitValidateAction.h"
#include "submission/unitDataLoadingPlugin.h"
#include "submission/unitValdrixEmails.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitValidatedDataFile.h"

#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Filled by the report export with the names of its two PDFs, and emptied at the start of each
// RunAll.
std::array<std::string, 2> PDFDocumentNameArray;
std::string EmailInfo;

// Lends File as the system's current file and keeps the one it replaces; the destructor lends that
// one back, so nested guards unwind in order.
TCurrentFileGuard::TCurrentFileGuard(TPlyxValidationSystem& System, TValidatedDataFile& File)
    : FSystem(System), FPrevious(System.LendCurrentFile(&File)) {}

TCurrentFileGuard::~TCurrentFileGuard() {
    FSystem.LendCurrentFile(FPrevious);
}

namespace {

//! Keeps the position of a Mondrel file's "Episode Record" dataset and puts it back on every path.
class TEpisodePositionKeeper {
public:
    // Only files of the one collection prefix tested here that have raw data are tracked; a
    // dataset at Eof leaves FRecNo at 0, which the destructor treats as nothing to restore.
    explicit TEpisodePositionKeeper(TValidatedDataFile& File) {
        if (!StartsText(File.DataCollection().Code, "Mondrel") || !File.RawData())
            return;
        FDataset = File.RawData()->FindDataset("Episode Record");
        if (FDataset && !FDataset->Eof())
            FRecNo = FDataset->RecNo();
    }
    ~TEpisodePositionKeeper() {
        if (!FDataset || FRecNo < 1)
            return;
        // A failing restore is swallowed so that the destructor never throws, even while an
        // exception from printing unwinds.
        try {
            FDataset->SetRecNo(FRecNo);
        } catch (...) {
            // the dataset stays where printing left it
        }
    }
    TEpisodePositionKeeper(const TEpisodePositionKeeper&) = delete;
    TEpisodePositionKeeper& operator=(const TEpisodePositionKeeper&) = delete;

private:
    TRawDataset* FDataset = nullptr;
    int FRecNo = 0;
};

//! Lines read and unidentified lines of the whole file.
std::pair<std::int32_t, std::int32_t> LineCounts(TValidatedDataFile& File) {
    // Without summaries the file's own line count is used and no line counts as unidentified.
    TResultsSummaries* Summaries = File.Summaries();
    if (!Summaries)
        return {File.LineCount, 0};
    TAggregatedSummaryDataset& All = Summaries->GetAggregatedSummary();
    return {All.LinesRead(), All.UnidentifiedLines()};
}

//! Too many lines of the file are unidentified to upload or e-mail it.
bool TooManyUnidentified(TValidatedDataFile& File) {
    const auto [Lines, Unidentified] = LineCounts(File);
    // Example: of 10 lines, 7 unidentified reach the threshold (7 >= 10 - 3) but 6 do not; a file
    // with no unidentified line never does.
    return Unidentified != 0 && Unidentified >= Lines - 3;
}

} // namespace

TBatchFileSaveOption::TBatchFileSaveOption(TBatchOptionList& OptionList, std::string Name)
    : Name(std::move(Name)), OptionList(OptionList) {}

TBatchFileSaveOption::~TBatchFileSaveOption() = default;

void TBatchFileSaveOption_ExportReport::PrintReportToPDF(TValidatedDataFile& File,
                                                         std::unique_ptr<TrptBase> Report) {
    // The document name is kept before writing, and the report's notices go to the message bank,
    // which Process turns into the file's notes.
    TCurrentFileGuard Guard(OptionList.System, File);
    DocumentName = Report->DocumentName();
    TEpisodePositionKeeper Position(File);
    for (const std::string& Notice : Report->Notices())
        ProcessingMessageBank.AddMessage(Notice);
    unitReports::WriteReportPdf(*Report, TBatchOptionList::ReportFolder());
}

TBatchFileSaveOption_KorvaneExportValidationReport::TBatchFileSaveOption_KorvaneExportValidationReport(
    TBatchOptionList& OptionList)
    : TBatchFileSaveOption_ExportReport(OptionList, "Export validation report (Korvane Internal)") {}

std::string TBatchFileSaveOption_KorvaneExportValidationReport::FailureText() const {
    return "Report export failed";
}

std::string TBatchFileSaveOption_KorvaneExportValidationReport::NotRunText() const {
    return "Reports Not Exported.";
}

void TBatchFileSaveOption_KorvaneExportValidationReport::Execute(TValidatedDataFile& File) {
    TPlyxValidationSystem& System = OptionList.System;
    TCurrentFileGuard Guard(System, File);
    const std::string& Code = File.DataCollection().Code;
    // The second report depends on the prefix of the collection code; a code matching none of them
    // exports neither report, not even the summary.
    std::unique_ptr<TrptBase> (*Second)(TPlyxValidationSystem&) = nullptr;
    if (StartsText(Code, "Mondrel"))
        Second = &unitReports::CreateErrorDetailMondrelReport;
    else if (StartsText(Code, "BrelmFD"))
        Second = &unitReports::CreateDatasetSummaryReport;
    else if (StartsText(Code, "Brelm2FD") || StartsText(Code, "Gantrel"))
        Second = &unitReports::CreateErrorDetailReport;
    if (!Second)
        return;
    // This keeper restores the episode position after both reports, besides the keeper inside each
    // print.
    TEpisodePositionKeeper Position(File);
    PrintReportToPDF(File, unitReports::CreateValidationSummaryReport(System));
    PDFDocumentNameArray[0] = DocumentName;
    PrintReportToPDF(File, Second(System));
    PDFDocumentNameArray[1] = DocumentName;
}

TBatchFileSaveOption_KorvaneSubmissionUpload::TBatchFileSaveOption_KorvaneSubmissionUpload(
    TBatchOptionList& OptionList)
    : TBatchFileSaveOption(OptionList, "Submission upload (Korvane Internal)") {}

TBatchFileSaveOption_KorvaneSubmissionUpload::~TBatchFileSaveOption_KorvaneSubmissionUpload() = default;

std::string TBatchFileSaveOption_KorvaneSubmissionUpload::FailureText() const {
    return "Upload failed";
}

std::string TBatchFileSaveOption_KorvaneSubmissionUpload::NotRunText() const {
    return "Not Uploaded!";
}

void TBatchFileSaveOption_KorvaneSubmissionUpload::Execute(TValidatedDataFile& File) {
    TCurrentFileGuard Guard(OptionList.System, File);
    // One plugin is made on first use and kept for later files.
    if (!Plugin)
        Plugin = std::make_unique<TDataLoadingPlugin>();
    const std::string& Code = File.DataCollection().Code;
    // Each check below that declines to upload leaves a message and returns normally, so later
    // options still run; only missing summaries raise, which RunAll turns into not-run lines for
    // the options after this one.
    if (!Plugin->GetCommandForCollection(Code)) {
        ProcessingMessageBank.AddMessage("No upload command for data collection \"" + Code +
                                         "\" - not uploaded.");
        return;
    }
    TResultsSummaries* Summaries = File.Summaries();
    if (!Summaries)
        throw Exception("The validated file has no summaries");
    if (File.StoppedEarly()) {
        ProcessingMessageBank.AddMessage(File.AcceptanceMessage + " - Not Uploaded!");
        return;
    }
    if (Summaries->GetErrorSummary().LocateErrorCode("FiH03")) {
        ProcessingMessageBank.AddMessage("Wrong Provider Number in File Header - Not Uploaded!");
        return;
    }
    if (Summaries->SummariesByRecord().ByName("File Header").GetActionCount(vaCritical) > 0) {
        ProcessingMessageBank.AddMessage("Critical Error in File Header - Not Uploaded!");
        return;
    }
    if (TooManyUnidentified(File)) {
        ProcessingMessageBank.AddMessage("Too many unidentified lines. Please check the file.");
        return;
    }
    // The plugin gets the system and batch mode before it uploads the current file that the guard
    // lent.
    Plugin->ValidationSystem = &OptionList.System;
    Plugin->BatchMode = true;
    Plugin->UploadCurrentFile();
}

TBatchFileSaveOption_KorvaneEmailValidationReports::TBatchFileSaveOption_KorvaneEmailValidationReports(
    TBatchOptionList& OptionList)
    : TBatchFileSaveOption(OptionList, "Email validation reports (Korvane Internal)") {}

std::string TBatchFileSaveOption_KorvaneEmailValidationReports::FailureText() const {
    return "Email failed";
}

std::string TBatchFileSaveOption_KorvaneEmailValidationReports::NotRunText() const {
    return "Email Not Out.";
}

void TBatchFileSaveOption_KorvaneEmailValidationReports::Execute(TValidatedDataFile& File) {
    TCurrentFileGuard Guard(OptionList.System, File);
    // Uses the same unidentified-line threshold as the upload.
    if (TooManyUnidentified(File)) {
        ProcessingMessageBank.AddMessage("Too many unidentified lines - Email Not Out.");
        return;
    }
    SendValidationReports(File, TBatchOptionList::ReportFolder());
}

TBatchOptionList::TBatchOptionList(TPlyxValidationSystem& System)
    : System(System), UserFolder(FilesAndFolderUtils::GetLocalAppDataFolder()),
      TempFolder(TempFileManager().Folder()) {
    // Outside internal and development mode the list stays empty, so RunAll runs nothing and Load
    // and Save read or write no keys.
    if (!System.InternalMode() && !System.DevelopmentMode())
        return;
    // The order of these pushes is the order in which RunAll executes the options.
    FOptions.push_back(std::make_unique<TBatchFileSaveOption_KorvaneExportValidationReport>(*this));
    FOptions.push_back(std::make_unique<TBatchFileSaveOption_KorvaneSubmissionUpload>(*this));
    FOptions.push_back(std::make_unique<TBatchFileSaveOption_KorvaneEmailValidationReports>(*this));
}

TBatchOptionList::~TBatchOptionList() = default;

TBatchFileSaveOption* TBatchOptionList::FindByName(const std::string& Name) const {
    // Returns the first option with exactly this name, or null when there is none.
    for (const auto& Option : FOptions)
        if (Option->Name == Name)
            return Option.get();
    return nullptr;
}

std::string TBatchOptionList::GetOptionsFileName() {
    return (fs::path(FilesAndFolderUtils::GetLocalAppDataFolder()) / "Valdrix2BatchOptions.xml").string();
}

std::string TBatchOptionList::OptionKey(const std::string& Name) {
    std::string Key = Name;
    // Each byte outside ASCII letters, digits, _, - and . becomes _, so "Upload (x)" gives
    // "Upload__x_", and two names that differ only in such bytes share one key.
    for (char& C : Key) {
        const bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
                           C == '_' || C == '-' || C == '.';
        if (!Plain)
            C = '_';
    }
    return Key;
}

void TBatchOptionList::Load() {
    const std::string FileName = GetOptionsFileName();
    std::error_code Ignored;
    // A folder that cannot be made is ignored here; the open below then decides what happens.
    fs::create_directories(fs::path(FileName).parent_path(), Ignored);
    std::unique_ptr<TXMLFile> File;
    try {
        File = std::make_unique<TXMLFile>(FileName, TXMLFileCreate::TryAtOpen);
    } catch (const EFCreateError&) {
        // A file that cannot be created (a full or read-only folder) leaves every option on.
        File = std::make_unique<TXMLFile>(FileName);
    }
    for (const auto& Option : FOptions)
        Option->Enabled = File->ReadString(OptionKey(Option->Name), "TRUE") == "TRUE";
}

void TBatchOptionList::Save() {
    const std::string FileName = GetOptionsFileName();
    // Unlike Load, this raises when the folder cannot be created.
    fs::create_directories(fs::path(FileName).parent_path());
    TXMLFile File(FileName);
    for (const auto& Option : FOptions)
        File.WriteString(OptionKey(Option->Name), Option->Enabled ? "TRUE" : "FALSE");
}

std::string TBatchOptionList::ReportFolder() {
    // Falls back to the home folder when there is no documents location; a folder created here
    // gets owner-only permissions.
    QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (Documents.isEmpty())
        Documents = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const fs::path Folder(Documents.toStdString());
    if (!fs::exists(Folder)) {
        fs::create_directories(Folder);
        fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    return Folder.string();
}

void TBatchOptionList::RunAll(TValidatedDataFile& File) {
    // Per-file state is reset so that nothing from the previous file reaches this one.
    UploadHeaderId = 0;
    PDFDocumentNameArray = {};
    EmailInfo.clear();
    std::error_code Error;
    if (!TempFolder.empty())
        for (fs::directory_iterator It(TempFolder, Error), End; !Error && It != End; It.increment(Error)) {
            std::error_code Ignored;
            if (It->is_regular_file(Ignored) && SameText(It->path().extension().string(), ".rpt"))
                fs::remove(It->path(), Ignored);
        }
    // Cleared before the run, so after a success NotRun is empty.
    FNotRun.clear();
    for (std::size_t I = 0; I < FOptions.size(); ++I) {
        if (!FOptions[I]->Enabled)
            continue;
        try {
            FOptions[I]->Execute(File);
        } catch (...) {
            // Example: if the export option raises while upload and email are enabled, FNotRun
            // gets "Report export failed - Not Uploaded!" and "Report export failed - Email Not
            // Out."; disabled options get no line.
            for (std::size_t Later = I + 1; Later < FOptions.size(); ++Later)
                if (FOptions[Later]->Enabled)
                    FNotRun.push_back(FOptions[I]->FailureText() + " - " + FOptions[Later]->NotRunText());
            // Rethrown so that Process records the failure and appends these lines to the notes.
            throw;
        }
    }
}
