// The upload of one validated file: the earlier submissions, the filing and one transaction for every row.
#include "submission/unitDataLoadingPlugin.h"

#include "foundation/unitContentDigest.h"
#include "foundation/unitFilesAndFolders.h"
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
#include "submission/unitUploadJournal.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitValidatedDataFile.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Every progress line of an upload or a recovery goes through here to the shared ProgressStatus,
// so the feedback window and the batch run see the same text.
void Post(const std::string& Text) {
    ProgressStatus.SetStatusText(Text);
}

// Passes Value through Win1252ToUtf8 before it is bound, so text read from the data file is stored
// in the submissions database in the same form as text that came back out of it as a QString.
QVariant Text(const std::string& Value) {
    return QString::fromStdString(Win1252ToUtf8(Value));
}

// Decimal text of a record number, used only inside progress messages.
std::string Id(std::int32_t Value) {
    return std::to_string(Value);
}

// The column list is used twice in one statement: INSERT INTO PreviousSubmissions (%1) SELECT %1
// FROM Header. Both tables must therefore have every column named here. RecordId is part of the
// list, so a moved row keeps its number.
const char* const cHeaderColumns =
    "RecordId, ProviderNumber, FundIdentifier, ReferenceNumber, DatePrepared, NumberOfRecords, TestFlag, "
    "ResubmissionFlag, PeriodFrom, PeriodTo, BrelmVersion, ICDEdition, ReportingMonth, SourceFileName, "
    "ErrorRecordCount, ErrorTotalCount, RejectByAssocErrorsCount, WarningRecordCount, WarningTotalCount, "
    "RejectRecordCount, UnIdentifiedRecordCount, RecordCreated, RecordUpdated, ValdrixDataColl, "
    "ValdrixVersionNumber, MetadataVersionNumber, DestinationFolderPath, Uploaded, SourceFileDateTime";

//! Whether the row of a filing's journal was written with the rows of its upload.
bool JournalRowWritten(TSubmissionsDatabase& Db, const std::string& Token) {
    // WriteRows inserts the token's row in the same transaction as the upload's other rows. A
    // count above zero therefore shows that the transaction committed, and zero shows that it did
    // not.
    return Db.ScalarInt(QStringLiteral("SELECT count(*) FROM UploadJournal WHERE Token = ?"),
                        {QString::fromStdString(Token)}) > 0;
}

//! Deletes the row of a finished filing's journal; a row left behind does no harm.
void ForgetJournalRow(TSubmissionsDatabase* Db, const std::string& Token) noexcept {
    // A filing without a database has no row to delete.
    if (!Db)
        return;
    // Errors are swallowed so that this can run inside noexcept Abandon and after a filing has
    // already finished.
    try {
        Db->Run(QStringLiteral("DELETE FROM UploadJournal WHERE Token = ?"), {QString::fromStdString(Token)});
    } catch (const std::exception&) {
    }
}

//! Whether Error is a step of a filing that found a file changed by someone else.
bool FoundReplaced(const std::exception& Error) {
    // For any other exception type the cast gives null, and the answer is false.
    const auto* Step = dynamic_cast<const EFilingStepFailed*>(&Error);
    return Step && Step->Replaced;
}

//! What a person must do for a filing that found a file changed by someone else: no run of the program can
//! complete it.
std::string CompleteByHand(const std::string& Staged, const std::string& Target, const std::string& Journal) {
    // With an empty Staged the text asks for the moves to be redone by hand. Otherwise it names
    // the kept copy and where it belongs. Both forms end by naming the journal to delete, for
    // example "...and then delete its journal \"J\"".
    return (Staged.empty()
                ? "A person must check the files it names, make its moves by hand"
                : "The copy it was to file is kept as \"" + Staged +
                      "\". A person must check the files it names, give that copy its place by hand "
                      "(it was to be filed as \"" +
                      Target + "\")") +
           " and then delete its journal \"" + Journal + "\"";
}

//! What a journal that could not be rolled forward names, and where it failed.
TUnfinishedFiling Unfinished(const TUploadJournal& Journal, const std::exception& Error) {
    // Copies what CheckUnfinishedFilings later needs from the journal, because the journal itself
    // is not kept past recovery.
    TUnfinishedFiling Result;
    Result.Target = Journal.Target;
    Result.Error = Error.what();
    Result.Paths = Journal.NamedPaths();
    // Only a failed filing step names a folder. For any other error FailedFolder stays empty, and
    // the refusal quotes Error instead.
    if (const auto* Step = dynamic_cast<const EFilingStepFailed*>(&Error))
        Result.FailedFolder = Step->Folder();
    Result.Replaced = FoundReplaced(Error);
    Result.Staged = Journal.Staged;
    Result.Journal = Journal.FileName();
    return Result;
}

} // namespace

//! One run of an upload command's Execute.
class TUploadRun {
public:
    // Holds references, so Command and File must outlive the run. Feedback is null in batch mode
    // or when the plugin has no feedback factory.
    TUploadRun(TUploadCommand& Command, TValidatedDataFile& File, TUploadFeedback* Feedback)
        : C(Command), File(File), Feedback(Feedback) {}

    void Execute();

private:
    bool EnsureSummaryFolder();
    std::vector<TEarlierSubmission> ReadEarlier();
    std::vector<std::string> EarlierCopyPaths(const TEarlierSubmission& Row) const;
    void CheckUnfinishedFilings() const;
    bool Touches(const std::vector<std::string>& Paths) const;
    bool AskResubmission(const TEarlierSubmission& Row);
    void CheckEarlierSubmission();
    void PlanFiling();
    void PlanFolders(const std::string& Folder);
    void PlanMoveToPreviouslySubmitted(const std::string& FileName, const QDateTime& FileTime);
    void PlanTarget();
    void PlanSteps();
    void MakeFolders();
    void StageCopy();
    void WriteRows();
    std::int32_t WriteHeader();
    void RemoveRawData(std::int32_t HeaderID);
    void FinishFiling();
    void Abandon() noexcept;
    void Step(const char* Name) const;
    void Countdown();
    std::vector<std::string> RecordNames() const;
    std::vector<TRawDataset*> Datasets() const;
    // Null in batch mode, so each question below then takes the answer the code gives for no
    // prompter: the folder counts as found and a resubmission counts as accepted.
    TUploadPrompter* Prompter() const { return C.BatchMode ? nullptr : C.FPlugin.Prompter; }

