// Tests of the data explorer over the sample file validated in process: colouring, the navigator, quick
// filters, hints, show spaces, locating a column, the drill into another record type, the unidentified lines
// with a template, a cancelled building, and that the shared datasets stay as they were.
#include "app/dialogPickFromGrid.h"
#include "app/formAdditionalDetails.h"
#include "app/formDetailGrid.h"
#include "app/formDetailGridDataExplorer.h"
#include "app/unitStyles.h"
#include "ui/grid_test_support.h"

#include "foundation/unitProgressStatus.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDatasetValdrix.h"
#include "ui/ScriptedUserPrompter.h"
#include "ui/ui_test_support.h"
#include "ui/unitColors.h"
#include "ui/unitGridView.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFindingsByLine.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using uitest::Cell;

namespace {

using TCell = std::pair<int, std::string>; // line, field ("*" for the whole record)

// Reads the LineNo text of the focused row and converts it with std::stoi; with no focused cell it
// gives -1, so a comparison with a line read from the grid fails instead of throwing.
int FocusedLine(TfrmDetailGridDataExplorer& Window) {
    const auto Focused = Window.Grid().FocusedCell();
    return Focused ? std::stoi(Cell(Window.Grid(), Focused->first, "LineNo")) : -1;
}

//! The marked cells of Record read straight from the findings: Bits 1 error, 2 warning.
std::set<TCell> ExpectedMarks(TValidatedDataFile& File, const std::string& Record, int Bits) {
    // Builds the expectation from the file's findings and not from the window under test, so a
    // wrong colour or navigator step in the window cannot also bend what it is compared with.
    std::set<TCell> Marks;
    TErrorsRowSource Errors(File.GetErrors());
    for (std::size_t Row = 0; Row < Errors.RowCount(); ++Row) {
        // Only findings of the asked record type count; the others belong to another grid of the
        // window.
        if (TRowSource::RowValueText(Errors.ValueByName(Row, "RecordName")) != Record)
            continue;
        const auto Action = static_cast<TValidateAction>(Errors.ValueByName(Row, "ActionEnum").AsInteger());
        // An action that is neither an error nor a warning gets Kind 0, which no Bits value keeps;
        // Bits 3 keeps both kinds, as the sfAll case needs.
        const int Kind = IsErrorAction(Action) ? 1 : (IsWarningAction(Action) ? 2 : 0);
        if ((Kind & Bits) == 0)
            continue;
        const std::string Field = TRowSource::RowValueText(Errors.ValueByName(Row, "FieldName"));
        // A finding with no field name marks the whole record and becomes "*", the same name Walk
        // gives the first column. Two findings on one cell fall into one entry of the set.
        Marks.insert({Errors.ValueByName(Row, "LineNo").AsInteger(), Field.empty() ? "*" : Field});
    }
    return Marks;
}

//! Walks the navigator from First with Next: the cells it visits.
std::vector<TCell> Walk(TfrmDetailGridDataExplorer& Window) {
    std::vector<TCell> Cells;
    TGridControl& Grid = Window.Grid();
    // front() needs at least one visible column; the first one stands for the whole record below.
    const int First = Grid.VisibleColumns().front();
    // The walk starts from the first marked cell under the current search filter and stops as soon
    // as Navigate reports false.
    bool Found = Window.Navigate(TfrmDetailGridDataExplorer::nbFirst);
    // The cap of 1000 cells ends the loop if Next kept reporting a cell, so a navigator that
    // cycles fails the comparison instead of hanging the test.
    while (Found && Cells.size() < 1000) {
        // Focused is used without a check: a true result from Navigate is taken to mean that a
        // cell is focused.
        const auto Focused = Grid.FocusedCell();
        const int Line = std::stoi(Cell(Grid, Focused->first, "LineNo"));
        std::string Field = Grid.Model().FieldName(Focused->second).toStdString();
        // The whole record is found on the first column, which is no field of the record type.
        if (Focused->second == First)
            Field = "*";
        Cells.emplace_back(Line, Field);
        Found = Window.Navigate(TfrmDetailGridDataExplorer::nbNext);
    }
    return Cells;
}

//! The program's style store holding the themes shipped with the program while it lives, emptied again after.
class TShippedThemes {
public:
    TShippedThemes() {
        // With the user file name cleared, only DefaultFileName names a file when LoadFromFile
        // runs, so the themes come from the shipped Styles.XML alone.
        Styles().UserFileName.clear();
        Styles().DefaultFileName = QString::fromStdString(
            (std::filesystem::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Styles.XML").string());
        Styles().LoadFromFile();
    }
    ~TShippedThemes() {
        // The themes, the current theme's name and its index all go back, the index to -1, so a
        // test that runs later does not find a theme chosen.
        Styles().ClearThemes();
        Styles().CurrentThemeName.clear();
        Styles().CurrentThemeIndex = -1;
        Styles().DefaultFileName.clear();
    }
    //! The default look (an empty name), then every shipped theme.
    QStringList Names() const {
        // The empty name comes first, so every loop over the names draws the default look before
        // any theme. Four names thus mean at least three shipped themes.
        QStringList Names = {QString()};
        for (int Theme = 0; Theme < Styles().GetThemeCount(); ++Theme)
            Names << Styles().GetThemeName(Theme);
        return Names;
    }
};

// Gives SCOPED_TRACE a readable label for the default look, whose theme name is empty.
std::string ThemeTrace(const QString& Theme) {
    return Theme.isEmpty() ? std::string("default look") : Theme.toStdString();
}

} // namespace

TEST(DataExplorer, ListsRecordTypesAndColoursTheCellsOfFindings) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDataExplorer Window(File);
    // A window built with the findings index already in place reports no cancelled build.
    EXPECT_FALSE(Window.BuildCancelled());
    const QStringList Choices = Window.RecordTypeChoices();
    ASSERT_GE(Choices.size(), 2);
    // The sample has no unidentified lines, so neither the choice for them nor their bar is shown.
    EXPECT_FALSE(Choices.contains(TfrmDetailGridDataExplorer::cstrUNIDENTIFIED));
    EXPECT_EQ(Window.SelectedRecordType(), "Episode Record"); // the most records
    EXPECT_EQ(Window.Title(), "Data Explorer - Episode Record");
    EXPECT_EQ(Window.PrintTitle(), Window.Title());
    EXPECT_TRUE(Window.Bar(TfrmDetailGridDataExplorer::barUnidentified)->isHidden());

