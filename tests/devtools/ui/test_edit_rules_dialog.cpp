// The edit-rules editor on a small collection: what it writes and when, Run's listed errors and marks, a
// failed write on closing, a collection without a table, the status bar, completion and a debugger session.
#include "devtools_ui_support.h"

#include "devtools/ui/dialogEditRules.h"
#include "devtools/ui/unitTextReport.h"
#include "devtools/unitEditRulesText.h"
#include "foundation/unitXMLDataset.h"
#include "reportlayer/unitReportCanvas.h"
#include "reportlayer/unitReportLayout.h"
#include "script/ScriptEngine.h"
#include "ui/unitPascalHighlighter.h"

#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStringListModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>

using namespace devtest;
using valtest::TPrompt;
using valtest::TScriptedUserPrompter;

namespace {

// Editor lines of the fixture's text: rule 2's script marker and two of its statements.
constexpr int cRule2Marker = 20;
// Editor lines here and below count from 0, while Run's messages count from 1: an error on
// cAssignLine (27) is listed as "28: ...".
constexpr int cTwiceResultLine = 23; // "  Result := N * 2;"
constexpr int cAssignLine = 27;      // "  A := Twice(...);"

// Walks the table from First to Eof and collects one field's values as strings in record order; it
// leaves the table positioned at Eof.
std::vector<std::string> Column(TXMLDataset& Table, const char* Name) {
    std::vector<std::string> Values;
    for (Table.First(); !Table.Eof(); Table.Next())
        Values.push_back(Table.FieldByName(Name).AsString());
    return Values;
}

} // namespace

