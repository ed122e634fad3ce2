// "Batch validation options": switches the batch's save options on and off.
#pragma once

#include <QDialog>

class QListWidget;
class TBatchOptionList;

//! A check list of the save options.
class TdlgBatchValidationOptions : public QDialog {
    Q_OBJECT
public:
    explicit TdlgBatchValidationOptions(QWidget* Parent = nullptr);
    //! Keeps OptionList and lists its options, checked by their flags.
    void SetOptionList(TBatchOptionList& OptionList);
    //! Sets every option's flag from its item's check.
    void ApplyChecks();

public slots:
    //! "OK": applies the checks and closes.
    void btnOKClick();

private:
    TBatchOptionList* FOptionList = nullptr;
    QListWidget* cxCheckListBoxSaveOptions;
};
