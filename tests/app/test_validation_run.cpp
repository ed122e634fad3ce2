// Tests of a validation run through the main window: from the start page and the file dialog to the progress
// window, the summary, the after-processing messages, closing the file, re-validating a recent file, and
// closing the window during a run.
#include "AppTestSupport.h"

#include "app/dialogAfterProcessingMessages.h"
#include "app/dialogLocateRawDataFile.h"
#include "app/formDetailProcessingProgress.h"
#include "app/formMain.h"
#include "app/formStartPage.h"
#include "app/unitStyles.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitLinkLabel.h"
#include "ui/unitNavBar.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitFileHistory.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"
#include "validation/unitValidatedDataFile.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <fstream>
#include <iomanip>
#include <utility>

using namespace valtest;

namespace {

// Builds the main window on the shared test system and gives each test helpers to answer the file
// dialog, wait for a run to end and read the summary grid. Main owns the window for the whole
// test.
class TValidationRunTest : public TAppTest {
protected:
    // System only exists after MakeSystemOnFixture, and the window needs it, so this order
    // matters. StartUp must succeed before any test uses the window.
    TfrmMain& Started() {
        InstallHelp();
        MakeSystemOnFixture();
        Main = std::make_unique<TfrmMain>(*System);
        EXPECT_TRUE(Main->StartUp());
        Main->show();
        return *Main;
    }
    // Detail window slot 0 holds the start page. The cast gives null when the slot is empty or
    // holds another form, which lets tests check that the page has gone during a run.
    TfrmStartPage* StartPage() const { return qobject_cast<TfrmStartPage*>(Main->DetailWindow(0)); }
    //! Answers the file dialog with FileName (typed on page 1) and collection Code (on page 2).
    void AnswerFileDialog(const std::string& FileName, const QString& Code) {
        // The handler drives both pages of the dialog. Typing the name and pressing Next leads to
        // the format list. The row of Code in CollectionCodes is made both current and selected.
        // Validate then ends the dialog, so its result becomes the modal's return value.
        Prompts.OnModal("dlgLocateRawDataFile", [FileName, Code](QDialog& Dialog) {
            auto& Files = static_cast<TdlgLocateRawDataFile&>(Dialog);
            Files.findChild<QLineEdit*>("txtFileName")->setText(QString::fromStdString(FileName));
            Files.findChild<QPushButton*>("btnNext")->click();
            auto* Formats = Files.findChild<QListWidget*>("lstDataFormats");
            // indexOf returns a qsizetype, and the cast narrows it to the int row that the list
            // widget takes.
            const int Row = static_cast<int>(Files.CollectionCodes().indexOf(Code));
            Formats->setCurrentRow(Row);
            Formats->item(Row)->setSelected(true);
            Files.findChild<QPushButton*>("btnValidate")->click();
            return Files.result();
        });
    }
    //! Waits until the queue is empty and the after-processing sequence has run.
    bool WaitForRun() {
        // All four conditions must hold at once. The queue can be empty while processing still
        // runs, and the progress window in slot 2 and the after-processing timer can outlive
        // processing. Checking fewer could return before the messages and summary are in place.
        return WaitFor([this] {
            return !System->CommandProcessor().HasCommands() && !System->Processing() &&
                   Main->DetailWindow(2) == nullptr &&
                   !Main->findChild<QTimer*>("tmrAfterProcessingCommand")->isActive();
        });
    }
    // Reads each row as "item=records" from columns 0 and 1, so a whole summary can be compared as
    // one list. An empty grid gives an empty list.
    QStringList SummaryRows() const {
        auto* Grid = Main->findChild<QTableView*>("cxGridResults");
        QStringList Rows;
        for (int Row = 0; Row < Grid->model()->rowCount(); ++Row)
            Rows << Grid->model()->index(Row, 0).data().toString() + "=" +
                        Grid->model()->index(Row, 1).data().toString();
        return Rows;
    }

