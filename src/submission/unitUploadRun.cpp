// The upload of one validated file: the earlier submissions, the filing and one transaction for every row.
#include "submission/unitDataLoadingPlugin.h"

#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextCodec.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "submission/unitFieldMapping.h"
#include "submission/unitRawDataExporterSql.h"
#include "submission/unitSubmissionsDatabase.h"
#include "submission/unitUploadExceptions.h"
#include "submission/unitUploadFiling.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitValidatedDataFile.h"

#include <QSqlQuery>

#include <cmath>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

void Post(const std::string& Text) {
    ProgressStatus.SetStatusText(Text);
}

QVariant Text(const std::string& Value) {
    return QString::fromStdString(Win1252ToUtf8(Value));
}

std::string Id(std::int32_t Value) {
    return std::to_string(Value);
}

const char* const cHeaderColumns =
    "RecordId, ProviderNumber, FundIdentifier, ReferenceNumber, DatePrepared, NumberOfRecords, TestFlag, "
    "ResubmissionFlag, PeriodFrom, PeriodTo, BrelmVersion, ICDEdition, ReportingMonth, SourceFileName, "
    "ErrorRecordCount, ErrorTotalCount, RejectByAssocErrorsCount, WarningRecordCount, WarningTotalCount, "
    "RejectRecordCount, UnIdentifiedRecordCount, RecordCreated, RecordUpdated, ValdrixDataColl, "
    "ValdrixVersionNumber, MetadataVersionNumber, DestinationFolderPath, Uploaded, SourceFileDateTime";

} // namespace

//! One run of an upload command's Execute.
class TUploadRun {
public:
    TUploadRun(TUploadCommand& Command, TValidatedDataFile& File, TUploadFeedback* Feedback)
        : C(Command), File(File), Feedback(Feedback) {}

    void Execute();

private:
    void EnsureSummaryFolder();
    std::vector<TEarlierSubmission> ReadEarlier();
    bool AskResubmission(const TEarlierSubmission& Row);
    void CheckEarlierSubmission();
    void StageFiling();
    void MovePreviousFiles();
    void MoveToPreviouslySubmitted(const std::string& FileName, const QDateTime& FileTime);
    void WriteRows();
    std::int32_t WriteHeader();
    void RemoveRawData(std::int32_t HeaderID);
    void FinishFiling();
    void Undo() noexcept;
    bool MakeFolders(const std::string& Folder);
    void Countdown();
    std::vector<std::string> RecordNames() const;
    std::vector<TRawDataset*> Datasets() const;
    TUploadPrompter* Prompter() const { return C.BatchMode ? nullptr : C.FPlugin.Prompter; }

    TUploadCommand& C;
    TValidatedDataFile& File;
    TUploadFeedback* Feedback;
    std::unique_ptr<TSubmissionsDatabase> Db;
    TUploadSummary Summary;
    std::vector<TEarlierSubmission> Earlier;
    std::vector<std::pair<std::string, std::string>> Moves; // (moved to, moved from)
    std::vector<std::string> MadeFolders;                   // folders this upload made, parents first
    std::string Staged, Target;
    int BlankLines = 0;
};

void TUploadCommand::Execute() {
    if (!FPlugin.ValidationSystem)
        throw ENoDataCollection("No Data Collection Assigned");
    TValidatedDataFile* File = FPlugin.ValidationSystem->CurrentFile();
    if (!File)
        throw ENoDataCollection("No Validated Data File Loaded");
    // A validation that stopped before the end of the file has not judged the whole file: nothing is filed.
    if (File->StoppedEarly())
        throw EUploadFailed(File->AcceptanceMessage);
    DataFileName = ForwardSlashes(File->FileNames[0]);
    std::unique_ptr<TUploadFeedback> Feedback;
    if (!BatchMode) {
        ProgressStatus.Cancelled = false;
        if (FPlugin.FeedbackFactory) {
            Feedback = FPlugin.FeedbackFactory();
            Feedback->ShowModalLike();
        }
    }
    TUploadRun Run(*this, *File, Feedback.get());
    Run.Execute();
}

