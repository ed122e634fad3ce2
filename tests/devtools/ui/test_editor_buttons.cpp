// The developer window's editor buttons open the editors of the selected collection.
#include "DevtoolsUiTestSupport.h"

#include "devtools/ui/dialogAcceptanceMessageRule.h"
#include "devtools/ui/dialogEditRules.h"
#include "devtools/ui/formDeveloperFacilities.h"
#include "devtools/unitRulePackageBuilder.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rules/unitRules.h"
#include "rules/unitValidateLogAbstract.h"
#include "validation/unitValidateState.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeView>

using namespace valtest;

namespace {

class EditorButtons : public TDevtoolsTest {
protected:
    void SetUp() override { MakeSystem(); }
    // Puts the window on collection PKG by finding the list row whose text is "PKG" and making it
    // current. The loop does not break, so if several rows match, the last one is chosen. The
    // assertion checks that the window's selected collection followed the list row.
    void SelectPKG(TfrmDeveloperFacilities& Window) {
        auto* List = Window.findChild<QListWidget*>("lstDatacollections");
        for (int Row = 0; Row < List->count(); ++Row)
            if (List->item(Row)->text() == "PKG")
                List->setCurrentRow(Row);
        ASSERT_EQ(Window.SelectedCollection()->Code, "PKG");
    }
};

} // namespace

TEST_F(EditorButtons, EachButtonOpensItsEditorOnTheSelectedCollection) {
    TfrmDeveloperFacilities Window(*System);
    SelectPKG(Window);
    // Button is the object name of the push button to click. Dialog is the object name the modal
    // handler waits for. FirstLine is the text expected on the dialog's first editor line or in
    // its first tree row.
    struct TCase {
        const char* Button;
        const char* Dialog;
        QString FirstLine;
    };
    // The rules header is followed by 39 '=' characters. Both acceptance buttons open the same
    // dialog and expect an empty first text, so for them the check is on the title and the
    // separator.
    const std::vector<TCase> Cases = {
        {"btnShowRulesEditor", "dlgEditRules", "{@@1: RULE 1 ATTRIBUTES " + QString(39, '=')},
        {"btnShowAcceptanceMessageRules", "dlgAcceptanceMessageRule", ""},
        {"btnShowAcceptanceIndicatorRules", "dlgAcceptanceMessageRule", ""},
        {"btnShowFileFormatEditor", "frmFileFormatEditor", "Episode Record"}};
    for (const TCase& Case : Cases) {
        // Seen is reset for each case, so a dialog that never opens leaves it empty and that
        // case's comparison fails.
        QString Seen;
        // The handler registered for the dialog name records the title and the first text. It
        // returns QDialog::Rejected as the dialog's result, so none of the editors is accepted.
        Prompts.OnModal(Case.Dialog, [&](QDialog& Dialog) {
            // A plain-text editor is looked for before a tree view, so a dialog holding both
            // reports the editor's first line.
            if (auto* Editor = Dialog.findChild<QPlainTextEdit*>())
                Seen = Dialog.windowTitle() + "|" + Editor->document()->firstBlock().text();
            else if (auto* Tree = Dialog.findChild<QTreeView*>())
                Seen = Dialog.windowTitle() + "|" + Tree->model()->index(0, 0).data().toString();
            return static_cast<int>(QDialog::Rejected);
        });
        ButtonOf(Window, Case.Button).click();
        const QString Dialog = Case.Dialog;
        // The expected title is chosen from the dialog name; both acceptance dialogs share
        // "Acceptance Message Rule".
        const QString Title = Dialog == "dlgEditRules"          ? "Edit Rules"
                              : Dialog == "frmFileFormatEditor" ? "File Format Editor"
                                                                : "Acceptance Message Rule";
        // The button name is streamed into the failure message so that a failing case names
        // itself.
        EXPECT_EQ(Seen, Title + "|" + Case.FirstLine) << Case.Button;
    }
    // Four entries are expected, one for each case in Cases.
    EXPECT_EQ(Prompts.Asked().size(), 4u);
}