    // Settings and results shared with the command: its folders, its error counts and
    // UploadHeaderId are read and written through C.
    TUploadCommand& C;
    TValidatedDataFile& File;
    TUploadFeedback* Feedback;
    // Null when no summary-table folder was chosen. The run then files the copy but writes no
    // rows.
    std::unique_ptr<TSubmissionsDatabase> Db;
    // Filled by BuildCounts and ReadSubmissionFacts, then marked by CheckEarlierSubmission.
    // WriteHeader writes it out.
    TUploadSummary Summary;
    // Header rows with this file's name, in RecordId order. Each row is marked Replaced or
    // Accepted, or neither when the person declined it.
    std::vector<TEarlierSubmission> Earlier;
    std::unique_ptr<TUploadJournal> Journal; // the filing's plan, production only
    // Filled while moves are planned, so that two moves in one plan never get the same name before
    // either file exists.
    std::set<std::string> Reserved;          // names the planned moves take
    // Count returned by RemoveTrailingBlankLines on the staged copy. FinishFiling reports it only
    // when it is non-zero.
    int BlankLines = 0;
};

// Everything that can refuse the upload without touching any file or database is checked here,
// before any window is shown.
void TUploadCommand::Execute() {
    if (!FPlugin.ValidationSystem)
        throw ENoDataCollection("No Data Collection Assigned");
    TValidatedDataFile* File = FPlugin.ValidationSystem->CurrentFile();
    if (!File)
        throw ENoDataCollection("No Validated Data File Loaded");
    // A validation that stopped before the end of the file has not judged the whole file: nothing is filed.
    if (File->StoppedEarly())
        throw EUploadFailed(File->AcceptanceMessage);
    // The first of the validated file names is the data file that is filed and compared against
    // earlier copies.
    DataFileName = ForwardSlashes(File->FileNames[0]);
    // DataFileUnchanged checks the file against what was validated. StageCopy checks the copy once
    // more against DataFileStamp after copying.
    if (!File->DataFileUnchanged())
        throw EUploadFailed(TValidatedDataFile::cstrFILE_CHANGED);
    std::unique_ptr<TUploadFeedback> Feedback;
    if (!BatchMode) {
        // A cancel left over from an earlier interactive run must not stop this one.
        ProgressStatus.Cancelled = false;
        if (FPlugin.FeedbackFactory) {
            Feedback = FPlugin.FeedbackFactory();
            Feedback->ShowModalLike();
        }
    }
    // Feedback is destroyed when this method returns or throws, which also happens when the run
    // fails.
    TUploadRun Run(*this, *File, Feedback.get());
    Run.Execute();
}

// Decides each journal left behind in the upload folder. A journal known to be committed is rolled
// forward; any other is undone, unless the deciding database cannot be asked, in which case it is
// left for later.
void TUploadCommand::RecoverFilings(const std::function<TSubmissionsDatabase*()>& Database) {
    RecoveryMessages.clear();
    std::error_code Ec;
    UnfinishedFilings.clear();
    // With no upload folder there are no journals to recover. Both lists are cleared first, so
    // results from an earlier call never survive.
    if (RawFileUploadFolder.empty() || !fs::is_directory(RawFileUploadFolder, Ec))
        return;
    // Messages are kept in RecoveryMessages for the caller and posted. Only in batch mode do they
    // also go to the message bank.
    const auto Tell = [this](const std::string& Message) {
        RecoveryMessages.push_back(Message);
        Post(Message);
        if (BatchMode)
            ProcessingMessageBank.AddMessage(Message);
    };
    bool ActedOn = false;
    // Each journal returned by Abandoned is owned by the loop for one iteration, and Tell is used
    // for its messages.
    for (std::unique_ptr<TUploadJournal>& Journal : TUploadJournal::Abandoned(
             RawFileUploadFolder, Tell, FPlugin.Tuning.JournalOwner, FPlugin.Tuning.JournalRead)) {
        TSubmissionsDatabase* Db = nullptr;
        // The callback is called only for a journal that names a database. A database with another
        // DisplayName cannot answer for that journal, so it is treated as absent.
        if (!Journal->Database.empty() && Database) {
            Db = Database();
            if (Db && Db->DisplayName() != Journal->Database)
                Db = nullptr;
        }
        // A journal marked Committed is rolled forward without asking any database. An unmarked
        // journal that names no database was not committed and is undone.
        bool Complete = Journal->Committed;
        if (!Complete && !Journal->Database.empty()) {
            if (!Db)
                continue; // decided when its own database can be asked
            // If the database cannot be asked, the journal is skipped rather than guessed, and a
            // later start or upload decides it.
            try {
                Complete = JournalRowWritten(*Db, Journal->Token);
            } catch (const std::exception&) {
                continue;
            }
        }
        // A journal with no Target (the data file was already in its filed place) is named by its
        // own file.
        const std::string Name = Journal->Target.empty() ? Journal->FileName() : Journal->Target;
        const std::string Upload = "(RECOVERY) An upload of \"" + fs::path(Name).filename().string() + "\" ";
        // An upload whose summary tables' folder was not chosen filed its copy and wrote no database.
        const std::string NotWritten =
            "the submissions database was not updated (no folder for the summary tables was chosen); ";
        // Set only for journals that reached a decision. Skipped journals do not trigger
        // SettleRawDataFile.
        ActedOn = true;
        if (Complete) {
            try {
                // The callback only feeds the FilingStep hook of the tuning. Recovery posts no
                // per-move messages.
                Journal->RollForward([this](const std::string&, const std::string&) {
                    if (FPlugin.Tuning.FilingStep)
                        FPlugin.Tuning.FilingStep("recovery moved");
                });
            } catch (const std::exception& Error) {
                // The message says how far the upload got: for an upload without a database, only
                // the filing was cut short.
                const std::string Done = Journal->NoDatabase
                                             ? "was interrupted while it filed its copy; " + NotWritten
                                             : "was written to the submissions database, but ";
                // A replaced file is refused until someone acts by hand. Any other failure is
                // retried by the next upload or start.
                if (FoundReplaced(Error))
                    Tell(Upload + Done +
                         "its filing cannot be completed, as one of its files was changed by "
                         "someone else: " +
                         Error.what() + ". " + CompleteByHand(Journal->Staged, Name, Journal->FileName()) +
                         "; until then uploads of that file are refused.");
                else
                    Tell(Upload + Done + "its filing could not be completed yet" +
                         "; it will be completed by the next upload or start: " + std::string(Error.what()));
                // Recorded so that CheckUnfinishedFilings in this run refuses an upload that
                // touches this filing's files.
                UnfinishedFilings.push_back(Unfinished(*Journal, Error));
                continue;
            }
            // The journal file goes first. If deleting the database row then fails,
            // ForgetJournalRow says a leftover row does no harm.
            Journal->Remove();
            ForgetJournalRow(Db, Journal->Token);
            Tell(Upload +
                 (Journal->NoDatabase
                      ? "was interrupted while it filed its copy; " + NotWritten
                      : "was interrupted after it was written to the submissions database; ") +
                 "its filing was completed: \"" + Name + "\"" +
                 (Journal->Moves.empty() ? std::string()
                                         : " (earlier copies moved to \"Previously Submitted\")") +
                 ".");
        } else {
            // An uncommitted filing is undone before its journal is removed, so a crash between
            // the two steps leaves a journal that is undone again.
            Journal->Undo();
            Journal->Remove();
            Tell(Upload +
                 (Journal->NoDatabase
                      ? "was interrupted before it filed its copy; " + NotWritten
                      : "was interrupted before it was written to the submissions database; ") +
                 "its filing was undone and the file needs to be uploaded again.");
        }
    }
    // Runs only when recovery acted, because a killed upload is what can leave a raw-data journal
    // behind.
    if (ActedOn)
        SettleRawDataFile();
}

