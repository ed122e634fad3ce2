// The error summary of a validated file.
#include "validation/unitErrorSummary.h"

#include "common/unitTextUtils.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "rawdata/unitDatasets.h"
#include "validation/unitSummaryDatasets.h"

#include <cstring>
#include <unordered_map>

namespace {

// The stored column that identifies a calculated column of the errors table; null for any other column.
const char* IndexColumnOf(std::string_view CalculatedColumn) {
    // Maps a calculated column of the errors table to the stored index column it is computed from,
    // so the summary groups by that index. Names are compared without case. For example, Action
    // and Description both map to ErrorCodeIndex, and choosing both adds that key once, because
    // AddKey skips names already listed.
    if (SameText(CalculatedColumn, "RecordName"))
        return "RecordNameIndex";
    if (SameText(CalculatedColumn, "FieldName"))
        return "FieldNameIndex";
    for (const char* Name : {"Action", "ActionEnum", "ActionPriority", "ErrorCode", "Description"})
        if (SameText(CalculatedColumn, Name))
            return "ErrorCodeIndex";
    return nullptr;
}

// Appends the bytes that identify Value (its kind and value) to Key.
void AppendKeyBytes(const Variant& Value, std::string& Key) {
    // The kind byte comes first, so values of different kinds never share a key. For example,
    // Integer 1 and Boolean true both append the int64 1, but their kind bytes differ. Kinds
    // without a case append only that byte, so all such values of a column fall into one group.
    const char Kind = static_cast<char>(Value.Kind());
    Key.push_back(Kind);
    auto AppendRaw = [&Key](const void* Bytes, std::size_t Count) {
        Key.append(static_cast<const char*>(Bytes), Count);
    };
    switch (Value.Kind()) {
    case VariantKind::Boolean:
    case VariantKind::Integer:
    case VariantKind::Int64: {
        const std::int64_t N = Value.AsInt64();
        AppendRaw(&N, sizeof N);
        break;
    }
    case VariantKind::Double:
    case VariantKind::DateTime: {
        const double D = Value.DoubleValue();
        AppendRaw(&D, sizeof D);
        break;
    }
    case VariantKind::String: {
        const std::string_view Text = Value.StringView();
        const std::size_t Size = Text.size();
        // Each string is prefixed with its length, so two key columns "ab","c" and "a","bc" give
        // different bytes even though their texts join to the same "abc".
        AppendRaw(&Size, sizeof Size);
        Key.append(Text);
        break;
    }
    default:
        break;
    }
}

// A linear, case-insensitive search, used to keep key and copy column names unique.
bool Listed(const TStringList& List, std::string_view Name) {
    for (int I = 0; I < List.Count(); ++I)
        if (SameText(List[I], Name))
            return true;
    return false;
}

} // namespace

TSummarisedErrorDataset::TSummarisedErrorDataset() = default;

TSummarisedErrorDataset::~TSummarisedErrorDataset() = default;

// Starts over on every call: it clears the column lists, replaces the summary table and sets
// FBuilt to false, so the next Table() or Build() counts again. The columns are the keys in
// ColumnNames order, then the calculated columns, then errorcount.
void TSummarisedErrorDataset::SetupErrorSummary(TRawDataCollectionValdrix* Collection,
                                                TRawDataValdrix* RawData,
                                                const std::vector<std::string>& ColumnNames,
                                                TMemTable* ErrorsTable, TErrorCalcFieldsEvent CalcFields) {
    FDataCollection = Collection;
    FRawData = RawData;
    FErrorsTable = ErrorsTable;
    FCalcFields = std::move(CalcFields);
    FBuilt = false;
    FCopyColumns.Clear();
    FKeyColumns.Clear();
    FKeyText.clear();
    FTable = DatasetUtils::CreateWorkTable(PerformanceOptions().GetErrorSummaryOnDisk());
    FTable->SetName("ErrorSummary");
    TFieldDefs& Defs = FTable->FieldDefs();

    auto AddKey = [&](const TField& Source) {
        if (Listed(FKeyColumns, Source.FieldName()))
            return;
        TFieldDef Def = Source.Def();
        Def.FieldKind = TFieldKind::fkData;
        Defs.Add(Def);
        FKeyColumns.Add(Source.FieldName());
        FCopyColumns.Add(Source.FieldName());
        FKeyText += (FKeyText.empty() ? "" : ";") + Source.FieldName();
    };
    // Without an active errors table only errorcount is defined. KeyCount is then 0, and the built
    // summary has no rows.
    if (ErrorsTable && ErrorsTable->Active()) {
        for (const std::string& Name : ColumnNames) {
            const TField* Column = ErrorsTable->FindField(Name);
            if (!Column)
                continue;
            // For example, ColumnNames {"RecordName","FieldName","ErrorCode"} are all calculated,
            // so they give the keys RecordNameIndex;FieldNameIndex;ErrorCodeIndex.
            if (!Column->IsCalculated())
                AddKey(*Column);
            else if (const char* IndexName = IndexColumnOf(Column->FieldName()))
                if (const TField* Index = ErrorsTable->FindField(IndexName))
                    AddKey(*Index);
        }
        // A second pass puts the calculated columns after every key. They stay calculated in the
        // summary and are filled by CalcFields from the copied index columns when a row is read.
        for (const std::string& Name : ColumnNames) {
            const TField* Column = ErrorsTable->FindField(Name);
            if (!Column || !Column->IsCalculated() || Listed(FCopyColumns, Column->FieldName()))
                continue;
            TFieldDef Def = Column->Def();
            Def.FieldKind = TFieldKind::fkCalculated;
            Defs.Add(Def);
            FCopyColumns.Add(Column->FieldName());
        }
    }
    TFieldDef Count;
    Count.Name = cstrERRORCOUNT;
    Count.DataType = ftInteger;
    Count.DisplayLabel = "Error Count";
    Defs.Add(Count);
    FTable->OnCalcFields = [this](TDataset& Dataset) {
        if (FCalcFields)
            FCalcFields(Dataset);
    };
}

