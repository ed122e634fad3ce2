// Line and field index builders.
#include "rawdata/unitRawDataIndexBuilder.h"

#include "common/unitLogAbstract.h"
#include "foundation/unitFixedRowStore.h"
#include "foundation/unitProcessingMessageBank.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"

#include <cstring>

namespace {

// Column numbers of the line fields of a table made by AddLineIndexFieldDefs.
void FindLineColumns(TMemTable& Table, int& FilePos, int& LineNo, int& LineSize, int& Hierarchy) {
    // Field positions are mapped to storage columns because the raw row writers address columns of
    // the row layout, not field numbers.
    FilePos = Table.StorageColumn(Table.FieldByName(cstrFILEPOS_FIELD).Index());
    LineNo = Table.StorageColumn(Table.FieldByName(cstrLINENO_FIELD).Index());
    LineSize = Table.StorageColumn(Table.FieldByName(cstrLINESIZE_FIELD).Index());
    TField* H = Table.FindField(cstrHIERARCHYINDEX_FIELD);
    // -1 marks a table without HierarchyIndex; every writer checks for a non-negative column
    // before setting the label.
    Hierarchy = H ? Table.StorageColumn(H->Index()) : -1;
}

void ReportMissingIndexField(const TRawRecordSpec& Spec, const std::string& Field) {
    std::string Text = "An INDEX of record type \"" + Spec.Name + "\" names the field \"" + Field +
                       "\", which the record type does not have; the index is left out.";
    // The message goes to the log only when one is set, but always to the processing message bank.
    if (AbstractLog)
        AbstractLog->AddCommonLine({lfError, lfIgnoreBuffering}, Text, 0);
    ProcessingMessageBank.AddMessage(Text);
}

} // namespace

std::string_view CutKeyValue(std::string_view Line, int Start, int Size) noexcept {
    // Start counts from 1, so a start past the end of the line, a start below 1 or a non-positive
    // size gives an empty value.
    if (Start < 1 || Size <= 0 || static_cast<std::size_t>(Start - 1) >= Line.size())
        return {};
    // substr clips Size to what the line has left; the result points into Line and lives only as
    // long as Line's storage.
    std::string_view Value = Line.substr(static_cast<std::size_t>(Start - 1), static_cast<std::size_t>(Size));
    std::size_t N = Value.size();
    // Only trailing bytes up to and including the blank are dropped, leading ones are kept: for
    // Line "XYZAB   Q", Start 4, Size 5 the cut "AB   " becomes "AB".
    while (N > 0 && static_cast<unsigned char>(Value[N - 1]) <= ' ')
        --N;
    return Value.substr(0, N);
}

// ---- TFieldIndexBuilder ----

TFieldIndexBuilder::TFieldIndexBuilder(const TRawRecordIndex& IndexSpec, bool WithHierarchy,
                                       const TRawRecordSpec& RecordSpec)
    : FWithHierarchy(WithHierarchy), FIndexSpec(IndexSpec), FRecordSpec(RecordSpec) {}

TFieldIndexBuilder::~TFieldIndexBuilder() = default;

bool TFieldIndexBuilder::Prepare() {
    // Every member is reset, so the same builder can be prepared again after a finished or failed
    // run.
    FRowCount = 0;
    FFinished = false;
    FKeyFields.clear();
    FMissingField.clear();
    FKeyFieldSpecs.clear();
    FTable = DatasetUtils::CreateWorkTable(OnDisk);
    // Rows with equal keys are kept: the rules exist to report duplicate keys.
    FTable->SetKeepDuplicateKeys(true);
    // Field order differs by kind: for a PRIMARY INDEX the key fields come first and the line
    // fields after them, otherwise the line fields come first.
    if (!FIndexSpec.Primary)
        DatasetUtils::AddLineIndexFieldDefs(FTable.get(), FWithHierarchy);
    for (const std::string& Name : FIndexSpec.FieldNames) {
        if (!FKeyFields.empty())
            FKeyFields += ";";
        FKeyFields += Name;
        const TRawFieldSpec* Field = FRecordSpec.FindField(Name);
        // On the first missing field the table is dropped and Prepare stops; FKeyFields then holds
        // only the names up to and including that field.
        if (!Field) {
            FMissingField = Name;
            FTable.reset();
            return false;
        }
        FKeyFieldSpecs.push_back(Field);
        FTable->FieldDefs().Add(Field->Name, ftString, std::max(Field->Size, 1));
    }
    if (FIndexSpec.Primary)
        DatasetUtils::AddLineIndexFieldDefs(FTable.get(), FWithHierarchy);
    DatasetUtils::CreateTable(FTable.get());
    FTable->Open();
    FKeyColumns.clear();
    // Key columns are resolved after Open, in the order of the INDEX's field names, so
    // FKeyColumns[K] and FKeyFieldSpecs[K] describe the same field.
    for (const TRawFieldSpec* Field : FKeyFieldSpecs)
        FKeyColumns.push_back(FTable->StorageColumn(FTable->FieldByName(Field->Name).Index()));
    FindLineColumns(*FTable, FFilePosColumn, FLineNoColumn, FLineSizeColumn, FHierarchyColumn);
    // The row buffer is sized once and reused for every line; it stays empty when the table has no
    // fixed row layout, and AppendLine then takes the Variant path.
    FRow.assign(FTable->RowLayout() ? FTable->RowLayout()->RowSize() : 0, std::byte{0});
    return true;
}

