// The raw-data export of an upload into SQLite and PostgreSQL beside plain SQLite inserts: a generated
// BrelmFD1920 file of 100,000 episodes (or the count given) is validated, then its records and findings are
// exported as a production upload into a new SQLite database (directly, and through staging tables); the
// baseline inserts the same rows, read back beforehand, with one prepared statement per table in one
// transaction through the SQLite C API. The same export then goes into a new database of a private PostgreSQL
// server (the tests' throwaway cluster, writing through to the disk as SQLite does); without the server
// binaries only SQLite is measured.
#include "BenchTiming.h"
#include "BrelmFD1920Generator.h"
#include "foundation/unitPerformanceOptions.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "postgres_test_server.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "submission/unitRawDataExporterSql.h"
#include "submission/unitSubmissionsDatabase.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitRulesCache.h"
#include "validation/unitValidatedDataFile.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One value read from a table cell: Type holds the SQLite storage class, Integer is filled only
// for SQLITE_INTEGER, and Text holds the text form of every other non-null value (float, text or
// blob alike).
struct TCell {
    int Type = SQLITE_NULL;
    sqlite3_int64 Integer = 0;
    std::string Text;
};

// One table of the raw-data database: its name and CREATE statement as sqlite_master gives them,
// its column count, and every row in the order SELECT * returned them.
struct TTable {
    std::string Name, Create;
    int Columns = 0;
    std::vector<std::vector<TCell>> Rows;
};

// SQLITE_DONE and SQLITE_ROW count as success too, so the same check can wrap sqlite3_step as well
// as open, prepare and exec; the message is taken from Db's last error.
void Check(int Code, sqlite3* Db) {
    if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(Db));
}

// Loads every table of File into memory, so the baseline can insert exactly the rows the export
// wrote without reading them back during its own timing.
std::vector<TTable> ReadTables(const std::string& File) {
    sqlite3* Db = nullptr;
    Check(sqlite3_open(File.c_str(), &Db), Db);
    std::vector<TTable> Tables;
    sqlite3_stmt* List = nullptr;
    Check(sqlite3_prepare_v2(Db, "SELECT name, sql FROM sqlite_master WHERE type = 'table'", -1, &List,
                             nullptr),
          Db);
    // The names and CREATE statements are gathered first and the list statement is finalized
    // before any table is read.
    while (sqlite3_step(List) == SQLITE_ROW)
        Tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(List, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(List, 1)),
                          0,
                          {}});
    sqlite3_finalize(List);
    for (TTable& Table : Tables) {
        sqlite3_stmt* Rows = nullptr;
        Check(sqlite3_prepare_v2(Db, ("SELECT * FROM \"" + Table.Name + "\"").c_str(), -1, &Rows, nullptr),
              Db);
        // The column count comes from the prepared SELECT *, so it is known even for a table with
        // no rows.
        Table.Columns = sqlite3_column_count(Rows);
        while (sqlite3_step(Rows) == SQLITE_ROW) {
            std::vector<TCell> Row(static_cast<std::size_t>(Table.Columns));
            for (int C = 0; C < Table.Columns; ++C) {
                TCell& Cell = Row[static_cast<std::size_t>(C)];
                Cell.Type = sqlite3_column_type(Rows, C);
                // Only integers keep their native value; any other non-null value is read through
                // sqlite3_column_text, so the baseline later binds floats and blobs as text.
                if (Cell.Type == SQLITE_INTEGER)
                    Cell.Integer = sqlite3_column_int64(Rows, C);
                else if (Cell.Type != SQLITE_NULL)
                    Cell.Text = reinterpret_cast<const char*>(sqlite3_column_text(Rows, C));
            }
            Table.Rows.push_back(std::move(Row));
        }
        sqlite3_finalize(Rows);
    }
    sqlite3_close(Db);
    return Tables;
}

