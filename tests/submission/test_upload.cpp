// Uploads of validated files through the plug-in in batch mode and with scripted answers, on SQLite files in
// private folders: the rows written, the filing, resubmissions and what a failing database leaves behind.
#include "upload_test_support.h"

#include "foundation/unitContentDigest.h"
#include "foundation/unitProcessingMessageBank.h"
#include "submission/unitUploadExceptions.h"
#include "submission/unitUploadFiling.h"
#include "submission/unitUploadJournal.h"
#include "validation/unitValidatedDataFile.h"

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace uploadtest;

namespace {

// The provider is padded with spaces or cut to 8 characters. An 8-character provider such as
// "12\";X678" keeps every character. The result is one header and three episodes, each ending in
// CR LF.
std::string MondrelFile(const std::string& Provider = "12345678") {
    const std::string Header = (Provider + "        ").substr(0, 8) + "ABC" + "00000001" + "01082019" +
                               "0004" + "N" + "N" + "01072019" + "31072019" + "V1  " + "12  ";
    // Only Id, Sex and Care differ between episodes; the other fields are fixed text, joined as
    // they stand.
    const auto Episode = [](const std::string& Id, const std::string& Sex, const std::string& Care) {
        return "E" + Id + "01011980" + Sex + "1200" + "01072019" + "03072019" + "1" + Care + "2300" +
               "000015000" + "A01   ";
    };
    return Header + "\r\n" + Episode("00000001", "1", "01") + "\r\n" + Episode("00000002", "2", "99") +
           "\r\n" + Episode("00000003", "1", "01") + "\r\n";
}

// F holds the folders, settings, plug-in and validation system of one test. Status gathers the
// status lines of each upload, which failing assertions print.
class UploadTest : public ::testing::Test {
protected:
    TUploadFixture F;
    TStatusLines Status;
    // These three paths lie under the production folder: the submissions database, the raw-data
    // database and the Brelm data folder.
    fs::path BrelmDb() const { return F.Production / "Brelm/RawData/Submissions.sqlite"; }
    fs::path BrelmRaw() const { return F.Production / "Brelm/RawData/RawData.sqlite"; }
    fs::path BrelmData() const { return F.Production / "Brelm/RawData/Brelm2020/Data"; }
    //! Production settings of Brelm and the sample file uploaded in a batch; returns its filed copy.
    fs::path UploadSample() {
        F.ConfigureProduction("Brelm", "Brelm/RawData");
        F.Plugin.BatchMode = true;
        F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
        // Accepted is read before the upload, because the filed copy lands in Rawdata for an
        // accepted file and in Failed Files otherwise.
        const bool Passed = F.System.CurrentFile()->Accepted;
        F.Plugin.UploadCurrentFile();
        return BrelmData() / (Passed ? "Rawdata" : "Failed Files") / "BRM/BRM1911.txt";
    }
    void TwoOfficersOnOneFiling(uid_t OfficerA, uid_t OfficerB, const TJournalOwner& OwnerSeenByB);
    //! Production settings of Brelm whose summary tables' folder is missing; Prompter cancels choosing one.
    void ConfigureWithoutSummaryFolder(TScriptedUploadPrompter& Prompter) {
        F.ConfigureProduction("Brelm", "Brelm/RawData");
        // The summary folder is set to a path that is never created, so an upload must ask for a
        // folder through Prompter.
        F.Write("Brelm:PRODUCTION", "SummaryDBPath", (F.Production / "Brelm/RawData/missing").string());
        F.Plugin.Prompter = &Prompter;
    }
};

} // namespace

TEST_F(UploadTest, ProductionUploadsFileResubmitAndFilterTheStoredCopies) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    const fs::path Data = F.SampleBrelmFile();
    // The bytes are read before validation so that a later check can show that neither validating
    // nor filing changes the data file.
    const std::string Original = ReadAll(Data);
    F.Validate(Data, "BrelmFD1920");
    const bool Passed = F.System.CurrentFile()->Accepted;
    F.Plugin.UploadCurrentFile();

    // The filed copy's folder follows the same acceptance rule as UploadSample.
    const fs::path Stored = F.Production / "Brelm/RawData" / "Brelm2020/Data" /
                            (Passed ? "Rawdata" : "Failed Files") / "BRM/BRM1911.txt";
    ASSERT_TRUE(fs::exists(Stored)) << Status.All();
    EXPECT_EQ(ReadAll(Data), Original) << "the data file never changes";
    {
        // The raw-data file is passed as a second file; the raw.… queries below reach its tables
        // under that schema name.
        TSqliteReader Db(BrelmDb(), BrelmRaw().string());
        EXPECT_EQ(Db.Count("SELECT count(*) FROM Header"), 1);
        EXPECT_EQ(Db.Value("SELECT SourceFileName FROM Header").toString(), "BRM1911.txt");
        EXPECT_EQ(Db.Value("SELECT FundIdentifier FROM Header").toString(), "BRM");
        // Dates are kept as text in yyyy-mm-dd hh:mm:ss form, and the period is the whole of
        // November 2019.
        EXPECT_EQ(Db.Value("SELECT PeriodFrom FROM Header").toString(), "2019-11-01 00:00:00");
        EXPECT_EQ(Db.Value("SELECT PeriodTo FROM Header").toString(), "2019-11-30 00:00:00");
        EXPECT_EQ(Db.Value("SELECT SourceFileDateTime FROM Header").toString(), "2019-11-03 12:00:00");
        EXPECT_EQ(Db.Value("SELECT DestinationFolderPath FROM Header").toString().toStdString(),
                  std::string("Brelm/RawData/Brelm2020/Data/") + (Passed ? "Rawdata" : "Failed Files") +
                      "/BRM");
        EXPECT_EQ(Db.Count("SELECT count(*) FROM ErrorSummaryByRecordType WHERE RecordType = 'File Header'"),
                  0);
        EXPECT_GT(Db.Count("SELECT count(*) FROM ErrorSummaryByRecordType"), 0);
        EXPECT_EQ(Db.Count("SELECT count(*) FROM ErrorCounts WHERE ErrorCode LIKE 'Vdx%'"), 0);
        // Count reads a single number from a query, here a sum. The raw error table must hold one
        // row per error, warning and reject-by-association that the header counts.
        EXPECT_EQ(
            Db.Count("SELECT count(*) FROM raw.c0_Errrs1920"),
            Db.Count("SELECT ErrorTotalCount + WarningTotalCount + RejectByAssocErrorsCount FROM Header"));
        EXPECT_EQ(Db.Count("SELECT count(*) FROM raw.c0_FlHdr1920 WHERE \"HeaderID\" = 1"), 1);
    }
    EXPECT_EQ(ReadAll(Stored), Original) << "the filed copy is the file submitted";
    EXPECT_EQ(Status.All().find("blank lines has been deleted"), std::string::npos) << "none was";
    EXPECT_TRUE(Status.Has("(SUBMISSIONS DB) Submissions details record added"));
    // After the first upload into a new database, the header id is 1.
    EXPECT_EQ(UploadHeaderId, 1);

    // The stored copy loaded again names the same file: its row is updated and nothing is filed.
    F.Validate(Stored, "BrelmFD1920");
    const QString Created = TSqliteReader(BrelmDb()).Value("SELECT RecordCreated FROM Header").toString();
    F.Plugin.UploadCurrentFile();
    {
        TSqliteReader Db(BrelmDb());
        EXPECT_EQ(Db.Count("SELECT count(*) FROM Header"), 1);
        // RecordId is still 1 and RecordCreated is unchanged, so the row was updated in place, not
        // deleted and inserted again.
        EXPECT_EQ(Db.Count("SELECT RecordId FROM Header"), 1);
        EXPECT_EQ(Db.Value("SELECT RecordCreated FROM Header").toString(), Created);
    }

    // A copy with another time is a resubmission, accepted in batch mode: the old row and copy move away.
    const fs::path Touched = F.SampleBrelmFile("Again.txt", 9);
    // The source file name comes out as BRM1911.txt again, so the stored row and copy of that name
    // are the ones replaced.
    F.Validate(Touched, "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    {
        TSqliteReader Db(BrelmDb(), BrelmRaw().string());
        EXPECT_EQ(Db.Count("SELECT count(*) FROM Header"), 1);
        // The new row takes id 2, although the row with id 1 is no longer in Header.
        EXPECT_EQ(Db.Count("SELECT RecordId FROM Header"), 2) << "an id is never used twice";
        EXPECT_EQ(Db.Count("SELECT ResubmissionFlag FROM Header"), 1);
        // PreviousSubmissions keeps the replaced row's id 1, while that row's raw error rows are
        // removed.
        EXPECT_EQ(Db.Count("SELECT RecordId FROM PreviousSubmissions"), 1);
        EXPECT_EQ(Db.Count("SELECT count(*) FROM raw.c0_Errrs1920 WHERE \"HeaderID\" = 1"), 0);
        EXPECT_EQ(Db.Count("SELECT count(*) FROM raw.c0_FlHdr1920 WHERE \"HeaderID\" = 2"), 1);
    }
    const fs::path Previous = F.Production / "Brelm/RawData/Brelm2020/Data/Previously Submitted/BRM";
    ASSERT_TRUE(fs::is_directory(Previous)) << Status.All();
    // The moved copy is the only entry in that folder. Its first 12 characters are "BRM1911.txt_",
    // followed by a date, as in BRM1911.txt_031119 in later tests.
    const std::string Moved = fs::directory_iterator(Previous)->path().filename().string();
    EXPECT_EQ(Moved.substr(0, 12), "BRM1911.txt_") << "the name and the date of the replaced copy";
    EXPECT_TRUE(fs::exists(Stored));

    std::vector<std::string> Files;
    // The year filter works as follows: "2019" finds the filed copy, "2020" finds none, and a year
    // that is no number or an unknown collection raises EUploadFailed.
    F.Plugin.GetStoredFiles("BrelmFD1920", Files, false, "2019");
    ASSERT_EQ(Files.size(), 1u);
    // SamePath compares the two paths rather than their exact strings.
    EXPECT_TRUE(UploadFiling::SamePath(Files[0], Stored.string())) << Files[0];
    Files.clear();
    F.Plugin.GetStoredFiles("BrelmFD1920", Files, false, "2020");
    EXPECT_TRUE(Files.empty());
    EXPECT_THROW(F.Plugin.GetStoredFiles("BrelmFD1920", Files, false, "19x0"), EUploadFailed);
    EXPECT_THROW(F.Plugin.GetStoredFiles("Other1920", Files, false, ""), EUploadFailed);
}

TEST_F(UploadTest, ARejectedResubmissionChangesNothing) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    TScriptedUploadPrompter Prompter;
    // BatchMode stays false, so a resubmission is put to Prompter, and the scripted answer false
    // refuses it.
    F.Plugin.Prompter = &Prompter;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    EXPECT_TRUE(Status.Has("(INFO) Upload Finished...closing in 0 seconds.")) << Status.All();
    // Both database files are compared as bytes, so a refused resubmission must leave them
    // identical, not just equal in rows.
    const std::string Before = ReadAll(BrelmDb()) + ReadAll(BrelmRaw());
    Prompter.Resubmissions.push_back(false);
    F.Validate(F.SampleBrelmFile("Again.txt", 9), "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    // The resubmission question was asked once, for the file name BRM1911.txt.
    ASSERT_EQ(Prompter.Comparisons.size(), 1u);
    EXPECT_EQ(Prompter.Comparisons[0].FileName, "BRM1911.txt");
    EXPECT_EQ(ReadAll(BrelmDb()) + ReadAll(BrelmRaw()), Before);
    EXPECT_FALSE(fs::exists(F.Production / "Brelm/RawData/Brelm2020/Data/Previously Submitted"));
}

