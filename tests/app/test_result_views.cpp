// Tests of the result views over the sample file validated in process: the error summary, the error detail
// (grouped and in grid mode, the drill filter, the customised column, right clicks), the results by record
// type and the grid windows' find through the main window's routing.
#include "app/formDetailGridDataExplorer.h"
#include "app/formDetailGridDatasetSummary.h"
#include "app/formDetailGridErrorDetail.h"
#include "app/formDetailGridErrorSummary.h"
#include "app/formViewLookups.h"
#include "app/unitStyles.h"
#include "ui/grid_test_support.h"

#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/ScriptedUserPrompter.h"
#include "ui/ui_test_support.h"
#include "ui/unitColors.h"
#include "ui/unitGridView.h"
#include "validation/unitErrorsDataset.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using valtest::TPrompt;

using uitest::Cell;

namespace {

//! The lines of the expected findings with Code.
std::vector<int> ExpectedLines(const std::string& Code) {
    // Skips the header line and keeps the lines whose last field is exactly Code. std::stoi reads
    // the leading number, the line number in the first column, so "18,...,EE008.2" gives 18. The
    // size test keeps the compare's start index from going below zero.
    std::ifstream In(std::string(VALDRIX_SOURCE_DIR) + "/MetaData/SampleData/BrelmFD1920Sample.expected.csv");
    std::vector<int> Lines;
    std::string Line;
    std::getline(In, Line);
    while (std::getline(In, Line))
        if (Line.size() > Code.size() &&
            Line.compare(Line.size() - Code.size() - 1, std::string::npos, "," + Code) == 0)
            Lines.push_back(std::stoi(Line));
    return Lines;
}

// Captions in visible order, so hidden columns are left out.
std::vector<QString> ColumnCaptions(TGridControl& Grid) {
    std::vector<QString> Captions;
    for (const int Column : Grid.VisibleColumns())
        Captions.push_back(Grid.Model().Caption(Column));
    return Captions;
}

} // namespace

// In the grouped tree view RecordName is the only group, the count column comes first and error
// codes are links.
TEST(ErrorSummary, GroupedByRecordTypeWithTheCountFirstAndCodesAsLinks) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridErrorSummary Window(File);
    EXPECT_EQ(Window.Title(), "Error Summary");
    EXPECT_EQ(Window.PrintTitle(), "Error Summary");
    TGridControl& Grid = Window.Grid();
    EXPECT_EQ(Grid.CurrentView(), Grid.TreeView());
    EXPECT_EQ(Grid.GroupByBox()->Captions(),
              QStringList{Grid.Model().Caption(Grid.Model().ColumnOfField("RecordName"))});
    EXPECT_EQ(Grid.Model().FieldName(Grid.VisibleColumns().front()).toLower(), "errorcount");
    EXPECT_TRUE(Grid.Model().IsLinkColumn(Grid.Model().ColumnOfField("ErrorCode")));
    EXPECT_EQ(Window.Capabilities(), TDetailCapabilities(31));
    Window.resize(800, 500);
    Window.show();
    valtest::SavePicture(Window, "error_summary");
    // Groups stand in ascending order of the record type.
    ASSERT_GE(Grid.Proxy().rowCount(), 2);
    // Top-level proxy rows are the groups, and their first-column texts are compared as strings.
    EXPECT_LT(Grid.Proxy().data(Grid.Proxy().index(0, 0)).toString(),
              Grid.Proxy().data(Grid.Proxy().index(1, 0)).toString());
}

// The description column must be at least as wide as its longest text in the tree's font. Longest
// > 110 keeps the check from passing on short texts, and a header at least as long as the viewport
// shows that the last column fills to the right edge.
TEST(ErrorSummary, DescriptionsShowWholeAndTheLastColumnReachesTheRightEdge) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridErrorSummary Window(File);
    TGridControl& Grid = Window.Grid();
    Window.resize(1100, 500);
    Window.show();
    QApplication::processEvents();
    const int Column = Grid.Model().ColumnOfField("Description");
    ASSERT_GE(Column, 0);
    const QFontMetrics Metrics(Grid.TreeView()->font());
    int Longest = 0;
    for (int Row = 0; Row < Grid.Model().rowCount(); ++Row)
        Longest = std::max(Longest, Metrics.horizontalAdvance(Grid.Model().DisplayText(Row, Column)));
    EXPECT_GT(Longest, 110);
    EXPECT_GE(Grid.ColumnWidth(Column), Longest);
    const QTreeView* Tree = Grid.TreeView();
    EXPECT_GE(Tree->header()->length(), Tree->viewport()->width());
    valtest::SavePicture(Window, "error_summary_columns");
}

