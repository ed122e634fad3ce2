// Tests of the grid layer: the columns a binding shows, lazy reading, order, conditions and groups in the
// proxy, the filter lists, copy, link clicks and the card view.
#include "ui/unitGridUtility.h"
#include "ui/unitGridView.h"

#include "grid_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <numeric>

using namespace uitest;

namespace {

//! Findings: RecordName, LineNo, FieldName, ErrorCode, Action, hidden RecordNameIndex.
std::unique_ptr<TTableSource> Findings() {
    // Rows 1 and 4 share RecordName Medical and LineNo 24, and the codes Vdx5 and Vdx9 each appear
    // twice, so later sorts meet ties and filters keep more than one row; the hidden last column
    // holds 0 for Episode and 1 for Medical.
    return std::make_unique<TTableSource>(
        std::vector<TRowSourceColumn>{Col("RecordName", ftString, 14, "Record"), Col("LineNo", ftInteger, 0),
                                      Col("FieldName"), Col("ErrorCode", ftString, 10, "Code"), Col("Action"),
                                      Col("RecordNameIndex", ftSmallint, 0, "", false)},
        std::vector<std::vector<Variant>>{
            {"Episode", 15, "Sex", "Vdx5", "Reject", 0},
            {"Medical", 24, "MBSItem", "Vdx5", "Reject", 1},
            {"Episode", 18, "FEDeductible", "Vdx9", "Identify", 0},
            {"Episode", 25, "AdmissionDate", "Vdx3", "Reject", 0},
            {"Medical", 24, "MBSFee", "Vdx9", "Identify", 1},
        });
}

// Leaves are walked in display order and each is mapped to its source row, so the result is the
// order of the shown data rows, with group rows left out.
std::vector<std::size_t> ShownRows(const TGridProxy& Proxy) {
    std::vector<std::size_t> Rows;
    for (std::size_t k = 0; k < Proxy.LeafCount(); ++k)
        Rows.push_back(Proxy.LeafSourceRow(k));
    return Rows;
}

using Rows = std::vector<std::size_t>;

} // namespace

// Each case gives the fields of a source, the hidden names, and the source-column indices expected
// in display order.
TEST(GridColumns, VisibleFieldsInOrderWithHiddenNamesAndMovedColumns) {
    struct {
        std::vector<const char*> Fields;
        QStringList Hidden;
        std::vector<int> Expected;
    } const Cases[] = {
        {{"A", "B", "C"}, {}, {0, 1, 2}},                                  // its own order
        {{"A", "LineSize", "B", "Action", "LineNo"}, {}, {3, 4, 1, 0, 2}}, // Action, LineNo, LineSize first
        {{"A", "LineNo", "B"}, {}, {1, 0, 2}},
        {{"A", "LinkID", "B"}, {"LINKID", "Nope"}, {0, 2}}, // names ignore case; unknown ones pass
        {{"Action", "A"}, {"action"}, {1}},                 // a hidden column is not moved back
    };
    // Every source is built with no rows, so only the column metadata can decide the result.
    for (const auto& Case : Cases) {
        std::vector<TRowSourceColumn> Columns;
        for (const char* Name : Case.Fields)
            Columns.push_back(Col(Name));
        TTableSource Source(Columns, {});
        EXPECT_EQ(ChooseGridColumns(Source, Case.Hidden), Case.Expected)
            << Case.Hidden.join(",").toStdString();
    }
    // Findings has RecordName 0, LineNo 1, FieldName 2, ErrorCode 3, Action 4 and RecordNameIndex
    // 5. Action and LineNo move to the front, giving 4, 1, then 0, 2, 3, and column 5 is dropped.
    auto Source = Findings();
    EXPECT_EQ(ChooseGridColumns(*Source, {}),
              (std::vector<int>{4, 1, 0, 2, 3})); // RecordNameIndex not visible
}

