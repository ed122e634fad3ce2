/*
 * Prints a report by running its layout under a busy cursor, asking the print question through the
 * prompter for an A4 portrait high-resolution printer, and drawing only the pages chosen. A
 * printer left in its error state becomes an exception.
 */
#include "app/unitPrintReport.h"

#include "foundation/unitProgressStatus.h"
#include "reportlayer/unitReportLayout.h"
#include "reportlayer/unitReportOutput.h"
#include "reports/reportBase.h"
#include "ui/unitUserPrompter.h"

#include <QPrinter>

#include <stdexcept>

bool PrintLayout(const TReportLayout& Layout, const QString& DocName, TUserPrompter& Prompter) {
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setDocName(DocName);
    Printer.setCreator(QStringLiteral("Valdrix2"));
    Printer.setPageSize(QPageSize(QPageSize::A4));
    Printer.setPageOrientation(QPageLayout::Portrait);
    // The range offered is never below one page, so a layout with no pages still offers 1 to 1.
    Printer.setFromTo(1, std::max(1, Layout.PageCount()));
    if (!Prompter.ChoosePrinter(Printer))
        return false;
    int From = 1;
    int To = Layout.PageCount();
    // Only an explicit page range moves From and To. A To of 0 keeps the last page, so 3 to 0 on a
    // 10-page layout prints pages 3 to 10.
    if (Printer.printRange() == QPrinter::PageRange && Printer.fromPage() > 0) {
        From = Printer.fromPage();
        To = Printer.toPage() > 0 ? Printer.toPage() : To;
    }
    {
        TBusyCursor Busy;
        DrawReport(Layout, Printer, From, To);
    }
    if (Printer.printerState() == QPrinter::Error)
        throw std::runtime_error("The report \"" + DocName.toStdString() + "\" could not be printed.");
    return true;
}

bool PrintReport(TrptBase& Report, TUserPrompter& Prompter) {
    // The layout is run before the print question so that PrintLayout can offer its real page
    // count.
    TReportLayout Layout(Report.GetReport());
    {
        TBusyCursor Busy;
        Layout.Run();
    }
    return PrintLayout(Layout, QString::fromStdString(Report.DocumentName()), Prompter);
}