void TFieldIndexBuilder::AppendLine(std::int32_t LineNo, std::int32_t LineSize, std::string_view Line,
                                    std::string_view HierarchyLabel, std::int64_t FilePos) {
    ++FRowCount;
    if (const TFixedRowLayout* Layout = FTable->RowLayout()) {
        std::byte* Row = FRow.data();
        // The buffer is reused from the previous line, so it is cleared before any value is
        // written to leave none of that line's bytes behind.
        Layout->Clear(Row);
        Layout->SetFloat(Row, FFilePosColumn, static_cast<double>(FilePos));
        Layout->SetInteger(Row, FLineNoColumn, LineNo);
        Layout->SetInteger(Row, FLineSizeColumn, LineSize);
        if (FHierarchyColumn >= 0)
            Layout->SetText(Row, FHierarchyColumn, HierarchyLabel);
        for (std::size_t K = 0; K < FKeyColumns.size(); ++K)
            Layout->SetText(Row, FKeyColumns[K],
                            CutKeyValue(Line, FKeyFieldSpecs[K]->Start, FKeyFieldSpecs[K]->Size));
        FTable->AppendRawRow(Row);
        return;
    }
    // Without a fixed row layout the same values are passed as Variants, one slot per field.
    std::vector<Variant> Values(static_cast<std::size_t>(FTable->FieldCount()));
    Values[static_cast<std::size_t>(FFilePosColumn)] = Variant(static_cast<double>(FilePos));
    Values[static_cast<std::size_t>(FLineNoColumn)] = Variant(LineNo);
    Values[static_cast<std::size_t>(FLineSizeColumn)] = Variant(LineSize);
    if (FHierarchyColumn >= 0)
        Values[static_cast<std::size_t>(FHierarchyColumn)] = Variant(HierarchyLabel);
    for (std::size_t K = 0; K < FKeyColumns.size(); ++K)
        Values[static_cast<std::size_t>(FKeyColumns[K])] =
            Variant(CutKeyValue(Line, FKeyFieldSpecs[K]->Start, FKeyFieldSpecs[K]->Size));
    FTable->AppendRowValues(Values);
}

void TFieldIndexBuilder::Finish() {
    // A second call, or a builder whose Prepare failed or whose table was already taken, does
    // nothing.
    if (FFinished || !FTable)
        return;
    FFinished = true;
    if (FIndexSpec.Primary) {
        DatasetUtils::AddIndex(FTable.get(), "PK", FKeyFields, TIndexOptions{ixPrimary, ixUnique});
        // The current index is chosen from the table's first index definition rather than by the
        // name "PK".
        DatasetUtils::SetIndexName(FTable.get(), FTable->IndexDefs()[0].Name);
    } else {
        DatasetUtils::AddIndex(FTable.get(), "DEFAULTINDEX", FKeyFields, TIndexOptions{ixNonMaintained});
        DatasetUtils::SetIndexName(FTable.get(), "DEFAULTINDEX");
    }
}

std::unique_ptr<TMemTable> TFieldIndexBuilder::TakeTable() {
    // Finishing first means a taken table always carries its index; after the move Table() is
    // nullptr, a second take yields nullptr and Finish has nothing to do.
    Finish();
    return std::move(FTable);
}

// ---- TFieldIndexesBuilder ----

TFieldIndexesBuilder::TFieldIndexesBuilder(const TRawRecordSpec& RecordSpec, bool WithHierarchy)
    : FRecordSpec(RecordSpec), FWithHierarchy(WithHierarchy) {}

TFieldIndexesBuilder::~TFieldIndexesBuilder() = default;

void TFieldIndexesBuilder::Prepare() {
    // FBuilders keeps one slot per INDEX, nullptr for a failed one, so positions match
    // RecordSpec.Indexes; FActive holds only the prepared builders, which lets AppendLine skip
    // failed ones without checks.
    FBuilders.clear();
    FActive.clear();
    for (const auto& IndexSpec : FRecordSpec.Indexes) {
        auto Builder = std::make_unique<TFieldIndexBuilder>(*IndexSpec, FWithHierarchy, FRecordSpec);
        // OnDisk is copied before Prepare because Prepare is where the table is created.
        Builder->OnDisk = OnDisk;
        if (Builder->Prepare()) {
            FActive.push_back(Builder.get());
            FBuilders.push_back(std::move(Builder));
        } else {
            ReportMissingIndexField(FRecordSpec, Builder->MissingField());
            FBuilders.push_back(nullptr);
        }
    }
}

