/*
 * Writes validated raw records and their errors into database tables, one per record name plus one
 * errors table, with every row carrying the HeaderID of its upload. Table names are built from
 * TablePrefix, the name and TableSuffix, then shortened by AbbreviateName; column names pass
 * through OnMapFieldName. PrepareTable creates the tables it needs and returns one whose Row holds
 * a null for each column. Each row is filled, posted and counted with a cancellation and progress
 * check. FinishTable frees the table and, when staging is on, appends the staged rows to the final
 * table.
 */
#include "submission/unitRawDataExporter.h"

#include "foundation/unitDataset.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitRawDataset.h"
#include "rules/unitValidateAction.h"
#include "submission/unitUploadExceptions.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFormatStringValidator.h"

#include <QString>

#include <cctype>
#include <cstdio>
#include <optional>

namespace {

const char* const cErrorColumns[] = {"RecordName",     "LineNo",    "FieldName",   "Action",
                                     "ActionPriority", "ErrorCode", "Description", "DataValue"};

constexpr const char* cstrCANCELLED = "Upload cancelled; nothing was written.";

// Integer and LargeInt both become "integer"; any class not listed becomes "text".
std::string ColumnTypeOf(TFieldType Type) {
    switch (ValueClassOf(Type)) {
    case TValueClass::Boolean:
        return "boolean";
    case TValueClass::Integer:
    case TValueClass::LargeInt:
        return "integer";
    case TValueClass::Float:
        return "double";
    case TValueClass::Date:
        return "date";
    case TValueClass::Time:
        return "time";
    default:
        return "text";
    }
}

// Null, empty and all-blank values become a database null. Date, time and text columns take the
// text branch, converted from Windows-1252 to UTF-8.
QVariant BoundValue(const Variant& Value, const std::string& Type) {
    if (Value.IsNull() || Value.IsEmpty())
        return {};
    if (Type == "integer")
        return QVariant::fromValue<qlonglong>(Value.AsInt64());
    if (Type == "double")
        return Value.AsDouble();
    if (Type == "boolean")
        return Value.AsInteger() != 0;
    const std::string Text = Value.AsString();
    if (Text.find_first_not_of(' ') == std::string::npos)
        return {};
    return QString::fromStdString(Win1252ToUtf8(Text));
}

// Only ASCII letters count; digits, underscores and accented bytes do not.
bool IsLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

void ReportDue(TProgressRegulatorOnTime& Regulator, const std::string& Title, int Done, int Total) {
    if (!Regulator.IsDue())
        return;
    char Percent[32];
    // 50 of 200 gives "   25.00%"; a Total of 0 shows 100%.
    std::snprintf(Percent, sizeof Percent, "%8.2f%%", Total > 0 ? 100.0 * Done / Total : 100.0);
    ProgressStatus.UpdateProgress(
        Title + " - record " + std::to_string(Done) + " of " + std::to_string(Total) + " (" + Percent + ")",
        Total > 0 ? 100.0f * static_cast<float>(Done) / static_cast<float>(Total) : 100);
    Regulator.Reset();
}

} // namespace

// Keeps underscores, capitals, digits and lowercase consonants. Any other character, such as a
// lowercase vowel or a space, is kept only as the first character or after a non-letter. "Episode
// Record" gives "EpsdRcrd", because the space follows the letter e.
std::string TRawDataExporter::AbbreviateName(const std::string& Text) {
    std::string Out;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        const bool Kept = C == '_' || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                          (C >= 'a' && C <= 'z' && C != 'a' && C != 'e' && C != 'i' && C != 'o' && C != 'u');
        if (Kept || I == 0 || !IsLetter(Text[I - 1]))
            Out += C;
    }
    return Out;
}

std::string TRawDataExporter::TableName(const std::string& Name) const {
    const std::string Result = AbbreviateName(TablePrefix + Name + TableSuffix);
    // A name must be 1 to 63 characters of letters, digits and underscores, and must not begin
    // with "sqlite_" in any case.
    bool Valid = !Result.empty() && Result.size() <= 63;
    for (char C : Result)
        Valid = Valid && (C == '_' || std::isalnum(static_cast<unsigned char>(C)));
    std::string Lower;
    for (char C : Result.substr(0, 7))
        Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (!Valid || Lower == "sqlite_")
        throw EUploadFailed("Invalid raw-data table name \"" + Result + "\"");
    return Result;
}

std::string TRawDataExporter::MapFieldName(const std::string& CollectionCode, const std::string& RecordName,
                                           const std::string& FieldName) const {
    // The field name is the default; the callback may replace it through Result.
    std::string Result = FieldName;
    if (OnMapFieldName)
        OnMapFieldName(CollectionCode, RecordName, FieldName, Result);
    return Result;
}

