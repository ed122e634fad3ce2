// Printing the grid windows: the modal preview under the job title, printing from it through the print
// question (a PDF read back), the field frequencies' chart page, and "&Print" of the main window.
#include "AppTestSupport.h"
#include "reportlayer/ReportTestSupport.h"
#include "reports/ReportSampleSupport.h"
#include "ui/grid_test_support.h"
#include "ui/ui_test_support.h"

#include "app/dialogGridPrintPreview.h"
#include "app/formDetailGridDatasetSummary.h"
#include "app/formDetailGridErrorSummary.h"
#include "app/formDetailGridFieldFrequencies.h"
#include "app/formDetailReportDisplay.h"
#include "app/formMain.h"
#include "app/unitDetailKinds.h"
#include "foundation/unitMemTable.h"
#include "ui/unitGridView.h"
#include "ui/unitReportPageView.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace valtest;

namespace {

//! Renders page 1 of Pdf as a picture beside it, copies that as Name.png into the test output folder (for
//! review) and returns it. The picture read is the private one: another copy of the test program running at
//! the same time rewrites the output folder's.
QImage SavePdfPage(const QString& Pdf, const QString& Name) {
    const QString Base = QFileInfo(Pdf).absolutePath() + "/" + Name;
    RunPoppler(QStringLiteral("pdftoppm"),
               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-singlefile"), Pdf, Base});
    const QString Review = QStringLiteral(VALDRIX_TEST_OUTPUT_DIR) + "/" + Name + ".png";
    QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
    QFile::remove(Review);
    QFile::copy(Base + ".png", Review);
    return QImage(Base + ".png");
}

//! Answers the preview: records its title and page count, prints it to Pdf through the print question.
struct TPreviewAnswer {
    QString Title;
    int Pages = 0;
    int Run(QDialog& Dialog, TScriptedUserPrompter& Prompts, const QString& Pdf, const QString& Picture) {
        auto& Preview = static_cast<TdlgGridPrintPreview&>(Dialog);
        Title = Preview.windowTitle();
        Pages = Preview.Viewer().PageView().PageCount();
        Preview.show();
        SavePicture(Preview, Picture);
        Prompts.Expect(TPrompt::ChoosePrinter, Title, {true, Pdf, {}, {}, 0});
        Preview.Viewer().Action("actPrint")->trigger();
        return QDialog::Rejected;
    }
};

} // namespace

TEST(GridPrinting, PreviewUnderTheJobTitlePrintsTheGridWithItsHeader) {
    TScriptedUserPrompter Prompts;
    TfrmDetailGridErrorSummary Window(uitest::Sample().File());
    Window.resize(900, 500);
    Window.show();
    EXPECT_EQ(Window.JobTitle(), "Printing \"Error Summary\"");
    QTemporaryDir Folder;
    const QString Pdf = Folder.filePath("summary.pdf");
    TPreviewAnswer Answer;
    Prompts.OnModal("dlgGridPrintPreview",
                    [&](QDialog& Dialog) { return Answer.Run(Dialog, Prompts, Pdf, "grid_print_preview"); });
    Window.Print();
    EXPECT_EQ(Answer.Title, "Printing \"Error Summary\"");
    EXPECT_GE(Answer.Pages, 1);
    const QString Text = PdfText(Pdf);
    for (const char* Expected : {"Plyx Information Systems", "Data validation", "Error Summary",
                                 "Error Count", "RecordName : Episode Record", "Page 1 of"})
        EXPECT_TRUE(Text.contains(Expected)) << Expected << "\n" << Text.toStdString();
    EXPECT_EQ(PdfPageCount(Pdf), Answer.Pages);
    SavePdfPage(Pdf, "grid_print_page1");
    EXPECT_TRUE(Prompts.AllAsked());
}

TEST(GridPrinting, FieldFrequenciesPrintTheChartInGraphViewAndTheTableOtherwise) {
    TScriptedUserPrompter Prompts;
    TfrmDetailGridFieldFrequencies Window(uitest::Sample().File());
    Window.resize(900, 500);
    Window.show();
    Window.RecordTypeCombo().setCurrentText("Episode Record");
    Window.SelectField("Sex");
    QTemporaryDir Folder;
    const QString Chart = Folder.filePath("chart.pdf");
    TPreviewAnswer Answer;
    Prompts.OnModal("dlgGridPrintPreview", [&](QDialog& Dialog) {
        return Answer.Run(Dialog, Prompts, Chart, "chart_print_preview");
    });
    ASSERT_TRUE(Window.GraphView());
    Window.Print();
    EXPECT_EQ(Answer.Title, "Printing \"Field Frequencies - Episode Record\"");
    EXPECT_EQ(Answer.Pages, 1);
    QString Text = PdfText(Chart);
    for (const char* Expected :
         {"Plyx Information Systems", "Field Frequencies - Episode Record", "Page 1 of 1"})
        EXPECT_TRUE(Text.contains(Expected)) << Expected << "\n" << Text.toStdString();
    // The chart stands in the body: the bars' colours below the header.
    const QImage Page = SavePdfPage(Chart, "chart_print_page1");
    ASSERT_FALSE(Page.isNull());
    int Coloured = 0;
    for (int Y = Page.height() / 8; Y < Page.height() / 2; ++Y)
        for (int X = 0; X < Page.width(); ++X) {
            const QColor C = Page.pixelColor(X, Y);
            Coloured += C.saturation() > 80 ? 1 : 0;
        }
    EXPECT_GT(Coloured, 500);

    const QString Table = Folder.filePath("table.pdf");
    Prompts.OnModal("dlgGridPrintPreview", [&](QDialog& Dialog) {
        return Answer.Run(Dialog, Prompts, Table, "frequencies_table_preview");
    });
    Window.ShowTableView();
    Window.Print();
    Text = PdfText(Table);
    for (const char* Expected : {"Value", "Description", "Previous", "Current", "(%)", "*NEW*", "Female"})
        EXPECT_TRUE(Text.contains(Expected)) << Expected << "\n" << Text.toStdString();
    EXPECT_FALSE(Text.contains("1 = Male"));
}

namespace {

//! The main window over the program's validation system with the sample validated.
class GridPrintingOfMain : public ::testing::Test {
protected:
    void SetUp() override {
        TReportsEnvironment::System();
        Main = std::make_unique<TfrmMain>(ValidationSystem());
        RegisterDetailKinds(*Main);
        Main->resize(1100, 800);
        Main->show();
        TReportsEnvironment::Validate();
        Main->RefreshWindows();
    }
    void TearDown() override {
        Main.reset();
        ValidationSystem().CloseFile();
    }

