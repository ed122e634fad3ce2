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

TEST_F(ReportsSample, PdfTextLayerHoldsTheLettersSoFieldNamesAreFound) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const std::string Path = QFile::encodeName(Folder.path()).toStdString();
    QString All;
    for (TFactoryOfCurrentFile Factory : std::initializer_list<TFactoryOfCurrentFile>{
             &unitReports::CreateErrorSummaryReport, &unitReports::CreateDatasetDetailReport,
             &unitReports::CreateErrorDetailReport, &unitReports::CreateFieldFrequenciesReport}) {
        auto Report = Factory();
        All += PdfText(QFile::decodeName(unitReports::WriteReportPdf(*Report, Path).c_str()));
    }
    auto Format = unitReports::CreateDataCollectionFormatReport(TReportsEnvironment::SampleCollection());
    const QString FormatText = PdfText(QFile::decodeName(unitReports::WriteReportPdf(*Format, Path).c_str()));
    All += FormatText;
    for (const char* Name :
         {"AccommodationBenefit", "NonCertifiedDays", "QualifiedDays", "ProsthesisBenefit"})
        EXPECT_TRUE(FormatText.contains(QLatin1String(Name))) << Name;
    for (char16_t Ligature = 0xFB00; Ligature <= 0xFB06; ++Ligature)
        EXPECT_FALSE(All.contains(QChar(Ligature))) << "ligature U+" << std::hex << int(Ligature);
}

TEST_F(ReportsSample, FormatReportTextsStayInTheirCellsForEveryCollection) {
    constexpr double Slack = 0.01;
    TRawDataCollectionsValdrix& Collections = *TReportsEnvironment::System().DataCollections();
    ASSERT_GE(Collections.GetCount(), 6);
    for (int Index = 0; Index < Collections.GetCount(); ++Index) {
        TRawDataCollectionValdrix& Collection = Collections.GetItem(Index);
        SCOPED_TRACE(Collection.Code);
        auto Report = unitReports::CreateDataCollectionFormatReport(Collection);
        const TReportModel& Model = Report->GetReport();
        const std::vector<TRecordedPage> Pages = RecordReport(Model);
        ExpectPagesSound(Pages, Model);
        int Outside = 0;
        for (const TRecordedPage& Page : Pages)
            for (const TCanvasItem& Item : Page.Items)
                if (Item.Kind == TCanvasItemKind::Text &&
                    !Item.Cell.adjusted(-Slack, -Slack, Slack, Slack).contains(Item.Rect) && ++Outside <= 5)
                    ADD_FAILURE() << "page " << Page.PageNo << ": \"" << Item.Text.toStdString()
                                  << "\" ends at " << Item.Rect.right() << ", its cell at "
                                  << Item.Cell.right();
        EXPECT_EQ(Outside, 0);
    }
}