TEST_F(UploadTest, TestDatabaseWithPerSubmissionRawTables) {
    // The two flags are passed as they stand. In the test database, the raw tables carry the year,
    // fund and month in their names.
    F.ConfigureTest("Brelm", true, true);
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    TSqliteReader Db(F.TestFolder() / "Submissions.sqlite", (F.TestFolder() / "RawData.sqlite").string());
    EXPECT_EQ(Db.Count("SELECT count(*) FROM Header"), 1);
    // There are two raw error tables, one with a leading underscore, holding the same rows count.
    EXPECT_GT(Db.Count("SELECT count(*) FROM raw.\"2020_BRM_NvmbrErrrs\""), 0);
    EXPECT_EQ(Db.Count("SELECT count(*) FROM raw.\"_2020_BRM_NvmbrErrrs\""),
              Db.Count("SELECT count(*) FROM raw.\"2020_BRM_NvmbrErrrs\""));
    EXPECT_TRUE(Status.Has("(RAW DATA EXPORTER) Data saved to database."));
    const std::string Destination =
        Db.Value("SELECT DestinationFolderPath FROM Header").toString().toStdString();
    // An accepted file keeps its own folder as destination; a failed one gets a relative Failed
    // Files path.
    if (F.System.CurrentFile()->Accepted)
        EXPECT_EQ(fs::path(Destination), F.Folders.Root / "data")
            << "a test database keeps the file's own folder";
    else
        EXPECT_EQ(Destination, "Brelm2020/Data/Failed Files/BRM");
    // The production folder is not even created.
    EXPECT_FALSE(fs::exists(F.Production)) << "a test database files nothing";
}

TEST_F(UploadTest, CollectionNamesPeriodsAndFolders) {
    F.Plugin.BatchMode = true;
    // Prefix and Marker pick the collection's settings and upload folder. SourceFileName,
    // PeriodFrom and PeriodTo are the expected header values, and Folder is the filing folder
    // under the upload folder.
    struct TCase {
        const char* Code;
        const char* Prefix;
        const char* Marker;
        std::string Text;
        const char* DataName;
        const char* SourceFileName;
        const char* PeriodFrom;
        const char* PeriodTo;
        const char* Folder;
    } const Cases[] = {
        {"Mondrel1920", "Mondrel", "Mondrel/RawData",
         ReadAll(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/SampleData/Mondrel1920Sample.txt"), "m.txt",
         "12345678.079", "2019-07-01 00:00:00", "2019-07-31 00:00:00", "Mondrel1920/Stored Files/July"},
        {"Brelm2FD2021", "Brelm2", "Brelm/RawDataBrelm2", "FHA'B201909\r\nSRAAAA01072019000100\r\n", "b.txt",
         "A'B21907.txt", "2019-07-01 00:00:00", "2019-09-30 00:00:00", "Brelm21920/Rawdata/A'B"},
        {"Brelm2FD2021", "Brelm2", "Brelm/RawDataBrelm2", "FHXYZ202001\r\nSRAAAA01072019000100\r\n", "c.txt",
         "XYZ21911.txt", "2019-11-01 00:00:00", "2020-01-31 00:00:00", "Brelm21920/Rawdata/XYZ"},
        {"Gantrel1920", "Gantrel", "Brelm/RawDataGantrel", "FH201911\r\nSRAAAA01072019000100\r\n",
         "xyz_1.txt", "xyzGantrel1911.txt", "2019-11-01 00:00:00", "2019-11-30 00:00:00",
         "Gantrel1920/Rawdata/xyz"},
    };
    // The two Brelm2 cases share one database, so header rows are found by source name, not by id.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.SourceFileName);
        F.ConfigureProduction(Case.Prefix, Case.Marker);
        const fs::path Data = F.Folders.Root / "data" / Case.DataName;
        WriteDataFile(Data, Case.Text);
        F.Validate(Data, Case.Code);
        F.Plugin.UploadCurrentFile();
        const fs::path Upload = F.Production / Case.Marker;
        TSqliteReader Db(Upload / "Submissions.sqlite");
        // The name is bound as a parameter, so the quote in A'B needs no escaping in the SQL.
        const QVariantList Name{QString::fromLatin1(Case.SourceFileName)};
        EXPECT_EQ(Db.Count("SELECT count(*) FROM Header WHERE SourceFileName = ?", Name), 1);
        EXPECT_EQ(Db.Value("SELECT PeriodFrom FROM Header WHERE SourceFileName = ?", Name).toString(),
                  Case.PeriodFrom);
        EXPECT_EQ(Db.Value("SELECT PeriodTo FROM Header WHERE SourceFileName = ?", Name).toString(),
                  Case.PeriodTo);
        // Only an accepted file is looked for in its filing folder, since the folder depends on
        // acceptance.
        const bool Passed = F.System.CurrentFile()->Accepted;
        if (Passed) {
            EXPECT_TRUE(fs::exists(Upload / Case.Folder / Case.SourceFileName)) << Status.All();
        }
    }
    TSqliteReader Brelm2(F.Production / "Brelm/RawDataBrelm2/Submissions.sqlite");
    // Id 1 is the first Brelm2 case, and its fund identifier keeps its quote.
    EXPECT_EQ(Brelm2.Value("SELECT FundIdentifier FROM Header WHERE RecordId = 1").toString(), "A'B");
    TSqliteReader Mondrel(F.Production / "Mondrel/RawData/Submissions.sqlite",
                          (F.Production / "Mondrel/RawData/RawData.sqlite").string());
    EXPECT_EQ(Mondrel.Value("SELECT TestFlag FROM Header").toString(), "N");
    EXPECT_EQ(Mondrel.Value("SELECT DatePrepared FROM Header").toString(), "2019-08-01 00:00:00");
    // The Mondrel sample gives four episode rows in the raw table.
    EXPECT_EQ(Mondrel.Count("SELECT count(*) FROM raw.m0_EpsdRcrd1920"), 4);
    EXPECT_EQ(Mondrel.Count("SELECT count(*) FROM ErrorCounts WHERE ErrorCode = 'E001' AND IsError = 1"), 1);
    EXPECT_EQ(Mondrel.Count("SELECT count(*) FROM ErrorCounts WHERE ErrorCode = 'FiH03'"), 0);
    // arg puts a quoted column name in place of %1, giving one query per column of episode
    // 00000001.
    const QString Episode = "SELECT %1 FROM raw.m0_EpsdRcrd1920 WHERE \"EpisodeID\" = '00000001'";
    EXPECT_EQ(Mondrel.Value(Episode.arg("\"AdmissionDate\"")).toString(), "2019-07-01");
    EXPECT_EQ(Mondrel.Value(Episode.arg("\"AdmissionTime\"")).toString(), "23:00:00");
    EXPECT_EQ(Mondrel.Value(Episode.arg("\"PostCode\"")).toInt(), 1200);
    EXPECT_EQ(Mondrel.Value(Episode.arg("\"Action\"")).toString(), "Good");
    EXPECT_EQ(Mondrel.Count("SELECT count(*) FROM ErrorCounts WHERE ErrorCode = 'E002' AND IsError = 0"), 1);
}

TEST_F(UploadTest, UnsafeIdentifiersAreRefusedBeforeAnythingIsWritten) {
    F.Plugin.BatchMode = true;
    F.ConfigureProduction("Brelm2", "Brelm/RawDataBrelm2");
    const fs::path Data = F.Folders.Root / "data" / "dots.txt";
    // The fund identifier read from this header is "../", as the expected message shows.
    WriteDataFile(Data, "FH../201909\r\nSRAAAA01072019000100\r\n");
    F.Validate(Data, "Brelm2FD2021");
    try {
        F.Plugin.UploadCurrentFile();
        ADD_FAILURE();
    } catch (const EUploadFailed& Error) {
        EXPECT_EQ(Error.Message(), "Invalid provider or fund identifier \"../\"");
    }
    // The database exists but holds no header row: the refusal came before any row was written.
    EXPECT_EQ(TSqliteReader(F.Production / "Brelm/RawDataBrelm2/Submissions.sqlite")
                  .Count("SELECT count(*) FROM Header"),
              0);

    F.ConfigureTest("Mondrel", true, true);
    const fs::path Bad = F.Folders.Root / "data" / "quote.txt";
    // The provider carries a double quote and a semicolon. The raw table name built from it,
    // "1920_12;X678_JlyErrrs", is refused, and the test database gets no header row.
    WriteDataFile(Bad, MondrelFile("12\";X678"));
    F.Validate(Bad, "Mondrel1920");
    try {
        F.Plugin.UploadCurrentFile();
        ADD_FAILURE();
    } catch (const EUploadFailed& Error) {
        EXPECT_EQ(Error.Message(), "Invalid raw-data table name \"1920_12;X678_JlyErrrs\"");
    }
    EXPECT_EQ(TSqliteReader(F.TestFolder() / "Submissions.sqlite").Count("SELECT count(*) FROM Header"), 0);
}

// A validation that stopped before the end of the file has not judged the whole file: the upload refuses it
// with the file's acceptance message, in the window and in a batch, and files nothing.
TEST_F(UploadTest, AValidationStoppedBeforeTheEndOfTheFileIsRefusedWithItsMessage) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    struct TCase {
        const char* Name;
        int Limit;
        bool Cancel;
        std::string Message;
    };
    // The first case lets validation stop at one critical exception; the second marks the progress
    // as cancelled during validation.
    const TCase Cases[] = {
        {"critical limit", 1, false,
         "File not accepted: validation stopped at the critical exception limit of 1."},
        {"cancelled", 0, true, "File not accepted: the validation was cancelled before the end of the file."},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPrivateCriticalLimit Limit(F.Folders.Root, Case.Limit);
        ProgressStatus.Cancelled = Case.Cancel;
        F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
        // Cancelled is cleared right after validating, so only the validation sees it, not the
        // upload.
        ProgressStatus.Cancelled = false;
        ASSERT_NE(F.System.CurrentFile(), nullptr);
        EXPECT_FALSE(F.System.CurrentFile()->Accepted);
        // The same refusal is expected in a batch and in the window.
        for (const bool Batch : {true, false}) {
            F.Plugin.BatchMode = Batch;
            try {
                F.Plugin.UploadCurrentFile();
                ADD_FAILURE() << "uploaded";
            } catch (const EUploadFailed& Error) {
                EXPECT_EQ(Error.Message(), Case.Message);
            }
        }
        EXPECT_FALSE(fs::exists(BrelmDb()));
        // The upload folder holds nothing at all: no database, no filed copy and no journal.
        EXPECT_TRUE(fs::is_empty(F.Production / "Brelm/RawData"));
    }
}

