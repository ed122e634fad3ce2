/*
 * Ties the seven report kinds to the main window. Each kind gets a report viewer whose show hook
 * makes its report again, and each print action makes its report, prints it through the print
 * question and frees it. A closer object owned by the main window listens for the validation
 * system's BeforeClose. It empties and closes every report view first, so no viewer keeps a report
 * of a file that is about to be freed.
 */
#include "app/unitReportViews.h"

#include "app/formDetailReportDisplay.h"
#include "app/formMain.h"
#include "app/unitPrintReport.h"
#include "reports/unitReports.h"
#include "ui/unitUserPrompter.h"

#include "validation/unitPlyxValidator.h"

#include <QObject>

#include <array>

namespace {

//! Closes the report views before the validated file they read is freed; lives as long as its main window.
class TReportViewCloser : public QObject {
public:
    // Parenting to Main hands ownership to Qt, so nothing else deletes this object.
    explicit TReportViewCloser(TfrmMain& Main) : QObject(&Main), FMain(Main), FSystem(Main.System()) {
        FSystem.BeforeClose.Add(&TReportViewCloser::BeforeClose, this);
    }
    // Runs when the main window's QObject part deletes its children, after the window itself is gone: the
    // system (which outlives the window) is reached without it.
    ~TReportViewCloser() override { FSystem.BeforeClose.Remove(&TReportViewCloser::BeforeClose, this); }
    void BeforeClose(void*) {
        // Kinds 8 to 14 are the kinds of the entry table. The report is taken from the viewer
        // before its window closes; a window that is missing or is not a report viewer is only
        // closed.
        for (int Kind = 8; Kind <= 14; ++Kind) {
            if (auto* Viewer = qobject_cast<TfrmDetailReportDisplay*>(FMain.DetailWindow(Kind)))
                Viewer->SetReport(nullptr);
            FMain.CloseDetail(Kind);
        }
    }

private:
    TfrmMain& FMain;
    TPlyxValidationSystem& FSystem;
};

struct TReportEntry {
    int Kind;
    const char* PrintAction;
    TReportFactory Factory;
};

// Built once on first use, with kinds 8 to 14 in order and each factory preparing the report of
// one kind.
const std::array<TReportEntry, 7>& Entries() {
    static const std::array<TReportEntry, 7> Table{{
        {8, "actReportValidationSummary",
         [](TPlyxValidationSystem& S) { return unitReports::CreateValidationSummaryReport(S); }},
        {9, "actReportDatasetSummary",
         [](TPlyxValidationSystem& S) { return unitReports::CreateDatasetSummaryReport(S); }},
        {10, "actReportErrorSummary",
         [](TPlyxValidationSystem& S) { return unitReports::CreateErrorSummaryReport(S); }},
        {11, "actReportErrorDetail",
         [](TPlyxValidationSystem& S) { return unitReports::CreateErrorDetailReport(S); }},
        {12, "actReportErrorDetailMondrel",
         [](TPlyxValidationSystem& S) { return unitReports::CreateErrorDetailMondrelReport(S); }},
        {13, "actReportFieldFrequency",
         [](TPlyxValidationSystem& S) { return unitReports::CreateFieldFrequenciesReport(S); }},
        {14, "actReportDatasetDetail",
         [](TPlyxValidationSystem& S) { return unitReports::CreateDatasetDetailReport(S); }},
    }};
    return Table;
}

} // namespace

std::unique_ptr<TrptBase> MakeReport(const TReportFactory& Factory, TPlyxValidationSystem& System,
                                     TUserPrompter& Prompter) {
    // Notices are shown one by one after the report is made. A factory that throws shows none, and
    // the exception passes to the caller.
    std::unique_ptr<TrptBase> Report = Factory(System);
    for (const std::string& Notice : Report->Notices())
        Prompter.Information(QString::fromStdString(Notice));
    return Report;
}

void RegisterReportViews(TfrmMain& Main) {
    // The object is kept alive by its parent Main, so the pointer is not needed again.
    new TReportViewCloser(Main);
    for (const TReportEntry& Entry : Entries()) {
        // Each lambda below holds its own copy of this factory.
        const TReportFactory Factory = Entry.Factory;
        Main.RegisterDetailKind(
            Entry.Kind, [](TfrmMain&) -> QWidget* { return new TfrmDetailReportDisplay; },
            [Factory](TfrmMain& Owner, QWidget& Window) {
                // The report is made again every time the view is shown; the viewer frees the one before.
                auto& Viewer = static_cast<TfrmDetailReportDisplay&>(Window);
                Viewer.SetReport(MakeReport(Factory, Owner.System(), Prompter()));
            });
        Main.WireAction(QString::fromLatin1(Entry.PrintAction), [Factory, &Main] {
            std::unique_ptr<TrptBase> Report = MakeReport(Factory, Main.System(), Prompter());
            // The report lives only for this call and is freed when the lambda returns, whether it
            // was printed or cancelled. PrintReport's result is not used.
            PrintReport(*Report, Prompter());
        });
    }
}