void TFieldIndexesBuilder::AppendLine(std::int32_t LineNo, std::int32_t LineSize, std::string_view Line,
                                      std::string_view HierarchyLabel, std::int64_t FilePos) {
    for (TFieldIndexBuilder* Builder : FActive)
        Builder->AppendLine(LineNo, LineSize, Line, HierarchyLabel, FilePos);
}

TFieldIndexBuilder* TFieldIndexesBuilder::Builder(int Index) const noexcept {
    // Out-of-range positions give nullptr, like positions whose INDEX was left out, so callers
    // test one condition.
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FBuilders[static_cast<std::size_t>(Index)].get();
}

TMemTable* TFieldIndexesBuilder::GetTable(int Index) const noexcept {
    TFieldIndexBuilder* B = Builder(Index);
    return B ? B->Table() : nullptr;
}

std::unique_ptr<TMemTable> TFieldIndexesBuilder::TakeTable(int Index) {
    TFieldIndexBuilder* B = Builder(Index);
    return B ? B->TakeTable() : nullptr;
}

bool TFieldIndexesBuilder::HasBuilders() const noexcept {
    return !FActive.empty();
}

// ---- TRawDatasetIndexes ----

TRawDatasetIndexes::TRawDatasetIndexes(const TRawRecordSpec& RecordSpec, bool WithHierarchy,
                                       bool CreateLineIndex)
    : CreateLineIndex(CreateLineIndex), FRecordName(RecordSpec.Name), FRecordSpec(RecordSpec),
      FWithHierarchy(WithHierarchy) {}

TRawDatasetIndexes::~TRawDatasetIndexes() = default;

void TRawDatasetIndexes::Prepare() {
    FLineCount = 0;
    // Tables of an earlier run are dropped, so Prepare starts every run empty.
    FLineIndex.reset();
    FFieldIndexes.reset();
    if (CreateLineIndex) {
        FLineIndex = DatasetUtils::CreateLineIndexTable(FWithHierarchy, LineIndexOnDisk);
        TField* H = FLineIndex->FindField(cstrHIERARCHYINDEX_FIELD);
        // The hierarchy column is looked up once here so that each appended row only tests it.
        FHierarchyColumn = H ? FLineIndex->StorageColumn(H->Index()) : -1;
        FRow.assign(FLineIndex->RowLayout() ? FLineIndex->RowLayout()->RowSize() : 0, std::byte{0});
    }
    // The field index builders exist only for record types that declare INDEXES, so FieldIndexes()
    // stays nullptr otherwise.
    if (!FRecordSpec.Indexes.empty()) {
        FFieldIndexes = std::make_unique<TFieldIndexesBuilder>(FRecordSpec, FWithHierarchy);
        FFieldIndexes->OnDisk = FieldIndexesOnDisk;
        FFieldIndexes->Prepare();
    }
}

void TRawDatasetIndexes::AppendLineIndexRow(std::int64_t FilePos, std::int32_t LineNo,
                                            std::string_view HierarchyLabel, std::int32_t LineSize) {
    // With no line-index table, because CreateLineIndex was false or the table was already taken,
    // rows are silently dropped and not counted.
    if (!FLineIndex)
        return;
    ++FLineCount;
    // Line-index columns: FilePos 0, LineNo 1, [HierarchyIndex 2], LineSize last.
    const int SizeColumn = FHierarchyColumn >= 0 ? 3 : 2;
    if (const TFixedRowLayout* Layout = FLineIndex->RowLayout()) {
        std::byte* Row = FRow.data();
        Layout->Clear(Row);
        Layout->SetFloat(Row, 0, static_cast<double>(FilePos));
        Layout->SetInteger(Row, 1, LineNo);
        if (FHierarchyColumn >= 0)
            Layout->SetText(Row, FHierarchyColumn, HierarchyLabel);
        Layout->SetInteger(Row, SizeColumn, LineSize);
        FLineIndex->AppendRawRow(Row);
        return;
    }
    // The Variant row has SizeColumn + 1 slots: 4 with hierarchy, 3 without.
    std::vector<Variant> Values(static_cast<std::size_t>(SizeColumn + 1));
    Values[0] = Variant(static_cast<double>(FilePos));
    Values[1] = Variant(LineNo);
    if (FHierarchyColumn >= 0)
        Values[static_cast<std::size_t>(FHierarchyColumn)] = Variant(HierarchyLabel);
    Values[static_cast<std::size_t>(SizeColumn)] = Variant(LineSize);
    FLineIndex->AppendRowValues(Values);
}