TEST_F(UploadTest, AFailingDatabaseLeavesTheDatabaseAndTheFoldersAsTheyWere) {
    F.Plugin.BatchMode = true;
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    const fs::path Data = F.SampleBrelmFile();
    const std::string Original = ReadAll(Data);
    F.Validate(Data, "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    const fs::path Touched = F.SampleBrelmFile("Again.txt", 9);
    F.Validate(Touched, "BrelmFD1920");
    // Every path under the production folder is listed with a hash of each regular file's bytes,
    // so any file added, removed or changed alters the text.
    const auto Snapshot = [&] {
        std::string Text;
        for (const auto& Entry : fs::recursive_directory_iterator(F.Production))
            Text += Entry.path().string() + "=" +
                    (Entry.is_regular_file() ? std::to_string(std::hash<std::string>{}(ReadAll(Entry.path())))
                                             : "") +
                    "\n";
        return Text;
    };
    // Only the start of the message is compared, so Expect("") accepts any EUploadFailed. In every
    // case the snapshot and the data file must stay unchanged.
    const auto Expect = [&](const std::string& Message) {
        const std::string Before = Snapshot();
        try {
            F.Plugin.UploadCurrentFile();
            ADD_FAILURE() << "no error";
        } catch (const EUploadFailed& Error) {
            EXPECT_EQ(Error.Message().substr(0, Message.size()), Message);
        }
        EXPECT_EQ(Snapshot(), Before);
        EXPECT_EQ(ReadAll(Data), Original);
    };
    const std::string Path = BrelmDb().string();

    { // another connection holds the write lock
        TSubmissionsDatabase::TOptions Options;
        Options.SQLiteFile = Path;
        // A second connection with an open transaction holds the write lock for the whole Expect
        // call, until Rollback.
        TSubmissionsDatabase Other(Options);
        Other.Open();
        Other.Begin();
        Expect("Submissions database \"" + Path + "\" is in use by another upload; nothing was written.");
        Other.Rollback();
    }
    { // a raw-data table refuses the rows of the new submission
        // The first upload took header id 1, so this trigger refuses only the resubmission's raw
        // rows. The upload's earlier writes must then roll back with them.
        RunSqlite(F.Production / "Brelm/RawData/RawData.sqlite",
                  "CREATE TRIGGER refuse BEFORE INSERT ON c0_FlHdr1920 WHEN NEW.\"HeaderID\" >= 2 "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    Expect("");
    RunSqlite(F.Production / "Brelm/RawData/RawData.sqlite", "DROP TRIGGER refuse");
    RunSqlite(F.Production / "Brelm/RawData/RawData.sqlite", "DROP TABLE c0_EpsdRcrd1920");
    RunSqlite(F.Production / "Brelm/RawData/RawData.sqlite", "VACUUM");
    // A maximum page count of 1 leaves no room for the upload's writes. The value 0 is put back
    // before the next case.
    F.Plugin.Tuning.SQLiteMaxPageCount = 1;
    Expect("Submissions database \"" + Path + "\" is full; nothing was written");
    F.Plugin.Tuning.SQLiteMaxPageCount = 0;

    // A text file that is not an SQLite database takes the place of the submissions database,
    // while the real one is kept under the name .kept.
    std::ofstream(F.Production / "Brelm/RawData/notadb.sqlite") << "this is not a database";
    F.Write("Brelm:PRODUCTION", "SummaryDBPath", (F.Production / "Brelm/RawData/missing").string());
    F.Write("Brelm:PRODUCTION", "SummaryDBPath", (F.Production / "Brelm/RawData").string());
    fs::rename(BrelmDb(), BrelmDb().string() + ".kept");
    fs::copy_file(F.Production / "Brelm/RawData/notadb.sqlite", BrelmDb());
    // Only the start of the message is fixed; the reason SQLite gives after it is not checked.
    Expect("Submissions database \"" + Path + "\" could not be opened: ");
}

TEST_F(UploadTest, InteractiveUploadsAskForMissingSettingsAndWriteNothingWhenTheFolderIsCancelled) {
    TScriptedUploadPrompter Prompter;
    F.Plugin.Prompter = &Prompter;
    F.Plugin.SetSelectedDatabaseName("TEST");
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    // With the TEST database and no settings, the prompter shows one message and one settings
    // dialog, for a database that is not production.
    F.Plugin.UploadCurrentFile(); // a test database files nothing: nothing is left to do
    EXPECT_EQ(Prompter.Messages,
              std::vector<std::string>{
                  "Folder Containing the Summary Tables Not Found, Select a Folder or Create It"});
    EXPECT_FALSE(fs::exists(F.TestFolder()));
    EXPECT_FALSE(Status.Has("(SUBMISSIONS DB) Submissions details record added"));
    ASSERT_EQ(Prompter.SettingsShown.size(), 1u);
    EXPECT_FALSE(Prompter.SettingsShown[0].Production);

    // In batch mode, the same incomplete settings raise an error instead of asking again.
    F.Plugin.BatchMode = true;
    try {
        F.Plugin.UploadCurrentFile();
        ADD_FAILURE();
    } catch (const EUploadFailed& Error) {
        EXPECT_EQ(Error.Message(), "Upload settings for \"Brelm:TEST\" are incomplete");
    }
    EXPECT_EQ(Prompter.SettingsShown.size(), 1u) << "batch mode never asks";
}

TEST_F(UploadTest, SynchroniseReportsChangedAndMissingCopiesAndFilesNotInTheDatabase) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    const bool Passed = F.System.CurrentFile()->Accepted;
    F.Plugin.UploadCurrentFile();
    const fs::path Second = F.Folders.Root / "data" / "other.txt";
    std::string Text = ReadAll(F.SampleBrelmFile());
    // Replacing characters 2 to 4 with ZZZ gives a file that is filed under fund ZZZ, as the
    // checks below show, and a second header row.
    Text.replace(2, 3, "ZZZ");
    WriteDataFile(Second, Text);
    F.Validate(Second, "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    const fs::path Folder =
        F.Production / "Brelm/RawData/Brelm2020/Data" / (Passed ? "Rawdata" : "Failed Files");
    const fs::path Stored = Folder / "BRM/BRM1911.txt";
    ASSERT_TRUE(fs::exists(Stored));
    // The copies are disturbed in four ways: BRM's copy gains a line, ZZZ's copy is removed, a
    // stray file and an empty subfolder are added, and a folder of another collection appears.
    std::ofstream(Stored, std::ios::app) << "one more line\r\n";
    ASSERT_TRUE(fs::exists(Folder / "ZZZ/ZZZ1911.txt"));
    fs::remove(Folder / "ZZZ/ZZZ1911.txt");
    std::ofstream(Folder / "BRM/stray.txt") << "x\r\n";
    fs::create_directories(Folder / "BRM/subfolder");
    fs::create_directories(F.Production / "Mondrel/Rawdata");

    TScriptedUploadPrompter Prompter;
    Prompter.Section = F.Production.string();
    // Yes answers the question about the missing file, so ZZZ's header row is deleted.
    Prompter.Confirmations.push_back(TConfirmAllAnswer::Yes);
    F.Plugin.Prompter = &Prompter;
    F.Plugin.BatchMode = false;
    std::vector<std::string> List;
    F.Plugin.Synchronise("BrelmFD1920", List);

    // Only the changed copy and the stray file are listed. The subfolder and the Mondrel folder
    // are not reported.
    EXPECT_EQ(List, (std::vector<std::string>{Stored.string(), (Folder / "BRM/stray.txt").string()}));
    ASSERT_EQ(Prompter.Questions.size(), 1u);
    EXPECT_EQ(Prompter.Questions[0], "Missing file: \"" + (Folder / "ZZZ/ZZZ1911.txt").string() +
                                         "\"\nWould you like to remove the database entry?");
    TSqliteReader Db(BrelmDb());
    EXPECT_EQ(Db.Count("SELECT count(*) FROM Header"), 1);
    ASSERT_EQ(Prompter.Opened.size(), 1u);
    // The one file opened is the log of what Synchronise found, and it is kept in the user folder.
    const std::string Log = ReadAll(Prompter.Opened[0]);
    EXPECT_NE(Log.find("\"" + Stored.string() + "\" - line count mismatch."), std::string::npos) << Log;
    EXPECT_NE(Log.find("Header id 2 REMOVED (missing file"), std::string::npos) << Log;
    EXPECT_NE(Log.find("stray.txt\" - file not in db."), std::string::npos) << Log;
    EXPECT_EQ(fs::path(Prompter.Opened[0]).parent_path(), F.Folders.UserFolder());

    List.clear();
    F.Plugin.SetSelectedDatabaseName("TEST");
    F.Plugin.Synchronise("BrelmFD1920", List);
    // A TEST database is not synchronised, so the list stays empty.
    EXPECT_TRUE(List.empty()) << "only the production database is synchronised";
}

TEST_F(UploadTest, AFileChangedSinceItWasValidatedIsNotUploaded) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    const fs::path Data = F.SampleBrelmFile();
    const std::string Original = ReadAll(Data);
    struct TCase {
        const char* Change;
        std::string Text; // the file's new bytes
        bool SameTime;    // its time of last change is put back
    } const Cases[] = {
        {"one byte, same size and time",
         std::string(Original).replace(40, 1, Original[40] == 'X' ? "Y" : "X"), true},
        {"a line more", Original + "one more line\r\n", true},
        {"written again as it was", Original, false},
    };
    // All three cases are refused, even the one with the same bytes and a later time, so both the
    // bytes and the time of last change are compared.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Change);
        // Each case starts from the original bytes and a fresh validation.
        WriteDataFile(Data, Original);
        F.Validate(Data, "BrelmFD1920");
        const auto Time = fs::last_write_time(Data);
        std::ofstream(Data, std::ios::binary | std::ios::trunc) << Case.Text;
        fs::last_write_time(Data, Case.SameTime ? Time : Time + std::chrono::seconds(1));
        try {
            F.Plugin.UploadCurrentFile();
            ADD_FAILURE() << "uploaded";
        } catch (const EUploadFailed& Error) {
            EXPECT_EQ(Error.Message(),
                      "The file has changed since it was validated; validate it again before uploading.");
        }
        // Neither the database nor the filing folder exists after a refusal.
        EXPECT_FALSE(fs::exists(BrelmDb())) << "nothing is written";
        EXPECT_FALSE(fs::exists(F.Production / "Brelm/RawData/Brelm2020")) << "nothing is filed";
    }
    // Once the file is back as validated, the upload goes through and gives one header row.
    WriteDataFile(Data, Original);
    F.Validate(Data, "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(TSqliteReader(BrelmDb()).Count("SELECT count(*) FROM Header"), 1);
}

namespace {

//! Runs Work in a child process as the user User (the current one by default); the child's wait status, -1
//! when it could not be started. A child that cannot become User exits with 4.
int InChild(const std::function<void()>& Work, uid_t User = ::geteuid()) {
    const pid_t Child = ::fork();
    if (Child == 0) {
        // setgroups comes first, then setgid, then setuid, because after giving up the uid the
        // process could no longer change its groups. The uid also serves as the group id.
        if (User != ::geteuid() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(User) != 0 || ::setuid(User) != 0))
            ::_exit(4);
        // _exit skips the exit handlers and static destructors inherited from the parent.
        Work();
        ::_exit(0);
    }
    int Status = 0;
    // Both a failed fork and a failed wait give -1.
    return Child > 0 && ::waitpid(Child, &Status, 0) == Child ? Status : -1;
}

//! Uploads the current file in a child process, as the user User (with the file mode mask Mask, when given),
//! that is killed when the filing reaches Step; true when it was.
bool UploadKilledAt(TUploadFixture& F, const std::string& Step, uid_t User = ::geteuid(), int Mask = -1) {
    const int Status = InChild(
        [&F, Step, Mask] {
            // The umask changes only in the child, so this process keeps its own.
            if (Mask >= 0)
                ::umask(static_cast<mode_t>(Mask));
            // FilingStep is called with the name of each step reached. At the named one, the child
            // kills itself and leaves the files as they are at that point.
            F.Plugin.Tuning.FilingStep = [Step](const std::string& Reached) {
                if (Reached == Step)
                    ::raise(SIGKILL);
            };
            // An exception ends the child with status 3, so the upload does not count as killed.
            try {
                F.Plugin.UploadCurrentFile();
            } catch (...) {
                ::_exit(3);
            }
        },
        User);
    // The result is true only for death by SIGKILL. A step that is never reached lets the child
    // end normally and gives false.
    return Status != -1 && WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
}

//! Uploads the current file in a child process as the user User, whose plug-in sees the owners of journals
//! through Owner; what the upload raised, or "" when it went ahead.
std::string UploadInChild(TUploadFixture& F, uid_t User, const TJournalOwner& Owner = {}) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return "no pipe";
    const int Status = InChild(
        [&] {
            ::close(Pipe[0]);
            // Owner decides whose each journal seems to be to this child's plug-in.
            F.Plugin.Tuning.JournalOwner = Owner;
            std::string Raised;
            try {
                F.Plugin.UploadCurrentFile();
            } catch (const std::exception& Error) {
                // A caught error is prefixed with "raised: ", so a refusal is never the empty
                // string that means the upload went ahead.
                Raised = std::string("raised: ") + Error.what();
            }
            // Exit status 5 tells a failed write apart from an upload that raised nothing.
            if (::write(Pipe[1], Raised.data(), Raised.size()) < 0)
                ::_exit(5);
        },
        User);
    ::close(Pipe[1]);
    std::string Raised;
    char Buffer[4096];
    // The parent closed its write end above, so read returns 0 once the child exits instead of
    // waiting on the parent's own open end. Data is read in pieces of up to 4096 bytes.
    for (ssize_t Got; (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Raised.append(Buffer, static_cast<std::size_t>(Got));
    ::close(Pipe[0]);
    // The child must end normally with 0. A kill, a failed change of user (4) or a failed write
    // (5) fails the test.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << "the upload's process ended with " << Status;
    return Raised;
}

//! An account without privileges to run a child as: nobody when this process is root, else this user.
uid_t OrdinaryUser() {
    return ::geteuid() == 0 ? 65534 : ::geteuid();
}

//! The only file under Folder whose name ends with End.
fs::path OnlyFileEndingWith(const fs::path& Folder, const std::string& End) {
    std::vector<fs::path> Found;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder)) {
        const std::string Name = Entry.path().filename().string();
        // The name must end with End, compared over End's own length.
        if (Name.size() >= End.size() && Name.compare(Name.size() - End.size(), End.size(), End) == 0)
            Found.push_back(Entry.path());
    }
    // Exactly one match is expected. With none, an empty path is returned and the caller's own
    // checks fail.
    EXPECT_EQ(Found.size(), 1u) << End;
    return Found.empty() ? fs::path() : Found[0];
}

//! The files of a filing cut short (journals and staged copies) under Folder.
std::vector<std::string> FilingLeftovers(const fs::path& Folder) {
    std::vector<std::string> Found;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
        if (TUploadJournal::IsFilingFile(Entry.path().string()))
            Found.push_back(Entry.path().string());
    return Found;
}

//! Where a changed file differs: the minutes' last digit of the first episode's admission time.
const std::size_t cCHANGED_COLUMN = 1 + 278;

//! The sample Brelm file with one record changed: another file of the same fund and month.
fs::path ChangedBrelmFile(TUploadFixture& F, const std::string& Name, int Day, char Mark = '9') {
    const fs::path File = F.SampleBrelmFile(Name, Day);
    std::string Text = ReadAll(File);
    // find gives the index of the newline before the first EP line, so adding 1 + 278 lands on
    // column 278 of that line. Each Mark gives a different file of the same fund and month.
    const std::size_t At = Text.find("\nEP") + cCHANGED_COLUMN;
    Text[At] = Mark;
    WriteDataFile(File, Text, Day);
    return File;
}

//! The rows of Table in Db as sorted text, without the times of writing.
std::string Rows(TSubmissionsDatabase& Db, const QString& Table) {
    // The table name is joined into the SQL as it stands; every caller here passes a fixed name.
    QSqlQuery Query = Db.Run("SELECT * FROM " + Table);
    std::vector<std::string> Lines;
    while (Query.next()) {
        const QSqlRecord Record = Query.record();
        std::string Line;
        // The times of writing are left out, so two states reached at different moments compare
        // equal.
        for (int I = 0; I < Record.count(); ++I)
            if (Record.fieldName(I) != "RecordCreated" && Record.fieldName(I) != "RecordUpdated")
                Line +=
                    Record.fieldName(I).toStdString() + "=" + Query.value(I).toString().toStdString() + " ";
        Lines.push_back(Line);
    }
    // The lines are sorted, so the order of rows has no effect.
    std::sort(Lines.begin(), Lines.end());
    std::string Text = Table.toStdString() + ":\n";
    for (const std::string& Line : Lines)
        Text += Line + "\n";
    return Text;
}

//! Every file under Production (its digest) and every row of the submissions and raw-data databases.
std::string FilingState(const fs::path& Production, const fs::path& Database, const fs::path& RawData) {
    std::vector<std::string> Files;
    for (const auto& Entry : fs::recursive_directory_iterator(Production))
        if (Entry.is_regular_file() && Entry.path().string().find(".sqlite") == std::string::npos) {
            const TContentDigest Digest = DigestOfFile(Entry.path().string());
            Files.push_back(fs::relative(Entry.path(), Production).string() + " " +
                            std::to_string(Digest.Length()) + " " + std::to_string(Digest.Value()));
        }
    std::sort(Files.begin(), Files.end());
    std::string Text;
    for (const std::string& File : Files)
        Text += File + "\n";
    // Read-write, so that SQLite rolls back what a killed upload left in either file.
    TSubmissionsDatabase::TOptions Options;
    Options.SQLiteFile = Database.string();
    Options.RawDataFile = RawData.string();
    TSubmissionsDatabase Db(Options);
    Db.Open();
    // UploadJournal is a table as well, so a filing left unfinished shows in the rows too, not
    // only in journal files.
    for (const char* Table : {"Header", "PreviousSubmissions", "ErrorCounts", "ErrorSummaryByRecordType",
                              "UploadJournal", "raw.c0_FlHdr1920", "raw.c0_Errrs1920"})
        Text += Rows(Db, QString::fromLatin1(Table));
    return Text;
}

std::size_t FilesIn(const fs::path& Folder) {
    std::error_code Ec;
    std::size_t Count = 0;
    // With error_code, a missing or unreadable folder counts as 0 files instead of throwing.
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec))
        ++Count;
    return Count;
}

} // namespace

