// The new user's walk through the result views of the real main window after validating the sample file:
// error summary, the drill to a code's findings, the drill from a line to the data explorer, the additional
// details of a cell, results by record type, the lookup tables, exports, the explorer's quick filter,
// navigator and hints, and grouping and filtering the error detail.
#include "AppTestSupport.h"
#include "ui/grid_test_support.h"

#include "app/dialogPlyxExport.h"
#include "app/formAdditionalDetails.h"
#include "app/formDetailGridDataExplorer.h"
#include "app/formDetailGridErrorDetail.h"
#include "app/formDetailGridErrorSummary.h"
#include "app/formMain.h"
#include "app/formViewLookups.h"
#include "app/unitDetailKinds.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitTempFileManager.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitGridView.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitValidatedDataFile.h"

#include <QCheckBox>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <fstream>

using namespace valtest;

using uitest::Cell;

namespace {

//! The first shown row whose fields hold the values; none when no row does.
std::optional<std::size_t> FindLeaf(TGridControl& Grid,
                                    const std::vector<std::pair<const char*, std::string>>& Values) {
    // Walks the proxy's shown leaves in order, so the first match wins. A row must match every
    // pair, so an empty Values list matches row 0 whenever any row is shown.
    for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k) {
        bool All = true;
        for (const auto& [Field, Value] : Values)
            All = All && Cell(Grid, k, Field) == Value;
        if (All)
            return k;
    }
    return std::nullopt;
}

//! Clicks the cell of shown row Leaf in the field's column.
void ClickCell(TGridControl& Grid, std::size_t Leaf, const char* Field) {
    // The index and rectangle are taken from the item view the grid currently shows, because that
    // view is the one that receives the click.
    QAbstractItemView* View = Grid.CurrentItemView();
    const QModelIndex Index = Grid.Proxy().LeafIndex(Leaf, Grid.Model().ColumnOfField(Field));
    // Scrolling comes first, because the rectangle of an index outside the viewport would put the
    // click off the cell.
    View->scrollTo(Index);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(Index).center());
}

//! The code of the expected finding of Line and Field.
std::string ExpectedCode(int Line, const std::string& Field) {
    // The first getline drops the header row. Each later row is matched by its start and by the
    // field between commas, and the text after its last comma is returned. A missing file, or no
    // matching row, gives an empty string.
    std::ifstream In(std::string(VALDRIX_SOURCE_DIR) + "/MetaData/SampleData/BrelmFD1920Sample.expected.csv");
    std::string Text;
    std::getline(In, Text);
    while (std::getline(In, Text)) {
        const auto Prefix = std::to_string(Line) + ",";
        if (Text.rfind(Prefix, 0) == 0 && Text.find("," + Field + ",") != std::string::npos)
            return Text.substr(Text.rfind(',') + 1);
    }
    return {};
}

} // namespace

