// The report viewer and report printing: its controls, zoom and pages, printing through the print question,
// the report views and print entries of the main window on the sample file.
#include "AppTestSupport.h"
#include "reports/ReportSampleSupport.h"

#include "app/formDetailReportDisplay.h"
#include "app/formMain.h"
#include "app/unitDetailKinds.h"
#include "app/unitPrintReport.h"
#include "foundation/unitMemTable.h"
#include "reportlayer/ReportTestSupport.h"
#include "reportlayer/unitRowSource.h"
#include "reports/reportBase.h"
#include "ui/unitReportPageView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

using namespace valtest;

namespace {

//! A report of Rows numbered lines, which tells when it is freed.
class TTestReport : public TrptBase {
public:
    // Kind, titles and a null parent go to the base; Freed may be null, and when it is given the
    // bool must outlive the report, because the destructor writes to it.
    TTestReport(int Rows, bool* Freed = nullptr)
        : TrptBase(TReportKind::ValidationSummary, QStringLiteral("Test Report"), QStringLiteral("Test"),
                   nullptr),
          FRows(Rows), FFreed(Freed) {}
    // Sets the flag only when a pointer was given, so the test can see the exact moment a viewer
    // drops this report.
    ~TTestReport() override {
        if (FFreed)
            *FFreed = true;
    }
    // The document name set here gives the viewer title "Report - f_txt_ValidationSummary" and the
    // document name the print question is expected with. The model gets a title header, a "page of
    // count" footer and one section whose title holds all the lines.
    void PrepareReport() override {
        FDocumentName = "f_txt_ValidationSummary";
        FModel.DocumentName = QString::fromStdString(FDocumentName);
        FModel.PageHeader.Add(
            TReportElement::Label(0, 0, 300, QStringLiteral("Test Report"), ReportStyle::Title));
        FModel.PageFooter.Add(TReportElement::Computed(
            0, 2, 200, [](const TReportContext& C) { return ReportFormats::PageOf(C.PageNo, C.PageCount); },
            ReportStyle::Small));
        TReportSection& Section = FModel.AddSection();
        Section.Title.Add(TReportElement::Computed(
            0, 0, 400,
            [Rows = FRows](const TReportContext&) {
                QStringList Lines;
                for (int I = 0; I < Rows; ++I)
                    Lines << QStringLiteral("line %1").arg(I);
                return Lines.join('\n');
            },
            ReportStyle::Body));
    }

private:
    int FRows;
    bool* FFreed;
};

// Prepares the report before handing it over, so the viewer receives a filled model; ownership
// passes to whoever takes the returned pointer, here SetReport.
std::unique_ptr<TrptBase> TestReport(int Rows, bool* Freed = nullptr) {
    auto Report = std::make_unique<TTestReport>(Rows, Freed);
    Report->PrepareReport();
    return Report;
}

// Dereferences the action found by name without a check; the first test asserts that every name
// used here exists.
bool Enabled(TfrmDetailReportDisplay& Viewer, const char* Name) {
    return Viewer.Action(Name)->isEnabled();
}

} // namespace