TEST_F(UploadTest, AResubmissionKilledAtAnyStepAndRecoveredAgainGivesWhatOneRunGives) {
    UploadSample();
    const fs::path Saved = F.Folders.Root / "saved";
    // The state after the first upload is saved, and Restore puts it back before each case.
    fs::copy(F.Production, Saved, fs::copy_options::recursive);
    const auto Restore = [&] {
        fs::remove_all(F.Production);
        fs::copy(Saved, F.Production, fs::copy_options::recursive);
    };
    const auto Resubmit = [&] { F.Validate(ChangedBrelmFile(F, "Again.txt", 9), "BrelmFD1920"); };
    const auto State = [&] { return FilingState(F.Production, BrelmDb(), BrelmRaw()); };
    // Each call uses a new plug-in's recovery, as at a program start.
    const auto StartAgain = [] { TDataLoadingPlugin().RecoverInterruptedUploads(); };
    // Before is the state after the first upload alone, After adds the resubmission done in one
    // run, and AfterAgain adds the same file uploaded once more.
    const std::string Before = State();
    Resubmit();
    F.Plugin.UploadCurrentFile();
    const std::string After = State();
    F.Plugin.UploadCurrentFile();
    const std::string AfterAgain = State(); // the same file loaded once more: its row rewritten
    ASSERT_NE(Before, After);

    struct TCase {
        const char* Step;
        bool Completed; // the resubmission's rows were committed
        bool AtStart;   // repaired by the start, else by the next upload
    } const Cases[] = {
        {"journal written", false, true}, {"copy staged", false, false}, {"rows written", false, true},
        {"committed", true, true},        {"committed", true, false},    {"commit marked", true, true},
        {"file moved", true, true},       {"filed", true, true},         {"filed", true, false},
    };
    // Worked example: killed at "journal written" and repaired at the start, the rows were not
    // committed, so the state goes back to Before. Killed at "committed" and repaired by the next
    // upload, the killed filing is completed and the same file is then loaded again, giving
    // AfterAgain.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Step) + (Case.AtStart ? " (start)" : " (next upload)"));
        Restore();
        Resubmit();
        ASSERT_TRUE(UploadKilledAt(F, Case.Step));
        Resubmit();
        if (Case.AtStart)
            StartAgain();
        else
            F.Plugin.UploadCurrentFile();
        const std::string& Expected =
            Case.AtStart ? (Case.Completed ? After : Before) : (Case.Completed ? AfterAgain : After);
        EXPECT_EQ(State(), Expected);
        // A second recovery over a repaired state must change nothing.
        StartAgain();
        EXPECT_EQ(State(), Expected) << "a second start changes nothing";
    }

    SCOPED_TRACE("a recovery killed midway");
    Restore();
    Resubmit();
    ASSERT_TRUE(UploadKilledAt(F, "commit marked"));
    // This recovery is itself killed when it reaches "recovery moved". Only the child's fresh
    // plug-in has that hook.
    const pid_t Child = ::fork();
    if (Child == 0) {
        TDataLoadingPlugin Plugin;
        Plugin.Tuning.FilingStep = [](const std::string& Reached) {
            if (Reached == "recovery moved")
                ::raise(SIGKILL);
        };
        Plugin.RecoverInterruptedUploads();
        ::_exit(0);
    }
    int ChildStatus = 0;
    ASSERT_EQ(::waitpid(Child, &ChildStatus, 0), Child);
    EXPECT_TRUE(WIFSIGNALED(ChildStatus));
    // Two later starts must both reach After from the half-done recovery.
    StartAgain();
    EXPECT_EQ(State(), After);
    StartAgain();
    EXPECT_EQ(State(), After);
}

TEST_F(UploadTest, ACancelledSummaryFolderStillFilesTheCopyAndAKilledFilingIsRepaired) {
    TScriptedUploadPrompter Prompter;
    ConfigureWithoutSummaryFolder(Prompter);
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    // Passed is read once; every filing in this test uses the same sample.
    const bool Passed = F.System.CurrentFile()->Accepted;
    const fs::path Stored = F.Production / "Brelm/RawData/Brelm2020/Data" /
                            (Passed ? "Rawdata" : "Failed Files") / "BRM/BRM1911.txt";
    struct TCase {
        const char* Step;
        bool Filed;
        const char* Done; // what the recovery says it did
    } const Cases[] = {{"copy staged", false, "its filing was undone"},
                       {"commit marked", true, "its filing was completed"}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Step);
        // The upload is killed in a child at this step, and the parent validates again before the
        // recovery.
        ASSERT_TRUE(UploadKilledAt(F, Case.Step));
        F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
        // The recovery returns one notice per journal it handled.
        const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
        EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});
        EXPECT_EQ(fs::exists(Stored), Case.Filed);
        ASSERT_EQ(Told.size(), 1u);
        // The notice says the database was not updated, since no summary folder was chosen, and
        // whether the filing was undone or completed.
        EXPECT_NE(Told[0].find("the submissions database was not updated"), std::string::npos) << Told[0];
        EXPECT_EQ(Told[0].find("written to the submissions database"), std::string::npos) << Told[0];
        EXPECT_NE(Told[0].find(Case.Done), std::string::npos) << Told[0];
        // The filed copy is removed so the next case starts without it.
        fs::remove(Stored);
    }
    // A full upload asks for the summary folder again and files the copy. It neither creates the
    // missing folder nor makes a database.
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(Prompter.Messages.back(),
              "Folder Containing the Summary Tables Not Found, Select a Folder or Create It");
    EXPECT_TRUE(fs::exists(Stored)) << Status.All();
    EXPECT_FALSE(fs::exists(F.Production / "Brelm/RawData/missing"));
    EXPECT_FALSE(fs::exists(BrelmDb())) << "no database step";
    EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});
}

TEST_F(UploadTest, ACancelledSummaryFolderMovesAnotherFiledCopyAwayFirstAndSaysNothingWasWritten) {
    const fs::path Stored = UploadSample();
    const bool Passed = F.System.CurrentFile()->Accepted;
    const fs::path Data = BrelmData();
    const std::string Earlier = ReadAll(Stored);

    // After a normal upload, the summary folder is pointed at a missing path, so the resubmission
    // cannot reach the database.
    F.Write("Brelm:PRODUCTION", "SummaryDBPath", (F.Production / "Brelm/RawData/missing").string());
    TScriptedUploadPrompter Prompter;
    F.Plugin.Prompter = &Prompter;
    F.Plugin.BatchMode = false;
    const fs::path Changed = ChangedBrelmFile(F, "Again.txt", 9);
    const std::string Line =
        "(INFO) The submissions database was not updated: no folder for the summary tables was chosen.";
    for (int Upload = 0; Upload < 2; ++Upload) { // the second finds its own copy there and leaves it
        SCOPED_TRACE(Upload);
        Status.Lines.clear();
        F.Validate(Changed, "BrelmFD1920");
        ASSERT_EQ(F.System.CurrentFile()->Accepted, Passed);
        F.Plugin.UploadCurrentFile();
        EXPECT_EQ(ReadAll(Stored), ReadAll(Changed));
        // Previously Submitted holds exactly one file, the earliest copy, after both uploads.
        ASSERT_EQ(FilesIn(Data / "Previously Submitted/BRM"), 1u) << Status.All();
        EXPECT_EQ(ReadAll(fs::directory_iterator(Data / "Previously Submitted/BRM")->path()), Earlier);
        // The notice line must come before the "Upload Finished" line.
        const auto At = std::find(Status.Lines.begin(), Status.Lines.end(), Line);
        ASSERT_NE(At, Status.Lines.end()) << Status.All();
        EXPECT_NE(
            std::find_if(At, Status.Lines.end(),
                         [](const std::string& L) { return L.find("Upload Finished") != std::string::npos; }),
            Status.Lines.end())
            << "said before the countdown";
    }
    // Nothing reached the database, so there is no previous-submission row.
    EXPECT_EQ(TSqliteReader(BrelmDb()).Count("SELECT count(*) FROM PreviousSubmissions"), 0);
}

