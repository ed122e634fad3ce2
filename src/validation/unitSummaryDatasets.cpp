// Item/value summaries of a validated file.
#include "validation/unitSummaryDatasets.h"

#include "common/unitUtilityValdrix.h"
#include "foundation/unitMemTable.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataset.h"
#include "rawdata/unitRawDatasetValdrix.h"

#include <algorithm>
#include <cmath>

namespace {

// Progress is looked at every this many items, so that the clock is not read for every row.
constexpr int cintPROGRESS_CHECK_ITEMS = 256;

// Builds the Item/Value table shared by the per-record-type and whole-file summaries: two string
// columns of cintITEM_SIZE (30) characters, opened at once so that rows can be appended.
std::unique_ptr<TMemTable> CreateItemValueTable() {
    std::unique_ptr<TMemTable> Table = DatasetUtils::CreateMemoryTable();
    Table->FieldDefs().Add("Item", ftString, TSummaryDataset::cintITEM_SIZE);
    Table->FieldDefs().Add("Value", ftString, TSummaryDataset::cintITEM_SIZE);
    Table->Open();
    return Table;
}

// The row's values go in column order, Item first and then Value.
void AppendItem(TMemTable& Table, const std::string& Item, const std::string& Value) {
    std::vector<Variant> Row{Variant(Item), Variant(Value)};
    Table.AppendRowValues(Row);
}

// One row of the records found and checked, or a row of each when they differ.
void AppendRecordCounts(TMemTable& Table, std::int32_t Found, std::int32_t Checked) {
    // Equal counts share one row; for example 120 found and 120 checked give a single "Records
    // Found/Checked" row of 120, while 120 found and 80 checked give two rows.
    if (Found == Checked) {
        AppendItem(Table, cstrRECORDS_FOUND_CHECKED, std::to_string(Found));
        return;
    }
    AppendItem(Table, cstrRECORDS_FOUND, std::to_string(Found));
    AppendItem(Table, cstrRECORDS_CHECKED, std::to_string(Checked));
}

// The rows of the actions with records, in reporting order, as counts with their percentage of Records.
void AppendActionRows(TMemTable& Table, const std::array<std::int32_t, cintACTION_COUNT>& Counts,
                      std::int32_t Records) {
    // Actions with no records are left out, and each count's percentage is taken of Records, the
    // whole record count rather than the checked count.
    for (TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER)
        if (Counts[Action] > 0)
            AppendItem(Table, cstrACTIONS_REPORTING_RECORDS_TEXT[Action],
                       UtilityFunctionsValdrix::CountAndPercentText(Counts[Action], Records));
}

} // namespace

// ---- TBaseSummaryDataset ----

TBaseSummaryDataset::~TBaseSummaryDataset() = default;

// Only stores the pointers, none of them owned; BuildSummary reads them, so Setup has to come
// before the first Build.
void TBaseSummaryDataset::Setup(TRawDataCollectionValdrix* DataCollection, TMemTable* ErrorsTable,
                                int RecordIndex, TRawDataset* Dataset) {
    FDataCollection = DataCollection;
    FErrorsTable = ErrorsTable;
    FRecordIndex = RecordIndex;
    FDataset = Dataset;
}

// An item without a dataset has the empty name.
std::string TBaseSummaryDataset::RecordName() const {
    return FDataset ? FDataset->GetRecordName() : std::string();
}

// ---- TSummaryDataset ----

TSummaryDataset::TSummaryDataset() = default;

TSummaryDataset::~TSummaryDataset() = default;

// The table is built only while FTable is null, so the counts are taken once and every accessor
// below calls Build first.
void TSummaryDataset::Build() {
    if (!FTable)
        BuildSummary();
}

TMemTable& TSummaryDataset::Table() {
    Build();
    return *FTable;
}

std::int32_t TSummaryDataset::Records() {
    Build();
    return FRecords;
}

std::int32_t TSummaryDataset::Checked() {
    Build();
    // When SetChecked was never called, every record counts as checked.
    return FChecked.value_or(FRecords);
}

std::int32_t TSummaryDataset::Exceptions() {
    Build();
    return FExceptions;
}

std::int32_t TSummaryDataset::GetActionCount(TValidateAction Action) {
    Build();
    // An action outside the array counts 0 instead of indexing past its end.
    return static_cast<std::size_t>(Action) < FActionCounts.size() ? FActionCounts[Action] : 0;
}