// Recreates the tables in File and inserts all rows; returns the seconds of the insert transaction
// alone, and RowCount := the number of rows inserted over all tables.
double InsertPlain(const std::vector<TTable>& Tables, const std::string& File, std::size_t& RowCount) {
    sqlite3* Db = nullptr;
    Check(sqlite3_open(File.c_str(), &Db), Db);
    // Rollback journal and full sync, so the baseline writes through to the disk as the export's
    // databases do; the result of this exec is not checked.
    sqlite3_exec(Db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    for (const TTable& Table : Tables)
        Check(sqlite3_exec(Db, Table.Create.c_str(), nullptr, nullptr, nullptr), Db);
    // The CREATE statements run before Start, so only the inserts and the commit are timed.
    RowCount = 0;
    const auto Start = std::chrono::steady_clock::now();
    // One immediate transaction holds the write lock for every table, so the rows cost a single
    // commit instead of one per row.
    Check(sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), Db);
    for (const TTable& Table : Tables) {
        // The statement has one placeholder per column, e.g. three columns give INSERT INTO "T"
        // VALUES (?, ?, ?).
        std::string Sql = "INSERT INTO \"" + Table.Name + "\" VALUES (";
        for (int C = 0; C < Table.Columns; ++C)
            Sql += C ? ", ?" : "?";
        sqlite3_stmt* Insert = nullptr;
        Check(sqlite3_prepare_v2(Db, (Sql + ")").c_str(), -1, &Insert, nullptr), Db);
        for (const std::vector<TCell>& Row : Table.Rows) {
            for (int C = 0; C < Table.Columns; ++C) {
                const TCell& Cell = Row[static_cast<std::size_t>(C)];
                // Every column is bound again for each row, so reset without clearing the bindings
                // leaves no value from the previous row.
                if (Cell.Type == SQLITE_NULL)
                    sqlite3_bind_null(Insert, C + 1);
                else if (Cell.Type == SQLITE_INTEGER)
                    sqlite3_bind_int64(Insert, C + 1, Cell.Integer);
                else
                    sqlite3_bind_text(Insert, C + 1, Cell.Text.data(), static_cast<int>(Cell.Text.size()),
                                      SQLITE_STATIC);
            }
            Check(sqlite3_step(Insert), Db);
            sqlite3_reset(Insert);
            ++RowCount;
        }
        sqlite3_finalize(Insert);
    }
    Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
    // The clock stops right after COMMIT; closing the connection is not timed.
    const double Time = SecondsSince(Start);
    sqlite3_close(Db);
    return Time;
}

//! Exports File as an upload into the database of Options; the seconds of the one write transaction.
double Export(TValidatedDataFile& File, const TSubmissionsDatabase::TOptions& Options, bool Staging) {
    // The database is opened before the clock starts, so only the write transaction is measured.
    TSubmissionsDatabase Db(Options);
    Db.Open();
    TRawDataExporterSql Exporter(Db);
    Exporter.UseStagingTables = Staging;
    // Without staging tables the exporter writes to tables named with the prefix c0_ and the
    // suffix 1920; with staging both are empty.
    Exporter.TablePrefix = Staging ? "" : "c0_";
    Exporter.TableSuffix = Staging ? "" : "1920";
    std::vector<TRawDataset*> Datasets;
    for (int I = 0; I < File.RawData()->Datasets().GetCount(); ++I)
        Datasets.push_back(File.RawData()->Datasets().GetItem(I));
    const auto Start = std::chrono::steady_clock::now();
    // Findings and records go into one write transaction, and the commit is inside the timed span.
    Db.BeginWrite(0);
    Exporter.ExportErrors(1, File.GetErrors());
    Exporter.ExportRecords(1, File.DataCollection().Code, Datasets);
    Db.Commit();
    return SecondsSince(Start);
}

double ExportToSQLite(TValidatedDataFile& File, const fs::path& Folder, bool Staging) {
    fs::create_directories(Folder);
    TSubmissionsDatabase::TOptions Options;
    // Submissions and raw data go to two files; ReadTables later reads RawData.sqlite from the
    // same folder.
    Options.SQLiteFile = (Folder / "Submissions.sqlite").string();
    Options.RawDataFile = (Folder / "RawData.sqlite").string();
    return Export(File, Options, Staging);
}

