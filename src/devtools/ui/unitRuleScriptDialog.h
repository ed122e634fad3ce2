// The frame both rule editors share: toolbar, pop-up menu and shortcuts, the script editor, the message list
// with its error marks, the six-panel status bar, the simple compile-error handler and the debugger commands.
#pragma once

#include "devtools/ui/unitScriptDebugger.h"
#include "devtools/ui/unitScriptEditor.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStatusBar;
class QToolBar;
class TScriptEngine;

//! Where a listed error lies: line from 1, column from 0 (-1: none), characters to mark (-1: none).
struct TListedError {
    int Line = 0;
    int Column = -1;
    int Length = -1;
    int MarkerIndex = -1; //!< for whole-rule marks: the line (from 0) before the rule's first line
};

//! A rule's source as a debug run runs it.
struct TDebugSource {
    std::vector<std::string> Lines;   //!< the source compiled
    std::function<int(int)> ToEditor; //!< source line (from 1) to editor line (from 0); -1: not in the editor
    std::function<int(int)> ToSource; //!< editor line (from 0) to source line (from 1); 0: not in the source
    std::function<void(TScriptEngine&)> Run; //!< runs the compiled source as validation runs it
};

//! The shared frame of the edit-rules and acceptance-rule editors.
class TRuleScriptDialog : public QDialog {
    Q_OBJECT
public:
    ~TRuleScriptDialog() override;

    //! The script editor.
    TScriptEditor& Editor() const { return *FEditor; }
    //! The message list.
    QListWidget& Messages() const { return *FMessages; }
    //! The status bar panel (from 0 to 5).
    QLabel& StatusPanel(int Index) const { return *FPanels[static_cast<std::size_t>(Index)]; }
    //! The debugger.
    TScriptDebugger& Debugger() const { return *FDebugger; }
    //! The action named by its text without "&" ("Save", "Run", "Trace Into", ...); null when none.
    QAction* Action(const QString& Name) const;
    //! True when the user changed the text since the dialog opened.
    bool Modified() const { return FModified; }

    //! Lists a message; with an error place it can be shown by double-click.
    void AddMessage(const QString& Text, std::optional<TListedError> Error = std::nullopt);
    //! Shows the error of a listed message (double-click): scrolls, moves the caret, marks it.
    void ShowMessageError(int Row);
    //! Marks a listed error in the editor.
    void MarkError(const TListedError& Error);
    //! Refreshes the lock-state panels now (the timer does it every 200 ms).
    void RefreshLockStates();
    //! Starts a debug run or resumes the paused one with Command.
    void Debug(TScriptDebugCommand Command);

protected:
    //! The frame with the title given; subclasses call Initialise after making their engine.
    TRuleScriptDialog(QWidget* Parent, const QString& Title);
    //! Installs the engine the rules are checked with and fills the text.
    void Initialise(TScriptEngine& Engine);
    //! The engine.
    TScriptEngine& Engine() const { return *FEngine; }
    //! Installs the simple compile-error handler ("Error at line %d: %s"); Map turns the engine's line into
    //! the editor's line (from 1).
    void InstallSimpleHandler(std::function<int(int)> Map = {});
    //! Puts an action of the subclass on the toolbar.
    void AddToolBarAction(QAction* Action);
    //! Shows a text in the third panel for 2000 ms.
    void ShowSavedMessage(const QString& Text);
    //! The editor's text as lines of Windows-1252 bytes.
    std::vector<std::string> TextLines() const;
    //! Replaces the editor's text by lines of Windows-1252 bytes (not a change of the user).
    void SetTextLines(const std::vector<std::string>& Lines);

    //! Fills the text from what is held in memory.
    virtual void FillText() = 0;
    //! "Save": true when the text was saved, false when the user declined (errors are raised).
    virtual bool SaveText() = 0;
    //! "Run": checks the rules and lists the errors.
    virtual void RunCheck() = 0;
    //! "Print".
    virtual void PrintText() = 0;
    //! Closing with changes: saves; false keeps the dialog open (the error was shown).
    virtual bool SaveOnClose() = 0;
    //! The source a debug run runs for the caret's place; none when there is nothing to run.
    virtual std::optional<TDebugSource> DebugSource() = 0;

    void done(int Result) override;

private:
    QAction* AddAction(const QString& Text, const QKeySequence& Key, const std::function<void()>& Handler);
    //! "Reload": asks first (save, discard, cancel) when the text has changes not saved.
    void ReloadText();
    void UpdateDebugActions();
    void UpdateCaretPanel();
    QStringList Completions(const QString& Object) const;

    TScriptEditor* FEditor;
    QListWidget* FMessages;
    QToolBar* FToolBar;
    QStatusBar* FStatusBar;
    std::array<QLabel*, 6> FPanels{};
    TScriptDebugger* FDebugger;
    TScriptEngine* FEngine = nullptr;
    std::vector<std::optional<TListedError>> FErrors; // per message row
    std::vector<QAction*> FActions;
    std::vector<std::string> FShownLines; // the text as filled or as last saved
    QTimer FSavedTimer;
    QTimer FLockTimer;
    bool FModified = false;
    bool FCloseAfterRun = false;
};
