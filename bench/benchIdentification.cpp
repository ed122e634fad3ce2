// Identification pass beside wc -l: generated BrelmFD1920 files of 100,000 and 1,000,000 episodes (or the
// counts given), typed line by line with the scripted identification rules while the line and field indexes
// are built, as a validation run does it.
#include "BenchTiming.h"
#include "BrelmFD1920Generator.h"
#include "foundation/unitPerformanceOptions.h"
#include "rawdata/unitRawFileProcessorValdrix.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes a BrelmFD1920 file for each episode count on the command line (100,000 and 1,000,000 by
// default), then times wc -l and a full identification pass over it and prints one row per file.
// TimePass scans the file line by line, finishes the scan and takes the raw data, then sums the
// record counts of its datasets. All files go into a fresh temporary folder that is removed at the
// end, even after an exception.
struct TPassResult {
    double Time;
    std::int64_t Lines;
    std::int64_t Unidentified;
    std::int64_t Records;
};

TPassResult TimePass(const TRawRecordSpecs& Specs, const std::string& File) {
    auto Start = std::chrono::steady_clock::now();
    TRawAllFilesProcessorValdrix Pass;
    // Field indexes go to disk or memory as PerformanceOptions says, so the timing follows those
    // settings.
    Pass.FileIndexesOnDisk = PerformanceOptions().GetFileIndexesOnDisk();
    Pass.RawDatasetIndexesOnDisk = PerformanceOptions().GetRawDatasetIndexesOnDisk();
    Pass.StartScan(Specs, {File}, false);
    // NextLine does all the work; the loop ends when it returns false.
    while (Pass.NextLine()) {
    }
    Pass.FinishScan();
    std::unique_ptr<TRawData> Raw = Pass.ProvideRawData(); // finishes and sorts the field indexes
    // The clock is read after ProvideRawData, so finishing and sorting the indexes count in the
    // pass time.
    TPassResult R{SecondsSince(Start), Pass.LinesRead(),
                  static_cast<std::int64_t>(Pass.UnidentifiedLines()->StoredRowCount()), 0};
    for (int I = 0; I < Raw->Datasets().GetCount(); ++I)
        R.Records += Raw->Datasets().GetItem(I)->RecordCount();
    return R;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> Counts;
    for (int I = 1; I < argc; ++I)
        Counts.push_back(std::atoll(argv[I]));
    if (Counts.empty())
        Counts = {100000, 1000000};
    TRawRecordSpecs Specs;
    Specs.LoadFromFile(std::string(VALDRIX_SOURCE_DIR) +
                       "/MetaData/Brelm/BrelmFD1920/BrelmFD1920FileFormat.XML");
    std::string Pattern = (std::filesystem::temp_directory_path() / "valdrix-bench-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in Pattern, hence the writable buffer; on failure the program
    // exits with 1 before writing anything.
    if (!::mkdtemp(Pattern.data()))
        return 1;
    const std::filesystem::path Folder = Pattern;
    int Result = 0;
    try {
        std::printf("%-10s %11s %9s %9s %11s %11s %7s %9s\n", "episodes", "lines", "MB", "wc -l s", "pass s",
                    "lines/s", "ratio", "unident.");
        for (std::int64_t Episodes : Counts) {
            const std::string File = (Folder / ("BrelmFD1920-" + std::to_string(Episodes) + ".txt")).string();
            // A fixed seed makes the file for a given count the same on every run.
            TBrelmFD1920Generator Generator(Specs, 20191101, 0.02);
            Generator.Write(File, Episodes);
            TimeWcL(File); // both timings read the file from the page cache
            double Wc = TimeWcL(File);
            TPassResult Pass = TimePass(Specs, File);
            double MB = static_cast<double>(std::filesystem::file_size(File)) / 1e6;
            // The ratio is pass time over wc time: 2.0 s against 0.4 s prints 5.0.
            std::printf("%-10lld %11lld %9.1f %9.3f %11.3f %11.0f %7.1f %9lld\n",
                        static_cast<long long>(Episodes), static_cast<long long>(Pass.Lines), MB, Wc,
                        Pass.Time, static_cast<double>(Pass.Lines) / Pass.Time, Pass.Time / Wc,
                        static_cast<long long>(Pass.Unidentified));
            std::fflush(stdout);
            // Each file is removed before the next count is written.
            std::filesystem::remove(File);
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Result = 1;
    }
    // This runs after the catch, so the folder goes on failure too.
    std::filesystem::remove_all(Folder);
    return Result;
}