    // LocateDrill switches the grid to the Medical Record type and focuses the row whose LineNo is
    // 24.
    ASSERT_TRUE(Window.LocateDrill("Medical Record", "LineNo", "24"));
    EXPECT_EQ(Window.SelectedRecordType(), "Medical Record");
    TGridControl& Grid = Window.Grid();
    const auto Focused = Grid.FocusedCell();
    ASSERT_TRUE(Focused);
    EXPECT_EQ(Cell(Grid, Focused->first, "LineNo"), "24");
    // Leaf is the row's position in the proxy, the index CellColor and LeafIndex take.
    const std::size_t Leaf = Focused->first;
    // MBSItem has the finding of line 24 (an error); its neighbours' Vdx9 follow the code's action.
    const auto Marks = ExpectedMarks(File, "Medical Record", 3);
    const auto Errors = ExpectedMarks(File, "Medical Record", 1);
    for (int Column = 0; Column < Grid.Model().columnCount(); ++Column) {
        const std::string Field = Grid.Model().FieldName(Column).toStdString();
        // These columns hold no field of the record, so a finding cannot be placed on them; the
        // Action column is checked on its own below.
        if (Field == "Action" || Field == "LineNo" || Field == "LineSize")
            continue;
        SCOPED_TRACE(Field);
        // An error wins over a warning on one cell: a cell among Errors expects ErrorColor, one
        // only among Marks expects WarningColor, and any other expects an invalid QColor, meaning
        // no colour.
        const QColor Expected = Errors.count({24, Field})  ? TfrmDetailGridDataExplorer::ErrorColor
                                : Marks.count({24, Field}) ? TfrmDetailGridDataExplorer::WarningColor
                                                           : QColor();
        EXPECT_EQ(Window.CellColor(Leaf, Column), Expected);
    }
    EXPECT_TRUE(Window.CellColor(Leaf, Grid.Model().ColumnOfField("MBSItem")).isValid());
    // The Action cell shows the action's name in its colour.
    const int ActionColumn = Grid.Model().ColumnOfField("Action");
    const QString ActionText = Grid.Proxy().LeafIndex(Leaf, ActionColumn).data().toString();
    EXPECT_EQ(ActionText, "Reject");
    EXPECT_EQ(Window.CellColor(Leaf, ActionColumn), TfrmDetailGridDataExplorer::ErrorColor);

    Window.resize(1000, 400);
    Window.show();
    valtest::SavePicture(Window, "data_explorer_line24");
}

TEST(DataExplorer, NavigatorVisitsExactlyTheMarkedCellsOfEachSearchFilter) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDataExplorer Window(File);
    // Each filter is paired with the Bits that ExpectedMarks needs for it: all findings 3, errors
    // 1, warnings 2.
    const struct {
        TfrmDetailGridDataExplorer::TSearchFilter Filter;
        int Bits;
    } Cases[] = {{TfrmDetailGridDataExplorer::sfAll, 3},
                 {TfrmDetailGridDataExplorer::sfErrors, 1},
                 {TfrmDetailGridDataExplorer::sfWarnings, 2}};
    for (const QString& Record : {QString("Episode Record"), QString("Medical Record")}) {
        // The same window is reused, so each record type is walked after the filters of the one
        // before.
        ASSERT_TRUE(Window.SelectRecordType(Record));
        for (const auto& Case : Cases) {
            SCOPED_TRACE(Record.toStdString() + " filter " + std::to_string(Case.Filter));
            Window.SetSearchFilter(Case.Filter);
            const std::vector<TCell> Visited = Walk(Window);
            const std::set<TCell> Expected = ExpectedMarks(File, Record.toStdString(), Case.Bits);
            // The set comparison alone would let the navigator visit a cell twice; the size check
            // below catches that, since duplicates make the walk longer than the set.
            EXPECT_EQ(std::set<TCell>(Visited.begin(), Visited.end()), Expected);
            EXPECT_EQ(Visited.size(), Expected.size());
            // Only line order is required; cells of one line may be visited in any order of their
            // fields.
            EXPECT_TRUE(std::is_sorted(Visited.begin(), Visited.end(),
                                       [](const TCell& A, const TCell& B) { return A.first < B.first; }));
            if (!Expected.empty()) {
                // The walk ended at the end: Next and Last are off; Prior from there finds the one before.
                EXPECT_TRUE(Window.AtEnd());
                EXPECT_FALSE(Window.NavigatorButton(TfrmDetailGridDataExplorer::nbNext)->isEnabled());
                // Last must land on the line the walk ended on, the last marked line under the
                // filter.
                ASSERT_TRUE(Window.Navigate(TfrmDetailGridDataExplorer::nbLast));
                EXPECT_EQ(FocusedLine(Window), Visited.back().first);
                if (Visited.size() > 1) {
                    // Prior from the last cell must reach the line of the cell visited just before
                    // it.
                    ASSERT_TRUE(Window.Navigate(TfrmDetailGridDataExplorer::nbPrior));
                    EXPECT_EQ(FocusedLine(Window), Visited[Visited.size() - 2].first);
                }
            }
        }
    }
}