// Each step below reads the state left by the one before it: the drills set filters and the
// current kind, which later steps reuse or clear.
TEST_F(TAppTest, ANewUserWalksThroughTheResultViews) {
    const fs::path Bin = fs::path(VALDRIX_BINARY_DIR) / "bin";
    // The built MetaData tree, sample included, is copied into the fixture's program folder, and
    // validation then reads it from there.
    fs::copy(Bin / "MetaData", Folders.Program / "MetaData", fs::copy_options::recursive);
    const std::string Sample =
        (Folders.Program / "MetaData" / "SampleData" / "BrelmFD1920Sample.txt").string();
    // Performance options are pointed at a file in the fixture folder, and the test's last line
    // sets the name back to empty.
    PerformanceOptions().SetFileName((Folders.Program / "Options.xml").string());
    MakeSystem();
    TfrmMain Main(*System);
    // The detail kinds are registered before StartUp, so the kinds opened below are known to the
    // main window.
    RegisterDetailKinds(Main);
    ASSERT_TRUE(Main.StartUp());
    Main.resize(1200, 800);
    Main.show();
    // The after-processing messages dialog is answered with Accepted, so the walk does not block
    // on it.
    Prompts.OnModal("dlgAfterProcessingMessages", [](QDialog&) { return int(QDialog::Accepted); });
    System->CommandProcessor().AddCommand(
        std::make_unique<TProcessFileCommand>(Sample, "BrelmFD1920", System.get()));
    // Waits up to 60000 ms until the queue is empty, nothing is processing, a current file exists,
    // no kind 2 window is open and the after-processing timer has stopped. Only then do the views
    // show finished results.
    ASSERT_TRUE(WaitFor(
        [&] {
            return !System->CommandProcessor().HasCommands() && !System->Processing() &&
                   System->CurrentFile() && Main.DetailWindow(2) == nullptr &&
                   !Main.findChild<QTimer*>("tmrAfterProcessingCommand")->isActive();
        },
        60000));

    // 1. The error summary, grouped by record type with "Error Count" first.
    Main.Action("actGridViewErrorSummary")->trigger();
    // The cast gives null unless the kind 4 window is the error summary, and the assert then stops
    // the walk.
    auto* Summary = qobject_cast<TfrmDetailGridErrorSummary*>(Main.DetailWindow(4));
    ASSERT_NE(Summary, nullptr);
    TGridControl& SummaryGrid = Summary->Grid();
    // The summary is grouped, so it must show its tree view.
    EXPECT_EQ(SummaryGrid.CurrentView(), SummaryGrid.TreeView());
    EXPECT_EQ(SummaryGrid.Model().Caption(SummaryGrid.VisibleColumns().front()), "Error Count");
    SavePicture(Main, "walk-1-error-summary");

    // 2. "EE008.2" opens exactly its finding on line 18, the filter bar showing the condition.
    auto Code = FindLeaf(SummaryGrid, {{"ErrorCode", "EE008.2"}});
    ASSERT_TRUE(Code);
    // Clicking the code cell drills into the kind 5 window and makes that kind current.
    ClickCell(SummaryGrid, *Code, "ErrorCode");
    auto* Detail = qobject_cast<TfrmDetailGridErrorDetail*>(Main.DetailWindow(5));
    ASSERT_NE(Detail, nullptr);
    EXPECT_EQ(Main.CurrentKind(), 5);
    TGridControl& DetailGrid = Detail->Grid();
    // This is an ASSERT because the next lines read row 0.
    ASSERT_EQ(DetailGrid.Proxy().LeafCount(), 1u);
    EXPECT_EQ(Cell(DetailGrid, 0, "LineNo"), "18");
    EXPECT_EQ(DetailGrid.FilterBarText(), "ErrorCode = EE008.2");
    SavePicture(Main, "walk-2-error-detail");

    // 3. Back to the summary; the Medical Record finding of line 24, then its line: the explorer.
    const std::string MedicalCode = ExpectedCode(24, "MBSItem");
    ASSERT_FALSE(MedicalCode.empty());
    Main.Action("actGridViewErrorSummary")->trigger();
    // Matching the record name too picks the Medical Record row, even if the code also appears
    // under other record types.
    Code = FindLeaf(SummaryGrid, {{"ErrorCode", MedicalCode}, {"RecordName", "Medical Record"}});
    ASSERT_TRUE(Code);
    ClickCell(SummaryGrid, *Code, "ErrorCode");
    ASSERT_EQ(Main.CurrentKind(), 5);
    const auto Line = FindLeaf(DetailGrid, {{"LineNo", "24"}, {"FieldName", "MBSItem"}});
    ASSERT_TRUE(Line);
    ClickCell(DetailGrid, *Line, "LineNo");
    auto* Explorer = qobject_cast<TfrmDetailGridDataExplorer*>(Main.DetailWindow(7));
    ASSERT_NE(Explorer, nullptr);
    EXPECT_EQ(Main.CurrentKind(), 7);
    EXPECT_EQ(Explorer->SelectedRecordType(), "Medical Record");
    TGridControl& Lines = Explorer->Grid();
    const auto Focused = Lines.FocusedCell();
    ASSERT_TRUE(Focused);
    EXPECT_EQ(Cell(Lines, Focused->first, "LineNo"), "24");
    const int MBSItem = Lines.Model().ColumnOfField("MBSItem");
    // A valid colour on the MBSItem cell shows that the explorer marked the finding there.
    EXPECT_TRUE(Explorer->CellColor(Focused->first, MBSItem).isValid());
    SavePicture(Main, "walk-3-data-explorer");

    // 4. The additional details of that cell.
    QAbstractItemView* View = Lines.CurrentItemView();
    const QModelIndex MBSCell = Lines.Proxy().LeafIndex(Focused->first, MBSItem);
    View->scrollTo(MBSCell);
    // Emitting the view's context-menu signal at the cell's centre opens the explorer's cell menu,
    // which must then be visible.
    emit View->customContextMenuRequested(View->visualRect(MBSCell).center());
    ASSERT_TRUE(Explorer->CellMenu()->isVisible());
    Explorer->CellMenu()->hide();
    // The first entry of the cell menu is triggered, which opens the window that
    // LatestAdditionalDetails returns.
    Explorer->CellMenu()->actions().front()->trigger();
    TfrmAdditionalDetails* Details = LatestAdditionalDetails();
    ASSERT_NE(Details, nullptr);
    // Only visible tabs are collected, so hidden pages do not count in the comparison.
    QStringList Tabs;
    for (int i = 0; i < Details->Pages()->count(); ++i)
        if (Details->Pages()->isTabVisible(i))
            Tabs << Details->Pages()->tabText(i);
    EXPECT_EQ(Tabs, (QStringList{"Field Properties", "Edit Rule", "lookupMBSItem"}));
    EXPECT_TRUE(Details->EditRuleText().startsWith("{Rules applying to \"MBSItem\"}"));
    EXPECT_TRUE(
        Details->ExceptionsText().contains(QString::fromStdString("Exception: " + MedicalCode + " - ")));
    SavePicture(*Details, "walk-4-additional-details");
    Details->close();

    // 5. Results by record type and the lookup tables.
    Main.Action("actGridViewDatasetSummary")->trigger();
    EXPECT_NE(Main.DetailWindow(3), nullptr);
    SavePicture(Main, "walk-5-results-by-record-type");
    Main.Action("actViewLookupTables")->trigger();
    auto* Lookups = qobject_cast<TfrmViewLookups*>(Main.DetailWindow(1));
    ASSERT_NE(Lookups, nullptr);
    QTreeWidgetItem* Sex = nullptr;
    // The collection's description goes through Win1252ToUtf8 so it compares with the tree's
    // captions. lookupSex is accepted only under that collection's node, and the last such match
    // wins.
    const QString Collection =
        QString::fromUtf8(Win1252ToUtf8(System->CurrentFile()->DataCollection().Description));
    for (QTreeWidgetItem* Item :
         Lookups->Tree()->findItems("lookupSex", Qt::MatchExactly | Qt::MatchRecursive))
        if (Item->parent() && Item->parent()->text(0) == Collection)
            Sex = Item;
    ASSERT_NE(Sex, nullptr);
    // Selecting the item fills the lookup grid, which must then hold rows.
    Lookups->Tree()->setCurrentItem(Sex);
    EXPECT_GT(Lookups->Grid().Proxy().LeafCount(), 0u);
    SavePicture(*Lookups, "walk-5-lookups");
    Lookups->close();

    // 6. Exports: the detail grid through Edit, Export to the four grid formats; the errors to a file, to
    //    the clipboard and to a mail.
    if (TempFileManager().Folder().empty())
        TempFileManager().SetupFolder();
    // The exports go into a temporary directory that is removed when Out leaves scope.
    QTemporaryDir Out;
    Main.Action("actGridViewErrorDetail")->trigger();
    // The extensions pair with the format index by position: 0 is xlsx, 1 html, 2 xml and 3 txt.
    const char* const Extensions[] = {"xlsx", "html", "xml", "txt"};
    for (int Index = 0; Index < 4; ++Index) {
        const QString Target = Out.filePath(QStringLiteral("grid.%1").arg(Extensions[Index]));
        // Queues an accepted answer carrying Target and Index for the next save-file prompt titled
        // Export.
        Prompts.Expect(TPrompt::ChooseSaveFile, "Export", {true, Target, {}, {}, Index});
        Main.Action("actEditExport")->trigger();
        EXPECT_TRUE(QFile::exists(Target)) << Target.toStdString();
    }
    // Each pass opens the export dialog once. The handler sets CSV, the file name and no opening
    // afterwards, then presses one button and returns the dialog's result.
    for (const QString Button : {"Save", "Copy", "Send"}) {
        Prompts.OnModal("dlgPlyxExport", [&](QDialog& Dialog) {
            auto& Export = static_cast<TdlgPlyxExport&>(Dialog);
            Export.SetFormatIndex(8); // CSV
            Export.SetFileName(Out.filePath("errors"));
            Export.findChild<QCheckBox*>("chkOpenFile")->setChecked(false);
            if (Button == "Save")
                Export.SaveClicked();
            else if (Button == "Copy")
                Export.CopyClicked();
            else
                Export.SendClicked();
            return Export.result();
        });
        Main.Action("actExportErrors")->trigger();
    }
    // The file name was given without an extension, and the CSV format gave it ".csv".
    EXPECT_TRUE(QFile::exists(Out.filePath("errors.csv")));
    // Across the three runs, exactly one mail is expected on the desk.
    ASSERT_EQ(Desk.Mails.size(), 1u);

    // 8. The explorer's Reject quick filter, the navigator and a coloured cell's hint.
    Main.Action("actGridViewDataExplorer")->trigger();
    // False here would mean the explorer does not offer Episode Record.
    ASSERT_TRUE(Explorer->SelectRecordType("Episode Record"));
    // Only the vaReject button is clicked, so the filter must then hold that action alone.
    for (const auto& [Button, Action] : Explorer->QuickFilterButtons())
        if (Action == vaReject)
            Button->click();
    ASSERT_EQ(Explorer->ActionFilter(), std::set<TValidateAction>{vaReject});
    ASSERT_TRUE(Explorer->Navigate(TfrmDetailGridDataExplorer::nbFirst));
    // Steps counts the first stop plus each successful next, so a value over 1 means at least two
    // places were visited.
    int Steps = 1;
    while (Explorer->Navigate(TfrmDetailGridDataExplorer::nbNext))
        ++Steps;
    EXPECT_GT(Steps, 1);
    ASSERT_TRUE(Explorer->Navigate(TfrmDetailGridDataExplorer::nbFirst));
    const auto Marked = Lines.FocusedCell();
    // The hint is checked only when the focus is not on the first visible column.
    if (Marked->second != Lines.VisibleColumns().front()) {
        EXPECT_TRUE(Explorer->HintText(Marked->first, Marked->second).contains("Exception(s)"));
    }
    SavePicture(Main, "walk-8-explorer-reject");

    // 9. The error detail grouped also by FieldName, and a column filtered through its drop-down.
    Main.Action("actGridViewErrorDetail")->trigger();
    // Clears the drill filter left by the drills above, so grouping works on the whole detail
    // list.
    Detail->SetDrillFilter("", "");
    // FieldName is added after the existing RecordName grouping, and the box must list the two in
    // that order.
    DetailGrid.AddGroupColumn(DetailGrid.Model().ColumnOfField("FieldName"));
    EXPECT_EQ(DetailGrid.GroupByBox()->Captions(), (QStringList{"RecordName", "FieldName"}));
    // The second entry of the ErrorCode filter menu is chosen, so the menu must hold at least two.
    QMenu* Menu = DetailGrid.FilterMenu(DetailGrid.Model().ColumnOfField("ErrorCode"));
    ASSERT_GE(Menu->actions().size(), 2);
    const QString Chosen = Menu->actions()[1]->text();
    Menu->actions()[1]->trigger();
    Menu->close();
    // At least one row must remain, and every shown row must carry the chosen code.
    EXPECT_GE(DetailGrid.Proxy().LeafCount(), 1u);
    for (std::size_t k = 0; k < DetailGrid.Proxy().LeafCount(); ++k)
        EXPECT_EQ(QString::fromStdString(Cell(DetailGrid, k, "ErrorCode")), Chosen);
    SavePicture(Main, "walk-9-error-detail-grouped");
    PerformanceOptions().SetFileName("");
}
