// Tests of the main window's frame: start-up, the detail slots and their registration, the view switch and
// drill-down, the routing of the edit commands, the queued-command runner and the status bar.
#include "AppTestSupport.h"

#include "app/dialogFind.h"
#include "app/formDetailBase.h"
#include "app/formMain.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitNavBar.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitFileHistory.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <fstream>

#include <sys/stat.h>

using namespace valtest;

namespace {

//! A detail window that records the edit operations called on it.
class TTestDetail : public TfrmDetailBase {
public:
    // FLog is a reference, so the Log vector passed in must outlive the window. The title and
    // capabilities are set through the base class, which is where the main window reads them.
    TTestDetail(std::vector<std::string>& Log, const QString& Name, TDetailCapabilities Capabilities = {})
        : FLog(Log), FName(Name) {
        SetTitle(Name);
        SetCapabilities(Capabilities);
    }
    // Each edit override appends "<name> <operation>", so the tests can compare the exact order of
    // calls that reached each window.
    void CopyToClipboard() override { FLog.push_back(FName.toStdString() + " copy"); }
    void Print() override { FLog.push_back(FName.toStdString() + " print"); }
    void Export() override { FLog.push_back(FName.toStdString() + " export"); }
    void SelectAll() override { FLog.push_back(FName.toStdString() + " select all"); }
    // The base Find runs first so that FindText keeps the search text, as the DetailBase test at
    // the end of the file shows, before the call is logged.
    void Find(const QString& Text) override {
        TfrmDetailBase::Find(Text);
        FLog.push_back(FName.toStdString() + " find " + Text.toStdString());
    }
    void FindNext(bool Down) override {
        FLog.push_back(FName.toStdString() + (Down ? " next down" : " next up"));
    }
    // When Cancelled is set, the main window treats the build as cancelled and shows no window for
    // the kind (see the test at 629).
    bool BuildCancelled() const override { return Cancelled; }
    //! Raises the link signal as a grid window does.
    void ClickLink(const QString& Field, const QString& Value, const QString& RecordType = QString()) {
        // Emits the same link signal that the main window's drill-down reacts to, so the tests can
        // drive drill-down without a grid.
        emit OnLinkClick(Field, Value, RecordType);
    }
    bool Cancelled = false;

private:
    std::vector<std::string>& FLog;
    QString FName;
};

class TMainWindowTest : public TAppTest {
protected:
    //! A started main window over the fixture repository.
    TfrmMain& Started(const std::vector<std::string>& Parameters = {}) {
        MakeSystemOnFixture(Parameters);
        Main = std::make_unique<TfrmMain>(*System);
        EXPECT_TRUE(Main->StartUp());
        return *Main;
    }
    //! Registers kind Kind as a test window named Name.
    void RegisterTestKind(int Kind, const QString& Name, TDetailCapabilities Capabilities = {},
                          bool FreeStanding = false) {
        // The factory makes a TTestDetail that shares the fixture's Log. The show hook logs "show
        // <name>" each time the kind is shown, including when an existing window is reused.
        Main->RegisterDetailKind(
            Kind, [this, Name, Capabilities](TfrmMain&) { return new TTestDetail(Log, Name, Capabilities); },
            [this, Name](TfrmMain&, QWidget&) { Log.push_back("show " + Name.toStdString()); }, FreeStanding);
    }
    // Returns null when the kind has no window. The static_cast holds only for kinds registered
    // through RegisterTestKind.
    TTestDetail* Detail(int Kind) const { return static_cast<TTestDetail*>(Main->DetailBase(Kind)); }
    // A docked detail's parent is its QMdiSubWindow frame. For a free-standing kind, or a kind
    // with no window, this gives null.
    QMdiSubWindow* Frame(int Kind) const {
        return Main->DetailWindow(Kind)
                   ? qobject_cast<QMdiSubWindow*>(Main->DetailWindow(Kind)->parentWidget())
                   : nullptr;
    }

    std::vector<std::string> Log;
    // Main is declared after Log, so it is destroyed first, and no detail window outlives the Log
    // vector it writes to.
    std::unique_ptr<TfrmMain> Main;
};

} // namespace

