// Fuzz target: the data-file path: each input is validated as a data file against the sample collection, in
// process and exactly as a run of the program (identification, edit rules as scripts, summaries, acceptance).
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitStartup.h"
#include "foundation/unitTempFileManager.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitFileHistory.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitValidatedDataFile.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
TRawDataCollectionValdrix* Collection = nullptr;
TFileHistoryList History; // in memory only
std::string DataFile, ProcessedLog;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string Folder = TempFileManager().Folder();
    PerformanceOptions().SetFileName((fs::path(Folder) / TPerformanceOptions::OptionsFileName).string());
    PerformanceOptions().SetAlwaysUseXMLScripts(true);
    TPlyxValidationSystem& System = ValidationSystem();
    System.InitializeWithMetadataPath(VALDRIX_SOURCE_DIR "/MetaData");
    InstallProcessFile(&System);
    Collection = System.DataCollections()->FindByCode("BrelmFD1920");
    DataFile = (fs::path(Folder) / "input.txt").string();
    ProcessedLog = (fs::path(Folder) / "ProcessedLog.Txt").string();
    return Collection ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    std::ofstream(DataFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    TProcessFile Run;
    Run.History = &History;
    Run.ProcessedLogFileName = ProcessedLog;
    try {
        TValidatedDataFileOwner File = Run.ProcessFile(DataFile, *Collection);
    } catch (const std::exception&) {
    }
    fs::remove(ProcessedLog);
    return 0;
}
