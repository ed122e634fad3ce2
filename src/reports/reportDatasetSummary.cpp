/*
 * Builds the results by record type report: the whole-file summary, then every record type's
 * Item/Value rows printed in two page columns. PrepareReport copies each per-record summary table
 * into one table, tagging each row with its record name, and a group on that name keeps each
 * record type's block together with a rule beneath it.
 */
#include "reports/reportDatasetSummary.h"

#include "foundation/unitMemTable.h"
#include "rawdata/unitDatasets.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitResultsSummaries.h"

#include <stdexcept>

namespace {
// Creates an in-memory table of record name, item and value; RecordNameSize sets the width of the
// name column.
std::unique_ptr<TMemTable> ItemValueTable(int RecordNameSize) {
    std::unique_ptr<TMemTable> Table = DatasetUtils::CreateMemoryTable();
    Table->FieldDefs().Add("RecordName", ftString, RecordNameSize);
    Table->FieldDefs().Add("Item", ftString, 30);
    Table->FieldDefs().Add("Value", ftString, 25);
    DatasetUtils::CreateTable(Table.get());
    Table->Open();
    return Table;
}
} // namespace

TrptDatasetSummary::TrptDatasetSummary(TValidatedDataFile& File)
    : TrptBase(TReportKind::DatasetSummary, QStringLiteral("Results by Record Type"),
               QStringLiteral("Results by Record Type"), &File) {}

void TrptDatasetSummary::PrepareReport() {
    TResultsSummaries& Summaries = TrptBase::Summaries();
    PrepareCommon();
    AddDatasetLabels();
    const double W = FModel.BodyWidth();
    AddAggregatedSummarySection();

    // Every record type's Item/Value rows, with the record type's dataset name.
    TMemTable& Table = Keep(ItemValueTable(20));
    auto& ByRecord = Summaries.SummariesByRecord();
    std::vector<Variant> Values;
    for (int I = 0; I < ByRecord.GetCount(); ++I) {
        TSummaryDataset& Summary = ByRecord.GetItem(I);
        TMemTableRowSource Rows(Summary.Table());
        const int Item = Rows.FindColumn("Item");
        const int Value = Rows.FindColumn("Value");
        // Rows keep each summary's own order, and record types keep ByRecord's order, so the table
        // needs no sort for the grouping.
        for (std::size_t Row = 0; Row < Rows.RowCount(); ++Row) {
            std::vector<Variant> Line{Variant(Summary.RecordName()), Rows.Value(Row, Item),
                                      Rows.Value(Row, Value)};
            Table.AppendRowValues(Line);
        }
    }
    TReportSection& ByType = FModel.AddSection();
    ByType.Rows = &Keep(std::make_unique<TMemTableRowSource>(Table));
    ByType.Columns = 2;
    ByType.ColumnGap = 18;
    // Each page column gets half of the width left after the gap: with a body width of 540, that
    // is (540 - 18) / 2 = 261.
    const double ColumnWidth = (W - ByType.ColumnGap) / 2;
    TReportGroup Group;
    Group.Column = "recordName";
    Group.KeepTogether = true;
    // The group's header is not printed again when a record type's block breaks across columns or
    // pages.
    Group.ReprintHeader = false;
    Group.Header.Height = 6;
    Group.Footer.Add(TReportElement::HRule(0, 3, ColumnWidth, 0.25));
    Group.Footer.Height = 6;
    ByType.Groups.push_back(std::move(Group));
    // The item takes 58% of a column and the value starts at 60%, which leaves a small gap between
    // the two.
    ByType.Detail.Add(TReportElement::Field(0, 0, ColumnWidth * 0.58, "Item", ReportStyle::Body));
    ByType.Detail.Add(
        TReportElement::Field(ColumnWidth * 0.6, 0, ColumnWidth * 0.4, "Value", ReportStyle::Body));
}
