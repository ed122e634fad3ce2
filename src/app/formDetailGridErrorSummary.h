// The error summary window: one row per error code and record type with its count, grouped by record type.
#pragma once

#include "app/formDetailGrid.h"

class TValidatedDataFile;
class TRawFieldSpec;
class QMenu;

//! The findings counted per error code, grouped by record type; a click on a code drills into the detail.
class TfrmDetailGridErrorSummary : public TfrmDetailGrid {
    Q_OBJECT
public:
    //! The summary of File (not owned; it outlives the window).
    explicit TfrmDetailGridErrorSummary(TValidatedDataFile& File, QWidget* Parent = nullptr);

    void SetDataSet(std::unique_ptr<TRowSource> Source) override;
    //! The field of the last right-clicked cell; null when none.
    const TRawFieldSpec* ClickedField() const { return FClickedField; }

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
    const TRawFieldSpec* FClickedField = nullptr;
    std::size_t FClickedRow = 0;

    void CellRightClicked(const QModelIndex& Index, const QPoint& GlobalPosition);
};

//! The record type and field of a finding's row: the field spec the collection defines for them, or null.
const TRawFieldSpec* FindingField(TValidatedDataFile& File, TRowSource& Source, std::size_t Row);