// The drilled leaves must match the expected file's lines for the code, in the same order. An
// empty field and value clear the filter, bringing back every error row and an empty filter bar.
TEST(ErrorDetail, DrillFilterShowsExactlyTheCodesFindings) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridErrorDetail Window(File);
    EXPECT_FALSE(Window.GridMode());
    TGridControl& Grid = Window.Grid();
    EXPECT_EQ(Grid.CurrentView(), Grid.TreeView());
    // The customised column (LinkID) stands third, after Action and LineNo.
    const auto Captions = ColumnCaptions(Grid);
    ASSERT_GE(Captions.size(), 3u);
    EXPECT_EQ(Captions[0], "Action");
    EXPECT_EQ(Captions[1], "LineNo");
    EXPECT_EQ(Captions[2], "LinkID");

    Window.SetDrillFilter("ErrorCode", "EE008.2");
    std::vector<int> Lines;
    // k counts leaves, skipping group rows; Cell reads the named column of leaf k as text.
    for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k)
        Lines.push_back(std::stoi(Cell(Grid, k, "LineNo")));
    EXPECT_EQ(Lines, ExpectedLines("EE008.2"));
    EXPECT_EQ(Grid.FilterBarText(), "ErrorCode = EE008.2");
    Window.resize(900, 400);
    Window.show();
    valtest::SavePicture(Window, "error_detail_drilled");
    Window.SetDrillFilter("", "");
    EXPECT_EQ(Grid.Proxy().LeafCount(), File.GetErrors().ViewRowCount());
    EXPECT_EQ(Grid.FilterBarText(), "");
}

// Each distinct action text is checked once, with the set skipping repeats. RejectByAssociation
// must appear among them, so the longest action name is covered.
TEST(ErrorDetail, EveryActionShowsWholeInItsColumn) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridErrorDetail Window(File);
    Window.resize(900, 400);
    Window.show();
    QCoreApplication::processEvents();
    TGridControl& Grid = Window.Grid();
    // In the grouped view the first column, Action, starts its texts after the groups' indentation.
    QTreeView* View = Grid.TreeView();
    ASSERT_EQ(Grid.CurrentView(), View);
    const int Action = Grid.Model().ColumnOfField("Action");
    ASSERT_EQ(Grid.VisibleColumns().front(), Action);
    // The padding a cell keeps around its text: the focus frame margin plus one, on each side.
    const int Margin = 2 * (View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1);
    std::set<std::string> Seen;
    for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k) {
        const QModelIndex Index = Grid.Proxy().LeafIndex(k, Action);
        const QString Text = Index.data().toString();
        if (Seen.insert(Text.toStdString()).second) {
            EXPECT_GE(View->visualRect(Index).width(), View->fontMetrics().horizontalAdvance(Text) + Margin)
                << Text.toStdString();
        }
    }
    EXPECT_TRUE(Seen.count("RejectByAssociation"));
    valtest::SavePicture(Window, "error_detail_actions");
}