// An empty viewer has the title " " and only the print capability. Loading a report starts on page
// 1 at page width, with one combo entry per page and a " of N" label.
TEST(ReportViewer, PagesAndNavigationFollowTheRules) {
    TfrmDetailReportDisplay Viewer;
    Viewer.resize(900, 700);
    EXPECT_EQ(Viewer.Title(), " ");
    EXPECT_EQ(Viewer.Capabilities(), TDetailCapabilities(TDetailCapability::dcPrint));
    for (const char* Name :
         {"actFirstPage", "actPreviousPage", "actNextPage", "actLastPage", "actZoomWholePage",
          "actZoomPageWidth", "actZoom100", "actZoomCustom", "actSetPageNo", "actPrint"})
        ASSERT_NE(Viewer.Action(Name), nullptr) << Name;
    EXPECT_EQ(Viewer.Action("actZoomCustom")->text(), "Zoom to Percentage");
    EXPECT_EQ(Viewer.Action("actNextPage")->toolTip(), "View next page");

    Viewer.SetReport(TestReport(200)); // three pages
    EXPECT_EQ(Viewer.Title(), "Report - f_txt_ValidationSummary");
    ASSERT_EQ(Viewer.PageView().PageCount(), 3);
    EXPECT_EQ(Viewer.PageCombo().count(), 3);
    EXPECT_EQ(Viewer.PageCombo().itemText(2), "3");
    EXPECT_EQ(Viewer.PageCountLabel().text(), " of 3");
    EXPECT_FALSE(Enabled(Viewer, "actFirstPage"));
    EXPECT_FALSE(Enabled(Viewer, "actPreviousPage"));
    EXPECT_TRUE(Enabled(Viewer, "actNextPage"));
    EXPECT_TRUE(Viewer.Action("actZoomPageWidth")->isChecked());

    // On the last page only the backward moves stay enabled.
    Viewer.Action("actLastPage")->trigger();
    EXPECT_EQ(Viewer.PageView().CurrentPage(), 3);
    EXPECT_EQ(Viewer.PageCombo().currentText(), "3");
    EXPECT_FALSE(Enabled(Viewer, "actNextPage"));
    EXPECT_FALSE(Enabled(Viewer, "actLastPage"));
    EXPECT_TRUE(Enabled(Viewer, "actFirstPage"));
    // The combo index is zero based while CurrentPage is one based, so index 1 is page 2; the
    // combo choice takes effect only when actSetPageNo fires.
    Viewer.PageCombo().setCurrentIndex(1);
    Viewer.Action("actSetPageNo")->trigger();
    EXPECT_EQ(Viewer.PageView().CurrentPage(), 2);
    EXPECT_TRUE(Enabled(Viewer, "actPreviousPage") && Enabled(Viewer, "actNextPage"));

    // Freed tracks the second report: it stays false while that report is shown and turns true
    // once a third report replaces it.
    bool Freed = false;
    Viewer.SetReport(TestReport(5, &Freed)); // one page
    for (const char* Name : {"actFirstPage", "actPreviousPage", "actNextPage", "actLastPage"})
        EXPECT_FALSE(Enabled(Viewer, Name)) << Name;
    EXPECT_EQ(Viewer.PageCountLabel().text(), " of 1");
    EXPECT_FALSE(Freed);
    Viewer.SetReport(TestReport(5));
    EXPECT_TRUE(Freed) << "the viewer frees the report it showed before";
}

// The window is shown so the scale is worked out against a real viewport; Width keeps the
// page-width scale that a newly loaded report starts with.
TEST(ReportViewer, ZoomModesAndTypedPercentages) {
    TfrmDetailReportDisplay Viewer;
    Viewer.resize(900, 700);
    Viewer.show();
    Viewer.SetReport(TestReport(20));
    TReportPageView& View = Viewer.PageView();
    const double Width = View.Scale();
    Viewer.Action("actZoomWholePage")->trigger();
    EXPECT_TRUE(Viewer.Action("actZoomWholePage")->isChecked());
    EXPECT_FALSE(Viewer.Action("actZoomPageWidth")->isChecked());
    EXPECT_LT(View.Scale(), Width) << "a whole A4 page is narrower than the page width in a landscape view";
    EXPECT_TRUE(Viewer.ZoomCombo().currentText().isEmpty());
    Viewer.Action("actZoom100")->trigger();
    // Scale is in device pixels per point, so 100% is logical dpi / 72; at 96 dpi that gives
    // 1.333.
    EXPECT_NEAR(View.Scale(), View.logicalDpiX() / 72.0, 1e-9);
    EXPECT_EQ(Viewer.ZoomCombo().currentText(), "100");

    // Typed values are kept between 10 and 400 ("0" and "-5" give 10, "1000" gives 400) and
    // surrounding spaces are ignored. "abc" gives 100, which is also the zoom set just before, so
    // this case does not tell a fallback apart from keeping the current value. The combo then
    // shows the value that was applied.
    const std::pair<const char*, int> Cases[] = {{"abc", 100}, {"75", 75},    {"0", 10},
                                                 {"-5", 10},   {"1000", 400}, {" 150 ", 150}};
    for (const auto& [Text, Percent] : Cases) {
        Viewer.ZoomCombo().setEditText(Text);
        Viewer.Action("actZoomCustom")->trigger();
        EXPECT_EQ(View.Zoom(), TReportZoom::Percent) << Text;
        EXPECT_EQ(View.ZoomPercent(), Percent) << Text;
        EXPECT_EQ(Viewer.ZoomCombo().currentText(), QString::number(Percent)) << Text;
    }
    // The page is drawn at the zoom, for the page shown only.
    const QImage& Image = View.PageImage();
    // 595.2756 points is the width of an A4 page; at the last case's 150% the image is about 893
    // logical pixels wide, within 2 pixels.
    EXPECT_NEAR(Image.width() / Image.devicePixelRatio(), 595.2756 * View.Scale(), 2.0);
}