// Applies only to the local SQLite raw-data file: not when a server connection is configured, not
// when no folder is set, and not when the file does not exist.
void TUploadCommand::SettleRawDataFile() noexcept {
    std::error_code Ec;
    const fs::path File = fs::path(RawDataDBFolder) / "RawData.sqlite";
    if (!SummaryDBConnection.empty() || RawDataDBFolder.empty() || !fs::is_regular_file(File, Ec))
        return;
    // A random connection name keeps this connection apart from any other named connection that is
    // open.
    const QString Connection =
        QStringLiteral("settle-raw-data-%1").arg(QString::fromStdString(RandomHexText(8)));
    {
        QSqlDatabase Raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
        Raw.setDatabaseName(QString::fromStdString(File.string()));
        Raw.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::min(FPlugin.Tuning.DatabaseTimeoutMs, 2000)));
        if (Raw.open()) {
            // Taking the write lock reads the file, which rolls back a journal that a killed write left
            // behind once it had begun to change the file. A journal still there afterwards never reached the
            // file (its header was not yet written), and no other writer can be at work while the lock is
            // held.
            QSqlQuery Query(Raw);
            // If the lock cannot be taken (another writer holds it), the journal file is left
            // alone.
            if (Query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                fs::remove(File.string() + "-journal", Ec);
                Query.exec(QStringLiteral("ROLLBACK"));
            }
            // The query and the QSqlDatabase handle are released inside the block, because
            // removeDatabase expects no handle to its connection to remain.
            Query.finish();
        }
        Raw.close();
    }
    QSqlDatabase::removeDatabase(Connection);
}

// Recovery at program start, always against the production settings, whatever database is
// otherwise chosen.
void TUploadCommand::RecoverAtStart() {
    // The destructor clears FForcedDatabase on every exit from this method, exceptions included,
    // so the forced choice never outlives recovery.
    struct TRestore {
        std::string& Value;
        ~TRestore() { Value.clear(); }
    } Restore{FForcedDatabase};
    FForcedDatabase = "PRODUCTION";
    ReadSettings(false, false);
    DeriveRootFolder();
    std::unique_ptr<TSubmissionsDatabase> Db;
    // The database is opened at most once, and only when some journal first needs it. If opening
    // fails, the callback returns null for every journal, and those journals are skipped.
    bool Tried = false;
    RecoverFilings([&]() -> TSubmissionsDatabase* {
        if (!Tried) {
            Tried = true;
            try {
                Db = OpenDatabase(false);
            } catch (const std::exception&) {
                Db.reset();
            }
        }
        return Db.get();
    });
}

// Points the exporter at the raw-data tables of one submission. Writing chooses the field-name
// mapping in production, and staging tables outside it.
void TUploadCommand::ConfigureExporter(TRawDataExporter& Exporter, std::int32_t HeaderID,
                                       bool Writing) const {
    if (IsProduction()) {
        Exporter.DatabaseFolder = RawDataDBFolder;
        // The prefix groups headers by HeaderID / HeaderIDDivisor. For example, with letter R and
        // divisor 1000, HeaderID 12345 gives "R12_".
        Exporter.TablePrefix =
            std::string(1, FKind.TablePrefixLetter) + std::to_string(HeaderID / FKind.HeaderIDDivisor) + "_";
        Exporter.TableSuffix = RawDataTableTag;
        Exporter.UseStagingTables = false;
        // The mapping is set only for writing. When deleting, the exporter keeps its own field
        // names.
        if (Writing)
            Exporter.OnMapFieldName = [](const std::string& Code, const std::string& Record,
                                         const std::string& Field, std::string& Result) {
                // An empty lookup leaves Result as the exporter proposed it.
                const std::string Column = FieldNameMapping().Lookup(Code, Record, Field);
                if (!Column.empty())
                    Result = Column;
            };
    } else {
        // Outside production, the raw data lives with the summary tables. A per-submission export
        // tells the tables apart by RawDataTableTag used as a prefix.
        Exporter.DatabaseFolder = SummaryDBPath;
        Exporter.TablePrefix = RawDataExportPerSubmission ? RawDataTableTag : "";
        Exporter.TableSuffix.clear();
        Exporter.UseStagingTables = Writing;
    }
}

