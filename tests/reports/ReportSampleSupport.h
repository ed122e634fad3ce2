// Support of the report tests that need a validated file: the sample file validated in this process through
// the validation system, as the program and the batch do, with private folders and performance options.
#pragma once

#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitTempFileManager.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitValidatedDataFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

class TrptBase;
//! A report factory over the program's current validated file.
using TFactoryOfCurrentFile = std::unique_ptr<TrptBase> (*)();

//! The sample repository of the build and its sample data file.
struct TSampleFiles {
    //! The build's copy of the repository (with the compiled rule package).
    static std::string Metadata() { return std::string(VALDRIX_BINARY_DIR) + "/bin/MetaData/"; }
    //! The sample data file.
    static std::string DataFile() {
        return std::string(VALDRIX_SOURCE_DIR) + "/MetaData/SampleData/BrelmFD1920Sample.txt";
    }
};

//! A test environment: private user-data folder and performance options, the validation system on the
//! build's repository with the validation run installed.
class TReportsEnvironment {
public:
    //! Sets everything up once per process.
    static TPlyxValidationSystem& System() {
        static TReportsEnvironment Environment;
        return ValidationSystem();
    }
    //! The performance options file of this process.
    static std::string OptionsFile() {
        return (std::filesystem::path(TempFileManager().Folder()) / "ReportTestPerformanceOptions.xml")
            .string();
    }
    //! Validates DataFile against CollectionCode and makes it the current file.
    static TValidatedDataFile& Validate(const std::string& DataFile = TSampleFiles::DataFile(),
                                        const std::string& CollectionCode = "BrelmFD1920") {
        TPlyxValidationSystem& S = System();
        // Window tests of the same program uninstall the validation run when they end.
        if (!ValidationRunFactory)
            InstallProcessFile(&S);
        TRawDataCollectionValdrix* Collection = S.DataCollections()->FindByCode(CollectionCode);
        if (!Collection)
            throw std::runtime_error("no collection " + CollectionCode);
        S.ProcessFile(std::filesystem::absolute(DataFile).string(), *Collection);
        if (!S.CurrentFile())
            throw std::runtime_error("no validated file");
        return *S.CurrentFile();
    }
    //! The sample collection.
    static TRawDataCollectionValdrix& SampleCollection() {
        return *System().DataCollections()->FindByCode("BrelmFD1920");
    }

private:
    TReportsEnvironment() {
        const std::string Data = (std::filesystem::path(TempFileManager().Folder()) / "userdata").string();
        std::filesystem::create_directories(Data);
        ::setenv("XDG_DATA_HOME", Data.c_str(), 1);
        PerformanceOptions().SetFileName(OptionsFile());
        TPlyxValidationSystem& S = ValidationSystem();
        S.InitializeWithMetadataPath(TSampleFiles::Metadata());
        InstallProcessFile(&S);
    }
};