void TUploadCommand::ConfigureExporter(TRawDataExporter& Exporter, std::int32_t HeaderID,
                                       bool Writing) const {
    if (IsProduction()) {
        Exporter.DatabaseFolder = RawDataDBFolder;
        Exporter.TablePrefix =
            std::string(1, FKind.TablePrefixLetter) + std::to_string(HeaderID / FKind.HeaderIDDivisor) + "_";
        Exporter.TableSuffix = RawDataTableTag;
        Exporter.UseStagingTables = false;
        if (Writing)
            Exporter.OnMapFieldName = [](const std::string& Code, const std::string& Record,
                                         const std::string& Field, std::string& Result) {
                const std::string Column = FieldNameMapping().Lookup(Code, Record, Field);
                if (!Column.empty())
                    Result = Column;
            };
    } else {
        Exporter.DatabaseFolder = SummaryDBPath;
        Exporter.TablePrefix = RawDataExportPerSubmission ? RawDataTableTag : "";
        Exporter.TableSuffix.clear();
        Exporter.UseStagingTables = Writing;
    }
}

void TUploadRun::Execute() {
    Post(C.FKind.Banner);
    Post("");
    C.ReadSettings();
    C.DeriveRootFolder();
    EnsureSummaryFolder();
    const bool Production = C.IsProduction();
    Db = C.OpenDatabase(Production || C.EnableRawDataExporter);
    C.BuildCounts(File, Summary);
    C.ReadSubmissionFacts(File, Summary);
    if (Production) {
        const std::string& Filed = Summary.Uploaded ? C.StoredFile : C.FailedFile;
        if (!UploadFiling::IsPathUnder(Filed, C.RawFileUploadFolder) ||
            !UploadFiling::IsPathUnder(C.PreviouslySubmittedFolder + "/x", C.RawFileUploadFolder))
            throw EUploadFailed("Filing path \"" + Filed + "\" is not under the upload folder \"" +
                                C.RawFileUploadFolder + "\"");
    }
    CheckEarlierSubmission();
    if (!Summary.IsResubmission || Summary.ResubmissionAccepted) {
        try {
            if (Production) {
                StageFiling();
                MovePreviousFiles();
            }
            WriteRows();
        } catch (...) {
            Undo();
            throw;
        }
        FinishFiling();
    }
    Db.reset();
    if (!C.BatchMode)
        Countdown();
}

void TUploadRun::EnsureSummaryFolder() {
    if (!C.SummaryDBConnection.empty())
        return;
    std::error_code Ec;
    if (fs::is_directory(C.SummaryDBPath, Ec) || !Prompter())
        return;
    const std::string Message =
        "Folder Containing the Summary Tables Not Found, Select a Folder or Create It";
    Prompter()->Warning(Message);
    const std::optional<std::string> Folder = Prompter()->SelectFolder(C.SummaryDBPath);
    if (!Folder)
        throw EUploadFailed(Message);
    C.SummaryDBPath = ForwardSlashes(*Folder);
    C.DeriveRootFolder();
}