    TScriptedUserPrompter Prompts;
    std::unique_ptr<TfrmMain> Main;
};

} // namespace

TEST_F(GridPrintingOfMain, FieldFrequenciesOpenFromTheNavigationBarAndPrintOpensThePreview) {
    QAction* View = Main->Action("actGridViewFieldFrequencies");
    ASSERT_NE(View, nullptr);
    EXPECT_TRUE(View->isVisible());
    EXPECT_TRUE(View->isEnabled());
    View->trigger();
    auto* Window = qobject_cast<TfrmDetailGridFieldFrequencies*>(Main->DetailWindow(6));
    ASSERT_NE(Window, nullptr);
    EXPECT_FALSE(Window->ListedFields().isEmpty());
    Window->SelectField(Window->ListedFields().front());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    SavePicture(*Main, "main_field_frequencies");
    Main->UpdateActions();
    EXPECT_TRUE(Main->Action("actPrint")->isVisible());
    QStringList Titles;
    Prompts.OnModal("dlgGridPrintPreview", [&](QDialog& Dialog) {
        Titles << Dialog.windowTitle();
        return QDialog::Rejected;
    });
    Main->Action("actPrint")->trigger();
    // Every grid window of the navigation bar prints through the same preview.
    Main->Action("actGridViewErrorSummary")->trigger();
    Main->Action("actPrint")->trigger();
    Main->Action("actGridViewErrorDetail")->trigger();
    Main->Action("actPrint")->trigger();
    Main->Action("actGridViewDatasetSummary")->trigger();
    Main->Action("actPrint")->trigger();
    EXPECT_EQ(Titles, (QStringList{"Printing \"" + Window->PrintTitle() + "\"", "Printing \"Error Summary\"",
                                   "Printing \"Error Detail\"", "Printing \"Results by Record Type\""}));
}

// A validation stopped at the limit shows, in the navigation bar and the results by record type, the records
// it checked, and the records found beside them.
TEST(StoppedValidation, TheWindowsShowTheRecordsCheckedApartFromThoseFound) {
    TReportsEnvironment::System();
    // The window starts from the build's program folder and its repository, whichever folder an earlier test
    // of this program left in place.
    struct TOwnProgramFolder {
        const std::string Left = FilesAndFolderUtils::GetProgramFolder();
        TOwnProgramFolder() { FilesAndFolderUtils::SetProgramFolder(""); }
        ~TOwnProgramFolder() { FilesAndFolderUtils::SetProgramFolder(Left); }
    } ProgramFolder;
    TScriptedUserPrompter Prompts;
    PerformanceOptions().SetCriticalExceptionLimit(1);
    TfrmMain Main(ValidationSystem());
    RegisterDetailKinds(Main);
    ASSERT_TRUE(Main.StartUp());
    // The window's after-processing sequence tells of the stop in its messages dialog; it runs here, before
    // any later step can let it through.
    Prompts.OnModal("dlgAfterProcessingMessages", [](QDialog&) { return int(QDialog::Accepted); });
    TValidatedDataFile& File = TReportsEnvironment::Validate();
    ASSERT_TRUE(RunAfterProcessing(Main));
    EXPECT_EQ(Prompts.Asked(),
              (std::vector<TAskedPrompt>{{TPrompt::RunModal, "dlgAfterProcessingMessages"}}));
    Main.ShowResultsSummary();
    TAggregatedSummaryDataset& Whole = File.Summaries()->GetAggregatedSummary();
    ASSERT_LT(Whole.Checked(), Whole.Records());
    TMemTable& Summary = Main.ResultsTable();
    Summary.First();
    EXPECT_EQ(Summary.FieldByName("Item").AsString(), "Checked");
    EXPECT_EQ(Summary.FieldByName("Records").AsString(), std::to_string(Whole.Checked()));

    TfrmDetailGridDatasetSummary Window(File);
    TGridControl& Grid = Window.Grid();
    EXPECT_EQ(uitest::Cell(Grid, 0, "Item"), "Records Found");
    EXPECT_EQ(uitest::Cell(Grid, 0, "Total"), std::to_string(Whole.Records()));
    EXPECT_EQ(uitest::Cell(Grid, 1, "Item"), "Records Checked");
    EXPECT_EQ(uitest::Cell(Grid, 1, "Total"), std::to_string(Whole.Checked()));
    EXPECT_EQ(uitest::Cell(Grid, 1, "Episode Record"),
              std::to_string(File.Summaries()->SummariesByRecord().ByName("Episode Record").Checked()));
    PerformanceOptions().Reset();
    ValidationSystem().CloseFile();
}
