/*
 * A Pascal-highlighted plain-text editor with a line-number strip that the editor paints and whose
 * clicks toggle breakpoints. The error line, paused line and error marks are kept as state, and
 * every change rebuilds all extra selections in UpdateSelections. Ctrl+Space completion asks
 * FCompletionSource for names, and tooltip events show FHintSource values while paused. Find and
 * replace dialogs and helpers, plus a reader of the X11 lock indicators, complete the file.
 */
#include "devtools/ui/unitScriptEditor.h"

#include "ui/unitPascalHighlighter.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The strip left of the text with the line numbers and breakpoint dots.
class TLineNumberArea : public QWidget {
public:
    // The strip's width always follows LineNumberAreaWidth, so it grows with the line count.
    explicit TLineNumberArea(TScriptEditor* Editor) : QWidget(Editor), FEditor(Editor) {}
    QSize sizeHint() const override { return {FEditor->LineNumberAreaWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* Event) override { FEditor->PaintLineNumbers(Event); }
    // Only the click's height counts (x is set to 0), so a click anywhere across the strip toggles
    // the breakpoint of the line at that height.
    void mousePressEvent(QMouseEvent* Event) override {
        QTextCursor Cursor = FEditor->cursorForPosition(QPoint(0, Event->position().toPoint().y()));
        FEditor->ToggleBreakpoint(Cursor.blockNumber());
    }

private:
    TScriptEditor* FEditor;
};

// Letters, digits and underscore make up a name, for both completion and hints.
bool IsNameChar(QChar C) {
    return C.isLetterOrNumber() || C == '_';
}

QTextDocument::FindFlags FindFlags(bool MatchCase) {
    return MatchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
}

} // namespace

// The reader is a function-local static returned by reference, so assigning through the reference
// changes the reader for every later caller.
TLockStateReader& LockStateReader() {
    static TLockStateReader Reader = &ReadX11LockStates;
    return Reader;
}

// The viewport's left margin is kept equal to the strip's width. It is recomputed whenever the
// block count changes, because the width grows with the number of digits.
TScriptEditor::TScriptEditor(QWidget* Parent)
    : QPlainTextEdit(Parent), FHighlighter(new TPascalHighlighter(document())),
      FNumberArea(new TLineNumberArea(this)), FCompleter(new QCompleter(this)),
      FCompletionModel(new QStringListModel(this)) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont Font(QStringLiteral("DejaVu Sans Mono"));
    Font.setStyleHint(QFont::Monospace);
    setFont(Font);
    FCompleter->setModel(FCompletionModel);
    FCompleter->setWidget(this);
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    FCompleter->setCompletionMode(QCompleter::PopupCompletion);
    connect(FCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            &TScriptEditor::InsertCompletion);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(LineNumberAreaWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &TScriptEditor::UpdateNumberArea);
    setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
}

TScriptEditor::~TScriptEditor() = default;

// An empty document still has one empty block, which is returned as no lines at all.
QStringList TScriptEditor::Lines() const {
    QStringList Result;
    for (QTextBlock Block = document()->begin(); Block.isValid(); Block = Block.next())
        Result << Block.text();
    if (Result.size() == 1 && Result[0].isEmpty())
        Result.clear();
    return Result;
}

// FSettingText is true only during this setPlainText call, marking the change as not made by the
// user.
void TScriptEditor::SetLinesQuietly(const QStringList& Lines) {
    FSettingText = true;
    setPlainText(Lines.join('\n'));
    FSettingText = false;
}

void TScriptEditor::AddErrorMark(const TEditorMark& Mark) {
    FMarks.push_back(Mark);
    UpdateSelections();
}

void TScriptEditor::ClearErrorMarks() {
    FMarks.clear();
    FErrorLine = -1;
    UpdateSelections();
}

void TScriptEditor::SetErrorLine(int Line) {
    FErrorLine = Line;
    UpdateSelections();
}

void TScriptEditor::SetPausedLine(int Line) {
    FPausedLine = Line;
    UpdateSelections();
    if (Line >= 0)
        MoveCaret(Line, 0);
}