TEST(DataExplorer, QuickFiltersShowTheRecordsOfTheCheckedActionsWithoutTouchingTheDataset) {
    TValidatedDataFile& File = uitest::Sample().File();
    // The dataset behind the window is read before the window is built, so the checks at the end
    // can prove that the window left its index, current record and filter flag alone.
    auto* Dataset = File.RawData()->GetDataset("Episode Record", "test");
    const std::string IndexBefore = Dataset->IndexName();
    const int RecNoBefore = Dataset->RecNo();
    const bool FilteredBefore = Dataset->Filtered();
    TfrmDetailGridDataExplorer Window(File);
    ASSERT_TRUE(Window.SelectRecordType("Episode Record"));
    TGridControl& Grid = Window.Grid();
    // All counts the rows with no quick filter on; the drill at the end must bring this number
    // back.
    const std::size_t All = Grid.Proxy().LeafCount();
    const auto Buttons = Window.QuickFilterButtons();
    ASSERT_GE(Buttons.size(), 2u);
    EXPECT_FALSE(Window.Bar(TfrmDetailGridDataExplorer::barQuickFilter)->isHidden());
    // Each button's tooltip names its action through the same text table the program uses for
    // reporting.
    for (const auto& [Button, Action] : Buttons)
        EXPECT_EQ(Button->toolTip(),
                  QStringLiteral("Show only %1.").arg(cstrACTIONS_REPORTING_RECORDS_TEXT[Action]));

    // Collects the distinct Action texts of the rows now shown in the proxy.
    auto ShownActions = [&] {
        std::set<std::string> Names;
        const int Column = Grid.Model().ColumnOfField("Action");
        for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k)
            Names.insert(Grid.Proxy().LeafIndex(k, Column).data().toString().toStdString());
        return Names;
    };
    // One checked action shows only its rows; a count below All proves that the filter hid some.
    Window.SetQuickFilter(vaReject, true);
    EXPECT_EQ(ShownActions(), std::set<std::string>{"Reject"});
    const std::size_t Rejects = Grid.Proxy().LeafCount();
    EXPECT_LT(Rejects, All);
    // A second checked action widens the filter, so more rows show than with Reject alone.
    Window.SetQuickFilter(vaGood, true);
    EXPECT_EQ(ShownActions(), (std::set<std::string>{"Reject", "Good"}));
    EXPECT_GT(Grid.Proxy().LeafCount(), Rejects);
    // Sorting and a column filter go through the window's own order.
    Grid.Proxy().ClickSort(Grid.Model().ColumnOfField("Sex"), false);
    Grid.Proxy().ClickSort(Grid.Model().ColumnOfField("Sex"), false);
    Window.show();
    valtest::SavePicture(Window, "data_explorer_quick_filter");
    // The drill clears the window's filters when they hide the line.
    Window.SetQuickFilter(vaGood, false);
    const std::vector<int> RejectLines = [&] {
        std::vector<int> Lines;
        for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k)
            Lines.push_back(std::stoi(Cell(Grid, k, "LineNo")));
        return Lines;
    }();
    int Hidden = -1;
    // The model's source rows are searched, not the proxy's, because a hidden line is wanted: the
    // first line missing from the shown Reject lines.
    for (std::size_t Row = 0; Row < Grid.Model().Source()->RowCount() && Hidden < 0; ++Row) {
        const int Line = std::stoi(Grid.Model().RawText(Row, Grid.Model().ColumnOfField("LineNo")));
        if (std::find(RejectLines.begin(), RejectLines.end(), Line) == RejectLines.end())
            Hidden = Line;
    }
    // The check needs the sample to have at least one line that is not a Reject.
    ASSERT_GT(Hidden, 0);
    ASSERT_TRUE(Window.LocateDrill("Episode Record", "LineNo", QString::number(Hidden)));
    EXPECT_EQ(FocusedLine(Window), Hidden);
    // Drilling to the hidden line must clear the action filter and bring every row back, so the
    // line can be focused.
    EXPECT_TRUE(Window.ActionFilter().empty());
    EXPECT_EQ(Grid.Proxy().LeafCount(), All);

    // The window sorted and filtered in its own order, so the dataset's index, current record and
    // filter flag are unchanged.
    EXPECT_EQ(Dataset->IndexName(), IndexBefore);
    EXPECT_EQ(Dataset->RecNo(), RecNoBefore);
    EXPECT_EQ(Dataset->Filtered(), FilteredBefore);
}

