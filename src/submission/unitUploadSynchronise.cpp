// Stored-file lists and the synchronise utility of the upload commands.
#include "submission/unitDataLoadingPlugin.h"

#include "common/unitStringList.h"
#include "common/unitUtility.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "submission/unitRawDataExporterSql.h"
#include "submission/unitSubmissionsDatabase.h"
#include "submission/unitUploadExceptions.h"
#include "submission/unitUploadFiling.h"
#include "submission/unitUploadJournal.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitVersionInfo.h"

#include <QSqlQuery>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Compares two strings ignoring case by converting both to QString, so the result follows Qt's
// Unicode case folding rather than byte comparison.
bool SameText(const std::string& A, const std::string& B) {
    return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

// Takes the first four characters as the starting year and requires them all to be digits, so
// "2023-24" yields 2023; shorter text or a non-digit among the four throws EUploadFailed.
int FinancialYearStart(const std::string& Text) {
    if (Text.size() < 4 || Text.substr(0, 4).find_first_not_of("0123456789") != std::string::npos)
        throw EUploadFailed("Invalid financial year \"" + Text + "\"");
    return std::stoi(Text.substr(0, 4));
}

// Counts lines the way a text reader would: each '\n' counts, plus one more when the file ends
// without a newline. For "a\nb" that is 1 + 1 = 2; an empty file stays 0 because Last starts as
// '\n'.
int CountFileLines(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In)
        throw EInOutError("Cannot open \"" + FileName + "\"");
    int Lines = 0;
    char Last = '\n';
    char Buffer[65536];
    // read() reports failure on a short final chunk, so the gcount() check is what lets the last
    // partial buffer be counted before the loop stops.
    while (In.read(Buffer, sizeof Buffer) || In.gcount() > 0) {
        const std::streamsize N = In.gcount();
        for (std::streamsize I = 0; I < N; ++I)
            Lines += Buffer[I] == '\n';
        Last = Buffer[N - 1];
    }
    return Lines + (Last != '\n' ? 1 : 0);
}

// Appends every regular file in Folder to Files, skipping filing files, and builds each entry from
// Folder plus the bare file name so entries match paths built the same way elsewhere.
void ListFolderFiles(const std::string& Folder, std::vector<std::string>& Files) {
    std::error_code Ec;
    // Any filesystem error ends the listing quietly through Ec, leaving only the files listed so
    // far.
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec))
        if (It->is_regular_file(Ec) && !TUploadJournal::IsFilingFile(It->path().string()))
            Files.push_back(Folder + "/" + It->path().filename().string());
}

} // namespace

// Finds Header rows by bare file name, ignoring case, and then checks each candidate's full stored
// path against Path, so a same-named file in another folder is not taken as uploaded.
bool TUploadCommand::IsFileUploaded(const std::string& Path) {
    ReadSettings(false);
    DeriveRootFolder();
    auto Db = OpenDatabase(false);
    QSqlQuery Query = Db->Run(QStringLiteral("SELECT DestinationFolderPath, SourceFileName FROM Header "
                                             "WHERE lower(SourceFileName) = lower(?)"),
                              {QString::fromStdString(fs::path(Path).filename().string())});
    while (Query.next())
        if (UploadFiling::SamePath(RootFolder + Query.value(0).toString().toStdString() + "/" +
                                       Query.value(1).toString().toStdString(),
                                   Path))
            return true;
    return false;
}

