// A window with a read-only grid over one dataset and an "OK" button.
#pragma once

#include <QDialog>

#include <memory>

class QTableView;
class TDataset;
class TGridModel;

//! Shows one dataset; owns it when told to.
class TfrmViewDataset : public QDialog {
    Q_OBJECT
public:
    //! An empty viewer.
    explicit TfrmViewDataset(QWidget* Parent = nullptr);
    ~TfrmViewDataset() override;
    //! Shows Dataset, one column per field.
    void SetDataset(TDataset* Dataset);
    //! The dataset shown.
    TDataset* Dataset() const { return FDataset; }
    //! The grid.
    QTableView* Grid() const { return FGrid; }
    //! When true the viewer frees the dataset when it is destroyed.
    bool OwnsDataset = false;

private:
    TDataset* FDataset = nullptr;
    QTableView* FGrid; // grdLookupTable1
    TGridModel* FModel;
};