    std::unique_ptr<TfrmMain> Main;
};

} // namespace

TEST_F(TValidationRunTest, AFileChosenFromTheStartPageIsValidatedWithTheProgressWindowAndItsSummaryShown) {
    TfrmMain& Window = Started();
    ASSERT_NE(StartPage(), nullptr);
    EXPECT_EQ(Window.windowTitle(), ApplicationTitle());
    // The start page lists both collections, ticked, with their descriptions in Windows-1252 read right.
    const QList<QLabel*> Rows = StartPage()->findChildren<QLabel*>("lblLoadedSpecificationDescription");
    ASSERT_EQ(Rows.size(), 2);
    // The en dash and the euro sign exist in Windows-1252 but not in Latin-1, so this exact text
    // only appears if the description bytes were decoded as Windows-1252.
    EXPECT_EQ(Rows[0]->text(), QString::fromUtf8("Test heads and items – café € (TEST) 2.1"));
    auto* Choose = StartPage()->findChild<TLinkLabel*>("lblChoose");
    EXPECT_EQ(Choose->text(), "Choose a file to validate...");
    // No file has been validated yet, so the last-validated caption stays hidden.
    EXPECT_TRUE(StartPage()->findChild<QLabel*>("lblLastValidatedFileCaption")->isHidden());
    SavePicture(Window, "formStartPage");

    // The answer is registered before the click, so the modal dialog opened by the Choose link is
    // handled as soon as it appears.
    AnswerFileDialog(DataFile("test.txt"), "TEST");
    // Mid-run: the progress window is the only detail window, maximised, not closable, and every entry is
    // off.
    bool SeenRunning = false;
    // A zero-interval timer fires on each pass of the event loop while WaitForRun spins, so it
    // samples the window during processing. SeenRunning limits the checks to the first pass where
    // Processing() is true.
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (!System->Processing() || SeenRunning)
            return;
        SeenRunning = true;
        auto* Progress = qobject_cast<TfrmDetailProcessingProgress*>(Window.DetailWindow(2));
        ASSERT_NE(Progress, nullptr);
        EXPECT_EQ(Window.DetailWindow(0), nullptr);
        EXPECT_FALSE(Progress->Closable());
        EXPECT_TRUE(Progress->Frame()->isMaximized());
        EXPECT_FALSE(Window.Action("actLoadDataFile")->isEnabled());
        EXPECT_FALSE(Window.Action("actExit")->isEnabled());
    });
    Watch.start(0);
    // Emitting clicked opens the file dialog, and the handler above then starts the run.
    emit Choose->clicked();
    ASSERT_TRUE(WaitForRun());
    Watch.stop();
    // Without this check, a run too quick for the timer would skip every mid-run assertion and the
    // test would still pass.
    EXPECT_TRUE(SeenRunning);

    ASSERT_NE(System->CurrentFile(), nullptr);
    // While a file is open, the title carries the file's full path in brackets.
    EXPECT_EQ(Window.windowTitle(),
              ApplicationTitle() + " [" + QString::fromStdString(DataFile("test.txt")) + "]");
    const QStringList Summary = SummaryRows();
    ASSERT_FALSE(Summary.isEmpty());
    // test.txt yields 7 checked records, 4 of them good: 4/7 = 57.14 per cent, shown to one
    // decimal as 57.1%.
    EXPECT_EQ(Summary.front(), "Checked=7");
    EXPECT_TRUE(Summary.contains("Good=4 (57.1%)")) << Summary.join(", ").toStdString();
    EXPECT_TRUE(Window.findChild<QWidget*>("bgResultsOverview")->isVisible());
    EXPECT_FALSE(Window.findChild<QLabel*>("lblAcceptanceMessage")->text().isEmpty());
    EXPECT_EQ(Window.DetailWindow(2), nullptr);
    EXPECT_EQ(Window.DetailWindow(0), nullptr);
    EXPECT_TRUE(Window.Action("actCloseFile")->isVisible());
    EXPECT_TRUE(Window.findChild<QWidget*>("bgSpecifications")->isVisible());
    EXPECT_TRUE(Window.Action("actReportErrorDetailMondrel")->isVisible());
    Window.Action("actViewSpecifications")->trigger();
    // Desk.Opened collects each document the window asks to open. Exactly one is expected: the
    // specification PDF under the collection's code folder.
    ASSERT_EQ(Desk.Opened.size(), 1u);
    EXPECT_TRUE(Desk.Opened[0].endsWith("TEST/TESTSpecifications.pdf"));
    SavePicture(Window, "frmMain-after-run");

    // The start page shown with the file open leaves the file's summary counts in the navigation bar.
    Window.Action("actViewStartPage")->trigger();
    // Lets queued events run so that the start page is in place before it is looked up.
    QCoreApplication::processEvents();
    ASSERT_NE(StartPage(), nullptr);
    EXPECT_EQ(SummaryRows(), Summary);
    SavePicture(Window, "frmMain-start-page-with-file");

    // Closing brings the start page back with the file in the history.
    Window.Action("actCloseFile")->trigger();
    ASSERT_NE(StartPage(), nullptr);
    EXPECT_EQ(System->CurrentFile(), nullptr);
    // Unlike showing the start page above, closing the file empties the summary grid.
    EXPECT_TRUE(SummaryRows().isEmpty()) << SummaryRows().join(", ").toStdString();
    EXPECT_EQ(Window.windowTitle(), ApplicationTitle());
    QCoreApplication::processEvents();
    EXPECT_EQ(StartPage()->findChild<TLinkLabel*>("lblChoose")->text(), "Choose another file to validate...");
    const QList<TLinkLabel*> Recent = StartPage()->findChildren<TLinkLabel*>("lblLastValidatedFile");
    ASSERT_EQ(Recent.size(), 1);
    // The history link names the file and its collection code, followed by " data". Its tooltip
    // holds the full path.
    EXPECT_TRUE(Recent[0]->text().endsWith("test.txt (TEST data)"));
    EXPECT_EQ(Recent[0]->toolTip(), QString::fromStdString(DataFile("test.txt")));
}

