// "Specify settings for": the folders and raw-export switches of an upload command for one database.
#pragma once

#include "submission/unitUploadPrompter.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

//! The settings dialog; Save is QDialog::Accepted.
class TdlgSpecifyOptions : public QDialog {
    Q_OBJECT
public:
    explicit TdlgSpecifyOptions(QWidget* Parent = nullptr);
    //! Enables the production-only fields.
    void SetProductionOnly(bool On);
    //! Whether the upload location is enabled.
    bool IsProductionOnlyEnabled() const;
    //! Fills the fields.
    void SetValues(const TUploadSettingsValues& Values);
    //! The fields.
    TUploadSettingsValues Values() const;

private:
    QLineEdit* AddRow(class QGridLayout* Grid, int Row, const QString& Name, const QString& Label,
                      QLabel** LabelOut, QPushButton** ButtonOut);
    QLabel *lblUploadLocation, *lblRawDataDBLocation, *lblEditedLocation, *lblLocationSummaryDB;
    QLineEdit *edtLocationSummaryDB, *edtUploadLocation, *edtRawDataDBLocation, *edtEditedLocation;
    QPushButton *btnSelectSummaryDBLocation, *btnSelectUploadLocation, *btnSelectRawDataDBLocation,
        *btnSelectEditedLocation;
    QCheckBox *chkEnableExportOfRawRecords, *chkPerSubmissionNaming;
};
