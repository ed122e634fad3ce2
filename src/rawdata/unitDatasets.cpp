// The one interface over the working tables.
#include "rawdata/unitDatasets.h"

#include "foundation/unitFixedRowStore.h"
#include "metadata/unitRawDataSpecs.h"

namespace {

// Every wrapper below goes through this cast: for a null dataset or one that is not a TMemTable it
// yields nullptr, which the callers turn into doing nothing, false, nullptr or an empty string.
TMemTable* AsTable(TDataset* Dataset) {
    return dynamic_cast<TMemTable*>(Dataset);
}

} // namespace

std::unique_ptr<TMemTable> DatasetUtils::CreateMemoryTable() {
    // Both factories build the same TMemTable class and differ only in the row store handed to it,
    // so callers can switch between memory and disk without changing any other call.
    return std::make_unique<TMemTable>(std::make_unique<TMemoryFixedRowStore>());
}

std::unique_ptr<TMemTable> DatasetUtils::CreateTempTable() {
    return std::make_unique<TMemTable>(std::make_unique<TDiskRowStore>());
}

std::unique_ptr<TMemTable> DatasetUtils::CreateWorkTable(bool OnDisk) {
    return OnDisk ? CreateTempTable() : CreateMemoryTable();
}

void DatasetUtils::CreateTable(TDataset* Dataset) {
    (void)Dataset;
}

void DatasetUtils::AddLineIndexFieldDefs(TDataset* Dataset, bool WithHierarchy) {
    // A dataset that is not a table gets no line fields, so a later lookup of FilePos or LineNo on
    // it finds nothing.
    if (!AsTable(Dataset))
        return;
    TFieldDefs& Defs = Dataset->FieldDefs();
    // The field order FilePos, LineNo, [HierarchyIndex], LineSize is relied on by
    // TRawDatasetIndexes::AppendLineIndexRow, which writes these columns by position; FilePos is
    // stored as a double, which holds whole offsets exactly up to 2^53.
    Defs.Add(cstrFILEPOS_FIELD, ftFloat);
    Defs.Add(cstrLINENO_FIELD, ftInteger);
    if (WithHierarchy)
        Defs.Add(cstrHIERARCHYINDEX_FIELD, ftString, cintHIERARCHYINDEX_SIZE);
    Defs.Add(cstrLINESIZE_FIELD, ftInteger);
}

std::unique_ptr<TMemTable> DatasetUtils::CreateLineIndexTable(bool WithHierarchy, bool OnDisk) {
    std::unique_ptr<TMemTable> Table = CreateWorkTable(OnDisk);
    AddLineIndexFieldDefs(Table.get(), WithHierarchy);
    // CreateTable does nothing, so Open is the step that gives the table its structure; the field
    // definitions must be complete before it.
    CreateTable(Table.get());
    Table->Open();
    return Table;
}

std::string DatasetUtils::GetLineIndexFields(bool WithHierarchy) {
    // Example: WithHierarchy true gives "FilePos;LineNo;HierarchyIndex". LineSize is never part of
    // this list.
    std::string Fields = std::string(cstrFILEPOS_FIELD) + ";" + cstrLINENO_FIELD;
    if (WithHierarchy)
        Fields += std::string(";") + cstrHIERARCHYINDEX_FIELD;
    return Fields;
}

void DatasetUtils::AddIndex(TDataset* Dataset, const std::string& Name, const std::string& Fields,
                            TIndexOptions Options, const std::string& DescFields) {
    if (TMemTable* Table = AsTable(Dataset))
        Table->AddIndex(Name, Fields, Options, DescFields);
}

void DatasetUtils::DeleteIndexDef(TDataset* Dataset, const std::string& Name) {
    if (TMemTable* Table = AsTable(Dataset))
        Table->DeleteIndex(Name);
}

const TIndexDefs* DatasetUtils::GetIndexDefs(TDataset* Dataset) {
    TMemTable* Table = AsTable(Dataset);
    return Table ? &Table->IndexDefs() : nullptr;
}

std::string DatasetUtils::GetIndexName(TDataset* Dataset) {
    TMemTable* Table = AsTable(Dataset);
    return Table ? Table->IndexName() : std::string();
}

void DatasetUtils::SetIndexName(TDataset* Dataset, const std::string& Name) {
    if (TMemTable* Table = AsTable(Dataset))
        Table->SetIndexName(Name);
}

