/*
 * Builds the modal print preview of a grid: the report viewer fills the window above a single
 * Close button, and the printer's model is handed to the viewer as pages titled with the job name.
 */
#include "app/dialogGridPrintPreview.h"

#include "app/formDetailReportDisplay.h"
#include "ui/unitGridPrinter.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

TdlgGridPrintPreview::TdlgGridPrintPreview(const TGridPrinter& Printer, const QString& JobTitle,
                                           QWidget* Parent)
    : QDialog(Parent), FViewer(new TfrmDetailReportDisplay(this)) {
    setObjectName(QStringLiteral("dlgGridPrintPreview"));
    setWindowTitle(JobTitle);
    setModal(true);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close maps to reject, so exec() returns Rejected however the preview is left.
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(FViewer, 1);
    Layout->addWidget(Buttons);
    resize(820, 900);
    // Printer is only read here, through its model; the pages are set once, after the layout is
    // complete.
    FViewer->SetPages(Printer.Model(), JobTitle);
}

TdlgGridPrintPreview::~TdlgGridPrintPreview() = default;