std::vector<TEarlierSubmission> TUploadRun::ReadEarlier() {
    QSqlQuery Query =
        Db->Run(QStringLiteral(
                    "SELECT RecordId, SourceFileName, DestinationFolderPath, SourceFileDateTime, Uploaded, "
                    "NumberOfRecords, WarningRecordCount, ErrorRecordCount, ValdrixVersionNumber, "
                    "MetadataVersionNumber, BrelmVersion, ICDEdition FROM Header "
                    "WHERE lower(SourceFileName) = lower(?) ORDER BY RecordId"),
                {Text(Summary.SourceFileName)});
    std::vector<TEarlierSubmission> Rows;
    while (Query.next()) {
        TEarlierSubmission Row;
        Row.RecordId = Query.value(0).toInt();
        Row.SourceFileName = Query.value(1).toString().toStdString();
        Row.DestinationFolderPath = Query.value(2).toString().toStdString();
        Row.SourceFileDateTime = TSubmissionsDatabase::ReadDateTime(Query.value(3));
        Row.Uploaded = Query.value(4).toBool();
        Row.NumberOfRecords = Query.value(5).toInt();
        Row.WarningRecordCount = Query.value(6).toInt();
        Row.ErrorRecordCount = Query.value(7).toInt();
        Row.ValdrixVersionNumber = Query.value(8).toString().toStdString();
        Row.MetadataVersionNumber = Query.value(9).toString().toStdString();
        Row.BrelmVersion = Query.value(10).toString().toStdString();
        Row.ICDEdition = Query.value(11).toString().toStdString();
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

bool TUploadRun::AskResubmission(const TEarlierSubmission& Row) {
    if (!Prompter())
        return true;
    TResubmissionComparison Comparison;
    Comparison.FileName = Summary.SourceFileName;
    Comparison.ExistingPassed = Row.Uploaded;
    Comparison.ResubmittedPassed = Summary.Uploaded;
    Comparison.ExistingTotalRecords = Row.NumberOfRecords;
    Comparison.ResubmittedTotalRecords = Summary.NumberOfRecords;
    Comparison.ExistingWarningRecords = Row.WarningRecordCount;
    Comparison.ResubmittedWarningRecords = Summary.WarningRecordCount;
    Comparison.ExistingErrorRecords = Row.ErrorRecordCount;
    Comparison.ResubmittedErrorRecords = Summary.ErrorRecordCount;
    Comparison.ExistingValdrixVersion = Row.ValdrixVersionNumber;
    Comparison.ResubmittedValdrixVersion = Summary.ValdrixVersionNumber;
    Comparison.ExistingMetadataVersion = Row.MetadataVersionNumber;
    Comparison.ResubmittedMetadataVersion = Summary.MetadataVersionNumber;
    Comparison.ExistingBrelmVersion = Row.BrelmVersion;
    Comparison.ResubmittedBrelmVersion = Win1252ToUtf8(Summary.BrelmVersion);
    Comparison.ExistingICDEdition = Row.ICDEdition;
    Comparison.ResubmittedICDEdition = Win1252ToUtf8(Summary.ICDEdition);
    if (Feedback)
        Feedback->HideForDialog();
    bool Accepted = false;
    try {
        Accepted = Prompter()->AcceptResubmission(Comparison);
    } catch (...) {
        if (Feedback)
            Feedback->ShowModalLike();
        throw;
    }
    if (Feedback)
        Feedback->ShowModalLike();
    return Accepted;
}

void TUploadRun::CheckEarlierSubmission() {
    Summary.ExistingRecordID = -1;
    Summary.SamePath = false;
    Earlier = ReadEarlier();
    if (!Earlier.empty())
        Post("(INFO) Existing submission found for \"" + Summary.SourceFileName + "\"");
    for (TEarlierSubmission& Row : Earlier) {
        Summary.ExistingRecordID = Row.RecordId;
        Summary.SamePath = UploadFiling::SamePath(
            C.RootFolder + Row.DestinationFolderPath + "/" + Summary.SourceFileName, C.DataFileName);
        if (Summary.SamePath || Row.SourceFileDateTime == Summary.SourceFileDateTime) {
            Row.Replaced = true;
            continue;
        }
        Summary.IsResubmission = true;
        if (AskResubmission(Row)) {
            Summary.ResubmissionAccepted = true;
            Summary.ExistingRecordID = -1;
            Summary.SamePath = false;
            Row.Accepted = true;
        } else {
            Summary.ResubmissionAccepted = false;
        }
    }
}

void TUploadRun::StageFiling() {
    Target = Summary.Uploaded ? C.StoredFile : C.FailedFile;
    if (UploadFiling::SamePath(C.DataFileName, Target)) {
        Target.clear();
        return;
    }
    const std::string Folder = fs::path(Target).parent_path().string();
    if (!MakeFolders(Folder))
        throw EFolderDoesNotExist(Summary.Uploaded ? "Raw Data Folder Not Found"
                                                   : "\"Failed Files\" Folder Not Found");
    Staged = (fs::path(Folder) / ("." + fs::path(Target).filename().string() + ".valdrix-staged")).string();
    UploadFiling::CopyFileSynced(C.DataFileName, Staged);
    BlankLines = UploadFiling::RemoveTrailingBlankLines(Staged);
}

void TUploadRun::MovePreviousFiles() {
    for (const TEarlierSubmission& Row : Earlier) {
        if (!Row.Accepted)
            continue;
        const std::string Old = C.RootFolder + Row.DestinationFolderPath + "/" + Row.SourceFileName;
        if (UploadFiling::IsPathUnder(Old, C.RawFileUploadFolder))
            MoveToPreviouslySubmitted(Old, Row.SourceFileDateTime);
        else
            Post("(FILE MOVE) \"" + Old + "\" is not under the upload folder and was left where it is");
        if (!C.FailedFolder.empty())
            MoveToPreviouslySubmitted(C.FailedFolder + "/" + Row.SourceFileName, Row.SourceFileDateTime);
    }
}

void TUploadRun::MoveToPreviouslySubmitted(const std::string& FileName, const QDateTime& FileTime) {
    std::error_code Ec;
    if (!fs::is_regular_file(FileName, Ec))
        return;
    const std::string Name = UploadFiling::MakeUniqueName(
        C.PreviouslySubmittedFolder + "/" + fs::path(FileName).filename().string(), FileTime);
    if (!MakeFolders(C.PreviouslySubmittedFolder))
        throw EFolderDoesNotExist("\"Previously Submitted\" Folder Not Found");
    UploadFiling::MoveFile(FileName, Name);
    Moves.emplace_back(Name, FileName);
    Post("(FILE MOVE) Previously submitted file - \"" + FileName + "\" moved to \"" + Name + "\"");
}

std::vector<TRawDataset*> TUploadRun::Datasets() const {
    std::vector<TRawDataset*> Result;
    if (TRawDataValdrix* Raw = File.RawData())
        for (int I = 0; I < Raw->Datasets().GetCount(); ++I)
            Result.push_back(Raw->Datasets().GetItem(I));
    return Result;
}

std::vector<std::string> TUploadRun::RecordNames() const {
    std::vector<std::string> Names;
    for (TRawDataset* Dataset : Datasets())
        Names.push_back(Dataset->GetRecordName());
    return Names;
}

void TUploadRun::RemoveRawData(std::int32_t HeaderID) {
    const bool Production = C.IsProduction();
    if (!Production && !C.EnableRawDataExporter)
        return;
    TRawDataExporterSql Exporter(*Db);
    C.ConfigureExporter(Exporter, HeaderID, false);
    Exporter.DeleteHeaderErrors(HeaderID);
    Exporter.DeleteHeaderRecords(HeaderID, RecordNames());
    Post(Production ? "(RAW DATA DB) Removed existing data for previous submission."
                    : "(RAW DATA EXPORTER) Removed existing data for previous submission.");
}

std::int32_t TUploadRun::WriteHeader() {
    std::vector<std::pair<const char*, QVariant>> Pairs;
    const bool Mondrel = C.FKind.Collection == TUploadCollection::Mondrel;
    const QDateTime Now = QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
    std::string Destination = Summary.DestinationFolder;
    const std::size_t At = Destination.find(C.FKind.FolderMarker);
    if (At != std::string::npos) {
        Destination = Destination.substr(At);
    } else {
        const std::string Message =
            std::string("The uploading folder is not a ") + C.FKind.FolderWord + " folder. Check Please!";
        ProcessingMessageBank.AddMessage(Message + ".", "Uploading - not a prosper uploading folder");
        Post(Message);
    }
    if (Mondrel)
        Pairs.emplace_back("ProviderNumber", Text(Summary.ProviderNumber));
    else
        Pairs.emplace_back("FundIdentifier", Text(Summary.FundIdentifier));
    Pairs.emplace_back("NumberOfRecords", Summary.NumberOfRecords);
    Pairs.emplace_back("PeriodFrom", Db->DateTimeValue(Summary.PeriodFrom.startOfDay()));
    Pairs.emplace_back("PeriodTo", Db->DateTimeValue(Summary.PeriodTo.startOfDay()));
    if (Mondrel)
        Pairs.emplace_back("DatePrepared", Db->DateTimeValue(Summary.DatePrepared.startOfDay()));
    Pairs.emplace_back("ReportingMonth", Summary.ReportingMonth);
    Pairs.emplace_back("SourceFileName", Text(Summary.SourceFileName));
    Pairs.emplace_back("DestinationFolderPath", QString::fromStdString(Destination));
    Pairs.emplace_back("SourceFileDateTime", Db->DateTimeValue(Summary.SourceFileDateTime));
    Pairs.emplace_back("ValdrixDataColl", QString::fromStdString(Summary.ValdrixDataColl));
    Pairs.emplace_back("ValdrixVersionNumber", QString::fromStdString(Summary.ValdrixVersionNumber));
    Pairs.emplace_back("MetadataVersionNumber", Text(Summary.MetadataVersionNumber));
    Pairs.emplace_back("ErrorRecordCount", Summary.ErrorRecordCount);
    Pairs.emplace_back("ErrorTotalCount", Summary.ErrorTotalCount);
    Pairs.emplace_back("RejectByAssocErrorsCount", Summary.RejectByAssocErrorsCount);
    Pairs.emplace_back("WarningRecordCount", Summary.WarningRecordCount);
    Pairs.emplace_back("WarningTotalCount", Summary.WarningTotalCount);
    Pairs.emplace_back("RejectRecordCount", Summary.RejectRecordCount);
    Pairs.emplace_back("UnIdentifiedRecordCount", Summary.UnidentifiedRecordCount);
    if (Mondrel) {
        Pairs.emplace_back("ReferenceNumber", Text(Summary.ReferenceNumber));
        Pairs.emplace_back("TestFlag", Text(Summary.TestFlag));
    }
    Pairs.emplace_back("ResubmissionFlag", Db->BoolValue(Summary.IsResubmission));
    Pairs.emplace_back("Uploaded", Db->BoolValue(Summary.Uploaded));
    if (Mondrel) {
        Pairs.emplace_back("BrelmVersion", Text(Summary.BrelmVersion));
        Pairs.emplace_back("ICDEdition", Text(Summary.ICDEdition));
    }
    if (Summary.ExistingRecordID == -1)
        Pairs.emplace_back("RecordCreated", Db->DateTimeValue(Now));
    Pairs.emplace_back("RecordUpdated", Db->DateTimeValue(Now));

    QVariantList Values;
    QString Sql;
    if (Summary.ExistingRecordID == -1) {
        QString Names, Marks;
        for (const auto& [Name, Value] : Pairs) {
            Names += (Names.isEmpty() ? "" : ", ") + QString::fromLatin1(Name);
            Marks += Marks.isEmpty() ? "?" : ", ?";
            Values << Value;
        }
        Sql = QStringLiteral("INSERT INTO Header (%1) VALUES (%2) RETURNING RecordId").arg(Names, Marks);
    } else {
        QString Set;
        for (const auto& [Name, Value] : Pairs) {
            Set += (Set.isEmpty() ? "" : ", ") + QString::fromLatin1(Name) + " = ?";
            Values << Value;
        }
        Values << Summary.ExistingRecordID;
        Sql = QStringLiteral("UPDATE Header SET %1 WHERE RecordId = ?").arg(Set);
    }
    std::int32_t HeaderID = Summary.ExistingRecordID;
    try {
        QSqlQuery Query = Db->Run(Sql, Values);
        if (HeaderID == -1) {
            if (!Query.next())
                throw ESubmissionsStatementFailed("no record number was returned");
            HeaderID = Query.value(0).toInt();
        }
    } catch (const ESubmissionsStatementFailed& Error) {
        throw EUploadQueryFailed("Header Update Query Failed (" + Error.Message() + ")");
    }
    Post("(SUBMISSIONS DB) Submissions details record added");
    return HeaderID;
}

void TUploadRun::WriteRows() {
    Db->BeginWrite(UploadLockKey(Summary.SourceFileName));
    try {
        const std::vector<TEarlierSubmission> Again = ReadEarlier();
        bool Same = Again.size() == Earlier.size();
        for (std::size_t I = 0; Same && I < Again.size(); ++I)
            Same = Again[I].RecordId == Earlier[I].RecordId &&
                   Again[I].SourceFileDateTime == Earlier[I].SourceFileDateTime &&
                   Again[I].DestinationFolderPath == Earlier[I].DestinationFolderPath;
        if (!Same)
            throw EUploadFailed(
                "Another upload of \"" + Summary.SourceFileName +
                "\" changed the submissions database; nothing was written. Please upload the file "
                "again.");
        bool RejectedSoFar = false;
        for (const TEarlierSubmission& Row : Earlier) {
            const std::string RowId = Id(Row.RecordId);
            if (Row.Replaced) {
                Db->Run(QStringLiteral("DELETE FROM ErrorSummaryByRecordType WHERE HeaderID = ?"),
                        {Row.RecordId});
                Post("(SUBMISSIONS DB) Submission errors by record type removed (ID = " + RowId + ").");
                Db->Run(QStringLiteral("DELETE FROM ErrorCounts WHERE HeaderID = ?"), {Row.RecordId});
                Post("(SUBMISSIONS DB) Submission errors removed (ID = " + RowId + ").");
            } else if (Row.Accepted) {
                RejectedSoFar = false;
                Db->Run(QStringLiteral(
                            "INSERT INTO PreviousSubmissions (%1) SELECT %1 FROM Header WHERE RecordId = ?")
                            .arg(QString::fromLatin1(cHeaderColumns)),
                        {Row.RecordId});
                Post("(SUBMISSIONS DB) Previous submission details moved to \"PreviousSubmissions\" table.");
                Db->Run(QStringLiteral("DELETE FROM Header WHERE RecordId = ?"), {Row.RecordId});
                Post("(SUBMISSIONS DB) Submission details removed (ID = " + RowId + ").");
            } else {
                RejectedSoFar = true;
            }
            if (!RejectedSoFar)
                RemoveRawData(Row.RecordId);
        }
        const std::int32_t HeaderID = WriteHeader();
        UploadHeaderId = HeaderID;
        for (const TErrorCountRow& Row : C.FErrorCounts)
            Db->Run(QStringLiteral("INSERT INTO ErrorCounts (HeaderID, ErrorCode, ErrorCount, IsError) "
                                   "VALUES (?, ?, ?, ?)"),
                    {HeaderID, Text(Row.ErrorCode), Row.ErrorCount, Db->BoolValue(Row.IsError)});
        Post("(SUBMISSIONS DB) Submission errors codes added (COUNT=" +
             std::to_string(C.FErrorCounts.size()) + ").");
        for (const TRecordTypeSummaryRow& Row : C.FRecordTypeSummary)
            Db->Run(QStringLiteral(
                        "INSERT INTO ErrorSummaryByRecordType (HeaderID, RecordType, TotalRecords, "
                        "ErrorRecords, WarningRecords, RejectByAssocRecords) VALUES (?, ?, ?, ?, ?, ?)"),
                    {HeaderID, Text(Row.RecordType), Row.TotalRecords, Row.ErrorRecords, Row.WarningRecords,
                     Row.RejectByAssocRecords});
        Post("(SUBMISSIONS DB) Submission errors by record type added (COUNT=" +
             std::to_string(C.FRecordTypeSummary.size()) + ").");
        const bool Production = C.IsProduction();
        if (Production || C.EnableRawDataExporter) {
            TRawDataExporterSql Exporter(*Db);
            C.ConfigureExporter(Exporter, HeaderID, true);
            Exporter.ExportErrors(HeaderID, File.GetErrors());
            Exporter.ExportRecords(HeaderID, Summary.ValdrixDataColl, Datasets());
            Post(Production ? "(RAW DATA DB) Data saved to database."
                            : "(RAW DATA EXPORTER) Data saved to database.");
        }
        Db->Commit();
    } catch (...) {
        Db->Rollback();
        throw;
    }
}

bool TUploadRun::MakeFolders(const std::string& Folder) {
    std::error_code Ec;
    std::vector<fs::path> Missing;
    for (fs::path P = fs::path(Folder).lexically_normal(); !P.empty() && !fs::exists(P, Ec);
         P = P.parent_path()) {
        Missing.push_back(P);
        if (P == P.parent_path())
            break;
    }
    for (auto It = Missing.rbegin(); It != Missing.rend(); ++It)
        if (fs::create_directory(*It, Ec))
            MadeFolders.push_back(It->string());
    return fs::is_directory(Folder, Ec);
}

void TUploadRun::Undo() noexcept {
    if (Db && Db->InTransaction())
        Db->Rollback();
    std::error_code Ec;
    for (auto It = Moves.rbegin(); It != Moves.rend(); ++It) {
        try {
            UploadFiling::MoveFile(It->first, It->second);
        } catch (...) {
        }
    }
    Moves.clear();
    if (!Staged.empty())
        fs::remove(Staged, Ec);
    Staged.clear();
    for (auto It = MadeFolders.rbegin(); It != MadeFolders.rend(); ++It)
        fs::remove(*It, Ec);
    MadeFolders.clear();
}

void TUploadRun::FinishFiling() {
    if (Staged.empty())
        return;
    std::error_code Ec;
    fs::rename(Staged, Target, Ec);
    if (Ec) {
        fs::remove(Staged, Ec);
        throw EUploadFailed("File Copy to " + Target + " Failed.");
    }
    Staged.clear();
    if (Summary.Uploaded)
        Post("(FILE COPY) submitted file (PASSED) - \"" + C.DataFileName + "\" coped to \"" + Target + "\"");
    else
        Post("(FILE MOVE) submitted file (FAILED) - \"" + C.DataFileName + "\" coped to \"" + Target + "\"");
    const std::string Message =
        std::to_string(BlankLines) + " unidentified blank lines has been deleted in the uploaded file";
    ProcessingMessageBank.AddMessage(Message);
    Post(Message);
}

void TUploadRun::Countdown() {
    const int Seconds = C.FPlugin.Tuning.CountdownSeconds;
    ProgressStatus.StartProgress("");
    const double Start = C.FPlugin.Now();
    long Last = -1;
    while (true) {
        const double Elapsed = C.FPlugin.Now() - Start;
        if (Elapsed > Seconds)
            break;
        const long Rounded = std::lround(Elapsed);
        if (Rounded != Last) {
            ProgressStatus.SetProgressMessage("(INFO) Upload Finished...closing in " +
                                              std::to_string(Seconds - Rounded) + " seconds.");
            Last = Rounded;
        }
        if (Feedback)
            Feedback->ProcessEvents();
        else if (!C.FPlugin.Tuning.Clock)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ProgressStatus.EndProgress();
}
