/*
 * Opens and prepares the submissions database and wraps the Qt SQL calls the upload code makes on
 * it. The database is either a SQLite file, with an optional raw-data file attached as "raw", or a
 * PostgreSQL server described by a key=value connection text. Open picks the driver, then
 * CheckSchema either builds the fixed tables from SchemaTables in an empty database or checks its
 * SchemaVersion table, and adds UploadJournal unless read-only. Every statement passes through Run
 * or Prepare/RunPrepared, and their failures go to Raise, which classifies the driver error and
 * throws. Begin/BeginWrite, Commit and Rollback keep FInTransaction in step with the session, so
 * the destructor can roll back an unfinished transaction.
 */
#include "submission/unitSubmissionsDatabase.h"

#include "submission/unitUploadExceptions.h"

#include <QAtomicInteger>
#include <QRegularExpression>

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Replaces the first "%s" in Template with A and every later one with B, and copies any other
// character, including a lone "%". For example, Format("\"%s\" (%s)", "x.db", "busy") gives
// "\"x.db\" (busy)".
std::string Format(const char* Template, const std::string& A, const std::string& B = {}) {
    std::string Out;
    bool First = true;
    for (const char* P = Template; *P; ++P) {
        if (P[0] == '%' && P[1] == 's') {
            Out += First ? A : B;
            First = false;
            // This step and the loop's own ++P together skip both characters of "%s".
            ++P;
        } else {
            Out += *P;
        }
    }
    return Out;
}

// These are the hosts for which DriverOptions adds no sslmode=verify-full: an empty host, a host
// starting with "/" (which libpq takes as a Unix-domain socket directory), and the usual loopback
// names.
bool IsLoopbackHost(const std::string& Host) {
    return Host.empty() || Host.front() == '/' || Host == "localhost" || Host == "127.0.0.1" || Host == "::1";
}

// Column kinds of the fixed tables.
enum TColumnKind { ckCounter, ckKey, ckInteger, ckText, ckTextNoCase, ckYesNo, ckDateTime, ckMemo };

struct TColumn {
    const char* Name;
    TColumnKind Kind;
};

// Describes one fixed table as CreateSchema writes it: its columns in order, plus a table-level
// primary key list, or "" when a ckCounter or ckKey column declares the key itself.
struct TTable {
    const char* Name;
    std::vector<TColumn> Columns;
    const char* PrimaryKey; // "" when a column carries it
};

// Gives the column list shared by Header and PreviousSubmissions. With Previous true, RecordId is
// a plain integer key, so its values come from the inserting statement instead of being generated.
std::vector<TColumn> HeaderColumns(bool Previous) {
    return {{"RecordId", Previous ? ckKey : ckCounter},
            {"ProviderNumber", ckTextNoCase},
            {"FundIdentifier", ckTextNoCase},
            {"ReferenceNumber", ckText},
            {"DatePrepared", ckDateTime},
            {"NumberOfRecords", ckInteger},
            {"TestFlag", ckText},
            {"ResubmissionFlag", ckYesNo},
            {"PeriodFrom", ckDateTime},
            {"PeriodTo", ckDateTime},
            {"BrelmVersion", ckText},
            {"ICDEdition", ckText},
            {"ReportingMonth", ckInteger},
            {"SourceFileName", ckTextNoCase},
            {"ErrorRecordCount", ckInteger},
            {"ErrorTotalCount", ckInteger},
            {"RejectByAssocErrorsCount", ckInteger},
            {"WarningRecordCount", ckInteger},
            {"WarningTotalCount", ckInteger},
            {"RejectRecordCount", ckInteger},
            {"UnIdentifiedRecordCount", ckInteger},
            {"RecordCreated", ckDateTime},
            {"RecordUpdated", ckDateTime},
            {"ValdrixDataColl", ckTextNoCase},
            {"ValdrixVersionNumber", ckText},
            {"MetadataVersionNumber", ckText},
            {"DestinationFolderPath", ckText},
            {"Uploaded", ckYesNo},
            {"SourceFileDateTime", ckDateTime}};
}

