/*
 * Builds the performance options dialog from two static tables. Each table row pairs a control's
 * object name and caption with pointers to a getter and a setter of TPerformanceOptions. The
 * constructor creates one spin box per spin row and one check box per tick row, in table order,
 * and keeps them in FSpins and FTicks, so a control's position always matches its table row.
 * LoadControls copies each getter's value into its control. accept writes each control back
 * through its setter, then the temp path, and closes the dialog. The Defaults button resets the
 * shared options object itself and then reloads the controls.
 */
#include "app/dialogPerformanceOptions.h"

#include "foundation/unitPerformanceOptions.h"
#include "ui/unitApplicationTitle.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace {

// One integer option. The getter and setter are member pointers, so the load and save loops can
// handle every row the same way.
struct TSpinOption {
    const char* Name;
    const char* Caption;
    int (TPerformanceOptions::*Get)() const;
    void (TPerformanceOptions::*Set)(int);
};

// One boolean option. OnDisk decides whether the check box goes into the "on disk" group box or
// straight into the main layout.
struct TTickOption {
    const char* Name;
    const char* Caption;
    bool (TPerformanceOptions::*Get)() const;
    void (TPerformanceOptions::*Set)(bool);
    bool OnDisk; // in the group "Create temp tables on disk for..."
};

// LoadControls and accept index this table by the position of a control in FSpins. Rows must only
// be added, removed or reordered here, never by hand in the vector.
const TSpinOption cSpins[] = {
    {"edtExceptionsLimit", "Limit number of critical exceptions (0 for no limit)",
     &TPerformanceOptions::GetCriticalExceptionLimit, &TPerformanceOptions::SetCriticalExceptionLimit},
    {"edtErrorDetailGridTrigger", "Error Detail Grid - Grid Mode Trigger (> Records)",
     &TPerformanceOptions::GetErrorDetailGridModeTrigger,
     &TPerformanceOptions::SetErrorDetailGridModeTrigger},
    {"edtErrorDetailReportMaxRecords", "Error Detail Report - Max Records (0 for no limit)",
     &TPerformanceOptions::GetErrorDetailReportMaxRecords,
     &TPerformanceOptions::SetErrorDetailReportMaxRecords}};

// The order here is the order within FTicks and within each place on screen. The three rows with
// OnDisk false always appear above the group box, wherever they sit in the table, because the
// group box is added to the layout only after the loop.
const TTickOption cTicks[] = {
    {"chkDisableExceptionsLog", "Disable Exceptions Log", &TPerformanceOptions::GetDisableExceptionsLog,
     &TPerformanceOptions::SetDisableExceptionsLog, false},
    {"chkDisableLookupCache", "Disable Lookup Cached Values", &TPerformanceOptions::GetDisableLookupCache,
     &TPerformanceOptions::SetDisableLookupCache, false},
    {"chkAlwaysUseXMLEditRuleScripts", "Always use XML edit rule scripts",
     &TPerformanceOptions::GetAlwaysUseXMLScripts, &TPerformanceOptions::SetAlwaysUseXMLScripts, false},
    {"chkHierarchyIndexOnDisk", "Hierarchy Index On Disk", &TPerformanceOptions::GetHierarchyIndexOnDisk,
     &TPerformanceOptions::SetHierarchyIndexOnDisk, true},
    {"chkFileIndexesOnDisk", "File Indexes On Disk", &TPerformanceOptions::GetFileIndexesOnDisk,
     &TPerformanceOptions::SetFileIndexesOnDisk, true},
    {"chkRawDatasetAddedIndexesOnDisk", "RawDataset AddedIndexes On Disk",
     &TPerformanceOptions::GetRawDatasetIndexesOnDisk, &TPerformanceOptions::SetRawDatasetIndexesOnDisk,
     true},
    {"chkRawDatasetAddedFieldsOnDisk", "RawDataset AddedFields On Disk",
     &TPerformanceOptions::GetRawDatasetAddedFieldsOnDisk,
     &TPerformanceOptions::SetRawDatasetAddedFieldsOnDisk, true},
    {"chkErrorsOnDisk", "Errors On Disk", &TPerformanceOptions::GetErrorsOnDisk,
     &TPerformanceOptions::SetErrorsOnDisk, true},
    {"chkRejectAllRecordsCommandsCacheOnDisk", "RejectAllRecords Commands Cache On Disk",
     &TPerformanceOptions::GetRejectAllRecordsCommandsCacheOnDisk,
     &TPerformanceOptions::SetRejectAllRecordsCommandsCacheOnDisk, true},
    {"chkReportErrorSummarySupportTableOnDisk", "ReportErrorSummary Support Table On Disk",
     &TPerformanceOptions::GetReportErrorSummarySupportTableOnDisk,
     &TPerformanceOptions::SetReportErrorSummarySupportTableOnDisk, true},
    {"chkReportErrorDetailSupportTableOnDisk", "ReportErrorDetail Support Table On Disk",
     &TPerformanceOptions::GetReportErrorDetailSupportTableOnDisk,
     &TPerformanceOptions::SetReportErrorDetailSupportTableOnDisk, true},
    {"chkReportValidationSummarySupportTableOnDisk", "ReportValidationSummary Support Table On Disk",
     &TPerformanceOptions::GetReportValidationSummarySupportTableOnDisk,
     &TPerformanceOptions::SetReportValidationSummarySupportTableOnDisk, true},
    {"chkFieldStatisticsSummaryOnDisk", "Field Statistics Summary On Disk",
     &TPerformanceOptions::GetFieldStatisticsSummaryOnDisk,
     &TPerformanceOptions::SetFieldStatisticsSummaryOnDisk, true},
    {"chkErrorSummaryOnDisk", "Error Summary On Disk", &TPerformanceOptions::GetErrorSummaryOnDisk,
     &TPerformanceOptions::SetErrorSummaryOnDisk, true}};

} // namespace

