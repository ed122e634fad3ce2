// Test support of the grid layer: the sample file validated once per test program, in process, through a
// validation system of its own in private folders.
#pragma once

#include "../validation/test_system_support.h"

#include "foundation/unitStartup.h"
#include "foundation/unitTempFileManager.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitValidatedDataFile.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace uitest {

//! The sample repository: the build's copy (with the compiled rules) when there is one, else the sources'.
inline std::string SampleRepository() {
    const std::filesystem::path Built = std::filesystem::path(VALDRIX_BINARY_DIR) / "MetaData";
    if (std::filesystem::exists(Built / "Brelm"))
        return Built.string() + "/";
    return std::string(VALDRIX_SOURCE_DIR) + "/MetaData/";
}

//! The sample data file.
inline std::string SampleDataFile() {
    return std::string(VALDRIX_SOURCE_DIR) + "/MetaData/SampleData/BrelmFD1920Sample.txt";
}

//! A validation system with the sample file validated against BrelmFD1920; the file stays current until the
//! program ends.
class TSampleValidation {
public:
    TSampleValidation() : FSystem(std::vector<std::string>{}) {
        FSystem.InitializeWithMetadataPath(SampleRepository());
        InstallProcessFile(&FSystem);
        TRawDataCollectionValdrix* Collection = FSystem.DataCollections()->FindByCode("BrelmFD1920");
        if (Collection == nullptr)
            throw std::runtime_error("BrelmFD1920 not loaded");
        FSystem.ProcessFile(SampleDataFile(), *Collection);
        if (FSystem.CurrentFile() == nullptr)
            throw std::runtime_error("the sample file was not validated");
    }
    ~TSampleValidation() { FSystem.CloseFile(); }

    TPlyxValidationSystem& System() noexcept { return FSystem; }
    TValidatedDataFile& File() noexcept { return *FSystem.CurrentFile(); }

private:
    TSystemTestFolders FFolders;
    TPlyxValidationSystem FSystem;
};

//! The validated sample, made at first use.
inline TSampleValidation& Sample() {
    static TSampleValidation Instance;
    return Instance;
}

} // namespace uitest
