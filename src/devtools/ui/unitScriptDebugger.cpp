/*
 * Runs a rule under step control and keeps a watch window beside it. Run installs the engine's
 * per-statement hook and wraps its cancel question, then calls Body. At each pause the watches are
 * filled, PausedAt is emitted, and the run blocks until the next command arrives. That command
 * comes from CommandSource, or from a nested event loop that Command quits. A scope guard undoes
 * the engine changes on every exit and emits Finished. WatchText and Hint evaluate on the paused
 * engine, converting text between UTF-8 and Windows-1252.
 */
#include "devtools/ui/unitScriptDebugger.h"

#include "foundation/unitTextCodec.h"
#include "script/ScriptEngine.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

// The table is read-only. Expressions enter only through AddWatch, and values are written only by
// Refresh.
TWatchWindow::TWatchWindow(QWidget* Owner) : QDialog(Owner, Qt::Tool), FTable(new QTableWidget(0, 2, this)) {
    setObjectName(QStringLiteral("frmWatches"));
    setWindowTitle(QStringLiteral("Watches"));
    FTable->setHorizontalHeaderLabels({QStringLiteral("Expression"), QStringLiteral("Value")});
    FTable->horizontalHeader()->setStretchLastSection(true);
    FTable->verticalHeader()->hide();
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FTable);
    resize(360, 200);
}

// Both cells are created, so Expressions and Refresh can dereference item() on every row.
void TWatchWindow::AddWatch(const QString& Expression) {
    const int Row = FTable->rowCount();
    FTable->insertRow(Row);
    FTable->setItem(Row, 0, new QTableWidgetItem(Expression));
    FTable->setItem(Row, 1, new QTableWidgetItem(QString()));
}

QStringList TWatchWindow::Expressions() const {
    QStringList Result;
    for (int Row = 0; Row < FTable->rowCount(); ++Row)
        Result << FTable->item(Row, 0)->text();
    return Result;
}

// An empty Evaluate blanks every value. Run passes one on resume, so values from the last pause
// never show while the rule runs.
void TWatchWindow::Refresh(const std::function<QString(const QString&)>& Evaluate) {
    for (int Row = 0; Row < FTable->rowCount(); ++Row)
        FTable->item(Row, 1)->setText(Evaluate ? Evaluate(FTable->item(Row, 0)->text()) : QString());
}

// Delete removes the selected watch row. With no current row (-1), the key goes on to QDialog as
// usual.
void TWatchWindow::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Delete && FTable->currentRow() >= 0) {
        FTable->removeRow(FTable->currentRow());
        return;
    }
    QDialog::keyPressEvent(Event);
}

// The watch window is parented to Owner rather than to the debugger, so Qt deletes it together
// with Owner.
TScriptDebugger::TScriptDebugger(QWidget* Owner) : QObject(Owner), FWatches(new TWatchWindow(Owner)) {}

TScriptDebugger::~TScriptDebugger() = default;

// The stepper gets its breakpoints and first command before the hook is installed, so the first
// statement is already judged by them.
void TScriptDebugger::Run(TScriptEngine& Engine, TScriptDebugCommand First, std::set<int> Breakpoints,
                          std::function<int(int)> ToEditorLine, const std::function<void()>& Body) {
    FStepper.Breakpoints = std::move(Breakpoints);
    FStepper.Start(First);
    FEngine = &Engine;
    FRunning = true;
    FStopAsked = false;
    // The run holds the event loop: the engine's cancel question lets the window's Stop through.
    const TScriptRunLimits Limits = Engine.RunLimits();
    // The wrapper keeps the statement limit and chains any earlier cancel question. processEvents
    // lets a Stop click reach Command, which only sets FStopAsked, so the next check cancels the
    // run.
    Engine.SetRunLimits({Limits.MaxStatements, [this, Cancelled = Limits.Cancelled] {
                             QCoreApplication::processEvents();
                             return FStopAsked || (Cancelled && Cancelled());
                         }});
    // When the stepper says to pause, the hook maps the source line to an editor line and fills
    // the watches. It then blocks for the next command. Stop throws EScriptAbort, which Run
    // catches, so the rule ends without an error; any other command goes back to the stepper with
    // the current depth.
    Engine.OnStatement = [this, ToEditorLine](int Line, int Depth) {
        if (!FStepper.ShouldPause(Line, Depth))
            return;
        FPaused = true;
        FPausedLine = ToEditorLine(Line);
        FWatches->Refresh([this](const QString& Expression) { return WatchText(Expression); });
        emit PausedAt(FPausedLine);
        const TScriptDebugCommand Next = CommandSource ? CommandSource() : WaitForCommand();
        FPaused = false;
        FWatches->Refresh({});
        emit Resumed();
        if (Next == TScriptDebugCommand::Stop)
            throw EScriptAbort("The run was stopped");
        FStepper.Resume(Next, Depth);
    };
    // TEnd's destructor runs on every exit from Run, including a rethrow. It restores the engine's
    // own limits, removes the hook, clears the state and emits Finished once.
    struct TEnd {
        TScriptDebugger& D;
        TScriptEngine& E;
        TScriptRunLimits Limits;
        ~TEnd() {
            E.SetRunLimits(Limits);
            E.OnStatement = nullptr;
            D.FRunning = false;
            D.FPaused = false;
            D.FEngine = nullptr;
            emit D.Finished();
        }
    } End{*this, Engine, Limits};
    emit Started();
    try {
        Body();
    } catch (const EScriptAbort&) {
    } catch (const std::exception&) {
        // An error after a Stop request is the engine's answer to the cancel question, so it is
        // swallowed; any other error propagates after TEnd's cleanup.
        if (!FStopAsked)
            throw; // else the run ended at the cancel question because of Stop
    }
}

// FPending starts as Stop, so a loop that ends without Command setting it stops the run.
TScriptDebugCommand TScriptDebugger::WaitForCommand() {
    QEventLoop Loop;
    FLoop = &Loop;
    FPending = TScriptDebugCommand::Stop;
    Loop.exec();
    FLoop = nullptr;
    return FPending;
}

// A Stop during an unpaused run only raises the flag the cancel question reads. While paused, a
// command is stored and the nested loop quits. In any other state the call does nothing.
void TScriptDebugger::Command(TScriptDebugCommand Command) {
    if (FRunning && !FPaused && Command == TScriptDebugCommand::Stop) {
        FStopAsked = true;
        return;
    }
    if (!FPaused || !FLoop)
        return;
    FPending = Command;
    FLoop->quit();
}

// Values exist only while paused. Any evaluation error gives empty text, so a bad watch shows
// blank instead of ending the pause.
QString TScriptDebugger::WatchText(const QString& Expression) const {
    if (!FPaused || !FEngine)
        return {};
    try {
        std::optional<std::string> Text =
            ScriptWatchText(FEngine->Evaluate(Utf8ToWin1252(Expression.toStdString())));
        return Text ? QString::fromStdString(Win1252ToUtf8(*Text)) : QString();
    } catch (const std::exception&) {
        return {};
    }
}

// For example, a watch text of "3" gives "value = 3"; an empty one gives no hint.
QString TScriptDebugger::Hint(const QString& Name) const {
    const QString Text = WatchText(Name);
    return Text.isEmpty() ? QString() : QStringLiteral("value = ") + Text;
}