TEST_F(UploadTest, ResubmissionsKeepEveryEarlierCopyWhateverTheFolderSettings) {
    struct TCase {
        const char* Name;
        const char* Folder; // the one folder of the summary tables, the upload and the raw data
        bool Batch;
    } const Cases[] = {{"default folders, batch", "Brelm/RawData", true},
                       {"default folders, menu", "Brelm/RawData", false},
                       {"one folder without the root marker, batch", "Brelm", true},
                       {"one folder without the root marker, menu", "Brelm", false}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        fs::remove_all(F.Production);
        // Each case starts from an empty production folder, with all three settings pointing at
        // one folder.
        F.ConfigureProduction("Brelm", Case.Folder);
        TScriptedUploadPrompter Prompter; // accepts every resubmission
        F.Plugin.Prompter = &Prompter;
        F.Plugin.BatchMode = Case.Batch;
        // Three files of one fund and month; the last two changed in the same second.
        const std::vector<fs::path> Files{F.SampleBrelmFile("First.txt", 3),
                                          ChangedBrelmFile(F, "Second.txt", 9, '8'),
                                          ChangedBrelmFile(F, "Third.txt", 9, '7')};
        bool Passed = true;
        for (const fs::path& File : Files) {
            F.Validate(File, "BrelmFD1920");
            Passed = F.System.CurrentFile()->Accepted;
            F.Plugin.UploadCurrentFile();
        }
        // A batch asks nothing. The menu asks about the second and the third file.
        EXPECT_EQ(Prompter.Comparisons.size(), Case.Batch ? 0u : 2u);
        const fs::path Data = F.Production / Case.Folder / "Brelm2020/Data";
        EXPECT_EQ(ReadAll(Data / (Passed ? "Rawdata" : "Failed Files") / "BRM/BRM1911.txt"),
                  ReadAll(Files[2]));
        // Each copy moved away is named by its day: the first (day 3) gets _031119 and the second
        // (day 9) gets _091119. The third stays as the filed copy.
        EXPECT_EQ(ReadAll(Data / "Previously Submitted/BRM/BRM1911.txt_031119"), ReadAll(Files[0]));
        EXPECT_EQ(ReadAll(Data / "Previously Submitted/BRM/BRM1911.txt_091119"), ReadAll(Files[1]));
        TSqliteReader Db(F.Production / Case.Folder / "Submissions.sqlite");
        // Both earlier rows are kept, and the one current header row carries the resubmission
        // flag.
        EXPECT_EQ(Db.Count("SELECT count(*) FROM PreviousSubmissions"), 2);
        EXPECT_EQ(Db.Count("SELECT count(*) FROM Header WHERE ResubmissionFlag"), 1);
    }
}

TEST_F(UploadTest, AMoveThatFailsAfterTheCommitIsToldAndCompletedLaterWithBothCopiesKept) {
    const fs::path Stored = UploadSample();
    const fs::path Previous = BrelmData() / "Previously Submitted/BRM";
    const std::string Earlier = ReadAll(Stored);
    const fs::path Changed = ChangedBrelmFile(F, "Again.txt", 9);

    // Once the rows are committed, "Previously Submitted" cannot be written (a file has its name: this
    // fails for root as well).
    F.Plugin.Tuning.FilingStep = [&](const std::string& Reached) {
        // At "commit marked", the folder is replaced by a plain file of the same name, so moving
        // the earlier copy into it fails after the rows are committed.
        if (Reached == "commit marked") {
            fs::remove_all(Previous);
            std::ofstream(Previous) << "in the way";
        }
    };
    F.Validate(Changed, "BrelmFD1920");
    const auto Refused = [&](const std::string& Expected) {
        try {
            F.Plugin.UploadCurrentFile();
            ADD_FAILURE() << "uploaded";
        } catch (const EUploadFailed& Error) {
            EXPECT_NE(Error.Message().find(Expected), std::string::npos) << Error.Message();
            EXPECT_NE(Error.Message().find("\"" + Previous.string() + "\""), std::string::npos)
                << Error.Message();
        }
    };
    // The message says the rows are in the database and names the blocked folder.
    Refused("The submissions database holds the new submission of \"BRM1911.txt\"");
    F.Plugin.Tuning.FilingStep = nullptr;
    EXPECT_EQ(ReadAll(Stored), Earlier);
    // RecordId is 2, so the new row was committed.
    EXPECT_EQ(TSqliteReader(BrelmDb()).Count("SELECT RecordId FROM Header"), 2);

    // Uploading again while the folder is still in the way touches nothing.
    const std::string Pending = FilingState(F.Production, BrelmDb(), BrelmRaw());
    F.Validate(Changed, "BrelmFD1920");
    // While the filing is unfinished, a second upload of the same fund and month is refused and
    // changes nothing.
    Refused("The filing of an earlier upload of \"BRM1911.txt\" is not complete");
    EXPECT_EQ(FilingState(F.Production, BrelmDb(), BrelmRaw()), Pending);

    // Once the obstacle is gone, the recovery completes the move. The following upload of the same
    // file leaves exactly one earlier copy, under _031119.
    fs::remove(Previous);
    TDataLoadingPlugin().RecoverInterruptedUploads();
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(ReadAll(Stored), ReadAll(Changed));
    ASSERT_EQ(FilesIn(Previous), 1u);
    EXPECT_EQ(ReadAll(Previous / "BRM1911.txt_031119"), Earlier);
    EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});
}

TEST_F(UploadTest, AnEarlierCopyFoundNowhereIsToldWithThePlacesLookedAt) {
    const fs::path Stored = UploadSample();
    // The earlier filed copy is deleted before the resubmission. The upload still files the new
    // copy and records the earlier submission, and tells where it looked.
    fs::remove(Stored);
    F.Validate(ChangedBrelmFile(F, "Again.txt", 9), "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    EXPECT_TRUE(Status.Has("(FILE MOVE) The earlier copy of \"BRM1911.txt\" (ID 1) was not found at: \"" +
                           Stored.string() + "\""))
        << Status.All();
    EXPECT_TRUE(fs::exists(Stored));
    EXPECT_EQ(TSqliteReader(BrelmDb()).Count("SELECT count(*) FROM PreviousSubmissions"), 1);
}

TEST_F(UploadTest, AFileWithTheEarlierTimeIsAResubmissionUnlessTheEarlierCopyShowsTheSameBytes) {
    struct TCase {
        const char* Name;
        bool Archived; // the earlier filed copy was moved away by hand
    } const Cases[] = {{"earlier copy in its place", false}, {"earlier copy archived by hand", true}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        fs::remove_all(F.Production);
        const fs::path Stored = UploadSample();
        if (Case.Archived)
            fs::rename(Stored, F.Folders.Root / "archived.txt");
        TScriptedUploadPrompter Prompter;
        F.Plugin.Prompter = &Prompter;
        F.Plugin.BatchMode = false;
        // Day 3 is also the first upload's day, so this file has the same time but other bytes.
        F.Validate(ChangedBrelmFile(F, "Again.txt", 3), "BrelmFD1920"); // another file, the same time
        F.Plugin.UploadCurrentFile();
        // The prompter is a local of this iteration while F lives on, so the pointer is cleared
        // before the prompter goes.
        F.Plugin.Prompter = nullptr;
        EXPECT_EQ(Prompter.Comparisons.size(), 1u) << "the resubmission question";
        TSqliteReader Db(BrelmDb());
        // In both cases the file counts as a resubmission: one flag and one earlier row.
        EXPECT_EQ(Db.Count("SELECT count(*) FROM Header WHERE ResubmissionFlag"), 1);
        EXPECT_EQ(Db.Count("SELECT count(*) FROM PreviousSubmissions"), 1);
    }
}

TEST_F(UploadTest, AJournalThatCannotBeMarkedCommittedIsToldAsTheOtherFailuresAfterTheCommit) {
    const fs::path Stored = UploadSample();
    const fs::path Changed = ChangedBrelmFile(F, "Again.txt", 9);
    // A full disk once the rows are committed: no file may grow, the journal's mark cannot be written.
    struct TFullDisk {
        // The constructor saves the file size limit and ignores SIGXFSZ, so a write past the limit
        // fails with an error instead of ending the process.
        TFullDisk() {
            ::getrlimit(RLIMIT_FSIZE, &Saved);
            SavedSignal = ::signal(SIGXFSZ, SIG_IGN);
        }
        ~TFullDisk() {
            ::setrlimit(RLIMIT_FSIZE, &Saved);
            ::signal(SIGXFSZ, SavedSignal);
        }
        // The soft limit drops to the current size of a journal or staged file in Folder, so no
        // file may grow past it. With several such files, the last one seen sets the limit.
        void Fill(const fs::path& Folder) const {
            for (const auto& Entry : fs::directory_iterator(Folder))
                if (TUploadJournal::IsFilingFile(Entry.path().string())) {
                    rlimit Full = Saved;
                    Full.rlim_cur = fs::file_size(Entry.path());
                    ::setrlimit(RLIMIT_FSIZE, &Full);
                }
        }
        rlimit Saved{};
        sighandler_t SavedSignal;
    };
    std::string Message;
    {
        const TFullDisk Disk;
        // The limit takes effect only after "committed", so the rows reach the database but the
        // journal's commit mark cannot be added.
        F.Plugin.Tuning.FilingStep = [&](const std::string& Reached) {
            if (Reached == "committed")
                Disk.Fill(F.Production / "Brelm/RawData");
        };
        F.Validate(Changed, "BrelmFD1920");
        try {
            F.Plugin.UploadCurrentFile();
        } catch (const std::exception& Error) {
            Message = Error.what();
        }
        // The hook is cleared inside the block, before the destructor restores the limit.
        F.Plugin.Tuning.FilingStep = nullptr;
    }
    // The message must read as the other failures after the commit do: the rows are held, and the
    // filing will be completed later.
    EXPECT_NE(Message.find("The submissions database holds the new submission of \"BRM1911.txt\""),
              std::string::npos)
        << Message;
    EXPECT_NE(Message.find("The filing will be completed at the next start or by the next upload."),
              std::string::npos)
        << Message;
    EXPECT_EQ(TSqliteReader(BrelmDb()).Count("SELECT RecordId FROM Header"), 2);
    // The recovery runs without a limit and completes the filing.
    TDataLoadingPlugin().RecoverInterruptedUploads();
    EXPECT_EQ(ReadAll(Stored), ReadAll(Changed));
    EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});
}

namespace {

//! A journal as a filing writes it, with Lines between its token and its end.
std::string JournalText(const std::string& Token, const std::vector<std::string>& Lines, bool Committed) {
    // The "Database " line is left empty. "End" closes the lines, and "Committed" follows only for
    // a committed filing.
    std::string Text = "Valdrix2 upload journal\nToken " + Token + "\nDatabase \n";
    for (const std::string& Line : Lines)
        Text += Line + "\n";
    return Text + "End\n" + (Committed ? "Committed\n" : "");
}

std::string Joined(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + "\n";
    return Text;
}

//! Files whose content must outlive a planted journal.
struct TVictims {
    // Each file holds "private " followed by its name, so ExpectUntouched notices any change.
    explicit TVictims(const fs::path& Home) : Home(Home) {
        fs::create_directories(Home);
        for (const char* Name : {".bashrc", "secret", "staged"})
            std::ofstream(Home / Name) << "private " << Name;
    }
    void ExpectUntouched() const {
        for (const char* Name : {".bashrc", "secret", "staged"})
            EXPECT_EQ(ReadAll(Home / Name), std::string("private ") + Name) << Name;
    }
    fs::path Home;
};

} // namespace

