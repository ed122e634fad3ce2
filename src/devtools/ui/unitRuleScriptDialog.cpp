/*
 * Hosts a script editor, a message list and a debugger in a dialog with a toolbar of actions and a
 * status bar of panels. Initialise must be called with an engine before completion or debugging do
 * anything; it installs the compile-error handler and fills the text. Actions are created through
 * AddAction and found again by caption through Action, which UpdateDebugActions uses to enable
 * them from the debugger's state. The message list and FErrors are kept index-aligned, so a
 * double-clicked message can locate its error. Closing during a run only requests a stop, and the
 * dialog closes after Debug returns.
 */
#include "devtools/ui/unitRuleScriptDialog.h"

#include "foundation/unitTextCodec.h"
#include "script/ScriptEngine.h"
#include "ui/unitGuarded.h"
#include "ui/unitUserPrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

// Status panels: 0 shows the caret position, 1 insert or overwrite mode, 2 a short-lived saved
// message, and 3 onwards the lock-key states.
TRuleScriptDialog::TRuleScriptDialog(QWidget* Parent, const QString& Title)
    : QDialog(Parent), FEditor(new TScriptEditor(this)), FMessages(new QListWidget(this)),
      FToolBar(new QToolBar(this)), FStatusBar(new QStatusBar(this)), FDebugger(new TScriptDebugger(this)) {
    setWindowTitle(Title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 650);

    // FShownLines is updated only after a successful save, so a later ReloadText sees no unsaved
    // changes.
    AddAction(QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (SaveText())
            FShownLines = TextLines();
    });
    AddAction(QStringLiteral("Re&load"), {}, [this] { ReloadText(); });
    AddAction(QStringLiteral("&Print"), {}, [this] { PrintText(); });
    FToolBar->addSeparator();
    // Seeds the find dialog with the current selection; a cancelled dialog searches nothing.
    AddAction(QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        TScriptFindDialog Dialog(this, FEditor->textCursor().selectedText());
        if (Prompter().RunModal(Dialog) != QDialog::Accepted)
            return;
        if (!FindInEditor(*FEditor, Dialog.FindEdit().text(), Dialog.MatchCase().isChecked()))
            Prompter().Information(QStringLiteral("Text not found"));
    });
    AddAction(QStringLiteral("&Replace"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        TScriptReplaceDialog Dialog(this, FEditor->textCursor().selectedText());
        if (Prompter().RunModal(Dialog) != QDialog::Accepted)
            return;
        // Zero replacements from ReplaceInEditor is reported as not found.
        if (ReplaceInEditor(*FEditor, Dialog.FindEdit().text(), Dialog.ReplaceEdit().text(),
                            Dialog.MatchCase().isChecked(), Dialog.ReplaceAll().isChecked()) == 0)
            Prompter().Information(QStringLiteral("Text not found"));
    });
    FToolBar->addSeparator();
    AddAction(QStringLiteral("Cut"), QKeySequence::Cut, [this] { FEditor->cut(); });
    AddAction(QStringLiteral("Copy"), QKeySequence::Copy, [this] { FEditor->copy(); });
    AddAction(QStringLiteral("Paste"), QKeySequence::Paste, [this] { FEditor->paste(); });
    AddAction(QStringLiteral("Undo"), QKeySequence::Undo, [this] { FEditor->undo(); });
    AddAction(QStringLiteral("Redo"), QKeySequence::Redo, [this] { FEditor->redo(); });
    FToolBar->addSeparator();
    AddAction(QStringLiteral("Run"), QKeySequence(Qt::Key_F9), [this] { RunCheck(); });
    FToolBar->addSeparator();
    AddAction(QStringLiteral("Trace Into"), QKeySequence(Qt::Key_F7),
              [this] { Debug(TScriptDebugCommand::TraceInto); });
    AddAction(QStringLiteral("Step Over"), QKeySequence(Qt::Key_F8),
              [this] { Debug(TScriptDebugCommand::StepOver); });
    AddAction(QStringLiteral("Continue"), {}, [this] { Debug(TScriptDebugCommand::Continue); });
    AddAction(QStringLiteral("Stop"), {}, [this] { Debug(TScriptDebugCommand::Stop); });
    // Toggles the breakpoint on the 0-based block that holds the caret.
    AddAction(QStringLiteral("Toggle Breakpoint"), QKeySequence(Qt::Key_F5),
              [this] { FEditor->ToggleBreakpoint(FEditor->textCursor().blockNumber()); });
    // Blank or cancelled input adds nothing. Otherwise the trimmed expression is added, every
    // watch is re-evaluated through the debugger, and the list is shown.
    AddAction(QStringLiteral("Add Watch..."), QKeySequence(Qt::CTRL | Qt::Key_F5), [this] {
        std::optional<QString> Expression =
            Prompter().InputText(QStringLiteral("Add Watch"), QStringLiteral("Expression:"), QString());
        if (!Expression || Expression->trimmed().isEmpty())
            return;
        FDebugger->Watches().AddWatch(Expression->trimmed());
        FDebugger->Watches().Refresh([this](const QString& Text) { return FDebugger->WatchText(Text); });
        FDebugger->Watches().show();
    });

    FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu lists every action added through AddAction, in the order they were added.
    connect(FEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        QMenu Menu(this);
        for (QAction* A : FActions)
            Menu.addAction(A);
        Menu.exec(FEditor->mapToGlobal(At));
    });
    FEditor->SetCompletionSource([this](const QString& Object) { return Completions(Object); });
    FEditor->SetHintSource([this](const QString& Name) { return FDebugger->Hint(Name); });
    // Text the editor sets quietly does not mark the script as modified; only other changes set
    // FModified, which done() checks.
    connect(FEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!FEditor->SettingText())
            FModified = true;
    });
    connect(FEditor, &QPlainTextEdit::cursorPositionChanged, this, &TRuleScriptDialog::UpdateCaretPanel);
    connect(FEditor, &TScriptEditor::OverwriteToggled, this, [this](bool Overwrite) {
        FPanels[1]->setText(Overwrite ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
    });
    connect(FMessages, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { ShowMessageError(FMessages->row(Item)); });
    // Each debugger state change updates the paused-line marker and the enabled actions; -1 clears
    // the marker.
    connect(FDebugger, &TScriptDebugger::PausedAt, this, [this](int Line) {
        FEditor->SetPausedLine(Line);
        UpdateDebugActions();
    });
    connect(FDebugger, &TScriptDebugger::Started, this, &TRuleScriptDialog::UpdateDebugActions);
    connect(FDebugger, &TScriptDebugger::Resumed, this, [this] {
        FEditor->SetPausedLine(-1);
        UpdateDebugActions();
    });
    connect(FDebugger, &TScriptDebugger::Finished, this, [this] {
        FEditor->SetPausedLine(-1);
        UpdateDebugActions();
    });

    // Panel 2 gets a wider minimum and takes the status bar's stretch.
    for (std::size_t I = 0; I < FPanels.size(); ++I) {
        FPanels[I] = new QLabel(this);
        FPanels[I]->setMinimumWidth(I == 2 ? 160 : 70);
        FStatusBar->addWidget(FPanels[I], I == 2 ? 1 : 0);
    }
    FPanels[1]->setText(QStringLiteral("Insert"));
    // The saved message in panel 2 clears two seconds after ShowSavedMessage, and the lock states
    // are polled every 200 ms.
    FSavedTimer.setSingleShot(true);
    FSavedTimer.setInterval(2000);
    connect(&FSavedTimer, &QTimer::timeout, this, [this] { FPanels[2]->clear(); });
    FLockTimer.setInterval(200);
    connect(&FLockTimer, &QTimer::timeout, this, &TRuleScriptDialog::RefreshLockStates);
    FLockTimer.start();

    auto* Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->addWidget(FEditor);
    Splitter->addWidget(FMessages);
    Splitter->setStretchFactor(0, 4);
    Splitter->setStretchFactor(1, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(FToolBar);
    Layout->addWidget(Splitter, 1);
    Layout->addWidget(FStatusBar);
    // Run once at the end so the panels and actions show the initial state before any signal
    // fires.
    UpdateDebugActions();
    UpdateCaretPanel();
    RefreshLockStates();
}

TRuleScriptDialog::~TRuleScriptDialog() {
    // The children outlive this part of the dialog: nothing they signal while being taken apart may reach it.
    FEditor->disconnect(this);
    FMessages->disconnect(this);
    FDebugger->disconnect(this);
}

// Each action is added to the dialog, so its shortcut works with focus anywhere inside it. It is
// also added to the toolbar and to FActions for the context menu, and its handler runs inside
// Guarded.
QAction* TRuleScriptDialog::AddAction(const QString& Text, const QKeySequence& Key,
                                      const std::function<void()>& Handler) {
    auto* A = new QAction(Text, this);
    A->setShortcut(Key);
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(A, &QAction::triggered, this, [Handler] { Guarded(Handler); });
    addAction(A);
    FToolBar->addAction(A);
    FActions.push_back(A);
    return A;
}

// Compares the editor's current lines with FShownLines, the lines last filled or saved, and a
// failed save stops the reload. Error marks are cleared afterwards, since their lines may no
// longer match the text.
void TRuleScriptDialog::ReloadText() {
    if (TextLines() != FShownLines) {
        switch (Prompter().AskSaveChanges(
            QStringLiteral("The text has changes that are not saved. Save them before reloading?"))) {
        case TUserPrompter::TSaveChanges::Cancel:
            return;
        case TUserPrompter::TSaveChanges::Save:
            if (!SaveText())
                return;
            break;
        case TUserPrompter::TSaveChanges::Discard:
            break;
        }
    }
    FillText();
    FEditor->ClearErrorMarks();
}

// Matches captions with ampersand mnemonics removed, so "Re&load" is found as "Reload". Returns
// the first matching child action, or null.
QAction* TRuleScriptDialog::Action(const QString& Name) const {
    for (QAction* A : findChildren<QAction*>())
        if (QString(A->text()).remove('&') == Name)
            return A;
    return nullptr;
}

// FModified is reset after FillText so a freshly filled text counts as unmodified.
void TRuleScriptDialog::Initialise(TScriptEngine& Engine) {
    FEngine = &Engine;
    InstallSimpleHandler();
    FillText();
    FModified = false;
}

void TRuleScriptDialog::InstallSimpleHandler(std::function<int(int)> Map) {
    FEngine->OnCompileError = [this, Map](const std::string& Message, int Line, int Col, bool& Raise) {
        const int EditorLine = Map ? Map(Line) : Line;
        AddMessage(QStringLiteral("Error at line %1: %2")
                       .arg(EditorLine)
                       .arg(QString::fromStdString(Win1252ToUtf8(Message))));
        FEditor->SetErrorLine(EditorLine - 1);
        FEditor->MoveCaret(EditorLine - 1, Col - 1);
        Raise = false;
    };
}

void TRuleScriptDialog::AddToolBarAction(QAction* Action) {
    FToolBar->addSeparator();
    FToolBar->addAction(Action);
}

void TRuleScriptDialog::ShowSavedMessage(const QString& Text) {
    FPanels[2]->setText(Text);
    FSavedTimer.start();
}

// Editor lines are converted from UTF-8 to Windows-1252, so they compare with FShownLines in the
// same encoding.
std::vector<std::string> TRuleScriptDialog::TextLines() const {
    std::vector<std::string> Lines;
    for (const QString& Line : FEditor->Lines())
        Lines.push_back(Utf8ToWin1252(Line.toStdString()));
    return Lines;
}

// Sets the text without marking it modified. FShownLines is read back from the editor so it
// matches what TextLines reports later.
void TRuleScriptDialog::SetTextLines(const std::vector<std::string>& Lines) {
    QStringList Text;
    for (const std::string& Line : Lines)
        Text << QString::fromStdString(Win1252ToUtf8(Line));
    FEditor->SetLinesQuietly(Text);
    FShownLines = TextLines();
}

// FErrors is resized to the message count before the error is stored, which keeps it index-aligned
// with the list; a message without an error gets an empty entry.
void TRuleScriptDialog::AddMessage(const QString& Text, std::optional<TListedError> Error) {
    FMessages->addItem(Text);
    FErrors.resize(static_cast<std::size_t>(FMessages->count()));
    FErrors.back() = Error;
}

// Error.Line is 1-based. The view scrolls horizontally to ten characters left of the column,
// measured in widths of 'x', so column 25 with an 8-pixel 'x' scrolls to 120 pixels.
void TRuleScriptDialog::ShowMessageError(int Row) {
    if (Row < 0 || Row >= static_cast<int>(FErrors.size()) || !FErrors[static_cast<std::size_t>(Row)])
        return;
    const TListedError& Error = *FErrors[static_cast<std::size_t>(Row)];
    if (Error.Line >= 0) {
        FEditor->CentreLine(Error.Line - 1);
        FEditor->MoveCaret(Error.Line - 1, 0);
    }
    if (Error.Column >= 0) {
        FEditor->horizontalScrollBar()->setValue(std::max(0, Error.Column - 10) *
                                                 FEditor->fontMetrics().horizontalAdvance(QLatin1Char('x')));
        FEditor->MoveCaret(Error.Line - 1, Error.Column);
    }
    MarkError(Error);
}

// With a column, one mark of Length characters, or 10 when Length is not positive, goes on that
// line. Without a column, Length whole lines are marked starting one after MarkerIndex, so
// MarkerIndex 4 and Length 2 mark blocks 5 and 6.
void TRuleScriptDialog::MarkError(const TListedError& Error) {
    if (Error.Column >= 0) {
        FEditor->AddErrorMark({Error.Line - 1, Error.Column, Error.Length > 0 ? Error.Length : 10});
    } else if (Error.Length > 0) {
        for (int I = 1; I <= Error.Length; ++I) {
            const int Line = Error.MarkerIndex + I;
            FEditor->AddErrorMark(
                {Line, 0, static_cast<int>(FEditor->document()->findBlockByNumber(Line).text().size())});
        }
    }
}

// Without a lock-state reader every lock panel is cleared. Otherwise panels 3 onwards show NUM,
// CAP and SCRL for the keys that are on.
void TRuleScriptDialog::RefreshLockStates() {
    const TLockStates States = LockStateReader() ? LockStateReader()() : TLockStates{false, false, false};
    static const char* const Names[] = {"NUM", "CAP", "SCRL"};
    for (std::size_t I = 0; I < States.size(); ++I)
        FPanels[3 + I]->setText(States[I] ? QString::fromLatin1(Names[I]) : QString());
}

void TRuleScriptDialog::UpdateCaretPanel() {
    const QTextCursor Cursor = FEditor->textCursor();
    // Shows the column, then the line, both 0-based; for example, 4:0 is the fifth character of
    // the first line.
    FPanels[0]->setText(QStringLiteral("%1:%2").arg(Cursor.positionInBlock()).arg(Cursor.blockNumber()));
}

// While paused the editor is read-only. Run, Reload and Replace are disabled while a script runs,
// Continue needs a pause, and Stop needs a run.
void TRuleScriptDialog::UpdateDebugActions() {
    const bool Paused = FDebugger->Paused();
    const bool Running = FDebugger->Running();
    FEditor->setReadOnly(Paused);
    for (const char* Name : {"Run", "Reload", "Replace"})
        if (QAction* A = Action(QString::fromLatin1(Name)))
            A->setEnabled(!Running);
    if (QAction* A = Action(QStringLiteral("Continue")))
        A->setEnabled(Paused);
    if (QAction* A = Action(QStringLiteral("Stop")))
        A->setEnabled(Running);
}

// With an object name, returns the member names of its registered class, or nothing if the object
// is unknown or has no class. With an empty name, returns every object name, constant and builtin.
// Without an engine nothing is offered.
QStringList TRuleScriptDialog::Completions(const QString& Object) const {
    QStringList Names;
    if (!FEngine)
        return Names;
    const TScriptRegistry& Registry = FEngine->Registry();
    if (!Object.isEmpty()) {
        const int Slot = Registry.FindObject(Object.toStdString());
        if (Slot >= 0 && Registry.ObjectClass(Slot))
            for (const std::string& Name : Registry.ObjectClass(Slot)->MemberNames())
                Names << QString::fromStdString(Name);
        return Names;
    }
    for (int Slot = 0; Slot < Registry.ObjectCount(); ++Slot)
        Names << QString::fromStdString(Registry.ObjectName(Slot));
    for (const std::string& Name : Registry.ConstantNames())
        Names << QString::fromStdString(Name);
    for (const std::string& Name : ScriptBuiltinNames())
        Names << QString::fromStdString(Name);
    return Names;
}

// While running, commands are forwarded only when paused, except Stop, which is always forwarded.
// When idle, only Trace Into or Step Over start a run: messages and marks are cleared and the
// source is compiled with errors mapped to editor lines. Editor breakpoints are then mapped to
// source lines, with non-positive results dropped, and the run starts.
void TRuleScriptDialog::Debug(TScriptDebugCommand Command) {
    if (FDebugger->Running()) {
        if (FDebugger->Paused() || Command == TScriptDebugCommand::Stop)
            FDebugger->Command(Command);
        return;
    }
    if (Command != TScriptDebugCommand::TraceInto && Command != TScriptDebugCommand::StepOver)
        return;
    std::optional<TDebugSource> Source = DebugSource();
    if (!Source || !FEngine)
        return;
    FEditor->ClearErrorMarks();
    FMessages->clear();
    FErrors.clear();
    // ToEditor gives 0-based editor lines here, so one is added for the 1-based handler.
    InstallSimpleHandler([Map = Source->ToEditor](int Line) { return Map(Line) + 1; });
    FEngine->SetSourceLines(Source->Lines);
    if (!FEngine->Compile())
        return;
    std::set<int> Breakpoints;
    for (int Line : FEditor->Breakpoints())
        if (const int SourceLine = Source->ToSource(Line); SourceLine > 0)
            Breakpoints.insert(SourceLine);
    try {
        FDebugger->Run(*FEngine, Command, Breakpoints, Source->ToEditor, [&] { Source->Run(*FEngine); });
    } catch (const std::exception& E) {
        const int EditorLine = Source->ToEditor(FEngine->CurrentLine()) + 1;
        AddMessage(QStringLiteral("Error at line %1: %2")
                       .arg(EditorLine)
                       .arg(QString::fromStdString(Win1252ToUtf8(E.what()))));
        FEditor->SetErrorLine(EditorLine - 1);
        FEditor->MoveCaret(EditorLine - 1, FEngine->CurrentCol() - 1);
    }
    // A close requested during the run is carried out from the event loop, after this call has
    // returned.
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        QMetaObject::invokeMethod(
            this, [this] { reject(); }, Qt::QueuedConnection);
    }
}

// A running script is stopped first and the close is left to Debug. A modified script closes only
// if SaveOnClose returns true, and the watch list is hidden before the dialog closes.
void TRuleScriptDialog::done(int Result) {
    if (FDebugger->Running()) {
        FCloseAfterRun = true;
        FDebugger->Command(TScriptDebugCommand::Stop);
        return;
    }
    if (FModified && !SaveOnClose())
        return;
    FDebugger->Watches().hide();
    QDialog::done(Result);
}