TEST_F(TValidationRunTest, UnrecognisedLinesEndWithTheMessagesDialogAndItsHelpPage) {
    TfrmMain& Window = Started();
    std::vector<TAfterProcessingMessage> Shown;
    // The handler stands in for the modal messages dialog. It shows the dialog for a picture,
    // expects one message label, keeps its text, presses the first further-information button and
    // returns Accepted as the modal result.
    Prompts.OnModal("dlgAfterProcessingMessages", [&](QDialog& Dialog) {
        Dialog.show();
        SavePicture(Dialog, "dialogAfterProcessingMessages");
        QList<QLabel*> Texts;
        for (QLabel* Label : Dialog.findChildren<QLabel*>())
            if (Label->objectName().startsWith("lblMessage"))
                Texts << Label;
        EXPECT_EQ(Texts.size(), 1);
        if (!Texts.isEmpty())
            Shown.push_back({Texts[0]->text(), QString()});
        auto* More = Dialog.findChild<QPushButton*>("btnFurtherInformation1");
        EXPECT_TRUE(More && !More->isHidden());
        if (More)
            More->click();
        EXPECT_EQ(Dialog.findChild<QLabel*>("lblLookAtLogNote")->isHidden(), true);
        return int(QDialog::Accepted);
    });
    // The command is queued straight on the command processor, so no file dialog takes part.
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(DataFile("unknown.txt"), "test", System.get()));
    ASSERT_TRUE(WaitForRun());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, "One or more input lines were not recognised.");
    // Pressing further information opens one help page. That page is the HTML file named after the
    // message, in the program's Help folder.
    ASSERT_EQ(Desk.Help.size(), 1u);
    EXPECT_EQ(Desk.Help[0],
              QString::fromStdString(
                  (Folders.Program / "Help" / "After Processing - Lines not recognised.html").string()));
    (void)Window;
}

