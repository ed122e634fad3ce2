#include "submission/unitRawDataExporterSql.h"

#include "submission/unitSubmissionsDatabase.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <sqlite3.h>

#include <optional>

#include <cmath>

namespace {

//! The table's insert statement, prepared once per table: through the SQLite library itself for SQLite (Qt's
//! binding of each value costs more than the insert), else through Qt.
class TSqlTable : public TRawDataTable {
public:
    ~TSqlTable() override { Reset(); }
    void Reset() {
        Insert.reset();
        if (Native)
            sqlite3_finalize(Native);
        Native = nullptr;
    }
    std::optional<QSqlQuery> Insert;
    sqlite3_stmt* Native = nullptr;
    sqlite3* Handle = nullptr;
};

//! The SQLite handle of Database's connection; null for another driver.
sqlite3* NativeHandle(TSubmissionsDatabase& Database) {
    if (Database.Kind() != TSubmissionsDatabaseKind::SQLite)
        return nullptr;
    const QVariant Handle = Database.Connection().driver()->handle();
    if (!Handle.isValid() || qstrcmp(Handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(Handle.data());
}

[[noreturn]] void RaiseNative(TSubmissionsDatabase& Database, sqlite3* Handle, int Code) {
    Database.Raise(QSqlError(QString::fromUtf8(sqlite3_errmsg(Handle)), QString(), QSqlError::StatementError,
                             QString::number(Code)));
}

QDate DateOfDays(double Days) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(Days)));
}

QTime TimeOfDays(double Days) {
    const double Fraction = Days - std::floor(Days);
    return QTime(0, 0).addSecs(static_cast<int>(std::lround(Fraction * 86400.0)) % 86400);
}

} // namespace

std::unique_ptr<TRawDataTable> TRawDataExporterSql::NewTable() {
    return std::make_unique<TSqlTable>();
}

void TRawDataExporterSql::SetTableName(TRawDataTable& Table, const std::string& Name) {
    Table.Name = Name;
    static_cast<TSqlTable&>(Table).Reset();
}

bool TRawDataExporterSql::TableExists(TRawDataTable& Table) {
    return FDatabase.RawTableExists(Table.Name);
}

void TRawDataExporterSql::CreateTable(TRawDataTable& Table) {
    QString Sql = QStringLiteral("CREATE TABLE %1 (").arg(FDatabase.RawTable(Table.Name));
    for (std::size_t I = 0; I < Table.Columns.size(); ++I)
        Sql += (I ? ", " : "") + TSubmissionsDatabase::QuoteName(Table.Columns[I].Name) + " " +
               FDatabase.SqlType(Table.Columns[I].Type);
    FDatabase.Run(Sql + ")");
}

void TRawDataExporterSql::SetFieldAsDate(TRawDataTable& Table, int Index, double Days) {
    Table.Row[static_cast<std::size_t>(Index)] = FDatabase.DateValue(DateOfDays(Days));
}

void TRawDataExporterSql::SetFieldAsDateTime(TRawDataTable& Table, int Index, double Days) {
    Table.Row[static_cast<std::size_t>(Index)] = FDatabase.TimeValue(TimeOfDays(Days));
}

void TRawDataExporterSql::Post(TRawDataTable& Table) {
    auto& Sql = static_cast<TSqlTable&>(Table);
    if (!Sql.Insert && !Sql.Native) {
        QString Names, Marks;
        for (std::size_t I = 0; I < Table.Columns.size(); ++I) {
            Names += (I ? ", " : "") + TSubmissionsDatabase::QuoteName(Table.Columns[I].Name);
            Marks += I ? ", ?" : "?";
        }
        const QString Statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(FDatabase.RawTable(Table.Name), Names, Marks);
        Sql.Handle = NativeHandle(FDatabase);
        if (Sql.Handle) {
            const QByteArray Text = Statement.toUtf8();
            const int Code = sqlite3_prepare_v2(Sql.Handle, Text.constData(), static_cast<int>(Text.size()),
                                                &Sql.Native, nullptr);
            if (Code != SQLITE_OK)
                RaiseNative(FDatabase, Sql.Handle, Code);
        } else {
            Sql.Insert = FDatabase.Prepare(Statement);
        }
    }
    if (!Sql.Native) {
        QVariantList Values(Table.Row.begin(), Table.Row.end());
        FDatabase.RunPrepared(*Sql.Insert, Values);
        return;
    }
    for (std::size_t I = 0; I < Table.Row.size(); ++I) {
        const QVariant& Value = Table.Row[I];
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
            sqlite3_bind_text(Sql.Native, Index, Text.constData(), static_cast<int>(Text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        }
    }
    const int Code = sqlite3_step(Sql.Native);
    sqlite3_reset(Sql.Native);
    sqlite3_clear_bindings(Sql.Native);
    if (Code != SQLITE_DONE)
        RaiseNative(FDatabase, Sql.Handle, Code);
}

void TRawDataExporterSql::AfterPost(TRawDataTable&, int&) {}

void TRawDataExporterSql::AppendTable(const std::string& FromName, const std::string& ToName,
                                      const std::vector<TRawDataColumn>& Columns) {
    QString Names;
    for (std::size_t I = 0; I < Columns.size(); ++I)
        Names += (I ? ", " : "") + TSubmissionsDatabase::QuoteName(Columns[I].Name);
    FDatabase.Run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                      .arg(FDatabase.RawTable(ToName), Names, FDatabase.RawTable(FromName)));
}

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
        if (Id < 0 || (Id == 0 && Count == 0))
            continue;
        if (List.size() <= static_cast<std::size_t>(Id))
            List.resize(static_cast<std::size_t>(Id) + 1, -1);
        List[static_cast<std::size_t>(Id)] = Count;
    }
}