// The scripted prompter answers the ChoosePrinter question, asked with the document name, by
// accepting with a PDF file name. The extracted text must hold the last line and three form feeds,
// matching the three pages.
TEST(ReportViewer, PrintAsksThePrintQuestionAndWritesThePdfChosen) {
    TScriptedUserPrompter Prompts;
    TfrmDetailReportDisplay Viewer;
    Viewer.SetReport(TestReport(200));
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath("printed.pdf");
    Prompts.Expect(TPrompt::ChoosePrinter, "f_txt_ValidationSummary", {true, FileName, {}, {}, 0});
    Viewer.Print();
    ASSERT_TRUE(QFile::exists(FileName));
    const QString Text = PdfText(FileName);
    EXPECT_TRUE(Text.contains("line 199"));
    EXPECT_EQ(Text.count(QChar('\f')), 3);

    // A false first field cancels the question. The file is removed first, so its absence proves
    // the cancelled print wrote nothing.
    Prompts.Expect(TPrompt::ChoosePrinter, "f_txt_ValidationSummary", {false, {}, {}, {}, 0});
    QFile::remove(FileName);
    Viewer.Print();
    EXPECT_FALSE(QFile::exists(FileName)) << "cancel prints nothing";
}

namespace {

//! The main window over the program's validation system on the build's sample repository.
class ReportViewsOfMain : public ::testing::Test {
protected:
    // The main window is built over the shared validation system. Detail kinds are registered so
    // DetailWindow can return the report viewers, and the sample is validated before
    // RefreshWindows so the views have results to show.
    void SetUp() override {
        TReportsEnvironment::System();
        Main = std::make_unique<TfrmMain>(ValidationSystem());
        RegisterDetailKinds(*Main);
        Main->resize(1100, 800);
        Main->show();
        TReportsEnvironment::Validate();
        Main->RefreshWindows();
    }
    // The window goes first, so its views are destroyed before the file they show is closed.
    void TearDown() override {
        Main.reset();
        ValidationSystem().CloseFile();
    }
    // Returns null when no window of that kind is open or when it is not a report display.
    TfrmDetailReportDisplay* Viewer(int Kind) const {
        return qobject_cast<TfrmDetailReportDisplay*>(Main->DetailWindow(Kind));
    }

    TScriptedUserPrompter Prompts;
    std::unique_ptr<TfrmMain> Main;
};

} // namespace