// A run cancelled in the progress window never passes: the summary says why, without the collection's
// verdict, beside the counts of the records validated before the cancel.
TEST_F(TValidationRunTest, ARunCancelledInTheProgressWindowShowsWhyInTheSummary) {
    // 4000 item lines plus the header give 4001 records. That is long enough for the timer to
    // catch the validator a quarter of the way through.
    const int Items = 4000;
    {
        // The stream sits in its own scope, so it is flushed and closed before the run reads the
        // file. Binary mode keeps the "\n" breaks unchanged.
        std::ofstream Long(Data / "long.txt", std::ios::binary);
        Long << "H001\n";
        for (int Item = 0; Item < Items; ++Item)
            Long << "I" << std::setw(3) << std::setfill('0') << Item % 1000 << "aabb0102\n";
    }
    TfrmMain& Window = Started();
    const int Interval = std::exchange(TfrmDetailProcessingProgress::PumpIntervalMs, 0);
    // Pressing Cancel asks this question, and the yes answer confirms the stop.
    Prompts.Expect(TPrompt::Confirm, "Stop processing file?", {true});
    QStringList Shown;
    // Collects the message texts without showing the dialog.
    Prompts.OnModal("dlgAfterProcessingMessages", [&](QDialog& Dialog) {
        for (QLabel* Label : Dialog.findChildren<QLabel*>())
            if (Label->objectName().startsWith("lblMessage"))
                Shown << Label->text();
        return int(QDialog::Accepted);
    });
    // Cancelled once the validator (not the identification pass) has done a quarter of the file.
    bool Clicked = false;
    QTimer Watch;
    // The caption must start with "Validating" and the scanning bar must reach 25 before Cancel is
    // clicked. This way a bar filled during identification cannot trigger the cancel. Clicked
    // makes the click happen only once.
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        auto* Progress = qobject_cast<TfrmDetailProcessingProgress*>(Window.DetailWindow(2));
        if (Clicked || !System->Processing() || !Progress)
            return;
        if (!Progress->findChild<QLabel*>("lblCaption")->text().startsWith("Validating") ||
            Progress->findChild<QProgressBar*>("cxProgressBarScanningFile")->value() < 25)
            return;
        Clicked = true;
        Progress->findChild<QPushButton*>("btnCancel")->click();
    });
    Watch.start(0);
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(DataFile("long.txt"), "TEST", System.get()));
    const bool Ended = WaitForRun();
    Watch.stop();
    TfrmDetailProcessingProgress::PumpIntervalMs = Interval;
    ASSERT_TRUE(Ended);
    ASSERT_TRUE(Clicked);

    TValidatedDataFile* File = System->CurrentFile();
    ASSERT_NE(File, nullptr);
    EXPECT_FALSE(File->Accepted);
    const QString Why = "File not accepted: the validation was cancelled before the end of the file.";
    auto* Message = Window.findChild<QLabel*>("lblAcceptanceMessage");
    EXPECT_EQ(Message->text(), Why);
    EXPECT_TRUE(Message->isVisible());
    // "Checked" counts the records the validator reached, not all those found; the others have no action.
    TAggregatedSummaryDataset& Whole = File->Summaries()->GetAggregatedSummary();
    // Records counts every record found, the header included: 4000 + 1 = 4001. Checked lies
    // strictly between 0 and that number.
    EXPECT_EQ(Whole.Records(), Items + 1);
    EXPECT_GT(Whole.Checked(), 0);
    EXPECT_LT(Whole.Checked(), Items + 1);
    const QStringList Summary = SummaryRows();
    ASSERT_FALSE(Summary.isEmpty());
    EXPECT_EQ(Summary.front(), QString("Checked=%1").arg(Whole.Checked()));
    // Exactly one row counts unspecified actions with a non-zero number. These are the records the
    // validator never reached.
    EXPECT_EQ(Summary.filter(QRegularExpression("^Unspec\\. Action=[1-9]")).size(), 1)
        << Summary.join(", ").toStdString();
    // The note of the after-processing messages stays beside it.
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].startsWith("Note about incomplete results")) << Shown[0].toStdString();
    SavePicture(*Window.findChild<QWidget*>("bgResultsOverview"), "frmMain-summary-after-cancel");
}