// Lists the tables CreateSchema makes, in this order. Header and PreviousSubmissions get their key
// from RecordId, and the others get it from their PrimaryKey list.
std::vector<TTable> SchemaTables() {
    return {
        {"Header", HeaderColumns(false), ""},
        {"Contacts",
         {{"Provider", ckTextNoCase},
          {"Contact", ckText},
          {"Hospital", ckText},
          {"Address", ckText},
          {"Suburb", ckText},
          {"StatePC", ckText},
          {"Email", ckText},
          {"HospitalType", ckText},
          {"State", ckText}},
         "Provider"},
        {"ErrorSummaryByRecordType",
         {{"HeaderID", ckInteger},
          {"RecordType", ckTextNoCase},
          {"TotalRecords", ckInteger},
          {"ErrorRecords", ckInteger},
          {"WarningRecords", ckInteger},
          {"RejectByAssocRecords", ckInteger}},
         "HeaderID, RecordType"},
        {"ErrorCounts",
         {{"HeaderID", ckInteger},
          {"ErrorCode", ckTextNoCase},
          {"ErrorCount", ckInteger},
          {"IsError", ckYesNo}},
         "HeaderID, ErrorCode"},
        {"PreviousSubmissions", HeaderColumns(true), ""},
        {"Comments",
         {{"HeaderID", ckInteger}, {"DateAdded", ckDateTime}, {"Comment", ckMemo}},
         "HeaderID, DateAdded"},
    };
}

// Maps a column kind to the SQL type for each backend. For example, ckYesNo gives "integer" on
// SQLite and "boolean" on PostgreSQL, and only SQLite gets COLLATE NOCASE for ckTextNoCase.
QString ColumnType(TSubmissionsDatabaseKind Kind, TColumnKind Column) {
    const bool Lite = Kind == TSubmissionsDatabaseKind::SQLite;
    switch (Column) {
    case ckCounter:
        return Lite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                    : "integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    case ckKey:
        return "integer PRIMARY KEY";
    case ckInteger:
        return "integer";
    case ckText:
    case ckMemo:
        return "text";
    case ckTextNoCase:
        return Lite ? "text COLLATE NOCASE" : "text";
    case ckYesNo:
        return Lite ? "integer" : "boolean";
    case ckDateTime:
        return Lite ? "text" : "timestamp";
    }
    // Reached only with a value outside the enum, since every case above returns.
    return "text";
}

// Numbers the instances so that each TSubmissionsDatabase gets its own Qt connection name; the
// atomic increment keeps the names distinct even when instances are built concurrently.
QAtomicInteger<quint64> gConnectionCounter;

} // namespace

// ---- connection text
// ---------------------------------------------------------------------------------------

TPostgresConnection TPostgresConnection::Parse(const std::string& Text) {
    // Parses blank-separated key=value pairs. A value is either single-quoted, where a backslash
    // takes the next character literally and a quote ends it, or bare, ending at the next blank.
    // For example, "host=db1 dbname='my db' sslmode=require" gives Host "db1", DatabaseName "my
    // db" and Options {sslmode, require}.
    TPostgresConnection Result;
    std::size_t P = 0;
    const auto SkipBlanks = [&] {
        while (P < Text.size() && std::isspace(static_cast<unsigned char>(Text[P])))
            ++P;
    };
    while (true) {
        SkipBlanks();
        if (P >= Text.size())
            break;
        std::string Key;
        // The key ends at "=" or a blank, so "host = x" is accepted as well as "host=x".
        while (P < Text.size() && Text[P] != '=' && !std::isspace(static_cast<unsigned char>(Text[P])))
            Key += Text[P++];
        SkipBlanks();
        if (P >= Text.size() || Text[P] != '=')
            throw EUploadFailed("Invalid SummaryDBConnection: \"=\" expected after \"" + Key + "\"");
        ++P;
        SkipBlanks();
        std::string Value;
        if (P < Text.size() && Text[P] == '\'') {
            ++P;
            bool Closed = false;
            while (P < Text.size()) {
                // A backslash takes the next character as it is, so 'it\'s' yields it's.
                if (Text[P] == '\\' && P + 1 < Text.size()) {
                    Value += Text[P + 1];
                    P += 2;
                } else if (Text[P] == '\'') {
                    ++P;
                    Closed = true;
                    break;
                } else {
                    Value += Text[P++];
                }
            }
            if (!Closed)
                throw EUploadFailed("Invalid SummaryDBConnection: unterminated quoted value of \"" + Key +
                                    "\"");
        } else {
            while (P < Text.size() && !std::isspace(static_cast<unsigned char>(Text[P]))) {
                if (Text[P] == '\\' && P + 1 < Text.size())
                    ++P;
                Value += Text[P++];
            }
        }
        // Keys are matched case-insensitively and kept lower-case in Options.
        std::string Lower;
        for (char C : Key)
            Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        // A password key is refused outright, whatever its value, so no password is ever held in
        // the result.
        if (Lower == "password")
            throw EUploadFailed(cstrPASSWORD_REFUSED);
        if (Lower == "host")
            Result.Host = Value;
        else if (Lower == "port")
            Result.Port = Value;
        else if (Lower == "dbname")
            Result.DatabaseName = Value;
        else if (Lower == "user")
            Result.User = Value;
        else {
            // DriverOptions joins the other keys with ";" for the Qt driver, so a value with a
            // blank, quote, backslash or ";" could not be written there unambiguously and is
            // refused here.
            for (char C : Value)
                if (std::isspace(static_cast<unsigned char>(C)) || C == ';' || C == '\'' || C == '\\')
                    throw EUploadFailed("Invalid SummaryDBConnection: the value of \"" + Key +
                                        "\" may not contain blanks, quotes, backslashes or \";\"");
            Result.Options.emplace_back(Lower, Value);
        }
    }
    // The port must be digits only, so that OpenPostgres's std::stoi reads a number; an empty port
    // leaves the driver's default.
    if (!Result.Port.empty() && Result.Port.find_first_not_of("0123456789") != std::string::npos)
        throw EUploadFailed("Invalid SummaryDBConnection: port \"" + Result.Port + "\" is not a number");
    return Result;
}

