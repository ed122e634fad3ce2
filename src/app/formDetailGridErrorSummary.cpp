/*
 * Shows the error summary table of a validated file, grouped by record type, with error counts in
 * the first column. FindingField, which the error detail window also uses, maps a row's RecordName
 * and FieldName to the field spec the collection defines. A right click stores the row and its
 * field spec and emits FieldCellMenu only when the spec is found. The menu's action then shows
 * that finding's details.
 */
#include "app/formDetailGridErrorSummary.h"

#include "app/formAdditionalDetails.h"

#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "ui/unitGridUtility.h"
#include "ui/unitGridView.h"
#include "validation/unitErrorSummary.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitValidatedDataFile.h"

#include <QMenu>

// The result is null when the collection has no record specs, the row's field name is empty, or
// the record type is unknown. Otherwise it is whatever FindField returns.
const TRawFieldSpec* FindingField(TValidatedDataFile& File, TRowSource& Source, std::size_t Row) {
    const std::string RecordName = TRowSource::RowValueText(Source.ValueByName(Row, "RecordName"));
    const std::string FieldName = TRowSource::RowValueText(Source.ValueByName(Row, "FieldName"));
    const TRawRecordSpecs* Specs = File.DataCollection().RecordSpecs.get();
    if (!Specs || FieldName.empty())
        return nullptr;
    const TRawRecordSpec* Spec = Specs->FindRecordSpec(RecordName);
    return Spec ? Spec->FindField(FieldName) : nullptr;
}

TfrmDetailGridErrorSummary::TfrmDetailGridErrorSummary(TValidatedDataFile& File, QWidget* Parent)
    : TfrmDetailGrid(Parent), FFile(File) {
    SetLinkColumns("ErrorCode");
    Grid().SetGroupByBoxVisible(true);
    // Without summaries no data set is installed, and the window shows only its title.
    if (TResultsSummaries* Summaries = File.Summaries())
        SetDataSet(
            std::make_unique<TErrorsRowSource>(File.GetErrors(), Summaries->GetErrorSummary().Table()));
    SetTitle("Error Summary");
    SetPrintTitle(Title());
    connect(&Grid(), &TGridControl::ContextMenuRequested, this,
            &TfrmDetailGridErrorSummary::CellRightClicked);
    FCellMenu = MakeCellMenu([this] { ShowAdditionalInformation(); });
    connect(this, &TfrmDetailGridErrorSummary::FieldCellMenu, this,
            [this](const QPoint& Global) { FCellMenu->popup(Global); });
}

void TfrmDetailGridErrorSummary::SetDataSet(std::unique_ptr<TRowSource> Source) {
    TfrmDetailGrid::SetDataSet(std::move(Source));
    if (!GetDataSet())
        return;
    // The count column moves to the front before grouping and before columns are sized to their
    // captions.
    MoveColumn("errorcount", 0);
    Grid().SetGroupFields({"RecordName"});
    GridUtility::FitColumnsToCaptions(Grid());
}

void TfrmDetailGridErrorSummary::CellRightClicked(const QModelIndex& Index, const QPoint& GlobalPosition) {
    // This is cleared first so that a click off any row leaves no field from an earlier click.
    FClickedField = nullptr;
    const auto Row = Grid().Proxy().SourceRowOf(Index);
    if (!Row || !GetDataSet())
        return;
    FClickedRow = *Row;
    FClickedField = FindingField(FFile, *GetDataSet(), *Row);
    if (FClickedField)
        emit FieldCellMenu(GlobalPosition);
}

void TfrmDetailGridErrorSummary::ShowAdditionalInformation() {
    if (!FClickedField || !GetDataSet())
        return;
    // The summary rows carry no single data value, so null is passed.
    ShowFindingDetails(FFile, this, *FClickedField, *GetDataSet(), FClickedRow, nullptr);
}
