#include "app/formViewDataset.h"

#include "foundation/unitDataset.h"
#include "ui/unitDatasetModel.h"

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
    FModel = new TDatasetModel(FGrid);
    FGrid->setModel(FModel);
    Layout->addWidget(FGrid, 1);
    auto* Row = new QHBoxLayout();
    Row->addStretch(1);
    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("btnOK"));
    Row->addWidget(Ok);
    Layout->addLayout(Row);
    connect(Ok, &QPushButton::clicked, this, &QDialog::close);
}

TfrmViewDataset::~TfrmViewDataset() {
    FModel->SetDataset(nullptr);
    if (OwnsDataset)
        delete FDataset;
}

void TfrmViewDataset::SetDataset(TDataset* Dataset) {
    FDataset = Dataset;
    FModel->SetDataset(Dataset);
    FGrid->resizeColumnsToContents();
}