// The order is: settings, database, recovery of earlier filings, counts, refusals, earlier
// submissions, the plan, the staged copy, the rows, and only then the moves. Every failure before
// the commit is undone by Abandon.
void TUploadRun::Execute() {
    Post(C.FKind.Banner);
    Post("");
    C.ReadSettings();
    C.DeriveRootFolder();
    const bool Production = C.IsProduction();
    // With a server connection, NUL bytes in the file are refused up front, before anything is
    // written.
    if (!C.SummaryDBConnection.empty())
        RefuseNulBytesForPostgreSQL(File, Production || C.EnableRawDataExporter);
    // False only when an interactive person cancelled the folder selection.
    const bool HasDatabase = EnsureSummaryFolder();
    const std::string NoDatabase =
        HasDatabase ? ""
                    : "(INFO) The submissions database was not updated: no folder for the summary tables "
                      "was chosen.";
    if (HasDatabase)
        Db = C.OpenDatabase(Production || C.EnableRawDataExporter);
    // Recovery runs against this run's own database, so journals naming it can be decided now. It
    // also fills UnfinishedFilings before CheckUnfinishedFilings reads it.
    if (Production)
        C.RecoverFilings([this] { return Db.get(); });
    C.BuildCounts(File, Summary);
    C.ReadSubmissionFacts(File, Summary);
    if (Production) {
        // A passed file is filed as StoredFile and a failed one as FailedFile. Both this path and
        // a name inside PreviouslySubmittedFolder must resolve under the upload folder.
        const std::string& Filed = Summary.Uploaded ? C.StoredFile : C.FailedFile;
        if (!UploadFiling::IsResolvedPathUnder(Filed, C.RawFileUploadFolder) ||
            !UploadFiling::IsResolvedPathUnder(C.PreviouslySubmittedFolder + "/x", C.RawFileUploadFolder))
            throw EUploadFailed("Filing path \"" + Filed + "\" is not under the upload folder \"" +
                                C.RawFileUploadFolder + "\"");
        CheckUnfinishedFilings();
    }
    // Without a database no earlier rows are read, so no earlier copies are moved and the upload
    // never counts as a resubmission.
    if (Db)
        CheckEarlierSubmission();
    // A declined resubmission files nothing and writes nothing, but the run still ends normally
    // with its messages and countdown.
    if (!Summary.IsResubmission || Summary.ResubmissionAccepted) {
        if (Production)
            PlanFiling();
        // Any failure, from the folders through the commit, is handed to Abandon before it is
        // rethrown. Abandon undoes the filing or completes it, depending on whether the rows
        // committed.
        try {
            if (Journal) {
                MakeFolders();
                StageCopy();
            }
            if (Db)
                WriteRows();
        } catch (...) {
            Abandon();
            throw;
        }
        // The moves start only after the rows committed, so recovery can tell by the journal's row
        // which way to go.
        if (Journal)
            FinishFiling();
    }
    // The database closes before the countdown, which can take several seconds.
    Db.reset();
    if (!NoDatabase.empty())
        Post(NoDatabase);
    if (!C.BatchMode)
        Countdown();
}

// A server connection needs no folder. An existing folder, or batch mode with no one to ask,
// counts as found.
bool TUploadRun::EnsureSummaryFolder() {
    if (!C.SummaryDBConnection.empty())
        return true;
    std::error_code Ec;
    if (fs::is_directory(C.SummaryDBPath, Ec) || !Prompter())
        return true;
    Prompter()->Warning("Folder Containing the Summary Tables Not Found, Select a Folder or Create It");
    const std::optional<std::string> Folder = Prompter()->SelectFolder(C.SummaryDBPath);
    // A cancelled selection makes Execute run without Db.
    if (!Folder)
        return false; // nothing is written; the file is still filed
    // The root folder is derived again after the path changes, because EarlierCopyPaths builds
    // candidate paths from RootFolder.
    C.SummaryDBPath = ForwardSlashes(*Folder);
    C.DeriveRootFolder();
    return true;
}

// Both CheckEarlierSubmission and WriteRows call this. Because the ORDER BY is fixed, WriteRows
// can compare its second read with the first row by row.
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

// Without a prompter, a resubmission counts as accepted.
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
    // Summary holds these two values in the file's encoding, so they are converted to match the
    // row values, which came back from the database as UTF-8.
    Comparison.ResubmittedBrelmVersion = Win1252ToUtf8(Summary.BrelmVersion);
    Comparison.ExistingICDEdition = Row.ICDEdition;
    Comparison.ResubmittedICDEdition = Win1252ToUtf8(Summary.ICDEdition);
    // The window is hidden while the dialog is open. It is shown again on both the normal and the
    // throwing path.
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

