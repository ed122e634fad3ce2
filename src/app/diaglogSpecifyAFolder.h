// The folder dialog "Save Folder": a folder typed or chosen.
#pragma once

#include <QDialog>

class QLineEdit;

//! Asks for a folder; the caller reads the edit edtFolder.
class TDlgSpecifyAFolder : public QDialog {
    Q_OBJECT
public:
    //! The dialog, starting at the home folder.
    explicit TDlgSpecifyAFolder(QWidget* Parent = nullptr);
    //! The folder typed or chosen.
    QString Folder() const;
    //! The edit edtFolder.
    QLineEdit* Edit() const { return FFolder; }

private:
    QLineEdit* FFolder; // edtFolder
};
