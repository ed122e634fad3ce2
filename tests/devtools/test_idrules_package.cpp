// The identification-rule package builder: a generated package types the sample file's lines exactly as the
// scripts do; missing rules stop the compile; installing and removing the package.
#include "devtools_test_support.h"

#include "devtools/unitIDRulesPackageBuilder.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRawRecordIDRulesDLL.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Sample metadata in the source tree; every test here loads it afresh.
const fs::path cSampleRoot = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";

// Runs the builder's compile with the test compiler. It returns every logged text in order and
// passes the success flag back through Result, so a failed assertion can print the log.
std::vector<std::string> Compile(TRulePackageBuilder& Builder, bool& Result) {
    std::vector<std::string> log;
    // OnLog keeps a reference to the local log, so it must not fire once this function has
    // returned.
    Builder.OnLog = [&log](const std::string& Text, bool) { log.push_back(Text); };
    Builder.Compiler = VALDRIX_TEST_CXX;
    Result = Builder.Compile();
    return log;
}
} // namespace

TEST(IDRulesPackage, IdentifiesTheSampleLinesExactlyAsTheScripts) {
    TRawDataCollectionsValdrix collections;
    collections.Load(cSampleRoot);
    TRawDataCollectionValdrix* fd = collections.FindByCode("BrelmFD1920");
    ASSERT_NE(fd, nullptr);
    TTempFolder dir;
    // The builder works under a "MetaData-Compilation" folder beside the given metadata path, as
    // the expected path below shows.
    TIDRulesPackageBuilder builder(*fd, dir / "MetaData");
    bool compiled = false;
    const std::vector<std::string> log = Compile(builder, compiled);
    ASSERT_TRUE(compiled) << ::testing::PrintToString(log);
    EXPECT_EQ(builder.GetCompiledPackageFile(),
              dir / "MetaData-Compilation" / "BrelmFD1920" / "IDRules" / "BrelmFD1920IDRules.so");

    // Loads the compiled library. Its rules are then matched by index with the record specs, in
    // the order GetAllRecordSpecsList gives.
    TRawRecordIDRulesDLL package(builder.GetCompiledPackageFile());
    const TStringList records = fd->RecordSpecs->GetAllRecordSpecsList();
    ASSERT_EQ(package.GetCount(), records.Count());
    std::vector<std::string> lines = ReadLines(cSampleRoot / "SampleData" / "BrelmFD1920Sample.txt");
    // Adds inputs the sample lacks: an empty line, single characters, a short code, a 2000-space
    // line and two non-text bytes.
    lines.insert(lines.end(), {"", "1", "F", "ep0001", std::string(2000, ' '), "\xFF\x01"});
    int identified = 0;
    for (int i = 0; i < records.Count(); ++i) {
        TRawRecordSpec& spec = *records.Objects<TRawRecordSpec>(i);
        TRawRecordIDRule& compiledRule = *package.GetItem(i);
        ASSERT_EQ(compiledRule.GetRecordName(), spec.Name);
        EXPECT_EQ(compiledRule.GetRuleLines(), spec.RuleLines.Lines());
        ASSERT_NE(spec.IdentificationRule, nullptr) << spec.Name;
        // The line is copied so that its carriage return can be trimmed without changing lines.
        for (std::string line : lines) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The script rule's answer is the reference. The identified count sums matches over
            // all record types.
            const bool expected = spec.IdentificationRule->IsRecordType(line);
            identified += expected;
            EXPECT_EQ(compiledRule.IsRecordType(line), expected) << spec.Name << ": " << line.substr(0, 40);
        }
    }
    // More than 20 matches are needed, so the test cannot pass when every rule answers no.
    EXPECT_GT(identified, 20);
}

TEST(IDRulesPackage, ARecordTypeWithoutRuleStopsTheCompileAndNamesIt) {
    TRawDataCollectionsValdrix collections;
    collections.Load(cSampleRoot);
    TRawDataCollectionValdrix* fd = collections.FindByCode("BrelmFD1920");
    ASSERT_NE(fd, nullptr);
    // Clearing one record type's rule lines, in memory only, leaves it without an identification
    // rule.
    fd->RecordSpecs->FindRecordSpec("Medical Record")->RuleLines.Clear();
    TTempFolder dir;
    TIDRulesPackageBuilder builder(*fd, dir / "MetaData");
    // compiled starts true, so the test shows that Compile itself reports failure.
    bool compiled = true;
    const std::vector<std::string> log = Compile(builder, compiled);
    EXPECT_FALSE(compiled);
    EXPECT_TRUE(Contains(log, "no identification rule for Medical Record"));
    EXPECT_TRUE(Contains(log, "##### Compilation failed!"));
    // A failed compile leaves no package file at the compiled path.
    EXPECT_FALSE(fs::exists(builder.GetCompiledPackageFile()));
}

TEST(IDRulesPackage, CopyAndDeleteCompiledInstallUnderTheLoadersName) {
    TTempFolder dir;
    fs::create_directories(dir / "MetaData" / "FD");
    // Built by hand with only Code and Folder set, with no metadata loaded, because installing and
    // removing need only those.
    TRawDataCollection collection(nullptr);
    collection.Code = "BrelmFD1920";
    collection.Folder = dir / "MetaData" / "FD";
    TIDRulesPackageBuilder builder(collection, dir / "MetaData");
    std::vector<std::string> log;
    builder.OnLog = [&log](const std::string& Text, bool) { log.push_back(Text); };
    // The installed name is the code followed by "FileFormatIDRules.so", in the collection's
    // folder. It differs from the compiled file's name.
    const fs::path installed = dir / "MetaData" / "FD" / "BrelmFD1920FileFormatIDRules.so";
    EXPECT_EQ(builder.GetInstalledPackageFile(), installed);

    WriteFile(installed, "installed");
    // With no compiled file yet, CopyCompiled throws and the installed file keeps its old content.
    EXPECT_THROW(builder.CopyCompiled(), EPackageBuildError);
    EXPECT_EQ(ReadFile(installed), "installed");

    WriteFile(builder.GetCompiledPackageFile(), "compiled");
    builder.CopyCompiled();
    EXPECT_EQ(ReadFile(installed), "compiled");
    // The log reports both the removal of the old installed file and the copy onto it.
    EXPECT_TRUE(Contains(log, "Deleted \"" + installed.string() + "\""));
    EXPECT_TRUE(Contains(log, "to \"" + installed.string() + "\""));
    // The installed copy is writable by neither group nor others.
    EXPECT_EQ(fs::status(installed).permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    // Only the installed file remains in the collection folder, so the copy leaves no extra file
    // behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "MetaData" / "FD"))
        ++files;
    EXPECT_EQ(files, 1);

    // DeleteCompiled removes the installed copy but keeps the compiled file.
    builder.DeleteCompiled();
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_TRUE(fs::exists(builder.GetCompiledPackageFile()));
}

TEST(IDRulesPackage, CodesThatCannotNameFilesAreRefusedBeforeAnythingIsWritten) {
    TTempFolder dir;
    // An empty code, a parent reference and a code containing a slash are each refused by the
    // constructor.
    for (const char* code : {"", "..", "a/b"}) {
        TRawDataCollection collection(nullptr);
        collection.Code = code;
        EXPECT_THROW(TIDRulesPackageBuilder(collection, dir / "MetaData"), EPackageBuildError) << code;
    }
    // A refusal creates nothing on disk, not even the compilation folder.
    EXPECT_FALSE(fs::exists(dir / "MetaData-Compilation"));
}