TEST(DataExplorer, HintsShowSpacesAndColumnDropDowns) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDataExplorer Window(File);
    ASSERT_TRUE(Window.LocateDrill("Medical Record", "LineNo", "24"));
    TGridControl& Grid = Window.Grid();
    const std::size_t Leaf = Grid.FocusedCell()->first;
    // The hint of a field cell starts with the field, the line and the count of its findings.
    const QString FieldHint = Window.HintText(Leaf, Grid.Model().ColumnOfField("MBSItem"));
    EXPECT_TRUE(FieldHint.startsWith("MBSItem, Line Number: 24, 1 Exception(s)\n"))
        << FieldHint.toStdString();
    // A column of -1 asks for the hint of the whole line, which names each field with a finding in
    // brackets.
    const QString LineHint = Window.HintText(Leaf, -1);
    EXPECT_TRUE(LineHint.startsWith("Line Number: 24, ")) << LineHint.toStdString();
    EXPECT_TRUE(LineHint.contains("(MBSItem) ")) << LineHint.toStdString();
    // LineNo is no field of the record, so its hint is the line's hint.
    EXPECT_EQ(Window.HintText(Leaf, Grid.Model().ColumnOfField("LineNo")), LineHint);

    // Over the grid: the status hint, then the cell's hint as escaped, pre-formatted text.
    std::vector<std::string> Status;
    // The status handler is replaced until the pointer has left the grid and put back afterwards,
    // so later tests report as before.
    const auto Saved = ProgressStatus.OnProgress;
    ProgressStatus.OnProgress = [&](TProgressKind Kind, const std::string& Message, float, bool) {
        if (Kind == pkStatus)
            Status.push_back(Message);
    };
    Window.resize(1000, 400);
    Window.show();
    QAbstractItemView* View = Grid.CurrentItemView();
    const QModelIndex Item = Grid.Proxy().LeafIndex(Leaf, Grid.Model().ColumnOfField("MBSItem"));
    View->scrollTo(Item);
    // The enter event makes the viewport take the pointer as over it before the move is sent.
    QEnterEvent Enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(View->viewport(), &Enter);
    const QPoint Centre = View->visualRect(Item).center();
    QMouseEvent Move(QEvent::MouseMove, Centre, View->viewport()->mapToGlobal(Centre), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(View->viewport(), &Move);
    // The tooltip appears after a delay, so it is waited for up to 3000 milliseconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_TRUE(QToolTip::text().startsWith("<pre>MBSItem, Line Number: 24, 1 Exception(s)\n"))
        << QToolTip::text().toStdString();
    // The tooltip is the field's hint, HTML-escaped and wrapped in pre so its line breaks and
    // spaces keep their shape.
    EXPECT_EQ(QToolTip::text(), "<pre>" + FieldHint.toHtmlEscaped() + "</pre>");
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(View->viewport(), &Leave);
    ProgressStatus.OnProgress = Saved;
    // The hint status comes while the pointer is over the grid, and an empty status follows once
    // Leave is sent.
    EXPECT_EQ(Status,
              (std::vector<std::string>{"HINT:Right click on a cell to show additional information...", ""}));

    // Show spaces: blanks of the record's fields read as dots; LineNo is no field of the record.
    int Blank = -1;
    for (int Column = 0; Column < Grid.Model().columnCount() && Blank < 0; ++Column)
        if (Grid.Proxy().LeafIndex(Leaf, Column).data().toString().contains(' '))
            Blank = Column;
    ASSERT_GE(Blank, 0);
    const QString Before = Grid.Proxy().LeafIndex(Leaf, Blank).data().toString();
    Window.SetShowSpaces(true);
    // Before is copied before replace, since replace changes the string it is called on and Before
    // is still needed below.
    EXPECT_EQ(Grid.Proxy().LeafIndex(Leaf, Blank).data().toString(), QString(Before).replace(' ', '.'));
    Window.SetShowSpaces(false);
    EXPECT_EQ(Grid.Proxy().LeafIndex(Leaf, Blank).data().toString(), Before);

    // Drop-downs: the Action column lists the actions with counts; LineNo has no button.
    ASSERT_TRUE(Grid.FilterValues);
    const auto Actions = Grid.FilterValues(Grid.Model().ColumnOfField("Action"));
    ASSERT_TRUE(Actions && !Actions->empty());
    for (const auto& [Caption, Value] : *Actions)
        EXPECT_TRUE(Caption.contains(" (")) << Caption.toStdString();
    const auto Items = Grid.FilterValues(Grid.Model().ColumnOfField("MBSItem"));
    ASSERT_TRUE(Items && !Items->empty());
    // Filtering on the first listed value keeps at least one row, and every row kept holds that
    // value.
    Grid.Proxy().SetFilter(Grid.Model().ColumnOfField("MBSItem"), Items->front().second);
    EXPECT_GE(Grid.Proxy().LeafCount(), 1u);
    for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k)
        EXPECT_EQ(Cell(Grid, k, "MBSItem"), Items->front().second);
}

