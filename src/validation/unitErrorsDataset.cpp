/*
 * Keeps the findings of a validated file in a work table. Each row stores small integers (record
 * type position, field position, 1-based error-code row), the line number, the data value and
 * optional extra columns; the record name, field name, code, action, priority and description are
 * computed from those integers when read. TErrorCodeList loads the collection's error-code table
 * so that a row number gives its code, description and action. Rows are written by BeginRow, the
 * SetRow setters and PostRow, into a fixed byte row or a value vector depending on the table's
 * storage. Computed values come through OnCalcFields (CalcErrorFields) for the cursor, or straight
 * from stored indexes for view and row reads.
 */
#include "validation/unitErrorsDataset.h"

#include "common/unitStringList.h"
#include "common/unitTextUtils.h"
#include "foundation/unitFixedRowStore.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDatasetFilter.h"

#include <algorithm>

namespace {

//! Banked when an item of the collection option AdditionalErrorFields cannot become a column.
const char* const cstrADDITIONAL_FIELD_SKIPPED =
    "One or more additional error fields of the data collection could not be shown.";

//! The size of the String column Name of Table, at least 1; 1 when there is no such column.
int TextColumnSize(const TMemTable* Table, const char* Name) {
    // Sizes a computed text column after the matching column of the error-code table. For example,
    // a Code column of size 8 gives 8, and a size of 0 or a missing table gives 1.
    if (Table == nullptr)
        return 1;
    const int Index = Table->FieldDefs().IndexOf(Name);
    return Index < 0 ? 1 : std::max(1, Table->FieldDefs()[Index].Size);
}

//! The longest field name of any record type of Specs (generated occurrence names included).
int MaxFieldNameLength(const TRawRecordSpecs* Specs) {
    int Length = 0;
    if (Specs == nullptr)
        return Length;
    // The list covers every record type of Specs, read through the list's objects, so all field
    // names are measured.
    const TStringList All = Specs->GetAllRecordSpecsList();
    for (int i = 0; i < All.Count(); ++i)
        for (const auto& Field : All.Objects<TRawRecordSpec>(i)->Fields)
            Length = std::max(Length, static_cast<int>(Field->Name.size()));
    return Length;
}

//! The filter's view of a dataset: its fields by name and the values of its current row.
class TDatasetFilterAdapter : public TFilterFields, public TFilterRecord {
public:
    explicit TDatasetFilterAdapter(TDataset& Dataset) : FDataset(Dataset) {}
    // -1 tells the filter that the name is not a column of the dataset.
    int FindFilterField(std::string_view Name) const override {
        const TField* Field = FDataset.FindField(Name);
        return Field == nullptr ? -1 : Field->Index();
    }
    Variant FilterFieldValue(int Field) const override { return FDataset.GetFieldValue(Field); }

private:
    TDataset& FDataset;
};

//! The value of Field as a non-negative integer; -1 when it is empty or negative.
int IndexValue(const TField* Field) {
    // Null, empty and negative values all become -1, which callers treat as "no index".
    if (Field == nullptr)
        return -1;
    const Variant& Value = Field->Value();
    if (Value.IsNull() || Value.IsEmpty())
        return -1;
    const std::int32_t Result = Field->AsInteger();
    return Result < 0 ? -1 : Result;
}

} // namespace

// --- TErrorCodeList ---------------------------------------------------------------------------------------

bool TErrorCodeList::TCodeLess::operator()(std::string_view A, std::string_view B) const noexcept {
    // Case-insensitive ordering makes Find ignore case, so "e01" finds "E01".
    return CompareText(A, B) < 0;
}