// Appends the full paths of all stored files for a data collection to List, in RecordId order,
// optionally leaving out files loaded by the current software and metadata versions and optionally
// limiting to one July-to-June financial year.
void TUploadCommand::GetStoredFiles(const std::string& Code, std::vector<std::string>& List,
                                    bool ExcludeLatest, const std::string& FinancialYear) {
    DeriveRootFolder();
    QString Sql = QStringLiteral("SELECT DestinationFolderPath, SourceFileName FROM Header "
                                 "WHERE lower(ValdrixDataColl) = lower(?)");
    QVariantList Values{QString::fromStdString(Code)};
    if (ExcludeLatest) {
        std::string Metadata;
        // If the collection cannot be found, Metadata stays empty and is still bound, so the
        // exclusion then compares against an empty metadata version.
        if (FPlugin.ValidationSystem && FPlugin.ValidationSystem->DataCollections())
            if (auto* Collection = FPlugin.ValidationSystem->DataCollections()->FindByCode(Code))
                Metadata = Collection->VersionString;
        // A row is excluded only when both its Valdrix version and its metadata version equal the
        // current ones.
        Sql += QStringLiteral(" AND NOT ((ValdrixVersionNumber = ?) AND (MetadataVersionNumber = ?))");
        Values << QString::fromStdString(VersionInfoFunctions::VersionText())
               << QString::fromStdString(Metadata);
    }
    // A malformed financial year throws here, before the database is opened.
    auto Db = [&] {
        if (!FinancialYear.empty())
            FinancialYearStart(FinancialYear);
        return OpenDatabase(false);
    }();
    if (!FinancialYear.empty()) {
        const int Year = FinancialYearStart(FinancialYear);
        Sql += QStringLiteral(" AND PeriodFrom >= ? AND PeriodFrom < ?");
        // The range runs from 1 July of the start year up to, but not including, 1 July of the
        // next year; for 2023 that is 2023-07-01 to 2024-07-01.
        Values << Db->DateTimeValue(QDate(Year, 7, 1).startOfDay())
               << Db->DateTimeValue(QDate(Year + 1, 7, 1).startOfDay());
    }
    QSqlQuery Query = Db->Run(Sql + QStringLiteral(" ORDER BY RecordId"), Values);
    while (Query.next())
        List.push_back(RootFolder + Query.value(0).toString().toStdString() + "/" +
                       Query.value(1).toString().toStdString());
}

//! One run of the synchronise utility.
class TSynchroniseRun {
public:
    // Holds references to the command and to the caller's reprocess list, which this run only
    // appends to, so both must outlive the run.
    TSynchroniseRun(TUploadCommand& Command, std::vector<std::string>& List) : C(Command), List(List) {}
    void Execute(const std::string& Code);

private:
    // One Header row from the submissions database, with its folder resolved under the section
    // folder and the line and error totals the stored file and exported tables are expected to
    // match.
    struct TRow {
        std::int32_t RecordId = 0;
        std::string Folder, SourceFileName, FinancialYear;
        // ExpectedLines is records plus unidentified records; ExpectedErrors is errors plus
        // warnings.
        std::int32_t ExpectedLines = 0, ExpectedErrors = 0;
    };
    void Report(const std::string& Message);
    bool AddToReprocess(const std::string& Path, const std::string& Message);
    const std::vector<int>& Counts(const TRow& Row, const std::string& RecordName);
    TConfirmAllAnswer Ask(const std::string& Question);
    void DeleteRawData(std::int32_t HeaderID, const std::string& FinancialYear);

    // C gives access to the plugin, settings and exporter configuration; RawDataTableTag on it is
    // overwritten before each exporter is configured.
    TUploadCommand& C;
    std::vector<std::string>& List;
    std::vector<std::string> ReportLines;
    std::unique_ptr<TSubmissionsDatabase> Db;
    // Record types of the collection that IncludeRecordType accepts, used both for count checks
    // and for deleting orphaned raw data.
    std::vector<std::string> RecordNames;
    // Indexed by header ID; -1 marks an ID that has no exported rows, and 0 marks an ID within a
    // loaded block that has none.
    std::map<std::string, std::vector<int>> CountLists; // financial year + record type ("Errors")
    std::vector<std::string> LoadOrder;                 // keys of CountLists as loaded
    // Table names already scanned in this run, so each exported table is counted once however many
    // rows refer to it.
    std::set<std::string> LoadedTables;
    // Once the user answers "to all", Ask returns that answer without prompting again until this
    // flag is reset.
    bool AnsweredForAll = false;
    TConfirmAllAnswer AllAnswer = TConfirmAllAnswer::No;
};

// Runs only when the settings mark this as a production setup; otherwise List is left unchanged.
void TUploadCommand::Synchronise(const std::string& Code, std::vector<std::string>& List) {
    ReadSettings(false);
    if (!IsProduction())
        return;
    TSynchroniseRun(*this, List).Execute(Code);
}