void TRawDataExporter::DeleteHeaderErrors(std::int32_t HeaderID) {
    DeleteHeaderRows(HeaderID, TableName("Errors"));
}

void TRawDataExporter::DeleteHeaderRecords(std::int32_t HeaderID,
                                           const std::vector<std::string>& RecordNames) {
    for (const std::string& Name : RecordNames)
        DeleteHeaderRows(HeaderID, TableName(Name));
}

void TRawDataExporter::CountErrorRowsPerHeader(std::vector<int>& List) {
    CountRowsPerHeader(TableName("Errors"), true, List);
}

void TRawDataExporter::CountRecordRowsPerHeader(const std::string& RecordName, std::vector<int>& List) {
    CountRowsPerHeader(TableName(RecordName), false, List);
}

std::unique_ptr<TRawDataTable>
TRawDataExporter::PrepareTable(const std::string& FinalName, const std::string& RecordName,
                               const std::function<void(TRawDataTable&)>& Define) {
    const auto Creating = [&] {
        ProgressStatus.SetStatusText(RecordName.empty()
                                         ? std::string("(RAW DATA DB) Creating new errors table.")
                                         : "(RAW DATA DB) Creating new \"" + RecordName + "\" table.");
    };
    std::unique_ptr<TRawDataTable> Table = NewTable();
    const std::string Staging = "_" + FinalName;
    SetTableName(*Table, UseStagingTables ? Staging : FinalName);
    Define(*Table);
    if (!TableExists(*Table)) {
        Creating();
        CreateTable(*Table);
    }
    if (UseStagingTables) {
        // Clears rows left in the staging table by an earlier run that did not finish.
        DeleteAllRows(Staging);
        SetTableName(*Table, FinalName);
        if (!TableExists(*Table)) {
            // For the errors table the creating message is shown only for the staging table.
            if (!RecordName.empty())
                Creating();
            CreateTable(*Table);
        }
        SetTableName(*Table, Staging);
    }
    // Row gets one cell per column, all null, ready for the first record.
    Table->Row.assign(Table->Columns.size(), QVariant());
    return Table;
}

void TRawDataExporter::FinishTable(std::unique_ptr<TRawDataTable>& Table, const std::string& FinalName) {
    // The columns are copied before the table goes to FreeTable, so AppendTable still has them.
    const std::vector<TRawDataColumn> Columns = Table->Columns;
    FreeTable(Table);
    if (UseStagingTables)
        AppendTable("_" + FinalName, FinalName, Columns);
}

void TRawDataExporter::PostCounted(TRawDataTable& Table, int& Count, TProgressRegulatorOnTime& Regulator,
                                   const std::string& Title, int Total) {
    Post(Table);
    // Cancellation is checked after every posted row.
    if (ProgressStatus.Cancelled)
        throw EUploadFailed(cstrCANCELLED);
    ++Count;
    // AfterPost gets the count including this row.
    AfterPost(Table, Count);
    ReportDue(Regulator, Title, Count, Total);
}

void TRawDataExporter::ExportErrors(std::int32_t HeaderID, TErrorsDataset& Errors) {
    const std::string Name = TableName("Errors");
    TMemTable& Source = Errors.Table();
    std::vector<TField*> Fields;
    for (const char* Column : cErrorColumns)
        Fields.push_back(&Source.FieldByName(Column));
    std::unique_ptr<TRawDataTable> Table = PrepareTable(Name, "", [&](TRawDataTable& T) {
        T.Columns.clear();
        // HeaderID comes first here and fills Row[0]; in record tables it comes last.
        T.Columns.push_back({MapFieldName("", "Errors", "HeaderID"), "integer"});
        for (TField* Field : Fields)
            T.Columns.push_back(
                {MapFieldName("", "Errors", Field->FieldName()), ColumnTypeOf(Field->DataType())});
    });
    const std::string Title = "(RAW DATA DB) Exporting errors";
    ProgressStatus.StartProgress(Title);
    TProgressEnd End;
    TProgressRegulatorOnTime Regulator;
    const int Total = Source.RecordCount();
    int Count = 0;
    for (Source.First(); !Source.Eof(); Source.Next()) {
        // Fields[I] goes to Row[I + 1] because column 0 is HeaderID.
        Table->Row[0] = HeaderID;
        for (std::size_t I = 0; I < Fields.size(); ++I)
            Table->Row[I + 1] = BoundValue(Fields[I]->Value(), Table->Columns[I + 1].Type);
        PostCounted(*Table, Count, Regulator, Title, Total);
    }
    FinishTable(Table, Name);
}

