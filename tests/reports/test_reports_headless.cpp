// The batch's path from a validated file to PDF files, in this process, without a display and without
// widgets.
#include "ReportSampleSupport.h"
#include "reportlayer/ReportTestSupport.h"

#include "reports/unitReports.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

// Before any report is built, the test requires that neither DISPLAY nor WAYLAND_DISPLAY is set
// and that Qt runs its offscreen platform, so each PDF below is produced without any screen.
TEST(ReportsHeadless, EveryReportOfTheSampleIsWrittenAsPdfWithoutDisplayOrWidgets) {
    EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
    EXPECT_EQ(std::getenv("WAYLAND_DISPLAY"), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");

    // Validation runs before any factory is called, since the reports read the validated sample.
    TReportsEnvironment::Validate();
    QTemporaryDir Folder;
    const std::string Target = Folder.path().toStdString();
    struct TCase {
        std::unique_ptr<TrptBase> (*Factory)();
        const char* Title;
    };
    // Two factories share the title "Error Detail Report", so the title check cannot tell them
    // apart; the file-name check against each report's DocumentName does.
    const TCase Cases[] = {
        {unitReports::CreateValidationSummaryReport, "Validation Summary Report"},
        {unitReports::CreateDatasetSummaryReport, "Results by Record Type"},
        {unitReports::CreateErrorSummaryReport, "Error Summary Report"},
        {unitReports::CreateErrorDetailReport, "Error Detail Report"},
        {unitReports::CreateErrorDetailMondrelReport, "Error Detail Report"},
        {unitReports::CreateFieldFrequenciesReport, "Field Frequencies Report"},
        {unitReports::CreateDatasetDetailReport, "Dataset Detail Report"},
    };
    for (const TCase& Case : Cases) {
        auto Report = Case.Factory();
        const std::string FileName = unitReports::WriteReportPdf(*Report, Target);
        // WriteReportPdf returns the path it wrote, whose base name must be the report's
        // DocumentName plus ".pdf".
        EXPECT_EQ(QFileInfo(QString::fromStdString(FileName)).fileName().toStdString(),
                  Report->DocumentName() + ".pdf");
        EXPECT_TRUE(PdfText(QString::fromStdString(FileName)).contains(Case.Title)) << FileName;
    }
    // The format report takes a collection, so it is built outside the table; its file name is
    // fixed and its text must hold each listed heading.
    auto Format = unitReports::CreateDataCollectionFormatReport(TReportsEnvironment::SampleCollection());
    const std::string FormatFile = unitReports::WriteReportPdf(*Format, Target);
    EXPECT_EQ(QFileInfo(QString::fromStdString(FormatFile)).fileName(), "Data Collection Format.pdf");
    const QString FormatText = PdfText(QString::fromStdString(FormatFile));
    for (const char* Text : {"Data Collection Format Report", "1: File Header", "2.1.1: Medical Record",
                             "3: File Trailer", "Error Codes"})
        EXPECT_TRUE(FormatText.contains(Text)) << Text;

    // Nothing of the widget library is in the process.
    std::ifstream Maps("/proc/self/maps");
    std::string Line;
    // On a system without /proc the stream fails to open, the loop reads no line and this check
    // passes without looking at anything.
    while (std::getline(Maps, Line))
        EXPECT_EQ(Line.find("libQt6Widgets"), std::string::npos) << Line;
}
