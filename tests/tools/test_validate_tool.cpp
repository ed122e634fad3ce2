// Tests of the headless validator as a program: its output on each sample data file against a golden file,
// and its exit status for wrong arguments and failed runs.

#include "ValidateToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path cSource = VALDRIX_SOURCE_DIR;
const fs::path cSample = cSource / "MetaData" / "SampleData" / "BrelmFD1920Sample.txt";

//! Runs the tool in a private user-data folder; keeps its standard output and error.
//! Runs the tool in a private user-data folder; keeps its standard output and error.
class ToolTest : public ::testing::Test, protected TValidateToolRun {};

} // namespace

TEST_F(ToolTest, TheSampleFilesGiveTheGoldenOutputWithScriptsAndWithThePackage) {
    for (const char* Code :
         {"BrelmFD1920", "BrelmHF1920", "BrelmFD1718", "BrelmHF1819", "Brelm2FD1920", "Gantrel1718"}) {
        SCOPED_TRACE(Code);
        const std::string Sample =
            (cSource / "MetaData" / "SampleData" / (std::string(Code) + "Sample.txt")).string();
        const std::string Expected =
            TValidateToolRun::ReadFile(fs::path(VALDRIX_TEST_DIR) / (std::string(Code) + "Sample.expected"));
        ASSERT_FALSE(Expected.empty());
        ASSERT_EQ(RunTool({"--metadata", (cSource / "MetaData").string(), "--scripts", "--collection", Code,
                           Sample}),
                  0)
            << Err;
        EXPECT_EQ(Out, Expected);
        // The repository beside the program holds the compiled package of the collection.
        ASSERT_EQ(RunTool({"--collection", Code, Sample}), 0) << Err;
        EXPECT_EQ(Out, Expected);
    }
}

TEST_F(ToolTest, WrongArgumentsExitWithTwo) {
    const std::vector<std::vector<std::string>> Cases = {
        {},
        {cSample.string()},
        {"--collection"},
        {"--collection", "BrelmFD1920"},
        {"--collection", "BrelmFD1920", "--fast", cSample.string()},
        {"--collection", "BrelmFD1920", "a.txt", "b.txt"}};
    for (const auto& Arguments : Cases) {
        EXPECT_EQ(RunTool(Arguments), 2) << testing::PrintToString(Arguments);
        EXPECT_NE(Err.find("usage: valdrix2-validate"), std::string::npos);
        EXPECT_TRUE(Out.empty());
    }
}

TEST_F(ToolTest, AFailedRunExitsWithOneAndSaysWhy) {
    const std::string Metadata = (cSource / "MetaData").string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> Cases = {
        {{"--metadata", (Folder / "nowhere").string(), "--collection", "BrelmFD1920", cSample.string()},
         "Metadata directory does not exists!"},
        {{"--metadata", Metadata, "--collection", "NOSUCH", cSample.string()}, "NOSUCH"},
        {{"--metadata", Metadata, "--collection", "BrelmFD1920", (Folder / "missing.txt").string()},
         "missing.txt"}};
    for (const auto& [Arguments, Part] : Cases) {
        EXPECT_EQ(RunTool(Arguments), 1) << Part;
        EXPECT_NE(Err.find(Part), std::string::npos) << Err;
        EXPECT_TRUE(Out.empty()) << Out;
    }
}
