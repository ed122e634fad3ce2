// The fund identifier dialog: one of the funds a file can come from.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;

//! The fund identifiers offered, in order.
const QStringList& FundIdentifiers();

//! The dialog "Fund ID Input".
class TUserDialog : public QDialog {
    Q_OBJECT
public:
    //! The dialog with the first fund selected.
    explicit TUserDialog(QWidget* Parent = nullptr);
    //! The fund chosen.
    QString FundID() const;

private:
    QComboBox* FFunds; // cmbSelectFund
};
