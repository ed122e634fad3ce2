// The edit-rule package builder on a small collection: one class per rule occurrence with its attributes kept
// byte for byte, the files written, rules that cannot be translated, installing and removing.
#include "devtools_test_support.h"

#include "common/unitTextUtils.h"
#include "devtools/unitEditRulesPackageBuilder.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRulePackageIdentity.h"
#include "validation/unitRulesDLLValdrix.h"
#include "validation/unitRulesScript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {
// A copy of the fixture repository with the collection PKG, loaded.
class EditRulesPackage : public ::testing::Test {
protected:
    // Works on a copy of the PKG fixture inside a temporary folder, so compiling and installing
    // write only there. A fatal failure here keeps the test body from running.
    void SetUp() override {
        fs::create_directories(Dir / "MetaData");
        fs::copy(fs::path(VALDRIX_TEST_DIR) / "fixtures" / "PKG", Dir / "MetaData" / "PKG");
        Collections.Load(Dir / "MetaData");
        // The builder needs the Valdrix collection type, so the found collection is cast to it. A
        // null result stops the fixture before the builder is made.
        Collection = dynamic_cast<TRawDataCollectionValdrix*>(Collections.FindByCode("PKG"));
        ASSERT_NE(Collection, nullptr);
        Builder = std::make_unique<TEditRulesPackageBuilder>(*Collection, Dir / "MetaData");
        // Keeps each log text in order and drops the flag, so tests can look for exact lines.
        Builder->OnLog = [this](const std::string& Text, bool) { Log.push_back(Text); };
        Builder->Compiler = VALDRIX_TEST_CXX;
    }
    // Appends a rule row to the collection's edit-rules table.
    void AddRow(const std::string& Record, const std::string& Script, const std::string& Major = "") {
        // Callers load the table first with LoadEditRules, as every test using AddRow does.
        // Columns not set here keep whatever Append gives them.
        TXMLDataset& table = *Collection->EditRules;
        table.Append();
        table.FieldByName("TargetRecord").SetAsString(Record);
        table.FieldByName("Script").SetAsString(Script);
        table.FieldByName("RunOrderMajor").SetAsString(Major);
        table.Post();
    }

    TTempFolder Dir;
    TRawDataCollectionsValdrix Collections;
    TRawDataCollectionValdrix* Collection = nullptr;
    std::unique_ptr<TEditRulesPackageBuilder> Builder;
    std::vector<std::string> Log;
};
} // namespace