TEST_F(UploadTest, PlantedJournalsAreSetAsideAndNothingTheyNameIsTouched) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    const fs::path Upload = F.Production / "Brelm/RawData";
    const TVictims Victims(F.Folders.Root / "victim");
    const std::string Home = Victims.Home.string();
    // "linked" is a folder link inside the upload folder that leads to the victims' folder.
    fs::create_directory_symlink(Victims.Home, Upload / "linked");
    const std::string Token = "0123456789abcdef";
    // This file in the victims' folder is named like a staged copy of .bashrc with the same token.
    const std::string Staged = "." + std::string(".bashrc.") + Token + ".valdrix-staged";
    std::ofstream(Victims.Home / Staged) << "planted copy";
    // This journal lies outside the upload folder, and only the last case reaches it, through a
    // link.
    std::ofstream(F.Folders.Root / "elsewhere.journal")
        << JournalText(Token, {"Move " + Home + "/secret " + Upload.string() + "/stolen"}, true);
    // The path starts in the upload folder and climbs out with .. to the victims' "staged" file.
    const std::string DotDotStaged =
        Upload.string() + "/" + fs::relative(Victims.Home / "staged", Upload).string();
    // Each journal names a path outside the upload folder: by absolute path, by .., through the
    // linked folder, as a folder, or as a staged copy without the staged name pattern. The last
    // case's journal is itself a link.
    struct TCase {
        const char* Name;
        std::string Text; // the journal; empty: a link to a journal elsewhere
        bool Committed;
        std::string Outside; // the path the notice names
    } const Cases[] = {
        {"absolute move",
         JournalText(Token, {"Move " + Home + "/secret " + Upload.string() + "/stolen"}, true), true,
         Home + "/secret"},
        {"dot-dot staged",
         JournalText(Token, {"Staged " + DotDotStaged, "Target " + Upload.string() + "/x.txt"}, false), false,
         DotDotStaged},
        {"linked target",
         JournalText(Token,
                     {"Staged " + Upload.string() + "/linked/" + Staged,
                      "Target " + Upload.string() + "/linked/.bashrc"},
                     true),
         true, Upload.string() + "/linked/.bashrc"},
        {"folder outside", JournalText(Token, {"Folder " + Home}, false), false, Home},
        {"foreign staged name",
         JournalText(Token, {"Staged " + Upload.string() + "/a.txt", "Target " + Upload.string() + "/b.txt"},
                     false),
         false, Upload.string() + "/a.txt"},
        {"journal is a link", "", true, ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Every case uses the same journal name, since the previous one was set aside.
        const fs::path Journal = Upload / (".valdrix-upload-" + Token + ".journal");
        if (Case.Text.empty())
            fs::create_symlink(F.Folders.Root / "elsewhere.journal", Journal);
        else
            std::ofstream(Journal) << Case.Text;
        const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
        Victims.ExpectUntouched();
        EXPECT_EQ(ReadAll(Victims.Home / Staged), "planted copy");
        EXPECT_FALSE(fs::exists(Upload / "stolen"));
        // symlink_status makes a journal that is a link count as present, whatever it points at.
        EXPECT_FALSE(fs::exists(fs::symlink_status(Journal)));
        const fs::path Aside = Journal.string() + ".refused";
        ASSERT_TRUE(fs::exists(fs::symlink_status(Aside)));
        ASSERT_EQ(Told.size(), 1u) << Joined(Told);
        EXPECT_NE(Told[0].find("was set aside as \"" + Aside.string() + "\""), std::string::npos) << Told[0];
        if (!Case.Outside.empty()) {
            EXPECT_NE(Told[0].find("names \"" + Case.Outside + "\""), std::string::npos) << Told[0];
        }
        // A second recovery reports nothing.
        EXPECT_EQ(TDataLoadingPlugin().RecoverInterruptedUploads(), std::vector<std::string>{})
            << "a journal set aside is not read again";
        // The set-aside file is removed so the next case's .refused name is free.
        fs::remove(Aside);
    }
}

TEST_F(UploadTest, JournalsThatAreNoSmallFilesAreRefusedWithoutReadingThem) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    const fs::path Upload = F.Production / "Brelm/RawData";
    const fs::path Zero = Upload / ".valdrix-upload-zero.journal";
    const fs::path Pipe = Upload / ".valdrix-upload-pipe.journal";
    const fs::path Huge = Upload / ".valdrix-upload-huge.journal";
    // The first journal is a link to /dev/zero, which never ends when read. The FIFO blocks an
    // open for reading until a writer comes, and the sparse file is 1 GiB. Each must be refused by
    // its type or size alone.
    fs::create_symlink("/dev/zero", Zero);
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    {
        std::ofstream(Huge) << JournalText("feedfacefeedface", {}, true);
        fs::resize_file(Huge, 1ull << 30); // sparse: a gigabyte that costs nothing
    }
    const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
    // One notice per journal, each giving its reason.
    EXPECT_EQ(Told.size(), 3u) << Joined(Told);
    for (const auto& [Journal, Why] : {std::pair{Zero, "is a link"}, std::pair{Pipe, "is not a regular file"},
                                       std::pair{Huge, "is larger than 64 KiB"}}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(Journal.string() + ".refused"))) << Journal;
        EXPECT_NE(Joined(Told).find("\"" + Journal.string() + "\" " + Why), std::string::npos)
            << Joined(Told);
    }
}

TEST_F(UploadTest, AJournalOfAnotherUserIsLeftToThatUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the journal another owner";
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    const fs::path Upload = F.Production / "Brelm/RawData";
    const TVictims Victims(F.Folders.Root / "victim");
    const fs::path Journal = Upload / ".valdrix-upload-0123456789abcdef.journal";
    const std::string Text =
        JournalText("0123456789abcdef",
                    {"Move " + Victims.Home.string() + "/secret " + Upload.string() + "/stolen"}, true);
    std::ofstream(Journal) << Text;
    // The journal now belongs to uid 4242 rather than to the user running the recovery.
    ASSERT_EQ(::chown(Journal.c_str(), 4242, 4242), 0);
    const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
    Victims.ExpectUntouched();
    // The journal is neither acted on nor set aside.
    EXPECT_EQ(ReadAll(Journal), Text);
    EXPECT_FALSE(fs::exists(Journal.string() + ".refused"));
    ASSERT_EQ(Told.size(), 1u) << Joined(Told);
    EXPECT_NE(Told[0].find("belongs to the user"), std::string::npos) << Told[0];
    EXPECT_NE(Told[0].find("was left for that user to recover"), std::string::npos) << Told[0];
}

TEST_F(UploadTest, ALinkedFolderInTheUploadFolderCannotLeadTheFilingOut) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    const fs::path Elsewhere = F.Folders.Root / "elsewhere";
    fs::create_directories(Elsewhere);
    // The year folder Brelm2020 inside the upload folder is a link to a folder outside it.
    fs::create_directory_symlink(Elsewhere, F.Production / "Brelm/RawData/Brelm2020");
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    try {
        F.Plugin.UploadCurrentFile();
        ADD_FAILURE() << "uploaded";
    } catch (const EUploadFailed& Error) {
        EXPECT_NE(Error.Message().find("is not under the upload folder"), std::string::npos)
            << Error.Message();
    }
    // Nothing reached the outside folder, and no journal or staged copy is left.
    EXPECT_TRUE(fs::is_empty(Elsewhere));
    EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});
}

TEST_F(UploadTest, TheRecoveryTellsWhatItDidAndSettlesTheRawDataFile) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    // While a write transaction is open, SQLite keeps a rollback journal named after the database
    // file with -journal appended.
    const fs::path RawJournal = BrelmRaw().string() + "-journal";
    for (const auto& [Step, Done] :
         {std::pair{"rows written", "its filing was undone and the file needs to be "
                                    "uploaded again"},
          std::pair{"commit marked", "its filing was completed"}}) {
        SCOPED_TRACE(Step);
        F.Validate(F.SampleBrelmFile("Again.txt", 9), "BrelmFD1920");
        ASSERT_TRUE(UploadKilledAt(F, Step));
        // Killed after the rows were written but before the commit, the upload leaves the raw-data
        // file's rollback journal behind.
        if (std::string(Step) == "rows written") {
            ASSERT_TRUE(fs::exists(RawJournal)) << "the killed write left the raw-data file's journal";
        }
        const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
        ASSERT_EQ(Told.size(), 1u) << Joined(Told);
        EXPECT_NE(Told[0].find("(RECOVERY) An upload of \"BRM1911.txt\""), std::string::npos) << Told[0];
        EXPECT_NE(Told[0].find(Done), std::string::npos) << Told[0];
        // The recovery settles the raw-data file, so its rollback journal is gone once it returns.
        EXPECT_FALSE(fs::exists(RawJournal)) << "rolled back at once";
    }
    // An upload that completes a journal tells it in the batch log.
    F.Validate(F.SampleBrelmFile("Again.txt", 9), "BrelmFD1920");
    // This time the next upload, not a start, completes the killed filing, and its notice goes to
    // the message bank.
    ASSERT_TRUE(UploadKilledAt(F, "commit marked"));
    ProcessingMessageBank.Clear();
    F.Plugin.UploadCurrentFile();
    std::string Banked;
    for (const std::string& Message : ProcessingMessageBank.Messages().Lines())
        Banked += Message + "\n";
    EXPECT_NE(Banked.find("its filing was completed"), std::string::npos) << Banked;
}

namespace {

//! The name of the user Uid, or the number when it has none.
std::string NameOfUser(uid_t Uid) {
    const passwd* User = ::getpwuid(Uid);
    // getpwuid gives null for a uid that has no entry.
    return User ? User->pw_name : std::to_string(Uid);
}

//! Lets every user read and write every folder and file under Root.
void OpenToEveryone(const fs::path& Root) {
    // The root gets its permissions first, since the iterator yields only the entries under it.
    fs::permissions(Root, fs::perms::all);
    // Links are skipped because fs::permissions would follow them to their target. Folders get
    // every permission, and files get read and write for all.
    for (const auto& Entry : fs::recursive_directory_iterator(Root))
        if (!Entry.is_symlink())
            fs::permissions(Entry.path(), Entry.is_directory()
                                              ? fs::perms::all
                                              : fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::group_write |
                                                    fs::perms::others_read | fs::perms::others_write);
}

} // namespace

// Officer A, whose files are private to A (umask 077), has a resubmission killed once its rows are committed;
// officer B's resubmission of the same fund and month stops before it writes anything, naming A's journal and
// its owner; A's next start completes A's filing, and an upload then goes ahead. A runs as the user OfficerA,
// B as OfficerB, whose plug-in sees the journal's owner through OwnerSeenByB.
void UploadTest::TwoOfficersOnOneFiling(uid_t OfficerA, uid_t OfficerB, const TJournalOwner& OwnerSeenByB) {
    const fs::path Stored = UploadSample();
    const std::string First = ReadAll(Stored);
    const fs::path Upload = F.Production / "Brelm/RawData";
    // Permissions are opened only when an officer runs as another user.
    if (OfficerA != ::geteuid() || OfficerB != ::geteuid())
        OpenToEveryone(F.Folders.Root);
    const fs::path OfA = ChangedBrelmFile(F, "OfficerA.txt", 9, '8');
    F.Validate(OfA, "BrelmFD1920");
    // A runs with umask 077, which alone would leave the journal private.
    ASSERT_TRUE(UploadKilledAt(F, "commit marked", OfficerA, 077));
    std::vector<fs::path> Journals;
    for (const auto& Entry : fs::directory_iterator(Upload))
        if (Entry.path().extension() == ".journal")
            Journals.push_back(Entry.path());
    ASSERT_EQ(Journals.size(), 1u);
    const fs::perms Readers = fs::perms::group_read | fs::perms::others_read;
    // Even so, group and others can read the journal.
    EXPECT_EQ(fs::status(Journals[0]).permissions() & Readers, Readers) << "every officer reads the journal";
    // The owner that B's message must name is the user OwnerSeenByB reports, or A without it.
    const std::string Owner = NameOfUser(OwnerSeenByB ? OwnerSeenByB(Journals[0].string(), OfficerA)
                                                      : static_cast<unsigned>(OfficerA));

    const fs::path OfB = ChangedBrelmFile(F, "OfficerB.txt", 10, '7');
    F.Validate(OfB, "BrelmFD1920");
    const std::string Pending = FilingState(F.Production, BrelmDb(), BrelmRaw());
    // B uploads in a child as OfficerB. A non-empty result is its refusal.
    const std::string Refused = UploadInChild(F, OfficerB, OwnerSeenByB);
    ASSERT_FALSE(Refused.empty()) << "B's upload went ahead over A's unfinished filing";
    for (const std::string& Named :
         {std::string("\"BRM1911.txt\""), "the user " + Owner, "\"" + Journals[0].string() + "\""})
        EXPECT_NE(Refused.find(Named), std::string::npos) << Named << " in " << Refused;
    EXPECT_EQ(FilingState(F.Production, BrelmDb(), BrelmRaw()), Pending) << "B wrote nothing";

    // A's recovery runs as A.
    const int Started = InChild([] { TDataLoadingPlugin().RecoverInterruptedUploads(); }, OfficerA);
    EXPECT_TRUE(WIFEXITED(Started) && WEXITSTATUS(Started) == 0) << Started;
    EXPECT_EQ(ReadAll(Stored), ReadAll(OfA));
    const fs::path Previous = BrelmData() / "Previously Submitted/BRM";
    EXPECT_EQ(ReadAll(Previous / "BRM1911.txt_031119"), First) << "the first copy under its own date";
    EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});

    // Uploaded by this process: the copy A filed is A's alone, as A's umask made it.
    F.Validate(OfB, "BrelmFD1920");
    // This process uploads B's file, and the copy A filed moves away under its own day, 091119.
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(ReadAll(Stored), ReadAll(OfB));
    EXPECT_EQ(ReadAll(Previous / "BRM1911.txt_091119"), ReadAll(OfA));
    EXPECT_EQ(TSqliteReader(BrelmDb()).Count("SELECT count(*) FROM PreviousSubmissions"), 2);
}

