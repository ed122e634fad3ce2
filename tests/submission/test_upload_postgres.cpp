// The upload on a private PostgreSQL server: the same commands, the schema, bound values, resubmissions and
// what an unreachable or locked database leaves behind; passwords never show.
#include "postgres_test_server.h"
#include "upload_test_support.h"

#include "submission/unitUploadExceptions.h"
#include "validation/unitValidatedDataFile.h"

using namespace uploadtest;

namespace {

class UploadPostgreSQLTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server = TPostgresTestServer::Instance();
        if (!Server)
            GTEST_SKIP() << TPostgresTestServer::SkipReason();
        Connection = Server->NewDatabase();
    }
    //! The first column of the first row of Sql in the test's database.
    QVariant Value(const QString& Sql, const QVariantList& Values = {}) {
        TSubmissionsDatabase::TOptions Options;
        Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Options.Postgres = TPostgresConnection::Parse(Connection);
        TSubmissionsDatabase Db(Options);
        Db.Open();
        QSqlQuery Query = Db.Run(Sql, Values);
        return Query.next() ? Query.value(0) : QVariant();
    }
    void Configure(const std::string& Prefix, const std::string& Marker) {
        F.ConfigureProduction(Prefix, Marker);
        F.Write(Prefix + ":PRODUCTION", "SummaryDBConnection", Connection);
    }

    TPostgresTestServer* Server = nullptr;
    std::string Connection;
    TUploadFixture F;
    TStatusLines Status;
};

} // namespace

TEST_F(UploadPostgreSQLTest, UploadsReuploadsAndResubmissionsOnPostgreSQL) {
    Configure("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(Value("SELECT count(*) FROM header").toInt(), 1);
    EXPECT_EQ(Value("SELECT SourceFileName FROM Header").toString(), "BRM1911.txt");
    EXPECT_EQ(Value("SELECT PeriodFrom FROM Header").toDateTime(),
              QDateTime(QDate(2019, 11, 1), QTime(0, 0)));
    EXPECT_EQ(
        Value("SELECT count(*) FROM Header WHERE lower(SourceFileName) = lower(?)", {"brm1911.TXT"}).toInt(),
        1);
    EXPECT_EQ(Value("SELECT Version FROM SchemaVersion").toInt(), 1);
    EXPECT_GT(Value("SELECT count(*) FROM \"c0_Errrs1920\" WHERE \"HeaderID\" = 1").toInt(), 0);
    EXPECT_TRUE(Status.Has("(CONFIG) Submissions Database: PostgreSQL \"" + Server->Folder + ":5432/" +
                           Connection.substr(Connection.find("dbname=") + 7, 20) + "\""))
        << Status.All();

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
    WriteDataFile(Quote, "FHA'B201909\r\nSRAAAA01072019000100\r\n");
    F.Validate(Quote, "Brelm2FD2021");
    F.Plugin.UploadCurrentFile();
    EXPECT_EQ(
        Value("SELECT FundIdentifier FROM Header WHERE SourceFileName = ?", {"A'B21907.txt"}).toString(),
        "A'B");
    EXPECT_EQ(Status.All().find(Server->Password), std::string::npos);
}

TEST_F(UploadPostgreSQLTest, UnreachableLockedAndPasswordsOnPostgreSQL) {
    Configure("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    std::vector<std::string> Messages;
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
        QSqlDatabase Other = QSqlDatabase::addDatabase("QPSQL", "holder");
        const TPostgresConnection C = TPostgresConnection::Parse(Connection);
        Other.setHostName(QString::fromStdString(C.Host));
        Other.setDatabaseName(QString::fromStdString(C.DatabaseName));
        Other.setUserName(QString::fromStdString(C.User));
        ASSERT_TRUE(Other.open());
        EXPECT_EQ(Upload(), "") << "the first upload makes the schema";
        QSqlQuery Lock(Other);
        ASSERT_TRUE(Lock.exec("BEGIN"));
        Lock.prepare("SELECT pg_advisory_xact_lock(?)");
        Lock.addBindValue(QVariant::fromValue<qlonglong>(UploadLockKey("BRM1911.txt")));
        ASSERT_TRUE(Lock.exec());
        F.Validate(F.SampleBrelmFile("Again.txt", 9), "BrelmFD1920");
        const std::string Locked = Upload();
        EXPECT_NE(Locked.find("is in use by another upload; nothing was written."), std::string::npos)
            << Locked;
        Lock.exec("ROLLBACK");
        Other.close();
    }
    QSqlDatabase::removeDatabase("holder");
    EXPECT_EQ(Value("SELECT count(*) FROM Header").toInt(), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM PreviousSubmissions").toInt(), 0);

    { // the server ends the connection between two statements
        TSubmissionsDatabase::TOptions Options;
        Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Options.Postgres = TPostgresConnection::Parse(Connection);
        TSubmissionsDatabase Db(Options);
        Db.Open();
        QSqlQuery Backend = Db.Run(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(Backend.next());
        Value("SELECT pg_terminate_backend(?)", {Backend.value(0)});
        try {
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

    F.Write("Brelm:PRODUCTION", "SummaryDBConnection",
            "host=" + (F.Folders.Root / "nosuch").string() + " dbname=x");
    EXPECT_EQ(Upload().rfind("Submissions database \"" + (F.Folders.Root / "nosuch").string() +
                                 ":5432/x\" could not be opened: ",
                             0),
              0u);
    F.Write("Brelm:PRODUCTION", "SummaryDBConnection", Connection + " password=" + Server->Password);
    EXPECT_EQ(Upload(), cstrPASSWORD_REFUSED);
    for (const std::string& Message : Messages)
        EXPECT_EQ(Message.find(Server->Password), std::string::npos) << Message;
    EXPECT_EQ(Status.All().find(Server->Password), std::string::npos);
}