TEST_F(EditRulesPackage, OneClassPerOccurrenceWithTheAttributesKeptExactly) {
    // Compile generates the package and builds it in MetaData-Compilation/PKG/EditRules, beside
    // MetaData. PrintToString shows the whole log when it fails.
    ASSERT_TRUE(Builder->Compile()) << ::testing::PrintToString(Log);
    const fs::path folder = Dir / "MetaData-Compilation" / "PKG" / "EditRules";
    EXPECT_EQ(Builder->GetCompiledPackageFile(), folder / "PKGEditRules.so");
    EXPECT_TRUE(Contains(Log, "Created package \"" + (folder / "CMakeLists.txt").string() + "\""));
    EXPECT_TRUE(Contains(Log, "Created edit rules library \"" +
                                  (folder / "unitCompiledEditRulesLibrary.cpp").string() + "\""));

    Collection->LoadEditRules();
    // The same table is interpreted by TRulesScript and loaded from the compiled library. The six
    // rules are compared pair by pair in the same order, so any attribute altered on its way
    // through the generated C++ shows up at its index.
    TRulesScript scripts(Collection->EditRules.get(), *Collection);
    std::unique_ptr<TRules> package = CreatePackageRules(Builder->GetCompiledPackageFile());
    ASSERT_EQ(scripts.GetCount(), 6);
    ASSERT_EQ(package->GetCount(), 6);
    // Target fields by rule index: rules 0 and 5 have none.
    const char* fields[] = {"", "Diag", "Diag2", "Diag3", "Diag4", ""};
    for (int i = 0; i < 6; ++i) {
        const TRule& p = *package->GetItem(i);
        const TRule& s = *scripts.GetItem(i);
        EXPECT_EQ(p.GetTargetFields(), fields[i]) << i;
        EXPECT_EQ(p.GetTargetRecord(), s.GetTargetRecord()) << i;
        EXPECT_EQ(p.GetRuleLines(), s.GetRuleLines()) << i;
        EXPECT_EQ(p.PrerequisiteFields.Lines(), s.PrerequisiteFields.Lines()) << i;
        EXPECT_EQ(p.GetRunOrderMajor(), s.GetRunOrderMajor()) << i;
        EXPECT_EQ(p.GetRunOrderMinor(), s.GetRunOrderMinor()) << i;
        EXPECT_EQ(p.GetGeneratedRule(), s.GetGeneratedRule()) << i;
    }
    EXPECT_EQ(package->GetItem(0)->GetRuleLines().back(),
              "if s = 'M' then ValidateLog.LogException('E\"1\\\\x?\?=');");
    EXPECT_EQ(package->GetItem(3)->GetRuleLines().back(),
              "  ValidateLog.LogException('D' + CurrentRecord.Diag3);");
    // A double quote and a backslash in the target record name come through as well.
    EXPECT_EQ(package->GetItem(5)->GetTargetRecord(), "Epi\"sode\\Record");
    // Prerequisite fields come back as separate entries, keeping the space inside "Link ID".
    EXPECT_EQ(package->GetItem(5)->PrerequisiteFields.Lines(), (std::vector<std::string>{"Sex", "Link ID"}));
    EXPECT_EQ(package->GetItem(5)->GetRunOrderMajor(), 2);
    EXPECT_EQ(package->GetItem(1)->GetRunOrderMinor(), 2);

    // The package tells what it was built from, and the loader checks it against the collection.
    std::unique_ptr<TRules> checked = CreatePackageRules(*Collection, Builder->GetCompiledPackageFile());
    // A reference dynamic_cast, so rules of any other type than TRulesDLL throw std::bad_cast here
    // instead of yielding null.
    const TRulePackageIdentity* identity = dynamic_cast<TRulesDLL&>(*checked).GetPackageIdentity();
    ASSERT_NE(identity, nullptr);
    const TRulePackageIdentity expected = ExpectedPackageIdentity(*Collection);
    EXPECT_EQ(identity->CollectionCode, "PKG");
    EXPECT_EQ(identity->FileFormatDigest, expected.FileFormatDigest);
    EXPECT_EQ(identity->EditRulesDigest, expected.EditRulesDigest);
    // Both digests are 64 characters long.
    EXPECT_EQ(expected.FileFormatDigest.size(), 64u);
    EXPECT_EQ(expected.EditRulesDigest.size(), 64u);
}

TEST_F(EditRulesPackage, ASecondCompileKeepsTheBuildFileAndRewritesTheUnit) {
    ASSERT_TRUE(Builder->Generate());
    const fs::path buildFile = Builder->GetCompileFolder() / "CMakeLists.txt";
    // The build file is edited by hand and the unit is made unusable between the two Generate
    // calls.
    WriteFile(buildFile, "# edited by hand\n");
    WriteFile(Builder->GetUnitFile(), "broken");
    Log.clear();
    ASSERT_TRUE(Builder->Generate());
    // A build file that already exists is left alone, while the unit is written again. The second
    // Generate therefore logs the unit only.
    EXPECT_EQ(ReadFile(buildFile), "# edited by hand\n");
    EXPECT_NE(ReadFile(Builder->GetUnitFile()), "broken");
    EXPECT_EQ(Log, std::vector<std::string>{"Created edit rules library \"" +
                                            Builder->GetUnitFile().string() + "\""});
}

TEST_F(EditRulesPackage, RulesThatCannotBeTranslatedAreNamedAndNothingIsCompiled) {
    Collection->LoadEditRules();
    // The fixture holds six rules, so these two rows are logged as rules 7 and 8, 1-based, with
    // their target record in brackets.
    AddRow("Episode Record", "if CurrentRecord.NoSuchField = '' then ValidateLog.LogException('N');");
    AddRow("Diagnosis", "CurrentDataset.FieldByName('PostCode').Value := '2600';");
    // The log names rule 8, which assigns through CurrentDataset.FieldByName, as well as rule 7,
    // whose field does not exist.
    EXPECT_FALSE(Builder->Compile());
    EXPECT_TRUE(ContainsText(Log, "Rule 7 (Episode Record): "));
    EXPECT_TRUE(ContainsText(Log, "NoSuchField"));
    EXPECT_TRUE(ContainsText(Log, "Rule 8 (Diagnosis): "));
    EXPECT_TRUE(Contains(Log, "##### Compilation failed!"));
    // A translation refusal stops the compile before any package file appears.
    EXPECT_FALSE(fs::exists(Builder->GetCompiledPackageFile()));

    // A RunOrderMajor of "x" is not logged as a rule error: Compile throws EConvertError.
    AddRow("Episode Record", "ValidateLog.LogException('R');", "x");
    EXPECT_THROW(Builder->Compile(), EConvertError);
}

