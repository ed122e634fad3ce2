// The acceptance rule editor: errors numbered by the rule's own lines, empty and declarations-only rules,
// saving into the collection file, stepping a rule to its Result, and printing to the default printer.
#include "devtools_ui_support.h"

#include "devtools/ui/dialogAcceptanceMessageRule.h"
#include "validation/unitAcceptance.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

using namespace devtest;
using valtest::TPrompt;
using valtest::TScriptedUserPrompter;

namespace {

// Collects the row texts in list order, so a test can compare the whole message list against one
// expected QStringList; an empty list gives an empty QStringList.
QStringList MessageTexts(const QListWidget& List) {
    QStringList Texts;
    for (int Row = 0; Row < List.count(); ++Row)
        Texts << List.item(Row)->text();
    return Texts;
}

} // namespace

TEST(AcceptanceRuleDialog, ListsErrorsByRuleLineAndTreatsEmptyAndDeclarationOnlyRules) {
    TEditorFixture Fixture;
    TdlgAcceptanceMessageRule Dialog(nullptr, true, *Fixture.Collection);
    EXPECT_EQ(Dialog.windowTitle(), "Acceptance Message Rule");
    struct TCase {
        QString Text;
        QStringList Messages;
        int CaretLine; // after a double-click on the first message; -1: not checked
    };
    const std::vector<TCase> Cases = {
        {"VAR s : String;\nVAR n : Integer;\nn := Results.TotalExceptions;\nResult := 'x';",
         {"No errors found!"},
         -1},
        {"VAR s : String;\nVAR n : Integer;\nn := Results.NoSuch;\ns := 'a';\nResult := s;",
         {"3: Unknown member identifier: 'NoSuch'"},
         2},
        {"VAR s : String;\nResult := s +;", {"1: Syntax error"}, 0},
        {"", {"No errors found!"}, -1},
        {"  { nothing }\n", {"No errors found!"}, -1},
        {"VAR s : String;\nVAR n : Integer;",
         {"1: The acceptance rule declares variables but has no statement."},
         0}};
    // One dialog serves every case, so each Run must replace the previous list; the whole-list
    // comparison would catch leftover messages.
    for (const TCase& Case : Cases) {
        Dialog.Editor().setPlainText(Case.Text);
        Dialog.Action("Run")->trigger();
        EXPECT_EQ(MessageTexts(Dialog.Messages()), Case.Messages) << Case.Text.toStdString();
        if (Case.CaretLine >= 0) {
            // The caret is moved away first, so the block-number check can only pass if
            // ShowMessageError placed the caret on the reported line.
            Dialog.Editor().MoveCaret(4, 0);
            Dialog.ShowMessageError(0);
            EXPECT_EQ(Dialog.Editor().textCursor().blockNumber(), Case.CaretLine) << Case.Text.toStdString();
            EXPECT_FALSE(Dialog.Editor().extraSelections().isEmpty()) << "marked as reported";
            // The picture is saved only once, for the unknown-member case, and goes into the
            // shared test output folder.
            if (Case.CaretLine == 2) {
                Dialog.show();
                QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
                Dialog.grab().save(QString(VALDRIX_TEST_OUTPUT_DIR) + "/acceptance-rule-error.png");
            }
        }
    }
}

TEST(AcceptanceRuleDialog, SavesIntoTheCollectionFileAtOnceAndOnlyOnChangesWhenClosing) {
    TEditorFixture Fixture;
    const auto File = Fixture.File("EDCOLLECTION.XML");
    // The bytes and the modification time are both recorded, so closing unchanged is shown to
    // leave the content alone and not to touch the file at all.
    const std::string Bytes = ReadFile(File);
    const auto Time = std::filesystem::last_write_time(File);
    {
        TdlgAcceptanceMessageRule Dialog(nullptr, false, *Fixture.Collection);
        // Opened with false, the editor shows the rule already stored in the fixture collection.
        EXPECT_EQ(Dialog.Editor().toPlainText(), "Result := True;");
        Dialog.reject();
    }
    EXPECT_EQ(ReadFile(File), Bytes);
    EXPECT_EQ(std::filesystem::last_write_time(File), Time);

    TdlgAcceptanceMessageRule Dialog(nullptr, true, *Fixture.Collection);
    Dialog.Editor().setPlainText("Result := 'Checked by the editor';");
    Dialog.Action("Save")->trigger();
    EXPECT_EQ(Dialog.StatusPanel(2).text(), "Rule Saved");
    const std::string First = ReadFile(File);
    // Saving the same text again leaves the bytes equal, so only a write time later than one hour
    // ago can show that the second Save wrote the file.
    const auto Old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(File, Old);
    Dialog.Action("Save")->trigger();
    EXPECT_EQ(ReadFile(File), First);
    EXPECT_GT(std::filesystem::last_write_time(File), Old) << "the second Save writes again";
    // The time is set back again, so the later check shows that rejecting still writes the file
    // after the explicit saves.
    std::filesystem::last_write_time(File, Old);
    Dialog.reject();
    EXPECT_EQ(ReadFile(File), First);
    EXPECT_GT(std::filesystem::last_write_time(File), Old) << "closing with changes saves again";

    // A fresh collections object is loaded from the MetaData folder, two levels above the
    // collection file, so the check reads the rule from disk rather than from the dialog's
    // collection. The rule's Result string becomes the acceptance message.
    TRawDataCollectionsValdrix Reloaded;
    Reloaded.Load(File.parent_path().parent_path());
    EXPECT_EQ(TAcceptanceInfo(*Reloaded.FindByCode("ED"), nullptr).GetAcceptanceMessage(),
              "Checked by the editor");
    EXPECT_TRUE(TAcceptanceInfo(*Reloaded.FindByCode("ED"), nullptr).IsAccepted());
}

