/*
 * Main window of the validator: it builds the actions, menus, navigation bar and status bar, and
 * hosts one detail window per kind, either in the MDI area or as a free-standing window. Action
 * enabling is never set directly: each change gathers a TMainActionState, passes it to the free
 * function ::UpdateActions, and applies the resulting per-name views to actions, menus and
 * navigation groups. The system's processing, close, history and command events drive which detail
 * windows are open, the result summary and a single-shot command queue. The constructor must run
 * first, then StartUp must succeed. The first show then opens the windows; if StartUp failed, that
 * show closes the window again.
 */
#include "app/formMain.h"

#include "app/dialogAbout.h"
#include "app/dialogAfterProcessingMessages.h"
#include "app/dialogFind.h"
#include "app/dialogLocateDataPath.h"
#include "app/dialogStylesEditor.h"
#include "app/dialogTermsAndConditions.h"
#include "app/formDetailBase.h"
#include "app/formDetailProcessingProgress.h"
#include "app/formStartPage.h"
#include "app/unitStyles.h"
#include "common/unitUtilityValdrix.h"
#include "foundation/unitFieldDefs.h"
#include "foundation/unitLog.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitStartup.h"
#include "foundation/unitTempFileManager.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "reportlayer/unitRowSource.h"
#include "rules/unitValidateAction.h"
#include "submission/unitMondrelFileUtils.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitDesktop.h"
#include "ui/unitGridModel.h"
#include "ui/unitGuarded.h"
#include "ui/unitNavBar.h"
#include "ui/unitUiResources.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitFileHistory.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"
#include "validation/unitValidatedDataFile.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

//! The property that carries a detail window's kind.
constexpr const char* cKindProperty = "valdrixDetailKind";

//! The view action of each kind (empty where the kind has none).
const char* const cViewActions[TfrmMain::DetailKindCount] = {"actViewStartPage",
                                                             "actViewLookupTables",
                                                             nullptr,
                                                             "actGridViewDatasetSummary",
                                                             "actGridViewErrorSummary",
                                                             "actGridViewErrorDetail",
                                                             "actGridViewFieldFrequencies",
                                                             "actGridViewDataExplorer",
                                                             "actReportViewValidationSummary",
                                                             "actReportViewDatasetSummary",
                                                             "actReportViewErrorSummary",
                                                             "actReportViewErrorDetail",
                                                             "actReportViewErrorDetailMondrel",
                                                             "actReportViewFieldFrequency",
                                                             "actReportViewDatasetDetail"};

} // namespace

// Builds the widgets but reads nothing from the system; that happens in StartUp. Only kinds 0 and
// 2 get a factory here, and any other kind stays unavailable until RegisterDetailKind is called
// for it.
TfrmMain::TfrmMain(TPlyxValidationSystem& System, QWidget* Parent) : QMainWindow(Parent), FSystem(System) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Valdrix2"));
    setWindowIcon(QIcon(ImageKorvane().copy(0, 0, 46, 48)));
    resize(1100, 760);

    FMdiArea = new QMdiArea(this);
    FMdiArea->setObjectName(QStringLiteral("MDIClient"));
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Sub is null when no subwindow is active. The content widget, not the frame, is passed on
    // because KindOf reads the kind property from the content widget.
    connect(FMdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* Sub) { Guarded([&] { WindowActivated(Sub ? Sub->widget() : nullptr); }); });

    // Order matters: BuildMenus and BuildNavBar look actions up with FActions.at, which throws
    // std::out_of_range for a name BuildActions has not made.
    BuildActions();
    BuildMenus();
    BuildNavBar();
    BuildStatusBar();

    // The navigation bar keeps its width (stretch 0) and the MDI area takes any extra. The initial
    // 230 + 870 split equals the 1100-pixel window width set above.
    auto* Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(FNavBar);
    Splitter->addWidget(FMdiArea);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({230, 870});
    setCentralWidget(Splitter);

    // Backs the "Summary" grid with two string columns. It is opened and bound in StartUp and
    // refilled by ShowResultsSummary after each validation.
    FResultsTable = std::make_unique<TMemTable>();
    FResultsTable->FieldDefs().Add("Item", TFieldType::ftString, 20);
    FResultsTable->FieldDefs().Add("Records", TFieldType::ftString, 20);

    // Runs one queued command per shot; ScheduleNextCommand chooses the delay each time it starts
    // the timer.
    FCommandTimer = new QTimer(this);
    FCommandTimer->setSingleShot(true);
    connect(FCommandTimer, &QTimer::timeout, this, [this] { Guarded([this] { RunNextCommand(); }); });
    // The 20 ms delay also serves as the retry interval: AfterProcessing restarts this timer while
    // a command is still running.
    FAfterProcessingTimer = new QTimer(this);
    FAfterProcessingTimer->setObjectName(QStringLiteral("tmrAfterProcessingCommand"));
    FAfterProcessingTimer->setSingleShot(true);
    FAfterProcessingTimer->setInterval(20);
    connect(FAfterProcessingTimer, &QTimer::timeout, this,
            [this] { Guarded([this] { AfterProcessing(); }); });
    // Started from the first showEvent, so the terms dialog opens after the main window is on
    // screen. It is only shown when TermsToBeShown says so for its file.
    FTermsTimer = new QTimer(this);
    FTermsTimer->setObjectName(QStringLiteral("tmrShowTermsAndConditions"));
    FTermsTimer->setSingleShot(true);
    FTermsTimer->setInterval(1);
    connect(FTermsTimer, &QTimer::timeout, this, [this] {
        Guarded([this] {
            TdlgTermsAndConditions Terms(FSystem, this);
            if (TermsToBeShown(FSystem, Terms.TermsFileName()))
                Prompter().RunModal(Terms);
        });
    });

    // Modeless find dialog. Closing it refreshes the actions because Find Next depends on whether
    // find text is present.
    FFindDialog = new TFindDialog(this);
    connect(FFindDialog, &TFindDialog::Find, this, [this] { Guarded([this] { FindInCurrentWindow(); }); });
    connect(FFindDialog, &TFindDialog::Closed, this, [this] { Guarded([this] { UpdateActions(); }); });

    // Runs after BuildActions, because WireAction throws std::invalid_argument for any action name
    // it cannot find.
    WireOwnActions();
    RegisterDetailKind(0, [](TfrmMain& Main) { return new TfrmStartPage(Main.System()); });
    RegisterDetailKind(2, [](TfrmMain& Main) { return new TfrmDetailProcessingProgress(&Main); });
}

// FClosing is set first, so DetailCloseQuery lets every window close during teardown. Callbacks
// that capture this are cleared so the system cannot call back into a window being destroyed.
TfrmMain::~TfrmMain() {
    FClosing = true;
    if (FSubscribed)
        SubscribeToSystem(false);
    FSystem.OnUserFileNotice = nullptr;
    ProgressStatus.OnProgress = nullptr;
    ProgressStatus.SetCursorHooks({});
    // The log viewer and processing logs are only set up at the end of a successful StartUp, so
    // they are only shut down in that case.
    if (FStartupComplete) {
        TLog::SetViewer({});
        ShutDownProcessingLogs(*MainLog);
    }
    // Detaches from the style store; the handler and controller were registered in StartUp.
    Styles().OnChange.Remove(TNotifyEvent(&TfrmMain::StylesChanged, this));
    Styles().UnregisterController(this);
    // The detail windows go first, while the window they report to is whole.
    QObject::disconnect(FMdiArea, nullptr, this, nullptr);
    // Drops each detail's destroyed and link-click connections. Otherwise CloseAllDetails would
    // queue UpdateActions calls and drill-downs aimed at this dying window.
    for (QPointer<QWidget>& Window : FDetailWindows)
        if (Window)
            QObject::disconnect(Window, nullptr, this, nullptr);
    CloseAllDetails();
    // Frees any subwindow still in the area that no kind slot refers to, since CloseAllDetails
    // only deletes the windows held in slots.
    for (QMdiSubWindow* Sub : FMdiArea->subWindowList())
        delete Sub;
}

// ---------------------------------------------------------------------------------------------------------
// Building

QAction* TfrmMain::MakeAction(const char* Name, const QString& Caption, const QString& Hint,
                              const QKeySequence& Shortcut) {
    // Every action starts disabled; only ApplyActionViews, through UpdateActions, enables it. The
    // action is registered under its object name, so a second action with the same name would
    // replace the first in FActions.
    auto* Result = new QAction(Caption, this);
    Result->setObjectName(QString::fromLatin1(Name));
    // The hint serves both as the hover tooltip and as the status-bar text.
    if (!Hint.isEmpty()) {
        Result->setToolTip(Hint);
        Result->setStatusTip(Hint);
    }
    if (!Shortcut.isEmpty())
        Result->setShortcut(Shortcut);
    Result->setEnabled(false);
    FActions[Result->objectName()] = Result;
    return Result;
}