// Opening the views must ask no question at all, which the last check confirms through Asked().
TEST_F(ReportViewsOfMain, EveryReportOpensFromTheNavigationBarInTheViewer) {
    const std::pair<const char*, const char*> Views[] = {
        {"actReportViewValidationSummary", "BrelmFD1920Sample_txt_ValidationSummary"},
        {"actReportViewDatasetSummary", "BrelmFD1920Sample_txt_ResultsbyRecordType"},
        {"actReportViewErrorSummary", "BrelmFD1920Sample_txt_ErrorSummary"},
        {"actReportViewErrorDetail", "BrelmFD1920Sample_txt_ErrorDetail"},
        {"actReportViewErrorDetailMondrel", "BrelmFD1920Sample_txt_ErrorDetail"},
        {"actReportViewFieldFrequency", "BrelmFD1920Sample_txt_Frequencies"},
        {"actReportViewDatasetDetail", "BrelmFD1920Sample_txt_DatasetDetail"}};
    // The seven views are taken to be detail kinds 8 to 14 in the table's order; the later test
    // relies on the same numbering, using 12 for the Mondrel error detail and 14 for the dataset
    // detail.
    int Kind = 8;
    for (const auto& [Action, Name] : Views) {
        QAction* View = Main->Action(Action);
        ASSERT_NE(View, nullptr) << Action;
        EXPECT_TRUE(View->isVisible()) << Action;
        EXPECT_TRUE(View->isEnabled()) << Action;
        View->trigger();
        TfrmDetailReportDisplay* Shown = Viewer(Kind);
        ASSERT_NE(Shown, nullptr) << Action;
        EXPECT_EQ(Shown->Title(), QString("Report - ") + Name);
        EXPECT_GE(Shown->PageView().PageCount(), 1);
        ++Kind;
    }
    // Saves a picture of the validation summary viewer, kind 8, into the test output folder.
    QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
    Main->ShowView(8);
    Main->grab().save(QString(VALDRIX_TEST_OUTPUT_DIR) + "/ReportViewer.png");
    EXPECT_TRUE(Prompts.Asked().empty());
}

// With the summary view shown, actPrint prints it. Each report entry then asks the print question
// under its own document name and is cancelled, and AllAsked confirms that every expected question
// came.
TEST_F(ReportViewsOfMain, PrintOfTheViewAndTheReportEntriesAskThePrintQuestion) {
    Main->ShowView(8);
    // Refreshes the actions after the view switch and before actPrint is triggered.
    Main->UpdateActions();
    QTemporaryDir Folder;
    const QString Summary = Folder.filePath("summary.pdf");
    Prompts.Expect(TPrompt::ChoosePrinter, "BrelmFD1920Sample_txt_ValidationSummary",
                   {true, Summary, {}, {}, 0});
    Main->Action("actPrint")->trigger();
    EXPECT_TRUE(PdfText(Summary).contains("Validation Summary Report"));

    const std::pair<const char*, const char*> Entries[] = {
        {"actReportValidationSummary", "BrelmFD1920Sample_txt_ValidationSummary"},
        {"actReportDatasetSummary", "BrelmFD1920Sample_txt_ResultsbyRecordType"},
        {"actReportErrorSummary", "BrelmFD1920Sample_txt_ErrorSummary"},
        {"actReportErrorDetail", "BrelmFD1920Sample_txt_ErrorDetail"},
        {"actReportErrorDetailMondrel", "BrelmFD1920Sample_txt_ErrorDetail"},
        {"actReportFieldFrequency", "BrelmFD1920Sample_txt_Frequencies"},
        {"actReportDatasetDetail", "BrelmFD1920Sample_txt_DatasetDetail"}};
    for (const auto& [Action, Name] : Entries) {
        ASSERT_TRUE(Main->Action(Action)->isVisible()) << Action;
        Prompts.Expect(TPrompt::ChoosePrinter, Name, {false, {}, {}, {}, 0});
        Main->Action(Action)->trigger();
    }
    EXPECT_TRUE(Prompts.AllAsked());
}

TEST_F(ReportViewsOfMain, NoticesComeBeforeTheReportAndClosingTheFileClosesTheViews) {
    // With a limit of 3 records, the information notice is expected before the viewer opens. Reset
    // restores the options so later tests see the defaults.
    PerformanceOptions().SetErrorDetailReportMaxRecords(3);
    Prompts.Expect(TPrompt::Information,
                   "The error detail report has been limited to the first 3 exceptions");
    Main->Action("actReportViewErrorDetailMondrel")->trigger();
    ASSERT_NE(Viewer(12), nullptr);
    PerformanceOptions().Reset();

    Main->Action("actReportViewDatasetDetail")->trigger();
    ASSERT_NE(Viewer(14), nullptr);
    // Closing the file closes the report views. The close may finish only through queued events,
    // so the test processes events and then polls until kind 14 has gone.
    ValidationSystem().CloseFile();
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitFor([&] { return Viewer(14) == nullptr; }));
}