// A missing or inactive table leaves the list empty, so every Item lookup gives null. A missing
// column or null value keeps the item's default, and an action outside 0..cintACTION_COUNT-1 also
// keeps the default.
TErrorCodeList::TErrorCodeList(TMemTable* ErrorCodes) {
    if (ErrorCodes == nullptr || !ErrorCodes->Active())
        return;
    const int CodeField = ErrorCodes->FieldDefs().IndexOf("Code");
    const int DescriptionField = ErrorCodes->FieldDefs().IndexOf("Description");
    const int ActionField = ErrorCodes->FieldDefs().IndexOf("ActionEnum");
    const int CodeColumn = CodeField < 0 ? -1 : ErrorCodes->StorageColumn(CodeField);
    const int DescriptionColumn = DescriptionField < 0 ? -1 : ErrorCodes->StorageColumn(DescriptionField);
    const int ActionColumn = ActionField < 0 ? -1 : ErrorCodes->StorageColumn(ActionField);
    FItems.reserve(ErrorCodes->StoredRowCount());
    ErrorCodes->ForEachStoredRow(false, [&](const Variant* Values) {
        TErrorCodeInfo Info;
        if (CodeColumn >= 0 && !Values[CodeColumn].IsNull())
            Info.Code = Values[CodeColumn].AsString();
        if (DescriptionColumn >= 0 && !Values[DescriptionColumn].IsNull())
            Info.Description = Values[DescriptionColumn].AsString();
        if (ActionColumn >= 0 && !Values[ActionColumn].IsNull()) {
            const std::int64_t Action = Values[ActionColumn].AsInt64();
            if (Action >= 0 && Action < cintACTION_COUNT)
                Info.Action = static_cast<TValidateAction>(Action);
        }
        FItems.push_back(std::move(Info));
        // Row numbers are 1-based: the first stored row is registered as 1, matching what Item
        // expects and what ErrorCodeIndex stores.
        FByCode.emplace(FItems.back().Code, static_cast<int>(FItems.size()));
    });
}

int TErrorCodeList::Find(std::string_view Code) const {
    const auto It = FByCode.find(Code);
    return It == FByCode.end() ? -1 : It->second;
}

const TErrorCodeInfo* TErrorCodeList::Item(int RowNo) const noexcept {
    // RowNo 0, negative values and numbers past the last item all give null.
    if (RowNo < 1 || RowNo > Count())
        return nullptr;
    return &FItems[static_cast<std::size_t>(RowNo - 1)];
}

// --- TErrorsDataset ---------------------------------------------------------------------------------------

TErrorsDataset::TErrorsDataset(TRawDataCollectionValdrix& Collection, TRawDataValdrix* RawData)
    : FCollection(Collection), FRawData(RawData), FCodes(Collection.ErrorCodes.get()) {
    // The table is built before the record types are read. With RawData null, RefreshRecordTypes
    // leaves the list empty.
    CreateErrorTable();
    RefreshRecordTypes();
}

TErrorsDataset::~TErrorsDataset() = default;

