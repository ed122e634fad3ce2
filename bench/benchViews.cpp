// The result views on generated BrelmFD1920 files (100,000 and 1,000,000 episodes unless given), validated
// through the validation system: for each file, the time from the end of validation to the first paint of the
// error detail (grouped under the default trigger, and in grid mode), of the data explorer on "Episode
// Record" (its findings-by-line index included), scrolling each grid to its last row, and the explorer's
// "Reject" quick filter; times as ratios to `wc -l` on the same file, resident memory after validation and
// after each step as a share of the file's size, and the process's peak. Runs offscreen.
// Arguments: episodes of the small and the large file, and the fault share.
#include "BenchTiming.h"
#include "BrelmFD1920Generator.h"
#include "app/formDetailGridDataExplorer.h"
#include "app/formDetailGridErrorDetail.h"
#include "foundation/unitPerformanceOptions.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitGridView.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFindingsByLine.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitValidatedDataFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

//! Resident memory now, in MB (/proc/self/statm).
double ResidentMB() {
    std::ifstream Statm("/proc/self/statm");
    long long Size = 0;
    long long Resident = 0;
    Statm >> Size >> Resident;
    return static_cast<double>(Resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

//! The process's peak resident memory, in MB (getrusage).
double PeakMB() {
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_maxrss) * 1024.0 / 1e6; // kilobytes
}

//! Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(Watched, Event);
    }
};

//! Processes events until the viewport of View has been painted once more.
void WaitForPaint(QAbstractItemView& View) {
    TPaintCounter Counter;
    View.viewport()->installEventFilter(&Counter);
    View.viewport()->update();
    const auto Start = std::chrono::steady_clock::now();
    while (Counter.Paints == 0 && SecondsSince(Start) < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    View.viewport()->removeEventFilter(&Counter);
}

struct TStep {
    const char* Name;
    double Seconds;
    double ResidentMB;
};

//! Shows Window, waits for the grid's first paint; the seconds since Start.
double ShowAndPaint(TfrmDetailGrid& Window, std::chrono::steady_clock::time_point Start) {
    Window.resize(1200, 700);
    Window.show();
    WaitForPaint(*Window.Grid().CurrentItemView());
    return SecondsSince(Start);
}

//! Scrolls Window's grid to its last row and waits until it is painted; the seconds it took.
double ScrollToEnd(TfrmDetailGrid& Window) {
    const auto Start = std::chrono::steady_clock::now();
    TGridControl& Grid = Window.Grid();
    const std::size_t Count = Grid.Proxy().LeafCount();
    if (Count > 0)
        Grid.FocusLeaf(Count - 1, Grid.VisibleColumns().front());
    WaitForPaint(*Grid.CurrentItemView());
    return SecondsSince(Start);
}

void MeasureFile(TPlyxValidationSystem& System, TRawDataCollectionValdrix& Collection,
                 const std::string& File, long long Episodes) {
    const double FileMB = static_cast<double>(fs::file_size(File)) / 1e6;
    const double Wc = TimeWcL(File);
    const auto RunStart = std::chrono::steady_clock::now();
    System.ProcessFile(File, Collection);
    const double Run = SecondsSince(RunStart);
    TValidatedDataFile& Validated = *System.CurrentFile();
    const std::size_t Findings = Validated.GetErrors().ViewRowCount();
    std::vector<TStep> Steps;
    Steps.push_back({"validated", Run, ResidentMB()});
    const int DefaultTrigger = PerformanceOptions().GetErrorDetailGridModeTrigger();
    {
        auto Start = std::chrono::steady_clock::now();
        TfrmDetailGridErrorDetail Detail(Validated);
        const char* Name = Detail.GridMode() ? "detail, default trigger (grid mode)" : "detail, grouped";
        Steps.push_back({Name, ShowAndPaint(Detail, Start), ResidentMB()});
        Steps.push_back({"  scroll to last row", ScrollToEnd(Detail), ResidentMB()});
    }
    {
        PerformanceOptions().SetErrorDetailGridModeTrigger(Findings > 0 ? static_cast<int>(Findings) - 1 : 0);
        auto Start = std::chrono::steady_clock::now();
        TfrmDetailGridErrorDetail Detail(Validated);
        Steps.push_back({"detail, grid mode", ShowAndPaint(Detail, Start), ResidentMB()});
        Steps.push_back({"  scroll to last row", ScrollToEnd(Detail), ResidentMB()});
        PerformanceOptions().SetErrorDetailGridModeTrigger(DefaultTrigger);
    }
    {
        Validated.SetFindingsByLine(nullptr);
        auto Start = std::chrono::steady_clock::now();
        TfrmDetailGridDataExplorer Explorer(Validated);
        Explorer.SelectRecordType("Episode Record");
        Steps.push_back({"explorer, Episode Record", ShowAndPaint(Explorer, Start), ResidentMB()});
        Steps.push_back({"  scroll to last row", ScrollToEnd(Explorer), ResidentMB()});
        Start = std::chrono::steady_clock::now();
        Explorer.SetQuickFilter(vaReject, true);
        WaitForPaint(*Explorer.Grid().CurrentItemView());
        Steps.push_back({"  Reject quick filter", SecondsSince(Start), ResidentMB()});
    }
    std::printf("\n%lld episodes: %.1f MB, wc -l %.4f s, %zu findings, validation %.2f s\n", Episodes, FileMB,
                Wc, Findings, Run);
    std::printf("%-38s %10s %10s %12s %10s\n", "step", "seconds", "x wc -l", "resident MB", "x file");
    for (const TStep& Step : Steps)
        std::printf("%-38s %10.4f %10.2f %12.1f %10.2f\n", Step.Name, Step.Seconds, Step.Seconds / Wc,
                    Step.ResidentMB, Step.ResidentMB / FileMB);
    std::printf("%-38s %10s %10s %12.1f %10.2f\n", "peak (getrusage)", "", "", PeakMB(), PeakMB() / FileMB);
    std::fflush(stdout);
    System.CloseFile();
}

} // namespace

