// Files whose keys repeat, validated with the compiled package (or the scripts when the build made none):
// the sample file's body repeated (as when several months of one insurer are joined, every key coming back in
// each copy), to show that the time grows with the file and not with the square of the repeats; and a file of
// short Episode Records that all share one key beside one of unique keys, to show the peak memory of each.
// Each run is made in a process of its own, whose peak resident memory is printed.
//   bench_shared_keys [REPEATS ... [-- EPISODE LINES]]
// Defaults: 250 500 1000 repeats, 300000 Episode lines.
#include "BenchTiming.h"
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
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
    long PeakKB = 0;
    double Cpu = 0; // user and system seconds of the process that ran the validation
    bool Ok = false;
};

//! The validation of File as the window makes it, in a child process; its time, findings and peak memory.
TRunResult RunAlone(TRawDataCollectionValdrix& Collection, const std::string& File, const fs::path& Folder,
                    bool Scripts) {
    struct rusage Usage {};
    TRunResult Result = RunInChild<TRunResult>(
        [&](TRunResult& Run) {
            PerformanceOptions().SetAlwaysUseXMLScripts(Scripts);
            TFileHistoryList History;
            TProcessFile Process;
            Process.History = &History;
            Process.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
            const auto Start = std::chrono::steady_clock::now();
            TValidatedDataFileOwner Validated = Process.ProcessFile(File, Collection);
            Run.Time = SecondsSince(Start);
            Run.Lines = Validated->LineCount;
            Run.Findings = Validated->GetErrors().Table().RecordCount();
        },
        Usage);
    Result.PeakKB = Usage.ru_maxrss;
    Result.Cpu = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                 static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    return Result;
}

std::vector<std::string> ReadLines(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + File.string());
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Lines.push_back(Line);
    }
    return Lines;
}

//! The sample's first line, its body (every line between the first and the last) Repeats times, its last
//! line.
void WriteRepeated(const std::vector<std::string>& Sample, const std::string& File, int Repeats) {
    std::ofstream Out(File, std::ios::binary);
    Out << Sample.front() << "\n";
    for (int R = 0; R < Repeats; ++R)
        for (std::size_t I = 1; I + 1 < Sample.size(); ++I)
            Out << Sample[I] << "\n";
    Out << Sample.back() << "\n";
}

//! The sample's first two lines, Episodes short Episode Records (the record id, then a numbered key when
//! Unique, else nothing, so that every key is blank), its last line.
void WriteEpisodes(const std::vector<std::string>& Sample, const std::string& File, int Episodes,
                   bool Unique) {
    std::ofstream Out(File, std::ios::binary);
    Out << Sample[0] << "\n" << Sample[1] << "\n";
    char Line[32];
    for (int E = 0; E < Episodes; ++E) {
        if (Unique)
            std::snprintf(Line, sizeof Line, "EPBRM2019%08d\n", E + 1);
        else
            std::snprintf(Line, sizeof Line, "EP\n");
        Out << Line;
    }
    Out << Sample.back() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> Repeats;
    int Episodes = 300000;
    bool AfterDashes = false;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--") == 0)
            AfterDashes = true;
        else if (AfterDashes)
            Episodes = std::atoi(argv[I]);
        else
            Repeats.push_back(std::atoi(argv[I]));
    }
    if (Repeats.empty() && !AfterDashes)
        Repeats = {250, 500, 1000};
    const fs::path Folder = MakeBenchFolder("valdrix-bench-keys");
    if (Folder.empty())
        return 1;
    int Result = 0;
    try {
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        InstallProcessFile();
        const std::string Code = "BrelmFD1920";
        const fs::path Built = fs::path(VALDRIX_BINARY_DIR) / "bin" / "MetaData";
        const fs::path Source = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";
        TRawDataCollectionsValdrix Collections;
        Collections.Load(fs::exists(Built / "Brelm" / Code) ? Built : Source);
        TRawDataCollectionValdrix* Found = Collections.FindByCode(Code);
        if (!Found)
            throw std::runtime_error("The collection " + Code + " is missing");
        const bool Scripts = !Found->GetRulesPackageFileName().has_value();
        const std::vector<std::string> Sample = ReadLines(Source / "SampleData" / (Code + "Sample.txt"));
        std::printf("%s, rules as %s\n", Code.c_str(), Scripts ? "scripts" : "the compiled package");

        std::printf("(run s: wall time of the validation; cpu s: user and system time of its process; the "
                    "cpu time per repeat stays flat when the run grows with the file)\n");
        std::printf("%-28s %9s %8s %8s %12s %9s %8s\n", "file", "lines", "run s", "cpu s", "cpu s/repeat",
                    "findings", "peak MB");
        for (int R : Repeats) {
            const std::string File = (Folder / ("repeated-" + std::to_string(R) + ".txt")).string();
            WriteRepeated(Sample, File, R);
            const TRunResult Run = RunAlone(*Found, File, Folder, Scripts);
            std::printf("%-28s %9d %8.2f %8.2f %12.5f %9d %8.1f\n",
                        ("body repeated " + std::to_string(R)).c_str(), Run.Lines, Run.Time, Run.Cpu,
                        Run.Cpu / R, Run.Findings, Run.PeakKB / 1024.0);
            std::fflush(stdout);
            fs::remove(File);
        }
        if (Episodes > 0)
            for (const bool Unique : {false, true}) {
                const std::string File = (Folder / (Unique ? "unique.txt" : "shared.txt")).string();
                WriteEpisodes(Sample, File, Episodes, Unique);
                const TRunResult Run = RunAlone(*Found, File, Folder, Scripts);
                const std::string Name =
                    std::to_string(Episodes) + (Unique ? " episodes, unique keys" : " episodes, one key");
                std::printf("%-28s %9d %8.2f %8.2f %12s %9d %8.1f\n", Name.c_str(), Run.Lines, Run.Time,
                            Run.Cpu, "", Run.Findings, Run.PeakKB / 1024.0);
                std::fflush(stdout);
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
