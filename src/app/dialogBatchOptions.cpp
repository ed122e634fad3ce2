/*
 * Builds a dialog that lists the batch's save options as checkable items. SetOptionList keeps a
 * pointer to the option list and fills one item per option, checked from its Enabled flag. OK
 * writes the checks back through ApplyChecks before accepting, while Cancel rejects and leaves
 * every flag as it was. Only the pointer is kept, so the list must still exist when OK is pressed.
 */
#include "app/dialogBatchOptions.h"

#include "submission/unitBatchOptions.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TdlgBatchValidationOptions::TdlgBatchValidationOptions(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgBatchValidationOptions"));
    setWindowTitle(QStringLiteral("Batch validation options"));
    auto* Layout = new QVBoxLayout(this);
    auto* Group = new QGroupBox(QStringLiteral("Choose which validation results to save"), this);
    auto* GroupLayout = new QVBoxLayout(Group);
    cxCheckListBoxSaveOptions = new QListWidget(Group);
    cxCheckListBoxSaveOptions->setObjectName(QStringLiteral("cxCheckListBoxSaveOptions"));
    GroupLayout->addWidget(cxCheckListBoxSaveOptions);
    Layout->addWidget(Group, 1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("btnOK"));
    Ok->setDefault(true);
    connect(Ok, &QPushButton::clicked, this, &TdlgBatchValidationOptions::btnOKClick);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Buttons->addWidget(Ok);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    resize(420, 220);
}

// Only the address of OptionList is kept, and clear() drops the items of an earlier call so a
// second call does not duplicate the entries.
void TdlgBatchValidationOptions::SetOptionList(TBatchOptionList& OptionList) {
    FOptionList = &OptionList;
    cxCheckListBoxSaveOptions->clear();
    for (int I = 0; I < OptionList.Count(); ++I) {
        const TBatchFileSaveOption& Option = OptionList.Items(I);
        auto* Item = new QListWidgetItem(QString::fromStdString(Option.Name), cxCheckListBoxSaveOptions);
        // Adding the checkable flag lets the user toggle each item, and its starting state mirrors
        // Option.Enabled.
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Option.Enabled ? Qt::Checked : Qt::Unchecked);
    }
}

void TdlgBatchValidationOptions::ApplyChecks() {
    // Without a prior SetOptionList there is nothing to write to, so OK just closes.
    if (!FOptionList)
        return;
    for (int I = 0; I < cxCheckListBoxSaveOptions->count(); ++I) {
        const QListWidgetItem* Item = cxCheckListBoxSaveOptions->item(I);
        // Items are matched back to options by name, not by position; an item whose name
        // FindByName does not find is skipped.
        if (TBatchFileSaveOption* Option = FOptionList->FindByName(Item->text().toStdString()))
            Option->Enabled = Item->checkState() == Qt::Checked;
    }
}

void TdlgBatchValidationOptions::btnOKClick() {
    // The checks are applied before accept(), so the caller sees the updated flags once the dialog
    // returns.
    ApplyChecks();
    accept();
}