// Names the server in messages as host:port/dbname, filling in "localhost" and 5432 when they are
// empty; for example, Host "" and DatabaseName "subs" give "localhost:5432/subs".
std::string TPostgresConnection::DisplayName() const {
    return (Host.empty() ? std::string("localhost") : Host) + ":" +
           (Port.empty() ? std::string("5432") : Port) + "/" + DatabaseName;
}

// Joins Options as key=value;key=value for QSqlDatabase::setConnectOptions. It adds two defaults
// unless the text set them: sslmode=verify-full for a non-loopback host, and connect_timeout=10.
// For Host "db1" and Options {application_name=x}, the result is
// "application_name=x;sslmode=verify-full;connect_timeout=10".
std::string TPostgresConnection::DriverOptions() const {
    bool HasSsl = false, HasTimeout = false;
    std::string Out;
    for (const auto& [Key, Value] : Options) {
        HasSsl = HasSsl || Key == "sslmode";
        HasTimeout = HasTimeout || Key == "connect_timeout";
        Out += (Out.empty() ? "" : ";") + Key + "=" + Value;
    }
    if (!HasSsl && !IsLoopbackHost(Host))
        Out += std::string(Out.empty() ? "" : ";") + "sslmode=verify-full";
    if (!HasTimeout)
        Out += std::string(Out.empty() ? "" : ";") + "connect_timeout=10";
    return Out;
}

// ---- errors
// ------------------------------------------------------------------------------------------------

