// Whole validation runs beside wc -l: generated BrelmFD1920 files of 100,000 episodes (or the counts given,
// 1000000 for about 1.5 GB), validated as the window does it (identification pass, all the collection's edit
// rules as scripts, and with the compiled package when the build made one, summaries and acceptance). Each
// run is made in a process of its own, whose peak resident memory is printed beside the file's size.
#include "BenchTiming.h"
#include "BrelmFD1920Generator.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFileHistory.h"
#include "validation/unitProcessFile.h"
#include "validation/unitRulesCache.h"
#include "validation/unitValidatedDataFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TRunResult {
    double Time = 0;
    std::int32_t Lines = 0;
    int Findings = 0;
    long PeakKB = 0; // peak resident memory of the process that ran the validation
    bool Ok = false;
};

TRunResult TimeRun(TRawDataCollectionValdrix& Collection, const std::string& File, const fs::path& Folder) {
    TFileHistoryList History;
    TProcessFile Run;
    Run.History = &History;
    Run.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
    const auto Start = std::chrono::steady_clock::now();
    TValidatedDataFileOwner Validated = Run.ProcessFile(File, Collection);
    TRunResult Result;
    Result.Time = SecondsSince(Start);
    Result.Lines = Validated->LineCount;
    Result.Findings = Validated->GetErrors().Table().RecordCount();
    return Result;
}

//! The validation of File with the scripts or the package, run in a child process of its own.
TRunResult RunAlone(TRawDataCollectionValdrix& Collection, const std::string& File, const fs::path& Folder,
                    bool Scripts) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        throw std::runtime_error("no pipe");
    std::fflush(stdout);
    const pid_t Child = ::fork();
    if (Child < 0)
        throw std::runtime_error("no child process");
    if (Child == 0) {
        ::close(Pipe[0]);
        TRunResult Result;
        try {
            PerformanceOptions().SetAlwaysUseXMLScripts(Scripts);
            Result = TimeRun(Collection, File, Folder);
            Result.Ok = true;
        } catch (const std::exception& E) {
            std::fprintf(stderr, "%s\n", E.what());
        }
        const ssize_t Written = ::write(Pipe[1], &Result, sizeof Result);
        ::_exit(Written == static_cast<ssize_t>(sizeof Result) ? 0 : 1);
    }
    ::close(Pipe[1]);
    TRunResult Result;
    const ssize_t Read = ::read(Pipe[0], &Result, sizeof Result);
    ::close(Pipe[0]);
    int Status = 0;
    struct rusage Usage {};
    ::wait4(Child, &Status, 0, &Usage);
    if (Read != static_cast<ssize_t>(sizeof Result) || !Result.Ok || !WIFEXITED(Status) ||
        WEXITSTATUS(Status))
        throw std::runtime_error("the validation run failed");
    Result.PeakKB = Usage.ru_maxrss;
    return Result;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> Counts;
    for (int I = 1; I < argc; ++I)
        Counts.push_back(std::atoll(argv[I]));
    if (Counts.empty())
        Counts = {100000};
    std::string Pattern = (fs::temp_directory_path() / "valdrix-bench-XXXXXX").string();
    if (!::mkdtemp(Pattern.data()))
        return 1;
    const fs::path Folder = Pattern;
    int Result = 0;
    try {
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        InstallProcessFile();
        // The copy beside the program carries the compiled package; the sources have the scripts only. The
        // collection is loaded as one of its repository, so that it finds the lookup tables of the Shared
        // folders above it.
        const fs::path Built = fs::path(VALDRIX_BINARY_DIR) / "bin" / "MetaData";
        const fs::path Source = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";
        TRawDataCollectionsValdrix Collections;
        Collections.Load(fs::exists(Built / "Brelm" / "BrelmFD1920") ? Built : Source);
        TRawDataCollectionValdrix* Found = Collections.FindByCode("BrelmFD1920");
        if (!Found)
            throw std::runtime_error("The collection BrelmFD1920 is missing");
        TRawDataCollectionValdrix& Collection = *Found;
        const bool HasPackage = Collection.GetRulesPackageFileName().has_value();
        std::printf("%-9s %-8s %9s %8s %8s %8s %10s %7s %9s %8s %8s %7s\n", "episodes", "rules", "lines",
                    "MB", "wc -l s", "run s", "lines/s", "ratio", "findings", "faulty", "peak MB", "peak %");
        for (std::int64_t Episodes : Counts) {
            const std::string File = (Folder / ("BrelmFD1920-" + std::to_string(Episodes) + ".txt")).string();
            TBrelmFD1920Generator Generator(*Collection.RecordSpecs, 20191101, 0.02);
            Generator.Write(File, Episodes);
            TimeWcL(File); // every timing reads the file from the page cache
            const double Wc = TimeWcL(File);
            const double MB = static_cast<double>(fs::file_size(File)) / 1e6;
            double Times[2] = {0, 0};
            for (const bool Scripts : {true, false}) {
                if (!Scripts && !HasPackage)
                    continue;
                const TRunResult Run = RunAlone(Collection, File, Folder, Scripts);
                Times[Scripts ? 0 : 1] = Run.Time;
                const double PeakMB = static_cast<double>(Run.PeakKB) * 1024 / 1e6;
                std::printf("%-9lld %-8s %9d %8.1f %8.3f %8.3f %10.0f %7.1f %9d %8lld %8.1f %6.1f%%\n",
                            static_cast<long long>(Episodes), Scripts ? "scripts" : "package", Run.Lines, MB,
                            Wc, Run.Time, Run.Lines / Run.Time, Run.Time / Wc, Run.Findings,
                            static_cast<long long>(Generator.FaultyRecords()), PeakMB, 100 * PeakMB / MB);
                std::fflush(stdout);
            }
            if (Times[1] > 0)
                std::printf("%-9lld scripts / package time: %.2f\n", static_cast<long long>(Episodes),
                            Times[0] / Times[1]);
            fs::remove(File);
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Result = 1;
    }
    RulesCache().Clear();
    std::error_code Error;
    fs::remove_all(Folder, Error);
    return Result;
}