TEST_F(UploadTest, TwoOfficersOnOneFilingWithTwoAccounts) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the officers as two other users";
    // Both uids are not root's, so the two officers are two accounts other than this process.
    TwoOfficersOnOneFiling(65534, 65533, nullptr);
}

TEST_F(UploadTest, TwoOfficersOnOneFilingWithTheJournalsOwnerGivenToTheCheck) {
    // Both officers are this user, but the check is told the journal belongs to 4242, so it sees
    // another owner.
    TwoOfficersOnOneFiling(::geteuid(), ::geteuid(), [](const std::string&, unsigned) { return 4242u; });
}

// An upload that cannot see whether another filing touches its files does not go ahead: a journal in the
// upload folder that this user cannot read, an upload folder that cannot be listed, or a journal that names a
// file in a folder this user cannot look into. The journal here is another fund's, which the upload passes
// by once it can read it and look at what it names.
TEST_F(UploadTest, AJournalThatCannotBeReadOrAFolderThatCannotBeListedStopsTheUpload) {
    UploadSample();
    const fs::path Upload = F.Production / "Brelm/RawData";
    const fs::path Journal = Upload / ".valdrix-upload-0123456789abcdef.journal";
    // ZZZ is another fund's folder, which the journal's Target names.
    const fs::path OtherFund = BrelmData() / "Rawdata/ZZZ";
    fs::create_directories(OtherFund);
    std::ofstream(Journal) << JournalText("0123456789abcdef",
                                          {"Target " + (OtherFund / "ZZZ1910.txt").string()}, true);
    // Everything is opened to everyone, so the child running as OrdinaryUser can upload.
    OpenToEveryone(F.Folders.Root);
    F.Validate(ChangedBrelmFile(F, "Again.txt", 9), "BrelmFD1920");
    const std::string Before = FilingState(F.Production, BrelmDb(), BrelmRaw());
    struct TCase {
        const char* Name;
        // The three cases take away this user's access in different ways. Mode 0333 keeps write
        // and search but not read, so the upload folder can be entered but not listed.
        fs::path Made;  // what this user may no longer read
        fs::perms Mode; // its mode meanwhile
        std::vector<std::string> Named;
        TJournalOwner SeenAs; // whose the journal is to the upload; its file's user when empty
    } const Cases[] = {
        {"a journal that cannot be read",
         Journal,
         fs::perms::none,
         {"\"" + Journal.string() + "\" of the user " + NameOfUser(::geteuid()),
          "cannot be read (Permission denied)", "nothing was written"},
         {}},
        {"a folder that cannot be listed",
         Upload,
         fs::perms(0333),
         {"The upload folder \"" + Upload.string(), "cannot be listed: Permission denied",
          "Nothing was written"},
         {}},
        {"a folder of a file it names that cannot be looked into",
         OtherFund,
         fs::perms::none,
         {"The upload journal \"" + Journal.string() + "\"",
          "names files that cannot be told apart from this upload's", "Permission denied",
          "nothing was written"},
         [](const std::string&, unsigned) { return 4242u; }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const fs::perms Was = fs::status(Case.Made).permissions();
        fs::permissions(Case.Made, Case.Mode);
        // As root, the child runs as nobody, since root would pass these permission checks.
        const std::string Refused = UploadInChild(F, OrdinaryUser(), Case.SeenAs);
        // The mode is put back before any check, so a failing assertion leaves no locked path
        // behind.
        fs::permissions(Case.Made, Was);
        ASSERT_FALSE(Refused.empty()) << "the upload went ahead";
        for (const std::string& Named : Case.Named)
            EXPECT_NE(Refused.find(Named), std::string::npos) << Named << " in " << Refused;
        EXPECT_EQ(FilingState(F.Production, BrelmDb(), BrelmRaw()), Before);
    }
    // With access restored, the other fund's journal is read and the upload goes ahead.
    EXPECT_EQ(UploadInChild(F, OrdinaryUser()), "");
}

// Officer A reaches the upload folder through a link, officer B by its own path: B's upload of the same fund
// and month still sees A's unfinished filing, in a journal as this version writes it, as an earlier version
// wrote it (every path as A named it), and as written on another machine that mounts the folder elsewhere.
TEST_F(UploadTest, AnUnfinishedFilingIsSeenThroughAnotherPathToTheUploadFolder) {
    const fs::path Stored = UploadSample();
    const fs::path Upload = F.Production / "Brelm/RawData";
    const fs::path Linked = F.Folders.Root / "linked";
    fs::create_directory_symlink(F.Production / "Brelm", Linked);
    const auto Configure = [&](const fs::path& Folder) {
        // All three folders are set to one path.
        for (const char* Key : {"SummaryDBPath", "RawFileUploadFolderPath", "RawDataDBFolderPath"})
            F.Write("Brelm:PRODUCTION", Key, Folder.string());
    };
    // A reaches the upload folder through the link.
    Configure(Linked / "RawData");
    const fs::path OfA = ChangedBrelmFile(F, "OfficerA.txt", 9, '8');
    F.Validate(OfA, "BrelmFD1920");
    ASSERT_TRUE(UploadKilledAt(F, "commit marked"));
    Configure(Upload);
    const fs::path Journal = OnlyFileEndingWith(Upload, ".journal");
    const std::string Written = ReadAll(Journal);
    // The journal names the folder by the path A used, through the link.
    ASSERT_NE(Written.find((Linked / "RawData").string()), std::string::npos) << Written;
    std::string Earlier;
    // This version of the journal keeps every line except those starting with "UploadFolder ".
    for (const QString& Line : QString::fromStdString(Written).split('\n', Qt::SkipEmptyParts))
        if (!Line.startsWith("UploadFolder "))
            Earlier += Line.toStdString() + "\n";
    // In this version, every mention of the link is replaced by a path under another mount point.
    const std::string Elsewhere =
        QString::fromStdString(Written)
            .replace(QString::fromStdString(Linked.string()), QStringLiteral("/mnt/valdrix-elsewhere/Brelm"))
            .toStdString();

    const fs::path OfB = ChangedBrelmFile(F, "OfficerB.txt", 10, '7');
    F.Validate(OfB, "BrelmFD1920");
    // B sees the journal as belonging to 4242, that is, as another user's.
    F.Plugin.Tuning.JournalOwner = [](const std::string&, unsigned) { return 4242u; };
    for (const auto& [Name, Text] :
         {std::pair{"as written", Written}, std::pair{"as written before", Earlier},
          std::pair{"as written on another machine", Elsewhere}}) {
        SCOPED_TRACE(Name);
        // Each text replaces the journal in place. B's upload must be refused, naming it, and must
        // change nothing.
        std::ofstream(Journal, std::ios::trunc) << Text;
        const std::string Pending = FilingState(F.Production, BrelmDb(), BrelmRaw());
        try {
            F.Plugin.UploadCurrentFile();
            ADD_FAILURE() << "B's upload went ahead over A's unfinished filing";
        } catch (const EUploadFailed& Error) {
            EXPECT_NE(Error.Message().find("\"" + Journal.string() + "\""), std::string::npos)
                << Error.Message();
        }
        EXPECT_EQ(FilingState(F.Production, BrelmDb(), BrelmRaw()), Pending) << "B wrote nothing";
    }
    F.Plugin.Tuning.JournalOwner = nullptr;
    // The journal is put back as A wrote it before the recovery.
    std::ofstream(Journal, std::ios::trunc) << Written;
    TDataLoadingPlugin().RecoverInterruptedUploads();
    EXPECT_EQ(ReadAll(Stored), ReadAll(OfA)) << "A's filing completed by the folder's own path";
    F.Validate(OfB, "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(ReadAll(Stored), ReadAll(OfB));
}

// A filing that finds one of its files changed by someone else cannot be completed by any run of the program:
// the recovery, the upload that hits it and the uploads refused over it say where the copy it was to file is
// and what a person must do, not that it will be completed.
TEST_F(UploadTest, AFilingWhoseFileWasChangedBySomeoneElseSaysWhereItsCopyIsAndWhatToDo) {
    const fs::path Stored = UploadSample();
    const fs::path OfA = ChangedBrelmFile(F, "OfficerA.txt", 9, '8');
    F.Validate(OfA, "BrelmFD1920");
    ASSERT_TRUE(UploadKilledAt(F, "commit marked"));
    // After the kill, the earlier copy that the filing was to move away gains a line.
    std::ofstream(Stored, std::ios::app) << "another file\r\n"; // the earlier copy, which was to move away
    const fs::path Journal = OnlyFileEndingWith(F.Production, ".journal");
    const fs::path Staged = OnlyFileEndingWith(F.Production, ".valdrix-staged");
    // The staged copy's bytes must survive every recovery below.
    const std::string Committed = ReadAll(Staged);
    // The message must name the cause, the staged copy that is kept and the journal to delete, and
    // must promise no completion.
    const auto ExpectByHand = [&](const std::string& Message) {
        for (const std::string& Named : {std::string("changed by someone else"),
                                         "The copy it was to file is kept as \"" + Staged.string() + "\"",
                                         "then delete its journal \"" + Journal.string() + "\""})
            EXPECT_NE(Message.find(Named), std::string::npos) << Named << " in " << Message;
        for (const char* Promise : {"will be completed", "once the folder can be written"})
            EXPECT_EQ(Message.find(Promise), std::string::npos) << Promise << " in " << Message;
    };
    // Two starts give the same notice, so the filing is never forced over the changed file.
    for (int Start = 0; Start < 2; ++Start) {
        const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
        ASSERT_EQ(Told.size(), 1u) << Joined(Told);
        EXPECT_NE(Told[0].find("was written to the submissions database, but its filing cannot be completed"),
                  std::string::npos)
            << Told[0];
        ExpectByHand(Told[0]);
    }
    EXPECT_EQ(ReadAll(Staged), Committed);
    { // another officer, to whom the journal is another user's, reads the same cause and what to do
        F.Validate(ChangedBrelmFile(F, "OfficerB.txt", 10, '7'), "BrelmFD1920");
        // Another officer sees the journal as 4242's and reads the same cause.
        F.Plugin.Tuning.JournalOwner = [](const std::string&, unsigned) { return 4242u; };
        try {
            F.Plugin.UploadCurrentFile();
            ADD_FAILURE() << "uploaded over the filing";
        } catch (const EUploadFailed& Error) {
            ExpectByHand(Error.Message());
            EXPECT_NE(Error.Message().find("\"BRM1911.txt\" by the user 4242 cannot be completed"),
                      std::string::npos)
                << Error.Message();
        }
        F.Plugin.Tuning.JournalOwner = nullptr;
    }
    // A's own file is refused in the same way.
    F.Validate(OfA, "BrelmFD1920");
    try {
        F.Plugin.UploadCurrentFile();
        ADD_FAILURE() << "uploaded over the filing";
    } catch (const EUploadFailed& Error) {
        ExpectByHand(Error.Message());
    }

    SCOPED_TRACE("found by the upload itself");
    // The journal and the staged copy are removed by hand, as the message asks.
    fs::remove(Journal);
    fs::remove(Staged);
    F.Validate(ChangedBrelmFile(F, "OfficerB.txt", 10, '7'), "BrelmFD1920");
    // This time the change happens during the upload itself, after "commit marked".
    F.Plugin.Tuning.FilingStep = [&](const std::string& Reached) {
        if (Reached == "commit marked")
            std::ofstream(Stored, std::ios::app) << "yet another file\r\n";
    };
    try {
        F.Plugin.UploadCurrentFile();
        ADD_FAILURE() << "filed over a changed file";
    } catch (const EUploadFailed& Error) {
        for (const std::string& Named :
             {std::string("changed by someone else"), std::string("The copy it was to file is kept as \""),
              std::string(".valdrix-staged\""), std::string("then delete its journal")})
            EXPECT_NE(Error.Message().find(Named), std::string::npos) << Named << " in " << Error.Message();
        EXPECT_EQ(Error.Message().find("will be completed"), std::string::npos) << Error.Message();
    }
    F.Plugin.Tuning.FilingStep = nullptr;
}

// Without a database the journal's mark alone decides whether a filing is completed: a mark written but not
// synced may be on the disk or not, and the message promises neither.
TEST_F(UploadTest, ACommitMarkThatWasNotSyncedIsToldAsCompletedOrUndone) {
    TScriptedUploadPrompter Prompter;
    ConfigureWithoutSummaryFolder(Prompter);
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    const fs::path Stored =
        BrelmData() / (F.System.CurrentFile()->Accepted ? "Rawdata" : "Failed Files") / "BRM/BRM1911.txt";
    bool Failing = false;
    F.Plugin.Tuning.FilingStep = [&](const std::string& Reached) {
        // Failing becomes true at "copy staged" and stays true.
        Failing = Failing || Reached == "copy staged";
    };
    // Syncing the journal succeeds until then and fails with EIO afterwards, so the commit mark is
    // written but not synced.
    F.Plugin.Tuning.JournalSync = [&](int Handle) {
        if (!Failing)
            return ::fsync(Handle);
        errno = EIO;
        return -1;
    };
    std::string Message;
    try {
        F.Plugin.UploadCurrentFile();
    } catch (const EUploadFailed& Error) {
        Message = Error.Message();
    }
    F.Plugin.Tuning.FilingStep = nullptr;
    F.Plugin.Tuning.JournalSync = nullptr;
    // The message allows both outcomes.
    EXPECT_NE(Message.find("The filing will be completed or undone at the next start"), std::string::npos)
        << Message;
    // The copy is not filed yet.
    EXPECT_FALSE(fs::exists(Stored));
    const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
    ASSERT_EQ(Told.size(), 1u) << Joined(Told);
    // Here the mark did reach the file, so the recovery completes the filing.
    EXPECT_NE(Told[0].find("its filing was completed"), std::string::npos) << Told[0];
    EXPECT_TRUE(fs::exists(Stored));
}

TEST_F(UploadTest, JournalsOfAnotherUserAreOnlyReadAndOnlyWhenTheyAreSmallRegularFiles) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    const fs::path Upload = F.Production / "Brelm/RawData";
    const fs::path Target =
        BrelmData() / (F.System.CurrentFile()->Accepted ? "Rawdata" : "Failed Files") / "BRM/BRM1911.txt";
    const std::string Token = "0123456789abcdef";
    const fs::path Folder = Target.parent_path(), Previous = BrelmData() / "Previously Submitted/BRM";
    // Spaces become %20, so that each path stays one word on a journal line.
    const auto Word = [](const fs::path& Path) { // a path as a journal writes it: one word
        return QString::fromStdString(Path.string()).replace(' ', "%20").toStdString();
    };
    // Names the upload's target, in a file too large to be read.
    const std::string Names = JournalText(
        Token,
        {"Staged " + Word(Folder / (".BRM1911.txt." + Token + ".valdrix-staged")), "Target " + Word(Target)},
        true);
    // Another month of the fund: its earlier copy goes to the same "Previously Submitted" folder.
    const std::string OtherText =
        JournalText(Token,
                    {"Staged " + Word(Folder / (".BRM1910.txt." + Token + ".valdrix-staged")),
                     "Target " + Word(Folder / "BRM1910.txt"),
                     "Move " + Word(Folder / "BRM1910.txt") + " " + Word(Previous / "BRM1910.txt_031019")},
                    true);
    fs::create_directories(Upload);
    const fs::path Zero = Upload / ".valdrix-upload-zero.journal",
                   Pipe = Upload / ".valdrix-upload-pipe.journal";
    const fs::path Huge = Upload / ".valdrix-upload-huge.journal",
                   Other = Upload / ".valdrix-upload-other.journal";
    // Four journals of another user are set up: a link to /dev/zero, a FIFO, the 1 GiB Huge naming
    // the upload's target, and Other, which names only the fund's other month, BRM1910.
    fs::create_symlink("/dev/zero", Zero);
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    std::ofstream(Huge) << Names;
    fs::resize_file(Huge, 1ull << 30);
    std::ofstream(Other) << OtherText;
    // All four journals are seen as belonging to 4242.
    F.Plugin.Tuning.JournalOwner = [](const std::string&, unsigned) { return 4242u; };
    F.Plugin.UploadCurrentFile();
    F.Plugin.Tuning.JournalOwner = nullptr;
    // The upload went ahead with all four journals present.
    EXPECT_TRUE(fs::exists(Target)) << Status.All();
    // Journals of another user are neither removed nor set aside.
    for (const fs::path& Journal : {Zero, Pipe, Huge, Other}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(Journal))) << Journal;
        EXPECT_FALSE(fs::exists(fs::symlink_status(Journal.string() + ".refused"))) << Journal;
    }
    EXPECT_EQ(ReadAll(Other), OtherText) << "never acted on";
    // Huge keeps its full size.
    EXPECT_EQ(fs::file_size(Huge), 1ull << 30);
}