// Stored index columns are Smallint and hidden, while the readable columns are calculated. Their
// text sizes come from the longest record name, the longest field name and the error-code table's
// column sizes, so computed text fits.
void TErrorsDataset::CreateErrorTable() {
    FTable = DatasetUtils::CreateWorkTable(PerformanceOptions().GetErrorsOnDisk());
    FTable->SetName("Errors");
    TFieldDefs& Defs = FTable->FieldDefs();
    const TMemTable* Codes = FCollection.ErrorCodes.get();
    const TRawRecordSpecs* Specs = FCollection.RecordSpecs.get();

    auto Calculated = [&Defs](const char* Name, TFieldType Type, int Size, bool Visible) {
        TFieldDef Def;
        Def.Name = Name;
        Def.DataType = Type;
        Def.Size = Size;
        Def.FieldKind = TFieldKind::fkCalculated;
        Def.Visible = Visible;
        return &Defs.Add(Def);
    };
    auto Stored = [&Defs](const char* Name, TFieldType Type, int Size, bool Visible) {
        TFieldDef Def;
        Def.Name = Name;
        Def.DataType = Type;
        Def.Size = Size;
        Def.Visible = Visible;
        return &Defs.Add(Def);
    };

    Calculated(cstrRECORDNAME, ftString, std::max(1, Specs ? Specs->GetMaxRecordNameLength() : 0), true);
    Stored(cstrRECORDNAMEINDEX, ftSmallint, 0, false);
    Stored(cstrLINENO, ftInteger, 0, true);
    Calculated(cstrFIELDNAME, ftString, std::max(1, MaxFieldNameLength(Specs)), true);
    Stored(cstrFIELDNAMEINDEX, ftSmallint, 0, false);
    Calculated(cstrACTION, ftString, TextColumnSize(Codes, "Action"), true);
    Calculated(cstrACTIONENUM, ftInteger, 0, false);
    Calculated(cstrACTIONPRIORITY, ftInteger, 0, false);
    Calculated(cstrERRORCODE, ftString, TextColumnSize(Codes, "Code"), true);
    Stored(cstrERRORCODEINDEX, ftSmallint, 0, false);
    // The display width of 30 is set apart from the column's size, which follows the code table's
    // Description.
    Calculated(cstrDESCRIPTION, ftString, TextColumnSize(Codes, "Description"), true)->DisplayWidth = 30;
    Stored(cstrDATAVALUE, ftString, cintDATAVALUE_SIZE, true);

    // Additional columns follow the fixed ones and are defined before Open, so each gets a stored
    // column.
    std::vector<std::pair<std::string, int>> Columns;
    DefineAdditionalColumns(Columns);
    for (const auto& [Name, Width] : Columns) {
        TFieldDef Def;
        Def.Name = Name;
        Def.DataType = ftString;
        Def.Size = Width;
        Defs.Add(Def);
    }

    FTable->Open();
    // Field indexes are cached after Open, so the row setters need no name lookups.
    FRecordNameIndexField = FTable->FieldByName(cstrRECORDNAMEINDEX).Index();
    FLineNoField = FTable->FieldByName(cstrLINENO).Index();
    FFieldNameIndexField = FTable->FieldByName(cstrFIELDNAMEINDEX).Index();
    FErrorCodeIndexField = FTable->FieldByName(cstrERRORCODEINDEX).Index();
    FDataValueField = FTable->FieldByName(cstrDATAVALUE).Index();
    // The columns of FTable are cached here; CalcErrorFields looks them up by name only for
    // another dataset.
    FColumns = FindCalcColumns(*FTable);
    for (const auto& [Name, Width] : Columns)
        FAdditional.push_back({Name, Width, &FTable->FieldByName(Name)});
    // This installs the calculation handler and reloads the record types.
    SetCalcFieldsEnabled(true);
}

// Parses AdditionalErrorFields as comma text. For example, "HDR.Amount,Name": Amount takes the
// size of field Amount in record type HDR. Name takes the largest size of any field called Name in
// any record type. Existing column names and earlier items are compared without case, and clashes
// with either are dropped with a banked message.
void TErrorsDataset::DefineAdditionalColumns(std::vector<std::pair<std::string, int>>& Columns) const {
    const std::string Option = FCollection.ReadOption("AdditionalErrorFields", "");
    const TRawRecordSpecs* Specs = FCollection.RecordSpecs.get();
    const TFieldDefs& Defs = FTable->FieldDefs();
    auto Skip = [] { ProcessingMessageBank.AddMessage(cstrADDITIONAL_FIELD_SKIPPED); };
    auto Taken = [&](std::string_view Name) {
        return Defs.IndexOf(Name) >= 0 ||
               std::any_of(Columns.begin(), Columns.end(),
                           [Name](const auto& Column) { return SameText(Column.first, Name); });
    };

    for (const std::string& Item : TStringList::SplitCommaText(Option)) {
        if (Item.empty())
            continue;
        std::string Name;
        int Width = 0;
        const std::size_t Dot = Item.find('.');
        if (Dot != std::string::npos) {
            // "record.field": that record type's field sizes the column.
            Name = Item.substr(Dot + 1);
            const TRawRecordSpec* Spec = Specs ? Specs->FindRecordSpec(Item.substr(0, Dot)) : nullptr;
            const TRawFieldSpec* Field = Spec ? Spec->FindField(Name) : nullptr;
            // An unknown record type or field, or a size of 0, banks the message and drops the
            // item.
            if (Field == nullptr || Field->Size <= 0) {
                Skip();
                continue;
            }
            Width = Field->Size;
        } else {
            // A bare name: the widest field of that name over every record type.
            Name = Item;
            if (Specs != nullptr) {
                const TStringList All = Specs->GetAllRecordSpecsList();
                for (int i = 0; i < All.Count(); ++i)
                    if (const TRawFieldSpec* Field = All.Objects<TRawRecordSpec>(i)->FindField(Name))
                        Width = std::max(Width, Field->Size);
            }
            // A bare name that no record type has is dropped without banking the message.
            if (Width <= 0)
                continue;
        }
        if (Name.empty() || Taken(Name)) {
            Skip();
            continue;
        }
        Columns.emplace_back(std::move(Name), Width);
    }
}