// Marks each earlier row. A row of the same file is Replaced, and its header is updated in place.
// A row of another file is a resubmission, which is Accepted or declined.
void TUploadRun::CheckEarlierSubmission() {
    // -1 means WriteHeader inserts a new header. Each row sets the value to its own id, and an
    // accepted row resets it to -1.
    Summary.ExistingRecordID = -1;
    Summary.SamePath = false;
    Earlier = ReadEarlier();
    if (!Earlier.empty())
        Post("(INFO) Existing submission found for \"" + Summary.SourceFileName + "\"");
    std::error_code Ec;
    // The last row decides ExistingRecordID and ResubmissionAccepted. For example, with rows 5
    // (same file) then 7 (accepted), the value ends at -1 and a new header is inserted.
    for (TEarlierSubmission& Row : Earlier) {
        Summary.ExistingRecordID = Row.RecordId;
        Summary.SamePath = false;
        for (const std::string& Path : EarlierCopyPaths(Row)) {
            Summary.SamePath = Summary.SamePath || UploadFiling::SamePath(Path, C.DataFileName);
            // The first candidate path that exists as a regular file becomes the row's filed copy.
            if (Row.FiledCopy.empty() && fs::is_regular_file(Path, Ec))
                Row.FiledCopy = Path;
        }
        // The time is kept to the second: a filed copy of other content is another file. Production files
        // every submission, so there a file whose earlier copy cannot be found to compare is another file
        // too; other databases file nothing and go by the time alone.
        const bool SameFile =
            Summary.SamePath ||
            (Row.SourceFileDateTime == Summary.SourceFileDateTime &&
             (Row.FiledCopy.empty() ? !C.IsProduction()
                                    : UploadFiling::IsFiledCopyOf(Row.FiledCopy, C.DataFileName)));
        // A replaced row is never asked about and never moved. WriteRows clears its error rows,
        // and WriteHeader updates it.
        if (SameFile) {
            Row.Replaced = true;
            continue;
        }
        Summary.IsResubmission = true;
        // Each differing row is asked about separately. Declining one row does not undo acceptance
        // of an earlier row.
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

// Candidate places for an earlier copy: RootFolder plus the stored folder and name, the stored
// folder itself when it is absolute, and this upload's folder cut at FolderMarker plus the stored
// tail.
std::vector<std::string> TUploadRun::EarlierCopyPaths(const TEarlierSubmission& Row) const {
    std::vector<std::string> Paths;
    const std::string Tail = Row.DestinationFolderPath + "/" + Row.SourceFileName;
    if (!C.RootFolder.empty())
        Paths.push_back(C.RootFolder + Tail);
    if (fs::path(Row.DestinationFolderPath).is_absolute())
        Paths.push_back(Tail);
    // WriteHeader stores the folder from the marker on. So with marker MK, DestinationFolder
    // "D:/up/MK/a" and a row holding "MK/b" and "f.txt", the path "D:/up/MK/b/f.txt" is rebuilt.
    const std::size_t Marker = Summary.DestinationFolder.find(C.FKind.FolderMarker);
    if (Marker != std::string::npos && !fs::path(Row.DestinationFolderPath).is_absolute())
        Paths.push_back(Summary.DestinationFolder.substr(0, Marker) + Tail);
    // Lexical duplicates are dropped, and the first spelling of each is kept.
    std::vector<std::string> Distinct;
    for (const std::string& Path : Paths)
        if (std::none_of(Distinct.begin(), Distinct.end(), [&](const std::string& Other) {
                return UploadFiling::SameLexicalPath(Path, Other);
            }))
            Distinct.push_back(Path);
    return Distinct;
}

// Whether any of Paths is this upload's target, its data file, or a copy this upload may move to
// "Previously Submitted". An EInOutError from here is taken by CheckUnfinishedFilings as a journal
// that touches this upload.
bool TUploadRun::Touches(const std::vector<std::string>& Paths) const {
    using UploadFiling::SamePlace;
    const std::string Target = Summary.Uploaded ? C.StoredFile : C.FailedFile;
    // The copies this upload moves to "Previously Submitted" all bear the filed name, then "_" and a date.
    const QString Moved = QString::fromStdString(fs::path(Target).filename().string() + "_");
    // Paths are compared by where they lead: another upload may name the same folder through a link. A folder
    // is looked into only when needed, as one may be closed to this user.
    return std::any_of(Paths.begin(), Paths.end(), [&](const std::string& Path) {
        if (SamePlace(Path, Target) || SamePlace(Path, C.DataFileName))
            return true;
        return QString::fromStdString(fs::path(Path).filename().string())
                   .startsWith(Moved, Qt::CaseInsensitive) &&
               SamePlace(fs::path(Path).parent_path().string(), C.PreviouslySubmittedFolder);
    });
}

// Every branch below that does not continue throws, so the first unfinished filing that touches
// this upload refuses it before anything is written.
void TUploadRun::CheckUnfinishedFilings() const {
    const auto Refuse = [](const std::string& What, const std::string& Why) {
        throw EUploadFailed("The filing of an earlier upload of \"" + What + "\" " + Why);
    };
    // No run of the program completes a filing that found a file changed by someone else: a person must.
    const auto RefuseChanged = [&](const std::string& What, const std::string& Whose, const std::string& Step,
                                   const std::string& Staged, const std::string& Target,
                                   const std::string& JournalFile) {
        // Refuse throws, so in each loop the general refusal after a RefuseChanged call is reached
        // only for a filing that was not replaced.
        Refuse(What, Whose + "cannot be completed, as one of its files was changed by someone else (" + Step +
                         "); nothing was written. " + CompleteByHand(Staged, Target, JournalFile) +
                         "; then upload this file again.");
    };
    // A journal whose files cannot be told apart from this upload's counts as one that touches them.
    const auto TouchesOrCannotTell = [this](const std::vector<std::string>& Paths, std::string& Why) {
        try {
            return Touches(Paths);
        } catch (const EInOutError& Error) {
            Why = Error.Message();
            return true;
        }
    };
    // These are the filings this run's recovery could not complete. A comparison that cannot be
    // made refuses the upload just as a match does.
    for (const TUnfinishedFiling& Other : C.UnfinishedFilings) {
        std::string Why;
        if (!TouchesOrCannotTell(Other.Paths, Why))
            continue;
        const std::string What = fs::path(Other.Target).filename().string();
        if (Other.Replaced)
            RefuseChanged(What, "", Other.Error, Other.Staged, Other.Target, Other.Journal);
        Refuse(What,
               "is not complete (" +
                   (Other.FailedFolder.empty() ? Other.Error : "folder \"" + Other.FailedFolder + "\"") +
                   "); nothing was written. It is completed at the next start or by the next upload once "
                   "the folder can be written.");
    }
    // Every other journal left in the folder, of this user (held by a live upload, or not yet decided) or of
    // another user (only that user's program acts on it), is a filing that is not complete either. One that
    // cannot be read, or a folder that cannot be listed, may hide such a filing: the upload does not guess.
    std::vector<TPendingJournal> Pending;
    // Pending is read after the recovery in Execute, so the journals that recovery removed no
    // longer appear here.
    try {
        Pending = TUploadJournal::Pending(C.RawFileUploadFolder, C.FPlugin.Tuning.JournalOwner,
                                          C.FPlugin.Tuning.JournalRead);
    } catch (const EInOutError& Error) {
        throw EUploadFailed(
            Error.Message() +
            "; the journals of other uploads in it, whose filing may not be complete, cannot be "
            "seen. Nothing was written. Upload the file again once the folder can be listed.");
    }
    for (const TPendingJournal& Other : Pending) {
        const std::string Whose = Other.OwnerName.empty() ? "" : " of the user " + Other.OwnerName;
        // An unreadable journal refuses the upload before any comparison, because its paths are
        // unknown.
        if (!Other.Error.empty())
            throw EUploadFailed("The upload journal \"" + Other.FileName + "\"" + Whose +
                                " cannot be read (" + Other.Error +
                                "), so it cannot be told whether its filing touches this upload's files; "
                                "nothing was written. Upload the file again once that user has started the "
                                "program, which completes the filing, or once the journal can be read.");
        std::string Why;
        if (!TouchesOrCannotTell(Other.Paths, Why))
            continue;
        const std::string What =
            fs::path(Other.Target.empty() ? Other.FileName : Other.Target).filename().string();
        // Why is set only when Touches threw, so the refusal then says that the paths could not be
        // compared, not that they match.
        if (!Why.empty())
            throw EUploadFailed(
                "The upload journal \"" + Other.FileName + "\"" + Whose +
                " names files that cannot be told apart from this upload's (" + Why +
                "); nothing was written. Upload the file again once that user has started the "
                "program, which completes the filing.");
        // Changed names the step that found a file changed by someone else. Such a filing needs a
        // person, as the messages say.
        if (!Other.Changed.empty())
            RefuseChanged(What, "by the user " + Other.OwnerName + " ", Other.Changed, Other.Staged,
                          Other.Target, Other.FileName);
        Refuse(What,
               "by the user " + Other.OwnerName + " is not complete (its journal is \"" + Other.FileName +
                   "\"); nothing was written. It is completed when that user next starts the program or "
                   "uploads.");
    }
}

// Named points in the filing: "journal written", "copy staged", "rows written", "committed",
// "commit marked", "file moved", "filed", and "recovery moved" during recovery.
void TUploadRun::Step(const char* Name) const {
    if (C.FPlugin.Tuning.FilingStep)
        C.FPlugin.Tuning.FilingStep(Name);
}

// Adds the ancestors of Folder that do not exist, parents first, without duplicates. For U/A/B
// where only U exists, U/A is added before U/A/B.
void TUploadRun::PlanFolders(const std::string& Folder) {
    std::error_code Ec;
    std::vector<std::string> Missing;
    // exists() with an error code returns false on error, so a path that cannot be checked is
    // planned as missing too.
    for (fs::path P = fs::path(Folder).lexically_normal(); !P.empty() && !fs::exists(P, Ec);
         P = P.parent_path()) {
        Missing.push_back(P.string());
        // At a root, parent_path returns the path itself, and the walk stops.
        if (P == P.parent_path())
            break;
    }
    for (auto It = Missing.rbegin(); It != Missing.rend(); ++It)
        if (std::find(Journal->Folders.begin(), Journal->Folders.end(), *It) == Journal->Folders.end())
            Journal->Folders.push_back(*It);
}

// Plans one move into "Previously Submitted". Files that do not exist, and files already planned,
// are skipped.
void TUploadRun::PlanMoveToPreviouslySubmitted(const std::string& FileName, const QDateTime& FileTime) {
    std::error_code Ec;
    if (!fs::is_regular_file(FileName, Ec) ||
        std::any_of(Journal->Moves.begin(), Journal->Moves.end(), [&](const TUploadJournalMove& Move) {
            return UploadFiling::SamePath(Move.From, FileName);
        }))
        return;
    const std::string Base = C.PreviouslySubmittedFolder + "/" + fs::path(FileName).filename().string();
    std::string Name = UploadFiling::MakeUniqueName(Base, FileTime);
    const std::string Date = FileTime.toString(QStringLiteral("ddMMyy")).toStdString();
    // If the name from MakeUniqueName is taken on disk or reserved in this plan, numbered names
    // follow, starting at 2: Base_D_2, Base_D_3, where D is the ddMMyy text of FileTime.
    for (int N = 2; Reserved.count(Name) || fs::exists(Name, Ec); ++N)
        Name = Base + "_" + Date + "_" + std::to_string(N);
    Reserved.insert(Name);
    // The folder is planned only together with an actual move.
    PlanFolders(C.PreviouslySubmittedFolder);
    // The file's identity is recorded as it was when the move was planned.
    Journal->Moves.push_back({FileName, Name, TFileIdentity::Of(FileName)});
}

// Decides what happens to a file already standing at the target name.
void TUploadRun::PlanTarget() {
    std::error_code Ec;
    const std::string& Target = Journal->Target;
    // symlink_status does not follow a link, so a link at the target name is not a regular file,
    // and no step is planned for it.
    if (Target.empty() || !fs::is_regular_file(fs::symlink_status(Target, Ec)))
        return;
    for (const TUploadJournalMove& Move : Journal->Moves)
        if (UploadFiling::SamePath(Move.From, Target))
            return; // an earlier copy that moves away
    // A copy of the same content is recorded as replaced in place, not moved away.
    if (UploadFiling::IsFiledCopyOf(Target, C.DataFileName)) {
        Journal->Replaces = TFileIdentity::Of(Target);
        return;
    }
    // Another file has the name: it goes to "Previously Submitted" like any earlier copy, under its own time.
    PlanMoveToPreviouslySubmitted(Target, QFileInfo(QString::fromStdString(Target)).lastModified());
}

// Builds the plan in order: the target and its folders, the moves of accepted earlier copies, then
// PlanTarget. PlanTarget comes last so that a target that is an earlier copy already moving is
// skipped.
void TUploadRun::PlanSteps() {
    // The database name lets recovery match the journal against the database it is given.
    Journal->Database = Db ? Db->DisplayName() : std::string();
    Journal->NoDatabase = !Db;
    const std::string Target = Summary.Uploaded ? C.StoredFile : C.FailedFile;
    // A data file that already sits at its filed place gets no Target and no staged copy. The rows
    // are still written.
    if (!UploadFiling::SamePath(C.DataFileName, Target)) {
        Journal->Target = Target;
        Journal->Staged = Journal->StagedNameFor(Target);
        PlanFolders(fs::path(Target).parent_path().string());
    }
    for (const TEarlierSubmission& Row : Earlier) {
        if (!Row.Accepted)
            continue;
        // No candidate existed when the check ran, so the message lists every path that was tried.
        if (Row.FiledCopy.empty()) {
            std::string Tried;
            for (const std::string& Path : EarlierCopyPaths(Row))
                Tried += (Tried.empty() ? "\"" : ", \"") + Path + "\"";
            Post("(FILE MOVE) The earlier copy of \"" + Row.SourceFileName + "\" (ID " + Id(Row.RecordId) +
                 ") was not found at: " + Tried);
        } else if (UploadFiling::IsResolvedPathUnder(Row.FiledCopy, C.RawFileUploadFolder)) {
            PlanMoveToPreviouslySubmitted(Row.FiledCopy, Row.SourceFileDateTime);
        } else {
            Post("(FILE MOVE) \"" + Row.FiledCopy +
                 "\" is not under the upload folder and was left where it is");
        }
        // A copy of the same name in the failed-files folder is moved too, if it exists.
        if (!C.FailedFolder.empty())
            PlanMoveToPreviouslySubmitted(C.FailedFolder + "/" + Row.SourceFileName, Row.SourceFileDateTime);
    }
    PlanTarget();
}

// The journal is written before any folder, copy or row exists. Recovery can therefore undo or
// complete anything that follows.
void TUploadRun::PlanFiling() {
    std::error_code Ec;
    // The error code is ignored here: the check on the next line decides.
    fs::create_directories(C.RawFileUploadFolder, Ec);
    if (!fs::is_directory(C.RawFileUploadFolder, Ec))
        throw EFolderDoesNotExist("Upload folder \"" + C.RawFileUploadFolder + "\" Not Found");
    Journal = TUploadJournal::Create(C.RawFileUploadFolder, C.FPlugin.Tuning.JournalMode);
    try {
        PlanSteps();
        // The plan is held to what the recovery would act on: a linked folder cannot lead the filing out.
        if (const std::string Outside = Journal->PathOutside(C.RawFileUploadFolder); !Outside.empty())
            throw EUploadFailed("Filing path \"" + Outside + "\" is not under the upload folder \"" +
                                C.RawFileUploadFolder + "\"");
        // Sync is taken from the tuning before the first Write.
        Journal->Sync = C.FPlugin.Tuning.JournalSync;
        Journal->Write();
    } catch (...) {
        // A failed plan leaves no journal behind, and Execute runs no filing step without one.
        Journal->Remove();
        Journal.reset();
        throw;
    }
    Step("journal written");
}

// Creates the planned folders one level at a time, parents first, as PlanFolders ordered them.
// Only the folders the plan needs are then required to exist.
void TUploadRun::MakeFolders() {
    std::string Refused; // why the first folder that could not be made was refused
    for (const std::string& Folder : Journal->Folders) {
        std::error_code Ec;
        // create_directory gives false with no error code for a folder that already exists. Only
        // the first real error is kept, to explain a later refusal.
        if (!fs::create_directory(Folder, Ec) && Ec && Refused.empty())
            Refused = Ec.message();
    }
    const auto Require = [&](const std::string& Folder, const char* NotFound) {
        std::error_code Ec;
        if (fs::is_directory(Folder, Ec))
            return;
        // The reason is taken from the check's own error, then from the first creation error, and
        // failing both a general text is used.
        const std::string Why = Ec ? Ec.message() : !Refused.empty() ? Refused : "it could not be made";
        throw EFolderDoesNotExist(std::string(NotFound) + ": \"" + Folder + "\" (" + Why + ")");
    };
    if (!Journal->Target.empty())
        Require(fs::path(Journal->Target).parent_path().string(),
                Summary.Uploaded ? "Raw Data Folder Not Found" : "\"Failed Files\" Folder Not Found");
    if (!Journal->Moves.empty())
        Require(C.PreviouslySubmittedFolder, "\"Previously Submitted\" Folder Not Found");
}

// The staged copy is checked against the stamp taken when the file was validated. A mismatch means
// the file changed after validation, and Abandon undoes the filing.
void TUploadRun::StageCopy() {
    if (Journal->Staged.empty())
        return;
    UploadFiling::CopyFileSynced(C.DataFileName, Journal->Staged);
    const TContentDigest Copied = DigestOfFile(Journal->Staged);
    if (Copied.Length() != File.DataFileStamp.Size || Copied.Value() != File.DataFileStamp.Digest)
        throw EUploadFailed(TValidatedDataFile::cstrFILE_CHANGED);
    // Trailing blank lines are removed from the staged copy only, after the content check. The
    // data file itself is not changed.
    BlankLines = UploadFiling::RemoveTrailingBlankLines(Journal->Staged);
    Step("copy staged");
}

// Empty when the file holds no raw data. The export and the deletion then have no records.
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

// Removes a previous submission's raw data under the same condition that WriteRows uses to write
// raw data.
void TUploadRun::RemoveRawData(std::int32_t HeaderID) {
    const bool Production = C.IsProduction();
    if (!Production && !C.EnableRawDataExporter)
        return;
    TRawDataExporterSql Exporter(*Db);
    // Configured for deleting, so no field mapping and no staging tables are used.
    C.ConfigureExporter(Exporter, HeaderID, false);
    Exporter.DeleteHeaderErrors(HeaderID);
    Exporter.DeleteHeaderRecords(HeaderID, RecordNames());
    Post(Production ? "(RAW DATA DB) Removed existing data for previous submission."
                    : "(RAW DATA EXPORTER) Removed existing data for previous submission.");
}

// Builds the header row's column and value pairs, then either inserts a new row or updates
// ExistingRecordID. It returns the row's number.
std::int32_t TUploadRun::WriteHeader() {
    std::vector<std::pair<const char*, QVariant>> Pairs;
    const bool Mondrel = C.FKind.Collection == TUploadCollection::Mondrel;
    // The milliseconds are taken off the current time before it is stored.
    const QDateTime Now = QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
    std::string Destination = Summary.DestinationFolder;
    // From the marker on, "D:/up/MK/a" is stored as "MK/a". Without the marker the whole path is
    // stored and a warning is raised.
    const std::size_t At = Destination.find(C.FKind.FolderMarker);
    if (At != std::string::npos) {
        Destination = Destination.substr(At);
    } else {
        const std::string Message =
            std::string("The uploading folder is not a ") + C.FKind.FolderWord + " folder. Check Please!";
        ProcessingMessageBank.AddMessage(Message + ".", "Uploading - not a prosper uploading folder");
        Post(Message);
    }
    // Mondrel headers carry the provider number and their own extra fields. Other collections
    // carry the fund identifier.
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
    // Only a new row gets RecordCreated, so an update keeps the original creation time.
    if (Summary.ExistingRecordID == -1)
        Pairs.emplace_back("RecordCreated", Db->DateTimeValue(Now));
    Pairs.emplace_back("RecordUpdated", Db->DateTimeValue(Now));

    QVariantList Values;
    QString Sql;
    // Three pairs give "A, B, C" and "?, ?, ?". RETURNING gives back the new RecordId.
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
        // The record id is bound last, matching the final "?" of the WHERE clause.
        Values << Summary.ExistingRecordID;
        Sql = QStringLiteral("UPDATE Header SET %1 WHERE RecordId = ?").arg(Set);
    }
    std::int32_t HeaderID = Summary.ExistingRecordID;
    try {
        QSqlQuery Query = Db->Run(Sql, Values);
        if (HeaderID == -1) {
            // An insert that returns no row is treated as a failed statement.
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

// Every row of the upload is written in one transaction, together with the journal's token. The
// commit is what tells recovery to complete the filing.
void TUploadRun::WriteRows() {
    Db->BeginWrite(UploadLockKey(Summary.SourceFileName));
    try {
        // The earlier rows are read again under the write lock. If their ids, times or folders
        // changed since the check, another upload got in between and nothing is written.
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
        // A declined row keeps its raw data. The flag stays set through following replaced rows
        // until an accepted row clears it.
        bool RejectedSoFar = false;
        for (const TEarlierSubmission& Row : Earlier) {
            const std::string RowId = Id(Row.RecordId);
            // A replaced row keeps its header, which WriteHeader updates. Only its error rows are
            // deleted.
            if (Row.Replaced) {
                Db->Run(QStringLiteral("DELETE FROM ErrorSummaryByRecordType WHERE HeaderID = ?"),
                        {Row.RecordId});
                Post("(SUBMISSIONS DB) Submission errors by record type removed (ID = " + RowId + ").");
                Db->Run(QStringLiteral("DELETE FROM ErrorCounts WHERE HeaderID = ?"), {Row.RecordId});
                Post("(SUBMISSIONS DB) Submission errors removed (ID = " + RowId + ").");
            } else if (Row.Accepted) {
                RejectedSoFar = false;
                // The accepted earlier header is copied to PreviousSubmissions under its own
                // RecordId before it is deleted from Header.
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
        // The header is written after the old rows are handled, so its id is known before the
        // error and raw-data rows refer to it.
        const std::int32_t HeaderID = WriteHeader();
        // The command keeps the id for its caller.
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
        // The token's row commits or rolls back with everything else. JournalRowWritten relies on
        // this.
        if (Journal)
            Db->Run(QStringLiteral("INSERT INTO UploadJournal (Token) VALUES (?)"),
                    {QString::fromStdString(Journal->Token)});
        // The hook runs before the commit, so the run can be stopped with every row written but
        // not committed.
        Step("rows written");
        Db->Commit();
    } catch (...) {
        // Any failure undoes the whole transaction before it is rethrown.
        Db->Rollback();
        throw;
    }
    Step("committed");
}

// Called on any failure before the moves begin. It completes the filing if the rows committed and
// undoes it if they did not. It never throws.
void TUploadRun::Abandon() noexcept {
    if (!Journal)
        return;
    // An open transaction is rolled back first, so the check below sees only committed rows.
    if (Db && Db->InTransaction())
        Db->Rollback();
    bool Committed = false;
    // Without a database, Committed stays false and the filing is undone.
    if (Db) {
        try {
            Committed = JournalRowWritten(*Db, Journal->Token);
        } catch (const std::exception&) {
            // The journal file stays on disk for the next upload or start.
            Journal.reset(); // the database cannot tell: the next upload decides
            return;
        }
    }
    try {
        if (Committed) {
            // The mark is written before the roll forward, so a crash during the moves leaves a
            // journal that recovery completes without asking the database.
            Journal->MarkCommitted();
            Journal->RollForward();
            Journal->Remove();
            ForgetJournalRow(Db.get(), Journal->Token);
        } else {
            Journal->Undo();
            Journal->Remove();
        }
    } catch (const std::exception&) {
        // what is left is completed by the next upload
    }
    Journal.reset();
}

// Marks the journal committed, moves the files, then removes the journal and its row. A failure at
// either step leaves the journal for the next upload or start.
void TUploadRun::FinishFiling() {
    const std::string Target = Journal->Target;
    try {
        Journal->MarkCommitted();
    } catch (const EInOutError& Error) {
        const std::string JournalFile = Journal->FileName();
        // Tells whether the mark may have reached the disk. Only then can recovery without a
        // database complete the filing instead of undoing it.
        const bool Marked = Journal->CommitMarkWritten();
        Journal.reset(); // the next upload or start decides by the row written with its token
        // Without a database, the journal's mark alone decides; once written, it may have reached the disk.
        if (!Db)
            throw EUploadFailed(
                "The submissions database was not updated and the copy of \"" + Summary.SourceFileName +
                "\" could not be filed: its journal \"" + JournalFile + "\" could not be written (" +
                Error.Message() + "). " +
                (Marked ? "The filing will be completed or undone at the next start or by the next upload, "
                          "as far as the journal reached the disk, and its message will say which; if it is "
                          "undone, upload the file again."
                        : "The filing will be undone at the next start or by the next upload; upload the "
                          "file again."));
        // With a database, its committed row decides recovery, so the filing will be completed.
        throw EUploadFailed("The submissions database holds the new submission of \"" +
                            Summary.SourceFileName +
                            "\", but its filing could not be completed: its journal \"" + JournalFile +
                            "\" could not be written (" + Error.Message() +
                            "). The filing will be completed at the next start or by the next upload.");
    }
    Step("commit marked");
    try {
        Journal->RollForward([&](const std::string& From, const std::string& To) {
            // The move to Target is the staged copy arriving at its place. Every other move is an
            // earlier copy going to "Previously Submitted".
            if (To == Target) {
                if (Summary.Uploaded)
                    Post("(FILE COPY) submitted file (PASSED) - \"" + C.DataFileName + "\" coped to \"" +
                         Target + "\"");
                else
                    Post("(FILE MOVE) submitted file (FAILED) - \"" + C.DataFileName + "\" coped to \"" +
                         Target + "\"");
            } else {
                Post("(FILE MOVE) Previously submitted file - \"" + From + "\" moved to \"" + To + "\"");
            }
            Step("file moved");
        });
    } catch (const EInOutError& Error) {
        const std::string ByHand =
            FoundReplaced(Error) ? CompleteByHand(Journal->Staged, Target, Journal->FileName()) + "." : "";
        Journal.reset(); // the next upload completes the filing
        const auto* Failed = dynamic_cast<const EFilingStepFailed*>(&Error);
        // The folder comes from the failed step where possible, otherwise from the target's
        // parent.
        const std::string Folder = Failed ? Failed->Folder() : fs::path(Target).parent_path().string();
        throw EUploadFailed((Db ? "The submissions database holds the new submission of \"" +
                                      Summary.SourceFileName + "\", but its filing"
                                : "The submissions database was not updated, and the filing of \"" +
                                      Summary.SourceFileName + "\"") +
                            " could not be completed: a file could not be moved into \"" + Folder + "\" (" +
                            Error.Message() + "). " +
                            (ByHand.empty()
                                 ? "The filing will be completed at the next start or by the next upload."
                                 : "One of its files was changed by someone else. " + ByHand));
    }
    Step("filed");
    // The journal file is removed before its database row. A row left behind does no harm.
    Journal->Remove();
    ForgetJournalRow(Db.get(), Journal->Token);
    Journal.reset();
    // The blank-line message is posted only after the copy is filed, and only when lines were
    // removed.
    if (BlankLines == 0)
        return;
    const std::string Message =
        std::to_string(BlankLines) + " unidentified blank lines has been deleted in the uploaded file";
    ProcessingMessageBank.AddMessage(Message);
    Post(Message);
}

// Counts down CountdownSeconds before an interactive run ends, taking times from the plugin's
// Now().
void TUploadRun::Countdown() {
    const int Seconds = C.FPlugin.Tuning.CountdownSeconds;
    ProgressStatus.StartProgress("");
    const double Start = C.FPlugin.Now();
    long Last = -1;
    while (true) {
        const double Elapsed = C.FPlugin.Now() - Start;
        // The loop ends once more than Seconds have passed. With Seconds 0 it ends on the first
        // pass after any time passes.
        if (Elapsed > Seconds)
            break;
        // The message changes only when the rounded second changes. With Seconds 5 and 2.4 s
        // elapsed, it reads "closing in 3 seconds".
        const long Rounded = std::lround(Elapsed);
        if (Rounded != Last) {
            ProgressStatus.SetProgressMessage("(INFO) Upload Finished...closing in " +
                                              std::to_string(Seconds - Rounded) + " seconds.");
            Last = Rounded;
        }
        // With a window, pending events are handled on each pass. Without one, the loop sleeps 50
        // ms, unless a Clock is set in the tuning, in which case it neither sleeps nor handles
        // events.
        if (Feedback)
            Feedback->ProcessEvents();
        else if (!C.FPlugin.Tuning.Clock)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ProgressStatus.EndProgress();
}