// The object names given here are the keys used by BuildMenus, BuildNavBar, WireOwnActions,
// cViewActions and the enabling rules computed by ::UpdateActions.
void TfrmMain::BuildActions() {
    MakeAction("actLoadDataFile", QStringLiteral("&Open..."),
               QStringLiteral("Open a data file to validate..."));
    MakeAction("actCloseFile", QStringLiteral("&Close"));
    MakeAction("actExportErrors", QStringLiteral("&Export Errors..."));
    MakeAction("actPrint", QStringLiteral("&Print"));
    MakeAction("actExit", QStringLiteral("&Exit"), QString(), QKeySequence(Qt::CTRL | Qt::Key_X));
    MakeAction("actEditCopy", QStringLiteral("&Copy"), QString(), QKeySequence(Qt::CTRL | Qt::Key_C));
    MakeAction("actEditExport", QStringLiteral("&Export"));
    MakeAction("actEditSelectAll", QStringLiteral("Select &All"), QString(),
               QKeySequence(Qt::CTRL | Qt::Key_A));
    MakeAction("actEditFind", QStringLiteral("&Find..."), QString(), QKeySequence(Qt::CTRL | Qt::Key_F));
    MakeAction("actEditFindNext", QStringLiteral("Find &Next"), QString(), QKeySequence(Qt::Key_F3));
    MakeAction("actSetMetaDataPath", QStringLiteral("Set Support File Path..."));
    MakeAction("actStyles", QStringLiteral("Styles..."));
    // The checked state is stored as the user option "EnableLog" when toggled and restored from it
    // in StartUp.
    MakeAction("actEnableLog", QStringLiteral("Enable Log"), QStringLiteral("Enable Processing Log"))
        ->setCheckable(true);
    MakeAction("actViewProcessingLog", QStringLiteral("View Log"), QStringLiteral("View Processing Log"));
    MakeAction("actViewLookupTables", QStringLiteral("View Lookup Tables"));
    MakeAction("actDataUpload", QStringLiteral("&Upload File"),
               QStringLiteral("Upload data into submissions database (Korvane internal) "));
    MakeAction("actCreateMondrelData", QStringLiteral("CreateMondrelData"));
    MakeAction("actNewUploadDatabase", QStringLiteral("New database"),
               QStringLiteral("Create a new upload database"));
    MakeAction("actConfigureUploadPathsBrelm", QStringLiteral("Configure Upload Paths For Brelm Files"));
    MakeAction("actConfigureUploadPathsBrelm2", QStringLiteral("Configure Upload Paths For Brelm2 Files"));
    MakeAction("actConfigureUploadPathsMondrel", QStringLiteral("Configure Upload Paths For Mondrel Files"));
    MakeAction("actConfigureUploadPathsGantrel", QStringLiteral("Configure Upload Paths For Gantrel Files"));
    MakeAction("actBatchValidation", QStringLiteral("&Batch validation"),
               QStringLiteral("Validate a number of files in one go"));

    // These hints are shared between the Reports menu actions and the matching report-view actions
    // below.
    const QString SummaryHint =
        QStringLiteral("This report displays a summary results for all records, and errors by action");
    const QString DatasetReportHint =
        QStringLiteral("This report displays a summary results for each record type");
    const QString DatasetViewHint =
        QStringLiteral("This view displays a summary results for each record type");
    const QString ErrorSummaryReportHint =
        QStringLiteral("This report displays summary counts of errors by record type");
    const QString ErrorSummaryViewHint =
        QStringLiteral("This view displays summary counts of errors by record type");
    const QString ErrorDetailReportHint =
        QStringLiteral("This report displays the line number for each error by record type");
    const QString ErrorDetailViewHint =
        QStringLiteral("This view displays the line number for each error by record type");
    const QString FrequencyReportHint =
        QStringLiteral("This report prints frequency counts for selected fields");
    MakeAction("actReportValidationSummary", QStringLiteral("&Validation Summary"), SummaryHint);
    MakeAction("actReportDatasetSummary", QStringLiteral("Results by &Record Type"), DatasetReportHint);
    MakeAction("actReportErrorSummary", QStringLiteral("&Error Summary"), ErrorSummaryReportHint);
    MakeAction("actReportErrorDetail", QStringLiteral("Error &Detail"), ErrorDetailReportHint);
    MakeAction("actReportErrorDetailMondrel", QStringLiteral("Error Detail (Episode Id)"),
               QStringLiteral("This report displays the Episode Id for each error"));
    MakeAction("actReportFieldFrequency", QStringLiteral("Field &Frequencies"), FrequencyReportHint);
    MakeAction("actReportDatasetDetail", QStringLiteral("Dataset detai&l"));

    MakeAction("actWindowArrangeAll", QStringLiteral("&Arrange All"));
    MakeAction("actWindowNext", QStringLiteral("Ne&xt Window"), QString(),
               QKeySequence(Qt::CTRL | Qt::Key_F6));
    MakeAction("actWindowPrevious", QStringLiteral("&Previous Window"), QString(),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    MakeAction("actUserGuide", QStringLiteral("&User Guide"), QStringLiteral("Show the software user guide"));
    MakeAction("actAbout", QStringLiteral("&About"));

    // The actions from here on are view actions. The ones named in cViewActions open their detail
    // kind when triggered.
    MakeAction("actViewStartPage", QStringLiteral("Start Page"),
               QStringLiteral("View the Valdrix 2 starting page"));
    MakeAction("actGridViewDatasetSummary", QStringLiteral("Results by Record Type"), DatasetViewHint);
    MakeAction("actGridViewErrorSummary", QStringLiteral("Error Summary"), ErrorSummaryViewHint);
    MakeAction("actGridViewErrorDetail", QStringLiteral("Error Detail"), ErrorDetailViewHint);
    MakeAction("actGridViewFieldFrequencies", QStringLiteral("Field Frequencies"),
               QStringLiteral("This view displays frequency counts for each field"));
    MakeAction("actGridViewDataExplorer", QStringLiteral("Data Explorer"),
               QStringLiteral("This view displays unsummarised data directly from the file being validated"));
    MakeAction("actReportViewValidationSummary", QStringLiteral("Validation Summary"), SummaryHint);
    MakeAction("actReportViewDatasetSummary", QStringLiteral("Results by Record Type"), DatasetReportHint);
    MakeAction("actReportViewErrorSummary", QStringLiteral("Error Summary"), ErrorSummaryReportHint);
    MakeAction("actReportViewErrorDetail", QStringLiteral("Error Detail"), ErrorDetailReportHint);
    MakeAction("actReportViewErrorDetailMondrel", QStringLiteral("Error Detail (Episode Id)"),
               QStringLiteral("This report displays the Episode Id for each error by record type"));
    MakeAction("actReportViewFieldFrequency", QStringLiteral("Field Frequencies"), FrequencyReportHint);
    MakeAction("actReportViewDatasetDetail", QStringLiteral("Dataset Detail"));
    MakeAction("actViewSpecifications", QStringLiteral("View Specifications"));
}

void TfrmMain::BuildMenus() {
    // Each menu is kept in FMenus under its object name, so ApplyActionViews can hide or disable a
    // whole menu by that name. Its menu action gets the same name plus "Item".
    auto AddMenu = [this](QMenu* Parent, const char* Name, const QString& Caption) {
        QMenu* Menu = Parent ? Parent->addMenu(Caption) : menuBar()->addMenu(Caption);
        Menu->setObjectName(QString::fromLatin1(Name));
        Menu->menuAction()->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Item"));
        FMenus[Menu->objectName()] = Menu;
        return Menu;
    };
    // Uses at(): an action name missing from FActions throws std::out_of_range while the menus are
    // being built.
    auto Add = [this](QMenu* Menu, const char* Name) {
        Menu->addAction(FActions.at(QString::fromLatin1(Name)));
    };
    menuBar()->setObjectName(QStringLiteral("MainMenu"));

    QMenu* File = AddMenu(nullptr, "mnuFile", QStringLiteral("&File"));
    Add(File, "actLoadDataFile");
    Add(File, "actCloseFile");
    File->addSeparator();
    Add(File, "actExportErrors");
    Add(File, "actPrint");
    // These two named separators bracket the recent-files list. RebuildRecentFiles finds
    // "dxBarMRUFilesAfter" by name and inserts the entries before it.
    File->addSeparator()->setObjectName(QStringLiteral("dxBarMRUFilesBefore"));
    File->addSeparator()->setObjectName(QStringLiteral("dxBarMRUFilesAfter"));
    Add(File, "actExit");

    QMenu* Edit = AddMenu(nullptr, "mnuEdit", QStringLiteral("&Edit"));
    Add(Edit, "actEditCopy");
    Edit->addSeparator();
    Add(Edit, "actEditExport");
    Add(Edit, "actEditSelectAll");
    Edit->addSeparator();
    Add(Edit, "actEditFind");
    Add(Edit, "actEditFindNext");

    QMenu* Options = AddMenu(nullptr, "mnuOptions", QStringLiteral("&Options"));
    Add(Options, "actSetMetaDataPath");
    Options->addSeparator();
    Add(Options, "actStyles");
    Options->addSeparator();
    Add(Options, "actEnableLog");
    Add(Options, "actViewProcessingLog");
    Options->addSeparator();
    Add(Options, "actViewLookupTables");

    QMenu* Loading = AddMenu(nullptr, "mnuDataLoading", QStringLiteral("&Data Loading"));
    Add(Loading, "actDataUpload");
    Add(Loading, "actCreateMondrelData");
    // FillUploadDatabaseList inserts the database entries above FUploadDatabaseSeparator, so the
    // names always come before "New database".
    QMenu* Databases = AddMenu(Loading, "mnuUploadDatabase", QStringLiteral("Upload Database"));
    FUploadDatabases = new QActionGroup(this);
    FUploadDatabases->setObjectName(QStringLiteral("dxBarListItemUploadDatabase"));
    // Exclusive: checking one database entry unchecks the others.
    FUploadDatabases->setExclusive(true);
    FUploadDatabaseSeparator = Databases->addSeparator();
    Add(Databases, "actNewUploadDatabase");
    Add(Loading, "actConfigureUploadPathsBrelm");
    Add(Loading, "actConfigureUploadPathsBrelm2");
    Add(Loading, "actConfigureUploadPathsMondrel");
    Add(Loading, "actConfigureUploadPathsGantrel");
    Add(Loading, "actBatchValidation");
    // The whole Data Loading menu starts hidden; StartUp shows it in internal or development mode.
    Loading->menuAction()->setVisible(false);

    QMenu* Reports = AddMenu(nullptr, "mnuReports", QStringLiteral("&Reports"));
    for (const char* Name : {"actReportValidationSummary", "actReportDatasetSummary", "actReportErrorSummary",
                             "actReportErrorDetail", "actReportErrorDetailMondrel", "actReportFieldFrequency",
                             "actReportDatasetDetail"})
        Add(Reports, Name);

    QMenu* Windows = AddMenu(nullptr, "mnuWindows", QStringLiteral("&Windows"));
    Add(Windows, "actWindowArrangeAll");
    Add(Windows, "actWindowNext");
    Add(Windows, "actWindowPrevious");
    // Rebuilt each time it opens, from the subwindows present at that moment. A TfrmDetailBase's
    // Title() is preferred over the widget caption.
    QMenu* Current = AddMenu(Windows, "mnuCurrentWindows", QStringLiteral("List of Current Windows"));
    connect(Current, &QMenu::aboutToShow, this, [this, Current] {
        // clear() deletes the entries added last time, because addAction(text) made them owned by
        // this menu.
        Current->clear();
        QMdiSubWindow* Active = FMdiArea->currentSubWindow();
        for (QMdiSubWindow* Sub : FMdiArea->subWindowList()) {
            QString Caption = Sub->widget() ? Sub->widget()->windowTitle() : Sub->windowTitle();
            if (auto* Detail = qobject_cast<TfrmDetailBase*>(Sub->widget()))
                Caption = Detail->Title();
            QAction* Entry = Current->addAction(Caption);
            Entry->setCheckable(true);
            Entry->setChecked(Sub == Active);
            // A QPointer guards against a subwindow that closed after the menu was built: choosing
            // its stale entry then does nothing.
            connect(Entry, &QAction::triggered, this, [this, Sub = QPointer<QMdiSubWindow>(Sub)] {
                if (Sub)
                    FMdiArea->setActiveSubWindow(Sub);
            });
        }
    });

    QMenu* Help = AddMenu(nullptr, "mnuHelp", QStringLiteral("&Help"));
    Add(Help, "actUserGuide");
    Add(Help, "actAbout");
}

void TfrmMain::BuildNavBar() {
    // Each navigation item shows an action, so its enabled state follows that action. The groups
    // are kept in FGroups by object name so ApplyActionViews can hide or disable them.
    FNavBar = new TNavBar(this);
    FNavBar->SetLeastWidth(180);
    auto Item = [this](TNavBarGroup* Group, const char* ItemName, const char* ActionName) {
        Group->AddItem(FActions.at(QString::fromLatin1(ActionName)), QString::fromLatin1(ItemName));
    };
    TNavBarGroup* Welcome = FNavBar->AddGroup(QStringLiteral("bgWelcome"), QStringLiteral("Welcome"));
    Item(Welcome, "biStartPage", "actViewStartPage");
    TNavBarGroup* Reports = FNavBar->AddGroup(QStringLiteral("bgReports"), QStringLiteral("Reports"));
    Item(Reports, "biReportViewValidationSummary", "actReportViewValidationSummary");
    Item(Reports, "biReportViewDatasetSummary", "actReportViewDatasetSummary");
    Item(Reports, "biReportViewErrorSummary", "actReportViewErrorSummary");
    Item(Reports, "biReportViewErrorDetail", "actReportViewErrorDetail");
    Item(Reports, "biReportViewErrorDetailMondrel", "actReportViewErrorDetailMondrel");
    Item(Reports, "biReportViewFieldDetail", "actReportViewFieldFrequency");
    Item(Reports, "biReportViewDatasetDetail", "actReportViewDatasetDetail");
    TNavBarGroup* Grids = FNavBar->AddGroup(QStringLiteral("bgDataTables"), QStringLiteral("Grid Views"));
    Item(Grids, "biGridViewDatasetSummary", "actGridViewDatasetSummary");
    Item(Grids, "biGridViewErrorSummary", "actGridViewErrorSummary");
    Item(Grids, "biGridViewErrorDetail", "actGridViewErrorDetail");
    Item(Grids, "biGridViewFieldDetail", "actGridViewFieldFrequencies");
    Item(Grids, "biGridViewDataExplorer", "actGridViewDataExplorer");
    TNavBarGroup* Summary =
        FNavBar->AddGroup(QStringLiteral("bgResultsOverview"), QStringLiteral("Summary"), false);
    // Content of the "Summary" group: an acceptance message panel, hidden until there is a
    // message, above a results grid without scroll bars that FitResultsGrid sizes to its rows and
    // columns.
    auto* SummaryContent = new QWidget();
    auto* SummaryLayout = new QVBoxLayout(SummaryContent);
    SummaryLayout->setContentsMargins(0, 0, 0, 0);
    FAcceptancePanel = new QWidget(SummaryContent);
    FAcceptancePanel->setObjectName(QStringLiteral("pnlAcceptanceMessage"));
    auto* AcceptanceLayout = new QVBoxLayout(FAcceptancePanel);
    AcceptanceLayout->setContentsMargins(2, 2, 2, 2);
    FAcceptanceLabel = new QLabel(FAcceptancePanel);
    FAcceptanceLabel->setObjectName(QStringLiteral("lblAcceptanceMessage"));
    FAcceptanceLabel->setWordWrap(true);
    FAcceptanceLabel->setTextFormat(Qt::PlainText);
    AcceptanceLayout->addWidget(FAcceptanceLabel);
    FAcceptancePanel->hide();
    SummaryLayout->addWidget(FAcceptancePanel);
    FResultsGrid = new QTableView(SummaryContent);
    FResultsGrid->setObjectName(QStringLiteral("cxGridResults"));
    FResultsGrid->verticalHeader()->hide();
    // A first guess at the row height; FitResultsGrid recomputes it from the fonts the style sheet
    // actually uses.
    FResultsGrid->verticalHeader()->setDefaultSectionSize(FResultsGrid->fontMetrics().height() + 6);
    FResultsGrid->horizontalHeader()->setStretchLastSection(true);
    // Scroll bars are off because FitResultsGrid sets a minimum size large enough to show every
    // row and column.
    FResultsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FResultsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FResultsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The model is parented to the grid, so it is freed with it.
    FResultsModel = new TGridModel(FResultsGrid);
    FResultsGrid->setModel(FResultsModel);
    SummaryLayout->addWidget(FResultsGrid, 1);
    Summary->SetContent(SummaryContent);
    TNavBarGroup* Specifications =
        FNavBar->AddGroup(QStringLiteral("bgSpecifications"), QStringLiteral("Specifications"));
    Item(Specifications, "biViewSpecifications", "actViewSpecifications");
    for (TNavBarGroup* Group : {Welcome, Reports, Grids, Summary, Specifications})
        FGroups[Group->objectName()] = Group;
}

// The text panel, Cancel button and progress bar sit on the status bar. The button and bar stay
// hidden between a pkStart and a pkEnd from StatusProgress.
void TfrmMain::BuildStatusBar() {
    QStatusBar* Bar = statusBar();
    Bar->setObjectName(QStringLiteral("dxStatusBar1"));
    auto* TextPanel = new QWidget(Bar);
    TextPanel->setObjectName(QStringLiteral("pnlStatusText"));
    // At least its usual width, wider for a longer hint: the text is never cut.
    TextPanel->setMinimumWidth(300);
    auto* TextLayout = new QHBoxLayout(TextPanel);
    TextLayout->setContentsMargins(2, 0, 2, 0);
    FStatusImage = new QLabel(TextPanel);
    FStatusImage->setObjectName(QStringLiteral("imgStatusHint"));
    FStatusImage->hide();
    FStatusText = new QLabel(TextPanel);
    FStatusText->setObjectName(QStringLiteral("lblStatusText"));
    FStatusText->setTextFormat(Qt::PlainText);
    TextLayout->addWidget(FStatusImage);
    TextLayout->addWidget(FStatusText, 1);
    Bar->addWidget(TextPanel);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), Bar);
    FCancelButton->setObjectName(QStringLiteral("btnCancelOperation"));
    FCancelButton->setFixedWidth(80);
    FCancelButton->hide();
    // Only sets the cancel request on ProgressStatus; the running operation is expected to notice
    // it and stop.
    connect(FCancelButton, &QPushButton::clicked, this, [] { ProgressStatus.Cancel(); });
    Bar->addWidget(FCancelButton);
    FProgressBar = new QProgressBar(Bar);
    FProgressBar->setObjectName(QStringLiteral("cxProgressBar1"));
    FProgressBar->setFixedWidth(120);
    FProgressBar->setRange(0, 100);
    FProgressBar->hide();
    Bar->addWidget(FProgressBar);
}

