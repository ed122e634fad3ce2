// The support-file folder dialog: where the metadata repository is.
#pragma once

#include <QDialog>

class QLineEdit;
class TPlyxValidationSystem;

//! Asks for the folder of the support files (the metadata repository); the caller reads the chosen folder.
class TdlgLocateDataPath : public QDialog {
    Q_OBJECT
public:
    //! The dialog showing System's metadata folder (or the program's "MetaData" folder when that is missing).
    explicit TdlgLocateDataPath(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    //! The folder in the edit, as typed.
    QString Folder() const;
    //! The edit edtSourceDataPath.
    QLineEdit* Edit() const { return FEdit; }
    //! Refuses a folder that does not exist with the message, else accepts.
    void accept() override;

private:
    TPlyxValidationSystem& FSystem;
    QLineEdit* FEdit; // edtSourceDataPath
};
