/*
 * Shows one dataset in a read-only table and can free that dataset when the window goes. The
 * constructor builds the grid, its model and an OK button that closes the window. SetDataset wraps
 * the dataset in a row source that the model owns. The destructor empties the model before it may
 * delete the dataset.
 */
#include "app/formViewDataset.h"

#include "foundation/unitDataset.h"
#include "reportlayer/unitRowSource.h"
#include "ui/unitGridModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmViewDataset::TfrmViewDataset(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmViewDataset"));
    setWindowTitle(QStringLiteral("View Dataset"));
    resize(640, 420);
    auto* Layout = new QVBoxLayout(this);
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("grdLookupTable1"));
    FModel = new TGridModel(FGrid);
    FGrid->setModel(FModel);
    Layout->addWidget(FGrid, 1);
    auto* Row = new QHBoxLayout();
    Row->addStretch(1);
    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("btnOK"));
    Row->addWidget(Ok);
    Layout->addLayout(Row);
    // OK closes the window rather than accepting it, so a modal run ends the same way as closing
    // the window does.
    connect(Ok, &QPushButton::clicked, this, &QDialog::close);
}

TfrmViewDataset::~TfrmViewDataset() {
    // The model drops its row source first, because that source was built over FDataset and must
    // not outlive it.
    FModel->SetSource(nullptr, {});
    if (OwnsDataset)
        delete FDataset;
}

// Any earlier dataset is not deleted here; OwnsDataset only applies to the dataset held when the
// window is destroyed.
void TfrmViewDataset::SetDataset(TDataset* Dataset) {
    FDataset = Dataset;
    if (Dataset) {
        std::unique_ptr<TRowSource> Source = MakeDatasetRowSource(*Dataset);
        // Empty lists are passed to ChooseGridColumns here.
        std::vector<int> Columns = ChooseGridColumns(*Source, {}, {});
        // The model takes ownership of the row source, and that source reads from Dataset, which
        // must stay alive as long as it is shown.
        FModel->SetOwnedSource(std::move(Source), std::move(Columns));
    } else {
        FModel->SetSource(nullptr, {});
    }
    // This runs in both branches, so after clearing the grid the columns are sized for an empty
    // model.
    FGrid->resizeColumnsToContents();
}
