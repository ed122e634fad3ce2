/*
 * Implements row reading over four kinds of table: memory tables read by storage column, raw
 * datasets read by position, errors datasets whose readable columns are computed per row, and
 * other datasets read by moving the cursor and putting it back. Each constructor fills FColumns
 * from the dataset's fields once, so the column list is fixed when the reader is built. RowCount
 * and Value consult the dataset on each call, except in the sorted memory-table reader, whose row
 * order is fixed at construction. The base ReadRow calls Value per column, and subclasses override
 * it where a whole row can be read with one row lookup. CompareRowValues supplies the ordering for
 * the sorted reader, and MakeDatasetRowSource picks a reader by the dataset's dynamic type.
 */
#include "reportlayer/unitRowSource.h"

#include "foundation/unitMemTable.h"
#include "rawdata/unitRawDataset.h"
#include "validation/unitErrorsDataset.h"

#include <algorithm>

namespace {

//! The column of a field of an open dataset.
TRowSourceColumn ColumnOf(const TField& Field) {
    // Copies the field's descriptive properties into plain values, so the column keeps no
    // reference to the field.
    TRowSourceColumn Column;
    Column.FieldName = Field.FieldName();
    Column.Caption = Field.DisplayName();
    Column.DataType = Field.DataType();
    Column.Size = Field.Size();
    Column.Visible = Field.Visible();
    Column.DisplayWidth = Field.DisplayWidth();
    return Column;
}

// Null and Empty both count as missing, so both read as an empty text and sort together ahead of
// everything else.
bool IsMissing(const Variant& Value) noexcept {
    return Value.IsNull() || Value.IsEmpty();
}

} // namespace

// --- TRowSource -------------------------------------------------------------------------------------------

void TRowSource::ReadRow(std::size_t Row, std::vector<Variant>& Values) {
    // Sizes Values to the column count first, so a caller can reuse one vector across rows; each
    // slot is then filled through the virtual Value, one lookup per column.
    Values.resize(FColumns.size());
    for (int i = 0; i < ColumnCount(); ++i)
        Values[static_cast<std::size_t>(i)] = Value(Row, i);
}

// A linear scan in column order, so if two field names differ only by case, the first one wins.
int TRowSource::FindColumn(std::string_view Name) const noexcept {
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        if (SameTextLatin1(FColumns[i].FieldName, Name))
            return static_cast<int>(i);
    return -1;
}

Variant TRowSource::ValueByName(std::size_t Row, std::string_view Name) {
    const int Column = FindColumn(Name);
    // An unknown column yields an empty text, not Null.
    if (Column < 0)
        return Variant(std::string_view());
    return Value(Row, Column);
}

std::string TRowSource::RowValueText(const Variant& Value) {
    // Arrays and objects print as nothing, like a missing value; texts are copied from their
    // bytes, and every other kind goes through AsString.
    if (IsMissing(Value) || Value.IsArray() || Value.IsObject())
        return std::string();
    if (Value.IsString())
        return std::string(Value.StringView());
    return Value.AsString();
}

