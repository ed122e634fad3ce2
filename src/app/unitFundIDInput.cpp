/*
 * Offers a fixed list of fund identifiers in a small dialog. FundIdentifiers builds that list once
 * and returns the same instance on every call. The dialog fills a combo box from it, selects the
 * first entry and accepts through its default OK button. FundID returns the text of the entry that
 * is selected.
 */
#include "app/unitFundIDInput.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QStringList& FundIdentifiers() {
    // The static list is built on the first call and shared afterwards, so callers get a reference
    // that lasts for the whole program.
    static const QStringList Funds = {"ACA", "AHB", "AHM", "AMA", "AUF", "CBH", "CDH", "CPS", "FAI", "GMH",
                                      "HBA", "HBF", "HCF", "HCI", "HHB", "HIF", "LHM", "LHS", "MBF", "MBP",
                                      "MCL", "MDH", "MIM", "MUI", "NHB", "NIB", "NTF", "OMF", "PWA", "QTU",
                                      "RBH", "RTE", "SGI", "SLM", "SPE", "SPS", "TFS", "UAD", "UAF", "WDH"};
    return Funds;
}

TUserDialog::TUserDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("UserDialog"));
    setWindowTitle(QStringLiteral("Fund ID Input"));
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(QStringLiteral("Please select the fund ID from which the file is: "), this));
    FFunds = new QComboBox(this);
    FFunds->setObjectName(QStringLiteral("cmbSelectFund"));
    FFunds->addItems(FundIdentifiers());
    FFunds->setCurrentIndex(0);
    Layout->addWidget(FFunds);
    auto* Row = new QHBoxLayout();
    Row->addStretch(1);
    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK also answers the Enter key; the dialog has no Cancel button, so
    // closing the window rejects it.
    Ok->setDefault(true);
    Row->addWidget(Ok);
    Layout->addLayout(Row);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString TUserDialog::FundID() const {
    // Returns the current entry's text, which is the first fund unless the user changed it.
    return FFunds->currentText();
}