// Save updates the table in memory and the status bar only. The file is written when the dialog
// closes with changes, and closing without changes leaves both its bytes and its time untouched.
TEST(EditRulesDialog, WritesTheFileOnlyOnClosingWithChangesAndKeepsTextOrder) {
    TEditorFixture Fixture;
    const auto File = Fixture.File("EDEditRules.xml");
    const std::string Bytes = ReadFile(File);
    const auto Time = std::filesystem::last_write_time(File);
    {
        // Built in its own scope, so this first dialog is gone before the second is built on the
        // same collection.
        TdlgEditRules Dialog(nullptr, *Fixture.Collection);
        EXPECT_EQ(LineText(Dialog.Editor(), cRule2Marker), "{@@3 EDIT RULE}");
        Dialog.reject();
    }
    EXPECT_EQ(ReadFile(File), Bytes);
    EXPECT_EQ(std::filesystem::last_write_time(File), Time);

    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    // Swap the two rules' RUNORDERMINOR and change a script.
    TypeLine(Dialog.Editor(), 5, "RUNORDERMINOR=2");
    // Swapping the two rules' RUNORDERMINOR lines (index 5 for rule 1, 17 for rule 2) must not
    // reorder the rules: the written Fields stay Sex then Age, the order of the text.
    TypeLine(Dialog.Editor(), 17, "RUNORDERMINOR=1");
    TypeLine(Dialog.Editor(), 10, "  ValidateLog.LogException('SX02');");
    Dialog.Action("Save")->trigger();
    EXPECT_EQ(Dialog.StatusPanel(2).text(), "Edit Rules Saved");
    EXPECT_EQ(Column(Dialog.Table(), "RunOrderMinor"), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(ReadFile(File), Bytes) << "Save keeps the edits in memory";
    Dialog.reject();
    EXPECT_FALSE(Dialog.isVisible());

    TXMLDataset Written;
    Written.Load(File.string());
    EXPECT_EQ(Column(Written, "RunOrderMinor"), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(Column(Written, "Fields"), (std::vector<std::string>{"Sex", "Age"}));
    EXPECT_NE(Column(Written, "Script")[0].find("SX02"), std::string::npos);
    // The file's comment is carried over when the table is written back.
    EXPECT_EQ(Written.Comments(), std::vector<std::string>{"Rules of the editor tests."});
}

// Run lists one message per error, ordered by line and numbered from 1. The syntax error typed on
// index 9 reads "10:", and the unknown field on cAssignLine (27) reads "28:".
TEST(EditRulesDialog, RunListsEachErrorAtItsEditorLineAndDoubleClickMarksTheName) {
    TEditorFixture Fixture;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    Dialog.Action("Run")->trigger();
    ASSERT_EQ(Dialog.Messages().count(), 1);
    EXPECT_EQ(Dialog.Messages().item(0)->text(), "No errors found!");

    TypeLine(Dialog.Editor(), cAssignLine, "  A := Twice(StrToIntDef(CurrentRecord.NoSuchField, 21));");
    TypeLine(Dialog.Editor(), 9, "If (CurrentRecord.Sex <> 'M') Then Then");
    Dialog.Action("Run")->trigger();
    ASSERT_EQ(Dialog.Messages().count(), 2);
    EXPECT_EQ(Dialog.Messages().item(0)->text(), "10: Syntax error");
    EXPECT_EQ(Dialog.Messages().item(1)->text(), "28: Unknown member identifier: 'NoSuchField'");

    // The caret is put at the start first, so the checks prove that ShowMessageError moved it to
    // the named identifier's column on the error line.
    Dialog.Editor().MoveCaret(0, 0);
    Dialog.ShowMessageError(1);
    const QTextCursor Caret = Dialog.Editor().textCursor();
    EXPECT_EQ(Caret.blockNumber(), cAssignLine);
    EXPECT_EQ(Caret.positionInBlock(), LineText(Dialog.Editor(), cAssignLine).indexOf("NoSuchField"));
    // The name is marked as one of the editor's extra selections, not by selecting it with the
    // caret.
    bool NameMarked = false;
    for (const QTextEdit::ExtraSelection& Mark : Dialog.Editor().extraSelections())
        NameMarked = NameMarked || Mark.cursor.selectedText() == "NoSuchField";
    EXPECT_TRUE(NameMarked);
}

// Pointing the table at a file inside a folder that does not exist makes the write on closing
// fail. The dialog shows the error, stays open and keeps the typed text, and a later close with
// the good name writes it.
TEST(EditRulesDialog, AFailedWriteOnClosingIsShownAndKeepsTheDialogAndItsText) {
    TEditorFixture Fixture;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    Dialog.show();
    TypeLine(Dialog.Editor(), 10, "  ValidateLog.LogException('SX03');");
    const std::string Good = Dialog.Table().FileName();
    const std::string Missing = (Fixture.File("missing") / "EDEditRules.xml").string();
    Dialog.Table().SetFileName(Missing);
    {
        // The prompter lives only for this close, so its one expected error must be asked here.
        TScriptedUserPrompter Prompter;
        Prompter.Expect(TPrompt::Error, QString::fromStdString("Cannot create file \"" + Missing +
                                                               "\". No such file or directory"));
        Dialog.reject();
    }
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(LineText(Dialog.Editor(), 10), "  ValidateLog.LogException('SX03');");
    Dialog.Table().SetFileName(Good);
    Dialog.reject();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_NE(ReadFile(Good).find("SX03"), std::string::npos);
}

// Without an edit rules file the dialog opens empty. A rule typed and saved, then cleared, leaves
// nothing to write, while a rule still in the text on closing creates the file.
TEST(EditRulesDialog, ACollectionWithoutTableGetsOneWrittenOnlyWhenItHoldsARule) {
    TEditorFixture Fixture;
    std::filesystem::remove(Fixture.File("EDEditRules.xml"));
    TRawDataCollectionsValdrix Collections;
    // Fixture.File("") names the collection's folder with a trailing separator. The first
    // parent_path drops that separator, and the second gives the folder holding the collections.
    Collections.Load(Fixture.File("").parent_path().parent_path());
    TRawDataCollectionValdrix& Collection = *Collections.FindByCode("ED");
    {
        TdlgEditRules Dialog(nullptr, Collection);
        EXPECT_TRUE(Dialog.Editor().Lines().isEmpty());
        Dialog.Editor().setPlainText("{@@3 EDIT RULE}\nValidateLog.LogException('N0');");
        Dialog.Action("Save")->trigger();
        Dialog.Editor().setPlainText("");
        Dialog.reject();
    }
    EXPECT_FALSE(std::filesystem::exists(Fixture.File("EDEditRules.xml")));
    ASSERT_TRUE(Collection.EditRules);
    // The table exists after the first dialog but is not modified, so destroying the collection
    // does not write it either.
    EXPECT_FALSE(Collection.EditRules->IsDataModified()) << "nor written when the collection goes";
    {
        TdlgEditRules Dialog(nullptr, Collection);
        Dialog.Editor().setPlainText(
            "{@@1: RULE 1 ATTRIBUTES\nTARGETRECORD=Episode Record\n @@2}\n{@@3 EDIT RULE}\n"
            "ValidateLog.LogException('N1');");
        Dialog.reject();
    }
    TXMLDataset Written;
    Written.Load(Fixture.File("EDEditRules.xml").string());
    EXPECT_EQ(Column(Written, "Script"), std::vector<std::string>{"ValidateLog.LogException('N1');"});
    // A newly created table gets PrerequisiteFields as a memo field.
    EXPECT_EQ(Written.FieldByName("PrerequisiteFields").DataType(), TFieldType::ftMemo);
}

// The lock state reader is replaced by a stub reporting NUM on, CAPS off and SCRL on, which panels
// 3 to 5 show after RefreshLockStates. Panel 0 reads "4:27" for block 27, column 4, and panel 1
// shows the mode that the Insert key toggles.
TEST(EditRulesDialog, StatusBarShowsCaretModeAndLockStates) {
    TEditorFixture Fixture;
    LockStateReader() = [] { return TLockStates{true, false, true}; };
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    Dialog.RefreshLockStates();
    Dialog.Editor().MoveCaret(cAssignLine, 4);
    EXPECT_EQ(Dialog.StatusPanel(0).text(), "4:27");
    EXPECT_EQ(Dialog.StatusPanel(1).text(), "Insert");
    ASSERT_NE(Dialog.Action("Make Compiled Rules Library"), nullptr);
    EXPECT_FALSE(Dialog.Action("Make Compiled Rules Library")->isEnabled());
    QTest::keyClick(&Dialog.Editor(), Qt::Key_Insert);
    EXPECT_EQ(Dialog.StatusPanel(1).text(), "Overwrite");
    EXPECT_TRUE(Dialog.Editor().overwriteMode());
    EXPECT_EQ(Dialog.StatusPanel(3).text(), "NUM");
    EXPECT_EQ(Dialog.StatusPanel(4).text(), "");
    EXPECT_EQ(Dialog.StatusPanel(5).text(), "SCRL");
    // Put back to the real reader; on the offscreen platform it reports no lock, so the NUM panel
    // empties.
    LockStateReader() = &ReadX11LockStates;
    Dialog.RefreshLockStates();
    EXPECT_EQ(Dialog.StatusPanel(3).text(), "") << "offscreen has no lock states";
}

// After a dot, completion lists the members of the object before it, here the current record's
// fields, and uses the text after the dot as prefix. Without a dot it lists the script's global
// names and library functions.
TEST(EditRulesDialog, CompletionListsTheMembersOfTheObjectBeforeTheDotElseTheNames) {
    TEditorFixture Fixture;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    EXPECT_NE(dynamic_cast<TPascalHighlighter*>(&Dialog.Editor().Highlighter()), nullptr);
    TypeLine(Dialog.Editor(), cAssignLine, "  CurrentRecord.S");
    Dialog.Editor().MoveCaret(cAssignLine, 18);
    Dialog.Editor().Complete();
    const QStringList Members =
        static_cast<QStringListModel*>(Dialog.Editor().Completer().model())->stringList();
    EXPECT_TRUE(Members.contains("Sex"));
    EXPECT_TRUE(Members.contains("Age"));
    EXPECT_EQ(Dialog.Editor().Completer().completionPrefix(), "S");
    TypeLine(Dialog.Editor(), cAssignLine, "  Val");
    Dialog.Editor().MoveCaret(cAssignLine, 5);
    Dialog.Editor().Complete();
    const QStringList Names =
        static_cast<QStringListModel*>(Dialog.Editor().Completer().model())->stringList();
    for (const char* Name : {"ValidateLog", "UtilsLibrary", "CurrentRecord", "dctinrange", "inttostr"})
        EXPECT_TRUE(Names.contains(Name)) << Name;
}

// Trace Into pauses first at the caret's line, then Continue runs to the breakpoint in Twice. Each
// pause asks CommandSource for the next command, which pops the next step from the deque.
TEST(EditRulesDialog, DebugSessionBreaksTracesShowsHintAndWatchAndStops) {
    TEditorFixture Fixture;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    Dialog.show();
    Dialog.Editor().ToggleBreakpoint(cTwiceResultLine);
    Dialog.Editor().MoveCaret(cAssignLine, 0);
    TScriptedUserPrompter Prompter;
    Prompter.Expect(TPrompt::InputText, "Add Watch", {true, "N * 10"});

    std::vector<int> Paused;
    QString Hint, Watch, ResultHint;
    bool ReadOnly = false, RunEnabled = true;
    // The deque holds one step per expected pause, two in all.
    std::deque<std::function<TScriptDebugCommand()>> Steps = {
        [&] { return TScriptDebugCommand::Continue; },
        [&] {
            // While paused, the editor is read-only and Run is disabled; both are recorded here
            // because Stop restores them.
            ReadOnly = Dialog.Editor().isReadOnly();
            RunEnabled = Dialog.Action("Run")->isEnabled();
            // The hint point sits 2 pixels inside the caret rectangle at the first 'N' of "
            // Result := N * 2;", index 12, so HintAt reads the parameter N, expected to hold 21.
            QTextCursor AtN(Dialog.Editor().document()->findBlockByNumber(cTwiceResultLine));
            AtN.setPosition(AtN.position() +
                            static_cast<int>(LineText(Dialog.Editor(), cTwiceResultLine).indexOf('N')));
            const QRect Rect = Dialog.Editor().cursorRect(AtN);
            Hint = Dialog.Editor().HintAt(QPoint(Rect.left() + 2, Rect.center().y()));
            QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
            Dialog.grab().save(QString(VALDRIX_TEST_OUTPUT_DIR) + "/edit-rules-paused.png");
            // Result has not been assigned yet while paused on its assignment, so it reads 0.
            ResultHint = Dialog.Debugger().Hint("Result");
            // The new watch N * 10 is evaluated at once while paused: 21 * 10 gives "210:
            // integer".
            Dialog.Action("Add Watch...")->trigger();
            Watch = Dialog.Debugger().Watches().Table().item(0, 1)->text();
            return TScriptDebugCommand::Stop;
        }};
    // Called at each pause; the paused line is recorded before the step runs.
    Dialog.Debugger().CommandSource = [&] {
        Paused.push_back(Dialog.Editor().PausedLine());
        auto Step = Steps.front();
        Steps.pop_front();
        return Step();
    };
    Dialog.Action("Trace Into")->trigger();
    EXPECT_EQ(Paused, (std::vector<int>{cAssignLine, cTwiceResultLine}));
    EXPECT_TRUE(ReadOnly);
    EXPECT_FALSE(RunEnabled);
    EXPECT_EQ(Hint, "value = 21: integer");
    EXPECT_EQ(ResultHint, "value = 0: integer");
    EXPECT_EQ(Watch, "210: integer");
    // After Stop, no run remains, the editor is editable again, no line is marked paused, no error
    // is listed and the watch's value is cleared.
    EXPECT_FALSE(Dialog.Debugger().Running());
    EXPECT_FALSE(Dialog.Editor().isReadOnly());
    EXPECT_EQ(Dialog.Editor().PausedLine(), -1);
    EXPECT_EQ(Dialog.Messages().count(), 0);
    EXPECT_EQ(Dialog.Debugger().Watches().Table().item(0, 1)->text(), "");

    // A compile error of a debug run goes to the simple handler with the editor's line.
    TypeLine(Dialog.Editor(), 10, "  ValidateLog.LogExceptio('SX01');");
    Dialog.Editor().MoveCaret(9, 0);
    Dialog.Action("Trace Into")->trigger();
    ASSERT_EQ(Dialog.Messages().count(), 1);
    EXPECT_EQ(Dialog.Messages().item(0)->text(), "Error at line 11: Unknown member method: 'LogExceptio'");
    EXPECT_EQ(Dialog.Editor().textCursor().blockNumber(), 10);
}

// The report lists the title, then each line's number before its text; the empty second line
// yields only its number "2". The left margin is 10 millimetres.
TEST(EditRulesDialog, PrintsTheNumberedTextUnderItsTitleThroughThePrintQuestion) {
    TEditorFixture Fixture;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    const QString Title = "Edit rules for Episodes for the rule editors";
    TTextReport Report(Title, {"first", "", QString::fromUtf8("third \u00e9")}, true);
    TReportLayout Layout(Report.Model());
    Layout.Run();
    TRecordingCanvas Canvas;
    Layout.DrawPages(Canvas);
    ASSERT_EQ(Canvas.Pages().size(), 1u);
    EXPECT_EQ(Canvas.Pages()[0].Texts(),
              (std::vector<QString>{Title, "1", "first", "2", "3", QString::fromUtf8("third \u00e9")}));
    EXPECT_DOUBLE_EQ(Report.Model().MarginLeft, 10 * TReportModel::cdblMM);

    QTemporaryDir Folder;
    const QString Pdf = Folder.filePath("edit-rules.pdf");
    TScriptedUserPrompter Prompter;
    // The printer answer names a PDF file, so printing writes to disk, and a nonzero size shows
    // that pages were produced.
    Prompter.Expect(TPrompt::ChoosePrinter, Title, {true, Pdf});
    Dialog.Action("Print")->trigger();
    EXPECT_GT(QFileInfo(Pdf).size(), 0);
    KeepForReview(Pdf);
}

// The sample metadata is copied to a temporary folder so that saving does not change the source
// tree. Each collection's rules must run without errors and save.
TEST(EditRulesDialog, EverySampleCollectionsRulesCheckWithoutErrorsAndSaveWhole) {
    TTempFolder Dir;
    std::filesystem::copy(std::filesystem::path(VALDRIX_SOURCE_DIR) / "MetaData" / "Brelm",
                          Dir.Path() / "Brelm", std::filesystem::copy_options::recursive);
    TRawDataCollectionsValdrix Collections;
    Collections.Load(Dir.Path());
    ASSERT_GT(Collections.GetCount(), 0);
    for (int I = 0; I < Collections.GetCount(); ++I) {
        TRawDataCollectionValdrix& Collection = Collections.GetItem(I);
        TdlgEditRules Dialog(nullptr, Collection);
        Dialog.Action("Run")->trigger();
        ASSERT_GE(Dialog.Messages().count(), 1) << Collection.Code;
        EXPECT_EQ(Dialog.Messages().item(0)->text(), "No errors found!") << Collection.Code;
        TScriptedUserPrompter Prompter; // the text as filled is saved whole, without a question
        Dialog.Action("Save")->trigger();
        EXPECT_EQ(Dialog.StatusPanel(2).text(), "Edit Rules Saved") << Collection.Code;
    }
}

// The Find and Replace dialogs are answered by OnModal handlers that fill their line edits; a
// search with no match shows "Text not found".
TEST(EditRulesDialog, FindReplaceAndWatchRowsGoThroughTheirDialogs) {
    TEditorFixture Fixture;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    TScriptedUserPrompter Prompter;
    QString Searched = "NOWHERE";
    Prompter.OnModal("dlgFind", [&](QDialog& Find) {
        Find.findChild<QLineEdit*>()->setText(Searched);
        return static_cast<int>(QDialog::Accepted);
    });
    Prompter.Expect(TPrompt::Information, "Text not found");
    Dialog.Action("Find")->trigger();
    Searched = "twice";
    Dialog.Editor().MoveCaret(0, 0);
    Dialog.Action("Find")->trigger();
    // The search ignores case, so "twice" first matches on block 21.
    EXPECT_EQ(Dialog.Editor().textCursor().blockNumber(), 21) << "the first match ignoring case";

    Prompter.OnModal("dlgReplace", [&](QDialog& Replace) {
        const QList<QLineEdit*> Edits = Replace.findChildren<QLineEdit*>();
        // The first line edit takes the search text and the second the replacement, so 'SX01' on
        // index 10 becomes 'SX09'.
        Edits[0]->setText("SX01");
        Edits[1]->setText("SX09");
        return static_cast<int>(QDialog::Accepted);
    });
    Dialog.Action("Replace")->trigger();
    EXPECT_EQ(LineText(Dialog.Editor(), 10), "  ValidateLog.LogException('SX09');");
    EXPECT_TRUE(Dialog.Modified());

    Prompter.Expect(TPrompt::InputText, "Add Watch", {true, "A"});
    Prompter.Expect(TPrompt::InputText, "Add Watch", {true, "CurrentRecord.Sex"});
    Dialog.Action("Add Watch...")->trigger();
    Dialog.Action("Add Watch...")->trigger();
    TWatchWindow& Watches = Dialog.Debugger().Watches();
    EXPECT_EQ(Watches.Expressions(), (QStringList{"A", "CurrentRecord.Sex"}));
    Watches.Table().setCurrentCell(0, 0);
    // Delete on the watch window removes the current row's expression.
    QTest::keyClick(&Watches, Qt::Key_Delete);
    EXPECT_EQ(Watches.Expressions(), QStringList{"CurrentRecord.Sex"});
}

namespace {

// Deletes the lines First to Last (from 0) as the user would.
void DeleteLines(QPlainTextEdit& Editor, int First, int Last) {
    // The selection runs from the start of First to the start of the block after Last, so the
    // lines go together with their line breaks.
    QTextCursor Cursor(Editor.document()->findBlockByNumber(First));
    Cursor.setPosition(Editor.document()->findBlockByNumber(Last).position(), QTextCursor::KeepAnchor);
    Cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    Cursor.removeSelectedText();
}

} // namespace

// A script marker with no rule header before it blocks both Save and closing, and the table and
// file stay as loaded. Deleting a whole rule is saved only after the user confirms the smaller
// count.
TEST(EditRulesDialog, ADamagedRuleHeaderIsRefusedAndFewerRulesAreSavedOnlyWhenTheUserSaysSo) {
    TEditorFixture Fixture;
    const auto File = Fixture.File("EDEditRules.xml");
    const std::string Bytes = ReadFile(File);
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    Dialog.show();
    // Rule 2's closing header deleted and its opening one overwritten: its script marker has no header.
    DeleteLines(Dialog.Editor(), 18, 18);
    TypeLine(Dialog.Editor(), 12, "xyz");
    TScriptedUserPrompter Prompter;
    const QString Refusal =
        "Line 20: \"{@@3 EDIT RULE}\" has no rule header (\"{@@1: RULE ...\") before it. The "
        "rule headers must be mended before the edit rules can be saved.";
    Prompter.Expect(TPrompt::Error, Refusal);
    Dialog.Action("Save")->trigger();
    Prompter.Expect(TPrompt::Error, Refusal);
    Dialog.reject();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.Table().RecordCount(), 2);
    EXPECT_EQ(ReadFile(File), Bytes);
    valtest::SavePicture(Dialog, "edit-rules-damaged-header");

    // Rule 2 deleted whole: one rule fewer than loaded.
    Prompter.Expect(TPrompt::SaveChanges,
                    "The text has changes that are not saved. Save them before reloading?",
                    {false, "Discard"});
    // Answering Discard reloads the text as loaded, which undoes the damage.
    Dialog.Action("Reload")->trigger();
    // Indexes 12 to 31 are all of rule 2: header, attributes, marker and script.
    DeleteLines(Dialog.Editor(), 12, 31);
    const QString Fewer = "The text holds 1 rules; 2 were loaded. Save only 1 rules?";
    // Answering false keeps the dialog open and the file unchanged; answering true writes only
    // rule 1.
    Prompter.Expect(TPrompt::Confirm, Fewer, {false});
    Dialog.reject();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(ReadFile(File), Bytes);
    Prompter.Expect(TPrompt::Confirm, Fewer, {true});
    Dialog.reject();
    EXPECT_FALSE(Dialog.isVisible());
    TXMLDataset Written;
    Written.Load(File.string());
    EXPECT_EQ(Column(Written, "Fields"), std::vector<std::string>{"Sex"});
}

// Save refuses text that has lines it cannot place in a rule or read as markers, both on Save and
// on closing. It asks before saving a rule without the script it was loaded with.
TEST(EditRulesDialog, SaveRefusesALineItWouldDropOrMisreadAndAsksBeforeDroppingALoadedScript) {
    TEditorFixture Fixture;
    const auto File = Fixture.File("EDEditRules.xml");
    const std::string Bytes = ReadFile(File);
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    Dialog.show();
    std::vector<std::string> Scripts = Column(Dialog.Table(), "Script");
    const QString Shown = Dialog.Editor().toPlainText();
    const QString NoMarker =
        "a line that begins with \"{@@\" or \"@@\" must be one of the marker lines "
        "\"{@@1: RULE n ATTRIBUTES ===\", \" @@2===}\" and \"{@@3 EDIT RULE}\". It must be "
        "mended before the edit rules can be saved.";
    const QString NoRule = "the line belongs to no rule: ";
    const QString MoveOrDelete =
        ". It must be moved into a rule or deleted before the edit rules can be saved.";
    struct TCase {
        const char* Damage;
        std::function<void()> Edit;
        QString Refusal;
    };
    // Rule 2's header is line 13 (index 12), its script marker index 20, its script indexes 21 to 30.
    const std::vector<TCase> Cases = {
        {"rule 2's script marker deleted", [&] { DeleteLines(Dialog.Editor(), cRule2Marker, cRule2Marker); },
         "Line 21: " + NoRule +
             "it follows the attributes of rule 2 (line 13) without a \"{@@3 EDIT RULE}\" line before it" +
             MoveOrDelete},
        {"script marker mistyped", [&] { TypeLine(Dialog.Editor(), cRule2Marker, "{@@3 EDIT RUL}"); },
         "Line 21: " + NoMarker},
        {"script marker cut short", [&] { TypeLine(Dialog.Editor(), cRule2Marker, "@@3"); },
         "Line 21: " + NoMarker},
        {"a line before the first rule",
         [&] { QTextCursor(Dialog.Editor().document()).insertText("Rules of ED\n"); },
         "Line 1: " + NoRule + "it comes before the first rule" + MoveOrDelete},
    };
    TScriptedUserPrompter Prompter;
    // The text as filled saves every rule as loaded, without a question.
    const char* Columns[] = {"TargetRecord", "Fields", "PrerequisiteFields", "RunOrderMajor",
                             "RunOrderMinor"};
    std::vector<std::vector<std::string>> Loaded;
    for (const char* Name : Columns)
        Loaded.push_back(Column(Dialog.Table(), Name));
    // Retyping the marker as it was marks the text as changed without changing it, so Save runs on
    // the text as loaded.
    TypeLine(Dialog.Editor(), cRule2Marker, "{@@3 EDIT RULE}");
    Dialog.Action("Save")->trigger();
    EXPECT_EQ(Dialog.StatusPanel(2).text(), "Edit Rules Saved");
    for (std::size_t I = 0; I < std::size(Columns); ++I)
        EXPECT_EQ(Column(Dialog.Table(), Columns[I]), Loaded[I]) << Columns[I];
    const std::vector<std::string> Saved = Column(Dialog.Table(), "Script");
    ASSERT_EQ(Saved.size(), Scripts.size());
    // Compared as lines, because the saved scripts end their lines in CR LF.
    for (std::size_t I = 0; I < Saved.size(); ++I)
        EXPECT_EQ(SplitScriptLines(Saved[I]), SplitScriptLines(Scripts[I]))
            << "the lines, now ending in CR LF";
    // Later checks compare the table with these saved scripts.
    Scripts = Saved;

    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Damage);
        Case.Edit();
        const QString Damaged = Dialog.Editor().toPlainText();
        Prompter.Expect(TPrompt::Error, Case.Refusal);
        Dialog.Action("Save")->trigger();
        Prompter.Expect(TPrompt::Error, Case.Refusal);
        Dialog.reject();
        EXPECT_TRUE(Dialog.isVisible());
        EXPECT_EQ(Dialog.Editor().toPlainText(), Damaged);
        EXPECT_EQ(Column(Dialog.Table(), "Script"), Scripts);
        EXPECT_EQ(ReadFile(File), Bytes);
        // Each case starts again from the text as first shown.
        Dialog.Editor().setPlainText(Shown);
    }

    // Rule 2's script deleted, its marker kept: asked, naming the rule; Cancel keeps text, table and file.
    DeleteLines(Dialog.Editor(), cRule2Marker + 1, cRule2Marker + 10);
    // Indexes 21 to 30, just deleted, are rule 2's whole script.
    const QString Emptied = Dialog.Editor().toPlainText();
    const QString Question =
        "Rule 2 (Episode Record, Age) was loaded with a script and would be saved without "
        "one. Save rule 2 without its script?";
    Prompter.Expect(TPrompt::Confirm, Question, {false});
    Dialog.Action("Save")->trigger();
    Prompter.Expect(TPrompt::Confirm, Question, {false});
    Dialog.reject();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.Editor().toPlainText(), Emptied);
    EXPECT_EQ(Column(Dialog.Table(), "Script"), Scripts);
    EXPECT_EQ(ReadFile(File), Bytes);
    Prompter.Expect(TPrompt::Confirm, Question, {true});
    Dialog.reject();
    EXPECT_FALSE(Dialog.isVisible());
    TXMLDataset Written;
    Written.Load(File.string());
    // Rule 2 is written with an empty script, and rule 1's script is unchanged.
    EXPECT_EQ(Column(Written, "Script"), (std::vector<std::string>{Scripts[0], ""}));
    // Every expected prompt must have been asked.
    EXPECT_TRUE(Prompter.AllAsked());
}