TEST(DataExplorer, LocateColumnFlashesThePickedColumnThreeTimes) {
    TValidatedDataFile& File = uitest::Sample().File();
    valtest::TScriptedUserPrompter Prompts;
    TfrmDetailGridDataExplorer Window(File);
    // The flash interval is made short so the three flashes end well inside qWaitFor's default
    // timeout.
    Window.SetFlashInterval(5);
    // The scripted prompter answers the pick dialog when it opens modally: it selects the row
    // named Sex and accepts.
    Prompts.OnModal("dlgPickFromGrid", [](QDialog& Dialog) {
        auto& Pick = static_cast<TdlgPickFromGrid&>(Dialog);
        EXPECT_EQ(Pick.windowTitle(), "Locate Column/Field");
        TGridControl& Grid = Pick.Grid();
        for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k)
            if (Cell(Grid, k, "Name") == "Sex")
                Grid.TableView()->selectRow(static_cast<int>(k));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(Window.LocateFieldColumn());
    const int Sex = Window.Grid().Model().ColumnOfField("Sex");
    EXPECT_EQ(Window.FlashingColumn(), Sex);
    // Ons starts at 1 when the column is already lit on return, so that first flash is counted
    // too.
    int Ons = Window.FlashOn() ? 1 : 0;
    bool Was = Window.FlashOn();
    // Each poll counts a change from off to on; the wait ends when FlashingColumn drops below 0,
    // the sign that flashing has stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (Window.FlashOn() && !Was)
            ++Ons;
        Was = Window.FlashOn();
        return Window.FlashingColumn() < 0;
    }));
    EXPECT_EQ(Ons, 3);
}

TEST(DataExplorer, AdditionalInformationFromACellShowsItsFieldAndLine) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDataExplorer Window(File);
    ASSERT_TRUE(Window.LocateDrill("Medical Record", "LineNo", "24"));
    TGridControl& Grid = Window.Grid();
    const std::size_t Leaf = Grid.FocusedCell()->first;
    // The right-click records the cell whose details ShowAdditionalInformation then shows.
    ASSERT_TRUE(Window.CellRightClicked(Grid.Proxy().LeafIndex(Leaf, Grid.Model().ColumnOfField("MBSItem"))));
    Window.ShowAdditionalInformation();
    TfrmAdditionalDetails* Details = LatestAdditionalDetails();
    ASSERT_NE(Details, nullptr);
    EXPECT_EQ(Details->NameText(), "MBSItem");
    EXPECT_EQ(Details->DataValueText().toStdString(), Cell(Grid, Leaf, "MBSItem"));
    EXPECT_TRUE(Details->ExceptionsText().startsWith("Exception: "))
        << Details->ExceptionsText().toStdString();
    // Exactly one exception is listed, the same count as the "1 Exception(s)" in the cell's hint.
    EXPECT_EQ(Details->ExceptionsText().count("Exception: "), 1);
    // The Action column is no field: record mode for the line's record type.
    ASSERT_TRUE(Window.CellRightClicked(Grid.Proxy().LeafIndex(Leaf, Grid.Model().ColumnOfField("Action"))));
    Window.ShowAdditionalInformation();
    EXPECT_EQ(LatestAdditionalDetails()->NameLabel(), "Record Name:");
    EXPECT_EQ(LatestAdditionalDetails()->NameText(), "Medical Record");
    // The test deletes the last details form itself.
    delete LatestAdditionalDetails();
}

TEST(DataExplorer, ACancelledBuildingIsReportedAndTheIndexIsBuiltLater) {
    TValidatedDataFile& File = uitest::Sample().File();
    // The file's index of findings by line is dropped, so the window has to build it again.
    File.SetFindingsByLine(nullptr);
    const auto Saved = ProgressStatus.OnProgress;
    // The first progress report cancels, so the build stops before it finishes.
    ProgressStatus.OnProgress = [](TProgressKind Kind, const std::string&, float, bool) {
        if (Kind == pkProgress)
            ProgressStatus.Cancel();
    };
    {
        TfrmDetailGridDataExplorer Window(File);
        EXPECT_TRUE(Window.BuildCancelled());
        // A cancelled build leaves the file with no index, so it is built later.
        EXPECT_EQ(File.FindingsByLine(), nullptr);
    }
    ProgressStatus.OnProgress = Saved;
    // Cancelled is cleared by hand; left set, it would cancel the second build as well.
    ProgressStatus.Cancelled = false;
    TfrmDetailGridDataExplorer Window(File);
    EXPECT_FALSE(Window.BuildCancelled());
    ASSERT_NE(File.FindingsByLine(), nullptr);
    // The finished index holds one entry for each row shown by the file's errors.
    EXPECT_EQ(File.FindingsByLine()->Entries().size(), File.GetErrors().ViewRowCount());
}