// Highlighting is rebuilt from scratch on each call: the error line in pink, the paused line in
// blue, then each mark underlined. Lines past the document's end are skipped.
void TScriptEditor::UpdateSelections() {
    QList<QTextEdit::ExtraSelection> Selections;
    auto LineSelection = [&](int Line, const QColor& Colour) {
        QTextBlock Block = document()->findBlockByNumber(Line);
        if (!Block.isValid())
            return;
        QTextEdit::ExtraSelection Selection;
        Selection.format.setBackground(Colour);
        Selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        Selection.cursor = QTextCursor(Block);
        Selections << Selection;
    };
    if (FErrorLine >= 0)
        LineSelection(FErrorLine, QColor(255, 200, 200));
    if (FPausedLine >= 0)
        LineSelection(FPausedLine, QColor(160, 200, 255));
    for (const TEditorMark& Mark : FMarks) {
        QTextBlock Block = document()->findBlockByNumber(Mark.Line);
        if (!Block.isValid())
            continue;
        QTextEdit::ExtraSelection Selection;
        Selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        Selection.format.setUnderlineColor(Qt::red);
        Selection.format.setBackground(QColor(255, 230, 230));
        QTextCursor Cursor(Block);
        // Start and end are clipped to the line. For example, in "abc", Column 5 with Length 3
        // gives Start 3 and End 3, an empty mark at the end of the line.
        const int Start = std::min(Mark.Column, static_cast<int>(Block.text().size()));
        Cursor.setPosition(Block.position() + Start);
        Cursor.setPosition(Block.position() +
                               std::min(Start + Mark.Length, static_cast<int>(Block.text().size())),
                           QTextCursor::KeepAnchor);
        Selection.cursor = Cursor;
        Selections << Selection;
    }
    setExtraSelections(Selections);
}

void TScriptEditor::MoveCaret(int Line, int Column) {
    QTextBlock Block = document()->findBlockByNumber(std::max(Line, 0));
    if (!Block.isValid())
        Block = document()->lastBlock();
    QTextCursor Cursor(Block);
    Cursor.setPosition(Block.position() + std::clamp(Column, 0, static_cast<int>(Block.text().size())));
    setTextCursor(Cursor);
    ensureCursorVisible();
}

// Both values are kept at least 1, so a tiny viewport or odd metrics never give zero. For example,
// 300 px of viewport at 15 px spacing gives 20.
int TScriptEditor::VisibleLineCount() const {
    const int LineHeight = std::max(1, fontMetrics().lineSpacing());
    return std::max(1, viewport()->height() / LineHeight);
}

void TScriptEditor::CentreLine(int Line) {
    verticalScrollBar()->setValue(std::max(0, Line - VisibleLineCount() / 2 - 1));
}

// Out-of-range lines are ignored. When remove finds no breakpoint on the line, one is inserted, so
// each call flips that block's state.
void TScriptEditor::ToggleBreakpoint(int Line) {
    if (Line < 0 || Line >= blockCount())
        return;
    if (!FBreakpoints.remove(Line))
        FBreakpoints.insert(Line);
    FNumberArea->update();
    emit BreakpointsChanged();
}

// The width is the count of digits in the block count plus two spare digit widths, plus 8 px. For
// example, 150 lines give 3 digits, so 8 + 5 digit widths.
int TScriptEditor::LineNumberAreaWidth() const {
    int Digits = 1;
    for (int Max = std::max(1, blockCount()); Max >= 10; Max /= 10)
        ++Digits;
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * (Digits + 2);
}

// On a scroll, the strip moves by the same offset; otherwise only the band that changed is
// repainted.
void TScriptEditor::UpdateNumberArea(const QRect& Rect, int Dy) {
    if (Dy != 0)
        FNumberArea->scroll(0, Dy);
    else
        FNumberArea->update(0, Rect.y(), FNumberArea->width(), Rect.height());
}

// The strip is placed over the left margin that setViewportMargins reserved.
void TScriptEditor::resizeEvent(QResizeEvent* Event) {
    QPlainTextEdit::resizeEvent(Event);
    const QRect Area = contentsRect();
    FNumberArea->setGeometry(QRect(Area.left(), Area.top(), LineNumberAreaWidth(), Area.height()));
}

