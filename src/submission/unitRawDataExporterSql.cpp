/*
 * Writes raw-data rows into tables of the submissions database through Qt SQL. Each table picks
 * one of three insert paths on its first Post: a libpq COPY that gathers rows on PostgreSQL's own
 * connection, a SQLite statement prepared on the driver's native handle, or else a Qt prepared
 * query. Callers fill TRawDataTable::Row, with dates and times going through SetFieldAsDate and
 * SetFieldAsDateTime, and then call Post. Gathered COPY rows are only sent once about 4 MiB pile
 * up, when the table is renamed, or in FreeTable, so FreeTable must run before the table's rows
 * are copied or counted. RefuseNulBytesForPostgreSQL first scans the upload's files and then its
 * fields for a NUL byte.
 */
#include "submission/unitRawDataExporterSql.h"

#include "foundation/unitMemTable.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "submission/unitSubmissionsDatabase.h"
#include "submission/unitUploadExceptions.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitValidatedDataFile.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace {

//! The rows of a PostgreSQL table are gathered in COPY's text format and sent in one COPY of about this size.
constexpr std::size_t cintCOPY_BATCH_BYTES = 4 << 20;

//! The table's insert statement, prepared once per table: through the SQLite library itself for SQLite (Qt's
//! binding of each value costs more than the insert); for PostgreSQL a COPY on the driver's own connection,
//! so that the rows stay in the upload's transaction; else through Qt.
class TSqlTable : public TRawDataTable {
public:
    // Destroying a table drops its unsent COPY rows; only FreeTable and SetTableName send them
    // first.
    ~TSqlTable() override { Reset(); }
    //! Forgets the statements and any rows not yet sent.
    void Reset() {
        Insert.reset();
        if (Native)
            sqlite3_finalize(Native);
        Native = nullptr;
        Copy = nullptr;
        CopyStatement.clear();
        CopyRows.clear();
    }
    // The Qt prepared query, used only when neither native path applies; at most one of Insert,
    // Native and Copy is set.
    std::optional<QSqlQuery> Insert;
    // The SQLite insert statement, prepared once per table name and reused for every row.
    sqlite3_stmt* Native = nullptr;
    // The SQLite connection that Native belongs to, kept for error messages.
    sqlite3* Handle = nullptr;
    PGconn* Copy = nullptr;    //!< the PostgreSQL connection of the COPY
    std::string CopyStatement; //!< "COPY table (columns) FROM STDIN"
    std::string CopyRows;      //!< rows not yet sent, in COPY's text format
};