// Any type not listed here answers false.
bool IsIntegerFieldType(TFieldType Type) noexcept {
    switch (Type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// Orders values in tiers: missing values first, then numbers and booleans, then texts. Example:
// Null against 5 gives -1, 5 against "a" gives -1, and "a" against "B" gives 1, because the bytes
// compare 'a' (97) above 'B' (66).
int CompareRowValues(const Variant& A, const Variant& B) noexcept {
    const bool MissingA = IsMissing(A), MissingB = IsMissing(B);
    // Two missing values tie, and a single missing value sorts first.
    if (MissingA || MissingB)
        return MissingA == MissingB ? 0 : (MissingA ? -1 : 1);
    if (A.IsString() && B.IsString()) {
        // A byte-wise comparison, so case matters; the result is clamped to -1, 0 or 1.
        const int C = A.StringView().compare(B.StringView());
        return C < 0 ? -1 : (C > 0 ? 1 : 0);
    }
    // Whole numbers compare exactly as 64-bit integers, avoiding the rounding the double path
    // below would bring beyond 2^53; Kind picks which stored payload to read.
    if (A.IsInteger() && B.IsInteger()) {
        const std::int64_t X = A.Kind() == VariantKind::Integer ? A.IntegerValue() : A.Int64Value();
        const std::int64_t Y = B.Kind() == VariantKind::Integer ? B.IntegerValue() : B.Int64Value();
        return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    // Booleans become 1 or 0, so they sort among numbers; for example, true against 0.5 gives 1.
    auto Number = [](const Variant& V) {
        if (V.IsBoolean())
            return V.BooleanValue() ? 1.0 : 0.0;
        if (V.Kind() == VariantKind::Integer)
            return static_cast<double>(V.IntegerValue());
        if (V.Kind() == VariantKind::Int64)
            return static_cast<double>(V.Int64Value());
        return V.DoubleValue();
    };
    if (!A.IsString() && !B.IsString()) {
        const double X = Number(A), Y = Number(B);
        return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    // A number against a text: numbers first.
    return A.IsString() ? 1 : -1;
}

// --- TMemTableRowSource -----------------------------------------------------------------------------------

TMemTableRowSource::TMemTableRowSource(TMemTable& Table) : FTable(Table) {
    ReadColumns();
}

// Builds a private, fixed order: every stored row in storage order, then a stable sort on the key
// columns parsed from OrderFields.
TMemTableRowSource::TMemTableRowSource(TMemTable& Table, std::string_view OrderFields) : FTable(Table) {
    ReadColumns();
    // Set even when no key survives, so RowCount and RowId then read FOrder in stored order
    // instead of the table's view.
    FOwnOrder = true;
    struct TKey {
        int Column;
        bool Descending;
    };
    std::vector<TKey> Keys;
    for (std::string Name : SplitFieldList(OrderFields)) {
        bool Descending = false;
        // Text after ':' is a modifier, and any 'D' or 'd' in it makes the key descending, as in
        // "Name:D" or "Name:desc". The modifier is cut off before the field is looked up.
        if (const std::size_t Colon = Name.find(':'); Colon != std::string::npos) {
            const std::string Modifier = Name.substr(Colon + 1);
            Descending = Modifier.find_first_of("Dd") != std::string::npos;
            Name.resize(Colon);
        }
        const TField* Field = FTable.FindField(Name);
        // An unknown name is reported through the table's DatabaseError.
        if (Field == nullptr)
            FTable.DatabaseError("Field '" + Name + "' not found");
        const int Storage = FTable.StorageColumn(Field->Index());
        // A field with no storage column has no stored value to sort by, so it is dropped as a
        // key.
        if (Storage >= 0)
            Keys.push_back({Storage, Descending});
    }
    // Row ids are taken from the table's stored rows rather than its view.
    const std::size_t Count = FTable.StoredRowCount();
    FOrder.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i)
        FOrder.push_back(FTable.StoredRow(i));
    if (Keys.empty())
        return;
    // The keys of every row read once, then a stable sort on them.
    const std::size_t KeyCount = Keys.size();
    // The keys are cached in a flat row-major array, KeyCount values per row, so comparisons never
    // touch the table. With 2 keys, the second key of row 3 sits at 3*2+1 = 7.
    std::vector<Variant> KeyValues(Count * KeyCount);
    for (std::size_t i = 0; i < Count; ++i)
        for (std::size_t k = 0; k < KeyCount; ++k)
            KeyValues[i * KeyCount + k] = FTable.RowValue(FOrder[i], Keys[k].Column);
    // The sort permutes positions rather than row ids, so each comparison can index KeyValues
    // directly.
    std::vector<std::uint32_t> Positions(Count);
    for (std::size_t i = 0; i < Count; ++i)
        Positions[i] = static_cast<std::uint32_t>(i);
    // Stability keeps rows with equal keys in stored order. A descending key inverts only its own
    // comparison, so "A;B:D" sorts A ascending and, within equal A, B descending.
    std::stable_sort(Positions.begin(), Positions.end(), [&](std::uint32_t X, std::uint32_t Y) {
        for (std::size_t k = 0; k < KeyCount; ++k) {
            int C = CompareRowValues(KeyValues[X * KeyCount + k], KeyValues[Y * KeyCount + k]);
            if (C != 0)
                return Keys[k].Descending ? C > 0 : C < 0;
        }
        // When all keys are equal, neither row comes first, and stable_sort keeps their order.
        return false;
    });
    // Maps the sorted positions back to row ids in a separate vector, because FOrder is still read
    // while the mapping is built.
    std::vector<std::uint32_t> Sorted(Count);
    for (std::size_t i = 0; i < Count; ++i)
        Sorted[i] = FOrder[Positions[i]];
    FOrder = std::move(Sorted);
}

void TMemTableRowSource::ReadColumns() {
    // A closed table is reported through DatabaseError before any column is read.
    if (!FTable.Active())
        FTable.DatabaseError("Cannot perform this operation on a closed dataset");
    for (int i = 0; i < FTable.FieldCount(); ++i) {
        FColumns.push_back(ColumnOf(FTable.Fields(i)));
        // FStorage is kept index-aligned with FColumns, so Value and ReadRow find a column's
        // storage by the same index.
        FStorage.push_back(FTable.StorageColumn(i));
    }
}

std::size_t TMemTableRowSource::RowCount() {
    // With its own order the count is fixed at construction; otherwise it follows the table's
    // current view.
    return FOwnOrder ? FOrder.size() : FTable.ViewCount();
}

std::uint32_t TMemTableRowSource::RowId(std::size_t Row) {
    return FOwnOrder ? FOrder.at(Row) : FTable.ViewRow(Row);
}

Variant TMemTableRowSource::Value(std::size_t Row, int Column) {
    const int Storage = FStorage.at(static_cast<std::size_t>(Column));
    // A calculated field has no stored value and reads as Null.
    if (Storage < 0)
        return Variant::Null();
    return FTable.RowValue(RowId(Row), Storage);
}

void TMemTableRowSource::ReadRow(std::size_t Row, std::vector<Variant>& Values) {
    // Resolves the row id once for the whole row, rather than once per column as the base ReadRow
    // would through Value.
    const std::uint32_t Id = RowId(Row);
    Values.resize(FColumns.size());
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        Values[i] = FStorage[i] < 0 ? Variant::Null() : FTable.RowValue(Id, FStorage[i]);
}

// --- TRawDatasetRowSource ---------------------------------------------------------------------------------

TRawDatasetRowSource::TRawDatasetRowSource(TRawDataset& Dataset) : FDataset(Dataset) {
    if (!FDataset.Active())
        FDataset.DatabaseError("Cannot perform this operation on a closed dataset");
    for (int i = 0; i < FDataset.FieldCount(); ++i)
        FColumns.push_back(ColumnOf(FDataset.Fields(i)));
}

std::size_t TRawDatasetRowSource::RowCount() {
    // A negative count from the dataset is treated as no rows.
    const int Count = FDataset.GetRowCount();
    return Count < 0 ? 0 : static_cast<std::size_t>(Count);
}

Variant TRawDatasetRowSource::Value(std::size_t Row, int Column) {
    return FDataset.GetValueAt(static_cast<int>(Row), Column);
}

// --- TErrorsRowSource -------------------------------------------------------------------------------------

TErrorsRowSource::TErrorsRowSource(TErrorsDataset& Errors) : FErrors(Errors) {
    // The errors table is read here only to list its columns; rows and values come from FErrors'
    // view readers.
    TMemTable& Table = FErrors.Table();
    for (int i = 0; i < Table.FieldCount(); ++i)
        FColumns.push_back(ColumnOf(Table.Fields(i)));
}

TErrorsRowSource::TErrorsRowSource(TErrorsDataset& Errors, TMemTable& Table)
    : FErrors(Errors), FTable(&Table) {
    // Only the copy table is checked for being open, because its rows are read directly by view
    // position.
    if (!Table.Active())
        Table.DatabaseError("Cannot perform this operation on a closed dataset");
    for (int i = 0; i < Table.FieldCount(); ++i)
        FColumns.push_back(ColumnOf(Table.Fields(i)));
}

std::size_t TErrorsRowSource::RowCount() {
    return FTable ? FTable->ViewCount() : FErrors.ViewRowCount();
}

Variant TErrorsRowSource::Value(std::size_t Row, int Column) {
    if (FTable)
        return FErrors.TableRowValue(*FTable, FTable->ViewRow(Row), Column);
    return FErrors.ViewRowValue(Row, Column);
}

void TErrorsRowSource::ReadRow(std::size_t Row, std::vector<Variant>& Values) {
    if (!FTable) {
        // Without a copy table, the errors dataset fills the whole row itself.
        FErrors.ReadViewRow(Row, Values);
        return;
    }
    // The view position is resolved to a row id once for all columns.
    const std::uint32_t Id = FTable->ViewRow(Row);
    Values.resize(FColumns.size());
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        Values[i] = FErrors.TableRowValue(*FTable, Id, static_cast<int>(i));
}

// --- TDatasetRowSource ------------------------------------------------------------------------------------

TDatasetRowSource::TDatasetRowSource(TDataset& Dataset) : FDataset(Dataset) {
    if (!FDataset.Active())
        FDataset.DatabaseError("Cannot perform this operation on a closed dataset");
    for (int i = 0; i < FDataset.FieldCount(); ++i)
        FColumns.push_back(ColumnOf(FDataset.Fields(i)));
}

std::size_t TDatasetRowSource::RowCount() {
    // Reads zero when the dataset is closed and clamps a negative record count to zero.
    const int Count = FDataset.Active() ? FDataset.RecordCount() : 0;
    return Count < 0 ? 0 : static_cast<std::size_t>(Count);
}

void TDatasetRowSource::Visit(std::size_t Row, const std::function<void()>& Read) {
    // Record numbers start at 1, so row 0 is record 1.
    const int Wanted = static_cast<int>(Row) + 1;
    const int Before = FDataset.RecNo();
    // Moves the cursor only when needed, and afterwards restores the earlier record unless there
    // was none (RecNo 0 or below).
    if (Before != Wanted)
        FDataset.SetRecNo(Wanted);
    Read();
    if (Before != Wanted && Before > 0)
        FDataset.SetRecNo(Before);
}

Variant TDatasetRowSource::Value(std::size_t Row, int Column) {
    Variant Result;
    // A column or row out of range gives Null without moving the cursor.
    if (Column < 0 || Column >= FDataset.FieldCount() || Row >= RowCount())
        return Variant::Null();
    Visit(Row, [&] { Result = FDataset.Fields(Column).Value(); });
    return Result;
}

void TDatasetRowSource::ReadRow(std::size_t Row, std::vector<Variant>& Values) {
    // Every slot starts as Null, so a row past the end, or columns beyond the dataset's fields,
    // read as Null.
    Values.assign(static_cast<std::size_t>(ColumnCount()), Variant::Null());
    if (Row >= RowCount())
        return;
    // One cursor move serves all the columns of the row.
    Visit(Row, [&] {
        for (int i = 0; i < ColumnCount() && i < FDataset.FieldCount(); ++i)
            Values[static_cast<std::size_t>(i)] = FDataset.Fields(i).Value();
    });
}

std::unique_ptr<TRowSource> MakeDatasetRowSource(TDataset& Dataset) {
    // Memory tables and raw datasets get their position-based readers; every other dataset falls
    // back to the cursor-moving reader.
    if (auto* Table = dynamic_cast<TMemTable*>(&Dataset))
        return std::make_unique<TMemTableRowSource>(*Table);
    if (auto* Raw = dynamic_cast<TRawDataset*>(&Dataset))
        return std::make_unique<TRawDatasetRowSource>(*Raw);
    return std::make_unique<TDatasetRowSource>(Dataset);
}