TEST(AcceptanceRuleDialog, StepsTheRuleToItsResultAndPrintsToTheDefaultPrinter) {
    TEditorFixture Fixture;
    TdlgAcceptanceMessageRule Dialog(nullptr, true, *Fixture.Collection);
    Dialog.show();
    std::vector<int> Paused;
    QString Hint;
    // The debugger calls this at every pause and each call records the paused line. The first two
    // calls answer StepOver; the third reads the hint for s and continues, so exactly three lines
    // are recorded and the run finishes without messages.
    Dialog.Debugger().CommandSource = [&] {
        Paused.push_back(Dialog.Editor().PausedLine());
        if (Paused.size() < 3)
            return TScriptDebugCommand::StepOver;
        Hint = Dialog.Debugger().Hint("s");
        return TScriptDebugCommand::Continue;
    };
    Dialog.Editor().MoveCaret(2, 0);
    Dialog.Action("Step Over")->trigger();
    EXPECT_EQ(Paused, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Hint, "value = Errors: 0: string");
    EXPECT_EQ(Dialog.Messages().count(), 0);

    {
        // This first prompter has no default printer file, so Print must raise the printing error.
        // The block ends it before a second prompter, with a PDF file as its default printer,
        // takes over.
        TScriptedUserPrompter Prompter;
        Prompter.Expect(TPrompt::Error, "Error Printing text.");
        Dialog.Action("Print")->trigger();
    }
    QTemporaryDir Folder;
    const QString Pdf = Folder.filePath("acceptance-rule.pdf");
    TScriptedUserPrompter Prompter;
    Prompter.DefaultPrinterFile = Pdf;
    Dialog.Action("Print")->trigger();
    EXPECT_GT(QFileInfo(Pdf).size(), 0);
    // The PDF lives in a temporary folder that is removed with the test, so a copy is kept for a
    // person to look at.
    KeepForReview(Pdf);
}

TEST(AcceptanceRuleDialog, AFailedWriteOnClosingIsShownAndKeepsTheDialogOpen) {
    TEditorFixture Fixture;
    TdlgAcceptanceMessageRule Dialog(nullptr, false, *Fixture.Collection);
    Dialog.show();
    Dialog.Editor().setPlainText("Result := False;");
    // A folder where the collection file was cannot be written over.
    const auto File = Fixture.File("EDCOLLECTION.XML");
    // The collection file is replaced by a non-empty folder at the same path, so the write
    // triggered by closing with changed text fails.
    std::filesystem::remove(File);
    std::filesystem::create_directories(File / "in the way");
    {
        TScriptedUserPrompter Prompter;
        Prompter.Expect(TPrompt::Error,
                        QString::fromStdString("\"" + File.string() + "\" is a folder, not a file."));
        Dialog.reject();
    }
    // A failed write keeps the dialog open with the unsaved text intact.
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.Editor().toPlainText(), "Result := False;");
    // Once the folder is removed, the second reject can write, so the dialog closes and the file
    // holds the new text.
    std::filesystem::remove_all(File);
    Dialog.reject();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_NE(ReadFile(File).find("Result := False;"), std::string::npos);
}

TEST(AcceptanceRuleDialog, ARunTimeErrorOfADebugRunEndsItAndIsListedAtItsLine) {
    TEditorFixture Fixture;
    TdlgAcceptanceMessageRule Dialog(nullptr, true, *Fixture.Collection);
    // Because n is 0, the division on the rule's third line fails only at run time and not when
    // the rule is checked.
    Dialog.Editor().setPlainText("VAR n : Integer;\nn := 0;\nResult := IntToStr(10 div n);");
    // Always continuing lets the trace run straight into the error without stepping.
    Dialog.Debugger().CommandSource = [] { return TScriptDebugCommand::Continue; };
    Dialog.Editor().MoveCaret(1, 0);
    Dialog.Action("Trace Into")->trigger();
    // ASSERT stops the test here, so item(0) below always exists.
    ASSERT_EQ(Dialog.Messages().count(), 1);
    EXPECT_TRUE(Dialog.Messages().item(0)->text().startsWith("Error at line 3: "))
        << Dialog.Messages().item(0)->text().toStdString();
    EXPECT_EQ(Dialog.Editor().textCursor().blockNumber(), 2);
    EXPECT_FALSE(Dialog.Debugger().Running());
}
