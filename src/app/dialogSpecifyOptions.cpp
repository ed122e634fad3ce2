/*
 * Builds the upload settings dialog from four folder rows, then a group of two export check boxes,
 * then Save and Cancel buttons. Each folder row has a caption, an edit and a "..." button that
 * opens a folder chooser. SetValues fills the controls from a TUploadSettingsValues, and Values
 * reads them back. The production flag is not kept in a field: it is the enabled state of the
 * production-only controls, which SetProductionOnly sets and IsProductionOnlyEnabled reads.
 */
#include "app/dialogSpecifyOptions.h"

#include "ui/unitUserPrompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgSpecifyOptions::TdlgSpecifyOptions(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgSpecifyOptions"));
    setWindowTitle(QStringLiteral("Specify settings for"));
    auto* Grid = new QGridLayout(this);
    // Each AddRow call takes two grid rows, so rows step by two (0, 2, 4, 6). Row 8 is left for
    // the export group and row 9 for the buttons.
    edtLocationSummaryDB =
        AddRow(Grid, 0, "LocationSummaryDB", "Location of summary database:", &lblLocationSummaryDB,
               &btnSelectSummaryDBLocation);
    edtUploadLocation =
        AddRow(Grid, 2, "UploadLocation", "Location for uploaded data (production only):", &lblUploadLocation,
               &btnSelectUploadLocation);
    edtRawDataDBLocation = AddRow(Grid, 4, "RawDataDBLocation",
                                  "Location for raw data database (production only):", &lblRawDataDBLocation,
                                  &btnSelectRawDataDBLocation);
    edtEditedLocation =
        AddRow(Grid, 6, "EditedLocation", "Location for edited data (production only):", &lblEditedLocation,
               &btnSelectEditedLocation);
    auto* Group = new QGroupBox(QStringLiteral("Export raw records and records into database"), this);
    Group->setObjectName(QStringLiteral("gbxExportRecords"));
    auto* GroupLayout = new QVBoxLayout(Group);
    chkEnableExportOfRawRecords = new QCheckBox(QStringLiteral("Enabled"), Group);
    chkEnableExportOfRawRecords->setObjectName(QStringLiteral("chkEnableExportOfRawRecords"));
    chkPerSubmissionNaming = new QCheckBox(QStringLiteral("Produce one database per submission"), Group);
    chkPerSubmissionNaming->setObjectName(QStringLiteral("chkPerSubmissionNaming"));
    GroupLayout->addWidget(chkEnableExportOfRawRecords);
    GroupLayout->addWidget(chkPerSubmissionNaming);
    Grid->addWidget(Group, 8, 0, 1, 2);
    auto* Buttons = new QDialogButtonBox(this);
    QPushButton* Save = Buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    Save->setObjectName(QStringLiteral("btnSave"));
    Buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Grid->addWidget(Buttons, 9, 0, 1, 2);
    // The width is fixed at 520 pixels and the height is taken from the layout's size hint.
    resize(520, sizeHint().height());
}

// Puts the caption at Row across both columns, and the edit and button at Row + 1. Object names
// are built from Name with the prefixes "lbl", "edt" and "btnSelect". The label and button are
// handed back through the out-parameters and the edit as the result.
QLineEdit* TdlgSpecifyOptions::AddRow(QGridLayout* Grid, int Row, const QString& Name, const QString& Label,
                                      QLabel** LabelOut, QPushButton** ButtonOut) {
    auto* Caption = new QLabel(Label, this);
    Caption->setObjectName("lbl" + Name);
    auto* Edit = new QLineEdit(this);
    Edit->setObjectName("edt" + Name);
    auto* Button = new QPushButton(QStringLiteral("..."), this);
    Button->setObjectName("btnSelect" + Name);
    Button->setFixedWidth(32);
    Grid->addWidget(Caption, Row, 0, 1, 2);
    Grid->addWidget(Edit, Row + 1, 0);
    Grid->addWidget(Button, Row + 1, 1);
    // The chooser opens at the edit's current text. If it returns no folder, the edit keeps its
    // text.
    connect(Button, &QPushButton::clicked, this, [Edit] {
        if (const std::optional<QString> Folder =
                Prompter().ChooseFolder(QStringLiteral("Select folder"), Edit->text()))
            Edit->setText(*Folder);
    });
    *LabelOut = Caption;
    *ButtonOut = Button;
    return Edit;
}

// SetValues calls this first, so the flag is in place before any folder text is written.
void TdlgSpecifyOptions::SetProductionOnly(bool On) {
    for (QWidget* Widget : std::initializer_list<QWidget*>{
             edtUploadLocation, edtRawDataDBLocation, edtEditedLocation, lblUploadLocation,
             lblRawDataDBLocation, lblEditedLocation, btnSelectUploadLocation, btnSelectEditedLocation})
        Widget->setEnabled(On);
}

// The enabled state of the upload edit is the production flag itself, so Values returns what
// SetProductionOnly last set.
bool TdlgSpecifyOptions::IsProductionOnlyEnabled() const {
    return edtUploadLocation->isEnabled();
}

void TdlgSpecifyOptions::SetValues(const TUploadSettingsValues& V) {
    SetProductionOnly(V.Production);
    // The upload and raw-data folders are written only in production mode. Otherwise those edits
    // keep whatever text they already had.
    if (V.Production) {
        edtUploadLocation->setText(QString::fromStdString(V.UploadFolder));
        edtRawDataDBLocation->setText(QString::fromStdString(V.RawDataDBFolder));
    }
    edtLocationSummaryDB->setText(QString::fromStdString(V.SummaryDBPath));
    chkEnableExportOfRawRecords->setChecked(V.EnableExport);
    chkPerSubmissionNaming->setChecked(V.PerSubmission);
}

// Every field is read whatever the mode, so in non-production mode the folder texts come back as
// they stand in the disabled edits.
TUploadSettingsValues TdlgSpecifyOptions::Values() const {
    TUploadSettingsValues V;
    V.Production = IsProductionOnlyEnabled();
    V.SummaryDBPath = edtLocationSummaryDB->text().toStdString();
    V.UploadFolder = edtUploadLocation->text().toStdString();
    V.RawDataDBFolder = edtRawDataDBLocation->text().toStdString();
    V.EnableExport = chkEnableExportOfRawRecords->isChecked();
    V.PerSubmission = chkPerSubmissionNaming->isChecked();
    return V;
}