// Reload asks only when the text has unsaved changes. Answering false without a button name
// cancels and keeps the text, true saves and then reloads, and "Discard" reloads the last saved
// text.
TEST(EditRulesDialog, ReloadAsksBeforeDroppingTypedText) {
    TEditorFixture Fixture;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    const QString Question = "The text has changes that are not saved. Save them before reloading?";
    TScriptedUserPrompter Prompter;
    Dialog.Action("Reload")->trigger(); // nothing typed: no question

    TypeLine(Dialog.Editor(), 10, "  ValidateLog.LogException('SX07');");
    Prompter.Expect(TPrompt::SaveChanges, Question, {false});
    Dialog.Action("Reload")->trigger();
    EXPECT_EQ(LineText(Dialog.Editor(), 10), "  ValidateLog.LogException('SX07');")
        << "Cancel keeps the text";
    Prompter.Expect(TPrompt::SaveChanges, Question, {true});
    Dialog.Action("Reload")->trigger();
    EXPECT_EQ(LineText(Dialog.Editor(), 10), "  ValidateLog.LogException('SX07');") << "saved, then reloaded";
    EXPECT_NE(Column(Dialog.Table(), "Script")[0].find("SX07"), std::string::npos);

    TypeLine(Dialog.Editor(), 10, "  ValidateLog.LogException('SX08');");
    Prompter.Expect(TPrompt::SaveChanges, Question, {false, "Discard"});
    Dialog.Action("Reload")->trigger();
    EXPECT_EQ(LineText(Dialog.Editor(), 10), "  ValidateLog.LogException('SX07');");
    Dialog.Action("Reload")->trigger(); // as reloaded: no question
}

