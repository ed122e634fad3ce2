// The error detail window: one row per finding, grouped by record type below the grid-mode trigger and shown
// flat and lazily above it, with the window's own drill filter.
#pragma once

#include "app/formDetailGrid.h"

#include <string>

class TValidatedDataFile;
class TRawFieldSpec;
class QMenu;

//! The findings of a validated file.
class TfrmDetailGridErrorDetail : public TfrmDetailGrid {
    Q_OBJECT
public:
    //! The findings of File (not owned; it outlives the window).
    explicit TfrmDetailGridErrorDetail(TValidatedDataFile& File, QWidget* Parent = nullptr);

    void SetDataSet(std::unique_ptr<TRowSource> Source) override;
    //! True when the findings are more than the grid-mode trigger: flat, lazy, no sorting or filters.
    bool GridMode() const { return FGridMode; }
    //! Shows only the findings whose field Field holds Value (the drill-down's condition); an empty Field
    //! clears it.
    void SetDrillFilter(const QString& Field, const QString& Value);
    //! The field of the last right-clicked cell; null when none.
    const TRawFieldSpec* ClickedField() const { return FClickedField; }
    //! The line number of the last right-clicked finding.
    int ClickedLineNo() const { return FClickedLineNo; }

    //! "Show additional information...": the additional details of the last right-clicked finding.
    void ShowAdditionalInformation();
    //! The cell menu ("Show additional information...").
    QMenu* CellMenu() const { return FCellMenu; }

signals:
    //! A right click on a cell of a field the collection defines: the menu may be shown at GlobalPosition.
    void FieldCellMenu(const QPoint& GlobalPosition);

private:
    TValidatedDataFile& FFile;
    QMenu* FCellMenu = nullptr;
    bool FGridMode = false;
    int FDrillColumn = -1;   // source column of the drill filter; -1 for none
    std::string FDrillValue; // its value's bytes
    const TRawFieldSpec* FClickedField = nullptr;
    int FClickedLineNo = 0;
    std::string FClickedDataValue;
    std::size_t FClickedRow = 0;

    void CellRightClicked(const QModelIndex& Index, const QPoint& GlobalPosition);
};