// A journal that fails to be read at the start (a disk, or a share, that errs once) may hold a committed
// filing: it is left as it is, with a notice, and the next start completes the filing.
TEST_F(UploadTest, AJournalThatFailsToBeReadAtTheStartIsLeftForTheNextStart) {
    const fs::path Stored = UploadSample();
    const std::string First = ReadAll(Stored);
    const fs::path Changed = ChangedBrelmFile(F, "Again.txt", 9);
    F.Validate(Changed, "BrelmFD1920");
    ASSERT_TRUE(UploadKilledAt(F, "commit marked"));
    const fs::path Journal = OnlyFileEndingWith(F.Production, ".journal");
    // Only the first read fails.
    int Failing = 1;
    // DefaultTuning is what new plug-ins start from, so the recovery's fresh plug-in gets this
    // hook. It is cleared right after.
    TDataLoadingPlugin::DefaultTuning().JournalRead = [&](int Handle, void* Buffer, std::size_t Size,
                                                          off_t At) -> ssize_t {
        if (Failing-- > 0) {
            errno = EIO;
            return -1;
        }
        return ::pread(Handle, Buffer, Size, At);
    };
    const std::vector<std::string> Told = TDataLoadingPlugin().RecoverInterruptedUploads();
    TDataLoadingPlugin::DefaultTuning().JournalRead = nullptr;
    ASSERT_EQ(Told.size(), 1u) << Joined(Told);
    EXPECT_NE(
        Told[0].find("\"" + Journal.string() + "\" could not be read (Input/output error); it was left"),
        std::string::npos)
        << Told[0];
    EXPECT_TRUE(fs::exists(Journal));
    // The filing was neither completed nor undone.
    EXPECT_EQ(ReadAll(Stored), First);

    // The next start reads the journal and completes the filing: the earlier copy moves under
    // 031119 and the UploadJournal table is left empty.
    const std::vector<std::string> Again = TDataLoadingPlugin().RecoverInterruptedUploads();
    ASSERT_EQ(Again.size(), 1u) << Joined(Again);
    EXPECT_NE(Again[0].find("its filing was completed"), std::string::npos) << Again[0];
    EXPECT_EQ(ReadAll(Stored), ReadAll(Changed));
    EXPECT_EQ(ReadAll(BrelmData() / "Previously Submitted/BRM/BRM1911.txt_031119"), First);
    EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});
    EXPECT_EQ(TSqliteReader(BrelmDb()).Count("SELECT count(*) FROM UploadJournal"), 0);
}

// Every officer of the upload folder reads the journal: its mode is changed only when the umask left reading
// out, and a file system that refuses the change (FAT, a share mounted for another owner) never stops the
// upload.
TEST_F(UploadTest, TheJournalsModeIsChangedOnlyWhenNeededAndARefusalNeverStopsTheUpload) {
    struct TCase {
        const char* Name;
        mode_t Mask;
        bool Changed; // the mode was to be changed
    } const Cases[] = {{"umask 022", 022, false}, {"umask 077, the change refused", 077, true}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::error_code Ec;
        // With error_code, the first case, which has no production folder yet, does not throw.
        fs::remove_all(F.Production, Ec);
        F.ConfigureProduction("Brelm", "Brelm/RawData");
        F.Plugin.BatchMode = true;
        F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
        const fs::path Stored =
            BrelmData() / (F.System.CurrentFile()->Accepted ? "Rawdata" : "Failed Files") / "BRM/BRM1911.txt";
        int Asked = 0;
        // JournalMode is called only to change the journal's mode, and here it always fails with
        // EPERM.
        F.Plugin.Tuning.JournalMode = [&](int, mode_t) {
            ++Asked;
            errno = EPERM;
            return -1;
        };
        // The umask is set only around the upload and put back after it.
        const mode_t Was = ::umask(Case.Mask);
        try {
            F.Plugin.UploadCurrentFile();
        } catch (const std::exception& Error) {
            ADD_FAILURE() << Error.what();
        }
        ::umask(Was);
        F.Plugin.Tuning.JournalMode = nullptr;
        // With umask 022 the journal is readable anyway, so no change is asked for. With 077 there
        // is one attempt, and its failure does not stop the upload.
        EXPECT_EQ(Asked, Case.Changed ? 1 : 0);
        EXPECT_TRUE(fs::exists(Stored)) << Status.All();
        EXPECT_EQ(FilingLeftovers(F.Production), std::vector<std::string>{});
    }
}

// An officer whose umask made "Previously Submitted" private: another officer's resubmission is told which
// folder could not be reached and why, and nothing is written.
TEST_F(UploadTest, AFilingFolderThatCannotBeReachedIsNamedWithTheCause) {
    UploadSample();
    const fs::path Previous = BrelmData() / "Previously Submitted";
    // Previously Submitted is made beforehand so that its mode can be taken away.
    fs::create_directories(Previous);
    OpenToEveryone(F.Folders.Root);
    F.Validate(ChangedBrelmFile(F, "Again.txt", 9), "BrelmFD1920");
    const std::string Before = FilingState(F.Production, BrelmDb(), BrelmRaw());
    const fs::perms Was = fs::status(Previous).permissions();
    // With no permissions, the child running as OrdinaryUser cannot search this folder to reach
    // BRM.
    fs::permissions(Previous, fs::perms::none);
    const std::string Refused = UploadInChild(F, OrdinaryUser());
    fs::permissions(Previous, Was);
    EXPECT_NE(Refused.find("\"Previously Submitted\" Folder Not Found: \"" + (Previous / "BRM").string() +
                           "\" (Permission denied)"),
              std::string::npos)
        << Refused;
    // The refused upload changed nothing.
    EXPECT_EQ(FilingState(F.Production, BrelmDb(), BrelmRaw()), Before);
}