TDatabaseFailure ClassifyDatabaseError(TSubmissionsDatabaseKind Kind, const QString& NativeCode,
                                       QSqlError::ErrorType Type, const QString& Text) {
    if (Kind == TSubmissionsDatabaseKind::SQLite) {
        bool Ok = false;
        // Masking to the low byte reduces an extended result code to its primary code; for
        // example, 261 & 0xFF = 5, which counts as Locked.
        const int Code = NativeCode.toInt(&Ok) & 0xFF;
        if (Ok) {
            if (Code == 5 || Code == 6) // SQLITE_BUSY, SQLITE_LOCKED
                return TDatabaseFailure::Locked;
            if (Code == 13) // SQLITE_FULL
                return TDatabaseFailure::Full;
            if (Code == 14 || Code == 26 || Code == 23) // SQLITE_CANTOPEN, SQLITE_NOTADB, SQLITE_AUTH
                return TDatabaseFailure::CannotOpen;
            // A generic SQL error counts as a missing table only when the message text says so.
            if (Code == 1 && (Text.contains(QStringLiteral("no such table")) ||
                              Text.contains(QStringLiteral("no such column"))))
                return TDatabaseFailure::MissingTable;
        }
        // The SQLite driver reports every failed step as a connection error: only the code tells.
        return TDatabaseFailure::Other;
    } else {
        // PostgreSQL is classified by its SQLSTATE. The prefixes "08" and "28" cover whole
        // classes, and every other state is matched exactly.
        const QString State = NativeCode.trimmed();
        if (State == "55P03" || State == "57014" || State == "40P01")
            return TDatabaseFailure::Locked;
        if (State == "53100")
            return TDatabaseFailure::Full;
        if (State == "57P01" || State == "57P02")
            return TDatabaseFailure::ConnectionLost;
        if (State == "42P01" || State == "42703")
            return TDatabaseFailure::MissingTable;
        if (State.startsWith("08") || State.startsWith("28") || State == "3D000" || State == "57P03")
            return TDatabaseFailure::CannotOpen;
        // libpq's own texts when the server went away without a word
        if (State.isEmpty() && (Text.contains(QStringLiteral("server closed the connection")) ||
                                Text.contains(QStringLiteral("no connection to the server")) ||
                                Text.contains(QStringLiteral("terminating connection"))))
            return TDatabaseFailure::ConnectionLost;
    }
    // Reached only for PostgreSQL, since the SQLite branch always returns. An unmatched state
    // counts as CannotOpen when Qt reports a connection error, and as Other otherwise.
    return Type == QSqlError::ConnectionError ? TDatabaseFailure::CannotOpen : TDatabaseFailure::Other;
}