TEST_F(TMainWindowTest, MenusCarryTheirEntriesCaptionsShortcutsAndHints) {
    TfrmMain& Window = Started();
    struct TEntry {
        const char* Name;
        const char* Caption;
        QKeySequence Shortcut;
        const char* Hint;
    };
    const std::vector<TEntry> Entries = {
        {"actLoadDataFile", "&Open...", {}, "Open a data file to validate..."},
        {"actExit", "&Exit", QKeySequence(Qt::CTRL | Qt::Key_X), ""},
        {"actEditFindNext", "Find &Next", QKeySequence(Qt::Key_F3), ""},
        {"actWindowPrevious", "&Previous Window", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), ""},
        {"actDataUpload", "&Upload File", {}, "Upload data into submissions database (Korvane internal) "},
        {"actReportDatasetSummary",
         "Results by &Record Type",
         {},
         "This report displays a summary results for each record type"},
        {"actGridViewDataExplorer",
         "Data Explorer",
         {},
         "This view displays unsummarised data directly from the file being validated"},
        {"actViewStartPage", "Start Page", {}, "View the Valdrix 2 starting page"}};
    for (const TEntry& Entry : Entries) {
        QAction* Action = Window.Action(QString::fromLatin1(Entry.Name));
        ASSERT_NE(Action, nullptr) << Entry.Name;
        EXPECT_EQ(Action->text(), QString::fromLatin1(Entry.Caption)) << Entry.Name;
        EXPECT_EQ(Action->shortcut(), Entry.Shortcut) << Entry.Name;
        // An empty hint means the tooltip is the caption without its accelerator mark, so "&Exit"
        // is expected to give "Exit".
        EXPECT_EQ(Action->toolTip(),
                  Entry.Hint[0] ? QString::fromLatin1(Entry.Hint) : Action->text().remove('&'))
            << Entry.Name;
    }
    QStringList Menus;
    for (QAction* Menu : Window.menuBar()->actions())
        Menus << Menu->text();
    EXPECT_EQ(Menus,
              (QStringList{"&File", "&Edit", "&Options", "&Data Loading", "&Reports", "&Windows", "&Help"}));
    QStringList File;
    for (QAction* Entry : Window.findChild<QMenu*>("mnuFile")->actions())
        File << (Entry->isSeparator() ? QStringLiteral("-") : Entry->text());
    // Separators are read as "-". The two that stand next to each other between &Print and &Exit
    // are both expected.
    EXPECT_EQ(File,
              (QStringList{"&Open...", "&Close", "-", "&Export Errors...", "&Print", "-", "-", "&Exit"}));
    // Entries whose handlers come later are there and disabled.
    EXPECT_FALSE(Window.Action("actExportErrors")->isEnabled());
    EXPECT_FALSE(Window.Action("actReportValidationSummary")->isEnabled());
    EXPECT_FALSE(Window.findChild<QMenu*>("mnuDataLoading")->menuAction()->isVisible());
}

TEST_F(TMainWindowTest, InternalModeShowsTheDataLoadingMenu) {
    // The "/PX" start parameter is what makes the Data Loading menu visible, whereas the menu test
    // at 544 expects it hidden without it.
    TfrmMain& Window = Started({"/PX"});
    EXPECT_TRUE(Window.findChild<QMenu*>("mnuDataLoading")->menuAction()->isVisible());
    Window.FillUploadDatabaseList({"PRODUCTION", "TRIAL"}, "TRIAL",
                                  [&](const QString& Name) { Log.push_back("chose " + Name.toStdString()); });
    QStringList Entries;
    QString Checked;
    for (QAction* Entry : Window.findChild<QMenu*>("mnuUploadDatabase")->actions())
        if (!Entry->isSeparator() && Entry->objectName().isEmpty()) {
            Entries << Entry->text();
            if (Entry->isChecked())
                Checked = Entry->text();
        }
    EXPECT_EQ(Entries, (QStringList{"PRODUCTION", "TRIAL"}));
    EXPECT_EQ(Checked, "TRIAL");
}