void TfrmMain::WireOwnActions() {
    // Each kind that has a view action opens through ShowView when that action is triggered; kind
    // 2 has none. These connections do not add to FWired, so a view action counts as wired only
    // once RegisterDetailKind registers its kind.
    for (int Kind = 0; Kind < DetailKindCount; ++Kind) {
        const char* Name = cViewActions[Kind];
        if (!Name)
            continue;
        connect(FActions.at(QString::fromLatin1(Name)), &QAction::triggered, this,
                [this, Kind] { Guarded([&] { ShowView(Kind); }); });
    }
    WireAction(QStringLiteral("actExit"), [this] { close(); });
    WireAction(QStringLiteral("actCloseFile"), [this] { FSystem.CloseFile(); });
    WireAction(QStringLiteral("actWindowArrangeAll"), [this] { FMdiArea->tileSubWindows(); });
    WireAction(QStringLiteral("actWindowNext"), [this] { FMdiArea->activateNextSubWindow(); });
    WireAction(QStringLiteral("actWindowPrevious"), [this] { FMdiArea->activatePreviousSubWindow(); });
    // Builds a handler that calls Operation on the current kind's window. It does nothing when
    // that window is closed or is not a TfrmDetailBase.
    auto OnCurrent = [this](void (TfrmDetailBase::*Operation)()) {
        return [this, Operation] {
            if (TfrmDetailBase* Detail = DetailBase(FCurrentKind))
                (Detail->*Operation)();
        };
    };
    WireAction(QStringLiteral("actEditCopy"), OnCurrent(&TfrmDetailBase::CopyToClipboard));
    WireAction(QStringLiteral("actPrint"), OnCurrent(&TfrmDetailBase::Print));
    WireAction(QStringLiteral("actEditExport"), OnCurrent(&TfrmDetailBase::Export));
    WireAction(QStringLiteral("actEditSelectAll"), OnCurrent(&TfrmDetailBase::SelectAll));
    WireAction(QStringLiteral("actEnableLog"), [this] {
        // A checkable QAction toggles before emitting triggered, so isChecked already holds the
        // new state here.
        const bool On = FActions.at(QStringLiteral("actEnableLog"))->isChecked();
        MainLog->SetEnabled(On);
        FSystem.WriteUserOption("EnableLog", On ? "Y" : "N");
    });
    WireAction(QStringLiteral("actViewProcessingLog"), [] { MainLog->ViewLog(); });
    // Passes the confirmation text used when validation results are already present.
    WireAction(QStringLiteral("actLoadDataFile"), [this] {
        ChooseFileAndValidate(FSystem, this, QStringLiteral("Clear current validation results?"));
    });
    WireAction(QStringLiteral("actEditFind"), [this] {
        // Non-modal: show, raise and activate also bring back a dialog that is already open but
        // hidden behind other windows.
        FFindDialog->show();
        FFindDialog->raise();
        FFindDialog->activateWindow();
    });
    WireAction(QStringLiteral("actEditFindNext"), [this] { FindInCurrentWindow(); });
    WireAction(QStringLiteral("actViewSpecifications"), [this] {
        // SpecificationsDocument returns an empty string unless the file passes all of its checks,
        // so only a vetted document is opened.
        const QString Document = SpecificationsDocument();
        if (!Document.isEmpty())
            Desktop().OpenFile(Document);
    });
    WireAction(QStringLiteral("actUserGuide"), [this] {
        const QString Guide = HelpFileName(QStringLiteral("Valdrix 2 - User documentation"));
        // The guide is opened only when the composed HTML path names an existing file.
        if (QFileInfo(Guide).isFile())
            Desktop().ShowHelp(Guide);
    });
    WireAction(QStringLiteral("actAbout"), [this] {
        TdlgAboutBox About(this);
        Prompter().RunModal(About);
    });
    WireAction(QStringLiteral("actStyles"), [this] {
        TdlgStylesEditor Editor(Styles(), this);
        Prompter().RunModal(Editor);
    });
    WireAction(QStringLiteral("actSetMetaDataPath"), [this] {
        TdlgLocateDataPath Dialog(FSystem, this);
        // The metadata path changes only when the dialog is accepted; a cancelled dialog leaves it
        // as it was.
        if (Prompter().RunModal(Dialog) == QDialog::Accepted)
            FSystem.SetMetadataPath(FileNameBytes(Dialog.Folder()));
    });
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

bool TfrmMain::StartUp() {
    // Both flags are reset, so a failed start leaves FStartupComplete false. That makes the first
    // show close the window and makes the destructor skip shutting down the logs.
    FStartupComplete = false;
    FClosing = false;
    // A collection that cannot be loaded is left out of the list; the user is told which and why, one message
    // a collection, while the repository is read (at start and when its folder changes).
    FSystem.OnLoadError = [](const std::string& Message) { Prompter().Error(MessageText(Message)); };
    // The callback reports a failure and offers a folder choice. Returning an empty optional tells
    // InitializeInteractive that the user cancelled, and in that case the function returns false
    // here.
    const bool Initialized = FSystem.InitializeInteractive([this](const std::string& Message) {
        Prompter().Error(MessageText(Message));
        TdlgLocateDataPath Dialog(FSystem, this);
        if (Prompter().RunModal(Dialog) != QDialog::Accepted)
            return std::optional<std::string>();
        return std::optional<std::string>(FileNameBytes(Dialog.Folder()));
    });
    // On this early return nothing is subscribed and FSubscribed stays false, so the destructor
    // does not unsubscribe.
    if (!Initialized)
        return false;
    // A file of the user's that could not be read was moved aside; the user is told once about each.
    FSystem.OnUserFileNotice = [](const std::string& Notice) { Prompter().Information(MessageText(Notice)); };
    // Notices gathered before the handler above was installed are shown here once. Later notices
    // go through the handler as they arrive.
    for (const std::string& Notice : FSystem.TakeUserFileNotices())
        Prompter().Information(MessageText(Notice));

    // From here on, processing, close, history and command-queue events reach this window.
    SubscribeToSystem(true);
    // Checked only when the stored option is exactly "Y"; a missing option reads as "" and leaves
    // logging off.
    FActions.at(QStringLiteral("actEnableLog"))->setChecked(FSystem.ReadUserOption("EnableLog", "") == "Y");
    UpdateActions();
    TStyles& Store = Styles();
    Store.DefaultFileName = FileNameText(FSystem.ExeFolder()) + QStringLiteral("Styles.XML");
    Store.UserFileName = FileNameText(FSystem.UserFolder()) + QStringLiteral("/Styles.XML");
    // A damaged file of the user's is told once; the program starts with what could be read.
    Guarded([&] { Store.LoadFromFile(); });
    // StylesChanged is registered and then called once directly, so the current sheet applies at
    // start and not just on the next change.
    Store.OnChange.Add(TNotifyEvent(&TfrmMain::StylesChanged, this));
    StylesChanged();
    Store.RegisterController(this,
                             [this](int Kind, bool Native) { ApplyLookAndFeelTo(*this, Kind, Native); });
    // The table must be open before BindResultsTable builds a row source over it.
    FResultsTable->Open();
    BindResultsTable();
    // The getter reports an hourglass whenever any override cursor is set. The setter pushes a
    // wait cursor only if none is set. Any other cursor pops every override, so two stacked
    // overrides, including one pushed elsewhere, are both removed by a single crDefault.
    ProgressStatus.SetCursorHooks({[] { return QGuiApplication::overrideCursor() ? crHourGlass : crDefault; },
                                   [](TCursor Cursor) {
                                       if (Cursor == crHourGlass) {
                                           if (!QGuiApplication::overrideCursor())
                                               QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                                       } else {
                                           while (QGuiApplication::overrideCursor())
                                               QGuiApplication::restoreOverrideCursor();
                                       }
                                   }});
    TLog::SetViewer([](const std::string& FileName) { Desktop().OpenFile(FileNameText(FileName)); });
    // The temp path is set first because the processing logs are created in
    // TempFileManager().Folder(), with logging on or off following actEnableLog.
    TempFileManager().SetTempFilePath(PerformanceOptions().GetTempFilePath());
    SetUpProcessingLogs(TempFileManager().Folder(),
                        FActions.at(QStringLiteral("actEnableLog"))->isChecked() ? "Y" : "N");
    // Set only after the logs exist; the destructor uses this flag to decide whether to shut them
    // down.
    FStartupComplete = true;
    if (FSystem.InternalMode() || FSystem.DevelopmentMode())
        FMenus.at(QStringLiteral("mnuDataLoading"))->menuAction()->setVisible(true);
    // Commands already queued at start are run through the timer, after this function returns.
    if (FSystem.CommandProcessor().HasCommands())
        ScheduleNextCommand();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Detail windows

void TfrmMain::RegisterDetailKind(int Kind, TDetailFactory Factory, TDetailShowHook ShowHook,
                                  bool FreeStanding) {
    // Kinds outside [0, DetailKindCount) throw std::out_of_range. Registering the same kind again
    // replaces its factory, hook and free-standing flag; a window already open keeps running.
    if (Kind < 0 || Kind >= DetailKindCount)
        throw std::out_of_range("detail kind out of range");
    FKinds[static_cast<std::size_t>(Kind)] = {std::move(Factory), std::move(ShowHook), FreeStanding};
    // Marks the kind's view action as wired; ::UpdateActions receives this set in State.Wired.
    if (const char* Name = cViewActions[Kind])
        FWired.insert(Name);
    // Registering kind 8 also marks actReportViewDatasetDetail as wired, even though that is kind
    // 14's entry in cViewActions.
    if (Kind == 8)
        FWired.insert("actReportViewDatasetDetail");
    UpdateActions();
}

bool TfrmMain::IsDetailKindRegistered(int Kind) const {
    // A kind counts as registered only when its factory is set; a hook alone is not enough.
    return Kind >= 0 && Kind < DetailKindCount && FKinds[static_cast<std::size_t>(Kind)].Factory != nullptr;
}

QWidget* TfrmMain::DetailWindow(int Kind) const {
    if (Kind < 0 || Kind >= DetailKindCount)
        return nullptr;
    // A QPointer slot reads as null once its window has been destroyed, so a closed window needs
    // no explicit bookkeeping here.
    return FDetailWindows[static_cast<std::size_t>(Kind)].data();
}

TfrmDetailBase* TfrmMain::DetailBase(int Kind) const {
    return qobject_cast<TfrmDetailBase*>(DetailWindow(Kind));
}

int TfrmMain::KindOf(const QObject* Window) const {
    if (!Window)
        return -1;
    // The property is set in ShowDetail on the content widget and, for MDI windows, on the
    // subwindow too. Any widget without it, such as the find dialog, reads as -1.
    const QVariant Kind = Window->property(cKindProperty);
    return Kind.isValid() ? Kind.toInt() : -1;
}

void TfrmMain::ShowDetail(int Kind) {
    // Unregistered kinds are ignored. AnyOpen is computed before the window is made, so the first
    // window opened on an empty desktop is shown maximised.
    if (!IsDetailKindRegistered(Kind))
        return;
    bool AnyOpen = false;
    for (const QPointer<QWidget>& Window : FDetailWindows)
        AnyOpen = AnyOpen || !Window.isNull();
    const TDetailKind& Entry = FKinds[static_cast<std::size_t>(Kind)];
    QPointer<QWidget>& Slot = FDetailWindows[static_cast<std::size_t>(Kind)];
    if (!Slot) {
        QWidget* Made = nullptr;
        {
            // The busy cursor is scoped to the factory call only.
            TBusyCursor Busy;
            Made = Entry.Factory(*this);
        }
        if (!Made)
            return;
        Made->setProperty(cKindProperty, Kind);
        // A TfrmDetailBase that reports its build as cancelled is deleted at once, and no slot
        // ever refers to it.
        if (auto* Detail = qobject_cast<TfrmDetailBase*>(Made); Detail && Detail->BuildCancelled()) {
            delete Made;
            UpdateActions();
            return;
        }
        // A free-standing window becomes a separate top-level window owned by this one. Either way
        // the window is deleted on close and watched by eventFilter for close and activation
        // events.
        if (Entry.FreeStanding) {
            Made->setParent(this, Qt::Window);
            Made->setAttribute(Qt::WA_DeleteOnClose);
            Made->installEventFilter(this);
        } else {
            QMdiSubWindow* Sub = FMdiArea->addSubWindow(Made);
            Sub->setAttribute(Qt::WA_DeleteOnClose);
            Sub->setWindowIcon(windowIcon());
            Sub->setProperty(cKindProperty, Kind);
            Sub->installEventFilter(this);
        }
        Slot = Made;
        // Deferred to the next event-loop turn, so the action state is recomputed after the
        // destruction has finished and not from inside it.
        connect(Made, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, [this] { Guarded([this] { UpdateActions(); }); }); });
        // Link clicks from every kind except the start page (0) and the progress window (2) are
        // routed to DrillDown.
        if (auto* Detail = qobject_cast<TfrmDetailBase*>(Made); Detail && Kind != 0 && Kind != 2)
            connect(Detail, &TfrmDetailBase::OnLinkClick, this,
                    [this](const QString& Field, const QString& Value, const QString& RecordType) {
                        Guarded([&] { DrillDown(Field, Value, RecordType); });
                    });
    }
    QWidget* Window = Slot.data();
    // Null for a free-standing window, which the first branch handles without it.
    auto* Sub = qobject_cast<QMdiSubWindow*>(Window->parentWidget());
    if (Entry.FreeStanding) {
        Window->show();
        Window->raise();
        Window->activateWindow();
    } else if (Kind == 0) {
        // The "Summary" counts belong to the validated file, not to the view: they stay with the start page.
        if (!AnyOpen)
            Sub->showMaximized();
        else if (!Sub->isVisible())
            Sub->show();
    } else {
        // The progress window takes over the progress callback from the status bar, cannot be
        // closed by the user and always fills the area. CloseDetail(2) hands progress back to the
        // status bar.
        if (Kind == 2) {
            if (auto* Progress = qobject_cast<TfrmDetailProcessingProgress*>(Window))
                ProgressStatus.OnProgress = Progress->Handler();
            if (auto* Detail = qobject_cast<TfrmDetailBase*>(Window))
                Detail->SetClosable(false);
            Sub->showMaximized();
        } else if (!AnyOpen) {
            Sub->showMaximized();
        } else if (!Sub->isVisible()) {
            Sub->show();
        }
        // For kinds other than 0, the subwindow is also made active and raised; the start page
        // branch above does neither.
        FMdiArea->setActiveSubWindow(Sub);
        Sub->raise();
    }
    UpdateActions();
}