// Walks blocks from the first visible one, tracking each block's top and bottom in viewport
// coordinates, and stops once below the rect being painted.
void TScriptEditor::PaintLineNumbers(QPaintEvent* Event) {
    QPainter Painter(FNumberArea);
    Painter.fillRect(Event->rect(), QColor(240, 240, 240));
    QTextBlock Block = firstVisibleBlock();
    int Top = qRound(blockBoundingGeometry(Block).translated(contentOffset()).top());
    int Bottom = Top + qRound(blockBoundingRect(Block).height());
    const int Height = fontMetrics().height();
    while (Block.isValid() && Top <= Event->rect().bottom()) {
        if (Block.isVisible() && Bottom >= Event->rect().top()) {
            const int Number = Block.blockNumber();
            if (FBreakpoints.contains(Number)) {
                Painter.setBrush(QColor(200, 0, 0));
                Painter.setPen(Qt::NoPen);
                // The 9 px dot is centred on the line's font height; the paused line's number is
                // then drawn in blue.
                Painter.drawEllipse(QRect(3, Top + (Height - 9) / 2, 9, 9));
            }
            Painter.setPen(Number == FPausedLine ? Qt::blue : Qt::darkGray);
            Painter.drawText(0, Top, FNumberArea->width() - 4, Height, Qt::AlignRight,
                             QString::number(Number + 1));
        }
        Block = Block.next();
        Top = Bottom;
        Bottom = Top + qRound(blockBoundingRect(Block).height());
    }
}

void TScriptEditor::keyPressEvent(QKeyEvent* Event) {
    // While the completion popup is open, Enter, Return, Escape and Tab are ignored here, so
    // QCompleter's popup handles them.
    if (FCompleter->popup()->isVisible()) {
        switch (Event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
            Event->ignore();
            return;
        default:
            break;
        }
    }
    // Only a bare Insert toggles overwrite mode. Ctrl+Space opens completion even with other
    // modifiers held.
    if (Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        emit OverwriteToggled(overwriteMode());
        return;
    }
    if (Event->key() == Qt::Key_Space && (Event->modifiers() & Qt::ControlModifier)) {
        Complete();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

// The name left of the caret is the prefix. If a dot precedes it, the name before the dot becomes
// Object; otherwise Object is empty. For example, "Order.Cu" with the caret at the end gives
// Object "Order" and prefix "Cu".
void TScriptEditor::Complete() {
    if (!FCompletionSource)
        return;
    QTextCursor Cursor = textCursor();
    const QString Line = Cursor.block().text();
    int End = Cursor.positionInBlock();
    int Start = End;
    while (Start > 0 && IsNameChar(Line[Start - 1]))
        --Start;
    QString Object;
    if (Start > 0 && Line[Start - 1] == '.') {
        int ObjectStart = Start - 1;
        while (ObjectStart > 0 && IsNameChar(Line[ObjectStart - 1]))
            --ObjectStart;
        Object = Line.mid(ObjectStart, Start - 1 - ObjectStart);
    }
    QStringList Names = FCompletionSource(Object);
    Names.sort(Qt::CaseInsensitive);
    FCompletionModel->setStringList(Names);
    FCompleter->setCompletionPrefix(Line.mid(Start, End - Start));
    QRect Rect = cursorRect();
    // The popup is as wide as its longest entry plus a scroll bar.
    Rect.setWidth(FCompleter->popup()->sizeHintForColumn(0) +
                  FCompleter->popup()->verticalScrollBar()->sizeHint().width());
    FCompleter->complete(Rect);
}

// Selects the typed prefix left of the caret and replaces it with the whole choice. For example,
// "cu" and "Customer" give "Customer", with the list's case.
void TScriptEditor::InsertCompletion(const QString& Completion) {
    QTextCursor Cursor = textCursor();
    const int Typed = static_cast<int>(FCompleter->completionPrefix().size());
    Cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, Typed);
    Cursor.insertText(Completion);
    setTextCursor(Cursor);
}

// The name stretches left over name characters and dots, and right over name characters only. Over
// "Order" in "Order.Customer" this gives "Order"; over "Customer" it gives "Order.Customer". A
// leading dot is dropped, and a name starting with a digit gives nothing.
QString TScriptEditor::NameAt(const QPoint& Position) const {
    QTextCursor Cursor = cursorForPosition(Position);
    const QString Line = Cursor.block().text();
    int At = Cursor.positionInBlock();
    // The character under the mouse is the one right of the cursor position, or left of it at a name's end.
    if (At >= Line.size() || !IsNameChar(Line[At])) {
        if (At > 0 && IsNameChar(Line[At - 1]))
            --At;
        else
            return {};
    }
    int Start = At, End = At;
    while (Start > 0 && (IsNameChar(Line[Start - 1]) || Line[Start - 1] == '.'))
        --Start;
    while (End < Line.size() && IsNameChar(Line[End]))
        ++End;
    QString Name = Line.mid(Start, End - Start);
    while (Name.startsWith('.'))
        Name.remove(0, 1);
    if (Name.isEmpty() || Name[0].isDigit())
        return {};
    return Name;
}

// Hints exist only while a line is paused, which is the only time the debugger can evaluate.
QString TScriptEditor::HintAt(const QPoint& Position) const {
    if (FPausedLine < 0 || !FHintSource)
        return {};
    const QString Name = NameAt(Position);
    return Name.isEmpty() ? QString() : FHintSource(Name);
}

// Every tooltip event is consumed. An empty hint hides any shown tooltip, so the default tooltip
// never appears.
bool TScriptEditor::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        const QString Hint = HintAt(Help->pos());
        if (Hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Help->globalPos(), Hint, viewport());
        return true;
    }
    return QPlainTextEdit::viewportEvent(Event);
}