TEST_F(TMainWindowTest, AMissingRepositoryShowsTheErrorThenTheFolderDialogAndCancelEndsWithoutAWindow) {
    MakeSystem();
    // The option keeps its trailing slash, and the expected error message quotes the path exactly
    // as stored.
    const std::string Missing = (Folders.Root / "nowhere").string() + "/";
    System->WriteUserOption(TPlyxValidationSystem::cstrMETADATA_PATH_OPTION, Missing);
    Prompts.Expect(TPrompt::Error,
                   QString::fromStdString("Metadata directory does not exists! (\"" + Missing + "\")"));
    Prompts.OnModal("dlgLocateDataPath", [](QDialog&) { return int(QDialog::Rejected); });
    TfrmMain Window(*System);
    EXPECT_FALSE(Window.StartUp());
    EXPECT_FALSE(System->Initialized());
    // Two prompts in order: the missing-folder error, then the modal folder dialog. Rejecting that
    // dialog makes StartUp return false, and the system is left uninitialised.
    ASSERT_EQ(Prompts.Asked().size(), 2u);
    EXPECT_EQ(Prompts.Asked()[1], (TAskedPrompt{TPrompt::RunModal, "dlgLocateDataPath"}));
}

TEST_F(TMainWindowTest, AFolderChosenInTheDialogStartsTheProgram) {
    MakeSystem();
    const std::string Missing = (Folders.Root / "nowhere").string() + "/";
    System->WriteUserOption(TPlyxValidationSystem::cstrMETADATA_PATH_OPTION, Missing);
    Prompts.Expect(TPrompt::Error,
                   QString::fromStdString("Metadata directory does not exists! (\"" + Missing + "\")"));
    Prompts.OnModal("dlgLocateDataPath", [&](QDialog& Dialog) {
        // Accepting the dialog with the fixture's metadata folder lets start-up go on; the fixture
        // holds two collections.
        Dialog.findChild<QLineEdit*>("edtSourceDataPath")->setText(QString::fromStdString(Metadata.string()));
        return int(QDialog::Accepted);
    });
    TfrmMain Window(*System);
    EXPECT_TRUE(Window.StartUp());
    EXPECT_TRUE(System->Initialized());
    EXPECT_EQ(System->DataCollections()->GetCount(), 2);
}

TEST_F(TMainWindowTest, ADetailWindowOpenedIntoAnEmptyAreaIsMaximisedAndLaterOnesKeepTheAreasState) {
    TfrmMain& Window = Started();
    Window.show();
    RegisterTestKind(3, "Three");
    RegisterTestKind(4, "Four");
    // Depending on the file and collection state the dataset-summary entry may be hidden, so the
    // test only requires it to be enabled whenever it is visible.
    EXPECT_TRUE(Window.Action("actGridViewDatasetSummary")->isEnabled() ||
                !Window.Action("actGridViewDatasetSummary")->isVisible());
    Window.ShowView(3);
    ASSERT_NE(Frame(3), nullptr);
    // Only the start page is in the area, so the first detail opens maximised, and its title moves
    // from the frame caption into the title band.
    EXPECT_TRUE(Frame(3)->isMaximized());
    EXPECT_EQ(Log, (std::vector<std::string>{"show Three"}));
    // Maximised: the title is in the band, the frame's caption is empty.
    EXPECT_TRUE(Detail(3)->TitleBandVisible());
    EXPECT_EQ(Detail(3)->TitleBandText(), "Three");
    EXPECT_EQ(Frame(3)->windowTitle(), "");
    SavePicture(Window, "frmMain-maximised-detail");

    // Once the window is restored, the title goes back to the frame caption and the band is
    // hidden. A kind opened next into this non-maximised area stays normal.
    Frame(3)->showNormal();
    EXPECT_FALSE(Detail(3)->TitleBandVisible());
    EXPECT_EQ(Frame(3)->windowTitle(), "Three");
    Window.ShowView(4);
    EXPECT_FALSE(Frame(4)->isMaximized());
    EXPECT_EQ(Window.CurrentKind(), 4);
    // Showing a kind again reuses its window and runs its hook again.
    TTestDetail* Four = Detail(4);
    Window.ShowView(4);
    EXPECT_EQ(Detail(4), Four);
    EXPECT_EQ(Log, (std::vector<std::string>{"show Three", "show Four", "show Four"}));

    // QPointer becomes null once the frame is deleted, which proves CloseDetail destroyed the
    // frame and did not just hide it.
    QPointer<QMdiSubWindow> Closed = Frame(3);
    Window.CloseDetail(3);
    EXPECT_TRUE(Closed.isNull());
    EXPECT_EQ(Window.DetailWindow(3), nullptr);
}