void TRawDataExporter::ExportRecords(std::int32_t HeaderID, const std::string& CollectionCode,
                                     const std::vector<TRawDataset*>& Datasets) {
    for (TRawDataset* Dataset : Datasets) {
        const std::string RecordName = Dataset->GetRecordName();
        const TRawRecordSpec* Spec = Dataset->RecordSpec();
        const int FieldCount = Dataset->FieldCount();
        // One validator per field whose spec has a format, or whose type is numeric (format "N").
        // A format that fails to parse leaves no validator, and that field is exported by its own
        // type.
        std::vector<std::unique_ptr<TFormatStringValidator>> Validators(static_cast<std::size_t>(FieldCount));
        std::vector<bool> IsAction(static_cast<std::size_t>(FieldCount), false);
        for (int I = 0; I < FieldCount; ++I) {
            const std::string& FieldName = Dataset->Fields(I).FieldName();
            // The Action field is matched ignoring case and is always exported as text.
            IsAction[static_cast<std::size_t>(I)] =
                QString::fromStdString(FieldName).compare(QStringLiteral("Action"), Qt::CaseInsensitive) == 0;
            const TRawFieldSpec* FieldSpec = Spec ? Spec->FindField(FieldName) : nullptr;
            if (!FieldSpec)
                continue;
            const std::string Format = !FieldSpec->Format.empty()
                                           ? FieldSpec->Format
                                           : (FieldSpec->DataType == fdtNumeric ? "N" : "");
            if (Format.empty())
                continue;
            try {
                Validators[static_cast<std::size_t>(I)] = std::make_unique<TFormatStringValidator>(Format);
            } catch (const EFormatStringError&) {
            }
        }
        const std::string Name = TableName(RecordName);
        std::unique_ptr<TRawDataTable> Table = PrepareTable(Name, RecordName, [&](TRawDataTable& T) {
            T.Columns.clear();
            for (int I = 0; I < FieldCount; ++I) {
                const TField& Field = Dataset->Fields(I);
                std::string Type = ColumnTypeOf(Field.DataType());
                if (IsAction[static_cast<std::size_t>(I)])
                    Type = "text";
                else if (const auto& V = Validators[static_cast<std::size_t>(I)]) {
                    // The validator's kind overrides the field's type: numbers become integer,
                    // day-month, year-month and date formats become date.
                    switch (V->Kind()) {
                    case fskNumber:
                        Type = "integer";
                        break;
                    case fskDayMonth:
                    case fskYearMonth:
                    case fskDate:
                        Type = "date";
                        break;
                    case fskTime:
                        Type = "time";
                        break;
                    default:
                        break;
                    }
                }
                T.Columns.push_back({MapFieldName(CollectionCode, RecordName, Field.FieldName()), Type});
            }
            T.Columns.push_back({"HeaderID", "integer"});
        });
        const std::string Title = "(RAW DATA DB) Exporting \"" + RecordName + "\"";
        ProgressStatus.StartProgress(Title);
        TProgressEnd End;
        TProgressRegulatorOnTime Regulator;
        const int Total = Dataset->RecordCount();
        int Count = 0;
        TRawDatasetIterator Records(*Dataset, false);
        for (Records.First(); !Records.Eof(); Records.Next()) {
            for (int I = 0; I < FieldCount; ++I) {
                const std::size_t C = static_cast<std::size_t>(I);
                const Variant& Value = Dataset->Fields(I).Value();
                QVariant& Cell = Table->Row[C];
                // Each cell is reset first, so a value of the previous record never carries over
                // to a null field.
                Cell = QVariant();
                if (Value.IsNull() || Value.IsEmpty())
                    continue;
                if (IsAction[C]) {
                    // The action code is stored as its name from cstrACTIONS; a code out of range
                    // stays null.
                    const int Action = Value.AsInteger();
                    if (Action >= 0 && Action < cintACTION_COUNT)
                        Cell = QString::fromLatin1(cstrACTIONS[static_cast<std::size_t>(Action)]);
                } else if (const auto& V = Validators[C]) {
                    const TFormatValidation Result = V->Validate(Value.AsString());
                    // A value that fails its format is stored as null rather than as the raw text.
                    if (!Result.Valid)
                        continue;
                    if (V->Kind() == fskNumber)
                        Cell = QVariant::fromValue<qlonglong>(Result.NumberValue);
                    else if (V->Kind() == fskTime)
                        SetFieldAsDateTime(*Table, I, Result.ConvertedValue);
                    else if (V->Kind() != fskNone)
                        SetFieldAsDate(*Table, I, Result.ConvertedValue);
                    else
                        Cell = BoundValue(Value, Table->Columns[C].Type);
                } else {
                    Cell = BoundValue(Value, Table->Columns[C].Type);
                }
            }
            // The last column is the HeaderID added after the fields.
            Table->Row.back() = HeaderID;
            PostCounted(*Table, Count, Regulator, Title, Total);
        }
        FinishTable(Table, Name);
    }
}