//! Exports File into a new database of Server; Rows := the rows of Tables found there afterwards.
double ExportToPostgreSQL(TValidatedDataFile& File, uploadtest::TPostgresTestServer& Server, bool Staging,
                          const std::vector<TTable>& Tables, std::size_t& Rows) {
    TSubmissionsDatabase::TOptions Options;
    Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
    // Each call gets a new database from the server, so the direct and the staging export never
    // meet existing tables.
    Options.Postgres = TPostgresConnection::Parse(Server.NewDatabase());
    const double Time = Export(File, Options, Staging);
    // A second connection, opened after the export's own is gone, counts what the server holds.
    TSubmissionsDatabase Db(Options);
    Db.Open();
    Rows = 0;
    for (const TTable& Table : Tables)
        Rows += static_cast<std::size_t>(Db.ScalarInt("SELECT count(*) FROM " + Db.RawTable(Table.Name)));
    return Time;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication Application(argc, argv);
    // Without an argument 100,000 episodes are written; a non-numeric argument gives 0.
    const std::int64_t Episodes = argc > 1 ? std::atoll(argv[1]) : 100000;
    const fs::path Folder = MakeBenchFolder("valdrix-bench");
    if (Folder.empty())
        return 1;
    ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
    int Result = 0;
    try {
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        const fs::path Built = fs::path(VALDRIX_BINARY_DIR) / "bin" / "MetaData";
        const fs::path Source = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";
        TPlyxValidationSystem System{std::vector<std::string>{}};
        System.InitializeWithMetadataPath(
            (fs::exists(Built / "Brelm" / "BrelmFD1920") ? Built : Source).string());
        InstallProcessFile(&System);
        TRawDataCollectionValdrix& Collection = *System.DataCollections()->FindByCode("BrelmFD1920");
        const std::string File = (Folder / "BrelmFD1920.txt").string();
        TBrelmFD1920Generator Generator(*Collection.RecordSpecs, 20191101, 0.02);
        Generator.Write(File, Episodes);
        System.ProcessFile(File, Collection);
        TValidatedDataFile& Validated = *System.CurrentFile();
        // Set before Instance fetches the server, so the cluster it gives writes through to the
        // disk as the SQLite runs do.
        uploadtest::TPostgresTestServer::Durable() = true;
        uploadtest::TPostgresTestServer* Server = uploadtest::TPostgresTestServer::Instance();
        // Without a server the PostgreSQL columns are left out of the header and of every row.
        if (!Server)
            std::printf("PostgreSQL not measured: %s\n",
                        uploadtest::TPostgresTestServer::SkipReason().c_str());
        std::printf("%-10s %-8s %10s %9s %11s %9s %11s %7s", "episodes", "tables", "rows", "sqlite s",
                    "rows/s", "plain s", "rows/s", "ratio");
        if (Server)
            std::printf(" %9s %11s %9s", "pgsql s", "rows/s", "pg/lite");
        std::printf("\n");
        // Direct export first, then through staging tables, each in a folder of its own.
        for (const bool Staging : {false, true}) {
            const fs::path Target = Folder / (Staging ? "staging" : "direct");
            const double Upload = ExportToSQLite(Validated, Target, Staging);
            // The rows the export just wrote become the input of the baseline and the list of
            // tables counted on PostgreSQL.
            std::vector<TTable> Tables = ReadTables((Target / "RawData.sqlite").string());
            // Tables whose names begin with an underscore are left out of both the baseline and
            // the PostgreSQL count.
            std::erase_if(Tables, [](const TTable& T) { return !T.Name.empty() && T.Name[0] == '_'; });
            std::size_t Rows = 0;
            const double Plain = InsertPlain(Tables, (Target / "Plain.sqlite").string(), Rows);
            // The ratio is export time over baseline time; e.g. 3.0 s for the export and 1.5 s for
            // the plain inserts print 2.00.
            std::printf("%-10lld %-8s %10zu %9.3f %11.0f %9.3f %11.0f %7.2f",
                        static_cast<long long>(Episodes), Staging ? "staging" : "direct", Rows, Upload,
                        Rows / Upload, Plain, Rows / Plain, Upload / Plain);
            if (Server) {
                std::size_t PgRows = 0;
                const double Pg = ExportToPostgreSQL(Validated, *Server, Staging, Tables, PgRows);
                std::printf(" %9.3f %11.0f %9.2f", Pg, PgRows / Pg, Pg / Upload);
                // A differing count is noted beside the row instead of ending the run.
                if (PgRows != Rows)
                    std::printf("  (PostgreSQL holds %zu rows)", PgRows);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        System.CloseFile();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Result = 1;
    }
    // Cleanup runs whether or not the try block threw; a failure to remove the folder is ignored
    // and does not change Result.
    RulesCache().Clear();
    ValidationRunFactory = nullptr;
    std::error_code Error;
    fs::remove_all(Folder, Error);
    return Result;
}