TEST_F(TMainWindowTest, UnregisteredAndCancelledKindsShowNothing) {
    TfrmMain& Window = Started();
    Window.show();
    // Kind 6 is not registered yet: ShowView does nothing, and the field frequencies entry that
    // opens kind 6 stays disabled.
    Window.ShowView(6);
    EXPECT_EQ(Window.DetailWindow(6), nullptr);
    EXPECT_FALSE(Window.Action("actGridViewFieldFrequencies")->isEnabled());
    Window.RegisterDetailKind(6, [this](TfrmMain&) {
        auto* Made = new TTestDetail(Log, "Cancelled");
        Made->Cancelled = true;
        return Made;
    });
    Window.ShowView(6);
    EXPECT_EQ(Window.DetailWindow(6), nullptr);
    // The cancelled build leaves no sub-window, so the area holds only the start page.
    EXPECT_EQ(Window.ClientArea()->subWindowList().size(), 1); // the start page alone
}

TEST_F(TMainWindowTest, AFreeStandingKindIsAWindowOfItsOwnAndFollowsActivation) {
    TfrmMain& Window = Started();
    Window.show();
    RegisterTestKind(1, "Lookups", TDetailCapability::dcCopy, true);
    RegisterTestKind(3, "Grid", TDetailCapability::dcPrint);
    Window.ShowView(3);
    Window.ShowView(1);
    QWidget* Lookups = Window.DetailWindow(1);
    ASSERT_NE(Lookups, nullptr);
    // A free-standing kind is a top-level window outside the MDI area, so the area counts only the
    // start page and the grid.
    EXPECT_TRUE(Lookups->isWindow());
    EXPECT_EQ(Window.ClientArea()->subWindowList().size(), 2); // the start page and the grid
    EXPECT_EQ(Window.CurrentKind(), 1);
    Window.Action("actEditCopy")->trigger();
    EXPECT_EQ(Log.back(), "Lookups copy");
    // The user activates the grid: the commands act on it.
    Window.ClientArea()->setActiveSubWindow(Frame(3));
    QEvent Activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(Window.ClientArea()->subWindowList().front(), &Activate);
    emit Window.ClientArea()->subWindowActivated(Frame(3));
    EXPECT_EQ(Window.CurrentKind(), 3);
    // The grid has only the print capability: Print becomes visible and Copy is hidden, even
    // though the Lookups window is still open.
    EXPECT_TRUE(Window.Action("actPrint")->isVisible());
    EXPECT_FALSE(Window.Action("actEditCopy")->isVisible());
    Window.Action("actPrint")->trigger();
    EXPECT_EQ(Log.back(), "Grid print");
    // Closing the free-standing window empties its slot.
    Lookups->close();
    // The window is destroyed through a deferred delete. Flushing it here lets the slot check see
    // the closed window gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window.DetailWindow(1), nullptr);
}

TEST_F(TMainWindowTest, EditCommandsActOnTheCurrentDetailWindowAndDoNothingWithoutOne) {
    TfrmMain& Window = Started();
    Window.show();
    RegisterTestKind(3, "Grid", TDetailCapabilities(31));
    for (const char* Name : {"actEditCopy", "actPrint", "actEditExport", "actEditSelectAll"})
        Window.Action(Name)->trigger(); // no current detail window: nothing happens
    EXPECT_TRUE(Log.empty());
    Window.ShowView(3);
    EXPECT_TRUE(Window.findChild<QMenu*>("mnuEdit")->menuAction()->isVisible());
    for (const char* Name : {"actEditCopy", "actPrint", "actEditExport", "actEditSelectAll"})
        Window.Action(Name)->trigger();
    EXPECT_EQ(Log, (std::vector<std::string>{"show Grid", "Grid copy", "Grid print", "Grid export",
                                             "Grid select all"}));
}