// A compile that fails leaves no package to install (unless another compile holds the folder), and a package
// built from another edit-rules table than the current one is not installed.
TEST_F(EditRulesPackage, AFailedCompileLeavesNoPackageAndAnOutOfDatePackageIsNotInstalled) {
    ASSERT_TRUE(Builder->Compile()) << ::testing::PrintToString(Log);
    const fs::path compiled = Builder->GetCompiledPackageFile();
    const fs::path installed = Builder->GetInstalledPackageFile();
    Collection->LoadEditRules();
    // Digest of the rules the package was built from, taken before the extra row changes the
    // table.
    const std::string built = EditRulesDigest(Collection->EditRules.get());
    AddRow("Episode Record", "if CurrentRecord.NoSuchField = '' then ValidateLog.LogException('N');");
    const std::string current = EditRulesDigest(Collection->EditRules.get());
    try {
        // CopyCompiled compares the package's digest with the table's current one and refuses the
        // mismatch, naming both digests in its message.
        Builder->CopyCompiled();
        ADD_FAILURE() << "an out-of-date package was installed";
    } catch (const EPackageBuildError& Error) {
        EXPECT_NE(std::string(Error.what()).find(built), std::string::npos) << Error.what();
        EXPECT_NE(std::string(Error.what()).find(current), std::string::npos) << Error.what();
    }
    // No .so file of any name reaches the install folder.
    for (const fs::directory_entry& Entry : fs::directory_iterator(installed.parent_path()))
        EXPECT_EQ(Entry.path().filename().string().find(".so"), std::string::npos) << Entry.path();

    {
        // An exclusive non-blocking flock on the compile folder's .compile.lock, held by this
        // process, makes Compile fail without clearing that folder, so the earlier package stays.
        const int lock =
            ::open((Builder->GetCompileFolder() / ".compile.lock").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(Builder->Compile());
        EXPECT_TRUE(fs::exists(compiled)) << "another compile's folder is left alone";
        ::close(lock);
    }
    Log.clear();
    // With the lock released, Compile runs, fails on the untranslatable row and removes the
    // earlier package, leaving CopyCompiled nothing to install.
    EXPECT_FALSE(Builder->Compile());
    EXPECT_TRUE(Contains(Log, "##### Compilation failed!"));
    EXPECT_FALSE(fs::exists(compiled));
    EXPECT_THROW(Builder->CopyCompiled(), EPackageBuildError);
    EXPECT_FALSE(fs::exists(installed));
}

// Copy Compiled opens nothing that the loader would refuse: a compiled package that someone else could have
// written is not copied and its code never runs (the test package leaves a marker when it is loaded).
TEST_F(EditRulesPackage, AnUntrustedCompiledPackageIsNotInstalledAndNeverRuns) {
    // The test package writes this path, passed through VALDRIX_TEST_PACKAGE_MARKER. setenv's last
    // argument 1 replaces any value already set.
    const fs::path marker = Dir / "constructor-ran";
    ::setenv("VALDRIX_TEST_PACKAGE_MARKER", marker.c_str(), 1);
    const fs::path compileFolder = Builder->GetCompileFolder();
    const fs::path compiled = Builder->GetCompiledPackageFile();
    const fs::path installed = Builder->GetInstalledPackageFile();
    // Creates Folder, sets its mode with chmod (which the umask does not alter) and copies the
    // test package to Package, overwriting any earlier copy.
    const auto place = [](const fs::path& Folder, mode_t Mode, const fs::path& Package) {
        fs::create_directories(Folder);
        ::chmod(Folder.c_str(), Mode);
        fs::copy_file(VALDRIX_TEST_RULES_PACKAGE, Package, fs::copy_options::overwrite_existing);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Make;
    };
    const std::vector<TCase> cases = {
        {"compile folder writable by its group", [&] { place(compileFolder, 0775, compiled); }},
        {"compiled package a link into a folder others may write",
         [&] {
             // The link's target sits in a 0777 folder while the compile folder itself is 0755.
             // Only the target's folder can make this package writable by others.
             place(Dir / "open", 0777, Dir / "open" / "package.so");
             fs::create_directories(compileFolder);
             ::chmod(compileFolder.c_str(), 0755);
             // Clears the file left by the first case so the symlink can take its name.
             fs::remove(compiled);
             fs::create_symlink(Dir / "open" / "package.so", compiled);
         }},
    };
    // The cases run in order on the same folders, and each must be refused before the package is
    // loaded. In the first case, the group write bit of 0775 is enough for a refusal.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make();
        try {
            Builder->CopyCompiled();
            ADD_FAILURE() << "installed";
        } catch (const EPackageBuildError& Error) {
            const std::string message = Error.what();
            EXPECT_NE(message.find("may be written by other users"), std::string::npos) << message;
            EXPECT_NE(message.find("Nothing was installed."), std::string::npos) << message;
        }
        EXPECT_FALSE(fs::exists(marker)) << "the package's code ran";
        for (const fs::directory_entry& Entry : fs::directory_iterator(installed.parent_path()))
            EXPECT_EQ(Entry.path().filename().string().find(".so"), std::string::npos) << Entry.path();
    }

    // Once its folders are trusted the package is opened, and refused as built from other rules.
    fs::remove(compiled);
    // With the compile folder at 0755 and a plain file in it, CopyCompiled opens the package, so
    // its code runs and the marker appears. The package is then refused because it was built from
    // other rules.
    place(compileFolder, 0755, compiled);
    EXPECT_THROW(Builder->CopyCompiled(), EPackageBuildError);
    EXPECT_TRUE(fs::exists(marker));
    ::unsetenv("VALDRIX_TEST_PACKAGE_MARKER");
}

