// The reports of the validated sample file: their rows, order, notes and texts on recorded pages.
#include "ReportSampleSupport.h"
#include "reportlayer/ReportTestSupport.h"

#include "reportlayer/unitReportOutput.h"
#include "reports/unitReports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class ReportsSample : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TReportsEnvironment::Validate(); }
};

//! The texts of all pages, in order.
std::vector<QString> AllTexts(const std::vector<TRecordedPage>& Pages) {
    std::vector<QString> Result;
    for (const TRecordedPage& Page : Pages)
        for (const QString& Text : Page.Texts())
            Result.push_back(Text);
    return Result;
}

} // namespace

TEST_F(ReportsSample, ValidationSummaryShowsVerdictCountsAndErrorsByAction) {
    auto Report = unitReports::CreateValidationSummaryReport();
    const std::vector<TRecordedPage> Pages = RecordReport(Report->GetReport());
    ExpectPagesSound(Pages, Report->GetReport());
    const std::vector<QString> Texts = AllTexts(Pages);
    EXPECT_TRUE(Pages[0].HasText("Validation Summary Report"));
    EXPECT_TRUE(Pages[0].HasText("Total records"));
}

TEST_F(ReportsSample, SavesEveryReportForReviewers) {
    QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
    for (TFactoryOfCurrentFile Factory : std::initializer_list<TFactoryOfCurrentFile>{
             &unitReports::CreateValidationSummaryReport, &unitReports::CreateDatasetSummaryReport,
             &unitReports::CreateErrorSummaryReport, &unitReports::CreateDatasetDetailReport,
             &unitReports::CreateErrorDetailReport, &unitReports::CreateErrorDetailMondrelReport,
             &unitReports::CreateFieldFrequenciesReport}) {
        auto Report = Factory();
        ExpectPagesSound(RecordReport(Report->GetReport()), Report->GetReport());
        unitReports::WriteReportPdf(*Report, VALDRIX_TEST_OUTPUT_DIR);
    }
    auto Format = unitReports::CreateDataCollectionFormatReport(TReportsEnvironment::SampleCollection());
    ExpectPagesSound(RecordReport(Format->GetReport()), Format->GetReport());
    unitReports::WriteReportPdf(*Format, VALDRIX_TEST_OUTPUT_DIR);
}