void TSummaryDataset::BuildSummary() {
    const std::string Name = RecordName();
    // Every count starts from zero before the two counting passes.
    FExceptions = 0;
    FRecords = 0;
    FActionCounts.fill(0);
    {
        // The errors table and the dataset are read through their stored rows and an iterator, so that the
        // views over them keep their position, filter and index.
        std::size_t ErrorRows = 0;
        // Without an active errors table holding a RecordNameIndex field, ErrorRows stays 0, so
        // the first loop does nothing and FExceptions stays 0.
        int RecordNameIndexColumn = -1;
        if (FErrorsTable && FErrorsTable->Active())
            if (TField* Field = FErrorsTable->FindField("RecordNameIndex")) {
                RecordNameIndexColumn = FErrorsTable->StorageColumn(Field->Index());
                ErrorRows = FErrorsTable->StoredRowCount();
            }
        std::int64_t DatasetRecords = FDataset && FDataset->Active() ? FDataset->RecordCount() : 0;
        // Both loops step the same progress, so its total is error rows plus records; for example
        // 500 error rows and 1500 records give 2000 steps.
        TSummaryProgress Progress("Building Summary For " + Name,
                                  static_cast<std::int64_t>(ErrorRows) + DatasetRecords);

        for (std::size_t Pos = 0; Pos < ErrorRows; ++Pos) {
            // A finding belongs to this record type when its RecordNameIndex equals the dataset's
            // position FRecordIndex.
            if (FErrorsTable->RowInteger(FErrorsTable->StoredRow(Pos), RecordNameIndexColumn) == FRecordIndex)
                ++FExceptions;
            Progress.Step();
        }

        if (FDataset && FDataset->Active()) {
            // Only a TRawdatasetValdrix carries a stored action per record; for any other dataset
            // every record counts under vaNoAction.
            auto* Valdrix = dynamic_cast<TRawdatasetValdrix*>(FDataset);
            std::unique_ptr<TRawDatasetIterator> Iterator = FDataset->CreateIterator(false);
            for (Iterator->First(); !Iterator->Eof(); Iterator->Next()) {
                TValidateAction Action = Valdrix ? Valdrix->GetRecordAction() : vaNoAction;
                // An out-of-range action is counted as vaNoAction, so the increment stays inside
                // FActionCounts.
                if (static_cast<std::size_t>(Action) >= FActionCounts.size())
                    Action = vaNoAction;
                ++FActionCounts[Action];
                ++FRecords;
                Progress.Step();
            }
        }
    }

    // The table is filled before it is moved into FTable, so FTable stays null until it is
    // complete and a Build that throws is tried again in full.
    std::unique_ptr<TMemTable> Table = CreateItemValueTable();
    AppendItem(*Table, "Record Name", Name);
    AppendRecordCounts(*Table, FRecords, FChecked.value_or(FRecords));
    AppendActionRows(*Table, FActionCounts, FRecords);
    // Readers of the table start at its first row.
    Table->First();
    FTable = std::move(Table);
}

// ---- TSummaryDatasetCollection ----

TSummaryDatasetCollection::~TSummaryDatasetCollection() = default;

// Unlike ItemAsItIs, the item is built before it is returned.
TBaseSummaryDataset& TSummaryDatasetCollection::GetItem(int Index) {
    TBaseSummaryDataset& Item = ItemAsItIs(Index);
    Item.Build();
    return Item;
}

TBaseSummaryDataset& TSummaryDatasetCollection::ItemAsItIs(int Index) {
    // Index is checked against the count so that a bad index raises ESummaryError and is never
    // used to index FItems.
    if (Index < 0 || Index >= GetCount())
        throw ESummaryError(std::to_string(Index) + " not in TSummaryDatasetCollection");
    return *FItems[static_cast<std::size_t>(Index)];
}

// A linear search in dataset order; the comparison keeps case, and the first match wins.
TBaseSummaryDataset& TSummaryDatasetCollection::ByName(std::string_view RecordName) {
    for (const auto& Item : FItems)
        if (Item->RecordName() == RecordName) {
            Item->Build();
            return *Item;
        }
    throw ESummaryError("(" + std::string(RecordName) + ") not in TSummaryDatasetCollection");
}

void TSummaryDatasetCollection::Add(std::unique_ptr<TBaseSummaryDataset> Item) {
    FItems.push_back(std::move(Item));
}

// ---- TAggregatedSummaryDataset ----

TAggregatedSummaryDataset::TAggregatedSummaryDataset(TSummaryDatasetCollectionOf<TSummaryDataset>& Summaries,
                                                     std::int32_t LinesRead)
    : FSummaries(Summaries), FLinesRead(LinesRead) {}

