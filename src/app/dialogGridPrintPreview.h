// The print preview of a grid window: its pages in the report viewer's page view, with page navigation, zoom
// and Print, shown modally under the print job's title.
#pragma once

#include <QDialog>

class TfrmDetailReportDisplay;
class TGridPrinter;

//! The modal preview of a grid window's print.
class TdlgGridPrintPreview : public QDialog {
    Q_OBJECT
public:
    //! The preview of Printer's pages (borrowed; it must outlive the dialog), titled JobTitle, which is also
    //! the print job's name.
    TdlgGridPrintPreview(const TGridPrinter& Printer, const QString& JobTitle, QWidget* Parent = nullptr);
    ~TdlgGridPrintPreview() override;

    //! The viewer inside (page view, navigation, zoom and Print).
    TfrmDetailReportDisplay& Viewer() const noexcept { return *FViewer; }

private:
    TfrmDetailReportDisplay* FViewer;
};