void TSynchroniseRun::Report(const std::string& Message) {
    ReportLines.push_back(Message);
    ProgressStatus.SetStatusText(Message);
}

// Returns true only when Path is newly added; a path already in List, compared ignoring case, is
// neither added again nor reported.
bool TSynchroniseRun::AddToReprocess(const std::string& Path, const std::string& Message) {
    for (const std::string& Item : List)
        if (SameText(Item, Path))
            return false;
    List.push_back(Path);
    Report(Message);
    return true;
}

TConfirmAllAnswer TSynchroniseRun::Ask(const std::string& Question) {
    if (AnsweredForAll)
        return AllAnswer;
    TUploadPrompter* Prompter = C.FPlugin.Prompter;
    // With no prompter the answer is NoToAll, so missing entries are kept and duplicate files are
    // queued for reprocessing instead of being deleted.
    const TConfirmAllAnswer Answer = Prompter ? Prompter->ConfirmAll(Question) : TConfirmAllAnswer::NoToAll;
    if (Answer == TConfirmAllAnswer::YesToAll || Answer == TConfirmAllAnswer::NoToAll) {
        AnsweredForAll = true;
        AllAnswer = Answer;
    }
    return Answer;
}

// Returns per-header row counts for one record type, or for "Errors", in the row's financial-year
// table, loading that table on first use and merging it into the vector cached under year plus
// record name.
const std::vector<int>& TSynchroniseRun::Counts(const TRow& Row, const std::string& RecordName) {
    const std::string Key = Row.FinancialYear + RecordName;
    std::vector<int>& Counts = CountLists[Key];
    if (std::find(LoadOrder.begin(), LoadOrder.end(), Key) == LoadOrder.end())
        LoadOrder.push_back(Key);
    const int Divisor = C.FKind.HeaderIDDivisor;
    TRawDataExporterSql Exporter(*Db);
    C.RawDataTableTag = Row.FinancialYear;
    C.ConfigureExporter(Exporter, Row.RecordId, false);
    const std::string Table = Exporter.TableName(RecordName);
    // Headers are grouped into blocks of HeaderIDDivisor IDs per table; any header found in a
    // block other than the current row's is deleted from the table and reported.
    if (LoadedTables.insert(Table).second) {
        std::vector<int> Loaded;
        if (RecordName == "Errors")
            Exporter.CountErrorRowsPerHeader(Loaded);
        else
            Exporter.CountRecordRowsPerHeader(RecordName, Loaded);
        for (std::size_t Id = 0; Id < Loaded.size(); ++Id) {
            if (Loaded[Id] < 0)
                continue;
            if (static_cast<int>(Id) / Divisor != Row.RecordId / Divisor) {
                Exporter.DeleteHeaderRows(static_cast<std::int32_t>(Id), Table);
                Report("Header ID " + std::to_string(Id) + " found within \"" + Table +
                       "\" - shouldnt be there and was removed!");
                continue;
            }
            if (Counts.size() <= Id)
                Counts.resize(Id + 1, -1);
            Counts[Id] = Loaded[Id];
        }
        // Every ID in the row's block that has no rows is set to 0; with a divisor of 1000 and
        // RecordId 2345 that covers IDs 2000 to 2999.
        const int First = (Row.RecordId / Divisor) * Divisor;
        for (int Id = std::max(First, 0); Id < First + Divisor; ++Id) {
            if (Counts.size() <= static_cast<std::size_t>(Id))
                Counts.resize(static_cast<std::size_t>(Id) + 1, -1);
            if (Counts[static_cast<std::size_t>(Id)] < 0)
                Counts[static_cast<std::size_t>(Id)] = 0;
        }
    }
    return Counts;
}

// Removes all error rows and all record rows of the included types for one header ID from the
// tables tagged with FinancialYear.
void TSynchroniseRun::DeleteRawData(std::int32_t HeaderID, const std::string& FinancialYear) {
    TRawDataExporterSql Exporter(*Db);
    C.RawDataTableTag = FinancialYear;
    C.ConfigureExporter(Exporter, HeaderID, false);
    Exporter.DeleteHeaderErrors(HeaderID);
    Exporter.DeleteHeaderRecords(HeaderID, RecordNames);
}