// Ten million rows make any full read show up in the counters, so these checks prove that reading
// is lazy.
TEST(GridModel, BindingAndPaintingReadOnlyTheRowsOnScreen) {
    TCountingSource Source(10'000'000);
    TGridControl Grid;
    Grid.resize(600, 400);
    Grid.Bind(&Source, {0, 1});
    EXPECT_EQ(Source.Reads, 0u) << "binding reads no row";
    Grid.show();
    QApplication::processEvents();
    // The grab forces a paint. A MaxRow under 100 shows that only the rows on screen were read.
    Grid.grab();
    EXPECT_GT(Source.Reads, 0u);
    EXPECT_LT(Source.MaxRow, 100u);
    EXPECT_LT(Grid.Model().RowsRead(), 100u);
    // Scrolling to the end reads the last page only.
    Grid.FocusLeaf(Source.FCount - 1, 0);
    QApplication::processEvents();
    Grid.grab();
    EXPECT_EQ(Source.MaxRow, Source.FCount - 1);
    EXPECT_LT(Grid.Model().RowsRead(), 200u);
    EXPECT_EQ(Grid.Model().DisplayText(Source.FCount - 1, 0), "10000000");
}

// The name is one raw byte string whose last byte 0xE9 must come out as é in the display text,
// while RawText keeps the byte as it is.
TEST(GridModel, DisplayTextsGoThroughTheCodePageAndLinksAreBlue) {
    TTableSource Source({Col("Name"), Col("Count", ftInteger, 0)},
                        {{std::string("Caf\xE9"), 3}, {Variant::Null(), 4}});
    TGridModel Model;
    Model.SetSource(&Source, {0, 1});
    Model.SetLinkColumns({1});
    EXPECT_EQ(Model.data(Model.index(0, 0)).toString(), QString::fromUtf8("Café"));
    // A null value shows as an empty text, not as an error or a placeholder.
    EXPECT_EQ(Model.data(Model.index(1, 0)).toString(), "");
    EXPECT_EQ(Model.data(Model.index(0, 1)).toString(), "3");
    EXPECT_EQ(Model.RawText(0, 0), "Caf\xE9");
    // Only a link column gets the blue brush and the underlined font.
    EXPECT_EQ(Model.data(Model.index(0, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    EXPECT_TRUE(Model.data(Model.index(0, 1), Qt::FontRole).value<QFont>().underline());
    // A plain column returns an invalid variant for the colour, so the view keeps its default.
    EXPECT_FALSE(Model.data(Model.index(0, 0), Qt::ForegroundRole).isValid());
    // FieldNameRole gives the field name even where a column has a caption, which link clicks
    // depend on later.
    EXPECT_EQ(Model.headerData(1, Qt::Horizontal, TGridModel::FieldNameRole).toString(), "Count");
}

TEST(GridProxy, HeaderClicksCycleAndShiftAddsKeys) {
    auto Source = Findings();
    TGridModel Model;
    Model.SetSource(Source.get(), {0, 1, 2, 3, 4});
    TGridProxy Proxy(Model);
    EXPECT_EQ(ShownRows(Proxy), (Rows{0, 1, 2, 3, 4}));
    // LineNo values by source row are 15, 24, 18, 25, 24. Sorting them as numbers gives 15(0),
    // 18(2), 24(1), 24(4), 25(3), which is 0, 2, 1, 4, 3.
    Proxy.ClickSort(1, false); // LineNo ascending (numbers, not texts)
    EXPECT_EQ(ShownRows(Proxy), (Rows{0, 2, 1, 4, 3}));
    Proxy.ClickSort(1, false); // descending; ties keep source order
    // Descending gives 25(3), 24(1), 24(4), 18(2), 15(0). Rows 1 and 4 tie and stay in source
    // order.
    EXPECT_EQ(ShownRows(Proxy), (Rows{3, 1, 4, 2, 0}));
    Proxy.ClickSort(1, false); // file order again
    EXPECT_TRUE(Proxy.SortKeys().empty());
    EXPECT_EQ(ShownRows(Proxy), (Rows{0, 1, 2, 3, 4}));

    // RecordName ascending, then Shift adds ErrorCode ascending. Episode rows 0(Vdx5), 2(Vdx9),
    // 3(Vdx3) become 3, 0, 2, and Medical rows 1(Vdx5), 4(Vdx9) stay 1, 4.
    Proxy.ClickSort(0, false);
    Proxy.ClickSort(3, true); // then by code
    ASSERT_EQ(Proxy.SortKeys().size(), 2u);
    EXPECT_EQ(ShownRows(Proxy), (Rows{3, 0, 2, 1, 4}));
    // A second Shift click on the same column reverses only that key. Episode becomes 2, 0, 3 and
    // Medical becomes 4, 1.
    Proxy.ClickSort(3, true);
    EXPECT_EQ(ShownRows(Proxy), (Rows{2, 0, 3, 4, 1}));
    Proxy.ClickSort(3, true); // the further key goes, the first stays
    // The key that is kept carries false, the direction a first click gives.
    EXPECT_EQ(Proxy.SortKeys(), (std::vector<TGridProxy::TSortKey>{{0, false}}));
    Proxy.ClickSort(2, false); // a plain click replaces every key
    EXPECT_EQ(Proxy.SortKeys(), (std::vector<TGridProxy::TSortKey>{{2, false}}));
}

TEST(GridProxy, ConditionsCombineWithAndAndWithTheRowFilter) {
    auto Source = Findings();
    TGridModel Model;
    Model.SetSource(Source.get(), {0, 1, 2, 3, 4});
    TGridProxy Proxy(Model);
    Proxy.SetFilter(0, "Episode");
    // Rows 0, 2 and 3 are Episode.
    EXPECT_EQ(ShownRows(Proxy), (Rows{0, 2, 3}));
    Proxy.SetFilter(4, "Reject");
    // Reject rows are 0, 1 and 3. Conditions on different columns are ANDed, leaving 0 and 3.
    EXPECT_EQ(ShownRows(Proxy), (Rows{0, 3}));
    Proxy.SetFilter(0, "Medical"); // one condition per column: replaced
    // Medical and Reject together leave only row 1, because row 4 is Identify.
    EXPECT_EQ(ShownRows(Proxy), (Rows{1}));
    // A nullopt removes the column-0 condition and leaves Reject, so rows 0, 1 and 3 pass before
    // the row filter is applied.
    Proxy.SetFilter(0, std::nullopt);
    Proxy.RowFilter = [](std::size_t Row) { return Row != 0; };
    // RowFilter is a plain member, and RefreshFilter is called after it is set so the leaves are
    // rebuilt; the result is 1 and 3.
    Proxy.RefreshFilter();
    EXPECT_EQ(ShownRows(Proxy), (Rows{1, 3}));
    // Source row 3 is now the second leaf, and row 0, which is filtered out, has no leaf.
    EXPECT_EQ(Proxy.LeafOfSourceRow(3), 1u);
    EXPECT_EQ(Proxy.LeafOfSourceRow(0), std::nullopt);
    // ClearFilters removes only the column conditions. The row filter is reset separately before
    // the refresh, and then all five rows return.
    Proxy.ClearFilters();
    Proxy.RowFilter = nullptr;
    Proxy.RefreshFilter();
    EXPECT_EQ(Proxy.LeafCount(), 5u);
}

TEST(GridProxy, GroupsInAscendingValueOrderWithRowsInSourceOrder) {
    auto Source = Findings();
    TGridModel Model;
    Model.SetSource(Source.get(), {0, 1, 2, 3, 4});
    TGridProxy Proxy(Model);
    // Grouping by RecordName gives one group row per value, Episode before Medical.
    Proxy.SetGroupColumns({0});
    ASSERT_EQ(Proxy.rowCount(), 2);
    const QModelIndex Episode = Proxy.index(0, 0);
    EXPECT_TRUE(Proxy.IsGroupRow(Episode));
    EXPECT_EQ(Proxy.data(Episode).toString(), "Record : Episode");
    EXPECT_TRUE(Proxy.data(Episode, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(Proxy.rowCount(Episode), 3);
    // Inside a group, children keep source order 0, 2, 3, so child 1 is row 2, whose FieldName is
    // FEDeductible.
    EXPECT_EQ(Proxy.data(Proxy.index(1, 2, Episode)).toString(), "FEDeductible");
    EXPECT_EQ(Proxy.parent(Proxy.index(1, 2, Episode)), Episode);
    EXPECT_EQ(ShownRows(Proxy), (Rows{0, 2, 3, 1, 4}));
    // A group row maps to no leaf, while a leaf index made from a leaf position maps back to that
    // position.
    EXPECT_EQ(Proxy.LeafOf(Episode), std::nullopt);
    EXPECT_EQ(Proxy.LeafOf(Proxy.LeafIndex(3, 0)), 3u);

    // Nested groups in the box's order, and the sort order within a group.
    Proxy.SetGroupColumns({0, 3});
    // Episode's codes are Vdx5(0), Vdx9(2) and Vdx3(3), which give three subgroups in ascending
    // order. The leaves are 3, 0, 2, then Medical's 1(Vdx5) and 4(Vdx9).
    EXPECT_EQ(Proxy.rowCount(Proxy.index(0, 0)), 3); // Vdx3, Vdx5, Vdx9
    EXPECT_EQ(Proxy.data(Proxy.index(2, 0, Proxy.index(0, 0))).toString(), "Code : Vdx9");
    EXPECT_EQ(ShownRows(Proxy), (Rows{3, 0, 2, 1, 4}));
    Proxy.SetGroupColumns({0});
    Proxy.ClickSort(1, false);
    Proxy.ClickSort(1, false);
    // Two clicks sort LineNo descending inside each group. Episode is 25(3), 18(2), 15(0), and
    // Medical's tie at 24 keeps 1 before 4.
    EXPECT_EQ(ShownRows(Proxy), (Rows{3, 2, 0, 1, 4}));
}

TEST(GridControl, GroupByBoxFilterListsAndFilterBar) {
    auto Source = Findings();
    TGridControl Grid;
    Grid.SetGroupByBoxVisible(true);
    Grid.resize(700, 300);
    Grid.Bind(Source.get(), {0, 1, 2, 3, 4});
    // The lower-case name still matches RecordName. Grouping moves the grid to the tree view and
    // takes the grouped column out of the visible columns.
    Grid.SetGroupFields({"recordname"});
    EXPECT_EQ(Grid.CurrentView(), Grid.TreeView());
    EXPECT_EQ(Grid.GroupByBox()->Captions(), QStringList{"Record"});
    EXPECT_EQ(Grid.VisibleColumns(), (std::vector<int>{1, 2, 3, 4}));
    Grid.AddGroupColumn(2);
    // FieldName has no caption, so the box shows its field name.
    EXPECT_EQ(Grid.GroupByBox()->Captions(), (QStringList{"Record", "FieldName"}));
    Grid.RemoveGroupPosition(0);
    EXPECT_EQ(Grid.GroupByBox()->Captions(), QStringList{"FieldName"});
    Grid.RemoveGroupPosition(0);
    // Removing the last group returns the grid to the table view.
    EXPECT_EQ(Grid.CurrentView(), Grid.TableView());

    QMenu* Menu = Grid.FilterMenu(3);
    QStringList Entries;
    for (QAction* Action : Menu->actions())
        Entries << Action->text();
    // The menu lists "(All)" and then each distinct value once, in ascending order.
    EXPECT_EQ(Entries, (QStringList{"(All)", "Vdx3", "Vdx5", "Vdx9"}));
    // Action 3 is Vdx9, which keeps rows 2 and 4.
    Menu->actions()[3]->trigger();
    EXPECT_EQ(Grid.Proxy().LeafCount(), 2u);
    EXPECT_EQ(Grid.FilterBarText(), "Code = Vdx9");
    // LineNo's distinct values give the entries (All), 15, 18, 24, 25, so index 2 is 18. Only row
    // 2 has both LineNo 18 and Vdx9. LineNo is listed before Code in the bar although it was set
    // second.
    Grid.FilterMenu(1)->actions()[2]->trigger(); // LineNo 18 (numbers sorted as numbers)
    EXPECT_EQ(Grid.FilterBarText(), "LineNo = 18 and Code = Vdx9");
    EXPECT_EQ(Grid.Proxy().LeafCount(), 1u);
    Grid.show();
    SavePicture(Grid, "grid_filtered");
    // Choosing (All) removes only that column's condition.
    Grid.FilterMenu(1)->actions()[0]->trigger(); // (All)
    EXPECT_EQ(Grid.FilterBarText(), "Code = Vdx9");
    // The caller deletes the menu returned by FilterMenu.
    delete Menu;
}

TEST(GridControl, CopyTakesSelectedRowsOrAllWithGroupingColumnsFirst) {
    auto Source = Findings();
    TGridControl Grid;
    Grid.Bind(Source.get(), {4, 1, 0, 3});
    Grid.TableView()->clearSelection();
    // With nothing selected, CopyRows yields every row in the bound column order.
    auto [All, AllHtml] = Grid.CopyTexts(Grid.CopyRows());
    // The split gives the caption line, five rows, and an empty piece after the final newline.
    EXPECT_EQ(All.split('\n').size(), 7); // captions, five rows, the end
    EXPECT_TRUE(All.startsWith("Action\tLineNo\tRecord\tCode\nReject\t15\tEpisode\tVdx5\n"));
    EXPECT_TRUE(AllHtml.contains("<th>Record</th>"));

    Grid.SetGroupFields({"RecordName"});
    // In grouped order the leaves are 0, 2, 3, 1, 4, so leaf 3 is source row 1, the first Medical
    // row. Only this focused row is copied.
    Grid.FocusLeaf(3, 1); // the first Medical row
    const auto [One, OneHtml] = Grid.CopyTexts(Grid.CopyRows());
    // The grouping column comes first in the copy, ahead of the bound order.
    EXPECT_EQ(One, "Record\tAction\tLineNo\tCode\nMedical\tReject\t24\tVdx5\n");
    EXPECT_EQ(OneHtml, "<table>\n<tr><th>Record</th><th>Action</th><th>LineNo</th><th>Code</th></tr>\n"
                       "<tr><td>Medical</td><td>Reject</td><td>24</td><td>Vdx5</td></tr>\n</table>\n");
    Grid.CopyToClipboard();
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Data->text(), One);
    // The clipboard gets both the tab-separated text and the HTML table.
    EXPECT_TRUE(Data->hasHtml());
    Grid.SelectAll();
    EXPECT_EQ(Grid.SelectedLeaves().size(), 5u);
}

TEST(GridControl, LinkClicksCarryFieldNameValueAndRecordName) {
    auto Source = Findings();
    TGridControl Grid;
    Grid.resize(700, 300);
    // Model column 1 is ErrorCode. RecordName is not bound, yet the signal still carries the
    // record name.
    Grid.Bind(Source.get(), {1, 3, 2});
    Grid.Model().SetLinkColumns({1});
    QSignalSpy Spy(&Grid, &TGridControl::LinkClicked);
    Grid.show();
    QApplication::processEvents();
    QTableView* View = Grid.TableView();
    // Proxy row 1 is source row 1: Medical, Vdx5.
    const QRect Link = View->visualRect(Grid.Proxy().index(1, 1));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Link.center());
    ASSERT_EQ(Spy.count(), 1);
    EXPECT_EQ(Spy[0][0].toString(), "ErrorCode"); // the field name, not the caption "Code"
    EXPECT_EQ(Spy[0][1].toString(), "Vdx5");
    EXPECT_EQ(Spy[0][2].toString(), "Medical");
    // Column 2, FieldName, is not a link, so this click emits nothing and the count stays at 1.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                      View->visualRect(Grid.Proxy().index(1, 2)).center());
    EXPECT_EQ(Spy.count(), 1);
}

TEST(GridControl, CardViewNamesRowsAndSelectsAll) {
    auto Source = Findings();
    TGridControl Grid;
    Grid.CardView()->setObjectName("cards");
    Grid.Bind(Source.get(), {3, 2});
    Grid.SetCardMode(true);
    EXPECT_EQ(Grid.CurrentView(), Grid.CardView());
    // In card mode there is no item view, so CurrentItemView returns null.
    EXPECT_EQ(Grid.CurrentItemView(), nullptr);
    ASSERT_EQ(Grid.CardView()->CardCount(), 5);
    // Card 1 is source row 1, and its row 1 is the second bound field, FieldName. The caption gets
    // a colon, and its object name is the view's name plus "_Row1".
    const auto [Caption, Value] = Grid.CardView()->RowLabels(1, 1);
    ASSERT_NE(Caption, nullptr);
    EXPECT_EQ(Caption->objectName(), "cards_Row1");
    EXPECT_EQ(Caption->text(), "FieldName:");
    EXPECT_EQ(Value->text(), "MBSItem");
    Grid.SelectAll();
    EXPECT_EQ(Grid.CardView()->SelectedCards().size(), 5u);
    Grid.resize(400, 400);
    Grid.show();
    SavePicture(Grid, "grid_cards");
}

TEST(GridFind, CellsInDisplayOrderWithWrapAroundAndTheNearerUpwardMatch) {
    // Three rows of (A, B, C): "x" stands in row 0 at A and C and in row 2 at B.
    TTableSource Wide({Col("A"), Col("B"), Col("C")}, {{"x1", "", "x2"}, {"a", "b", "c"}, {"d", "X3", ""}});
    TTableSource Single({Col("A")}, {{"a"}, {"xa"}, {"b"}});
    struct TCase {
        const char* Name;
        TTableSource* Source;
        QString Text;
        std::pair<std::size_t, int> Start; // focused data row, column
        int Call;                          // 0 FindFirst, 1 FindNext down, -1 FindNext up
        std::optional<std::pair<std::size_t, int>> Found;
    };
    // Cell tests are substring tests. FindFirst ignores the focus at (2,2) and starts at (0,0).
    // Going up from (1,0) reaches (0,2) before (0,0). An empty text matches only empty cells,
    // which are (0,1) and (2,2). In Single, going down from "xa" skips "b", wraps, and matches "a"
    // at row 0 before returning to the start cell.
    const TCase Cases[] = {
        {"first from the top", &Wide, "X", {2, 2}, 0, {{0, 0}}},
        {"down to the next cell", &Wide, "x", {0, 0}, 1, {{0, 2}}},
        {"down across rows", &Wide, "x", {0, 2}, 1, {{2, 1}}},
        {"down wraps to row 0", &Wide, "x", {2, 1}, 1, {{0, 0}}},
        {"up from the right finds the nearer match", &Wide, "x", {1, 0}, -1, {{0, 2}}},
        {"up wraps to the last row", &Wide, "x", {0, 0}, -1, {{2, 1}}},
        {"the start cell is tested last", &Wide, "x3", {2, 1}, 1, {{2, 1}}},
        {"an empty text finds empty cells", &Wide, "", {0, 0}, 1, {{0, 1}}},
        {"an empty text, the next empty cell", &Wide, "", {0, 1}, 1, {{2, 2}}},
        {"a miss", &Wide, "zzz", {0, 0}, 1, std::nullopt},
        {"a single column, down", &Single, "A", {1, 0}, 1, {{0, 0}}},
        {"a single column, up", &Single, "a", {0, 0}, -1, {{1, 0}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TGridControl Grid;
        // Every source column is bound in its own order: 0, 1, and so on.
        std::vector<int> Columns(static_cast<std::size_t>(Case.Source->ColumnCount()));
        std::iota(Columns.begin(), Columns.end(), 0);
        Grid.Bind(Case.Source, Columns);
        Grid.FocusLeaf(Case.Start.first, Case.Start.second);
        TGridFind Find(Grid, Case.Text);
        const bool Result = Case.Call == 0 ? Find.FindFirst() : Find.FindNext(Case.Call > 0);
        EXPECT_EQ(Result, Case.Found.has_value());
        // On a miss the focus must stay on the start cell.
        if (Case.Found)
            EXPECT_EQ(Grid.FocusedCell(), Case.Found);
        else
            EXPECT_EQ(Grid.FocusedCell(), Case.Start);
    }
}

TEST(GridFind, FollowsTheViewOrderAndSkipsGroupRows) {
    auto Source = Findings();
    TGridControl Grid;
    Grid.Bind(Source.get(), {0, 1, 2, 3, 4});
    Grid.SetGroupFields({"RecordName"});
    TGridFind Find(Grid, "vdx9");
    ASSERT_TRUE(Find.FindFirst());
    // FocusedCell gives the leaf position, not the source row. Leaf 1 is row 2, Episode's second
    // row, with Vdx9 in column 3.
    EXPECT_EQ(Grid.FocusedCell(), (std::pair<std::size_t, int>{1, 3})); // Episode's second row
    ASSERT_TRUE(Find.FindNext(true));
    // The next match in view order is leaf 4, source row 4 in the Medical group.
    EXPECT_EQ(Grid.Proxy().LeafSourceRow(Grid.FocusedCell()->first), 4u); // then the Medical one
    TGridFind Group(Grid, "Record : ");
    // Group row texts such as "Record : Episode" are never searched.
    EXPECT_FALSE(Group.FindFirst());
}

TEST(GridUtility, FitColumnsToCaptionsWidensOnly) {
    // Column A has size 1 and a long caption, while B's size 60 already makes it wider than its
    // caption "B".
    TTableSource Source({Col("A", ftString, 1, "A rather long caption"), Col("B", ftString, 60, "B")},
                        {{"a", "b"}});
    TGridControl Grid;
    Grid.Bind(&Source, {0, 1});
    const int WideB = Grid.ColumnWidth(1);
    const int Before = Grid.ColumnWidth(0);
    GridUtility::FitColumnsToCaptions(Grid);
    const int Caption =
        QFontMetrics(Grid.TableView()->horizontalHeader()->font()).horizontalAdvance("A rather long caption");
    // The caption's width plus room for the filter button is the least width A may get.
    EXPECT_GE(Grid.ColumnWidth(0), Caption + TGridHeader::FilterButtonWidth);
    EXPECT_GT(Grid.ColumnWidth(0), Before);
    // B is not narrowed, because fitting only widens.
    EXPECT_EQ(Grid.ColumnWidth(1), WideB);
    Grid.SetFilteringEnabled(false);
    // Width 10 is set first so that any widening of A can be seen.
    Grid.SetColumnWidth(0, 10);
    GridUtility::FitColumnsToCaptions(Grid);
    // With filtering off, no button room is added, so the width lies between the caption alone and
    // the caption plus the button.
    EXPECT_LT(Grid.ColumnWidth(0), Caption + TGridHeader::FilterButtonWidth);
    EXPECT_GE(Grid.ColumnWidth(0), Caption);
}

TEST(GridView, ACutCellShowsItsWholeTextAsToolTip) {
    const std::string Long = "UtilsLibrary.StringToIntDefault(CurrentRecord.AccommodationBenefit, 0)";
    TTableSource Source({Col("Short"), Col("Long", ftString, 80)}, {{Variant("ok"), Variant(Long)}});
    TGridControl Grid;
    Grid.resize(600, 300);
    Grid.Bind(&Source, {0, 1});
    Grid.show();
    QApplication::processEvents();
    Grid.SetColumnWidth(0, 120);
    Grid.SetColumnWidth(1, 80);
    QTableView* Table = Grid.TableView();
    // A ToolTip help event is sent to the centre of the cell and the visible tip's text is read
    // back, or an empty string when no tip is shown.
    auto TipAt = [&](int Column) {
        const QPoint At = Table->visualRect(Table->model()->index(0, Column)).center();
        QHelpEvent Help(QEvent::ToolTip, At, Table->viewport()->mapToGlobal(At));
        QApplication::sendEvent(Table->viewport(), &Help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // "ok" fits in 120 pixels, while the long text is cut at 80 and so gets a tip.
    EXPECT_EQ(TipAt(0), QString()) << "a whole text needs no tip";
    EXPECT_EQ(TipAt(1), QString::fromStdString(Long));
}

TEST(GridView, FirstPaintSizesColumnsToTheirTextAndTheLastReachesTheRightEdge) {
    const QString Long = QStringLiteral("A description longer than its field's display width allows");
    std::vector<std::vector<Variant>> Rows;
    for (int Row = 0; Row < 200; ++Row)
        Rows.push_back({Variant(std::string(Row == 150 ? 60 : 2, 'x')), Variant(Long.toStdString()),
                        Variant(std::string(400, 'w')), Variant("n")});
    TRowSourceColumn Description = Col("Description", ftString, 80);
    // A display width of 10 is set below the text's length, so only sizing from content can make
    // Description wide enough.
    Description.DisplayWidth = 10;
    TTableSource Source(
        {Col("Short", ftString, 2), Description, Col("Huge", ftString, 500), Col("Last", ftString, 1)},
        std::move(Rows));
    TGridControl Grid;
    Grid.resize(1600, 300);
    Grid.Bind(&Source, {0, 1, 2, 3});
    const int Before = Grid.ColumnWidth(1);
    Grid.show();
    QApplication::processEvents();
    const QFontMetrics Metrics(Grid.TableView()->font());
    EXPECT_GT(Grid.ColumnWidth(1), Before);
    EXPECT_GE(Grid.ColumnWidth(1), Metrics.horizontalAdvance(Long));
    // A row past the rows looked at does not widen its column; a huge text is held to a share of the width.
    EXPECT_LT(Grid.ColumnWidth(0), Metrics.horizontalAdvance(QString(60, 'x')));
    // Huge's column is capped at three fifths of the grid's width.
    EXPECT_LE(Grid.ColumnWidth(2), Grid.width() * 3 / 5);
    EXPECT_LE(Grid.Model().RowsRead(), TGridControl::ContentSizeRows);
    QTableView* Table = Grid.TableView();
    // The header's total length equals the viewport's width, so the last column fills the
    // remaining space.
    EXPECT_EQ(Table->horizontalHeader()->length(), Table->viewport()->width());
    // The last column follows the window and gives the room back.
    const int Last = Grid.ColumnWidth(3);
    Grid.resize(1700, 300);
    QApplication::processEvents();
    // Growing the window by 100 widens only the last column, by exactly 100, and shrinking it
    // again restores the old width.
    EXPECT_EQ(Grid.ColumnWidth(3), Last + 100);
    Grid.resize(1600, 300);
    QApplication::processEvents();
    EXPECT_EQ(Grid.ColumnWidth(3), Last);
}