TAggregatedSummaryDataset::~TAggregatedSummaryDataset() = default;

// The totals are added up once, while no table exists.
void TAggregatedSummaryDataset::Build() {
    if (!FTable)
        BuildTotals();
}

TMemTable& TAggregatedSummaryDataset::Table() {
    Build();
    return *FTable;
}

std::int32_t TAggregatedSummaryDataset::Records() {
    Build();
    return FRecords;
}

std::int32_t TAggregatedSummaryDataset::Checked() {
    Build();
    return FChecked;
}

std::int32_t TAggregatedSummaryDataset::Exceptions() {
    Build();
    return FExceptions;
}

std::int32_t TAggregatedSummaryDataset::UnidentifiedLines() {
    Build();
    return FUnidentifiedLines;
}

std::int32_t TAggregatedSummaryDataset::GetActionCount(TValidateAction Action) {
    Build();
    return static_cast<std::size_t>(Action) < FActionCounts.size() ? FActionCounts[Action] : 0;
}

void TAggregatedSummaryDataset::BuildTotals() {
    FRecords = 0;
    FChecked = 0;
    FExceptions = 0;
    FActionCounts.fill(0);
    // GetItem builds each record type's summary, so the totals always cover fully counted
    // summaries.
    for (int I = 0; I < FSummaries.GetCount(); ++I) {
        TSummaryDataset& Summary = FSummaries.GetItem(I);
        FRecords += Summary.Records();
        FChecked += Summary.Checked();
        FExceptions += Summary.Exceptions();
        // Action counts are summed index by index over every action, including those with no
        // records.
        for (int A = 0; A < cintACTION_COUNT; ++A)
            FActionCounts[static_cast<std::size_t>(A)] +=
                Summary.GetActionCount(static_cast<TValidateAction>(A));
    }

    std::unique_ptr<TMemTable> Table = CreateItemValueTable();
    AppendItem(*Table, "Lines Read", std::to_string(FLinesRead));
    AppendRecordCounts(*Table, FRecords, FChecked);
    // For example 1000 lines read and 950 records give 50 unidentified lines and a row for them;
    // when records reach or pass the lines read, the count is 0 and no row is added.
    if (FRecords < FLinesRead) {
        FUnidentifiedLines = FLinesRead - FRecords;
        AppendItem(*Table, "Unidentified Lines",
                   UtilityFunctionsValdrix::CountAndPercentText(FUnidentifiedLines, FLinesRead));
    } else {
        FUnidentifiedLines = 0;
    }
    AppendActionRows(*Table, FActionCounts, FRecords);
    Table->First();
    FTable = std::move(Table);
}

// ---- TSummaryProgress ----

TSummaryProgress::TSummaryProgress(std::string Title, std::int64_t Total)
    : FTitle(std::move(Title)), FTotal(Total), FCountdown(cintPROGRESS_CHECK_ITEMS) {
    // Progress and busy cursor live exactly as long as the object; in BuildSummary it sits in an
    // inner block, so both end before the table is built.
    ProgressStatus.StartProgress(FTitle);
    ProgressStatus.SetBusy(true);
}

TSummaryProgress::~TSummaryProgress() {
    ProgressStatus.EndProgress();
    ProgressStatus.SetBusy(false);
}

// Called every 256 steps; the countdown restarts at once, and the regulator decides whether enough
// time has passed to report.
void TSummaryProgress::Check() {
    FCountdown = cintPROGRESS_CHECK_ITEMS;
    if (!FRegulator.IsDue())
        return;
    FRegulator.Reset();
    // With no expected items there is nothing to divide by, so nothing is reported.
    if (FTotal <= 0)
        return;
    // Done is capped at FTotal, so the display never passes 1000 per mille.
    const double Done = static_cast<double>(std::min(FDone, FTotal));
    const std::int64_t PerMille = std::llrint(Done / static_cast<double>(FTotal) * 1000.0);
    // The display changes only when the per-mille changes; for example 1280 of 2000 give 640 per
    // mille, shown as 64% with position 64.0.
    if (PerMille == FLastPerMille)
        return;
    FLastPerMille = PerMille;
    const long long Percent = std::llrint(static_cast<double>(PerMille) / 10.0);
    ProgressStatus.UpdateProgress(FTitle + " (" + std::to_string(Percent) + "%)",
                                  static_cast<float>(PerMille) / 10.0f);
}
