// The performance options dialog: every performance option of the program in one form.
#pragma once

#include <QDialog>

#include <vector>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TPerformanceOptions;

//! The dialog "Performance Options".
class TdlgPerformanceOptions : public QDialog {
    Q_OBJECT
public:
    //! The dialog over Options, its controls loaded.
    explicit TdlgPerformanceOptions(TPerformanceOptions& Options, QWidget* Parent = nullptr);
    //! Loads every control from its option.
    void LoadControls();
    //! Writes every control to its option, in order, and closes.
    void accept() override;

private:
    TPerformanceOptions& FOptions;
    std::vector<QSpinBox*> FSpins;
    std::vector<QCheckBox*> FTicks;
    QLineEdit* FTempPath; // edtTempFilePathOverride
};
