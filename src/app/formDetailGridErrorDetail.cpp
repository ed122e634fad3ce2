/*
 * Shows one row for each finding in a validated file's error dataset. The constructor turns on
 * grid mode when there are more findings than the performance trigger; grid mode turns off
 * sorting, filtering and grouping. The SetDataSet override places columns, groups rows and sizes
 * columns whenever a source is installed. SetDrillFilter adds a row filter on the grid's proxy
 * that matches one column against one value. A right click stores the row, field spec, line number
 * and data value. When the field is known, it emits FieldCellMenu, and the popped-up menu's action
 * uses that stored state to show the finding's details.
 */
#include "app/formDetailGridErrorDetail.h"

#include "app/formAdditionalDetails.h"

#include "app/formDetailGridErrorSummary.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rules/unitValidateAction.h"
#include "ui/unitGridUtility.h"
#include "ui/unitGridView.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitValidatedDataFile.h"

#include <QMenu>

TfrmDetailGridErrorDetail::TfrmDetailGridErrorDetail(TValidatedDataFile& File, QWidget* Parent)
    : TfrmDetailGrid(Parent), FFile(File) {
    TErrorsDataset& Errors = File.GetErrors();
    // Both sides are widened to signed 64 bits before comparing. For example, 200000 findings
    // against a trigger of 100000 turns on grid mode.
    FGridMode = static_cast<std::int64_t>(Errors.ViewRowCount()) >
                static_cast<std::int64_t>(PerformanceOptions().GetErrorDetailGridModeTrigger());
    Grid().SetSortingEnabled(!FGridMode);
    Grid().SetFilteringEnabled(!FGridMode);
    Grid().SetGroupByBoxVisible(!FGridMode);
    // Clearing the grid's filters also clears the drill filter.
    Grid().OnClearFilters = [this] { SetDrillFilter(QString(), QString()); };
    SetLinkColumns("LineNo");
    SetDataSet(std::make_unique<TErrorsRowSource>(Errors));
    SetTitle("Error Detail");
    SetPrintTitle(Title());
    connect(&Grid(), &TGridControl::ContextMenuRequested, this, &TfrmDetailGridErrorDetail::CellRightClicked);
    // The menu's action reads the state that CellRightClicked stored, so it must follow a right
    // click.
    FCellMenu = MakeCellMenu([this] { ShowAdditionalInformation(); });
    connect(this, &TfrmDetailGridErrorDetail::FieldCellMenu, this,
            [this](const QPoint& Global) { FCellMenu->popup(Global); });
}

void TfrmDetailGridErrorDetail::SetDataSet(std::unique_ptr<TRowSource> Source) {
    TfrmDetailGrid::SetDataSet(std::move(Source));
    // A null source, for example when the grid is being cleared, needs no layout.
    if (!GetDataSet())
        return;
    const TRawDataCollectionValdrix& Collection = FFile.DataCollection();
    // When the collection option is "Y", the configured field moves to column 2. Its name is
    // stored in Windows-1252 and is converted to UTF-8 first.
    if (Collection.ReadOption("CustomisedErrorDetailReport", "") == "Y")
        MoveColumn(QString::fromUtf8(Win1252ToUtf8(Collection.ReadOption("CustomisedErrorDetailField", ""))),
                   2);
    // Grouping stays off in grid mode, matching the constructor's settings.
    if (!FGridMode)
        Grid().SetGroupFields({"RecordName"});
    GridUtility::FitColumnsToCaptions(Grid());
    // Every action's name shows whole, whichever rows the first look at the content meets.
    QStringList Actions;
    for (const char* Action : cstrACTIONS)
        Actions << QString::fromLatin1(Action);
    GridUtility::FitColumnToTexts(Grid(), Grid().Model().ColumnOfField(QStringLiteral("Action")), Actions);
}

void TfrmDetailGridErrorDetail::SetDrillFilter(const QString& Field, const QString& Value) {
    TRowSource* Source = GetDataSet();
    // The column is -1 when there is no source, Field is empty or the column is not found; the
    // filter is then cleared. The value is kept in Windows-1252 so it compares directly with the
    // row text.
    FDrillColumn = Source && !Field.isEmpty() ? Source->FindColumn(Utf8ToWin1252(Field.toStdString())) : -1;
    FDrillValue = Utf8ToWin1252(Value.toStdString());
    TGridProxy& Proxy = Grid().Proxy();
    if (FDrillColumn < 0) {
        Proxy.RowFilter = nullptr;
        Grid().SetExtraFilterText(QString());
    } else {
        const int Column = FDrillColumn;
        // Each row's text is compared with FDrillValue as it is when the filter runs.
        Proxy.RowFilter = [this, Source, Column](std::size_t Row) {
            return TRowSource::RowValueText(Source->Value(Row, Column)) == FDrillValue;
        };
        Grid().SetExtraFilterText(QString::fromUtf8(Win1252ToUtf8(Source->Column(Column).Caption)) + " = " +
                                  Value);
    }
    Proxy.RefreshFilter();
    // Focus goes to the first remaining row, but only when the filter leaves any.
    if (Proxy.LeafCount() > 0)
        Grid().FocusLeaf(0);
}

void TfrmDetailGridErrorDetail::CellRightClicked(const QModelIndex& Index, const QPoint& GlobalPosition) {
    // This is reset first so that a click off any row leaves no field from an earlier click.
    FClickedField = nullptr;
    const auto Row = Grid().Proxy().SourceRowOf(Index);
    TRowSource* Source = GetDataSet();
    if (!Row || !Source)
        return;
    FClickedRow = *Row;
    FClickedField = FindingField(FFile, *Source, *Row);
    const Variant LineNo = Source->ValueByName(*Row, "LineNo");
    // A line number that is not numeric is stored as 0.
    FClickedLineNo = LineNo.IsNumeric() ? LineNo.AsInteger() : 0;
    FClickedDataValue = TRowSource::RowValueText(Source->ValueByName(*Row, "DataValue"));
    // The menu is offered only when the collection defines the clicked finding's field.
    if (FClickedField)
        emit FieldCellMenu(GlobalPosition);
}

void TfrmDetailGridErrorDetail::ShowAdditionalInformation() {
    if (!FClickedField || !GetDataSet())
        return;
    // The clicked data value is passed on; the summary window passes null instead.
    ShowFindingDetails(FFile, this, *FClickedField, *GetDataSet(), FClickedRow, &FClickedDataValue);
}
