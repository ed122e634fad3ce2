/*
 * Builds a memory table of counts per record type from a validated file's summaries and shows it
 * in the grid. The constructor first defines the columns: Item, Total, and one column per distinct
 * record name. It then opens the table and appends the rows: records found or checked, total
 * exceptions, and each reporting action that the whole file has at least once. The grid reads the
 * table through a row source that refers to the window's own table. For that reason the destructor
 * detaches the grid before the table is freed.
 */
#include "app/formDetailGridDatasetSummary.h"

#include "common/unitUtilityValdrix.h"
#include "foundation/unitMemTable.h"
#include "reportlayer/unitRowSource.h"
#include "rules/unitValidateAction.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"
#include "validation/unitValidatedDataFile.h"

TfrmDetailGridDatasetSummary::TfrmDetailGridDatasetSummary(TValidatedDataFile& File, QWidget* Parent)
    : TfrmDetailGrid(Parent), FTable(std::make_unique<TMemTable>()) {
    // Summaries may be null; the table then has only the Item and Total columns and no rows.
    TResultsSummaries* Summaries = File.Summaries();
    TFieldDefs& Defs = FTable->FieldDefs();
    Defs.Add("Item", ftString, 30);
    Defs.Add("Total", ftString, 30);
    if (Summaries) {
        auto& ByRecord = Summaries->SummariesByRecord();
        for (int i = 0; i < ByRecord.GetCount(); ++i) {
            const std::string Name = ByRecord.GetItem(i).RecordName();
            // A record name that repeats gets a single column, so there can be fewer per-record
            // columns than summaries.
            if (Defs.IndexOf(Name) < 0)
                Defs.Add(Name, ftString, 30);
        }
    }
    // Every field definition must be added before the table is opened; nothing is added after this
    // point.
    FTable->Open();
    if (Summaries) {
        TAggregatedSummaryDataset& Whole = Summaries->GetAggregatedSummary();
        auto& ByRecord = Summaries->SummariesByRecord();
        const int Count = ByRecord.GetCount();
        // Appends one row: the item's label, the whole file's total, and one text per record type,
        // which PerRecord computes from that record type's summary.
        auto AddRow = [&](const std::string& Item, const std::string& Total, auto PerRecord) {
            FTable->Append();
            FTable->Fields(0).SetAsString(Item);
            FTable->Fields(1).SetAsString(Total);
            // The bound on FieldCount keeps the writes inside the defined columns when repeated
            // names made fewer columns than summaries.
            for (int i = 0; i < Count && i + 2 < FTable->FieldCount(); ++i)
                FTable->Fields(i + 2).SetAsString(PerRecord(ByRecord.GetItem(i)));
            FTable->Post();
        };
        // With 500 records found and 500 checked, a single combined row is shown; with 480
        // checked, separate found and checked rows are shown.
        if (Whole.Checked() == Whole.Records()) {
            AddRow(cstrRECORDS_FOUND_CHECKED, std::to_string(Whole.Records()),
                   [](TSummaryDataset& S) { return std::to_string(S.Records()); });
        } else {
            AddRow(cstrRECORDS_FOUND, std::to_string(Whole.Records()),
                   [](TSummaryDataset& S) { return std::to_string(S.Records()); });
            AddRow(cstrRECORDS_CHECKED, std::to_string(Whole.Checked()),
                   [](TSummaryDataset& S) { return std::to_string(S.Checked()); });
        }
        AddRow("Total Exceptions", std::to_string(Whole.Exceptions()),
               [](TSummaryDataset& S) { return std::to_string(S.Exceptions()); });
        // Actions are listed in reporting order. An action is skipped when it has no text or when
        // the whole file has no records for it, so a record type's zero shows only beside a
        // nonzero total.
        for (const TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER) {
            const std::string Text = cstrACTIONS_REPORTING_RECORDS_TEXT[Action];
            if (Text.empty() || Whole.GetActionCount(Action) <= 0)
                continue;
            AddRow(
                Text,
                UtilityFunctionsValdrix::CountAndPercentText(Whole.GetActionCount(Action), Whole.Records()),
                [Action](TSummaryDataset& S) {
                    return UtilityFunctionsValdrix::CountAndPercentText(S.GetActionCount(Action),
                                                                        S.Records());
                });
        }
    }
    // The row source refers to FTable, which this window owns.
    SetDataSet(std::make_unique<TMemTableRowSource>(*FTable));
    SetTitle("Results by Record Type");
    SetPrintTitle(Title());
}

TfrmDetailGridDatasetSummary::~TfrmDetailGridDatasetSummary() {
    // The grid lets go of the table before the table goes.
    SetDataSet(nullptr);
}
