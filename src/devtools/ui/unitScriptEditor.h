// The script editor of the rule dialogs: line numbers with breakpoints, Pascal colouring, error marks, the
// paused line, overwrite mode, completion, value hints and the find and replace dialogs.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QCompleter;
class QLineEdit;
class QStringListModel;
class TPascalHighlighter;

//! A mark of an error in the editor: line and column from 0, characters to mark.
struct TEditorMark {
    int Line = 0;
    int Column = 0;
    int Length = 0;
};

//! The states of Num Lock, Caps Lock and Scroll Lock.
using TLockStates = std::array<bool, 3>;
//! Reads the keyboard's lock states; none are on where the platform cannot tell.
using TLockStateReader = std::function<TLockStates()>;
//! The reader the editors' status bars use: the X keyboard extension on xcb, else all off.
TLockStateReader& LockStateReader();
//! Reads the lock states from the X server when the platform is xcb; all off elsewhere.
TLockStates ReadX11LockStates();

//! The script editor widget both rule dialogs use.
class TScriptEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    //! Gives the names to complete after Object and "." (Object empty: the names usable anywhere).
    using TCompletionSource = std::function<QStringList(const QString& Object)>;
    //! Gives the hint of a name or dotted name while paused; empty for none.
    using THintSource = std::function<QString(const QString& Name)>;

    explicit TScriptEditor(QWidget* Parent = nullptr);
    ~TScriptEditor() override;

    //! The highlighter colouring the text.
    TPascalHighlighter& Highlighter() const { return *FHighlighter; }
    //! The text's lines.
    QStringList Lines() const;
    //! Replaces the text without a change of the user (the undo history is kept apart).
    void SetLinesQuietly(const QStringList& Lines);
    //! True while the text is being set by the program, not typed.
    bool SettingText() const { return FSettingText; }

    //! Adds one error mark.
    void AddErrorMark(const TEditorMark& Mark);
    //! Removes every error mark and the highlighted error line.
    void ClearErrorMarks();
    //! Highlights a whole line as an error (from 0; -1 for none).
    void SetErrorLine(int Line);
    //! Highlights the line where a run is paused (from 0; -1 for none).
    void SetPausedLine(int Line);
    //! The paused line (from 0), -1 when none.
    int PausedLine() const { return FPausedLine; }
    //! Moves the caret to Line and Column (both from 0) and shows it.
    void MoveCaret(int Line, int Column);
    //! Scrolls so that Line (from 0) is in the middle of the visible lines.
    void CentreLine(int Line);
    //! The number of lines visible at once.
    int VisibleLineCount() const;

    //! Toggles a breakpoint on Line (from 0).
    void ToggleBreakpoint(int Line);
    //! The lines (from 0) that have breakpoints.
    const QSet<int>& Breakpoints() const { return FBreakpoints; }

    //! Sets where completion lists come from.
    void SetCompletionSource(TCompletionSource Source) { FCompletionSource = std::move(Source); }
    //! Lists the completions at the caret (Ctrl+Space).
    void Complete();
    //! The completer (for tests: its model holds the list shown).
    QCompleter& Completer() const { return *FCompleter; }
    //! Sets where value hints come from.
    void SetHintSource(THintSource Source) { FHintSource = std::move(Source); }
    //! The name or dotted name at a position of the viewport, or empty.
    QString NameAt(const QPoint& Position) const;
    //! The hint shown for the name at a position of the viewport (empty: none).
    QString HintAt(const QPoint& Position) const;

    //! Paints the line numbers and breakpoints (called by the number area).
    void PaintLineNumbers(QPaintEvent* Event);
    //! The width of the number area.
    int LineNumberAreaWidth() const;

signals:
    //! The overwrite mode changed (Insert toggles it).
    void OverwriteToggled(bool Overwrite);
    //! The breakpoints changed.
    void BreakpointsChanged();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

private:
    void UpdateSelections();
    void UpdateNumberArea(const QRect& Rect, int Dy);
    void InsertCompletion(const QString& Completion);

    TPascalHighlighter* FHighlighter;
    QWidget* FNumberArea;
    QCompleter* FCompleter;
    QStringListModel* FCompletionModel;
    TCompletionSource FCompletionSource;
    THintSource FHintSource;
    std::vector<TEditorMark> FMarks;
    int FErrorLine = -1;
    int FPausedLine = -1;
    QSet<int> FBreakpoints;
    bool FSettingText = false;
};

//! The find dialog: the text, match case; "Find" accepts.
class TScriptFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TScriptFindDialog(QWidget* Parent, const QString& Text);
    QLineEdit& FindEdit() const { return *FFind; }
    QCheckBox& MatchCase() const { return *FCase; }

private:
    QLineEdit* FFind;
    QCheckBox* FCase;
};

//! The replace dialog: the text, its replacement, match case, replace all; "Replace" accepts.
class TScriptReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TScriptReplaceDialog(QWidget* Parent, const QString& Text);
    QLineEdit& FindEdit() const { return *FFind; }
    QLineEdit& ReplaceEdit() const { return *FReplace; }
    QCheckBox& MatchCase() const { return *FCase; }
    QCheckBox& ReplaceAll() const { return *FAll; }

private:
    QLineEdit* FFind;
    QLineEdit* FReplace;
    QCheckBox* FCase;
    QCheckBox* FAll;
};

//! Finds Text after the caret (then from the start); selects it. False when not found.
bool FindInEditor(QPlainTextEdit& Editor, const QString& Text, bool MatchCase);
//! Replaces the next match (or all of them) by Replacement; the number replaced.
int ReplaceInEditor(QPlainTextEdit& Editor, const QString& Text, const QString& Replacement, bool MatchCase,
                    bool All);