void DatasetUtils::SetKey(TDataset* Dataset) {
    if (TMemTable* Table = AsTable(Dataset))
        Table->SetKey();
}

bool DatasetUtils::GotoKey(TDataset* Dataset) {
    TMemTable* Table = AsTable(Dataset);
    // The short-circuit means a dataset that is not a table answers false without any search being
    // made.
    return Table && Table->GotoKey();
}

bool DatasetUtils::FindKey(TDataset* Dataset, const std::vector<Variant>& KeyValues) {
    TMemTable* Table = AsTable(Dataset);
    return Table && Table->FindKey(KeyValues);
}

void DatasetUtils::SetRange(TDataset* Dataset, const std::vector<Variant>& StartValues,
                            const std::vector<Variant>& EndValues) {
    if (TMemTable* Table = AsTable(Dataset))
        Table->SetRange(StartValues, EndValues);
}

void DatasetUtils::ApplyRange(TDataset* Dataset) {
    if (TMemTable* Table = AsTable(Dataset))
        Table->ApplyRange();
}

void DatasetUtils::CancelRange(TDataset* Dataset) {
    if (TMemTable* Table = AsTable(Dataset))
        Table->CancelRange();
}

void DatasetUtils::CopyDataset(TDataset* Dest, TDataset* Source) {
    if (!Dest || !Source)
        return;
    // The loop below moves Source's cursor from the first record to the end, so the position is
    // saved first and restored on both the normal and the exception path.
    TBookmark Saved = Source->GetBookmark();
    Source->DisableControls();
    Dest->DisableControls();
    // Restore is shared by both exits so that controls are re-enabled even when AppendRecord
    // throws; the bookmark is only followed while Source still reports it valid.
    auto Restore = [&] {
        if (Saved != NoBookmark && Source->BookmarkValid(Saved))
            Source->GotoBookmark(Saved);
        Source->EnableControls();
        Dest->EnableControls();
    };
    try {
        // The buffer is sized once from Source and reused for every record. Fields are matched by
        // position, not by name, so Dest's field order decides where each value lands.
        std::vector<Variant> Values(static_cast<std::size_t>(Source->FieldCount()));
        for (Source->First(); !Source->Eof(); Source->Next()) {
            for (int F = 0; F < Source->FieldCount(); ++F)
                Values[static_cast<std::size_t>(F)] = Source->Fields(F).Value();
            Dest->AppendRecord(Values);
        }
    } catch (...) {
        Restore();
        throw;
    }
    Restore();
}

std::vector<std::string> DatasetUtils::GetFieldNameList(std::string_view FieldList) {
    return SplitFieldList(FieldList);
}

// A null dataset is false even for an empty list; an existing dataset with an empty list is true.
bool DatasetUtils::AllFieldsExist(const std::vector<std::string>& List, TDataset* Dataset) {
    if (!Dataset)
        return false;
    for (const std::string& Name : List)
        if (!Dataset->FindField(Name))
            return false;
    return true;
}

void DefineRecordSpecFields(TFieldDefs& Defs, const TRawRecordSpec& RecordSpec, std::vector<int>& SpecStart,
                            std::vector<int>& SpecSize, int& RecordLength) {
    // All outputs are reset first, so vectors reused from an earlier record type keep nothing of
    // it.
    Defs.Clear();
    SpecStart.clear();
    SpecSize.clear();
    RecordLength = 0;
    for (const auto& Spec : RecordSpec.Fields) {
        // A text field needs at least one character, so a spec of size 0 or less still gets a
        // field of width 1, while SpecSize below keeps the size, negatives raised to 0.
        Defs.Add(Spec->Name, ftString, std::max(Spec->Size, 1));
        SpecStart.push_back(Spec->Start);
        SpecSize.push_back(std::max(Spec->Size, 0));
        // RecordLength is the furthest end column of any field, not the sum of sizes: a field at
        // Start 5 with Size 10 ends at 14, so it covers 14 characters even if another field is at
        // 1.
        RecordLength = std::max(RecordLength, Spec->Start + Spec->Size - 1);
    }
    Defs.Add(cstrLINENO_FIELD, ftInteger);
    Defs.Add(cstrLINESIZE_FIELD, ftInteger);
}