void TSummarisedErrorDataset::Build() {
    if (!FBuilt)
        BuildErrorSummary();
}

TMemTable& TSummarisedErrorDataset::Table() {
    Build();
    return *FTable;
}

// Without a prior setup, the table is defined with no columns and no errors table, so only an
// empty count table is produced.
void TSummarisedErrorDataset::BuildErrorSummary() {
    if (!FTable)
        SetupErrorSummary(FDataCollection, FRawData, {}, nullptr, FCalcFields);
    if (FTable->Active())
        FTable->Close();
    FTable->Open();
    const std::size_t KeyCount = static_cast<std::size_t>(FKeyColumns.Count());
    FSourceKeyColumns.clear();
    FTargetKeyColumns.clear();
    // Storage column numbers are resolved once, so the counting loop reads raw row values by
    // number rather than by field name.
    for (int I = 0; I < FKeyColumns.Count(); ++I) {
        FSourceKeyColumns.push_back(
            FErrorsTable->StorageColumn(FErrorsTable->FieldByName(FKeyColumns[I]).Index()));
        FTargetKeyColumns.push_back(FTable->StorageColumn(FTable->FieldByName(FKeyColumns[I]).Index()));
    }
    FCountColumn = FTable->StorageColumn(FTable->FieldByName(cstrERRORCOUNT).Index());

    // Counted through the stored rows, so that the views over the errors table keep their position and
    // filter.
    std::unordered_map<std::string, std::size_t> Found; // key bytes -> summary row
    std::vector<std::vector<Variant>> Keys;             // key values of each summary row
    std::vector<std::int32_t> Counts;                   // count of each summary row
    // For example, stored keys (2,5,7), (2,5,7), (3,1,4) give Keys {(2,5,7),(3,1,4)} and Counts
    // {2,1}. Rows are appended in first-seen order, and the PK index then orders them.
    if (KeyCount > 0) {
        const std::size_t Rows = FErrorsTable->StoredRowCount();
        TSummaryProgress Progress("Building Error Summary", static_cast<std::int64_t>(Rows));
        std::vector<Variant> Values(KeyCount);
        std::string KeyBytes;
        for (std::size_t Pos = 0; Pos < Rows; ++Pos) {
            const TRowId Row = FErrorsTable->StoredRow(Pos);
            KeyBytes.clear();
            for (std::size_t K = 0; K < KeyCount; ++K) {
                Values[K] = FErrorsTable->RowValue(Row, FSourceKeyColumns[K]);
                AppendKeyBytes(Values[K], KeyBytes);
            }
            auto Where = Found.find(KeyBytes);
            if (Where != Found.end()) {
                ++Counts[Where->second];
            } else {
                Found.emplace(KeyBytes, Keys.size());
                Keys.push_back(Values);
                Counts.push_back(1);
            }
            Progress.Step();
        }
    }

    // The buffer is sized for the keys plus the count, indexed by storage column. Calculated
    // columns take no slot here.
    std::vector<Variant> Row(KeyCount + 1);
    for (std::size_t R = 0; R < Keys.size(); ++R) {
        for (std::size_t K = 0; K < KeyCount; ++K)
            Row[static_cast<std::size_t>(FTargetKeyColumns[K])] = Keys[R][K];
        Row[static_cast<std::size_t>(FCountColumn)] = Variant(Counts[R]);
        FTable->AppendRowValues(Row);
    }
    // Unique holds because each distinct key byte string produced exactly one summary row.
    if (KeyCount > 0) {
        FTable->AddIndex(cstrPK, FKeyText, {ixPrimary, ixUnique});
        FTable->SetIndexName(cstrPK);
    }
    if (TField* Description = FTable->FindField("Description"))
        Description->SetDisplayWidth(20);
    FTable->First();
    FBuilt = true;
}

// Searches with the table cursor, because ErrorCode is computed. Calling Table() builds the
// summary first. The comparison is exact, so "e1" does not match "E1". On a match the cursor stays
// on that row; otherwise it returns to the saved bookmark.
bool TSummarisedErrorDataset::LocateErrorCode(std::string_view Code) {
    TMemTable& Summary = Table();
    TField* ErrorCode = Summary.FindField("ErrorCode");
    if (!ErrorCode)
        return false;
    const TBookmark Saved = Summary.GetBookmark();
    for (Summary.First(); !Summary.Eof(); Summary.Next())
        if (ErrorCode->AsString() == Code)
            return true;
    if (Saved != NoBookmark)
        Summary.GotoBookmark(Saved);
    return false;
}
