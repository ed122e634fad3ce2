// The submissions database: an SQLite file by default, a PostgreSQL database when a connection is configured;
// one code for both, with every value bound.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

//! The two kinds of submissions database.
enum class TSubmissionsDatabaseKind { SQLite, PostgreSQL };

//! How a failed statement or connection is reported.
enum class TDatabaseFailure { CannotOpen, Locked, Full, Other, ConnectionLost, MissingTable };

//! A PostgreSQL connection read from a libpq keyword list ("host=db port=5432 dbname=s user=v").
struct TPostgresConnection {
    std::string Host;                                         //!< host name or socket folder
    std::string Port;                                         //!< port
    std::string DatabaseName;                                 //!< database
    std::string User;                                         //!< user
    std::vector<std::pair<std::string, std::string>> Options; //!< the other keywords, for the driver

    //! Reads Text by the libpq rules; refuses a password and values the driver could not pass on.
    static TPostgresConnection Parse(const std::string& Text);
    //! What may be shown of the connection: host, port and database only.
    std::string DisplayName() const;
    //! The driver's connect options ("k=v;k=v"), with sslmode and connect_timeout defaults.
    std::string DriverOptions() const;
};

//! The refusal of a password in the connection text.
inline constexpr const char* cstrPASSWORD_REFUSED =
    "Passwords are not kept in UploadSettings.xml; use ~/.pgpass (mode 0600) or PGPASSFILE";

//! The kind of a driver error: SQLite result codes, PostgreSQL SQLSTATE; the driver's Text tells what
//! the codes do not (a missing SQLite table, a PostgreSQL connection closed without a code).
TDatabaseFailure ClassifyDatabaseError(TSubmissionsDatabaseKind Kind, const QString& NativeCode,
                                       QSqlError::ErrorType Type, const QString& Text = {});
//! Text with every "password=..." removed.
std::string RemovePasswords(const std::string& Text);
//! A 64-bit FNV-1a hash of the lower-cased text (the key of the upload lock).
std::int64_t UploadLockKey(const std::string& Text);

//! One connection to a submissions database, with its raw-data tables.
class TSubmissionsDatabase {
public:
    //! How to reach the database.
    struct TOptions {
        TSubmissionsDatabaseKind Kind = TSubmissionsDatabaseKind::SQLite;
        std::string SQLiteFile;       //!< the submissions file (SQLite)
        std::string RawDataFile;      //!< the raw-data file attached as "raw" (SQLite); '' for none
        TPostgresConnection Postgres; //!< the connection (PostgreSQL)
        int TimeoutMs = 30000;        //!< busy and lock timeout
        int SQLiteMaxPageCount = 0;   //!< a page limit of the files (tests); 0 for none
        bool ReadOnly = false;        //!< open without creating or writing
    };

    //! The current schema version.
    static constexpr int cintSCHEMA_VERSION = 1;

    explicit TSubmissionsDatabase(TOptions Options);
    //! Closes the connection and removes it from the driver's list.
    ~TSubmissionsDatabase();
    TSubmissionsDatabase(const TSubmissionsDatabase&) = delete;
    TSubmissionsDatabase& operator=(const TSubmissionsDatabase&) = delete;

    //! Opens the connection unless it is open; creates the schema when the database has no tables; refuses a
    //! newer schema. Raises EUploadFailed with the message of the failure.
    void Open();
    //! True once Open succeeded.
    bool IsOpen() const noexcept { return FOpen; }
    //! The kind of database.
    TSubmissionsDatabaseKind Kind() const noexcept { return FOptions.Kind; }
    //! The file path or host:port/database.
    const std::string& DisplayName() const noexcept { return FDisplayName; }

    //! Prepares Sql, binds Values in order and runs it; raises EUploadFailed (or
    //! ESubmissionsStatementFailed).
    QSqlQuery Run(const QString& Sql, const QVariantList& Values = {});
    //! A prepared statement to be run many times with RunPrepared.
    QSqlQuery Prepare(const QString& Sql);
    //! Binds Values to a prepared statement and runs it.
    void RunPrepared(QSqlQuery& Query, const QVariantList& Values);
    //! The first column of the first row of Sql as an integer (0 without rows).
    std::int64_t ScalarInt(const QString& Sql, const QVariantList& Values = {});

    //! Starts the write transaction of an upload; with PostgreSQL it takes the upload lock of LockKey.
    void BeginWrite(std::int64_t LockKey);
    //! Starts a transaction without the upload lock.
    void Begin();
    //! Commits the transaction.
    void Commit();
    //! Rolls the transaction back; never raises.
    void Rollback() noexcept;
    //! True while a transaction is open.
    bool InTransaction() const noexcept { return FInTransaction; }

    //! The bound value of a date-time of this kind of database.
    QVariant DateTimeValue(const QDateTime& Value) const;
    //! The bound value of a date.
    QVariant DateValue(const QDate& Value) const;
    //! The bound value of a time of day.
    QVariant TimeValue(const QTime& Value) const;
    //! The bound value of a yes/no.
    QVariant BoolValue(bool Value) const;
    //! A date-time read back from a row.
    static QDateTime ReadDateTime(const QVariant& Value);

    //! The SQL name of raw-data table Name (quoted; in the attached file for SQLite).
    QString RawTable(const std::string& Name) const;
    //! True when raw-data table Name exists.
    bool RawTableExists(const std::string& Name);
    //! The SQL type of a raw-data column: "text", "integer", "date", "time", "double", "boolean".
    QString SqlType(const std::string& Type) const;

    //! Raises the error of a failed statement or connection.
    [[noreturn]] void Raise(const QSqlError& Error) const;
    //! Quotes an identifier, doubling its quotes.
    static QString QuoteName(const std::string& Name);
    //! The Qt connection.
    QSqlDatabase Connection() const { return QSqlDatabase::database(FConnectionName, false); }

private:
    void OpenSQLite();
    void OpenPostgres();
    void CheckSchema();
    void CreateSchema();
    void CreateJournalTable();

    TOptions FOptions;
    QString FConnectionName;  // unique per object
    std::string FDisplayName; // path or host:port/database
    bool FOpen = false;
    bool FInTransaction = false;
};