// Replaces each password=value in a driver text with "password=(removed)". The value is either a
// quoted string with backslash escapes or a run of non-blanks, and case is ignored, so "PASSWORD =
// 'a b'" is replaced too.
std::string RemovePasswords(const std::string& Text) {
    static const QRegularExpression Pattern(QStringLiteral(R"(password\s*=\s*('(?:[^'\\]|\\.)*'|\S+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return QString::fromStdString(Text).replace(Pattern, QStringLiteral("password=(removed)")).toStdString();
}

// Hashes the text with 64-bit FNV-1a, lower-casing each byte with std::tolower first, so names
// that differ only in letter case give the same key. The result is reinterpreted as signed to suit
// BeginWrite's pg_advisory_xact_lock, which takes a signed 64-bit key.
std::int64_t UploadLockKey(const std::string& Text) {
    std::uint64_t Hash = 14695981039346656037ull;
    for (unsigned char C : Text) {
        Hash ^= static_cast<unsigned char>(std::tolower(C));
        Hash *= 1099511628211ull;
    }
    return static_cast<std::int64_t>(Hash);
}

// ---- the connection
// ----------------------------------------------------------------------------------------

TSubmissionsDatabase::TSubmissionsDatabase(TOptions Options) : FOptions(std::move(Options)) {
    // Only names the connection; nothing is opened until Open. FDisplayName is the SQLite file
    // name or host:port/dbname, for use in messages.
    FConnectionName = QStringLiteral("valdrix-submissions-%1").arg(++gConnectionCounter);
    FDisplayName = FOptions.Kind == TSubmissionsDatabaseKind::SQLite ? FOptions.SQLiteFile
                                                                     : FOptions.Postgres.DisplayName();
}

// Rolls back an unfinished transaction, then closes and removes the named Qt connection. The
// QSqlDatabase copy is scoped so it is destroyed before removeDatabase, which Qt otherwise reports
// as a connection still in use.
TSubmissionsDatabase::~TSubmissionsDatabase() {
    if (FInTransaction)
        Rollback();
    {
        QSqlDatabase Db = QSqlDatabase::database(FConnectionName, false);
        if (Db.isValid())
            Db.close();
    }
    if (QSqlDatabase::contains(FConnectionName))
        QSqlDatabase::removeDatabase(FConnectionName);
}

void TSubmissionsDatabase::Raise(const QSqlError& Error) const {
    // The driver text loses any password before it can reach a message.
    const std::string Driver = RemovePasswords(Error.text().toStdString());
    TDatabaseFailure Failure =
        ClassifyDatabaseError(FOptions.Kind, Error.nativeErrorCode(), Error.type(), Error.text());
    if (Failure == TDatabaseFailure::CannotOpen && FOpen &&
        FOptions.Kind == TSubmissionsDatabaseKind::PostgreSQL)
        Failure = TDatabaseFailure::ConnectionLost; // it was open: the connection broke off
    // Raise never returns. Each known failure becomes EUploadFailed with text for the user, and
    // Locked leaves out the driver text; anything else ends in ESubmissionsStatementFailed
    // carrying the driver text.
    switch (Failure) {
    case TDatabaseFailure::ConnectionLost:
        throw EUploadFailed(Format("The connection to submissions database \"%s\" was lost; what was not yet "
                                   "committed was not written. Check that the database server is running and "
                                   "can be reached, then try again (%s).",
                                   FDisplayName, Driver));
    case TDatabaseFailure::MissingTable:
        throw EUploadFailed(Format("Submissions database \"%s\" lacks a table or column that this step "
                                   "reads. Check that the upload settings name the department's submissions "
                                   "database, or have the missing table added to it (%s).",
                                   FDisplayName, Driver));
    case TDatabaseFailure::CannotOpen:
        throw EUploadFailed(
            Format("Submissions database \"%s\" could not be opened: %s", FDisplayName, Driver));
    case TDatabaseFailure::Locked:
        throw EUploadFailed(
            Format("Submissions database \"%s\" is in use by another upload; nothing was written. "
                   "Please upload the file again.",
                   FDisplayName));
    case TDatabaseFailure::Full:
        throw EUploadFailed(
            Format("Submissions database \"%s\" is full; nothing was written (%s).", FDisplayName, Driver));
    case TDatabaseFailure::Other:
        break;
    }
    throw ESubmissionsStatementFailed(Driver);
}

// A second call does nothing. FOpen is set only after CheckSchema succeeds, so while opening,
// Raise reports connection errors as CannotOpen rather than ConnectionLost.
void TSubmissionsDatabase::Open() {
    if (FOpen)
        return;
    if (FOptions.Kind == TSubmissionsDatabaseKind::SQLite)
        OpenSQLite();
    else
        OpenPostgres();
    CheckSchema();
    FOpen = true;
}

void TSubmissionsDatabase::OpenSQLite() {
    const fs::path File(FOptions.SQLiteFile);
    std::error_code Ec;
    // Checked first, so the message names the missing folder instead of giving a driver text.
    if (!fs::is_directory(File.parent_path(), Ec))
        throw EUploadFailed(Format("Submissions database \"%s\" could not be opened: %s", FDisplayName,
                                   "the folder \"" + File.parent_path().string() + "\" does not exist"));
    // Read-only mode must not create a file, so an absent file is refused. In write mode SQLite
    // creates the file, and CheckSchema fills it.
    if (FOptions.ReadOnly && !fs::exists(File, Ec))
        throw EUploadFailed(Format("Submissions database \"%s\" could not be opened: %s", FDisplayName,
                                   "the file does not exist"));
    QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
    Db.setDatabaseName(QString::fromStdString(FOptions.SQLiteFile));
    // The busy time-out makes SQLite wait up to TimeoutMs for a lock held by another connection
    // before it fails; Raise maps that failure to Locked.
    QString ConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(FOptions.TimeoutMs);
    if (FOptions.ReadOnly)
        ConnectOptions += QStringLiteral(";QSQLITE_OPEN_READONLY");
    Db.setConnectOptions(ConnectOptions);
    if (!Db.open()) {
        const QSqlError Error = Db.lastError();
        throw EUploadFailed(Format("Submissions database \"%s\" could not be opened: %s", FDisplayName,
                                   Error.text().toStdString()));
    }
    // Uses rollback-journal mode with full syncing, applied to the main file and, below, to the
    // attached raw file alike.
    Run(QStringLiteral("PRAGMA journal_mode=DELETE"));
    Run(QStringLiteral("PRAGMA synchronous=FULL"));
    // max_page_count caps the file's size; a write beyond it fails with SQLITE_FULL, which Raise
    // reports as Full.
    if (FOptions.SQLiteMaxPageCount > 0)
        Run(QStringLiteral("PRAGMA max_page_count=%1").arg(FOptions.SQLiteMaxPageCount));
    if (!FOptions.RawDataFile.empty()) {
        // The raw file is attached under the schema name "raw", which RawTable and RawTableExists
        // rely on. Its path is bound as a parameter, so it needs no quoting.
        Run(QStringLiteral("ATTACH DATABASE ? AS raw"), {QString::fromStdString(FOptions.RawDataFile)});
        Run(QStringLiteral("PRAGMA raw.journal_mode=DELETE"));
        Run(QStringLiteral("PRAGMA raw.synchronous=FULL"));
        if (FOptions.SQLiteMaxPageCount > 0)
            Run(QStringLiteral("PRAGMA raw.max_page_count=%1").arg(FOptions.SQLiteMaxPageCount));
    }
}

void TSubmissionsDatabase::OpenPostgres() {
    QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FConnectionName);
    const TPostgresConnection& Pg = FOptions.Postgres;
    // An empty host, port or user is left unset, so the driver's defaults apply.
    if (!Pg.Host.empty())
        Db.setHostName(QString::fromStdString(Pg.Host));
    if (!Pg.Port.empty())
        Db.setPort(std::stoi(Pg.Port));
    Db.setDatabaseName(QString::fromStdString(Pg.DatabaseName));
    if (!Pg.User.empty())
        Db.setUserName(QString::fromStdString(Pg.User));
    Db.setConnectOptions(QString::fromStdString(Pg.DriverOptions()));
    if (!Db.open()) {
        const QSqlError Error = Db.lastError();
        throw EUploadFailed(Format("Submissions database \"%s\" could not be opened: %s", FDisplayName,
                                   RemovePasswords(Error.text().toStdString())));
    }
    // lock_timeout is in milliseconds, so the same TimeoutMs bounds lock waits on both backends.
    // The value is formatted into the text because Run sends statements without values unprepared.
    Run(QStringLiteral("SET lock_timeout = %1").arg(FOptions.TimeoutMs));
    // Makes the server refuse writes in every later transaction on this session.
    if (FOptions.ReadOnly)
        Run(QStringLiteral("SET default_transaction_read_only = on"));
}

// An empty database, with no tables at all, gets the full schema unless opened read-only. Any
// other database must hold SchemaVersion with a version no higher than cintSCHEMA_VERSION. On
// PostgreSQL the lower-case table names are searched, because unquoted names are folded to lower
// case.
void TSubmissionsDatabase::CheckSchema() {
    const bool Lite = FOptions.Kind == TSubmissionsDatabaseKind::SQLite;
    const std::int64_t Tables =
        Lite ? ScalarInt(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'table'"))
             : ScalarInt(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                        "WHERE table_schema = current_schema()"));
    if (Tables == 0) {
        if (FOptions.ReadOnly)
            throw EUploadFailed(Format("Submissions database \"%s\" could not be opened: %s", FDisplayName,
                                       "it holds no submissions tables"));
        CreateSchema();
        CreateJournalTable();
        return;
    }
    const std::int64_t Found =
        Lite ? ScalarInt(QStringLiteral(
                   "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = 'SchemaVersion'"))
             : ScalarInt(
                   QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                  "WHERE table_schema = current_schema() AND table_name = 'schemaversion'"));
    if (Found == 0)
        throw EUploadFailed(Format("Submissions database \"%s\" could not be opened: %s", FDisplayName,
                                   "it is not a Valdrix2 submissions database"));
    // max over an empty SchemaVersion yields NULL, which ScalarInt reads as 0.
    const std::int64_t Version = ScalarInt(QStringLiteral("SELECT max(Version) FROM SchemaVersion"));
    if (Version > cintSCHEMA_VERSION)
        throw EUploadFailed(Format(
            "Submissions database \"%s\" was made by a newer version of Valdrix2; nothing was written.",
            FDisplayName));
    // Versions below the current one are upgraded here, step by step, in one transaction (none so far).
    if (!FOptions.ReadOnly)
        CreateJournalTable();
}

