/*
 * Builds the dataset detail report for one validated file in two sections. The first lists the
 * aggregated summary as Item and Value pairs, closed by a rule across the body. The second lists
 * every row of the file's errors table, grouped by record name, with a fixed set of columns.
 * PrepareReport must run against a file that has summaries, otherwise it throws before adding
 * anything.
 */
#include "app/reportDatasetDetail.h"

#include "ui/unitRowSource.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitResultsSummaries.h"

#include <stdexcept>

TrptDatasetDetail::TrptDatasetDetail(TValidatedDataFile& File)
    : TrptBase(TReportKind::DatasetDetail, QStringLiteral("Dataset Detail Report"),
               QStringLiteral("Dataset Detail"), &File) {}

void TrptDatasetDetail::PrepareReport() {
    TResultsSummaries* Summaries = File().Summaries();
    if (!Summaries)
        throw std::runtime_error("The validated file has no summaries.");
    PrepareCommon();
    AddDatasetLabels();
    const double W = FModel.BodyWidth();

    TReportSection& Whole = FModel.AddSection();
    // Keep takes the row source and returns a reference, and the section reads rows through that
    // reference's address.
    Whole.Rows = &Keep(std::make_unique<TMemTableRowSource>(Summaries->GetAggregatedSummary().Table()));
    Whole.Title.Height = 6;
    Whole.Detail.Add(TReportElement::Field(0, 0, 170, "Item", ReportStyle::Body));
    Whole.Detail.Add(TReportElement::Field(175, 0, 150, "Value", ReportStyle::Body));
    // A 0.75 thick rule over the whole body width ends the summary section, 4 units below its top.
    Whole.Summary.Add(TReportElement::HRule(0, 4, W, 0.75));
    Whole.Summary.Height = 12;

    // Every finding, straight from the errors table in its order; the window's filters never reach it.
    TReportSection& Findings = FModel.AddSection();
    Findings.Rows = &Keep(std::make_unique<TErrorsRowSource>(File().GetErrors()));
    TReportGroup Group;
    Group.Column = "RecordName";
    double Top = 6;
    // With several record types each group header starts with the record name at 6, and the column
    // headings move down to 22 to make room for it.
    if (HasSeveralRecordTypes()) {
        Group.Header.Add(TReportElement::Field(0, 6, 300, "RecordName", ReportStyle::Group));
        Top = 22;
    }
    AddTableColumns(Group.Header, Top, Findings.Detail,
                    {{"File Index", "LineNo", 42, TReportAlign::Right},
                     {"Field name", "FieldName", 100},
                     {"Type", "ErrorType", 40},
                     {"Severity", "Action", 90},
                     {"Code", "ErrorCode", 45},
                     {"Value", "ErrorValue", 60},
                     {"Description", "Description", 0}});
    Findings.Groups.push_back(std::move(Group));
}
