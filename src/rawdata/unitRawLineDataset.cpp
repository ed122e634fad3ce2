// The line being scanned by the identification pass as a dataset of one record.
#include "rawdata/unitRawLineDataset.h"

#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"

#include <algorithm>

TRawLineDataset::TRawLineDataset() = default;

TRawLineDataset::~TRawLineDataset() {
    Close();
}

void TRawLineDataset::TakeLine(std::string& Text) {
    // Swapping hands over the caller's buffer without copying, and Text gets the previous line
    // back so its storage can be reused.
    FLine.swap(Text);
    // A new generation marks every cached field value as stale. When the counter wraps to 0, all
    // stamps are cleared and the generation restarts at 1, so an old stamp can never match by
    // accident.
    if (++FGeneration == 0) {
        std::fill(FStamps.begin(), FStamps.end(), 0);
        FGeneration = 1;
    }
    RecordChanged();
}

void TRawLineDataset::DefineFields() {
    // Raises before any field is defined when no record type was supplied.
    if (!FRecordSpec)
        DatabaseError("TRawLineDataset.InternalOpen - File Format not supplied!");
    DefineRecordSpecFields(FieldDefs(), *FRecordSpec, FSpecStart, FSpecSize, FRecordLength);
}

void TRawLineDataset::InternalOpen() {
    // Each spec field's tag holds its start position in the line, counted from 1.
    for (int I = 0; I < SpecFieldCount(); ++I)
        Fields(I).SetTag(FSpecStart[static_cast<std::size_t>(I)]);
    // There is one cache slot and stamp per field, including the columns after the spec fields. A
    // stamp of 0 never matches, because TakeLine always leaves the generation at 1 or more.
    FValues.assign(static_cast<std::size_t>(FieldCount()), Variant());
    FStamps.assign(static_cast<std::size_t>(FieldCount()), 0);
}

std::string_view TRawLineDataset::FieldView(int FieldIndex) const noexcept {
    if (FieldIndex < 0 || FieldIndex >= SpecFieldCount())
        return {};
    int Start = FSpecStart[static_cast<std::size_t>(FieldIndex)];
    // A start outside the line reads as empty. Since substr clips the size, a 10-character line
    // with start 8 and size 5 gives only characters 8 to 10.
    if (Start < 1 || static_cast<std::size_t>(Start - 1) >= FLine.size())
        return {};
    return std::string_view(FLine).substr(
        static_cast<std::size_t>(Start - 1),
        static_cast<std::size_t>(FSpecSize[static_cast<std::size_t>(FieldIndex)]));
}

// Columns below SpecFieldCount are spec fields, the next column is the line number, and any later
// column is the line length. Each value is built at most once per line. Column is not
// range-checked.
const Variant& TRawLineDataset::GetDataValue(int Column) {
    const auto C = static_cast<std::size_t>(Column);
    if (FStamps[C] != FGeneration) {
        if (Column < SpecFieldCount())
            FValues[C] = Variant(FieldView(Column));
        else if (Column == SpecFieldCount())
            FValues[C] = Variant(LineNo);
        else
            FValues[C] = Variant(static_cast<std::int32_t>(FLine.size()));
        FStamps[C] = FGeneration;
    }
    return FValues[C];
}

void TRawLineDataset::SetDataValue(int Column, Variant Value) {
    (void)Column;
    (void)Value;
    DatabaseError("Cannot modify a read-only dataset");
}

void TRawLineDataset::Append() {
    DatabaseError("Cannot modify a read-only dataset");
}

void TRawLineDataset::Edit() {
    DatabaseError("Cannot modify a read-only dataset");
}

void TRawLineDataset::Delete() {
    DatabaseError("Cannot modify a read-only dataset");
}

bool TRawLineDataset::Locate(std::string_view KeyFields, const std::vector<Variant>& KeyValues,
                             TLocateOptions Options) {
    // There is only ever one record, so Locate just compares the current line's key fields and
    // fails when the key counts differ.
    std::vector<TField*> Keys = GetFieldList(KeyFields);
    if (Keys.size() != KeyValues.size())
        return false;
    for (std::size_t I = 0; I < Keys.size(); ++I)
        if (CompareFieldValues(Keys[I]->Value(), KeyValues[I], Options.Contains(loCaseInsensitive)) != 0)
            return false;
    return true;
}

void TRawLineDataset::SetIndexName(const std::string& Name) {
    // Only the empty name, meaning no index, is accepted.
    if (!Name.empty())
        DatabaseError("Index '" + Name + "' not found");
}

void TRawLineDataset::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                               const std::string& DescFields) {
    (void)Name;
    (void)Fields;
    (void)Options;
    (void)DescFields;
    DatabaseError("The line being scanned has no indexes");
}

bool TRawLineDataset::FindKey(const std::vector<Variant>& KeyValues) {
    (void)KeyValues;
    // With no indexes ever kept, every key lookup raises.
    DatabaseError("No index currently active");
}

void TRawLineDataset::FindNearest(const std::vector<Variant>& KeyValues) {
    (void)KeyValues;
    DatabaseError("No index currently active");
}

void TRawLineDataset::SetRange(const std::vector<Variant>& StartValues,
                               const std::vector<Variant>& EndValues) {
    (void)StartValues;
    (void)EndValues;
    DatabaseError("No index currently active");
}

void TRawLineDataset::BeginKeyEdit(int Which) {
    (void)Which;
    DatabaseError("No index currently active");
}