// Grid mode starts only when the row count exceeds the trigger: a trigger equal to Count stays
// grouped, and Count - 1 switches. In grid mode RecordName becomes a plain visible column. Only
// EXPECT checks run in the loop, so the saved trigger is always restored.
TEST(ErrorDetail, GridModeAboveTheTriggerIsFlatWithoutSortFilterOrGroups) {
    TValidatedDataFile& File = uitest::Sample().File();
    const int Count = static_cast<int>(File.GetErrors().ViewRowCount());
    const int Saved = PerformanceOptions().GetErrorDetailGridModeTrigger();
    for (const int Trigger : {Count, Count - 1}) {
        PerformanceOptions().SetErrorDetailGridModeTrigger(Trigger);
        TfrmDetailGridErrorDetail Window(File);
        const bool GridMode = Trigger < Count;
        SCOPED_TRACE(GridMode ? "grid mode" : "grouped");
        EXPECT_EQ(Window.GridMode(), GridMode);
        TGridControl& Grid = Window.Grid();
        EXPECT_EQ(Grid.CurrentView() == Grid.TableView(), GridMode);
        EXPECT_EQ(Grid.SortingEnabled(), !GridMode);
        EXPECT_EQ(Grid.FilteringEnabled(), !GridMode);
        const std::vector<int> Visible = Grid.VisibleColumns();
        EXPECT_EQ(std::find(Visible.begin(), Visible.end(), Grid.Model().ColumnOfField("RecordName")) !=
                      Visible.end(),
                  GridMode);
        // The drill filter works in both modes.
        Window.SetDrillFilter("ErrorCode", "EE008.2");
        EXPECT_EQ(Grid.Proxy().LeafCount(), ExpectedLines("EE008.2").size());
    }
    PerformanceOptions().SetErrorDetailGridModeTrigger(Saved);
}

TEST(ErrorDetail, RightClickKeepsTheFieldOnlyOnAFieldsDataCell) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridErrorDetail Window(File);
    Window.resize(900, 500);
    Window.show();
    QApplication::processEvents();
    TGridControl& Grid = Window.Grid();
    QSignalSpy Menus(&Window, &TfrmDetailGridErrorDetail::FieldCellMenu);
    Window.SetDrillFilter("ErrorCode", "EE008.2");
    QTreeView* View = Grid.TreeView();
    const QModelIndex Data = Grid.Proxy().LeafIndex(0, Grid.Model().ColumnOfField("ErrorCode"));
    emit View->customContextMenuRequested(View->visualRect(Data).center());
    ASSERT_EQ(Menus.count(), 1);
    ASSERT_NE(Window.ClickedField(), nullptr);
    EXPECT_EQ(Window.ClickedLineNo(), 18);
    const QModelIndex Group = Grid.Proxy().index(0, 0);
    emit View->customContextMenuRequested(View->visualRect(Group).center());
    // A point near the bottom left of the viewport, below the rows shown.
    emit View->customContextMenuRequested(QPoint(5, View->viewport()->height() - 2));
    EXPECT_EQ(Menus.count(), 1);
    // A finding about the whole record has no field: no menu.
    Window.SetDrillFilter("ErrorCode", "Vdx9");
    for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k)
        if (Cell(Grid, k, "FieldName").empty()) {
            // Column 1 of a Vdx9 leaf whose FieldName is empty; the clicked field is cleared and
            // no menu is sent.
            emit View->customContextMenuRequested(View->visualRect(Grid.Proxy().LeafIndex(k, 1)).center());
            EXPECT_EQ(Window.ClickedField(), nullptr);
        }
    EXPECT_EQ(Menus.count(), 1);
}

// The first row counts the records found, 35 in all and 13 of them Episode Record, and the second
// row counts the exceptions. At least one later row must show a percentage in Total.
TEST(DatasetSummary, RowsPerActionWithCountsAndPercentages) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDatasetSummary Window(File);
    EXPECT_EQ(Window.Title(), "Results by Record Type");
    TGridControl& Grid = Window.Grid();
    ASSERT_GE(Grid.Proxy().LeafCount(), 3u);
    EXPECT_EQ(Cell(Grid, 0, "Item"), "Records Found/Checked");
    EXPECT_EQ(Cell(Grid, 0, "Total"), "35");
    EXPECT_EQ(Cell(Grid, 0, "Episode Record"), "13");
    EXPECT_EQ(Cell(Grid, 1, "Item"), "Total Exceptions");
    bool RejectRow = false;
    for (std::size_t k = 2; k < Grid.Proxy().LeafCount(); ++k)
        if (Cell(Grid, k, "Total").find('%') != std::string::npos)
            RejectRow = true;
    EXPECT_TRUE(RejectRow);
    Window.resize(900, 250);
    Window.show();
    valtest::SavePicture(Window, "results_by_record_type");
}

