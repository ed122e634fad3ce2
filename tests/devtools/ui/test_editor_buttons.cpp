// The developer window's editor buttons open the editors of the selected collection.
#include "DevtoolsUiTestSupport.h"

#include "devtools/dialogAcceptanceMessageRule.h"
#include "devtools/dialogEditRules.h"
#include "devtools/formDeveloperFacilities.h"
#include "metadata/unitRawDataCollectionsValdrix.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTreeView>

using namespace valtest;

namespace {

class EditorButtons : public TDevtoolsTest {
protected:
    void SetUp() override { MakeSystem(); }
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
    struct TCase {
        const char* Button;
        const char* Dialog;
        QString FirstLine;
    };
    const std::vector<TCase> Cases = {
        {"btnShowRulesEditor", "dlgEditRules", "{@@1: RULE 1 ATTRIBUTES " + QString(39, '=')},
        {"btnShowAcceptanceMessageRules", "dlgAcceptanceMessageRule", ""},
        {"btnShowAcceptanceIndicatorRules", "dlgAcceptanceMessageRule", ""},
        {"btnShowFileFormatEditor", "frmFileFormatEditor", "Episode Record"}};
    for (const TCase& Case : Cases) {
        QString Seen;
        Prompts.OnModal(Case.Dialog, [&](QDialog& Dialog) {
            if (auto* Editor = Dialog.findChild<QPlainTextEdit*>())
                Seen = Dialog.windowTitle() + "|" + Editor->document()->firstBlock().text();
            else if (auto* Tree = Dialog.findChild<QTreeView*>())
                Seen = Dialog.windowTitle() + "|" + Tree->model()->index(0, 0).data().toString();
            return static_cast<int>(QDialog::Rejected);
        });
        ButtonOf(Window, Case.Button).click();
        const QString Dialog = Case.Dialog;
        const QString Title = Dialog == "dlgEditRules"          ? "Edit Rules"
                              : Dialog == "frmFileFormatEditor" ? "File Format Editor"
                                                                : "Acceptance Message Rule";
        EXPECT_EQ(Seen, Title + "|" + Case.FirstLine) << Case.Button;
    }
    EXPECT_EQ(Prompts.Asked().size(), 4u);
}