TEST_F(TMainWindowTest, DrillDownMovesFromTheErrorSummaryToTheDetailAndOnToTheExplorer) {
    TfrmMain& Window = Started();
    Window.show();
    for (int Kind : {3, 4, 5, 7})
        RegisterTestKind(Kind, QString::number(Kind));
    Window.ShowView(3);
    // A link click in kind 3 does not switch windows; it only records the drill values for later.
    Detail(3)->ClickLink("Code", "E1");
    EXPECT_EQ(Window.CurrentKind(), 3); // another kind keeps the values for later
    EXPECT_EQ(Window.DrillField(), "Code");
    Window.ShowView(4);
    // A click in kind 4 moves to kind 5 and renames the field from "Code" to "ErrorCode". A click
    // in kind 5 carrying a record type moves to kind 7, and a click in kind 7 returns to kind 5.
    Detail(4)->ClickLink("Code", "N01");
    EXPECT_EQ(Window.CurrentKind(), 5);
    EXPECT_EQ(Window.DrillField(), "ErrorCode");
    EXPECT_EQ(Window.DrillValue(), "N01");
    Detail(5)->ClickLink("LineNo", "7", "Item");
    EXPECT_EQ(Window.CurrentKind(), 7);
    EXPECT_EQ(Window.DrillRecordType(), "Item");
    Detail(7)->ClickLink("Key", "001");
    EXPECT_EQ(Window.CurrentKind(), 5);
    Window.ClearDrillDown();
    EXPECT_TRUE(Window.DrillField().isEmpty() && Window.DrillValue().isEmpty() &&
                Window.DrillRecordType().isEmpty());
}

TEST_F(TMainWindowTest, QueuedCommandsRunOneAtATimeInOrderAndNeverInsideAnother) {
    TfrmMain& Window = Started();
    class TStep : public TCommand {
    public:
        TStep(std::vector<std::string>& Log, std::string Name, std::function<void()> Work = {})
            : FLog(Log), FName(std::move(Name)), FWork(std::move(Work)) {}
        void Execute() override {
            FLog.push_back("start " + FName);
            if (FWork)
                FWork();
            FLog.push_back("end " + FName);
        }

    private:
        std::vector<std::string>& FLog;
        std::string FName;
        std::function<void()> FWork;
    };
    TCommandProcessor& Queue = System->CommandProcessor();
    // The "close" step queues "after" and then pumps events for 60 ms. The expected log shows that
    // "after" does not start during the pump but runs after "process", which was queued before it.
    Queue.AddCommand(std::make_unique<TStep>(Log, "close", [&] {
        // A command queued by a running one, and a progress pump inside the running one: the new command
        // waits until the running one has ended.
        Queue.AddCommand(std::make_unique<TStep>(Log, "after"));
        QElapsedTimer Pumping;
        Pumping.start();
        while (Pumping.elapsed() < 60)
            QCoreApplication::processEvents();
    }));
    Queue.AddCommand(
        std::make_unique<TStep>(Log, "process", [] { throw std::runtime_error("broken file"); }));
    Prompts.Expect(TPrompt::Error, "broken file");
    // Commands run from the event loop, so the test waits until the queue is empty before reading
    // the log.
    EXPECT_TRUE(WaitFor([&] { return !Queue.HasCommands(); }));
    EXPECT_EQ(Log, (std::vector<std::string>{"start close", "end close", "start process", "start after",
                                             "end after"}));
    (void)Window;
}