// The search ignores case and focuses a cell holding EE008.2. A miss is reported through the
// prompter with the text in quotes, and after EndFind, FindNext finds nothing.
TEST(GridWindow, FindAndFindNextReportAMissThroughThePrompter) {
    TValidatedDataFile& File = uitest::Sample().File();
    valtest::TScriptedUserPrompter Prompts;
    TfrmDetailGridErrorDetail Window(File);
    Window.Find("ee008.2");
    EXPECT_TRUE(Window.Found());
    EXPECT_EQ(Window.FindText(), "ee008.2");
    const auto Focused = Window.Grid().FocusedCell();
    ASSERT_TRUE(Focused);
    EXPECT_EQ(Cell(Window.Grid(), Focused->first, "ErrorCode"), "EE008.2");
    Prompts.Expect(TPrompt::Information, "\"no such text\" not found!");
    Window.Find("no such text");
    EXPECT_FALSE(Window.Found());
    Window.EndFind();
    Window.FindNext(true); // after EndFind: nothing
    EXPECT_FALSE(Window.Found());
}

// Collections are bold, expanded top-level items with an empty second column; their tables are
// plain children with text in the second column.
TEST(Lookups, TreeOfCollectionsAndTheirTablesChosenIntoTheGrid) {
    TPlyxValidationSystem& System = uitest::Sample().System();
    TfrmViewLookups Window(*System.DataCollections());
    EXPECT_EQ(Window.Title(), "View Lookup Files");
    QTreeWidget* Tree = Window.Tree();
    ASSERT_EQ(Tree->topLevelItemCount(), System.DataCollections()->GetCount());
    QTreeWidgetItem* Sex = nullptr;
    QTreeWidgetItem* FD = nullptr;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* Collection = Tree->topLevelItem(i);
        EXPECT_TRUE(Collection->font(0).bold());
        EXPECT_TRUE(Collection->isExpanded());
        EXPECT_EQ(Collection->text(1), "");
        for (int j = 0; j < Collection->childCount(); ++j)
            if (Collection->child(j)->text(0) == "lookupSex" && !Sex) {
                Sex = Collection->child(j);
                FD = Collection;
            }
    }
    ASSERT_NE(Sex, nullptr);
    EXPECT_FALSE(Sex->font(0).bold());
    EXPECT_FALSE(Sex->text(1).isEmpty());

    Tree->setCurrentItem(Sex);
    ASSERT_NE(Window.Table(), nullptr);
    TXMLDataset* First = Window.Table();
    EXPECT_GT(Window.Grid().Proxy().LeafCount(), 0u);
    // A collection node changes nothing.
    Tree->setCurrentItem(FD);
    EXPECT_EQ(Window.Table(), First);
    // A table chosen again replaces the one before.
    Tree->setCurrentItem(FD->child(0) == Sex ? FD->child(1) : FD->child(0));
    EXPECT_NE(Window.Table(), nullptr);
    EXPECT_EQ(Window.GetDataSet()->RowCount(), Window.Table()->ViewCount());

    // With no selection, the copy must still yield at least two line breaks.
    Window.Grid().TableView()->clearSelection();
    Window.CopyToClipboard();
    EXPECT_TRUE(QApplication::clipboard()->text().count('\n') >= 2);
    Window.show();
    valtest::SavePicture(Window, "lookups");
}

TEST(Lookups, AMissingTableLeavesTheGridAsItWas) {
    TSystemTestFolders Folders;
    // Works on a copy of the metadata so that deleting a table file leaves the source tree
    // untouched.
    const std::filesystem::path Copy = Folders.Root / "MetaData";
    std::filesystem::copy(std::string(VALDRIX_SOURCE_DIR) + "/MetaData", Copy,
                          std::filesystem::copy_options::recursive);
    TPlyxValidationSystem System(std::vector<std::string>{});
    System.InitializeWithMetadataPath(Copy.string() + "/");
    TfrmViewLookups Window(*System.DataCollections());
    QTreeWidgetItem* Collection = Window.Tree()->topLevelItem(0);
    ASSERT_GE(Collection->childCount(), 2);
    Window.Tree()->setCurrentItem(Collection->child(0));
    TXMLDataset* Shown = Window.Table();
    ASSERT_NE(Shown, nullptr);
    const std::string Name = Collection->child(1)->text(0).toStdString();
    // Removes every file whose stem is the second table's name, whatever its extension.
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Copy))
        if (Entry.path().stem() == Name)
            std::filesystem::remove(Entry.path());
    Window.Tree()->setCurrentItem(Collection->child(1));
    EXPECT_EQ(Window.Table(), Shown);
}

