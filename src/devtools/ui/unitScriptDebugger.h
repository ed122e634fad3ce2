// The rule editors' debugger: runs a rule paused statement by statement, breakpoints, the value hint and the
// watch window.
#pragma once

#include "script/ScriptStepper.h"

#include <QDialog>
#include <QEventLoop>
#include <QObject>

#include <functional>
#include <set>

class QTableWidget;
class TScriptEngine;

//! The tool window "Watches": expressions and their values at the last pause.
class TWatchWindow : public QDialog {
    Q_OBJECT
public:
    explicit TWatchWindow(QWidget* Owner);
    //! The table of expressions and values.
    QTableWidget& Table() const { return *FTable; }
    //! Adds an expression (its value shows at the next pause).
    void AddWatch(const QString& Expression);
    //! The expressions watched.
    QStringList Expressions() const;
    //! Sets every value with Evaluate (empty text: not evaluated).
    void Refresh(const std::function<QString(const QString&)>& Evaluate);

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QTableWidget* FTable;
};

//! Runs a rule under the debugger of a rule dialog.
class TScriptDebugger : public QObject {
    Q_OBJECT
public:
    //! Waits while paused and gives the developer's next command.
    using TCommandSource = std::function<TScriptDebugCommand()>;

    //! A debugger whose watch window belongs to Owner.
    explicit TScriptDebugger(QWidget* Owner);
    ~TScriptDebugger() override;

    //! The watch window.
    TWatchWindow& Watches() const { return *FWatches; }
    //! True while a run goes on (paused or not).
    bool Running() const { return FRunning; }
    //! True while a run is paused.
    bool Paused() const { return FPaused; }
    //! The editor line (from 0) paused at; -1 when not paused.
    int PausedLine() const { return FPaused ? FPausedLine : -1; }

    //! Runs Body (which runs the rule on Engine) paused as First says, with breakpoints on the source lines
    //! (from 1) given; ToEditorLine maps a source line to the editor's line (from 0). Stop ends the run
    //! quietly, also while it runs: the window's events are handled whenever the engine asks whether to
    //! cancel. Other errors pass on.
    void Run(TScriptEngine& Engine, TScriptDebugCommand First, std::set<int> Breakpoints,
             std::function<int(int)> ToEditorLine, const std::function<void()>& Body);
    //! Resumes the paused run with Command; Stop also ends a run that is not paused.
    void Command(TScriptDebugCommand Command);
    //! The value hint of a name while paused ("value = ..."), empty when there is none.
    QString Hint(const QString& Name) const;
    //! The watch text of an expression while paused (the hint without "value = "), empty when none.
    QString WatchText(const QString& Expression) const;

    //! Gives the next command while paused; by default a local event loop waits for Command.
    TCommandSource CommandSource;

signals:
    //! A run began.
    void Started();
    //! The run paused before the statement on an editor line (from 0).
    void PausedAt(int Line);
    //! The paused run goes on.
    void Resumed();
    //! The run ended.
    void Finished();

private:
    TScriptDebugCommand WaitForCommand();

    TWatchWindow* FWatches;
    TScriptStepper FStepper;
    TScriptEngine* FEngine = nullptr;
    bool FRunning = false;
    bool FPaused = false;
    bool FStopAsked = false; // Stop came while the run was not paused
    int FPausedLine = -1;
    QEventLoop* FLoop = nullptr;
    TScriptDebugCommand FPending = TScriptDebugCommand::Continue;
};