void TfrmMain::CloseDetail(int Kind) {
    // Out-of-range kinds are ignored, so CloseAllDetails can loop over every index.
    if (Kind < 0 || Kind >= DetailKindCount)
        return;
    // Before the progress window goes, progress display returns to the status bar. This only
    // happens after the first show, which installs the status-bar handler in the first place.
    if (Kind == 2 && FShown && FDetailWindows[2])
        InstallStatusProgress();
    QPointer<QWidget>& Slot = FDetailWindows[static_cast<std::size_t>(Kind)];
    QWidget* Window = Slot.data();
    // The slot is cleared before deletion, so any code that runs during the delete already sees
    // the kind as closed.
    Slot.clear();
    if (!Window)
        return;
    QWidget* Frame = Window;
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(Window->parentWidget()))
        Frame = Sub;
    // The frame is deleted directly, with no close event. Closable() and DetailCloseQuery are
    // therefore bypassed, and the event filter is removed from the frame first.
    Frame->removeEventFilter(this);
    if (Frame != Window)
        FMdiArea->removeSubWindow(Frame);
    delete Frame;
}

void TfrmMain::CloseAllDetails() {
    for (int Kind = 0; Kind < DetailKindCount; ++Kind)
        CloseDetail(Kind);
}

// Closes every kind except Kind, whether it is open or not.
void TfrmMain::CloseOtherDetails(int Kind) {
    for (int Other = 0; Other < DetailKindCount; ++Other)
        if (Other != Kind)
            CloseDetail(Other);
}