TEST(DataExplorer, UnidentifiedLinesInTheDefaultAndATemplateLayout) {
    TSystemTestFolders Folders;
    const std::string Data = (Folders.Root / "unidentified.txt").string();
    std::filesystem::copy_file(uitest::SampleDataFile(), Data);
    const std::string Odd = "??" + std::string(2000, 'Z');
    std::ofstream(Data, std::ios::app) << Odd << "\r\n";
    TPlyxValidationSystem System(std::vector<std::string>{});
    System.InitializeWithMetadataPath(uitest::SampleRepository());
    InstallProcessFile(&System);
    System.ProcessFile(Data, *System.DataCollections()->FindByCode("BrelmFD1920"));
    ASSERT_NE(System.CurrentFile(), nullptr);
    TValidatedDataFile& File = *System.CurrentFile();
    {
        TfrmDetailGridDataExplorer Window(File);
        // The unidentified choice comes last, and only now that the file has such a line.
        EXPECT_EQ(Window.RecordTypeChoices().back(), TfrmDetailGridDataExplorer::cstrUNIDENTIFIED);
        ASSERT_TRUE(Window.SelectRecordType(TfrmDetailGridDataExplorer::cstrUNIDENTIFIED));
        EXPECT_FALSE(Window.Bar(TfrmDetailGridDataExplorer::barUnidentified)->isHidden());
        EXPECT_TRUE(Window.Bar(TfrmDetailGridDataExplorer::barQuickFilter)->isHidden());
        EXPECT_TRUE(Window.Bar(TfrmDetailGridDataExplorer::barSearch)->isHidden());
        TGridControl& Grid = Window.Grid();
        // Sorting is off and there is no Action column, because these rows have no record type to
        // carry an action.
        EXPECT_FALSE(Grid.SortingEnabled());
        EXPECT_EQ(Grid.Proxy().LeafCount(), 1u);
        EXPECT_EQ(Cell(Grid, 0, "Data"), Odd);
        // The appended line follows the sample's lines, so it has number 36.
        EXPECT_EQ(Cell(Grid, 0, "LineNo"), "36");
        EXPECT_EQ(Grid.Model().ColumnOfField("Action"), -1);

        const QStringList Templates = Window.TemplateChoices();
        ASSERT_GE(Templates.size(), 2);
        // Index 0 is the "<no template>" entry, which is why the Episode template must lie above
        // 0.
        EXPECT_EQ(Templates.front(), "<no template>");
        int Episode =
            static_cast<int>(Templates.indexOf(QRegularExpression("^Episode Record \\(len=\\d+\\)$")));
        ASSERT_GT(Episode, 0);
        Window.SelectTemplate(Episode);
        // The length is read from the caption: section gives the text after "len=", such as
        // "120)", and chopped(1) drops the closing bracket, giving 120.
        const int Length = Templates[Episode].section("len=", 1).chopped(1).toInt();
        // The characters beyond the template's length go into one extra column named by as many X
        // as there are such characters; for a length of 100, the 2002-character line gives 1902 X.
        const std::string Xs(Odd.size() - static_cast<std::size_t>(Length), 'X');
        const int Extra = Grid.Model().ColumnOfField(QString::fromStdString(Xs));
        ASSERT_GE(Extra, 0);
        // The extra column holds exactly the tail of the line past the template's length.
        EXPECT_EQ(Grid.Model().RawText(0, Extra), Odd.substr(static_cast<std::size_t>(Length)));
        EXPECT_GE(Grid.Model().ColumnOfField("Sex"), 0);
        Window.show();
        valtest::SavePicture(Window, "data_explorer_unidentified_template");
    }
    System.CloseFile();
}

