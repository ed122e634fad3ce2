// Test support of the errors dataset and validate log: the VLOG fixture collection, its raw data built from a
// small data file, private performance options and a processing log written to a temporary file.
#pragma once

#include "foundation/unitLog.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataIndexBuilderValdrix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vlog {

namespace fs = std::filesystem;

inline const fs::path cValidateLogFixtures = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "validatelog";

//! The VLOG collection with private performance options (the defaults unless a test writes one).
class TVlogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "valdrix-vlog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern;
        SavedOptionsFile = PerformanceOptions().FileName();
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        ProcessingMessageBank.Clear();
        Collection.Load("VLOG", cValidateLogFixtures / "VLOG");
    }
    void TearDown() override {
        StopLog();
        ProcessingMessageBank.Clear();
        PerformanceOptions().SetFileName(SavedOptionsFile);
        std::error_code Error;
        fs::remove_all(Folder, Error);
    }

    //! The raw data of DataFile, typed by the collection's identification rules, every dataset complete.
    std::unique_ptr<TRawDataValdrix> BuildRawData(const fs::path& DataFile) {
        const TRawRecordSpecs& Specs = *Collection.RecordSpecs;
        TRawDataIndexBuilderValdrix Builder;
        Builder.LineIndexesOnDisk = false;
        Builder.FieldIndexesOnDisk = false;
        Builder.BuildHierarchyIndex = false;
        Builder.PrepareIndexes(Specs, {DataFile.string()});
        const TStringList All = Specs.GetAllRecordSpecsList();
        std::ifstream In(DataFile, std::ios::binary);
        std::string Line;
        std::int64_t FilePos = 0;
        std::int32_t LineNo = 0;
        while (std::getline(In, Line)) {
            ++LineNo;
            for (int i = 0; i < All.Count(); ++i) {
                const TRawRecordSpec* Spec = All.Objects<TRawRecordSpec>(i);
                if (!Spec->IsRecordType(Line))
                    continue;
                TRawDatasetIndexes* Indexes = Builder.FindIndexes(Spec->Name);
                Indexes->FileName = DataFile.string();
                const auto Size = static_cast<std::int32_t>(Line.size());
                Indexes->AppendLineIndexRow(FilePos, LineNo, "", Size);
                Indexes->AppendLine(LineNo, Size, Line, "", FilePos);
                break;
            }
            FilePos += static_cast<std::int64_t>(Line.size()) + 1;
        }
        auto Raw = std::make_unique<TRawDataValdrix>();
        Raw->Build(Specs, Builder);
        Raw->MarkIndexesComplete();
        return Raw;
    }

    //! Opens the processing log on a file of the test's folder.
    void StartLog(TLogInformationSet Information = {}) {
        MainLog->SetFileName((Folder / "ProcessingLog.Txt").string());
        MainLog->SetEnabled(true);
        MainLog->SetInformation(Information);
        MainLog->OpenFile(false);
    }
    //! Closes the processing log and gives its text.
    std::string StopLog() {
        if (!MainLog->Logging())
            return "";
        while (MainLog->BufferCount() > 0)
            MainLog->EndBuffer();
        MainLog->CloseFile();
        MainLog->SetEnabled(false);
        std::ifstream In(Folder / "ProcessingLog.Txt", std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }
    //! True when the message bank holds Message.
    static bool Banked(const std::string& Message) {
        return ProcessingMessageBank.Messages().IndexOf(Message) >= 0;
    }

    fs::path Folder;
    std::string SavedOptionsFile;
    TRawDataCollectionValdrix Collection{nullptr};
};

} // namespace vlog