void TErrorsDataset::SetRawData(TRawDataValdrix* RawData) {
    FRawData = RawData;
    RefreshRecordTypes();
}

// Entry i is the record spec of the raw data's i-th dataset, which is what RecordNameIndex stores.
// Null raw data keeps the previous list.
void TErrorsDataset::RefreshRecordTypes() {
    if (FRawData == nullptr)
        return;
    const TRawDatasets& Datasets = FRawData->Datasets();
    FRecordTypes.assign(static_cast<std::size_t>(Datasets.GetCount()), nullptr);
    for (int i = 0; i < Datasets.GetCount(); ++i)
        FRecordTypes[static_cast<std::size_t>(i)] = Datasets.GetItem(i)->RecordSpec();
}

// Disabling removes the handler, so edits do not compute columns. Re-enabling reloads the record
// types first, in case the raw data changed.
void TErrorsDataset::SetCalcFieldsEnabled(bool Enabled) {
    FCalcEnabled = Enabled;
    if (Enabled) {
        RefreshRecordTypes();
        FTable->OnCalcFields = [this](TDataset& Dataset) { CalcErrorFields(Dataset); };
    } else
        FTable->OnCalcFields = nullptr;
}

TErrorsDataset::TCalcColumns TErrorsDataset::FindCalcColumns(const TDataset& Dataset) {
    TCalcColumns Columns;
    Columns.RecordName = Dataset.FindField(cstrRECORDNAME);
    Columns.RecordNameIndex = Dataset.FindField(cstrRECORDNAMEINDEX);
    Columns.FieldName = Dataset.FindField(cstrFIELDNAME);
    Columns.FieldNameIndex = Dataset.FindField(cstrFIELDNAMEINDEX);
    Columns.Action = Dataset.FindField(cstrACTION);
    Columns.ActionEnum = Dataset.FindField(cstrACTIONENUM);
    Columns.ActionPriority = Dataset.FindField(cstrACTIONPRIORITY);
    Columns.ErrorCode = Dataset.FindField(cstrERRORCODE);
    Columns.ErrorCodeIndex = Dataset.FindField(cstrERRORCODEINDEX);
    Columns.Description = Dataset.FindField(cstrDESCRIPTION);
    return Columns;
}

// Fills the computed columns of Dataset's current row, skipping any column it lacks. For example,
// ErrorCodeIndex 3 takes the third code row. An index of 0, empty, or past the list leaves the
// code columns unset.
void TErrorsDataset::CalcErrorFields(TDataset& Dataset) const {
    const TCalcColumns Columns = &Dataset == FTable.get() ? FColumns : FindCalcColumns(Dataset);
    auto Set = [](TField* Field, const Variant& Value) {
        if (Field != nullptr)
            Field->SetValue(Value);
    };

    if (const int RowNo = IndexValue(Columns.ErrorCodeIndex); RowNo > 0)
        if (const TErrorCodeInfo* Info = FCodes.Item(RowNo)) {
            Set(Columns.Description, Variant(Info->Description));
            Set(Columns.ActionEnum, Variant(static_cast<int>(Info->Action)));
            Set(Columns.Action, Variant(cstrACTIONS[Info->Action]));
            Set(Columns.ActionPriority, Variant(static_cast<int>(cintACTIONS_PRIORITY[Info->Action])));
            Set(Columns.ErrorCode, Variant(Info->Code));
        }

    const int RecordIndex = IndexValue(Columns.RecordNameIndex);
    // A record index past FRecordTypes, such as after the raw data changed without a refresh,
    // leaves both names unset.
    if (RecordIndex < 0 || static_cast<std::size_t>(RecordIndex) >= FRecordTypes.size())
        return;
    const TRawRecordSpec* Spec = FRecordTypes[static_cast<std::size_t>(RecordIndex)];
    if (Spec == nullptr)
        return;
    Set(Columns.RecordName, Variant(Spec->Name));
    const int FieldIndex = IndexValue(Columns.FieldNameIndex);
    // The field name is set only when the index is within the record type's field count.
    if (FieldIndex >= 0 && FieldIndex < Spec->GetFieldCount())
        Set(Columns.FieldName, Variant(Spec->GetField(FieldIndex).Name));
}

