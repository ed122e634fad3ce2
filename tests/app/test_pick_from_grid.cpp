// Tests of the pick-from-grid dialog: values in the order the rows were picked, single and multiple
// selection, nothing picked, the width of an empty table, and the double click that selects.
#include "app/dialogPickFromGrid.h"

#include "ui/ScriptedUserPrompter.h"
#include "ui/grid_test_support.h"
#include "ui/unitGridView.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// The table has three rows, with a Name text column and a Size integer column. Name is the column
// the tests read back.
std::unique_ptr<TTableSource> Fields() {
    return std::make_unique<TTableSource>(
        std::vector<TRowSourceColumn>{Col("Name"), Col("Size", ftInteger, 0)},
        std::vector<std::vector<Variant>>{{"Sex", 1}, {"CareType", 2}, {"MBSItem", 5}});
}

// The pick goes through the selection model on the proxy's index. Adding Rows makes it select or
// deselect the whole row, not just one cell.
void Pick(TdlgPickFromGrid& Dialog, int Row, QItemSelectionModel::SelectionFlags Flags) {
    QTableView* View = Dialog.Grid().TableView();
    View->selectionModel()->select(Dialog.Grid().Proxy().index(Row, 0), Flags | QItemSelectionModel::Rows);
}

} // namespace

TEST(PickFromGrid, ValuesInPickOrderAndNoneWithoutASelection) {
    TdlgPickFromGrid Dialog;
    Dialog.SetCaption("Locate Column");
    Dialog.SetMultiSelect(true);
    Dialog.SetData(Fields(), "Name");
    // With nothing selected yet, no values are picked.
    EXPECT_TRUE(Dialog.GetPickedValues().isEmpty());
    Pick(Dialog, 2, QItemSelectionModel::Select);
    Pick(Dialog, 0, QItemSelectionModel::Select);
    // Values come back in pick order, not row order: row 2 and then row 0 give MBSItem before Sex.
    EXPECT_EQ(Dialog.GetPickedValues(), (QStringList{"MBSItem", "Sex"}));
    // Deselecting removes only that row's value and keeps the order of the rest.
    Pick(Dialog, 2, QItemSelectionModel::Deselect);
    EXPECT_EQ(Dialog.GetPickedValues(), QStringList{"Sex"});
    EXPECT_EQ(Dialog.Grid().TableView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    // SetMultiSelect switches the view between extended and single selection.
    Dialog.SetMultiSelect(false);
    EXPECT_EQ(Dialog.Grid().TableView()->selectionMode(), QAbstractItemView::SingleSelection);
    Dialog.show();
    valtest::SavePicture(Dialog, "pick_from_grid");
}

TEST(PickFromGrid, DoubleClickSelectsAndAnEmptyTableKeepsTheWidth) {
    TdlgPickFromGrid Dialog;
    Dialog.SetData(Fields(), "Name");
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QTableView* View = Dialog.Grid().TableView();
    const QRect Cell = View->visualRect(Dialog.Grid().Proxy().index(1, 0));
    // The first click selects row 1, and the double click on the same cell then accepts the dialog
    // with that row.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Cell.center());
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, Cell.center());
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.GetPickedValues(), QStringList{"CareType"});

    TdlgPickFromGrid Empty;
    // The width is read before SetData, so a table with no rows must leave the dialog's width
    // unchanged.
    const int Width = Empty.width();
    Empty.SetData(std::make_unique<TTableSource>(std::vector<TRowSourceColumn>{Col("Name")},
                                                 std::vector<std::vector<Variant>>{}),
                  "Name");
    EXPECT_EQ(Empty.width(), Width);
}