void TRawDatasetIndexes::AppendLine(std::int32_t LineNo, std::int32_t LineSize, std::string_view Line,
                                    std::string_view HierarchyLabel, std::int64_t FilePos) {
    // Lines of a record type without prepared field index builders are neither filed nor counted
    // here.
    if (!HasFieldIndexes())
        return;
    ++FLineCount;
    FFieldIndexes->AppendLine(LineNo, LineSize, Line, HierarchyLabel, FilePos);
}

TMemTable* TRawDatasetIndexes::GetIndexTable(int Index) const noexcept {
    return FFieldIndexes ? FFieldIndexes->GetTable(Index) : nullptr;
}

std::unique_ptr<TMemTable> TRawDatasetIndexes::TakeIndexTable(int Index) {
    return FFieldIndexes ? FFieldIndexes->TakeTable(Index) : nullptr;
}

// ---- TRawDataIndexBuilder ----

TRawDataIndexBuilder::TRawDataIndexBuilder() = default;

TRawDataIndexBuilder::~TRawDataIndexBuilder() = default;

std::unique_ptr<TRawDatasetIndexes>
TRawDataIndexBuilder::CreateDatasetIndexes(const TRawRecordSpec& RecordSpec, bool CreateLineIndex,
                                           bool WithHierarchy) {
    return std::make_unique<TRawDatasetIndexes>(RecordSpec, WithHierarchy, CreateLineIndex);
}

void TRawDataIndexBuilder::PrepareRecord(const TRawRecordSpec& Spec, bool WithHierarchy) {
    // Every record type prepared here gets a line index; only its field indexes depend on declared
    // INDEXES.
    std::unique_ptr<TRawDatasetIndexes> Indexes = CreateDatasetIndexes(Spec, true, WithHierarchy);
    Indexes->LineIndexOnDisk = LineIndexesOnDisk;
    Indexes->FieldIndexesOnDisk = FieldIndexesOnDisk;
    Indexes->Prepare();
    // Names and indexes are added together, so a position in FNames is the same position in
    // FIndexes, which FindIndexes relies on.
    FNames.Add(Spec.Name);
    FIndexes.push_back(std::move(Indexes));
    // Recursion is depth-first, parent before children: A with children B and C, B with child D,
    // is prepared in the order A, B, D, C.
    if (Spec.ChildSpecs)
        for (const auto& Child : Spec.ChildSpecs->Items)
            PrepareRecord(*Child, WithHierarchy);
}

void TRawDataIndexBuilder::PrepareIndexes(const TRawRecordSpecs& RecordSpecs,
                                          const std::vector<std::string>& Files) {
    // All state of an earlier pass is dropped first, so an early return below leaves nothing
    // prepared.
    FIndexes.clear();
    FNames.Clear();
    FHierarchyTable.reset();
    const bool WithHierarchy = RecordSpecs.HasHierarchy() && BuildHierarchyIndex;
    // Two or more files must match the count RecordSpecs reports: 3 files for 2 record types
    // return here with no record type prepared, while 0 or 1 file always continue.
    if (Files.size() >= 2 && static_cast<int>(Files.size()) != RecordSpecs.GetCount())
        return;
    for (const auto& Spec : RecordSpecs.Items)
        PrepareRecord(*Spec, WithHierarchy);
    // The table of hierarchy labels is made only for a single data file (or none) and only when
    // hierarchy labels are kept.
    if (Files.size() < 2 && WithHierarchy) {
        FHierarchyTable = DatasetUtils::CreateWorkTable(HierarchyOnDisk);
        FHierarchyTable->FieldDefs().Add("RecordName", ftString,
                                         std::max(RecordSpecs.GetMaxRecordNameLength(), 1));
        FHierarchyTable->FieldDefs().Add(cstrHIERARCHYINDEX_FIELD, ftString, 30);
        DatasetUtils::CreateTable(FHierarchyTable.get());
        FHierarchyTable->Open();
    }
}

TRawDatasetIndexes* TRawDataIndexBuilder::GetIndexes(int Index) const {
    // Unlike FindIndexes, a position out of range raises EListError rather than answering nullptr.
    if (Index < 0 || Index >= GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FIndexes[static_cast<std::size_t>(Index)].get();
}

TRawDatasetIndexes* TRawDataIndexBuilder::FindIndexes(std::string_view RecordName) const {
    // A name that was never prepared gives a negative position and so nullptr.
    int I = FNames.IndexOf(RecordName);
    return I < 0 ? nullptr : FIndexes[static_cast<std::size_t>(I)].get();
}