namespace {

// The log of a rule run by hand: the codes logged.
class TCodesLog : public TValidateLogAbstract {
public:
    // The base log gets a fresh TValidationState of its own.
    TCodesLog() : TValidateLogAbstract(std::make_unique<TValidationState>()) {}
    // This is the only override that records anything: the codes are kept in the order the rule
    // logs them.
    void LogException(const std::string& Code) override { Codes.push_back(Code); }
    void AddMessageToLog(const std::string&) override {}
    // Every check answers as if the record were valid and not rejected, so the rule runs straight
    // through to its logging calls.
    bool ArePrerequisiteFieldsValid(const TStringList&) override { return true; }
    bool IsDuplicate() override { return false; }
    bool IsRejected() override { return false; }
    bool IsRecordRejected(const std::string&, const std::string&) override { return false; }
    bool HasPassedValidation() override { return true; }
    void RejectRecord(const std::string&, const std::string&, const std::string&) override {}
    void RejectRecord2(const std::string&, const std::string&, const std::string&, bool) override {}
    void RejectAllRecords(const std::string&, const std::string&, const std::string&) override {}
    void RejectAllRecords2(const std::string&, const std::string&, const std::string&, bool) override {}
    std::vector<std::string> Codes;
};

} // namespace

TEST_F(EditorButtons, ARuleEditedInTheEditorIsCompiledInstalledAndRunByTheCollectionsRuleSet) {
    TfrmDeveloperFacilities Window(*System);
    SelectPKG(Window);
    // The builders are made as MakeRulePackageBuilder makes them, except that the compiler is set
    // to VALDRIX_TEST_CXX.
    Window.BuilderFactory = [](TRulePackageKind Kind, TRawDataCollectionValdrix& Collection,
                               const fs::path& Folder) {
        auto Builder = MakeRulePackageBuilder(Kind, Collection, Folder);
        Builder->Compiler = VALDRIX_TEST_CXX;
        return Builder;
    };
    // The handler rewrites the editor's text, selecting the whole document and overwriting it with
    // the changed copy. It then accepts the dialog and returns Accepted.
    Prompts.OnModal("dlgEditRules", [](QDialog& Dialog) {
        auto& Editor = *Dialog.findChild<QPlainTextEdit*>();
        QString Text = Editor.toPlainText();
        // If the fixture's rule does not hold this exact literal, nothing is replaced and the XML
        // check below fails.
        Text.replace("ValidateLog.LogException('X');", "ValidateLog.LogException('EDITED');");
        QTextCursor All(Editor.document());
        All.select(QTextCursor::Document);
        All.insertText(Text);
        Dialog.accept();
        return static_cast<int>(QDialog::Accepted);
    });
    ButtonOf(Window, "btnShowRulesEditor").click();
    // Accepting the editor must have written the edit into PKGEditRules.xml in the metadata
    // folder.
    EXPECT_NE(ReadTextFile(Metadata / "PKG" / "PKGEditRules.xml").find("'EDITED'"), std::string::npos);

    ButtonOf(Window, "btnCompileEditRules").click();
    // On failure, all the window's message lines are printed so the compiler output can be seen.
    ASSERT_TRUE(Window.MessageLines().contains("##### Compilation succeeded."))
        << Window.MessageLines().join('\n').toStdString();
    ButtonOf(Window, "btnCopyCompiledEditRules").click();
    TRawDataCollectionValdrix& Collection = *Window.SelectedCollection();
    // After the copy, the collection must take its rules from the compiled package.
    ASSERT_EQ(Collection.GetRulesKind(), rkPackage);
    TRulesOwner Rules = Collection.CreateRules();
    ASSERT_EQ(Rules->GetCount(), 6);
    TRule* Found = nullptr;
    // The edited rule is picked out as the one whose lines are exactly the single edited call.
    // Without a break, the last match wins.
    for (int I = 0; I < Rules->GetCount(); ++I)
        if (Rules->GetItem(I)->GetRuleLines() ==
            std::vector<std::string>{"ValidateLog.LogException('EDITED');"})
            Found = Rules->GetItem(I);
    ASSERT_NE(Found, nullptr);
    TRule& Edited = *Found;
    TCodesLog Log;
    // The log is detached after the run. Log is declared after Rules, so it is destroyed first;
    // detaching means the rule does not keep a pointer to it.
    Edited.SetValidateLog(&Log);
    Edited.Run();
    Edited.SetValidateLog(nullptr);
    // Exactly one code is expected: the quoted text of the edited call.
    EXPECT_EQ(Log.Codes, std::vector<std::string>{"EDITED"});
}