TEST(GridWindow, StyleSheetsOfTheCurrentThemeGiveTheViewsTheirLooks) {
    TValidatedDataFile& File = uitest::Sample().File();
    TStyles& Store = Styles();
    const QString Before = Store.CurrentThemeName;
    Store.AddTheme("Grid test");
    const int Theme = Store.IndexOfTheme("Grid test");
    TStyleSheet* Table = Store.EditStyleSheet(Theme, StyleSheetKinds()[0].ClassName);
    ASSERT_NE(Table, nullptr);
    // Colours are stored as BGR, so 0x00FFEEDD reads as RGB DD,EE,FF, 0x000000FF as red and
    // 0x00008000 as green 0x80. Per the checks, sheet kind 0 shapes the error detail grid and kind
    // 2 the lookups tree.
    Table->Ensure("Content").Color = 0x00FFEEDD; // BGR
    Table->Ensure("Header").TextColor = 0x000000FF;
    Table->Ensure("Selection").Color = 0x00008000;
    QFont Font("DejaVu Sans", 13);
    Table->Ensure("Header").Font = Font;
    TStyleSheet* Tree = Store.EditStyleSheet(Theme, StyleSheetKinds()[2].ClassName);
    ASSERT_NE(Tree, nullptr);
    // 0x0000FFFF in BGR is yellow, the base colour expected on the lookups tree.
    Tree->Ensure("Content").Color = 0x0000FFFF;
    Store.SetCurrentTheme("Grid test");

    TfrmDetailGridErrorDetail Window(File);
    Window.ApplyStyleSheets();
    TGridControl& Grid = Window.Grid();
    // This local Cell hides the uitest::Cell helper for the rest of the test.
    const QModelIndex Cell = Grid.Model().index(0, 0);
    EXPECT_EQ(Cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xDD, 0xEE, 0xFF));
    EXPECT_EQ(Grid.TreeView()->header()->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(Grid.TreeView()->header()->font().pointSize(), 13);
    EXPECT_EQ(Grid.TreeView()->palette().color(QPalette::Active, QPalette::Highlight), QColor(0, 0x80, 0));

    TfrmViewLookups Lookups(*uitest::Sample().System().DataCollections());
    Lookups.ApplyStyleSheets();
    EXPECT_EQ(Lookups.Tree()->palette().color(QPalette::Base), QColor(Qt::yellow));

    // Without a theme the views take their own looks again.
    Store.SetCurrentTheme(QString());
    Window.ApplyStyleSheets();
    EXPECT_FALSE(Cell.data(Qt::BackgroundRole).isValid());
    EXPECT_NE(Grid.TreeView()->header()->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_NE(Grid.TreeView()->header()->font().pointSize(), 13);
    Store.DeleteTheme("Grid test");
    Store.SetCurrentTheme(Before);
}

TEST(GridWindow, LinkCellsTakeTheThemesLinkColourOrOneThatReadsOnTheContent) {
    TValidatedDataFile& File = uitest::Sample().File();
    TStyles& Store = Styles();
    const QString Before = Store.CurrentThemeName;
    Store.AddTheme("Dark links");
    const int Theme = Store.IndexOfTheme("Dark links");
    TStyleSheet* Table = Store.EditStyleSheet(Theme, StyleSheetKinds()[0].ClassName);
    ASSERT_NE(Table, nullptr);
    // BGR 0x00332B26 is RGB 26,2B,33. With no Link entry, the link colour is chosen to reach a
    // contrast ratio of at least 4.5 against that ground.
    Table->Ensure("Content").Color = 0x00332B26; // near black
    Table->Ensure("Content").TextColor = 0x00E6DED8;
    Store.SetCurrentTheme("Dark links");

    TfrmDetailGridErrorDetail Window(File);
    Window.ApplyStyleSheets();
    TGridControl& Grid = Window.Grid();
    const int LineNo = Grid.Model().ColumnOfField("LineNo");
    ASSERT_TRUE(Grid.Model().IsLinkColumn(LineNo));
    const QModelIndex Link = Grid.Model().index(0, LineNo);
    const QColor Ground = Link.data(Qt::BackgroundRole).value<QBrush>().color();
    EXPECT_GE(ContrastRatio(Link.data(Qt::ForegroundRole).value<QBrush>().color(), Ground), 4.5);

    // BGR 0x0000CCFF is RGB FF,CC,00; a Link colour set in the theme is used as it stands.
    Table->Ensure("Link").TextColor = 0x0000CCFF; // BGR: orange
    Window.ApplyStyleSheets();
    EXPECT_EQ(Link.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xFF, 0xCC, 0));
    Store.SetCurrentTheme(Before);
    Store.DeleteTheme("Dark links");
}