TEST(DataExplorer, TheCurrentRowStandsOutFromItsNeighboursInADarkThemeAndKeepsItsMarks) {
    // The shipped styles are loaded into a store of the test's own, so the program's store and its
    // current theme stay untouched.
    TStyles Shipped;
    Shipped.DefaultFileName = QString::fromStdString(
        (std::filesystem::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Styles.XML").string());
    Shipped.LoadFromFile();
    const int Night = Shipped.IndexOfTheme("Night");
    ASSERT_GE(Night, 0);
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDataExplorer Window(File);
    TGridControl& Grid = Window.Grid();
    ASSERT_TRUE(Window.LocateDrill("Medical Record", "LineNo", "24"));
    Window.resize(1000, 400);
    Window.show(); // applies the current theme (none here): the dark one goes on top
    // The Night style sheet is put on the grid alone, after show has applied the current theme.
    Grid.SetStyles(
        GridStylesOf(Shipped.GetStyleSheet(Night, StyleSheetKinds()[0].ClassName), Grid.palette()));
    QAbstractItemView* View = Grid.CurrentItemView();
    const std::size_t Leaf = Grid.FocusedCell()->first;
    ASSERT_GT(Leaf, 0u);
    const int Plain = Grid.Model().ColumnOfField("LineNo");
    const int Marked = Grid.Model().ColumnOfField("MBSItem");
    View->scrollTo(Grid.Proxy().LeafIndex(Leaf, Marked));
    // The pending repaint after scrolling is handled before the viewport is grabbed.
    QCoreApplication::processEvents();
    const QImage Shown = View->viewport()->grab().toImage();
    valtest::SavePicture(Window, "data_explorer_current_row_night");
    const QRect Cell = View->visualRect(Grid.Proxy().LeafIndex(Leaf, Plain));
    // Three pixels above the cell's top lie in the row above; the cell's top pixel lies on the
    // current row's frame.
    const QColor Above = Shown.pixelColor(Cell.center().x(), Cell.top() - 3);
    const QColor Edge = Shown.pixelColor(Cell.center().x(), Cell.top());
    // The frame must reach a contrast of 3:1 against the neighbouring row.
    EXPECT_GE(ContrastRatio(Edge, Above), 3.0)
        << "the current row's edge " << Edge.name().toStdString() << " beside " << Above.name().toStdString();
    const QRect Mark = View->visualRect(Grid.Proxy().LeafIndex(Leaf, Marked));
    // A pixel just inside the marked cell's corner must have the fill CurrentRowLook derives from
    // the error colour and the colour read above the row.
    EXPECT_EQ(Shown.pixelColor(Mark.right() - 3, Mark.top() + 4),
              TfrmDetailGridDataExplorer::CurrentRowLook(TfrmDetailGridDataExplorer::ErrorColor, Above).Fill);
}

// The current row's frame has two sides: the cells around the row (plain, or marked as errors and warnings)
// and the row's own cells (darkened, marked or not). Read from the pixels, each line of the frame stands out
// 3:1 from the side it lies on, in the default look and in every shipped theme.
TEST(DataExplorer, TheCurrentRowsFrameStandsOutOnBothSidesBesideMarkedCellsInEveryTheme) {
    TShippedThemes Themes;
    // Four names are the default look plus at least three shipped themes.
    ASSERT_GE(Themes.Names().size(), 4);
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDataExplorer Window(File);
    TGridControl& Grid = Window.Grid();
    // A line below a warning cell, with a marked cell of its own under a plain one, and a plain column that
    // is neither the first nor the last.
    std::size_t Leaf = 0;
    int BesideMark = -1;
    int OwnMark = -1;
    int Plain = -1;
    for (const QString& Record : {QString("Episode Record"), QString("Medical Record")}) {
        ASSERT_TRUE(Window.SelectRecordType(Record));
        const std::vector<int> Columns = Grid.VisibleColumns();
        // Rows run from the second to the one before the last, so rows k - 1 and k + 1 both exist.
        for (std::size_t k = 1; k + 1 < Grid.Proxy().LeafCount() && (BesideMark < 0 || OwnMark < 0); ++k) {
            // The three columns are reset for each row, so all of them come from the same line.
            BesideMark = OwnMark = Plain = -1;
            // The first and last visible columns are left out, as the search asks for columns that
            // are neither.
            for (std::size_t Position = 1; Position + 1 < Columns.size(); ++Position) {
                const int Column = Columns[Position];
                const bool Above = Window.CellColor(k - 1, Column).isValid();
                const bool Own = Window.CellColor(k, Column).isValid();
                const bool Below = Window.CellColor(k + 1, Column).isValid();
                // BesideMark has a warning in the row above and none of its own, so the frame
                // meets a warning on its outer side.
                if (Window.CellColor(k - 1, Column) == TfrmDetailGridDataExplorer::WarningColor && !Own)
                    BesideMark = Column;
                // OwnMark is marked in the row and not above it, so the frame meets the mark on
                // its inner side.
                if (Own && !Above)
                    OwnMark = Column;
                if (!Above && !Own && !Below)
                    Plain = Column;
            }
            // Leaf is set on every pass, so when the loop ends it holds the last row tried, the
            // one that matched.
            Leaf = k;
        }
        // Breaking here leaves the grid on the record type where the line was found, which the
        // drawing below needs.
        if (BesideMark >= 0 && OwnMark >= 0)
            break;
    }
    ASSERT_GE(BesideMark, 0);
    ASSERT_GE(OwnMark, 0);
    // A plain column is required too, though the search stopped once the two marked ones were
    // found.
    ASSERT_GE(Plain, 0);
    Window.resize(1000, 400);
    Window.show();
    const int Width = TfrmDetailGridDataExplorer::FrameWidth;
    for (const QString& Theme : Themes.Names()) {
        SCOPED_TRACE(ThemeTrace(Theme));
        Styles().SetCurrentTheme(Theme);
        Window.ApplyStyleSheets();
        // Focusing the line's first visible column makes it the current row, so its frame is drawn
        // again in each theme.
        Grid.FocusLeaf(Leaf, Grid.VisibleColumns().front());
        QAbstractItemView* View = Grid.CurrentItemView();
        for (const int Column : {Plain, BesideMark, OwnMark}) {
            SCOPED_TRACE(Grid.Model().FieldName(Column).toStdString());
            View->viewport()->grab(); // the columns take their widths when first painted
            QCoreApplication::processEvents();
            View->scrollTo(Grid.Proxy().LeafIndex(Leaf, Column));
            QCoreApplication::processEvents();
            const QImage Shown = View->viewport()->grab().toImage();
            const QRect Cell = View->visualRect(Grid.Proxy().LeafIndex(Leaf, Column));
            ASSERT_TRUE(Shown.rect().contains(Cell.adjusted(0, -3, 0, 3)))
                << "cell " << Cell.x() << "," << Cell.y() << " " << Cell.width() << "x" << Cell.height()
                << " in a view of " << Shown.width() << "x" << Shown.height();
            // The right margin of the cell, where no text is drawn.
            const int X = Cell.right() - 1;
            for (const int Side : {-1, 1}) {
                const int Edge = Side < 0 ? Cell.top() : Cell.bottom();
                const QColor Outer = Shown.pixelColor(X, Edge);
                // Outside lies 3 pixels beyond the edge, in the next row; Outer is the frame's
                // outermost pixel.
                const QColor Outside = Shown.pixelColor(X, Edge + 3 * Side);
                // Inner is the frame's innermost pixel and Inside the row's own colour just past
                // it; with a width of 2 and the top at y, Inner is at y + 1 and Inside at y + 3.
                const QColor Inner = Shown.pixelColor(X, Edge - (Width - 1) * Side);
                const QColor Inside = Shown.pixelColor(X, Edge - (Width + 1) * Side);
                const char* Where = Side < 0 ? "top" : "bottom";
                EXPECT_GE(ContrastRatio(Outer, Outside), 3.0)
                    << Where << " frame " << Outer.name().toStdString() << " beside the next row's "
                    << Outside.name().toStdString();
                EXPECT_GE(ContrastRatio(Inner, Inside), 3.0)
                    << Where << " frame " << Inner.name().toStdString() << " on the row's own "
                    << Inside.name().toStdString();
            }
        }
        // Pictures are kept only for the dark and the high contrast themes.
        if (Theme == "Night" || Theme.startsWith("High Contrast"))
            valtest::SavePicture(Window, "data_explorer_current_row_" + QString(Theme).replace(' ', '_'));
    }
    // The default look is chosen again, so later tests do not draw in the last theme.
    Styles().SetCurrentTheme(QString());
}

// The lines are read in columns: in the default look and in every shipped theme the data explorer draws them
// in the fixed font, and every column is at least as wide as each of its values drawn in that font, also
// after the theme changed while the window was open.
TEST(DataExplorer, EveryValueShowsWholeInTheFixedFontInEveryTheme) {
    TShippedThemes Themes;
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmDetailGridDataExplorer Window(File);
    Window.resize(1000, 400);
    Window.show();
    // Each record type is shown, then every theme chosen on it; the second is shown in the last theme.
    for (const QString& Record : {QString("Episode Record"), QString("Medical Record")}) {
        SCOPED_TRACE(Record.toStdString());
        ASSERT_TRUE(Window.SelectRecordType(Record));
        for (const QString& Theme : Themes.Names()) {
            SCOPED_TRACE(ThemeTrace(Theme));
            Styles().SetCurrentTheme(Theme);
            // The style sheets are applied again to the window already open, which covers the
            // theme changing while it is shown.
            Window.ApplyStyleSheets();
            TGridControl& Grid = Window.Grid();
            QAbstractItemView* View = Grid.CurrentItemView();
            View->viewport()->grab(); // sized to the rows when first painted
            // The margin counts the focus frame's margin plus one pixel on each side; a metric of
            // 2 gives 6.
            const int Margin =
                2 * (View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1);
            // The font is fixed as drawn: every character the values use advances as far as every other in
            // the font its row is drawn in (a face's fixed-pitch flag is not asked; fontconfig leaves it off
            // some faces whose glyphs all share one advance).
            std::map<QString, qreal> Advance; // by the font's key: the first character's advance
            QString Uneven;
            for (const int Column : Grid.VisibleColumns()) {
                int Needed = 0;
                QString Widest;
                for (std::size_t k = 0; k < Grid.Proxy().LeafCount(); ++k) {
                    const QModelIndex Index = Grid.Proxy().LeafIndex(k, Column);
                    const QVariant Own = Index.data(Qt::FontRole);
                    // A cell's own font is used when its FontRole holds one; otherwise the view's
                    // font draws it.
                    const QFont Font = Own.canConvert<QFont>() ? Own.value<QFont>() : View->font();
                    const QString Text = Index.data().toString();
                    const QFontMetricsF Metrics(Font);
                    for (const QChar Char : Text) {
                        const qreal Width = Metrics.horizontalAdvance(Char);
                        // emplace keeps the first advance met for each font key, so every later
                        // character is compared with that one.
                        const qreal First = Advance.emplace(Font.key(), Width).first->second;
                        // Each character of another advance is recorded once, which keeps the
                        // failure message short.
                        if (Width != First && !Uneven.contains(Char))
                            Uneven += Char;
                    }
                    // The whole text's width is measured in integer metrics and the margin is
                    // added, the room the cell needs.
                    const int Drawn = QFontMetrics(Font).horizontalAdvance(Text) + Margin;
                    if (Drawn > Needed) {
                        Needed = Drawn;
                        Widest = Text;
                    }
                }
                // The column must be at least as wide as its widest value; the message names the
                // value that gets cut.
                EXPECT_GE(Grid.ColumnWidth(Column), Needed) << Grid.Model().FieldName(Column).toStdString()
                                                            << " cuts \"" << Widest.toStdString() << "\"";
            }
            EXPECT_TRUE(Uneven.isEmpty())
                << "characters of another advance: \"" << Uneven.toStdString() << "\"";
            if (Theme.startsWith("High Contrast"))
                valtest::SavePicture(Window,
                                     "data_explorer_" + QString(Record + " " + Theme).replace(' ', '_'));
        }
    }
    // The default look is chosen again, so later tests do not draw in the last theme.
    Styles().SetCurrentTheme(QString());
}