TEST_F(TValidationRunTest, ARecentFileIsValidatedAgainAfterAskingWhenAFileIsLoaded) {
    TfrmMain& Window = Started();
    // The first run makes items.txt the current file and adds it to the history.
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(DataFile("items.txt"), "TESTB", System.get()));
    ASSERT_TRUE(WaitForRun());
    const TValidatedDataFile* First = System->CurrentFile();
    ASSERT_NE(First, nullptr);
    // The File menu lists the history entry; answering No does nothing.
    QAction* Entry = nullptr;
    // The newest history entry in the File menu has the object name dxBarMRUFiles0.
    for (QAction* Item : Window.findChild<QMenu*>("mnuFile")->actions())
        if (Item->objectName() == "dxBarMRUFiles0")
            Entry = Item;
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Entry->text(), QString::fromStdString(DataFile("items.txt")) + " (TESTB)");
    // Triggering a history entry while a file is loaded asks this first. No leaves the queue
    // empty.
    Prompts.Expect(TPrompt::Confirm, "Clear validation results?", {false});
    Entry->trigger();
    EXPECT_FALSE(System->CommandProcessor().HasCommands());
    // Yes closes the file, then validates it again.
    Window.RebuildRecentFiles();
    for (QAction* Item : Window.findChild<QMenu*>("mnuFile")->actions())
        if (Item->objectName() == "dxBarMRUFiles0")
            Entry = Item;
    Prompts.Expect(TPrompt::Confirm, "Clear validation results?", {true});
    Entry->trigger();
    ASSERT_TRUE(WaitForRun());
    EXPECT_NE(System->CurrentFile(), nullptr);
    // Validating the same file again keeps a single history entry.
    EXPECT_EQ(System->GetFileHistory().GetCount(), 1);
}

TEST_F(TValidationRunTest, ClosingDuringARunAndAnsweringNoLetsTheRunGoOn) {
    TfrmMain& Window = Started();
    bool Asked = false;
    QTimer Closer;
    // On the first pass that sees processing, the lambda closes the window once. Asked stops any
    // further close requests.
    QObject::connect(&Closer, &QTimer::timeout, [&] {
        if (System->Processing() && !Asked) {
            Asked = true;
            Window.close();
        }
    });
    Closer.start(0);
    // Answering No to the stop question keeps the window open and lets the run finish.
    Prompts.Expect(TPrompt::Confirm, "Stop processing file?", {false});
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(DataFile("test.txt"), "TEST", System.get()));
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(Window.isVisible());
    // The shared cancelled flag stays clear and the file ends validated, which shows the run was
    // not stopped.
    EXPECT_FALSE(ProgressStatus.Cancelled);
    ASSERT_NE(System->CurrentFile(), nullptr);
    EXPECT_TRUE(System->CurrentFile()->Validated);
}

TEST_F(TValidationRunTest, ClosingDuringARunAsksAndClosesOnlyOnceTheRunHasEnded) {
    TfrmMain& Window = Started();
    int Asked = 0;
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&] {
        if (System->Processing() && Asked == 0) {
            ++Asked;
            Window.close();
            // close() returns while the run still goes on, and the window only hides after the run
            // has ended.
            EXPECT_TRUE(Window.isVisible()); // refused while the run goes on
        }
    });
    Closer.start(0);
    Prompts.Expect(TPrompt::Confirm, "Stop processing file?", {true});
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(DataFile("test.txt"), "TEST", System.get()));
    ASSERT_TRUE(WaitFor([&] { return !Window.isVisible(); }));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(System->CurrentFile(), nullptr); // closed with the window
    // The yes answer sets the shared cancelled flag, so it is cleared here to let later tests
    // start clean.
    ProgressStatus.Cancelled = false;
}