void TSynchroniseRun::Execute(const std::string& Code) {
    // The last four characters of Code must be digits giving the start and end years, so "ABC2324"
    // gives "2324"; a shorter code fails the check below.
    const std::string Years = Code.size() >= 4 ? Code.substr(Code.size() - 4) : Code;
    if (Years.size() != 4 || Years.find_first_not_of("0123456789") != std::string::npos)
        throw EUploadFailed("Invalid financial year \"" + Years + "\"");
    TRawDataCollectionValdrix* Collection =
        C.FPlugin.ValidationSystem && C.FPlugin.ValidationSystem->DataCollections()
            ? C.FPlugin.ValidationSystem->DataCollections()->FindByCode(Code)
            : nullptr;
    if (!Collection || !Collection->RecordSpecs)
        throw EUploadFailed("Data collection \"" + Code + "\" not found.");
    {
        const TStringList Specs = Collection->RecordSpecs->GetAllRecordSpecsList();
        for (const std::string& Name : Specs.Lines())
            if (IncludeRecordType(Name))
                RecordNames.push_back(Name);
    }
    std::unique_ptr<TUploadFeedback> Feedback;
    // The feedback window is shown only in interactive mode and when the plugin supplies a
    // factory.
    if (!C.BatchMode && C.FPlugin.FeedbackFactory) {
        Feedback = C.FPlugin.FeedbackFactory();
        Feedback->ShowModalLike();
    }
    ProgressStatus.SetStatusText("***** Synchronise Utility *****");
    ProgressStatus.SetStatusText("");
    TBusyCursor Busy;

    std::string Section;
    if (TUploadPrompter* Prompter = C.FPlugin.Prompter) {
        if (Feedback)
            Feedback->HideForDialog();
        // The feedback window is hidden while the folder dialog is open; a cancelled dialog leaves
        // Section empty.
        Section = ForwardSlashes(Prompter->SectionFolder().value_or(""));
        if (Feedback)
            Feedback->ShowModalLike();
    }
    // Trailing slashes are trimmed so joined paths contain a single separator, but a lone "/" is
    // kept.
    while (Section.size() > 1 && Section.back() == '/')
        Section.pop_back();
    C.DeriveRootFolder();
    Db = C.OpenDatabase(true);

    // The first two digits give the start year, so "2324" selects Header rows with PeriodFrom from
    // 1 July 2023 up to, but not including, 1 July 2024.
    const int Year = 2000 + std::stoi(Years.substr(0, 2));
    QSqlQuery Query = Db->Run(
        QStringLiteral("SELECT RecordId, DestinationFolderPath, SourceFileName, NumberOfRecords, "
                       "UnIdentifiedRecordCount, ErrorTotalCount, WarningTotalCount, PeriodFrom FROM Header "
                       "WHERE PeriodFrom >= ? AND PeriodFrom < ? ORDER BY RecordId"),
        {Db->DateTimeValue(QDate(Year, 7, 1).startOfDay()),
         Db->DateTimeValue(QDate(Year + 1, 7, 1).startOfDay())});
    std::vector<TRow> Rows;
    std::int32_t MinId = 0, MaxId = -1;
    std::set<std::int32_t> RowIds;
    while (Query.next()) {
        TRow Row;
        Row.RecordId = Query.value(0).toInt();
        Row.Folder = Section + "/" + ForwardSlashes(Query.value(1).toString().toStdString());
        Row.SourceFileName = Query.value(2).toString().toStdString();
        Row.ExpectedLines = Query.value(3).toInt() + Query.value(4).toInt();
        Row.ExpectedErrors = Query.value(5).toInt() + Query.value(6).toInt();
        const QDate From = TSubmissionsDatabase::ReadDateTime(Query.value(7)).date();
        // The period start is passed as a day count from 30 December 1899, the numeric date form
        // GetFinancialYearStr takes.
        Row.FinancialYear =
            UtilityFunctions::GetFinancialYearStr(static_cast<double>(QDate(1899, 12, 30).daysTo(From)));
        // While MaxId is still -1 no row has been read, so the first RecordId seeds MinId.
        MinId = MaxId < 0 ? Row.RecordId : std::min(MinId, Row.RecordId);
        MaxId = std::max(MaxId, Row.RecordId);
        RowIds.insert(Row.RecordId);
        Rows.push_back(std::move(Row));
    }
    // The select is finished before other queries run on the same connection.
    Query.finish();

    std::vector<std::string> Found, Folders;
    // Checked points into Rows, which is not changed after this point, so the pointers stay valid.
    std::vector<const TRow*> Checked;
    for (const TRow& Row : Rows) {
        // Rows whose resolved folder lies outside the section folder are left out of every later
        // check, but their file names still count when looking for duplicates.
        if (!UploadFiling::IsResolvedPathUnder(Row.Folder, Section)) {
            Report("\"" + Row.Folder + "\" is not under the section folder - Header ID " +
                   std::to_string(Row.RecordId) + " skipped");
            continue;
        }
        Checked.push_back(&Row);
        // Each distinct folder is listed once, and Found collects every file from all of them.
        if (std::find(Folders.begin(), Folders.end(), Row.Folder) == Folders.end()) {
            Folders.push_back(Row.Folder);
            ProgressStatus.SetStatusText(Row.Folder);
            ListFolderFiles(Row.Folder, Found);
        }
    }

    std::vector<const TRow*> Missing;
    int Number = 0;
    for (const TRow* Row : Checked) {
        const std::string Path = Row->Folder + "/" + Row->SourceFileName;
        ProgressStatus.SetProgressMessage("Checking database entry \"" + Row->SourceFileName + "\" (" +
                                          std::to_string(++Number) + " of " + std::to_string(Checked.size()) +
                                          ")");
        bool Skip = false;
        // Paths are matched by exact text here. Removing the match from Found means the files left
        // afterwards have no matching Header row.
        const auto At = std::find(Found.begin(), Found.end(), Path);
        if (At != Found.end()) {
            Found.erase(At);
            // A line-count mismatch queues the file and skips its count checks. If the file was
            // already queued, checking goes on.
            if (CountFileLines(Path) != Row->ExpectedLines)
                Skip = AddToReprocess(Path, "\"" + Path + "\" - line count mismatch.");
        } else {
            Missing.push_back(Row);
        }
        for (std::size_t R = 0; !Skip && R < RecordNames.size(); ++R) {
            const std::vector<int>& Counts = this->Counts(*Row, RecordNames[R]);
            // IDs beyond the cached vector, or still marked -1, count as 0 rows.
            const int Have = static_cast<std::size_t>(Row->RecordId) < Counts.size()
                                 ? std::max(Counts[static_cast<std::size_t>(Row->RecordId)], 0)
                                 : 0;
            // The expected count per record type comes from ErrorSummaryByRecordType for this
            // header.
            const std::int64_t Expected = Db->ScalarInt(
                QStringLiteral("SELECT TotalRecords FROM ErrorSummaryByRecordType WHERE HeaderID = ? AND "
                               "lower(RecordType) = lower(?)"),
                {Row->RecordId, QString::fromStdString(RecordNames[R])});
            if (Have != Expected)
                Skip = AddToReprocess(Path, "\"" + Path + "\" - record count mismatch.");
        }
        if (!Skip) {
            const std::vector<int>& Counts = this->Counts(*Row, "Errors");
            const int Have = static_cast<std::size_t>(Row->RecordId) < Counts.size()
                                 ? std::max(Counts[static_cast<std::size_t>(Row->RecordId)], 0)
                                 : 0;
            if (Have != Row->ExpectedErrors)
                AddToReprocess(Path, "\"" + Path + "\" - error count mismatch.");
        }
    }

    // Goes through every header ID seen in any loaded table and removes exported data for IDs that
    // fall within the range of this year's Header rows but have no Header row.
    std::size_t Longest = 0;
    for (const auto& [Key, Counts] : CountLists)
        Longest = std::max(Longest, Counts.size());
    for (std::size_t Id = 0; Id < Longest; ++Id) {
        std::string Year;
        // The year tag is taken from the first four characters of the first key, in load order,
        // that has rows for this ID.
        for (const std::string& Key : LoadOrder) {
            const std::vector<int>& Counts = CountLists[Key];
            if (Id < Counts.size() && Counts[Id] > 0) {
                Year = Key.substr(0, 4);
                break;
            }
        }
        const auto HeaderID = static_cast<std::int32_t>(Id);
        if (Year.empty() || MaxId < 0 || HeaderID < MinId || HeaderID > MaxId || RowIds.count(HeaderID))
            continue;
        Report("Header id " + std::to_string(Id) +
               " exists in exported records but not in submissions DB - "
               "removing records");
        DeleteRawData(HeaderID, Year);
    }

    // Each Header row whose file was not found is offered for deletion, one prompt per row unless
    // the user answers "to all".
    for (const TRow* Row : Missing) {
        const std::string Label = "\"" + Row->Folder + "/" + Row->SourceFileName +
                                  "\" Header ID = " + std::to_string(Row->RecordId);
        const TConfirmAllAnswer Answer = Ask("Missing file: \"" + Row->Folder + "/" + Row->SourceFileName +
                                             "\"\n" + "Would you like to remove the database entry?");
        const std::string Id = std::to_string(Row->RecordId);
        if (Answer == TConfirmAllAnswer::Yes || Answer == TConfirmAllAnswer::YesToAll) {
            QSqlQuery Delete =
                Db->Run(QStringLiteral("DELETE FROM Header WHERE RecordId = ?"), {Row->RecordId});
            if (Delete.numRowsAffected() > 0)
                Report("Header id " + Id + " REMOVED (missing file " + Label + ")");
            else
                Report("Header id " + Id + " FAILED TO REMOVED (missing file " + Label + ")");
        } else {
            Report("Header id " + Id + " (missing file " + Label + ") - NO ACTION TAKEN");
        }
    }

    // Resetting here keeps the answer given to missing files from carrying over to the
    // duplicate-file prompts.
    AnsweredForAll = false;
    // Files left in Found are compared by name, ignoring case, with every Header row of the year;
    // files matching no row are queued as not in the database.
    for (const std::string& FileName : Found) {
        const std::string Name = fs::path(FileName).filename().string();
        bool HasRow = false;
        for (const TRow& Row : Rows) {
            if (!SameText(Row.SourceFileName, Name))
                continue;
            HasRow = true;
            const std::string Entry = "\"" + Row.Folder + "/" + Row.SourceFileName +
                                      "\" Header ID = " + std::to_string(Row.RecordId);
            std::error_code Ec;
            // A file already deleted in response to an earlier matching row is not asked about
            // again.
            if (!fs::exists(FileName, Ec))
                continue;
            const TConfirmAllAnswer Answer =
                Ask("Duplicate file found:\nIn submissions database: \"" + Entry + "\"\nDuplicate file: \"" +
                    FileName + "\"\nWould you like to remove the duplicate file?");
            if (Answer == TConfirmAllAnswer::Yes || Answer == TConfirmAllAnswer::YesToAll) {
                // The file is deleted only if its resolved path is still under the section folder;
                // otherwise the removal is reported as failed.
                if (UploadFiling::IsResolvedPathUnder(FileName, Section) && fs::remove(FileName, Ec))
                    Report("\"" + FileName + "\" duplicated file REMOVED (existing entry " + Entry + ")");
                else
                    Report("\"" + FileName + "\" duplicated file FAILED TO REMOVE (existing entry " + Entry +
                           ")");
            } else {
                // Declining keeps the file but queues it for reprocessing.
                AddToReprocess(FileName,
                               "\"" + FileName + "\" - duplicated file (existing entry " + Entry + ")");
            }
        }
        if (!HasRow)
            AddToReprocess(FileName, "\"" + FileName + "\" - file not in db.");
    }

    // The report is written to the local application data folder only when something was reported,
    // and is then opened through the prompter if one exists.
    if (!ReportLines.empty()) {
        std::string Text;
        for (const std::string& Line : ReportLines)
            Text += Line + "\n";
        const std::string LogFile =
            (fs::path(FilesAndFolderUtils::GetLocalAppDataFolder()) / "ValdrixSynch.log").string();
        fs::create_directories(fs::path(LogFile).parent_path());
        UploadFiling::WriteFileAtomically(LogFile, Text);
        if (C.FPlugin.Prompter)
            C.FPlugin.Prompter->OpenDocument(LogFile);
    }
    ProgressStatus.EndProgress();
}
