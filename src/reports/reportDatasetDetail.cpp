/*
 * Builds the dataset detail report: the common header, the dataset labels and the aggregated
 * summary, followed by one section that lists every finding of the validated file grouped by
 * record name. The findings are read through a row source directly over the file's errors table,
 * not from a filtered copy.
 */
#include "reports/reportDatasetDetail.h"

#include "reportlayer/unitRowSource.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitValidatedDataFile.h"

#include <stdexcept>

TrptDatasetDetail::TrptDatasetDetail(TValidatedDataFile& File)
    : TrptBase(TReportKind::DatasetDetail, QStringLiteral("Dataset Detail Report"),
               QStringLiteral("Dataset Detail"), &File) {}

void TrptDatasetDetail::PrepareReport() {
    Summaries();
    PrepareCommon();
    AddDatasetLabels();
    AddAggregatedSummarySection();

    // Every finding, straight from the errors table in its order; the window's filters never reach it.
    TReportSection& Findings = FModel.AddSection();
    Findings.Rows = &Keep(std::make_unique<TErrorsRowSource>(File().GetErrors()));
    double Top = 6;
    // Top starts at 6 and is handed to RecordNameGroup before AddTableColumns places the captions
    // in that same group header.
    TReportGroup Group = RecordNameGroup(Top);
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