std::size_t TErrorsDataset::ViewRowCount() const {
    return FTable->ViewCount();
}

// Reads the indexes from storage without moving the cursor, applying the same -1 rules as
// IndexValue.
TErrorsDataset::TRowIndexes TErrorsDataset::ReadRowIndexes(std::uint32_t Row) const {
    auto Index = [this, Row](int Field) {
        const Variant Value = FTable->RowValue(Row, FTable->StorageColumn(Field));
        if (Value.IsNull() || Value.IsEmpty())
            return -1;
        const std::int64_t Result = Value.AsInt64();
        return Result < 0 ? -1 : static_cast<int>(Result);
    };
    TRowIndexes Indexes;
    Indexes.RecordIndex = Index(FRecordNameIndexField);
    Indexes.FieldIndex = Index(FFieldNameIndexField);
    Indexes.CodeRow = Index(FErrorCodeIndexField);
    return Indexes;
}

Variant TErrorsDataset::ComputedValue(const TField& Field, const TRowIndexes& Indexes) const {
    return ComputedValueByName(Field.FieldName(), Indexes);
}

// Gives the same values as CalcErrorFields, but as a return value for one column name, matched
// without case. Names that are not computed give null.
Variant TErrorsDataset::ComputedValueByName(std::string_view Name, const TRowIndexes& Indexes) const {
    const bool Code = SameText(Name, cstrDESCRIPTION) || SameText(Name, cstrACTIONENUM) ||
                      SameText(Name, cstrACTION) || SameText(Name, cstrACTIONPRIORITY) ||
                      SameText(Name, cstrERRORCODE);
    if (Code) {
        const TErrorCodeInfo* Info = Indexes.CodeRow > 0 ? FCodes.Item(Indexes.CodeRow) : nullptr;
        if (Info == nullptr)
            return Variant::Null();
        if (SameText(Name, cstrDESCRIPTION))
            return Variant(Info->Description);
        if (SameText(Name, cstrACTIONENUM))
            return Variant(static_cast<int>(Info->Action));
        if (SameText(Name, cstrACTION))
            return Variant(cstrACTIONS[Info->Action]);
        if (SameText(Name, cstrACTIONPRIORITY))
            return Variant(static_cast<int>(cintACTIONS_PRIORITY[Info->Action]));
        return Variant(Info->Code);
    }
    const bool Record = SameText(Name, cstrRECORDNAME);
    if (!Record && !SameText(Name, cstrFIELDNAME))
        return Variant::Null();
    if (Indexes.RecordIndex < 0 || static_cast<std::size_t>(Indexes.RecordIndex) >= FRecordTypes.size())
        return Variant::Null();
    const TRawRecordSpec* Spec = FRecordTypes[static_cast<std::size_t>(Indexes.RecordIndex)];
    if (Spec == nullptr)
        return Variant::Null();
    if (Record)
        return Variant(Spec->Name);
    if (Indexes.FieldIndex >= 0 && Indexes.FieldIndex < Spec->GetFieldCount())
        return Variant(Spec->GetField(Indexes.FieldIndex).Name);
    return Variant::Null();
}