void TfrmMain::ShowView(int Kind) {
    // The current kind is set before showing, so the show hook and UpdateActions see the new view.
    // It is set even if the kind is unregistered and nothing opens.
    FCurrentKind = Kind;
    TBusyCursor Busy;
    ShowDetail(Kind);
    HighlightCurrentView();
    QWidget* Window = DetailWindow(Kind);
    // The hook runs on every show, including when the window already existed and was only brought
    // forward.
    const TDetailShowHook& Hook = FKinds[static_cast<std::size_t>(Kind)].ShowHook;
    if (Window && Hook)
        Hook(*this, *Window);
}

void TfrmMain::RefreshWindows() {
    // Three states. With a file loaded and no processing, the start page and progress window close
    // and the caption names the file. While processing, only the progress window stays. Otherwise
    // only the start page stays. Example: a file "a.dat" gives "<application title> [a.dat]".
    TValidatedDataFile* File = FSystem.CurrentFile();
    if (File && !FSystem.Processing()) {
        CloseDetail(0);
        CloseDetail(2);
        // The caption's file part is empty when the file lists no names.
        const QString Name = File->FileNames.Count() > 0 ? FileNameText(File->FileNames[0]) : QString();
        setWindowTitle(QStringLiteral("%1 [%2]").arg(ApplicationTitle(), Name));
    } else if (FSystem.Processing()) {
        CloseOtherDetails(2);
        ShowView(2);
        setWindowTitle(ApplicationTitle());
    } else {
        CloseOtherDetails(0);
        ShowView(0);
        setWindowTitle(ApplicationTitle());
    }
    UpdateActions();
}

void TfrmMain::HighlightCurrentView() {
    // Highlights the navigation item of the active MDI subwindow's kind. Kinds 1 and 2, kinds
    // without a view action, and free-standing windows highlight nothing, which clears the
    // previous highlight.
    QAction* Item = nullptr;
    QMdiSubWindow* Sub = FMdiArea->currentSubWindow();
    const int Kind = Sub ? KindOf(Sub->widget()) : -1;
    if (Kind >= 0 && Kind < DetailKindCount && Kind != 1 && Kind != 2 && cViewActions[Kind])
        Item = FActions.at(QString::fromLatin1(cViewActions[Kind]));
    FNavBar->SetCurrentItem(Item);
}

void TfrmMain::WindowActivated(QWidget* Window) {
    // Only the window that currently holds its kind's slot changes the current kind, so a stale
    // window on its way out does not.
    const int Kind = KindOf(Window);
    if (Kind >= 0 && Kind < DetailKindCount && DetailWindow(Kind) == Window)
        FCurrentKind = Kind;
    UpdateActions();
}

