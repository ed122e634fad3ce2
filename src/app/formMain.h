// The program's main window: menus and actions, the navigation bar, the detail windows of the client area,
// the status bar, the queued-command runner and the reactions to the validation system.
#pragma once

#include "app/formMainActions.h"
#include "foundation/unitProgressStatus.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class TGridModel;
class TMemTable;
class TNavBar;
class TNavBarGroup;
class TPlyxValidationSystem;
class TFindDialog;
class TValidatedDataFile;
class TfrmDetailBase;

//! The main window.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    //! The number of detail kinds (slots).
    static constexpr int DetailKindCount = 15;
    //! Makes the window of a detail kind; null when nothing can be shown.
    using TDetailFactory = std::function<QWidget*(TfrmMain& Main)>;
    //! Prepares the content of a detail window each time its kind is shown through the view switch.
    using TDetailShowHook = std::function<void(TfrmMain& Main, QWidget& Window)>;

    //! The window over System; nothing is loaded until StartUp.
    explicit TfrmMain(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    ~TfrmMain() override;

    //! The start-up steps; false when the program is to end without a window.
    bool StartUp();
    //! The validation system shown.
    TPlyxValidationSystem& System() const { return FSystem; }

    // --- Detail windows ---

    //! Registers the window of Kind: its factory, its show hook, and whether it is a window of its own
    //! instead of a sub-window of the client area. The kind's view actions become usable.
    void RegisterDetailKind(int Kind, TDetailFactory Factory, TDetailShowHook ShowHook = {},
                            bool FreeStanding = false);
    //! True when Kind has a factory.
    bool IsDetailKindRegistered(int Kind) const;
    //! Opens the window of Kind (made when its slot is empty) and updates the actions.
    void ShowDetail(int Kind);
    //! Frees the window of Kind and empties its slot.
    void CloseDetail(int Kind);
    //! Closes the window of Kind once the current event has been handled (for a window that must go from
    //! within one of its own handlers).
    void CloseDetailLater(int Kind);
    //! Closes every kind, 0 to 14.
    void CloseAllDetails();
    //! Closes every kind but Kind.
    void CloseOtherDetails(int Kind);
    //! Opens Kind through the view switch: makes it current, shows it, runs its show hook.
    void ShowView(int Kind);
    //! The window of Kind's slot, or null.
    QWidget* DetailWindow(int Kind) const;
    //! The window of Kind's slot when it is a detail window of the base class, or null.
    TfrmDetailBase* DetailBase(int Kind) const;
    //! The kind current through the view switch or the window the user activated.
    int CurrentKind() const { return FCurrentKind; }
    //! Brings the windows in line with the validation system: start page, progress window or the results.
    void RefreshWindows();

    // --- Drill-down ---

    //! A link was clicked in the current window: keeps the link and moves on to the next view.
    void DrillDown(const QString& FieldName, const QString& Value, const QString& RecordType = QString());
    //! Forgets the pending drill-down.
    void ClearDrillDown();
    //! The field of the pending drill-down.
    const QString& DrillField() const { return FDrillField; }
    //! The value of the pending drill-down.
    const QString& DrillValue() const { return FDrillValue; }
    //! The record type of the pending drill-down (empty when the link has none).
    const QString& DrillRecordType() const { return FDrillRecordType; }

    // --- Actions ---

    //! The action named Name (its object name), or null.
    QAction* Action(const QString& Name) const;
    //! Connects Handler to the action Name (run guarded) and makes the action usable.
    void WireAction(const QString& Name, std::function<void()> Handler);
    //! The state UpdateActions decides from now.
    TMainActionState ActionState() const;
    //! Shows and enables the actions, menus and groups for the current state.
    void UpdateActions();
    //! Fills the "Upload Database" list with Names, Selected checked; OnChoose is told the entry the user
    //! picks.
    void FillUploadDatabaseList(const QStringList& Names, const QString& Selected,
                                std::function<void(const QString&)> OnChoose);

    // --- Parts other windows use ---

    //! The client area of the detail windows.
    QMdiArea* ClientArea() const { return FMdiArea; }
    //! The navigation bar.
    TNavBar* NavBar() const { return FNavBar; }
    //! The rows of the "Summary" grid ("Item" and "Records").
    TMemTable& ResultsTable() const { return *FResultsTable; }
    //! The status bar's progress handler.
    void StatusProgress(TProgressKind Kind, const std::string& Message, float Percent);
    //! The help file of Topic: program folder + "Help/" + Topic + ".html".
    QString HelpFileName(const QString& Topic) const;
    //! True while the window is closing (detail windows then never hold it up).
    bool Closing() const { return FClosing; }
    //! Fills the "Summary" group from the current file: "Checked", one row per action, the acceptance
    //! message.
    void ShowResultsSummary();
    //! Shows the rows of the results table in the "Summary" grid, with AcceptanceMessage above them (none
    //! when empty), and fits the navigation bar to them.
    void ShowResultsTable(const QString& AcceptanceMessage);
    //! Refills the recent files of the File menu from the history, newest first.
    void RebuildRecentFiles();
    //! The specifications document of the loaded file's collection when it may be opened: inside the
    //! collection's folder, of a document kind, existing; else empty.
    QString SpecificationsDocument() const;
    //! The find dialog.
    TFindDialog* FindDialog() const { return FFindDialog; }
    //! Runs the search of the find dialog in the current detail window.
    void FindInCurrentWindow();
    //! Gives the "Summary" grid and every open detail window the current style theme.
    void StylesChanged(void* Sender = nullptr);

signals:
    //! The actions were updated (after every UpdateActions).
    void ActionsUpdated();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    struct TDetailKind {
        TDetailFactory Factory;
        TDetailShowHook ShowHook;
        bool FreeStanding = false;
    };

    void BuildActions();
    void BuildMenus();
    void BuildNavBar();
    void BuildStatusBar();
    void WireOwnActions();
    QAction* MakeAction(const char* Name, const QString& Caption, const QString& Hint = QString(),
                        const QKeySequence& Shortcut = QKeySequence());
    void HighlightCurrentView();
    bool DetailCloseQuery(QWidget& Window);
    int KindOf(const QObject* Window) const;
    void WindowActivated(QWidget* Window);
    void ScheduleNextCommand(int DelayMs = 0);
    void RunNextCommand();
    void CommandAdded(void* Sender);
    void ApplyActionViews(const TMainActionViews& Views);
    void SubscribeToSystem(bool On);
    void SystemBeforeProcess(void* Sender);
    void SystemAfterProcess(void* Sender);
    void SystemBeforeClose(void* Sender);
    void SystemAfterClose(void* Sender);
    void HistoryChanged(void* Sender);
    void AfterProcessing();
    void InstallStatusProgress();
    void BindResultsTable();
    //! Sizes the "Summary" grid's rows and columns to its texts in the fonts they are drawn in.
    void FitResultsGrid();

    TPlyxValidationSystem& FSystem;
    std::array<QPointer<QWidget>, DetailKindCount> FDetailWindows;
    std::array<TDetailKind, DetailKindCount> FKinds;
    QString FDrillField;
    QString FDrillValue;
    QString FDrillRecordType;
    int FCurrentKind = 0;
    std::unique_ptr<TMemTable> FResultsTable;
    bool FClosing = false;
    bool FStartupComplete = false;

    std::map<QString, QAction*> FActions;
    std::map<QString, QMenu*> FMenus;
    std::map<QString, TNavBarGroup*> FGroups;
    std::set<std::string> FWired;
    QActionGroup* FUploadDatabases = nullptr;
    QAction* FUploadDatabaseSeparator = nullptr;

    QMdiArea* FMdiArea = nullptr;
    TNavBar* FNavBar = nullptr;
    QTableView* FResultsGrid = nullptr;
    TGridModel* FResultsModel = nullptr;
    QWidget* FAcceptancePanel = nullptr;
    QLabel* FAcceptanceLabel = nullptr;
    QLabel* FStatusText = nullptr;
    QLabel* FStatusImage = nullptr;
    QPushButton* FCancelButton = nullptr;
    QProgressBar* FProgressBar = nullptr;

    QTimer* FCommandTimer = nullptr;
    bool FCommandRunning = false;
    bool FSubscribed = false;
    QTimer* FAfterProcessingTimer = nullptr;            // tmrAfterProcessingCommand
    QTimer* FTermsTimer = nullptr;                      // tmrShowTermsAndConditions
    TFindDialog* FFindDialog = nullptr;                 // FindDialog1
    std::vector<QAction*> FRecentFileEntries;           // the recent files of the File menu
    const TValidatedDataFile* FFileBeforeRun = nullptr; // the file current when the last run began
    bool FCloseWhenIdle = false;                        // close once the running validation has ended
    bool FShown = false;                                // the first showing has happened
    bool FAfterProcessingRunning = false;               // the after-processing sequence is under way
    std::uint64_t FLastPump = 0;                        // when the status bar last processed pending events
};
