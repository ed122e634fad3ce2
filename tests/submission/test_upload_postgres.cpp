// The upload on a private PostgreSQL server: the same commands, the schema, bound values, resubmissions and
// what an unreachable or locked database leaves behind; passwords never show; raw-data rows read back as they
// do from SQLite.
#include "postgres_test_server.h"
#include "upload_test_support.h"

#include "foundation/unitTextCodec.h"
#include "submission/unitRawDataExporterSql.h"
#include "submission/unitUploadExceptions.h"
#include "validation/unitValidatedDataFile.h"

using namespace uploadtest;

namespace {

// Each test gets a database of its own on the shared test server. Connection holds that database's
// connection text, and the helpers below build on it, so a test that switches databases must call
// Configure again.
class UploadPostgreSQLTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Instance gives null when no server could be had; skipping in SetUp stops the test before
        // its body runs and reports the reason the server gives.
        Server = TPostgresTestServer::Instance();
        if (!Server)
            GTEST_SKIP() << TPostgresTestServer::SkipReason();
        // A fresh, empty database per test keeps one test's rows and schema out of the next.
        Connection = Server->NewDatabase();
    }
    //! The first column of the first row of Sql in the test's database.
    QVariant Value(const QString& Sql, const QVariantList& Values = {}) {
        // Opens a connection of its own on every call, apart from the one the upload uses, so the
        // test reads what the upload left in the database. An empty result gives an invalid
        // QVariant, whose toInt is 0. Opening through TSubmissionsDatabase makes the schema, which
        // is why the NUL-byte test checks the tables through PlainConnection instead.
        TSubmissionsDatabase::TOptions Options;
        Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Options.Postgres = TPostgresConnection::Parse(Connection);
        TSubmissionsDatabase Db(Options);
        Db.Open();
        QSqlQuery Query = Db.Run(Sql, Values);
        return Query.next() ? Query.value(0) : QVariant();
    }
    void Configure(const std::string& Prefix, const std::string& Marker) {
        // Sets up the production section for Prefix, then points its SummaryDBConnection at the
        // test's current database. It must follow any change to Connection, as the resubmission
        // test does when it starts its second section.
        F.ConfigureProduction(Prefix, Marker);
        F.Write(Prefix + ":PRODUCTION", "SummaryDBConnection", Connection);
    }
    //! A connection of Qt's own named Name to the test's database, not opened through the program (whose
    //! opening makes the schema).
    QSqlDatabase PlainConnection(const QString& Name) const {
        // Qt keeps a connection added under Name until removeDatabase is called; the tests call it
        // only after every QSqlDatabase copy has gone out of scope. No password is set, as the
        // connection text the tests use carries none.
        QSqlDatabase Plain = QSqlDatabase::addDatabase("QPSQL", Name);
        const TPostgresConnection C = TPostgresConnection::Parse(Connection);
        Plain.setHostName(QString::fromStdString(C.Host));
        Plain.setDatabaseName(QString::fromStdString(C.DatabaseName));
        Plain.setUserName(QString::fromStdString(C.User));
        return Plain;
    }

    // Null until SetUp finds a server. The tests read its Folder, which is used as the host, and
    // its Password, which must not appear in any message.
    TPostgresTestServer* Server = nullptr;
    std::string Connection;
    TUploadFixture F;
    // The upload's status lines; tests look for a line with Has and search the whole text from All
    // for the server's password.
    TStatusLines Status;
};

} // namespace