// Works for any mem table with these column names, such as one holding only some index columns. A
// computed column whose index column is missing or itself calculated gives null.
Variant TErrorsDataset::TableRowValue(TMemTable& Table, std::uint32_t Row, int FieldIndex) const {
    const TField& Field = Table.Fields(FieldIndex);
    if (!Field.IsCalculated())
        return Table.RowValue(Row, Table.StorageColumn(FieldIndex));
    auto Index = [&Table, Row](const char* Name) {
        const TField* Column = Table.FindField(Name);
        if (Column == nullptr || Column->IsCalculated())
            return -1;
        const Variant Value = Table.RowValue(Row, Table.StorageColumn(Column->Index()));
        if (Value.IsNull() || Value.IsEmpty())
            return -1;
        const std::int64_t Result = Value.AsInt64();
        return Result < 0 ? -1 : static_cast<int>(Result);
    };
    TRowIndexes Indexes;
    Indexes.RecordIndex = Index(cstrRECORDNAMEINDEX);
    Indexes.FieldIndex = Index(cstrFIELDNAMEINDEX);
    Indexes.CodeRow = Index(cstrERRORCODEINDEX);
    return ComputedValueByName(Field.FieldName(), Indexes);
}

// Pos counts rows in the table's current view (index order and filter); ViewRow maps it to the
// stored row.
Variant TErrorsDataset::ViewRowValue(std::size_t Pos, int FieldIndex) const {
    const std::uint32_t Row = FTable->ViewRow(Pos);
    const TField& Field = FTable->Fields(FieldIndex);
    if (!Field.IsCalculated())
        return FTable->RowValue(Row, FTable->StorageColumn(FieldIndex));
    return ComputedValue(Field, ReadRowIndexes(Row));
}

void TErrorsDataset::ReadViewRow(std::size_t Pos, std::vector<Variant>& Values) const {
    const std::uint32_t Row = FTable->ViewRow(Pos);
    // The indexes are read once for the whole row rather than once per computed column.
    const TRowIndexes Indexes = ReadRowIndexes(Row);
    const int Count = FTable->FieldCount();
    Values.resize(static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i) {
        const TField& Field = FTable->Fields(i);
        Values[static_cast<std::size_t>(i)] = Field.IsCalculated()
                                                  ? ComputedValue(Field, Indexes)
                                                  : FTable->RowValue(Row, FTable->StorageColumn(i));
    }
}

// Rebuilds the LineNo index, then selects the first index definition whose leading field is
// LineNo.
void TErrorsDataset::SortByLineNo() {
    FTable->DeleteIndex(cstrSORTINDEX);
    FTable->AddIndex(cstrSORTINDEX, cstrLINENO, {ixNonMaintained});
    for (const TIndexDef& Def : FTable->IndexDefs().Items()) {
        const std::vector<std::string> Fields = SplitFieldList(Def.Fields);
        if (!Fields.empty() && SameText(Fields.front(), cstrLINENO)) {
            FTable->SetIndexName(Def.Name);
            break;
        }
    }
}

void TErrorsDataset::SetFilter(const std::string& Text) {
    TDatasetFilterAdapter Adapter(*FTable);
    // Compiling against FTable's columns comes first, so if Compile raises, the previous filter
    // and text remain.
    auto Expression = std::make_unique<TFilterExpression>(TFilterExpression::Compile(Text, Adapter));
    FFilterText = Text;
    // An empty expression turns filtering off, while FFilterText still keeps the text.
    if (Expression->IsEmpty()) {
        FFilterExpression.reset();
        FTable->OnFilterRecord = nullptr;
        FTable->SetFiltered(false);
        return;
    }
    FFilterExpression = std::move(Expression);
    // Each record is matched through an adapter over the dataset being filtered, reading its
    // current values.
    FTable->OnFilterRecord = [this](TDataset& Dataset) {
        return FFilterExpression->Matches(TDatasetFilterAdapter(Dataset));
    };
    FTable->SetFiltered(true);
}