TEST(EditRulesDialog, StopEndsARunningLoop) {
    TEditorFixture Fixture;
    // A loop the statement limit would end only after seconds.
    const std::int64_t Limit = ScriptDefaultRunLimits().MaxStatements;
    // The statement limit is raised while the dialog is built and restored right after, so other
    // tests keep the default.
    ScriptDefaultRunLimits().MaxStatements = 40'000'000;
    TdlgEditRules Dialog(nullptr, *Fixture.Collection);
    ScriptDefaultRunLimits().MaxStatements = Limit;
    Dialog.show();
    // The loop never ends by itself: for any A from 0 up, (A + 1) Mod 1000 stays between 0 and
    // 999. For example, 999 becomes 0, and A >= 0 holds again.
    TypeLine(Dialog.Editor(), cAssignLine, "  While A >= 0 Do A := (A + 1) Mod 1000;");
    Dialog.Editor().MoveCaret(cAssignLine, 0);
    bool StopEnabled = false;
    // On the first pause a 50 ms timer is set and the run continues. The timer fires while the
    // loop runs, records that Stop is enabled and triggers it, so the debugger must keep handling
    // events while running.
    Dialog.Debugger().CommandSource = [&] {
        QTimer::singleShot(50, &Dialog, [&] {
            StopEnabled = Dialog.Action("Stop")->isEnabled();
            Dialog.Action("Stop")->trigger();
        });
        return TScriptDebugCommand::Continue;
    };
    Dialog.Action("Trace Into")->trigger();
    EXPECT_TRUE(StopEnabled);
    EXPECT_FALSE(Dialog.Debugger().Running());
    // A run ended by Stop lists no message.
    ASSERT_EQ(Dialog.Messages().count(), 0)
        << "a stopped run is not an error: " << Dialog.Messages().item(0)->text().toStdString();
    EXPECT_FALSE(Dialog.Action("Stop")->isEnabled());
}
