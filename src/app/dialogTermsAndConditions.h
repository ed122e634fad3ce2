// The terms and conditions shown at start: agree (optionally for good) or disagree.
#pragma once

#include <QDialog>

class QCheckBox;
class QTextBrowser;
class TPlyxValidationSystem;

//! The terms file's date stamp: its modification time in seconds since the epoch, -1 when it cannot be read.
long long TermsFileStamp(const QString& FileName);
//! True when the terms are to be shown at start: the file exists and the user has not switched them off for
//! this version of the file.
bool TermsToBeShown(TPlyxValidationSystem& System, const QString& FileName);

//! The dialog "Terms and Conditions".
class TdlgTermsAndConditions : public QDialog {
    Q_OBJECT
public:
    //! The dialog over the terms file of System's program folder.
    explicit TdlgTermsAndConditions(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    //! The terms file: program folder + "Help/Terms and Conditions.html".
    const QString& TermsFileName() const { return FTermsFileName; }
    //! "I Agree": with the tick, the choice is stored.
    void accept() override;

private:
    TPlyxValidationSystem& FSystem;
    QString FTermsFileName;
    QTextBrowser* FText;  // the terms
    QCheckBox* FDontShow; // "Do not show this dialog again ..."
};