void TSubmissionsDatabase::CreateJournalTable() {
    // Kept apart from the schema version: programs that do not know the table leave it alone.
    try {
        Run(QStringLiteral("CREATE TABLE IF NOT EXISTS UploadJournal (Token text PRIMARY KEY)"));
    } catch (const EUploadFailed&) {
        // Another upload may have made it at the same moment.
        const std::int64_t Found =
            FOptions.Kind == TSubmissionsDatabaseKind::SQLite
                ? ScalarInt(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND "
                                           "name = 'UploadJournal'"))
                : ScalarInt(
                      QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                     "table_schema = current_schema() AND table_name = 'uploadjournal'"));
        // The original error is rethrown only when the table is still absent after the failed
        // statement.
        if (Found == 0)
            throw;
    }
}

// Builds each table as CREATE TABLE name (column type, ..., PRIMARY KEY (...)). For example,
// ErrorCounts on SQLite becomes "CREATE TABLE ErrorCounts (HeaderID integer, ErrorCode text
// COLLATE NOCASE, ErrorCount integer, IsError integer, PRIMARY KEY (HeaderID, ErrorCode))".
// Everything runs in one transaction, so a failure leaves no part of the schema behind.
void TSubmissionsDatabase::CreateSchema() {
    Begin();
    try {
        for (const TTable& Table : SchemaTables()) {
            QString Sql = QStringLiteral("CREATE TABLE %1 (").arg(QString::fromLatin1(Table.Name));
            bool First = true;
            for (const TColumn& Column : Table.Columns) {
                Sql += (First ? "" : ", ") + QString::fromLatin1(Column.Name) + " " +
                       ColumnType(FOptions.Kind, Column.Kind);
                First = false;
            }
            if (Table.PrimaryKey[0])
                Sql += QStringLiteral(", PRIMARY KEY (%1)").arg(QString::fromLatin1(Table.PrimaryKey));
            Sql += ")";
            Run(Sql);
        }
        // The index is on lower(SourceFileName), so lookups that compare lower-cased names can use
        // it on both backends.
        Run(QStringLiteral("CREATE INDEX idxHeaderSourceFileName ON Header (lower(SourceFileName))"));
        Run(QStringLiteral("CREATE TABLE SchemaVersion (Version integer)"));
        Run(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (?)"), {cintSCHEMA_VERSION});
        Run(QStringLiteral("CREATE VIEW qryProviderContact AS SELECT Provider AS ProviderNo, Hospital AS "
                           "ProviderName, Email FROM Contacts"));
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
}

// Forward-only queries spare Qt from caching rows for scrolling back. A failed prepare goes to
// Raise, which throws.
QSqlQuery TSubmissionsDatabase::Prepare(const QString& Sql) {
    QSqlQuery Query(Connection());
    Query.setForwardOnly(true);
    if (!Query.prepare(Sql))
        Raise(Query.lastError());
    return Query;
}

// Values are bound by position, so their order must match the "?" placeholders in the statement.
void TSubmissionsDatabase::RunPrepared(QSqlQuery& Query, const QVariantList& Values) {
    for (int I = 0; I < Values.size(); ++I)
        Query.bindValue(I, Values[I]);
    if (!Query.exec())
        Raise(Query.lastError());
}

QSqlQuery TSubmissionsDatabase::Run(const QString& Sql, const QVariantList& Values) {
    if (!Values.isEmpty()) {
        QSqlQuery Query = Prepare(Sql);
        RunPrepared(Query, Values);
        return Query;
    }
    // A statement without values runs as it is: the PostgreSQL driver cannot prepare SET, BEGIN or DDL.
    QSqlQuery Query(Connection());
    Query.setForwardOnly(true);
    if (!Query.exec(Sql))
        Raise(Query.lastError());
    return Query;
}

// Returns the first column of the first row, or 0 when there is no row or the value is NULL.
std::int64_t TSubmissionsDatabase::ScalarInt(const QString& Sql, const QVariantList& Values) {
    QSqlQuery Query = Run(Sql, Values);
    return Query.next() ? Query.value(0).toLongLong() : 0;
}

// On SQLite, BEGIN IMMEDIATE takes the write lock at once, so a concurrent writer fails here as
// Locked rather than partway through its writes.
void TSubmissionsDatabase::Begin() {
    Run(FOptions.Kind == TSubmissionsDatabaseKind::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                          : QStringLiteral("BEGIN"));
    // Set only after BEGIN succeeds, since Run throws on failure.
    FInTransaction = true;
}

// On PostgreSQL the transaction also takes a transaction-scoped advisory lock on LockKey, released
// at commit or rollback, so writers with the same key run one after another. If taking the lock
// fails, the transaction is rolled back before the error is passed on.
void TSubmissionsDatabase::BeginWrite(std::int64_t LockKey) {
    Begin();
    if (FOptions.Kind == TSubmissionsDatabaseKind::PostgreSQL) {
        try {
            Run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {QVariant::fromValue<qlonglong>(LockKey)});
        } catch (...) {
            Rollback();
            throw;
        }
    }
}

// A failed COMMIT is followed by an explicit ROLLBACK, so FInTransaction is cleared and the
// session is not left inside a transaction.
void TSubmissionsDatabase::Commit() {
    try {
        Run(QStringLiteral("COMMIT"));
    } catch (...) {
        Rollback();
        throw;
    }
    FInTransaction = false;
}

// Declared noexcept and ignores the ROLLBACK result, so the destructor and the catch blocks can
// call it while an exception is already in flight.
void TSubmissionsDatabase::Rollback() noexcept {
    FInTransaction = false;
    QSqlQuery Query(Connection());
    Query.exec(QStringLiteral("ROLLBACK"));
}

// Dates are bound as fixed-width text, so SQLite's text date columns sort in date order.
QVariant TSubmissionsDatabase::DateTimeValue(const QDateTime& Value) const {
    return Value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant TSubmissionsDatabase::DateValue(const QDate& Value) const {
    return Value.toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant TSubmissionsDatabase::TimeValue(const QTime& Value) const {
    return Value.toString(QStringLiteral("HH:mm:ss"));
}

// Booleans become 1 or 0 on SQLite, matching the integer columns that ColumnType and SqlType give
// there, and stay bool on PostgreSQL.
QVariant TSubmissionsDatabase::BoolValue(bool Value) const {
    return FOptions.Kind == TSubmissionsDatabaseKind::SQLite ? QVariant(Value ? 1 : 0) : QVariant(Value);
}

// Accepts what either backend returns: a typed QDateTime or QDate, or text in the written format
// with ISO 8601 as a fallback. NULL or an unparsable string gives an invalid QDateTime.
QDateTime TSubmissionsDatabase::ReadDateTime(const QVariant& Value) {
    if (Value.isNull())
        return {};
    if (Value.typeId() == QMetaType::QDateTime)
        return Value.toDateTime();
    if (Value.typeId() == QMetaType::QDate)
        return Value.toDate().startOfDay();
    QDateTime Result = QDateTime::fromString(Value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!Result.isValid())
        Result = QDateTime::fromString(Value.toString(), Qt::ISODate);
    return Result;
}

// Quotes an identifier by doubling inner double quotes, so a"b becomes "a""b". Quoting also keeps
// the name's case on PostgreSQL.
QString TSubmissionsDatabase::QuoteName(const std::string& Name) {
    QString Quoted = QString::fromStdString(Name);
    Quoted.replace('"', QStringLiteral("\"\""));
    return '"' + Quoted + '"';
}

// Prefixes the attached "raw" schema only on SQLite with a RawDataFile; otherwise the name
// resolves in the current schema.
QString TSubmissionsDatabase::RawTable(const std::string& Name) const {
    if (FOptions.Kind == TSubmissionsDatabaseKind::SQLite && !FOptions.RawDataFile.empty())
        return QStringLiteral("raw.") + QuoteName(Name);
    return QuoteName(Name);
}

// The SQLite query inserts one of two fixed schema words and binds the table name, so Name needs
// no quoting. On PostgreSQL the name is compared exactly, so it must match the stored case.
bool TSubmissionsDatabase::RawTableExists(const std::string& Name) {
    if (FOptions.Kind == TSubmissionsDatabaseKind::SQLite)
        return ScalarInt(
                   QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' AND name = ?")
                       .arg(FOptions.RawDataFile.empty() ? "main" : "raw"),
                   {QString::fromStdString(Name)}) > 0;
    return ScalarInt(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                    "current_schema() AND table_name = ?"),
                     {QString::fromStdString(Name)}) > 0;
}

// Maps a type word to a column type: "integer" becomes bigint on PostgreSQL, "double" becomes real
// or double precision, and "boolean" becomes integer on SQLite. Any other word, such as "text",
// passes through unchanged.
QString TSubmissionsDatabase::SqlType(const std::string& Type) const {
    const bool Lite = FOptions.Kind == TSubmissionsDatabaseKind::SQLite;
    if (Type == "integer")
        return Lite ? "integer" : "bigint";
    if (Type == "double")
        return Lite ? "real" : "double precision";
    if (Type == "boolean")
        return Lite ? "integer" : "boolean";
    return QString::fromStdString(Type);
}