// NewIndexes[old] gives the new record type position; for example, {0,2,1} swaps types 1 and 2.
// Rows whose old index is out of range or unchanged are left alone. The current index is cleared
// so that editing a key does not reorder the walk. Calculation and the index are restored even
// when an edit raises.
void TErrorsDataset::TranslateRecordNameIndexes(const std::vector<int>& NewIndexes) {
    const bool Calc = FCalcEnabled;
    SetCalcFieldsEnabled(false);
    const std::string IndexName = FTable->IndexName();
    FTable->SetIndexName("");
    TField& Field = FTable->Fields(FRecordNameIndexField);
    try {
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            const int Old = IndexValue(&Field);
            if (Old < 0 || static_cast<std::size_t>(Old) >= NewIndexes.size() ||
                NewIndexes[static_cast<std::size_t>(Old)] == Old)
                continue;
            FTable->Edit();
            Field.SetAsInteger(NewIndexes[static_cast<std::size_t>(Old)]);
            FTable->Post();
        }
    } catch (...) {
        FTable->SetIndexName(IndexName);
        SetCalcFieldsEnabled(Calc);
        throw;
    }
    FTable->SetIndexName(IndexName);
    FTable->First();
    SetCalcFieldsEnabled(Calc);
}

// --- writing rows ---

void TErrorsDataset::BeginRow() {
    // A fixed layout gets one cleared byte row. Otherwise there is a vector with a null per field
    // definition, indexed by storage column.
    if (const TFixedRowLayout* Layout = FTable->RowLayout()) {
        FRowBytes.resize(Layout->RowSize());
        Layout->Clear(FRowBytes.data());
        return;
    }
    FRowValues.assign(static_cast<std::size_t>(FTable->FieldDefs().Count()), Variant::Null());
}

void TErrorsDataset::SetRowText(int Field, std::string_view Value) {
    const int Column = FTable->StorageColumn(Field);
    if (const TFixedRowLayout* Layout = FTable->RowLayout())
        Layout->SetText(FRowBytes.data(), Column, Value);
    else
        FRowValues[static_cast<std::size_t>(Column)] = Variant(Value);
}

void TErrorsDataset::SetRowInteger(int Field, std::int64_t Value) {
    const int Column = FTable->StorageColumn(Field);
    if (const TFixedRowLayout* Layout = FTable->RowLayout())
        Layout->SetInteger(FRowBytes.data(), Column, Value);
    else
        FRowValues[static_cast<std::size_t>(Column)] = Variant(static_cast<long long>(Value));
}

void TErrorsDataset::SetRowRecordNameIndex(int Value) {
    // The cast matches the Smallint column, so the value must lie in -32768..32767.
    SetRowInteger(FRecordNameIndexField, static_cast<std::int16_t>(Value));
}

void TErrorsDataset::SetRowLineNo(std::int32_t Value) {
    SetRowInteger(FLineNoField, Value);
}

void TErrorsDataset::SetRowFieldNameIndex(int Value) {
    SetRowInteger(FFieldNameIndexField, static_cast<std::int16_t>(Value));
}

void TErrorsDataset::SetRowErrorCodeIndex(int Value) {
    SetRowInteger(FErrorCodeIndexField, static_cast<std::int16_t>(Value));
}

void TErrorsDataset::SetRowDataValue(std::string_view Value) {
    // The value is cut to cintDATAVALUE_SIZE characters to fit the stored column.
    SetRowText(FDataValueField, Value.substr(0, cintDATAVALUE_SIZE));
}

void TErrorsDataset::SetRowAdditional(std::size_t Column, std::string_view Value) {
    // at raises std::out_of_range for a column number past the additional columns. The value is
    // cut to that column's width.
    const TAdditionalErrorColumn& Additional = FAdditional.at(Column);
    SetRowText(Additional.Field->Index(), Value.substr(0, static_cast<std::size_t>(Additional.Width)));
}

// Appends the row built since BeginRow. The buffer is not cleared, so each row needs its own
// BeginRow or the previous values carry over.
void TErrorsDataset::PostRow() {
    if (FTable->RowLayout() != nullptr)
        FTable->AppendRawRow(FRowBytes.data());
    else
        FTable->AppendRowValues(FRowValues);
}