TEST_F(UploadPostgreSQLTest, UploadsReuploadsAndResubmissionsOnPostgreSQL) {
    Configure("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    // PostgreSQL folds unquoted names to lower case, so "header" and "Header" reach the same
    // table.
    EXPECT_EQ(Value("SELECT count(*) FROM header").toInt(), 1);
    EXPECT_EQ(Value("SELECT SourceFileName FROM Header").toString(), "BRM1911.txt");
    EXPECT_EQ(Value("SELECT PeriodFrom FROM Header").toDateTime(),
              QDateTime(QDate(2019, 11, 1), QTime(0, 0)));
    // The file name is bound as a value and compared without regard to case, so a differently
    // cased name still finds the one header row.
    EXPECT_EQ(
        Value("SELECT count(*) FROM Header WHERE lower(SourceFileName) = lower(?)", {"brm1911.TXT"}).toInt(),
        1);
    EXPECT_EQ(Value("SELECT Version FROM SchemaVersion").toInt(), 1);
    // Raw-data tables keep their mixed-case names, so they are quoted; HeaderID 1 is the first
    // upload's header row.
    EXPECT_GT(Value("SELECT count(*) FROM \"c0_Errrs1920\" WHERE \"HeaderID\" = 1").toInt(), 0);
    // The expected display name is the server's folder as host, then port 5432, then the database
    // name taken from the connection text. The name starts 7 characters after "dbname=", and
    // substr takes at most 20 characters, stopping at the end of the text.
    EXPECT_TRUE(Status.Has("(CONFIG) Submissions Database: PostgreSQL \"" + Server->Folder + ":5432/" +
                           Connection.substr(Connection.find("dbname=") + 7, 20) + "\""))
        << Status.All();

    // A second sample that the upload takes as the same file is a resubmission. The checks expect
    // the new RecordId 2 with the resubmission flag set, the old id 1 in PreviousSubmissions, and
    // the raw rows of header 1 gone.
    const fs::path Touched = F.SampleBrelmFile("Again.txt", 9);
    F.Validate(Touched, "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(Value("SELECT RecordId FROM Header").toInt(), 2) << "an id is never used twice";
    EXPECT_EQ(Value("SELECT ResubmissionFlag FROM Header").toBool(), true);
    EXPECT_EQ(Value("SELECT RecordId FROM PreviousSubmissions").toInt(), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM \"c0_Errrs1920\" WHERE \"HeaderID\" = 1").toInt(), 0);

    Connection = Server->NewDatabase(); // each section has a database of its own
    Configure("Brelm2", "Brelm/RawDataBrelm2");
    const fs::path Quote = F.Folders.Root / "data" / "quote.txt";
    // The fund identifier A'B holds a single quote; it must reach both the header and the file
    // name A'B21907.txt intact. The bound value in the query below checks this.
    WriteDataFile(Quote, "FHA'B201909\r\nSRAAAA01072019000100\r\n");
    F.Validate(Quote, "Brelm2FD2021");
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(
        Value("SELECT FundIdentifier FROM Header WHERE SourceFileName = ?", {"A'B21907.txt"}).toString(),
        "A'B");
    // The server has a password, but no status line may show it.
    EXPECT_EQ(Status.All().find(Server->Password), std::string::npos);
}

TEST_F(UploadPostgreSQLTest, UnreachableLockedAndPasswordsOnPostgreSQL) {
    Configure("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    std::vector<std::string> Messages;
    // Runs one upload and returns "" on success or the error's message. The message is also kept,
    // so the end of the test can check every message for the password.
    const auto Upload = [&] {
        try {
            F.Plugin.UploadCurrentFile();
            return std::string();
        } catch (const Exception& Error) {
            Messages.push_back(Error.Message());
            return Error.Message();
        }
    };

    { // the upload lock is held by another connection
        // A plain Qt connection, so holding the lock goes through no upload code.
        QSqlDatabase Other = PlainConnection("holder");
        ASSERT_TRUE(Other.open());
        EXPECT_EQ(Upload(), "") << "the first upload makes the schema";
        QSqlQuery Lock(Other);
        // pg_advisory_xact_lock is held until its transaction ends, so it is taken inside BEGIN
        // and released by the ROLLBACK below.
        ASSERT_TRUE(Lock.exec("BEGIN"));
        Lock.prepare("SELECT pg_advisory_xact_lock(?)");
        // The key comes from the source file name, so an upload of the same file contends for it.
        Lock.addBindValue(QVariant::fromValue<qlonglong>(UploadLockKey("BRM1911.txt")));
        ASSERT_TRUE(Lock.exec());
        // Validating the second sample makes the next upload a resubmission of BRM1911.txt, which
        // needs the lock held above. The upload is expected to be refused with its message, not to
        // wait.
        F.Validate(F.SampleBrelmFile("Again.txt", 9), "BrelmFD1920");
        const std::string Locked = Upload();
        EXPECT_NE(Locked.find("is in use by another upload; nothing was written."), std::string::npos)
            << Locked;
        Lock.exec("ROLLBACK");
        Other.close();
    }
    // The named connection is removed only after Other is out of scope, so Qt does not find it
    // still in use.
    QSqlDatabase::removeDatabase("holder");
    // The refused resubmission left the first upload as it was: one header, and nothing moved to
    // PreviousSubmissions.
    EXPECT_EQ(Value("SELECT count(*) FROM Header").toInt(), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM PreviousSubmissions").toInt(), 0);

    { // the server ends the connection between two statements
        TSubmissionsDatabase::TOptions Options;
        Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Options.Postgres = TPostgresConnection::Parse(Connection);
        TSubmissionsDatabase Db(Options);
        Db.Open();
        // Gets the server process behind Db's connection; Value then ends that process from a
        // connection of its own.
        QSqlQuery Backend = Db.Run(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(Backend.next());
        Value("SELECT pg_terminate_backend(?)", {Backend.value(0)});
        try {
            // The next statement on the ended connection must raise EUploadFailed with the
            // connection-lost text. rfind with position 0 checks only that the message starts with
            // that text.
            Db.Run(QStringLiteral("SELECT count(*) FROM Header"));
            ADD_FAILURE() << "the connection still answers";
        } catch (const EUploadFailed& Error) {
            Messages.push_back(Error.Message());
            EXPECT_EQ(
                Error.Message().rfind("The connection to submissions database \"" + Db.DisplayName() +
                                          "\" was lost; what was not yet committed was not written. Check "
                                          "that the database server is running and can be reached, then "
                                          "try again (",
                                      0),
                0u)
                << Error.Message();
        }
    }

    // The host is a folder with no server in it, so opening fails. The message names that host
    // with the default port 5432 and the database x.
    F.Write("Brelm:PRODUCTION", "SummaryDBConnection",
            "host=" + (F.Folders.Root / "nosuch").string() + " dbname=x");
    EXPECT_EQ(Upload().rfind("Submissions database \"" + (F.Folders.Root / "nosuch").string() +
                                 ":5432/x\" could not be opened: ",
                             0),
              0u);
    // A connection text holding a password is refused with the fixed password-refused message.
    F.Write("Brelm:PRODUCTION", "SummaryDBConnection", Connection + " password=" + Server->Password);
    EXPECT_EQ(Upload(), cstrPASSWORD_REFUSED);
    // Every message gathered in this test, the refusals included, is checked for the password.
    for (const std::string& Message : Messages)
        EXPECT_EQ(Message.find(Server->Password), std::string::npos) << Message;
    EXPECT_EQ(Status.All().find(Server->Password), std::string::npos);
}

namespace {

//! Writes Rows into a new raw-data table "Values" of Db in one write transaction, through a staging table
//! when Staging; a failing write is rolled back and raised.
void WriteRawRows(TSubmissionsDatabase& Db, const std::vector<TRawDataColumn>& Columns,
                  const std::vector<std::vector<QVariant>>& Rows, bool Staging) {
    // The exporter writes through Db, inside the transaction begun here.
    TRawDataExporterSql Exporter(Db);
    Db.BeginWrite(1);
    try {
        std::unique_ptr<TRawDataTable> Table = Exporter.NewTable();
        Table->Columns = Columns;
        Exporter.SetTableName(*Table, "Values");
        // With staging, the same table object is renamed and created again. Values stays empty
        // while the rows go into _Values, and AppendTable copies them across after the table is
        // freed.
        Exporter.CreateTable(*Table);
        if (Staging) {
            Exporter.SetTableName(*Table, "_Values");
            Exporter.CreateTable(*Table);
        }
        // Post writes whatever Table->Row holds, so each row is set before it is posted.
        for (const std::vector<QVariant>& Row : Rows) {
            Table->Row = Row;
            Exporter.Post(*Table);
        }
        Exporter.FreeTable(Table);
        if (Staging)
            Exporter.AppendTable("_Values", "Values", Columns);
        Db.Commit();
    } catch (...) {
        Db.Rollback();
        throw;
    }
}

//! The rows of "Values" in the order of column "N", each value as text ("NULL" for null).
std::vector<std::vector<std::string>> ReadRawRows(TSubmissionsDatabase& Db,
                                                  const std::vector<TRawDataColumn>& Columns) {
    QSqlQuery Query = Db.Run(QStringLiteral("SELECT * FROM %1 ORDER BY \"N\"").arg(Db.RawTable("Values")));
    std::vector<std::vector<std::string>> Rows;
    while (Query.next()) {
        std::vector<std::string> Row;
        // Each value is turned into text by its column type, so SQLite and PostgreSQL results can
        // be compared. A double gets 17 significant digits, enough to tell any two doubles apart
        // (0.1 reads as 0.10000000000000001). Booleans become true or false, dates take ISO form,
        // and null becomes NULL, which stays apart from an empty string.
        for (int I = 0; I < static_cast<int>(Columns.size()); ++I) {
            const QVariant V = Query.value(I);
            const std::string& Type = Columns[static_cast<std::size_t>(I)].Type;
            if (V.isNull())
                Row.push_back("NULL");
            else if (Type == "double")
                Row.push_back(QString::number(V.toDouble(), 'g', 17).toStdString());
            else if (Type == "boolean")
                Row.push_back(V.toBool() ? "true" : "false");
            else if (Type == "date")
                Row.push_back(V.toDate().toString(Qt::ISODate).toStdString());
            else
                Row.push_back(V.toString().toStdString());
        }
        Rows.push_back(Row);
    }
    return Rows;
}

} // namespace

TEST_F(UploadPostgreSQLTest, RawValuesReadBackAsFromSQLiteOnPostgreSQL) {
    const std::vector<TRawDataColumn> Columns{{"N", "integer"}, {"Text", "text"}, {"D", "double"},
                                              {"B", "boolean"}, {"Day", "date"},  {"HeaderID", "integer"}};
    // Turns Windows-1252 bytes into a QString of their UTF-8 text, as a data file's text is read.
    const auto Text = [](const std::string& Win1252) {
        return QString::fromStdString(Win1252ToUtf8(Win1252));
    };
    // The rows hold values that bulk loading must carry unchanged: tabs, every kind of line break,
    // backslash sequences such as \N and \., quotes and separators, non-ASCII text, an empty text
    // beside a null one, extreme and subnormal doubles, a leap day, and the largest 64-bit integer
    // in N.
    const std::vector<std::vector<QVariant>> Rows{
        {1, Text("tab\there"), 0.1, true, "2019-11-01", 1},
        {2, Text("line\nbreak\r\nand\rreturn"), -1e300, false, "2020-02-29", 1},
        {3, Text("back\\slash \\N \\t \\."), 1.0 / 3, QVariant(), QVariant(), 1},
        {4, Text("quotes ' '' \" and ; , |"), QVariant(), true, "1899-12-30", 1},
        {5, Text("caf\xE9 \x80 \x93na\xEFve\x94 \xFF"), 5e-324, false, "2019-11-01", 1},
        {6, Text(""), 0.0, true, QVariant(), 1},
        {7, QVariant(), 123456789.125, QVariant(), "2019-11-01", 1},
        {QVariant::fromValue<qlonglong>(9223372036854775807LL), Text("\\"), 2.5, true, "2019-11-01", 1},
    };
    // The same rows are written twice: once directly and once through a staging table. Each pass
    // uses a fresh SQLite file and a fresh PostgreSQL database.
    for (const bool Staging : {false, true}) {
        TSubmissionsDatabase::TOptions Lite;
        Lite.SQLiteFile = (F.Folders.Root / (Staging ? "staging.sqlite" : "direct.sqlite")).string();
        TSubmissionsDatabase LiteDb(Lite);
        LiteDb.Open();
        WriteRawRows(LiteDb, Columns, Rows, Staging);
        TSubmissionsDatabase::TOptions Pg;
        Pg.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Pg.Postgres = TPostgresConnection::Parse(Server->NewDatabase());
        TSubmissionsDatabase PgDb(Pg);
        PgDb.Open();
        WriteRawRows(PgDb, Columns, Rows, Staging);

        // SQLite's read-back is the expected result. The spot checks first confirm it kept the
        // non-ASCII text and the backslashes, and kept the empty text apart from the null one.
        const auto Expected = ReadRawRows(LiteDb, Columns);
        ASSERT_EQ(Expected.size(), Rows.size());
        EXPECT_EQ(Expected[4][1], "caf\u00e9 \u20ac \u201cna\u00efve\u201d \u00ff");
        EXPECT_EQ(Expected[2][1], "back\\slash \\N \\t \\.");
        EXPECT_EQ(Expected[5][1], "");
        EXPECT_EQ(Expected[6][1], "NULL");
        EXPECT_EQ(ReadRawRows(PgDb, Columns), Expected) << (Staging ? "staging" : "direct");
    }
}

TEST_F(UploadPostgreSQLTest, RawRowsAreRolledBackWhenOneFailsOnPostgreSQL) {
    const std::vector<TRawDataColumn> Columns{{"N", "integer"}, {"Text", "text"}};
    std::vector<std::vector<QVariant>> Rows;
    // A thousand good rows come before the bad one, so the failure comes well inside a bulk load,
    // not on its first row.
    for (int I = 0; I < 1000; ++I)
        Rows.push_back({I, QStringLiteral("row %1 with some text to fill the batches").arg(I)});
    // Text in N, where an integer belongs, makes the write fail; the row after it must not be
    // written either.
    Rows.push_back({QStringLiteral("not a number"), QStringLiteral("bad")});
    Rows.push_back({1001, QStringLiteral("after")});
    TSubmissionsDatabase::TOptions Pg;
    Pg.Kind = TSubmissionsDatabaseKind::PostgreSQL;
    Pg.Postgres = TPostgresConnection::Parse(Connection);
    TSubmissionsDatabase Db(Pg);
    Db.Open();
    try {
        WriteRawRows(Db, Columns, Rows, false);
        ADD_FAILURE() << "a value the column does not take is refused";
    } catch (const ESubmissionsStatementFailed& Error) {
        EXPECT_NE(Error.Message().find("not a number"), std::string::npos) << Error.Message();
        // The message names the refused value and the COPY statement, which shows the rows went in
        // bulk.
        EXPECT_NE(Error.Message().find("COPY"), std::string::npos)
            << "the rows go in bulk: " << Error.Message();
    }
    // After the failure the connection is out of its transaction, and even the table created in it
    // is gone.
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_FALSE(Db.RawTableExists("Values")) << "the whole write is rolled back";
    // Removes the bad row, second from the end. The rewrite then holds rows 0 to 999 and 1001,
    // which makes 1001 rows.
    Rows.erase(Rows.end() - 2);
    WriteRawRows(Db, Columns, Rows, false);
    EXPECT_EQ(Db.ScalarInt("SELECT count(*) FROM \"Values\""), 1001) << "the connection is usable again";
}

// PostgreSQL text cannot hold a NUL byte: a file with one where the upload would write it is refused before
// anything is written, naming the place; where nothing of the line is written the upload goes ahead.
TEST_F(UploadPostgreSQLTest, ANulByteIsRefusedBeforeAnythingIsWrittenOnPostgreSQL) {
    using namespace std::string_literals;
    // Each case gives a file's text with a NUL byte, whether raw-data tables are written, and the
    // place the refusal must name.
    struct TCase {
        const char* Name;
        std::string Text;
        bool RawData;      // production (raw-data tables written) or a test database without them
        const char* Place; // empty: uploaded
    } const Cases[] = {
        {"record", "FHABC201909\r\nSRAAAA01072019000100\r\nSRA\0AA01072019000100\r\n"s, true,
         "line 3, field \"ServiceCode\""},
        {"header", "FHA\0B201909\r\nSRAAAA01072019000100\r\n"s, false, "line 1, field \"InsurerID\""},
        {"header with raw data", "FHA\0B201909\r\nSRAAAA01072019000100\r\n"s, true,
         "line 1, field \"InsurerID\""},
        {"record not written", "FHABC201909\r\nSRA\0AA01072019000100\r\n"s, false, ""},
    };
    F.Plugin.BatchMode = true;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A fresh database per case, so the check that no table exists sees only this case's
        // upload.
        Connection = Server->NewDatabase();
        if (Case.RawData) {
            Configure("Brelm2", "Brelm/RawDataBrelm2");
            // With raw data, the PRODUCTION section is selected so the upload writes the raw-data
            // tables.
            F.Plugin.SetSelectedDatabaseName("PRODUCTION");
        } else {
            // Without raw-data tables, the file goes to a test section whose SummaryDBConnection
            // points at the new database.
            F.ConfigureTest("Brelm2", false, false);
            F.Write("Brelm2:TEST", "SummaryDBConnection", Connection);
        }
        const fs::path Data = F.Folders.Root / "data" / "nul.txt";
        WriteDataFile(Data, Case.Text);
        F.Validate(Data, "Brelm2FD2021");
        std::string Message;
        try {
            F.Plugin.UploadCurrentFile();
        } catch (const EUploadFailed& Error) {
            Message = Error.Message();
        }
        // An empty Place means the NUL byte sits where nothing is written, so the upload must
        // succeed with one header row.
        if (!*Case.Place) {
            EXPECT_EQ(Message, "");
            EXPECT_EQ(Value("SELECT count(*) FROM Header").toInt(), 1);
            continue;
        }
        EXPECT_EQ(Message,
                  "The file holds a NUL byte at "s + Case.Place +
                      ", which a PostgreSQL submissions database cannot store; nothing was uploaded.");
        {
            // A plain Qt connection is used because opening through the program would make the
            // schema and hide whether the upload wrote any.
            QSqlDatabase Plain = PlainConnection("plain");
            ASSERT_TRUE(Plain.open());
            QSqlQuery Tables(Plain);
            ASSERT_TRUE(Tables.exec("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"));
            ASSERT_TRUE(Tables.next());
            EXPECT_EQ(Tables.value(0).toInt(), 0) << "not even the schema is written";
        }
        // Removed only after Plain has gone out of scope.
        QSqlDatabase::removeDatabase("plain");
        if (Case.RawData) {
            // With raw data, a refused file must also leave the production raw-data folder empty.
            EXPECT_TRUE(fs::is_empty(F.Production / "Brelm/RawDataBrelm2")) << "nothing is filed";
        }
    }
}