// Text prefills the search field, and the OK button reads "Find".
TScriptFindDialog::TScriptFindDialog(QWidget* Parent, const QString& Text)
    : QDialog(Parent), FFind(new QLineEdit(Text, this)), FCase(new QCheckBox(tr("Match case"), this)) {
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(tr("Find"));
    auto* Form = new QFormLayout;
    Form->addRow(tr("Text to find:"), FFind);
    Form->addRow(QString(), FCase);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(tr("Find"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
}

TScriptReplaceDialog::TScriptReplaceDialog(QWidget* Parent, const QString& Text)
    : QDialog(Parent), FFind(new QLineEdit(Text, this)), FReplace(new QLineEdit(this)),
      FCase(new QCheckBox(tr("Match case"), this)), FAll(new QCheckBox(tr("Replace all"), this)) {
    setObjectName(QStringLiteral("dlgReplace"));
    setWindowTitle(tr("Replace"));
    auto* Form = new QFormLayout;
    Form->addRow(tr("Text to find:"), FFind);
    Form->addRow(tr("Replace with:"), FReplace);
    Form->addRow(QString(), FCase);
    Form->addRow(QString(), FAll);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(tr("Replace"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
}

// Searches forward from the caret first. If nothing lies after it, the search wraps to the
// document's start once. A match becomes the selection; empty text finds nothing.
bool FindInEditor(QPlainTextEdit& Editor, const QString& Text, bool MatchCase) {
    if (Text.isEmpty())
        return false;
    if (Editor.find(Text, FindFlags(MatchCase)))
        return true;
    QTextCursor Start = Editor.textCursor();
    Start.movePosition(QTextCursor::Start);
    QTextCursor Found = Editor.document()->find(Text, Start, FindFlags(MatchCase));
    if (Found.isNull())
        return false;
    Editor.setTextCursor(Found);
    return true;
}

// All changes sit inside one edit block, so they undo as one step. With All, the search starts at
// the document's start and goes on after each inserted text, so a replacement that contains Text
// is not matched again. For example, "aa" with a → ab gives "abab" and returns 2. Without All, the
// first match from the caret, or else from the start, is replaced once.
int ReplaceInEditor(QPlainTextEdit& Editor, const QString& Text, const QString& Replacement, bool MatchCase,
                    bool All) {
    if (Text.isEmpty())
        return 0;
    int Count = 0;
    QTextCursor Cursor(Editor.document());
    Cursor.beginEditBlock();
    QTextCursor Found = Editor.document()->find(
        Text, All ? QTextCursor(Editor.document()) : Editor.textCursor(), FindFlags(MatchCase));
    if (!All && Found.isNull())
        Found = Editor.document()->find(Text, QTextCursor(Editor.document()), FindFlags(MatchCase));
    while (!Found.isNull()) {
        Found.insertText(Replacement);
        ++Count;
        Editor.setTextCursor(Found);
        if (!All)
            break;
        Found = Editor.document()->find(Text, Found, FindFlags(MatchCase));
    }
    Cursor.endEditBlock();
    return Count;
}

// The X keyboard extension's indicators; X11's headers come last, for their macros clash with Qt's names.
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>

// Returns Num, Caps and Scroll Lock in that order. All stay false when built without xcb, when not
// running on xcb, or when there is no display. An indicator the server doesn't know (atom 0) also
// stays false.
TLockStates ReadX11LockStates() {
    TLockStates States{false, false, false};
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return States;
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* XDisplay = X11 ? X11->display() : nullptr;
    if (!XDisplay)
        return States;
    const char* const Names[] = {"Num Lock", "Caps Lock", "Scroll Lock"};
    for (std::size_t I = 0; I < States.size(); ++I) {
        Atom Indicator = XInternAtom(XDisplay, Names[I], True);
        int On = 0;
        if (Indicator != 0 && XkbGetNamedIndicator(XDisplay, Indicator, nullptr, &On, nullptr, nullptr))
            States[I] = On != 0;
    }
#endif
    return States;
}