TEST_F(TMainWindowTest, TheStatusBarShowsProgressAndStatusTexts) {
    TfrmMain& Window = Started();
    Window.show();
    auto* Text = Window.findChild<QLabel*>("lblStatusText");
    auto* Image = Window.findChild<QLabel*>("imgStatusHint");
    auto* Bar = Window.findChild<QProgressBar*>("cxProgressBar1");
    auto* Cancel = Window.findChild<QPushButton*>("btnCancelOperation");
    EXPECT_TRUE(Bar->isHidden() && Cancel->isHidden());
    // The flag is set beforehand to prove that pkStart clears it.
    ProgressStatus.Cancelled = true;
    Window.StatusProgress(pkStart, "Reading", 12.6f);
    EXPECT_FALSE(ProgressStatus.Cancelled);
    EXPECT_FALSE(Bar->isHidden());
    EXPECT_FALSE(Cancel->isHidden());
    // The progress value is rounded, not truncated: 12.6 gives 13 and 40.4 gives 40. pkProgress
    // keeps the earlier text and ignores the one passed.
    EXPECT_EQ(Bar->value(), 13);
    EXPECT_EQ(Text->text(), "Reading");
    EXPECT_TRUE(Text->alignment() & Qt::AlignRight);
    Window.StatusProgress(pkProgress, "ignored", 40.4f);
    EXPECT_EQ(Bar->value(), 40);
    EXPECT_EQ(Text->text(), "Reading");
    Cancel->click();
    EXPECT_TRUE(ProgressStatus.Cancelled);
    Window.StatusProgress(pkEnd, "", 100);
    EXPECT_TRUE(Bar->isHidden() && Cancel->isHidden());
    EXPECT_EQ(Text->text(), "");
    // Only a leading "HINT:" is stripped, and it also shows the hint picture and aligns the text
    // left. "Plain HINT: text" is shown unchanged and without the picture.
    Window.StatusProgress(pkStatus, "HINT:Tick a collection", 0);
    EXPECT_EQ(Text->text(), "Tick a collection");
    EXPECT_FALSE(Image->isHidden());
    EXPECT_TRUE(Text->alignment() & Qt::AlignLeft);
    Window.StatusProgress(pkStatus, "Plain HINT: text", 0);
    EXPECT_EQ(Text->text(), "Plain HINT: text");
    EXPECT_TRUE(Image->isHidden());
    // ProgressStatus is not local to this test, so the flag is reset to keep later code
    // unaffected.
    ProgressStatus.Cancelled = false;
    // A long hint shows whole beside its picture.
    Window.resize(1100, 700);
    Window.StatusProgress(pkStatus, "HINT:Right click on a cell to show additional information...", 0);
    QCoreApplication::processEvents();
    // The label must be at least as wide as the text's pixel advance, so a long hint is not cut
    // off beside its picture.
    EXPECT_GE(Text->width(), Text->fontMetrics().horizontalAdvance(Text->text()))
        << Text->text().toStdString();
    SavePicture(Window, "frmMain-status-hint");
}

TEST_F(TMainWindowTest, TheStartPageStaysAsTheLastWindowAndClosingAnyOtherLastWindowBringsItBack) {
    TfrmMain& Window = Started();
    Window.show();
    RegisterTestKind(3, "Grid");
    ASSERT_NE(Window.DetailWindow(0), nullptr);
    // Closing the start page while it is the only window is refused.
    qobject_cast<QMdiSubWindow*>(Window.DetailWindow(0)->parentWidget())->close();
    EXPECT_NE(Window.DetailWindow(0), nullptr); // refused: the start page alone
    Window.ShowView(3);
    // With the grid open the start page can close. Closing the grid as the last window then brings
    // the start page back, possibly later, hence WaitFor, and makes it current.
    Window.CloseDetail(0);
    ASSERT_EQ(Window.ClientArea()->subWindowList().size(), 1);
    Frame(3)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(WaitFor([&] { return Window.DetailWindow(0) != nullptr; }));
    EXPECT_EQ(Window.DetailWindow(3), nullptr);
    EXPECT_EQ(Window.CurrentKind(), 0);
    // Not the last window: it simply closes.
    Window.ShowView(3);
    Frame(3)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window.DetailWindow(3), nullptr);
    EXPECT_NE(Window.DetailWindow(0), nullptr);
}

