// Whole validation runs beside wc -l on generated files of a sample collection (BrelmFD1920 unless
// --collection names BrelmHF1920): 100,000 episodes or the counts given (1000000 FD episodes for about 1.5
// GB; 100,000 HF episodes are about 120 MB), validated as the window does it (identification pass, all the
// collection's edit rules as scripts, and with the compiled package when the build made one, summaries and
// acceptance). Each run is made in a process of its own, whose peak resident memory is printed beside the
// file's size.
//   bench_validation [--collection BrelmFD1920|BrelmHF1920] [episodes ...]
// Two more runs show where the time goes: the identification pass alone, and the built-in field checks alone
// (the collection with an empty edit-rules table). The shares printed for each full run are the
// identification pass, the field-checks run less the identification pass ("checks", which also holds the
// summaries and acceptance that every run makes), and the rest ("rules").
#include "BenchTiming.h"
#include "BrelmFD1920Generator.h"
#include "BrelmHF1920Generator.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/unitRawFileProcessorValdrix.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFileHistory.h"
#include "validation/unitProcessFile.h"
#include "validation/unitRulesCache.h"
#include "validation/unitValidatedDataFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

//! The identification pass alone, as a validation run makes it.
TRunResult TimeIdentification(TRawDataCollectionValdrix& Collection, const std::string& File) {
    const auto Start = std::chrono::steady_clock::now();
    TRawAllFilesProcessorValdrix Pass;
    Pass.FileIndexesOnDisk = PerformanceOptions().GetFileIndexesOnDisk();
    Pass.RawDatasetIndexesOnDisk = PerformanceOptions().GetRawDatasetIndexesOnDisk();
    Pass.StartScan(*Collection.RecordSpecs, {File}, false);
    while (Pass.NextLine()) {
    }
    Pass.FinishScan();
    std::unique_ptr<TRawData> Raw = Pass.ProvideRawData();
    TRunResult Result;
    Result.Time = SecondsSince(Start);
    Result.Lines = static_cast<std::int32_t>(Pass.LinesRead());
    return Result;
}

//! What one child process runs.
enum class TRunKind { Identification, FieldChecks, Scripts, Package };

const char* KindName(TRunKind Kind) {
    switch (Kind) {
    case TRunKind::Identification:
        return "ident";
    case TRunKind::FieldChecks:
        return "checks";
    case TRunKind::Scripts:
        return "scripts";
    case TRunKind::Package:
        return "package";
    }
    return "";
}

//! The run of Kind on File, in a child process of its own (so that each has its own peak memory and the
//! collection of the parent stays as loaded).
TRunResult RunAlone(TRawDataCollectionValdrix& Collection, const std::string& File, const fs::path& Folder,
                    TRunKind Kind) {
    struct rusage Usage {};
    TRunResult Result = RunInChild<TRunResult>(
        [&](TRunResult& Run) {
            PerformanceOptions().SetAlwaysUseXMLScripts(Kind != TRunKind::Package);
            if (Kind == TRunKind::FieldChecks && Collection.EditRules)
                while (!Collection.EditRules->IsEmpty()) {
                    Collection.EditRules->First();
                    Collection.EditRules->Delete();
                }
            Run = Kind == TRunKind::Identification ? TimeIdentification(Collection, File)
                                                   : TimeRun(Collection, File, Folder);
        },
        Usage);
    Result.PeakKB = Usage.ru_maxrss;
    return Result;
}

//! Writes a file of Episodes episodes of the collection Code with a 2 % fault share; the number of records
//! with a seeded fault.
std::int64_t Generate(const std::string& Code, const TRawRecordSpecs& Specs, const std::string& File,
                      std::int64_t Episodes) {
    if (Code == "BrelmHF1920") {
        TBrelmHF1920Generator Generator(Specs, 20190701, 0.02);
        Generator.Write(File, Episodes);
        return Generator.FaultyRecords();
    }
    TBrelmFD1920Generator Generator(Specs, 20191101, 0.02);
    Generator.Write(File, Episodes);
    return Generator.FaultyRecords();
}

} // namespace

int main(int argc, char** argv) {
    std::string Code = "BrelmFD1920";
    std::vector<std::int64_t> Counts;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--collection") == 0 && I + 1 < argc)
            Code = argv[++I];
        else
            Counts.push_back(std::atoll(argv[I]));
    }
    if (Code != "BrelmFD1920" && Code != "BrelmHF1920") {
        std::fprintf(stderr, "usage: %s [--collection BrelmFD1920|BrelmHF1920] [episodes ...]\n", argv[0]);
        return 2;
    }
    if (Counts.empty())
        Counts = {100000};
    const fs::path Folder = MakeBenchFolder("valdrix-bench");
    if (Folder.empty())
        return 1;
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
        Collections.Load(fs::exists(Built / "Brelm" / Code) ? Built : Source);
        TRawDataCollectionValdrix* Found = Collections.FindByCode(Code);
        if (!Found)
            throw std::runtime_error("The collection " + Code + " is missing");
        TRawDataCollectionValdrix& Collection = *Found;
        const bool HasPackage = Collection.GetRulesPackageFileName().has_value();
        std::printf("%s; aims: package within 40 x wc -l, scripts within 2.5 x package, peak memory at most "
                    "15%% of the file\n",
                    Code.c_str());
        std::printf("%-9s %-8s %9s %8s %8s %8s %10s %7s %9s %8s %8s %7s\n", "episodes", "rules", "lines",
                    "MB", "wc -l s", "run s", "lines/s", "ratio", "findings", "faulty", "peak MB", "peak %");
        std::printf("(ident: the identification pass alone; checks: the built-in field checks alone, with an "
                    "empty edit-rules table)\n");
        for (std::int64_t Episodes : Counts) {
            const std::string File = (Folder / (Code + "-" + std::to_string(Episodes) + ".txt")).string();
            const std::int64_t Faulty = Generate(Code, *Collection.RecordSpecs, File, Episodes);
            TimeWcL(File); // every timing reads the file from the page cache
            const double Wc = TimeWcL(File);
            const double MB = static_cast<double>(fs::file_size(File)) / 1e6;
            double Times[4] = {0, 0, 0, 0};
            for (const TRunKind Kind :
                 {TRunKind::Identification, TRunKind::FieldChecks, TRunKind::Scripts, TRunKind::Package}) {
                if (Kind == TRunKind::Package && !HasPackage)
                    continue;
                const TRunResult Run = RunAlone(Collection, File, Folder, Kind);
                const double T = Run.Time;
                Times[static_cast<int>(Kind)] = T;
                const double PeakMB = static_cast<double>(Run.PeakKB) * 1024 / 1e6;
                std::printf("%-9lld %-8s %9d %8.1f %8.3f %8.3f %10.0f %7.1f %9d %8lld %8.1f %6.1f%%",
                            static_cast<long long>(Episodes), KindName(Kind), Run.Lines, MB, Wc, T,
                            Run.Lines / T, T / Wc, Run.Findings, static_cast<long long>(Faulty), PeakMB,
                            100 * PeakMB / MB);
                if (Kind == TRunKind::Scripts || Kind == TRunKind::Package) {
                    const double Ident = Times[0], Checks = Times[1] - Times[0], Rules = T - Times[1];
                    std::printf("  ident %.0f%% checks %.0f%% rules %.0f%%", 100 * Ident / T,
                                100 * Checks / T, 100 * Rules / T);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
            if (Times[3] > 0)
                std::printf("%-9lld scripts / package time: %.2f\n", static_cast<long long>(Episodes),
                            Times[2] / Times[3]);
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
