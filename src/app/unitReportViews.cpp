#include "app/unitReportViews.h"

#include "app/formDetailReportDisplay.h"
#include "app/formMain.h"
#include "app/unitPrintReport.h"
#include "app/unitReports.h"
#include "ui/unitUserPrompter.h"

#include "validation/unitPlyxValidator.h"

#include <QObject>

#include <array>

namespace {

//! Closes the report views before the validated file they read is freed; lives as long as its main window.
class TReportViewCloser : public QObject {
public:
    explicit TReportViewCloser(TfrmMain& Main) : QObject(&Main), FMain(Main) {
        FMain.System().BeforeClose.Add(&TReportViewCloser::BeforeClose, this);
    }
    ~TReportViewCloser() override {
        FMain.System().BeforeClose.Remove(&TReportViewCloser::BeforeClose, this);
    }
    void BeforeClose(void*) {
        for (int Kind = 8; Kind <= 14; ++Kind) {
            if (auto* Viewer = qobject_cast<TfrmDetailReportDisplay*>(FMain.DetailWindow(Kind)))
                Viewer->SetReport(nullptr);
            FMain.CloseDetail(Kind);
        }
    }

private:
    TfrmMain& FMain;
};

struct TReportEntry {
    int Kind;
    const char* PrintAction;
    TReportFactory Factory;
};

const std::array<TReportEntry, 7>& Entries() {
    static const std::array<TReportEntry, 7> Table{{
        {8, "actReportValidationSummary", unitReports::CreateValidationSummaryReport},
        {9, "actReportDatasetSummary", unitReports::CreateDatasetSummaryReport},
        {10, "actReportErrorSummary", unitReports::CreateErrorSummaryReport},
        {11, "actReportErrorDetail", unitReports::CreateErrorDetailReport},
        {12, "actReportErrorDetailMondrel", unitReports::CreateErrorDetailMondrelReport},
        {13, "actReportFieldFrequency", unitReports::CreateFieldFrequenciesReport},
        {14, "actReportDatasetDetail", unitReports::CreateDatasetDetailReport},
    }};
    return Table;
}

} // namespace

TReportFactory ReportFactoryOfKind(int Kind) {
    for (const TReportEntry& Entry : Entries())
        if (Entry.Kind == Kind)
            return Entry.Factory;
    return {};
}

std::unique_ptr<TrptBase> MakeReport(const TReportFactory& Factory, TUserPrompter& Prompter) {
    std::unique_ptr<TrptBase> Report = Factory();
    for (const std::string& Notice : Report->Notices())
        Prompter.Information(QString::fromStdString(Notice));
    return Report;
}

void RegisterReportViews(TfrmMain& Main) {
    new TReportViewCloser(Main);
    for (const TReportEntry& Entry : Entries()) {
        const TReportFactory Factory = Entry.Factory;
        Main.RegisterDetailKind(
            Entry.Kind, [](TfrmMain&) -> QWidget* { return new TfrmDetailReportDisplay; },
            [Factory](TfrmMain&, QWidget& Window) {
                // The report is made again every time the view is shown; the viewer frees the one before.
                auto& Viewer = static_cast<TfrmDetailReportDisplay&>(Window);
                Viewer.SetReport(MakeReport(Factory, Prompter()));
            });
        Main.WireAction(QString::fromLatin1(Entry.PrintAction), [Factory] {
            std::unique_ptr<TrptBase> Report = MakeReport(Factory, Prompter());
            PrintReport(*Report, Prompter());
        });
    }
}