TEST_F(EditRulesPackage, InstalledUnderTheLoadersNameAndLoadedTwiceWhileInstalled) {
    ASSERT_TRUE(Builder->Compile()) << ::testing::PrintToString(Log);
    // Installs the package into the collection's metadata folder under the name
    // GetRulesPackageFileName reports.
    Builder->CopyCompiled();
    const fs::path installed = Dir / "MetaData" / "PKG" / "PKGEditRules.so";
    EXPECT_TRUE(fs::exists(installed));
    EXPECT_EQ(Collection->GetRulesPackageFileName().value_or(fs::path()), installed);

    // A second rule set of the same package while the first holds it; removing the file unloads nothing.
    auto first = CreatePackageRules(installed);
    auto second = CreatePackageRules(installed);
    Builder->DeleteCompiled();
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_EQ(first->GetCount(), 6);
    EXPECT_EQ(second->GetCount(), 6);
}

// The HF sample package's record accessor: one getter per distinct field name of the file format (232), in
// the order of their first occurrence down the record tree, and the line-size getters; 195 rule classes.
TEST(SampleRulesPackage, TheHFPackageReadsEveryFieldOfItsFormatOnce) {
    TRawDataCollectionsValdrix collections;
    collections.Load(fs::path(VALDRIX_SOURCE_DIR) / "MetaData");
    TRawDataCollectionValdrix* hf = collections.FindByCode("BrelmHF1920");
    ASSERT_NE(hf, nullptr);
    // Expected getters: each field name over every record type, compared in lower case so that
    // names differing only in case count once, in the order of first appearance.
    std::vector<std::string> expected;
    std::set<std::string> seen;
    const TStringList records = hf->RecordSpecs->GetAllRecordSpecsList();
    for (int r = 0; r < records.Count(); ++r)
        for (const auto& field : records.Objects<TRawRecordSpec>(r)->Fields)
            if (seen.insert(LowerCaseAscii(field->Name)).second)
                expected.push_back(field->Name);
    const std::string unit = ReadFile(fs::path(VALDRIX_BINARY_DIR) / "packages" / "BrelmHF1920" /
                                      "unitCompiledEditRulesLibrary.cpp");
    std::vector<std::string> getters;
    // Matches only getters that start a line indented by exactly four spaces, capturing the name
    // after "Get".
    const std::regex getter(R"(\n    Variant Get(\w+)\(\) const)");
    for (auto it = std::sregex_iterator(unit.begin(), unit.end(), getter); it != std::sregex_iterator(); ++it)
        getters.push_back((*it)[1]);
    EXPECT_EQ(getters.size(), 232u);
    EXPECT_EQ(getters, expected);
    EXPECT_NE(unit.find("int Get_LineSize() const"), std::string::npos);
    // The trailing space keeps "class TRule195 " from matching a longer number such as TRule1950.
    EXPECT_NE(unit.find("class TRule195 "), std::string::npos);
    EXPECT_EQ(unit.find("class TRule196 "), std::string::npos);
}