TEST_F(TValidationRunTest, AFailedRunShowsNoEarlierResults) {
    TfrmMain& Window = Started();
    // A missing file gives this error. The run ends with no current file, the start page back in
    // slot 0, an empty summary and the plain title.
    Prompts.Expect(TPrompt::Error,
                   QString::fromStdString("File does not exist (" + DataFile("missing.txt") + ")"));
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(DataFile("missing.txt"), "TEST", System.get()));
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(System->CurrentFile(), nullptr);
    EXPECT_NE(Window.DetailWindow(0), nullptr);
    EXPECT_TRUE(SummaryRows().isEmpty()) << SummaryRows().join(", ").toStdString();
    EXPECT_EQ(Window.windowTitle(), ApplicationTitle());
}

namespace {

//! The texts of the navigation bar's "Summary" group that do not read whole: each must show whole inside the
//! bar, or shortened with an ellipsis and whole in its hint.
QStringList CutSummaryTexts(TfrmMain& Window, const QString& Message) {
    QStringList Cut;
    // Positions are measured against the navigation bar's viewport. OutsideBar maps a rectangle's
    // top-left into that viewport and reports a left edge below 0 or a right edge past its width.
    // For example, a rectangle at x 10 and 300 wide in a 280-wide viewport is outside.
    const QWidget* Seen = Window.NavBar()->viewport();
    auto OutsideBar = [Seen](const QWidget* Widget, const QRect& Area) {
        const QPoint Left = Widget->mapTo(Seen, Area.topLeft());
        return Left.x() < 0 || Left.x() + Area.width() > Seen->width();
    };
    auto* Label = Window.findChild<QLabel*>("lblAcceptanceMessage");
    // A hidden label is not checked.
    if (Label->isVisible()) {
        const QRect Room = Label->contentsRect();
        const QFontMetrics Metrics = Label->fontMetrics();
        // Without word wrap, the text must fit on one line inside the contents rectangle. With
        // word wrap, the wrapped bounding box at the label's alignment must fit in both width and
        // height.
        auto Fits = [&](const QString& Text) {
            if (!Label->wordWrap())
                return Metrics.horizontalAdvance(Text) <= Room.width() && Metrics.height() <= Room.height();
            const QRect Needed = Metrics.boundingRect(Room, Qt::TextWordWrap | Label->alignment(), Text);
            return Needed.width() <= Room.width() && Needed.height() <= Room.height();
        };
        const QString Shown = Label->text();
        // The label passes if it shows the message whole and fits. It also passes if it shows a
        // shortened text ending in U+2026 that fits, with the full message as its tooltip.
        const bool Readable =
            Shown == Message ? Fits(Shown)
                             : Shown.endsWith(QChar(0x2026)) && Label->toolTip() == Message && Fits(Shown);
        if (!Readable || OutsideBar(Label, Room))
            Cut << Message;
    }
    auto* Grid = Window.findChild<QTableView*>("cxGridResults");
    // Allows a focus-frame margin plus one pixel on each side of the text: a frame margin of 1
    // gives 2*(1+1) = 4 pixels.
    const int Margin = 2 * (Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid) + 1);
    const QAbstractItemModel* Model = Grid->model();
    for (int Row = 0; Row < Model->rowCount(); ++Row)
        for (int Column = 0; Column < Model->columnCount(); ++Column) {
            const QModelIndex Index = Model->index(Row, Column);
            const QString Text = Index.data().toString();
            const QVariant Own = Index.data(Qt::FontRole);
            // Uses the cell's own font role when it has one, otherwise the grid's font.
            const QFontMetrics Metrics(Own.canConvert<QFont>() ? Own.value<QFont>() : Grid->font());
            const QRect Cell = Grid->visualRect(Index);
            const bool Fits =
                Metrics.horizontalAdvance(Text) + Margin <= Cell.width() && Metrics.height() <= Cell.height();
            const bool Hinted = Index.data(Qt::ToolTipRole).toString() == Text;
            const bool Inside = Cell.right() < Grid->viewport()->width() &&
                                Cell.bottom() < Grid->viewport()->height() &&
                                !OutsideBar(Grid->viewport(), Cell);
            // A cell must always lie in view. Past that, it passes if its text fits or if its
            // tooltip repeats the whole text.
            if (!Inside || (!Fits && !Hinted))
                Cut << Text;
        }
    return Cut;
}

} // namespace