TEST(GridWindow, PicturesOfTheResultWindowsInEveryShippedTheme) {
    TValidatedDataFile& File = uitest::Sample().File();
    TStyles Shipped;
    // Loads the shipped styles into their own store, leaving the program's store apart from what
    // is copied below.
    Shipped.DefaultFileName = QString::fromStdString(
        (std::filesystem::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Styles.XML").string());
    Shipped.LoadFromFile();
    TStyles& Store = Styles();
    const QString Before = Store.CurrentThemeName;
    for (int Theme = 0; Theme < Shipped.GetThemeCount(); ++Theme) {
        const QString Name = Shipped.GetThemeName(Theme);
        // Each shipped theme is copied into the program's store under "Shipped " plus its name,
        // one style sheet kind at a time.
        const QString Copy = QStringLiteral("Shipped ") + Name;
        Store.AddTheme(Copy);
        const int Index = Store.IndexOfTheme(Copy);
        for (const TStyleSheetKind& Kind : StyleSheetKinds()) {
            TStyleSheet* Target = Store.EditStyleSheet(Index, Kind.ClassName);
            ASSERT_NE(Target, nullptr);
            *Target = *Shipped.GetStyleSheet(Theme, Kind.ClassName);
            Target->Caption = Copy;
        }
        Store.SetCurrentTheme(Copy);
        // A copy is edited, so Name stays as it was; "Dark Blue" would give the stem
        // "theme_dark_blue".
        const QString Stem = QStringLiteral("theme_") + QString(Name).replace(' ', '_').toLower();

        TfrmDetailGridErrorSummary Summary(File);
        Summary.resize(800, 400);
        Summary.show();
        Summary.ApplyStyleSheets();
        Summary.Grid().TreeView()->expandAll();
        // The tree is expanded first so the second leaf, focused in the ErrorCode column, is
        // visible in the picture.
        Summary.Grid().FocusLeaf(1, Summary.Grid().Model().ColumnOfField("ErrorCode"));
        valtest::SavePicture(Summary, Stem + "_error_summary");

        TfrmDetailGridErrorDetail Detail(File);
        Detail.resize(900, 400);
        Detail.show();
        Detail.ApplyStyleSheets();
        Detail.Grid().FocusLeaf(2, Detail.Grid().Model().ColumnOfField("LineNo"));
        valtest::SavePicture(Detail, Stem + "_error_detail");

        TfrmDetailGridDataExplorer Explorer(File);
        Explorer.resize(1000, 400);
        Explorer.show();
        Explorer.ApplyStyleSheets();
        Explorer.Navigate(TfrmDetailGridDataExplorer::nbFirst);
        valtest::SavePicture(Explorer, Stem + "_data_explorer");

        // Restores the previous theme before the copy is deleted, so the copy is no longer current
        // when it goes.
        Store.SetCurrentTheme(Before);
        Store.DeleteTheme(Copy);
    }
}
