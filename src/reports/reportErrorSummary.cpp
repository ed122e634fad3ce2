#include "reports/reportErrorSummary.h"

#include "foundation/unitPerformanceOptions.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitResultsSummaries.h"

#include <stdexcept>

TrptErrorSummary::TrptErrorSummary(TValidatedDataFile& File)
    : TrptBase(TReportKind::ErrorSummary, QStringLiteral("Error Summary Report"),
               QStringLiteral("Error Summary"), &File) {}

void TrptErrorSummary::PrepareReport() {
    TResultsSummaries& Summaries = TrptBase::Summaries();
    PrepareCommon();
    AddDatasetLabels();

    // A copy of the summary, so that the summary itself is never re-ordered. Its rows stand by record type in
    // the raw data's order, so that every record type has one header, then by count, highest first.
    TMemTableRowSource Summary(Summaries.GetErrorSummary().Table());
    TMemTable& Copy =
        CopyRows(Summary, PerformanceOptions().GetReportErrorSummarySupportTableOnDisk(), {}, nullptr, true);
    TReportSection& Section = FModel.AddSection();
    Section.Rows = &Keep(std::make_unique<TMemTableRowSource>(Copy, "RecordNameIndex;errorcount:D"));
    double Top = 6;
    TReportGroup Group = RecordNameGroup(Top);
    AddTableColumns(Group.Header, Top, Section.Detail,
                    {{"Count", "ErrorCount", 40, TReportAlign::Right},
                     {"Field", "FieldName", 110},
                     {"Code", "ErrorCode", 50},
                     {"Description", "Description", 0},
                     {"Action", "Action", 95}});
    Section.Groups.push_back(std::move(Group));
}
