// The cost of the window's progress display: a generated BrelmFD1920 file of 100,000 episodes (or the count
// given) timed with wc -l, validated by the validation system without a progress handler, and validated
// through the main window with the progress window shown (from the before-processing to the after-processing
// notification), offscreen.
#include "BenchTiming.h"
#include "BrelmFD1920Generator.h"
#include "app/formDetailProcessingProgress.h"
#include "app/formMain.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitGuarded.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitRulesCache.h"
#include "validation/unitValidatedDataFile.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

//! Times the span between the system's before- and after-processing notifications.
struct TRunTimer {
    // Set by Before; only meaningful once Before has run.
    std::chrono::steady_clock::time_point Start;
    // Empty until After runs; main waits on it to know the window's run has ended.
    std::optional<double> Seconds;
    // The void* argument is not used; the timer only records when the notification arrives.
    void Before(void*) { Start = std::chrono::steady_clock::now(); }
    void After(void*) { Seconds = SecondsSince(Start); }
};

} // namespace

int main(int argc, char** argv) {
    // Offscreen is chosen only when no platform is set, so a caller can still pick one.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::int64_t Episodes = argc > 1 ? std::atoll(argv[1]) : 100000;
    // An optional second argument sets the progress window's pump interval in milliseconds.
    if (argc > 2)
        TfrmDetailProcessingProgress::PumpIntervalMs = std::atoi(argv[2]);
    const fs::path Folder = MakeBenchFolder("valdrix-bench");
    if (Folder.empty())
        return 1;
    ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
    // Built after QT_QPA_PLATFORM and XDG_DATA_HOME are set, since Qt reads the platform when the
    // application is created.
    TGuardedApplication Application(argc, argv);
    int Result = 0;
    try {
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        TPlyxValidationSystem System(std::vector<std::string>{});
        InstallProcessFile(&System);
        System.Initialize(); // the repository beside the program
        TRawDataCollectionValdrix* Collection = System.DataCollections()->FindByCode("BrelmFD1920");
        if (!Collection)
            throw std::runtime_error("The collection BrelmFD1920 is missing");
        const std::string File = (Folder / ("BrelmFD1920-" + std::to_string(Episodes) + ".txt")).string();
        TBrelmFD1920Generator Generator(*Collection->RecordSpecs, 20191101, 0.02);
        Generator.Write(File, Episodes);
        // The first wc -l brings the file into the page cache; only the second is timed.
        TimeWcL(File);
        const double Wc = TimeWcL(File);

        // With no progress handler the headless run reports no progress.
        ProgressStatus.OnProgress = nullptr;
        // A first run fills the caches (lookup tables, rule set) that the timed runs share.
        System.ProcessFile(File, *Collection);
        System.CloseFile();
        const auto Start = std::chrono::steady_clock::now();
        System.ProcessFile(File, *Collection);
        const double Headless = SecondsSince(Start);
        // The line count is read before CloseFile releases the file.
        const std::int32_t Lines = System.CurrentFile()->LineCount;
        System.CloseFile();

        TRunTimer Timer;
        {
            TfrmMain Main(System);
            if (!Main.StartUp())
                throw std::runtime_error("The window did not start");
            Main.show();
            // The handlers are added after StartUp and show, so the timed span is the command's
            // run alone.
            System.BeforeProcessing.Add(&TRunTimer::Before, &Timer);
            System.AfterProcessing.Add(&TRunTimer::After, &Timer);
            // The command only queues the run; it proceeds while the loop below processes events.
            System.CommandProcessor().AddCommand(
                std::make_unique<TProcessFileCommand>(File, "BrelmFD1920", &System));
            QElapsedTimer Waiting;
            Waiting.start();
            // The loop ends when After has set Seconds, or after one hour.
            while (!Timer.Seconds && Waiting.elapsed() < 3600 * 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            System.BeforeProcessing.Remove(&TRunTimer::Before, &Timer);
            System.AfterProcessing.Remove(&TRunTimer::After, &Timer);
            // Events are processed for 200 ms more before the window is destroyed.
            QElapsedTimer Settle;
            Settle.start();
            while (Settle.elapsed() < 200)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Seconds is still empty only when the hour passed without an after-processing
        // notification.
        if (!Timer.Seconds)
            throw std::runtime_error("The window's run did not end");
        std::printf("%-10s %11s %9s %11s %11s %14s\n", "episodes", "lines", "wc -l s", "headless s",
                    "window s", "window/headless");
        std::printf("%-10lld %11d %9.3f %11.3f %11.3f %14.3f\n", static_cast<long long>(Episodes), Lines, Wc,
                    Headless, *Timer.Seconds, *Timer.Seconds / Headless);
        fs::remove(File);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Result = 1;
    }
    RulesCache().Clear();
    std::error_code Error;
    fs::remove_all(Folder, Error);
    return Result;
}