// The summary of a file of a million records, with the longest action names and the acceptance message, reads
// whole in the navigation bar at the window's first size, in the default look and in every shipped theme,
// also when the theme changes after the summary was shown.
TEST_F(TValidationRunTest, TheSummaryOfALargeFileReadsWholeInTheNavigationBarInEveryTheme) {
    // Copies the shipped styles file into the program folder before start-up, so its themes are
    // there when the window starts.
    fs::copy_file(fs::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Styles.XML",
                  Folders.Program / "Styles.XML");
    TfrmMain& Window = Started();
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(DataFile("items.txt"), "TESTB", System.get()));
    ASSERT_TRUE(WaitForRun());
    const QString Message = "File accepted: fewer than 5 per cent of the records were rejected";
    // Replaces the real results with large-file figures and the longest action names, then shows
    // them again with Message.
    auto ShowSummary = [&] {
        TMemTable& Table = Window.ResultsTable();
        Table.EmptyTable();
        for (const auto& [Item, Records] :
             std::vector<std::pair<std::string, std::string>>{{"Checked", "1072095"},
                                                              {"Good", "1,017,553 (94.9%)"},
                                                              {"Rejected", "50,121 (4.7%)"},
                                                              {"Associated Reject", "3,542 (0.3%)"},
                                                              {"Non-Critical", "879 (0.1%)"},
                                                              {"Unspec. Action", "1,072,095 (100.0%)"}}) {
            Table.Append();
            Table.FieldByName("Item").SetAsString(Item);
            Table.FieldByName("Records").SetAsString(Records);
            Table.Post();
        }
        Window.ShowResultsTable(Message);
    };
    // Handling one layout can post another, so three rounds of layout requests and event
    // processing let the nested layouts settle.
    auto Settle = [] {
        for (int Round = 0; Round < 3; ++Round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    // The empty name stands for the default look and is followed by each theme. At least three
    // themes are expected.
    QStringList Themes = {QString()};
    for (int Theme = 0; Theme < Styles().GetThemeCount(); ++Theme)
        Themes << Styles().GetThemeName(Theme);
    ASSERT_GE(Themes.size(), 4);
    // The summary is shown once before the loop, so the first check of each theme covers a theme
    // change after the summary was shown.
    ShowSummary();
    for (const QString& Theme : Themes) {
        SCOPED_TRACE(Theme.isEmpty() ? std::string("default look") : Theme.toStdString());
        Styles().SetCurrentTheme(Theme);
        Settle();
        EXPECT_EQ(CutSummaryTexts(Window, Message), QStringList()) << "after the theme changed";
        ShowSummary();
        Settle();
        EXPECT_EQ(CutSummaryTexts(Window, Message), QStringList()) << "shown in the theme";
        SavePicture(*Window.NavBar(), "nbMain-summary-" + (Theme.isEmpty() ? QString("default") : Theme));
    }
    // Switches back to the default look so that later tests do not inherit the last theme.
    Styles().SetCurrentTheme(QString());
}