TEST_F(TMainWindowTest, FindStartsASearchAndFindNextContinuesItInTheCurrentWindow) {
    TfrmMain& Window = Started();
    Window.show();
    RegisterTestKind(3, "Grid", TDetailCapabilities(31));
    RegisterTestKind(4, "Other", TDetailCapabilities(31));
    Window.ShowView(3);
    // Find Next stays disabled until a search text exists.
    EXPECT_FALSE(Window.Action("actEditFindNext")->isEnabled()); // no search text yet
    Window.Action("actEditFind")->trigger();
    TFindDialog* Find = Window.FindDialog();
    ASSERT_TRUE(Find->isVisible());
    Find->findChild<QLineEdit*>("edtFindWhat")->setText("N01");
    // The first click starts the search with Find, and the second continues it with FindNext
    // downwards. Choosing "up" makes the next F3 search upwards.
    Find->findChild<QPushButton*>("btnFindNext")->click();
    Find->findChild<QPushButton*>("btnFindNext")->click();
    Find->findChild<QRadioButton*>("rbUp")->setChecked(true);
    Window.Action("actEditFindNext")->trigger();
    EXPECT_EQ(Log,
              (std::vector<std::string>{"show Grid", "Grid find N01", "Grid next down", "Grid next up"}));
    Find->findChild<QLineEdit*>("edtFindWhat")->setText("R01"); // another text starts a new search
    Window.Action("actEditFindNext")->trigger();
    EXPECT_EQ(Log.back(), "Grid find R01");
    Find->findChild<QPushButton*>("btnCancel")->click();
    // Cancelling the dialog keeps the search text, so Find Next stays enabled.
    EXPECT_TRUE(Window.Action("actEditFindNext")->isEnabled());
    // The search follows the window the user activates.
    Window.ShowView(4);
    // Another window has not seen this search yet, so Find Next starts a new Find there with the
    // kept text.
    Window.Action("actEditFindNext")->trigger();
    EXPECT_EQ(Log.back(), "Other find R01");
}

TEST_F(TMainWindowTest, ASpecificationsDocumentOutsideTheCollectionFolderIsNotOffered) {
    struct TCase {
        const char* Document;
        bool Offered;
    };
    const TCase Cases[] = {{"TESTSpecifications.pdf", true},
                           {"../TESTB/TESTBCOLLECTION.XML", false},
                           {"../outside.pdf", false},
                           {"missing.pdf", false},
                           {"notes.exe", false}};
    // These files exist, so a rejection in this test comes from the offering rule and not from a
    // missing file; only missing.pdf is absent.
    std::ofstream(Metadata / "outside.pdf") << "x";
    std::ofstream(Metadata / "TEST" / "notes.exe") << "x";
    const fs::path Settings = Metadata / "TEST" / "TESTCOLLECTION.XML";
    std::ifstream In(Settings, std::ios::binary);
    const std::string Original((std::istreambuf_iterator<char>(In)), {});
    for (const TCase& Case : Cases) {
        std::string Text = Original;
        // 22 is the length of "TESTSpecifications.pdf", so only that name is swapped for the
        // case's document.
        Text.replace(Text.find("TESTSpecifications.pdf"), 22, Case.Document);
        std::ofstream(Settings, std::ios::binary) << Text;
        // A new system is made for each case, so the rewritten collection file is read again.
        TPlyxValidationSystem& Made = MakeSystemOnFixture();
        TfrmMain Window(Made);
        ASSERT_TRUE(Window.StartUp());
        // Specifications are offered only once a file is processed, as the "specifications without
        // file" row of the action table requires.
        Made.ProcessFile(DataFile("test.txt"), *Made.DataCollections()->FindByCode("TEST"));
        EXPECT_EQ(!Window.SpecificationsDocument().isEmpty(), Case.Offered) << Case.Document;
        EXPECT_EQ(Window.ActionState().SpecificationsAvailable, Case.Offered) << Case.Document;
        Made.CloseFile();
    }
}