int main(int argc, char** argv) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication App(argc, argv);
    const TBenchSizes Sizes = BenchSizes(argc, argv, {{100000, 1000000}, 0.05});
    const std::vector<long long>& Episodes = Sizes.Episodes;
    const double FaultShare = Sizes.FaultShare;
    const fs::path Folder = MakeBenchFolder("valdrix-bench-views");
    if (Folder.empty())
        return 1;
    int Result = 0;
    try {
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        ::setenv("XDG_DATA_HOME", Folder.c_str(), 1);
        TPlyxValidationSystem& System = ValidationSystem();
        const fs::path Built = fs::path(VALDRIX_BINARY_DIR) / "bin" / "MetaData";
        System.InitializeWithMetadataPath(
            (fs::exists(Built / "Brelm") ? Built : fs::path(VALDRIX_SOURCE_DIR) / "MetaData").string() + "/");
        InstallProcessFile(&System);
        TRawDataCollectionValdrix* Collection = System.DataCollections()->FindByCode("BrelmFD1920");
        if (!Collection)
            throw std::runtime_error("The collection BrelmFD1920 is missing");
        std::printf("rules: %s; error detail grid-mode trigger %d\n",
                    Collection->GetRulesPackageFileName() ? "package" : "scripts",
                    PerformanceOptions().GetErrorDetailGridModeTrigger());
        for (long long Count : Episodes) {
            const std::string File = (Folder / ("BrelmFD1920-" + std::to_string(Count) + ".txt")).string();
            TBrelmFD1920Generator Generator(*Collection->RecordSpecs, 20191101, FaultShare);
            Generator.Write(File, Count);
            MeasureFile(System, *Collection, File, Count);
            fs::remove(File);
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Result = 1;
    }
    std::error_code Error;
    fs::remove_all(Folder, Error);
    return Result;
}