//! The SQLite handle of Database's connection; null for another driver.
sqlite3* NativeHandle(TSubmissionsDatabase& Database) {
    // Non-SQLite kinds are refused before the driver's handle is looked at.
    if (Database.Kind() != TSubmissionsDatabaseKind::SQLite)
        return nullptr;
    const QVariant Handle = Database.Connection().driver()->handle();
    // The handle's type name is checked before the cast, so another driver's handle is never read
    // as a SQLite connection.
    if (!Handle.isValid() || qstrcmp(Handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The QVariant holds the pointer itself, so data() points at a sqlite3*.
    return *static_cast<sqlite3* const*>(Handle.data());
}

//! The libpq connection of Database's connection; null for another driver.
PGconn* PostgresHandle(TSubmissionsDatabase& Database) {
    if (Database.Kind() != TSubmissionsDatabaseKind::PostgreSQL)
        return nullptr;
    // This is the same handle lookup as for SQLite, but it yields the libpq connection that the
    // driver uses for the upload's transaction.
    const QVariant Handle = Database.Connection().driver()->handle();
    // The driver declares the handle by the name of libpq's struct or of its typedef.
    if (!Handle.isValid() ||
        (qstrcmp(Handle.typeName(), "pg_conn*") != 0 && qstrcmp(Handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(Handle.data());
}

//! Appends Value to Row in COPY's text format: \N for null; in texts a backslash, tab, newline and carriage
//! return are escaped, every other byte goes as it is (UTF-8).
void AppendCopyValue(std::string& Row, const QVariant& Value) {
    // A null value becomes \N, which COPY reads as NULL and not as an empty text.
    if (Value.isNull()) {
        Row += "\\N";
        return;
    }
    // 64 bytes are enough for any 64-bit integer and for the shortest round-trip form of a double.
    char Number[64];
    const auto Append = [&](std::to_chars_result Result) { Row.append(Number, Result.ptr); };
    // to_chars ignores the locale, so 0.5 is written as "0.5" and never with a comma; true becomes
    // "t" and false "f".
    switch (Value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        Append(std::to_chars(Number, Number + sizeof Number, Value.toLongLong()));
        return;
    case QMetaType::ULongLong:
        Append(std::to_chars(Number, Number + sizeof Number, Value.toULongLong()));
        return;
    case QMetaType::Bool:
        Row += Value.toBool() ? 't' : 'f';
        return;
    case QMetaType::Double: {
        const double D = Value.toDouble();
        // PostgreSQL spells these values NaN, Infinity and -Infinity.
        if (std::isnan(D))
            Row += "NaN";
        else if (std::isinf(D))
            Row += D < 0 ? "-Infinity" : "Infinity";
        else
            Append(std::to_chars(Number, Number + sizeof Number, D));
        return;
    }
    default:
        break;
    }
    // Dates, times, texts and any other type are written as their text in UTF-8. For example
    // "a<tab>b" is written as a, backslash, t, b, so the tab is not taken for a column separator.
    const QByteArray Text = Value.toString().toUtf8();
    for (const char C : Text) {
        switch (C) {
        case '\\':
            Row += "\\\\";
            break;
        case '\t':
            Row += "\\t";
            break;
        case '\n':
            Row += "\\n";
            break;
        case '\r':
            Row += "\\r";
            break;
        default:
            Row += C;
        }
    }
}

//! Raises the error of a failed COPY (Result may be null), after reading the connection's remaining results
//! so that it can roll back.
[[noreturn]] void RaiseCopy(TSubmissionsDatabase& Database, PGconn* Connection, PGresult* Result) {
    // The result's message and SQLSTATE are preferred; without a result only the connection's
    // message is left.
    QString Text = QString::fromUtf8(Result ? PQresultErrorMessage(Result) : PQerrorMessage(Connection));
    const char* State = Result ? PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
    const QString Code = State ? QString::fromLatin1(State) : QString();
    if (Result)
        PQclear(Result);
    // Each pending result is read until null so that the connection is idle again; until then the
    // rollback could not run on it.
    while (PGresult* Rest = PQgetResult(Connection))
        PQclear(Rest);
    // An empty message is replaced so that the raised error always says something.
    if (Text.trimmed().isEmpty())
        Text = QStringLiteral("COPY failed");
    Database.Raise(QSqlError(Text.trimmed(), QString(), QSqlError::StatementError, Code));
}

//! Sends the gathered rows of Table in one COPY.
void FlushCopy(TSubmissionsDatabase& Database, TSqlTable& Table) {
    // With nothing gathered no COPY is started; this also covers tables whose Copy is null.
    if (Table.CopyRows.empty())
        return;
    PGconn* Connection = Table.Copy;
    PGresult* Result = PQexec(Connection, Table.CopyStatement.c_str());
    // The server must answer COPY FROM STDIN with PGRES_COPY_IN before any data is sent.
    if (!Result || PQresultStatus(Result) != PGRES_COPY_IN)
        RaiseCopy(Database, Connection, Result);
    PQclear(Result);
    // All gathered rows go in one call; the batch limit keeps the size near 4 MiB, well within
    // int.
    const bool Sent =
        PQputCopyData(Connection, Table.CopyRows.data(), static_cast<int>(Table.CopyRows.size())) == 1;
    // If sending failed, ending with an error message makes the server abort the COPY, so the
    // failure is reported.
    if (PQputCopyEnd(Connection, Sent ? nullptr : "the rows could not be sent") != 1 || !Sent)
        RaiseCopy(Database, Connection, PQgetResult(Connection));
    // The COPY's own outcome arrives as a further result, and it must be PGRES_COMMAND_OK.
    Result = PQgetResult(Connection);
    if (!Result || PQresultStatus(Result) != PGRES_COMMAND_OK)
        RaiseCopy(Database, Connection, Result);
    PQclear(Result);
    while (PGresult* Rest = PQgetResult(Connection))
        PQclear(Rest);
    // The rows are cleared only after success; a raised error leaves them in the buffer.
    Table.CopyRows.clear();
}

// Raises with SQLite's message for the connection and the result code as the error's native code.
[[noreturn]] void RaiseNative(TSubmissionsDatabase& Database, sqlite3* Handle, int Code) {
    Database.Raise(QSqlError(QString::fromUtf8(sqlite3_errmsg(Handle)), QString(), QSqlError::StatementError,
                             QString::number(Code)));
}

QDate DateOfDays(double Days) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(Days)));
}

// The fraction of a day becomes rounded seconds: 0.75 gives 64800 s, which is 18:00:00. A negative
// day count measures from its floor, so -0.25 also gives 18:00. A fraction that rounds to 86400
// wraps to 00:00:00.
QTime TimeOfDays(double Days) {
    const double Fraction = Days - std::floor(Days);
    return QTime(0, 0).addSecs(static_cast<int>(std::lround(Fraction * 86400.0)) % 86400);
}

//! Whether a NUL byte is anywhere in the files (an unreadable file counts as holding one, so that the fields
//! are searched).
bool FilesHoldNulByte(const std::vector<std::string>& FileNames) {
    // The raw files are scanned in 1 MiB chunks first, so an upload without any NUL byte skips
    // walking every field.
    std::vector<char> Buffer(1 << 20);
    for (const std::string& Name : FileNames) {
        std::ifstream In(Name, std::ios::binary);
        if (!In)
            return true;
        while (In) {
            In.read(Buffer.data(), static_cast<std::streamsize>(Buffer.size()));
            // gcount limits the search to the bytes actually read, which covers the short last
            // chunk.
            if (std::memchr(Buffer.data(), 0, static_cast<std::size_t>(In.gcount())))
                return true;
        }
    }
    return false;
}

bool HoldsNulByte(const TField& Field) {
    // std::string keeps embedded NULs, so find sees a NUL anywhere in the value's text.
    return Field.Value().AsString().find('\0') != std::string::npos;
}

std::string Place(std::int32_t Line, const std::string& Field) {
    return "line " + std::to_string(Line) + (Field.empty() ? "" : ", field \"" + Field + "\"");
}

//! The place of the first NUL byte in the fields of Dataset's records; empty when none.
std::string NulByteInRecords(TRawDataset& Dataset, bool FirstOnly) {
    TRawDatasetIterator Records(Dataset, false);
    for (Records.First(); !Records.Eof(); Records.Next()) {
        for (int I = 0; I < Dataset.FieldCount(); ++I)
            if (HoldsNulByte(Dataset.Fields(I)))
                return Place(Dataset.GetCurrentLineNo(), Dataset.Fields(I).FieldName());
        // With FirstOnly only the first record is searched.
        if (FirstOnly)
            break;
    }
    return {};
}

//! The place of the first NUL byte in the findings; empty when none.
std::string NulByteInFindings(TMemTable& Findings) {
    TField* Line = Findings.FindField("LineNo");
    TField* FieldName = Findings.FindField("FieldName");
    for (Findings.First(); !Findings.Eof(); Findings.Next())
        for (int I = 0; I < Findings.FieldCount(); ++I)
            if (HoldsNulByte(Findings.Fields(I)))
                return Place(Line ? Line->Value().AsInteger() : 0,
                             FieldName ? FieldName->Value().AsString() : std::string());
    return {};
}

} // namespace

void RefuseNulBytesForPostgreSQL(TValidatedDataFile& File, bool Records) {
    // Without raw data, or when the files hold no NUL byte, the function returns before any field
    // is walked.
    if (!File.RawData() || !FilesHoldNulByte(File.FileNames.Lines()))
        return;
    std::string Found;
    TRawDataValdrix& Raw = *File.RawData();
    // Without Records only the first record of the "File Header" dataset is searched.
    if (!Records) {
        if (TRawDataset* Header = Raw.FindDataset("File Header"))
            Found = NulByteInRecords(*Header, true);
    } else {
        // Datasets are searched in order, then the findings; the search stops at the first NUL
        // found.
        for (int I = 0; Found.empty() && I < Raw.Datasets().GetCount(); ++I)
            Found = NulByteInRecords(*Raw.Datasets().GetItem(I), false);
        if (Found.empty())
            Found = NulByteInFindings(File.GetErrors().Table());
    }
    if (!Found.empty())
        throw EUploadFailed("The file holds a NUL byte at " + Found +
                            ", which a PostgreSQL submissions database cannot store; nothing was uploaded.");
}

// Every other method here casts its table to TSqlTable, so tables passed to this exporter must
// come from NewTable.
std::unique_ptr<TRawDataTable> TRawDataExporterSql::NewTable() {
    return std::make_unique<TSqlTable>();
}

void TRawDataExporterSql::FreeTable(std::unique_ptr<TRawDataTable>& Table) {
    // If sending raises, the table is still owned by Table and is not reset here.
    if (Table)
        FlushCopy(FDatabase, static_cast<TSqlTable&>(*Table));
    Table.reset();
}

void TRawDataExporterSql::SetTableName(TRawDataTable& Table, const std::string& Name) {
    // The rows gathered under the old name are sent before the rename, and Reset then drops the
    // statements of the old name.
    FlushCopy(FDatabase, static_cast<TSqlTable&>(Table));
    Table.Name = Name;
    static_cast<TSqlTable&>(Table).Reset();
}

bool TRawDataExporterSql::TableExists(TRawDataTable& Table) {
    return FDatabase.RawTableExists(Table.Name);
}

void TRawDataExporterSql::CreateTable(TRawDataTable& Table) {
    // RawTable gives the table's name, and each column is written as its quoted name followed by
    // SqlType of its Type.
    QString Sql = QStringLiteral("CREATE TABLE %1 (").arg(FDatabase.RawTable(Table.Name));
    for (std::size_t I = 0; I < Table.Columns.size(); ++I)
        Sql += (I ? ", " : "") + TSubmissionsDatabase::QuoteName(Table.Columns[I].Name) + " " +
               FDatabase.SqlType(Table.Columns[I].Type);
    FDatabase.Run(Sql + ")");
}

void TRawDataExporterSql::SetFieldAsDate(TRawDataTable& Table, int Index, double Days) {
    // Index must lie within Row, because operator[] is unchecked.
    Table.Row[static_cast<std::size_t>(Index)] = FDatabase.DateValue(DateOfDays(Days));
}

void TRawDataExporterSql::SetFieldAsDateTime(TRawDataTable& Table, int Index, double Days) {
    // Only the time of day is stored; the date part of Days is dropped by TimeOfDays.
    Table.Row[static_cast<std::size_t>(Index)] = FDatabase.TimeValue(TimeOfDays(Days));
}

void TRawDataExporterSql::Post(TRawDataTable& Table) {
    // Row must hold one value per entry of Columns, in the same order, since the column list and
    // the marks are built from Columns.
    auto& Sql = static_cast<TSqlTable&>(Table);
    if (!Sql.Insert && !Sql.Native && !Sql.Copy) {
        QString Names, Marks;
        for (std::size_t I = 0; I < Table.Columns.size(); ++I) {
            Names += (I ? ", " : "") + TSubmissionsDatabase::QuoteName(Table.Columns[I].Name);
            Marks += I ? ", ?" : "?";
        }
        const QString Statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(FDatabase.RawTable(Table.Name), Names, Marks);
        // Each lookup returns null unless the database is of its kind, so the order of the
        // branches below decides the path: COPY, then native SQLite, then Qt.
        Sql.Handle = NativeHandle(FDatabase);
        Sql.Copy = PostgresHandle(FDatabase);
        if (Sql.Copy) {
            // Declaring UTF8 makes the server read the bytes from AppendCopyValue as UTF-8,
            // whatever the client encoding is.
            Sql.CopyStatement = QStringLiteral("COPY %1 (%2) FROM STDIN WITH (FORMAT text, ENCODING 'UTF8')")
                                    .arg(FDatabase.RawTable(Table.Name), Names)
                                    .toStdString();
        } else if (Sql.Handle) {
            const QByteArray Text = Statement.toUtf8();
            const int Code = sqlite3_prepare_v2(Sql.Handle, Text.constData(), static_cast<int>(Text.size()),
                                                &Sql.Native, nullptr);
            if (Code != SQLITE_OK)
                RaiseNative(FDatabase, Sql.Handle, Code);
        } else {
            Sql.Insert = FDatabase.Prepare(Statement);
        }
    }
    // Values are separated by tabs and each row ends with a newline; the batch is sent once it
    // reaches 4 << 20 = 4194304 bytes.
    if (Sql.Copy) {
        for (std::size_t I = 0; I < Table.Row.size(); ++I) {
            if (I)
                Sql.CopyRows += '\t';
            AppendCopyValue(Sql.CopyRows, Table.Row[I]);
        }
        Sql.CopyRows += '\n';
        if (Sql.CopyRows.size() >= cintCOPY_BATCH_BYTES)
            FlushCopy(FDatabase, Sql);
        return;
    }
    if (!Sql.Native) {
        // RunPrepared binds Row's values in column order.
        QVariantList Values(Table.Row.begin(), Table.Row.end());
        FDatabase.RunPrepared(*Sql.Insert, Values);
        return;
    }
    for (std::size_t I = 0; I < Table.Row.size(); ++I) {
        const QVariant& Value = Table.Row[I];
        // SQLite numbers its parameters from 1.
        const int Index = static_cast<int>(I) + 1;
        if (Value.isNull()) {
            sqlite3_bind_null(Sql.Native, Index);
            continue;
        }
        switch (Value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            // All integer kinds are bound as 64-bit values.
            sqlite3_bind_int64(Sql.Native, Index, Value.toLongLong());
            break;
        case QMetaType::Bool:
            sqlite3_bind_int(Sql.Native, Index, Value.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
            sqlite3_bind_double(Sql.Native, Index, Value.toDouble());
            break;
        default: {
            const QByteArray Text = Value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since Text is gone at the end of this
            // case.
            sqlite3_bind_text(Sql.Native, Index, Text.constData(), static_cast<int>(Text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        }
    }
    // The statement is reset and its bindings are cleared before the check, so it is ready for the
    // next row whether or not this step succeeded.
    const int Code = sqlite3_step(Sql.Native);
    sqlite3_reset(Sql.Native);
    sqlite3_clear_bindings(Sql.Native);
    if (Code != SQLITE_DONE)
        RaiseNative(FDatabase, Sql.Handle, Code);
}

// Post has already sent or gathered the row, so this does nothing and leaves Count unchanged.
void TRawDataExporterSql::AfterPost(TRawDataTable&, int&) {}

// Copies the rows with the same column list on both sides. Rows still gathered for FromName's
// table are not seen until that table is freed.
void TRawDataExporterSql::AppendTable(const std::string& FromName, const std::string& ToName,
                                      const std::vector<TRawDataColumn>& Columns) {
    QString Names;
    for (std::size_t I = 0; I < Columns.size(); ++I)
        Names += (I ? ", " : "") + TSubmissionsDatabase::QuoteName(Columns[I].Name);
    FDatabase.Run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                      .arg(FDatabase.RawTable(ToName), Names, FDatabase.RawTable(FromName)));
}

// A missing table is left alone; the same holds for DeleteAllRows and DropTable.
void TRawDataExporterSql::DeleteHeaderRows(std::int32_t HeaderID, const std::string& TableName) {
    if (FDatabase.RawTableExists(TableName))
        FDatabase.Run(
            QStringLiteral("DELETE FROM %1 WHERE \"HeaderID\" = ?").arg(FDatabase.RawTable(TableName)),
            {HeaderID});
}

void TRawDataExporterSql::DeleteAllRows(const std::string& TableName) {
    if (FDatabase.RawTableExists(TableName))
        FDatabase.Run(QStringLiteral("DELETE FROM %1").arg(FDatabase.RawTable(TableName)));
}

void TRawDataExporterSql::DropTable(const std::string& TableName) {
    if (FDatabase.RawTableExists(TableName))
        FDatabase.Run(QStringLiteral("DROP TABLE %1").arg(FDatabase.RawTable(TableName)));
}

// HeaderID is bound as a parameter, and -1 marks a missing table, unlike a count of 0.
int TRawDataExporterSql::CountHeaderRows(std::int32_t HeaderID, const std::string& TableName) {
    if (!FDatabase.RawTableExists(TableName))
        return -1;
    return static_cast<int>(FDatabase.ScalarInt(
        QStringLiteral("SELECT count(*) FROM %1 WHERE \"HeaderID\" = ?").arg(FDatabase.RawTable(TableName)),
        {HeaderID}));
}

void TRawDataExporterSql::CountRowsPerHeader(const std::string& TableName, bool WithoutRejectByAssociation,
                                             std::vector<int>& List) {
    if (!FDatabase.RawTableExists(TableName))
        return;
    QVariantList Values;
    QString Where;
    // Rows whose Action is NULL are also left out, because NULL <> ? is not true in SQL.
    if (WithoutRejectByAssociation) {
        Where = QStringLiteral(" WHERE \"Action\" <> ?");
        Values << QStringLiteral("RejectByAssociation");
    }
    QSqlQuery Query =
        FDatabase.Run(QStringLiteral("SELECT \"HeaderID\", count(*) FROM %1%2 GROUP BY \"HeaderID\"")
                          .arg(FDatabase.RawTable(TableName), Where),
                      Values);
    while (Query.next()) {
        const qlonglong Id = Query.value(0).toLongLong();
        const int Count = Query.value(1).toInt();
        // Negative IDs are skipped, since they cannot index List.
        if (Id < 0 || (Id == 0 && Count == 0))
            continue;
        // For example, a List of size 3 and the row (5, 7) grow List to size 6, with entries 3 and
        // 4 set to -1 and List[5] set to 7. Headers without rows keep their earlier entries.
        if (List.size() <= static_cast<std::size_t>(Id))
            List.resize(static_cast<std::size_t>(Id) + 1, -1);
        List[static_cast<std::size_t>(Id)] = Count;
    }
}