TdlgPerformanceOptions::TdlgPerformanceOptions(TPerformanceOptions& Options, QWidget* Parent)
    : QDialog(Parent), FOptions(Options) {
    setObjectName(QStringLiteral("dlgPerformanceOptions"));
    setWindowTitle(QStringLiteral("Performance Options"));
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout();
    for (const TSpinOption& Option : cSpins) {
        auto* Spin = new QSpinBox(this);
        Spin->setObjectName(QString::fromLatin1(Option.Name));
        // A spin box cannot go below 0, so 0 is also the value the "0 for no limit" captions rely
        // on.
        Spin->setRange(0, INT_MAX);
        Spin->setMinimumWidth(110);
        Form->addRow(QString::fromLatin1(Option.Caption), Spin);
        FSpins.push_back(Spin);
    }
    Layout->addLayout(Form);
    // The group box is created before the tick loop so the OnDisk rows can be added to its layout
    // while the loop runs.
    auto* OnDisk = new QGroupBox(QStringLiteral("Create temp tables on disk for..."), this);
    auto* OnDiskLayout = new QVBoxLayout(OnDisk);
    for (const TTickOption& Option : cTicks) {
        auto* Tick = new QCheckBox(QString::fromLatin1(Option.Caption), this);
        Tick->setObjectName(QString::fromLatin1(Option.Name));
        if (Option.OnDisk)
            OnDiskLayout->addWidget(Tick);
        else
            Layout->addWidget(Tick);
        // Every tick is stored, wherever it is shown, so FTicks stays index-aligned with cTicks.
        FTicks.push_back(Tick);
    }
    Layout->addWidget(OnDisk);
    auto* TempForm = new QFormLayout();
    FTempPath = new QLineEdit(this);
    FTempPath->setObjectName(QStringLiteral("edtTempFilePathOverride"));
    TempForm->addRow(QStringLiteral("Temp File Path Override"), FTempPath);
    Layout->addLayout(TempForm);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // A button with ResetRole emits neither accepted nor rejected, so pressing Defaults leaves the
    // dialog open.
    auto* Defaults = Buttons->addButton(QStringLiteral("Defaults"), QDialogButtonBox::ResetRole);
    Defaults->setObjectName(QStringLiteral("btnDefaults"));
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TdlgPerformanceOptions::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Reset acts on the options object at once, not only on the controls, so pressing Cancel
    // afterwards still keeps the defaults. LoadControls then shows the new values.
    connect(Defaults, &QPushButton::clicked, this, [this] {
        FOptions.Reset();
        LoadControls();
    });
    // This runs last, once every control and FTempPath exist, because LoadControls touches all of
    // them.
    LoadControls();
}

// Each option is named before its member is called: g++ 12's bounds check misreads
// "(Object.*Table[Index].Member)()" and reports a false out-of-bounds index.
void TdlgPerformanceOptions::LoadControls() {
    for (std::size_t Index = 0; Index < FSpins.size(); ++Index) {
        const TSpinOption& Option = cSpins[Index];
        // A negative stored value is shown as 0 to match the spin range. For example, -5 appears
        // as 0, and OK then saves 0.
        FSpins[Index]->setValue(std::max(0, (FOptions.*Option.Get)()));
    }
    for (std::size_t Index = 0; Index < FTicks.size(); ++Index) {
        const TTickOption& Option = cTicks[Index];
        FTicks[Index]->setChecked((FOptions.*Option.Get)());
    }
    // The stored path is shown through FileNameText. accept converts the text back with
    // FileNameBytes, so the two must stay inverse.
    FTempPath->setText(FileNameText(FOptions.GetTempFilePath()));
}

// Runs only on OK. Cancel skips it, so the edited control values are dropped. The order is spins,
// then ticks, then the path, and only then does QDialog::accept close the dialog with Accepted.
void TdlgPerformanceOptions::accept() {
    for (std::size_t Index = 0; Index < FSpins.size(); ++Index) {
        const TSpinOption& Option = cSpins[Index];
        (FOptions.*Option.Set)(FSpins[Index]->value());
    }
    for (std::size_t Index = 0; Index < FTicks.size(); ++Index) {
        const TTickOption& Option = cTicks[Index];
        (FOptions.*Option.Set)(FTicks[Index]->isChecked());
    }
    // The text is written as typed, including empty text.
    FOptions.SetTempFilePath(FileNameBytes(FTempPath->text()));
    QDialog::accept();
}