TEST_F(TMainWindowTest, ADetailWindowMadeNotClosableHasNoCloseButtonAndStaysOpen) {
    TfrmMain& Window = Started();
    Window.show();
    RegisterTestKind(3, "Grid");
    RegisterTestKind(4, "Other");
    // Kind 4 is also open, so the grid is not the last window, and the last-window rule cannot be
    // what keeps it open.
    Window.ShowView(4);
    Window.ShowView(3);
    TTestDetail* Grid = Detail(3);
    Grid->SetClosable(false);
    EXPECT_FALSE(Frame(3)->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    Frame(3)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The close was refused, so the same object still fills the slot. Making the window closable
    // again restores the close button and lets it close.
    ASSERT_EQ(Detail(3), Grid);
    Grid->SetClosable(true);
    EXPECT_TRUE(Frame(3)->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    Frame(3)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window.DetailWindow(3), nullptr);
}

TEST(DetailBase, FindKeepsTheTextEndFindEmptiesItAndTheRestDoNothing) {
    TfrmDetailBase Base;
    // A plain base window has no capabilities and is closable, and its edit operations leave the
    // search text alone; only EndFind clears it.
    EXPECT_EQ(Base.Capabilities(), TDetailCapabilities());
    EXPECT_TRUE(Base.Closable());
    Base.Find("abc");
    EXPECT_EQ(Base.FindText(), "abc");
    Base.FindNext(true);
    Base.CopyToClipboard();
    Base.SelectAll();
    EXPECT_EQ(Base.FindText(), "abc");
    Base.EndFind();
    EXPECT_EQ(Base.FindText(), "");
    EXPECT_TRUE(Base.LinkStyle().Underline);
    EXPECT_EQ(Base.LinkStyle().TextColor, QColor(Qt::blue));
    // Standing free (no sub-window), the title is the window's own caption.
    Base.SetTitle("Lookups");
    EXPECT_EQ(Base.windowTitle(), "Lookups");
    EXPECT_FALSE(Base.TitleBandVisible());
}

// A damaged options file and a damaged history in the user's folder never stop the start: the window starts
// with the default options (here the repository beside the program) and an empty history, and tells the
// user once about each file, which was moved aside.
TEST_F(TMainWindowTest, DamagedOptionsAndHistoryFilesAreToldOnceAndTheWindowStarts) {
    // The repository is copied beside the program so that the default metadata path, which
    // start-up falls back to, is valid.
    fs::copy(Metadata, Folders.Program / "MetaData", fs::copy_options::recursive);
    const std::string Options = (Folders.UserFolder() / "Valdrix2UserOptions.xml").string();
    const std::string History = (Folders.UserFolder() / "OpenedFileHistory.XML").string();
    fs::create_directories(Folders.UserFolder());
    // The unterminated "<Root>" element makes the options file unreadable as XML.
    std::ofstream(Options, std::ios::binary) << "<Root>";
    // The history file is valid XML but holds only a FileName column, which is rejected as not
    // matching the history's columns.
    TXMLDataset Other;
    Other.FieldDefs().Add("FileName", ftString, 255);
    Other.SetFileName(History);
    Other.Open();
    Other.Save();
    // Builds the expected notice: the file, the reason, its ".damaged" name and what the program
    // goes on with. The options notice is expected before the history notice.
    const auto Notice = [](const std::string& File, const std::string& Why, const char* Outcome) {
        return QString::fromStdString("The file \"" + File + "\" could not be read: " + Why +
                                      ". It was moved aside as \"" + File +
                                      ".damaged\"; the program goes on with " + Outcome);
    };
    Prompts.Expect(
        TPrompt::Information,
        Notice(Options,
               "\"" + Options +
                   "\" cannot be read: The document ends on line 1 with the element <Root> opened on "
                   "line 1 still open",
               "the default options."));
    Prompts.Expect(TPrompt::Information,
                   Notice(History, "it does not hold the columns of the history", "an empty history."));
    MakeSystem();
    Main = std::make_unique<TfrmMain>(*System);
    ASSERT_TRUE(Main->StartUp());
    EXPECT_EQ(System->MetadataPath(), System->DefaultMetadataPath());
    EXPECT_TRUE(fs::exists(Options + ".damaged"));
    EXPECT_TRUE(fs::exists(History + ".damaged"));
    EXPECT_EQ(System->GetFileHistory().GetCount(), 0);
}

TEST_F(TMainWindowTest, ACollectionThatCannotBeLoadedIsNamedInAnErrorAndTheOthersStart) {
    MakeSystemOnFixture();
    const fs::path ErrorCodes = Metadata / "TESTB" / "TESTBErrorCodes.xml";
    fs::remove(ErrorCodes);
    // A FIFO replaces the error-codes file, so the path exists but is not a regular file. Only the
    // TESTB collection fails to load; the other one starts, leaving a count of 1.
    ASSERT_EQ(mkfifo(ErrorCodes.c_str(), 0600), 0);
    Prompts.Expect(TPrompt::Error,
                   QString::fromStdString("Error loading data collection (TESTB): \r\n\r\n\"" +
                                          ErrorCodes.string() + "\" is not a regular file.\r\n\r\n\"" +
                                          ErrorCodes.string() + "\""));
    TfrmMain Window(*System);
    ASSERT_TRUE(Window.StartUp());
    EXPECT_TRUE(Prompts.AllAsked());
    EXPECT_EQ(System->DataCollections()->GetCount(), 1);
}