bool TfrmMain::DetailCloseQuery(QWidget& Window) {
    // While closing, or with two or more subwindows, any window may close. When this is the last
    // subwindow, the start page refuses to close. Any other last window closes and the start page
    // is shown afterwards; that is deferred so the closing window goes first.
    if (FClosing || FMdiArea->subWindowList().size() != 1)
        return true;
    if (KindOf(&Window) == 0)
        return false;
    QTimer::singleShot(0, this, [this] { Guarded([this] { ShowView(0); }); });
    return true;
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    // A close is refused when the detail says it is not closable, as the progress window does. For
    // MDI subwindows, DetailCloseQuery also has a say; free-standing windows skip it. Ignoring the
    // event and returning true stops the close.
    if (Event->type() == QEvent::Close) {
        QWidget* Window = nullptr;
        if (auto* Sub = qobject_cast<QMdiSubWindow*>(Watched))
            Window = Sub->widget();
        else if (KindOf(Watched) >= 0)
            Window = qobject_cast<QWidget*>(Watched);
        if (Window && KindOf(Window) >= 0) {
            bool MayClose = true;
            if (auto* Detail = qobject_cast<TfrmDetailBase*>(Window))
                MayClose = Detail->Closable();
            if (MayClose && qobject_cast<QMdiSubWindow*>(Watched))
                Guarded([&] { MayClose = DetailCloseQuery(*Window); });
            if (!MayClose) {
                Event->ignore();
                return true;
            }
        }
    } else if (Event->type() == QEvent::WindowStateChange) {
        // A maximised window's caption would be appended to the main caption: it shows none then.
        if (auto* Sub = qobject_cast<QMdiSubWindow*>(Watched);
            Sub && Sub->widget() && !qobject_cast<TfrmDetailBase*>(Sub->widget()))
            Sub->setWindowTitle(Sub->isMaximized() ? QString() : Sub->widget()->windowTitle());
    } else if (Event->type() == QEvent::WindowActivate && !qobject_cast<QMdiSubWindow*>(Watched)) {
        // Free-standing windows report activation here; MDI windows report it through
        // QMdiArea::subWindowActivated.
        if (auto* Window = qobject_cast<QWidget*>(Watched); Window && KindOf(Window) >= 0)
            Guarded([&] { WindowActivated(Window); });
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------------------
// Drill-down

void TfrmMain::DrillDown(const QString& FieldName, const QString& Value, const QString& RecordType) {
    // The drill-down target is stored for the next view to read. Routing depends on the current
    // kind: the error summary grid (4) opens the error detail grid (5), 5 opens the data explorer
    // (7), and 7 goes back to 5. Any other kind only stores the target.
    FDrillField = FieldName;
    FDrillValue = Value;
    FDrillRecordType = RecordType;
    switch (FCurrentKind) {
    case 4:
        // Example: a click on Field "Code" in the error summary is passed to the error detail view
        // as "ErrorCode".
        if (FDrillField == QLatin1String("Code"))
            FDrillField = QStringLiteral("ErrorCode");
        ShowView(5);
        break;
    case 5:
        ShowView(7);
        break;
    case 7:
        ShowView(5);
        break;
    default:
        break;
    }
}

void TfrmMain::ClearDrillDown() {
    FDrillField.clear();
    FDrillValue.clear();
    FDrillRecordType.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Actions

QAction* TfrmMain::Action(const QString& Name) const {
    // Returns null for an unknown name, where FActions.at would throw.
    const auto Found = FActions.find(Name);
    return Found == FActions.end() ? nullptr : Found->second;
}

void TfrmMain::WireAction(const QString& Name, std::function<void()> Handler) {
    // An unknown name throws std::invalid_argument. Wiring the same name twice connects both
    // handlers, so each trigger runs both.
    QAction* Target = Action(Name);
    if (!Target)
        throw std::invalid_argument("no action " + Name.toStdString());
    connect(Target, &QAction::triggered, this, [Handler = std::move(Handler)] { Guarded(Handler); });
    // Marks the action as wired and recomputes enabling at once, since ::UpdateActions receives
    // this set.
    FWired.insert(Name.toStdString());
    UpdateActions();
}

TMainActionState TfrmMain::ActionState() const {
    // Gathers everything the enabling rules need; fields not set here keep TMainActionState's
    // defaults.
    TMainActionState State;
    TValidatedDataFile* File = FSystem.CurrentFile();
    State.FileLoaded = File != nullptr;
    State.Processing = FSystem.Processing();
    State.InternalMode = FSystem.InternalMode() || FSystem.DevelopmentMode();
    if (File) {
        TRawDataCollectionValdrix& Collection = File->DataCollection();
        State.CollectionCode = Collection.Code;
        // A collection without record specs counts as having 0 record types.
        State.RecordTypeCount = Collection.RecordSpecs ? Collection.RecordSpecs->GetCount() : 0;
        State.CustomisedErrorDetail = Collection.ReadOption("CustomisedErrorDetailReport", "") == "Y";
    }
    if (TfrmDetailBase* Detail = DetailBase(FCurrentKind))
        State.Capabilities = static_cast<unsigned>(Detail->Capabilities().toInt());
    State.FindTextPresent = FFindDialog && !FFindDialog->FindText().isEmpty();
    State.SpecificationsAvailable = !SpecificationsDocument().isEmpty();
    if (File && !State.Processing) {
        // Scans the collection folder on every update, but only when a file is loaded and not
        // being processed. Any file matching Comparative_*_FrequencyCounts.xml counts.
        const QDir Folder(FileNameText(File->DataCollection().Folder.string()));
        State.FrequencyCountsPresent =
            !Folder.entryList({QStringLiteral("Comparative_*_FrequencyCounts.xml")}, QDir::Files).isEmpty();
    }
    State.LogFileExists = MainLog->LogFileExists();
    State.Wired = FWired;
    return State;
}

void TfrmMain::UpdateActions() {
    // The highlight is refreshed first. The global ::UpdateActions then turns the state into
    // per-name views, and recent-file entries are disabled while processing runs.
    HighlightCurrentView();
    const TMainActionState State = ActionState();
    ApplyActionViews(::UpdateActions(State));
    for (QAction* Entry : FRecentFileEntries)
        Entry->setEnabled(!State.Processing);
    emit ActionsUpdated();
}

void TfrmMain::ApplyActionViews(const TMainActionViews& Views) {
    // Each name is looked up among the actions, then the menus, then the navigation groups, and
    // the first match wins. Names found in none of them are ignored.
    for (const auto& [Name, View] : Views) {
        const QString Key = QString::fromStdString(Name);
        if (auto Found = FActions.find(Key); Found != FActions.end()) {
            Found->second->setVisible(View.Visible);
            Found->second->setEnabled(View.Enabled);
        } else if (auto Menu = FMenus.find(Key); Menu != FMenus.end()) {
            Menu->second->menuAction()->setVisible(View.Visible);
            Menu->second->setEnabled(View.Enabled);
        } else if (auto Group = FGroups.find(Key); Group != FGroups.end()) {
            Group->second->setVisible(View.Visible);
            Group->second->setEnabled(View.Enabled);
        }
    }
}

void TfrmMain::FillUploadDatabaseList(const QStringList& Names, const QString& Selected,
                                      std::function<void(const QString&)> OnChoose) {
    QMenu* Menu = FMenus.at(QStringLiteral("mnuUploadDatabase"));
    // Old entries are deleted, not just removed, since the group owns them. New entries go above
    // the separator, so "New database" stays last.
    for (QAction* Old : FUploadDatabases->actions()) {
        FUploadDatabases->removeAction(Old);
        delete Old;
    }
    // A null Selected checks the first entry. A name not in the list gives indexOf -1, so nothing
    // is checked. Example: Names {A, B} with Selected "B" checks index 1; Selected "C" checks
    // none.
    const int SelectedIndex = Selected.isNull() ? 0 : static_cast<int>(Names.indexOf(Selected));
    for (int Index = 0; Index < Names.size(); ++Index) {
        auto* Entry = new QAction(Names[Index], FUploadDatabases);
        Entry->setCheckable(true);
        Entry->setChecked(Index == SelectedIndex);
        Menu->insertAction(FUploadDatabaseSeparator, Entry);
        connect(Entry, &QAction::triggered, this,
                [OnChoose, Name = Names[Index]] { Guarded([&] { OnChoose(Name); }); });
    }
}

// ---------------------------------------------------------------------------------------------------------
// Status bar and commands

void TfrmMain::StatusProgress(TProgressKind Kind, const std::string& Message, float Percent) {
    // Each kind except pkProgress always pumps events, so the Cancel button and repaints keep
    // working during long operations.
    bool Pump = true;
    switch (Kind) {
    case pkStart:
        // A new operation starts uncancelled, even if the previous one was cancelled.
        ProgressStatus.Cancelled = false;
        FCancelButton->show();
        FProgressBar->show();
        FProgressBar->setValue(static_cast<int>(std::lround(Percent)));
        FStatusImage->hide();
        FStatusText->setText(MessageText(Message));
        FStatusText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case pkProgress: {
        FProgressBar->setValue(static_cast<int>(std::lround(Percent)));
        // Progress comes often (once per record for some operations): events are processed every 25 ms.
        const std::uint64_t Now = SteadyMilliseconds();
        // Unsigned millisecond difference. Example: last pump at 1000, progress at 1020 gives 20,
        // so no pump; at 1026 it gives 26, so events are processed.
        Pump = Now - FLastPump >= 25;
        break;
    }
    case pkEnd:
        FProgressBar->hide();
        FCancelButton->hide();
        FStatusImage->hide();
        FStatusText->clear();
        FStatusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case pkStatus: {
        FStatusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const QString Text = MessageText(Message);
        // Example: "HINT:Press F1" shows the information icon and the text "Press F1"; mid(5)
        // drops the five prefix characters.
        if (Text.startsWith(QLatin1String("HINT:"))) {
            const int Height = FStatusText->fontMetrics().height();
            FStatusImage->setPixmap(
                style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(Height, Height));
            FStatusImage->show();
            FStatusText->setText(Text.mid(5));
        } else {
            FStatusImage->hide();
            FStatusText->setText(Text);
        }
        break;
    }
    }
    if (Pump) {
        FLastPump = SteadyMilliseconds();
        QCoreApplication::processEvents();
    }
}

void TfrmMain::CloseDetailLater(int Kind) {
    // Deferred, so a detail can ask for its own closing from inside its own handler without being
    // deleted under it.
    QTimer::singleShot(0, this, [this, Kind] { Guarded([&] { CloseDetail(Kind); }); });
}

QString TfrmMain::HelpFileName(const QString& Topic) const {
    // Example: the topic "Valdrix 2 - User documentation" gives the executable folder followed by
    // "Help/Valdrix 2 - User documentation.html".
    return FileNameText(FSystem.ExeFolder()) + QStringLiteral("Help/") + Topic + QStringLiteral(".html");
}

void TfrmMain::SubscribeToSystem(bool On) {
    // The same six handlers are built for adding and removing. Removal depends on a TNotifyEvent
    // made from the same member and this matching the one that was added.
    const TNotifyEvent Before(&TfrmMain::SystemBeforeProcess, this);
    const TNotifyEvent After(&TfrmMain::SystemAfterProcess, this);
    const TNotifyEvent History(&TfrmMain::HistoryChanged, this);
    const TNotifyEvent BeforeClose(&TfrmMain::SystemBeforeClose, this);
    const TNotifyEvent AfterClose(&TfrmMain::SystemAfterClose, this);
    const TNotifyEvent Added(&TfrmMain::CommandAdded, this);
    if (On) {
        FSystem.BeforeProcessing.Add(Before);
        FSystem.AfterProcessing.Add(After);
        FSystem.GetFileHistory().HistoryChanged.Add(History);
        FSystem.BeforeClose.Add(BeforeClose);
        FSystem.AfterClose.Add(AfterClose);
        FSystem.CommandProcessor().OnCommandAdded.Add(Added);
    } else {
        FSystem.BeforeProcessing.Remove(Before);
        FSystem.AfterProcessing.Remove(After);
        FSystem.GetFileHistory().HistoryChanged.Remove(History);
        FSystem.BeforeClose.Remove(BeforeClose);
        FSystem.AfterClose.Remove(AfterClose);
        FSystem.CommandProcessor().OnCommandAdded.Remove(Added);
    }
    // Recorded so the destructor unsubscribes only when a subscription was made.
    FSubscribed = On;
}

void TfrmMain::InstallStatusProgress() {
    // The progress callback's final bool is ignored by the status bar.
    ProgressStatus.OnProgress = [this](TProgressKind Kind, const std::string& Message, float Percent, bool) {
        StatusProgress(Kind, Message, Percent);
    };
}

void TfrmMain::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // Only the first show acts; later shows, for example after a minimise, change nothing.
    if (FShown)
        return;
    FShown = true;
    if (!FStartupComplete) {
        // A failed StartUp closes the window just after it first appears, from the event loop
        // rather than from inside this event.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    Guarded([this] {
        RefreshWindows();
        RebuildRecentFiles();
        InstallStatusProgress();
    });
    // Starts the 1 ms timer, so the terms check runs after this show event has returned.
    FTermsTimer->start();
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    // While processing runs, the window never closes here. If the user confirms stopping, the run
    // is cancelled and FCloseWhenIdle asks RunNextCommand to close once a command returns with
    // processing over.
    if (FSystem.Processing()) {
        Event->ignore();
        bool Stop = false;
        Guarded([&] { Stop = TfrmDetailProcessingProgress::ConfirmStop(); });
        if (Stop) {
            ProgressStatus.Cancel();
            FCloseWhenIdle = true;
        }
        return;
    }
    // Set before the file closes, so DetailCloseQuery lets every window go while CloseFile tears
    // them down.
    FClosing = true;
    FFindDialog->close();
    Guarded([this] { FSystem.CloseFile(); });
    QMainWindow::closeEvent(Event);
}

void TfrmMain::SystemBeforeProcess(void*) {
    // Remembered so AfterProcessing can tell a newly validated file from the one that was current
    // before the run.
    FFileBeforeRun = FSystem.CurrentFile();
    RefreshWindows();
}

void TfrmMain::SystemAfterProcess(void*) {
    // Deferred through the 20 ms timer, so the follow-up runs after the system's notification has
    // returned.
    FAfterProcessingTimer->start();
}

void TfrmMain::SystemBeforeClose(void*) {
    // Closes every detail window except the progress window while processing is still under way.
    for (int Kind = 0; Kind < DetailKindCount; ++Kind)
        if (Kind != 2 || !FSystem.Processing())
            CloseDetail(Kind);
}

void TfrmMain::SystemAfterClose(void*) {
    // The closed file's counts leave the "Summary" grid with it.
    if (!FSystem.CurrentFile())
        FResultsModel->SetSource(nullptr, {});
    RefreshWindows();
    UpdateActions();
    // Lets the closed windows and cleared grid repaint before the caller continues.
    QCoreApplication::processEvents();
}

void TfrmMain::HistoryChanged(void*) {
    RebuildRecentFiles();
}

void TfrmMain::AfterProcessing() {
    // A running command, or a re-entry through a modal dialog's event loop started by this
    // function, retries in 20 ms instead of running twice.
    if (FCommandRunning || FAfterProcessingRunning) {
        // The run's command has not returned yet: the sequence waits for it.
        FAfterProcessingTimer->start();
        return;
    }
    // Once a close is pending, the after-processing sequence is skipped entirely.
    if (FCloseWhenIdle)
        return;
    FAfterProcessingRunning = true;
    // Clears FAfterProcessingRunning on every way out of the function, early returns included.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } Reset{FAfterProcessingRunning};
    TValidatedDataFile* File = FSystem.CurrentFile();
    // With no file, an unvalidated file or the same file as before the run, only the windows are
    // refreshed; no summary or messages are shown.
    if (!File || !File->Validated || File == FFileBeforeRun) {
        RefreshWindows();
        return;
    }
    // Read before any dialog can start another operation that resets the flag.
    const bool Cancelled = ProgressStatus.Cancelled;
    ShowResultsSummary();
    RefreshWindows();
    // The validation summary report (kind 8) opens after a run, if that kind is registered.
    if (IsDetailKindRegistered(8))
        ShowView(8);
    // Internal mode: a Mondrel file of several months is split into month files; its messages come first.
    std::vector<TAfterProcessingMessage> Shown;
    if (FSystem.InternalMode() || FSystem.DevelopmentMode()) {
        TMondrelFileUtils Split;
        Split.ValidationSystem = &FSystem;
        std::vector<std::string> Lines;
        try {
            // A false result means the split did not go ahead; its lines are shown first, each
            // without a help topic. An exception is shown as an error box and the sequence carries
            // on.
            if (!Split.SplitMultiMonthFile(Lines))
                for (const std::string& Line : Lines)
                    Shown.push_back({QString::fromStdString(Line), QString()});
        } catch (const std::exception& Error) {
            Prompter().Error(QString::fromStdString(Error.what()));
        }
    }
    TAfterProcessingFacts Facts;
    const TStringList& Messages = ProcessingMessageBank.Messages();
    const TStringList& Topics = ProcessingMessageBank.Topics();
    // Messages and topics are paired by index. A message without a matching topic gets an empty
    // topic.
    for (int Index = 0; Index < Messages.Count(); ++Index)
        Facts.Banked.emplace_back(MessageText(Messages[Index]),
                                  Index < Topics.Count() ? MessageText(Topics[Index]) : QString());
    Facts.CriticalLimitReached = File->CriticalLimitReached;
    Facts.CriticalExceptionLimit = PerformanceOptions().GetCriticalExceptionLimit();
    Facts.Cancelled = Cancelled;
    for (TAfterProcessingMessage& Message :
         AfterProcessingMessages(Facts, [this](const QString& Topic) { return HelpFileName(Topic); }))
        Shown.push_back(std::move(Message));
    // The dialog appears only when there is at least one message.
    if (Shown.empty())
        return;
    TdlgAfterProcessingMessages Dialog(this);
    Dialog.SetMessages(Shown, MainLog->Enabled());
    Prompter().RunModal(Dialog);
}

void TfrmMain::BindResultsTable() {
    // A fresh row source is built on every bind and handed to the model, which owns it. Empty
    // arguments let ChooseGridColumns pick the columns.
    auto Source = std::make_unique<TMemTableRowSource>(*FResultsTable);
    std::vector<int> Columns = ChooseGridColumns(*Source, {}, {});
    FResultsModel->SetOwnedSource(std::move(Source), std::move(Columns));
}

void TfrmMain::ShowResultsSummary() {
    // The model is detached before the table is emptied, so it never reads rows that are being
    // removed.
    FResultsModel->SetSource(nullptr, {});
    FResultsTable->EmptyTable();
    TValidatedDataFile* File = FSystem.CurrentFile();
    if (File && File->Summaries()) {
        TAggregatedSummaryDataset& Summary = File->Summaries()->GetAggregatedSummary();
        const std::int32_t Records = Summary.Records();
        auto Append = [this](const std::string& Item, const std::string& Value) {
            FResultsTable->Append();
            FResultsTable->FieldByName("Item").SetAsString(Item);
            FResultsTable->FieldByName("Records").SetAsString(Value);
            FResultsTable->Post();
        };
        // A validation that stopped early checked fewer records than it found.
        Append("Checked", std::to_string(Summary.Checked()));
        // After the "Checked" row come only the actions with a count above zero, in reporting
        // order. Each shows its count with its share of Records as formatted by
        // CountAndPercentText.
        for (TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER)
            if (const std::int32_t Count = Summary.GetActionCount(Action); Count > 0)
                Append(cstrACTIONS_SHORT_REPORTING_TEXT[Action],
                       UtilityFunctionsValdrix::CountAndPercentText(Count, Records));
    }
    // The "Summary" group is expanded whenever a file is present, even if that file has no
    // summaries.
    if (File)
        FGroups.at(QStringLiteral("bgResultsOverview"))->SetExpanded(true);
    ShowResultsTable(File ? DataText(File->AcceptanceMessage) : QString());
}

void TfrmMain::ShowResultsTable(const QString& AcceptanceMessage) {
    // The grid is rebound and refitted before the acceptance panel changes. An empty message hides
    // the panel.
    BindResultsTable();
    FitResultsGrid();
    FAcceptanceLabel->setText(AcceptanceMessage);
    FAcceptancePanel->setVisible(!AcceptanceMessage.isEmpty());
}

void TfrmMain::FitResultsGrid() {
    // The rows are drawn in the theme's fonts: they decide the rows' height and the columns' widths.
    const QAbstractItemModel* Model = FResultsGrid->model();
    int TextHeight = FResultsGrid->fontMetrics().height();
    for (int Row = 0; Row < Model->rowCount(); ++Row)
        if (const QVariant Own = Model->index(Row, 0).data(Qt::FontRole); Own.canConvert<QFont>())
            TextHeight = std::max(TextHeight, QFontMetrics(Own.value<QFont>()).height());
    FResultsGrid->verticalHeader()->setDefaultSectionSize(TextHeight + 6);
    FResultsGrid->resizeColumnsToContents();
    // The grid shows its texts whole: the navigation bar widens to it rather than cutting them.
    int Width = 2 * FResultsGrid->frameWidth();
    const QAbstractItemView* View = FResultsGrid;
    for (int Column = 0; Column < FResultsModel->columnCount(); ++Column)
        Width += std::max(View->sizeHintForColumn(Column),
                          FResultsGrid->horizontalHeader()->sectionSizeHint(Column));
    FResultsGrid->setMinimumWidth(Width);
    // The grid is as high as its rows: the summary is read at a glance, without scrolling.
    const int Rows = FResultsModel->rowCount();
    // Example: a header 24 high, 4 rows of 22 and a frame of 1 give 24 + 88 + 2 + 2 = 116.
    FResultsGrid->setMinimumHeight(FResultsGrid->horizontalHeader()->sizeHint().height() +
                                   Rows * FResultsGrid->verticalHeader()->defaultSectionSize() +
                                   2 * FResultsGrid->frameWidth() + 2);
}

void TfrmMain::RebuildRecentFiles() {
    QMenu* File = FMenus.at(QStringLiteral("mnuFile"));
    // deleteLater is used because the entry being triggered may be among those rebuilt, and it
    // must not be deleted while its own handler runs.
    for (QAction* Entry : FRecentFileEntries) {
        File->removeAction(Entry);
        Entry->deleteLater();
    }
    FRecentFileEntries.clear();
    QAction* After = nullptr;
    // If the "After" separator is missing, After stays null and insertAction appends the entries
    // at the end of the menu.
    for (QAction* Entry : File->actions())
        if (Entry->objectName() == QLatin1String("dxBarMRUFilesAfter"))
            After = Entry;
    TFileHistoryList& History = FSystem.GetFileHistory();
    for (int Index = 0; Index < History.GetCount(); ++Index) {
        TFileHistoryItem* Item = History.GetItem(Index);
        if (!Item)
            continue;
        // Each entry reads "file (collection)" and is disabled while processing runs.
        auto* Entry = new QAction(QStringLiteral("%1 (%2)").arg(FileNameText(Item->GetFileName()),
                                                                DataText(Item->GetDataCollection())),
                                  File);
        Entry->setObjectName(QStringLiteral("dxBarMRUFiles%1").arg(Index));
        Entry->setEnabled(!FSystem.Processing());
        File->insertAction(After, Entry);
        FRecentFileEntries.push_back(Entry);
        connect(Entry, &QAction::triggered, this, [this, Entry, Index] {
            Guarded([&] {
                // The entry is taken off the menu before revalidating, since revalidation changes
                // the history and so rebuilds the list.
                FMenus.at(QStringLiteral("mnuFile"))->removeAction(Entry);
                RevalidateHistoryEntry(FSystem, Index);
            });
        });
    }
}

QString TfrmMain::SpecificationsDocument() const {
    // Returns empty unless all of these hold: a file is loaded, a document is named, both paths
    // resolve, the document is a regular file, it lies inside the collection folder, and its
    // extension is one of those listed.
    TValidatedDataFile* File = FSystem.CurrentFile();
    if (!File || File->DataCollection().SpecificationsDocumentFileName.empty())
        return QString();
    namespace fs = std::filesystem;
    const TRawDataCollectionValdrix& Collection = File->DataCollection();
    std::error_code Error;
    // canonical resolves symbolic links and "..", so a name such as "../x.pdf" resolves outside
    // the folder and fails the prefix test below.
    const fs::path Folder = fs::canonical(Collection.Folder, Error);
    if (Error)
        return QString();
    const fs::path Document =
        fs::canonical(Collection.Folder / Collection.SpecificationsDocumentFileName, Error);
    if (Error || !fs::is_regular_file(Document, Error))
        return QString();
    // The trailing "/" stops a sibling folder that shares the prefix, such as "Data2" next to
    // "Data", from passing as inside.
    const std::string Inside = Folder.string() + "/";
    if (Document.string().compare(0, Inside.size(), Inside) != 0)
        return QString();
    // Lower-cased, so ".PDF" matches ".pdf".
    QString Suffix = FileNameText(Document.extension().string()).toLower();
    static const QStringList Kinds = {".pdf", ".doc", ".docx", ".rtf", ".htm", ".html", ".txt"};
    if (!Kinds.contains(Suffix))
        return QString();
    return FileNameText(Document.string());
}

void TfrmMain::StylesChanged(void*) {
    // Only the first style sheet kind is applied to the results grid.
    const TStyleSheet* Sheet = Styles().GetCurrentStyleSheet(StyleSheetKinds()[0].ClassName);
    ApplyTableViewSheet(*FResultsGrid, Sheet);
    const QPalette Palette = FResultsGrid->palette();
    // The current sheet is looked up on every cell request, so it follows later changes. The
    // palette, however, is the one captured here.
    FResultsModel->CellData = [Palette](std::size_t Row, int, int Role) {
        return TableViewStyleData(Styles().GetCurrentStyleSheet(StyleSheetKinds()[0].ClassName),
                                  static_cast<int>(Row), Role, Palette);
    };
    FResultsModel->RepaintCells();
    // Refitted because the new fonts change row heights and column widths; every open detail then
    // reapplies its own sheets.
    FitResultsGrid();
    for (int Kind = 0; Kind < DetailKindCount; ++Kind)
        if (TfrmDetailBase* Detail = DetailBase(Kind))
            Detail->ApplyStyleSheets();
}

void TfrmMain::FindInCurrentWindow() {
    TfrmDetailBase* Detail = DetailBase(FCurrentKind);
    if (!Detail)
        return;
    const QString Text = FFindDialog->FindText();
    // The same non-empty text as the detail's last search continues in the dialog's direction. Any
    // other text, or an empty one, starts a new search. Example: after "abc", pressing F3 with
    // "abc" still entered calls FindNext.
    if (Detail->FindText() == Text && !Text.isEmpty())
        Detail->FindNext(FFindDialog->Down());
    else
        Detail->Find(Text);
    Detail->setFocus();
    UpdateActions();
}

void TfrmMain::CommandAdded(void*) {
    ScheduleNextCommand();
}

void TfrmMain::ScheduleNextCommand(int DelayMs) {
    // A pending shot is not pushed back by a later request with a delay; only a zero delay
    // restarts it to run at once.
    if (!FCommandTimer->isActive() || DelayMs == 0)
        FCommandTimer->start(DelayMs);
}

void TfrmMain::RunNextCommand() {
    // One command runs per timer shot, and the next is scheduled only after it returns.
    TCommandProcessor& Queue = FSystem.CommandProcessor();
    if (!Queue.HasCommands())
        return;
    // A command is still running here, reached through a nested event loop, so this call retries
    // in 20 ms instead of running a second command inside the first.
    if (FCommandRunning) {
        // Inside a progress pump or under an error box of a command: try again later.
        ScheduleNextCommand(20);
        return;
    }
    FCommandRunning = true;
    Guarded([&] { Queue.ExecuteNextCommand(); });
    FCommandRunning = false;
    // Carries out a close that closeEvent postponed, once no processing remains. The remaining
    // queued commands are left unrun.
    if (FCloseWhenIdle && !FSystem.Processing()) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (Queue.HasCommands())
        ScheduleNextCommand();
}
