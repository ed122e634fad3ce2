// Tests of the sample collection's edit rules 1 to 46: the rules the table's rows make, every script compiled
// against the bindings of script rules, and the findings of the headless validator on fixture files and the
// sample file, with the rules run as scripts and as the compiled package.
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "script/ScriptEngine.h"
#include "validation/unitRulesScript.h"

#include "foundation/unitXMLDataset.h"

#include "ValidateToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path cRepository = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";
const fs::path cFixtures = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "fdrules";

//! The sample repository, loaded once.
TRawDataCollectionValdrix& FD() {
    static const std::unique_ptr<TRawDataCollectionsValdrix> Collections = [] {
        auto C = std::make_unique<TRawDataCollectionsValdrix>();
        C->Load(cRepository);
        return C;
    }();
    TRawDataCollectionValdrix* Found = Collections->FindByCode("BrelmFD1920");
    if (Found == nullptr)
        throw std::runtime_error("BrelmFD1920 not loaded");
    Found->LoadEditRules();
    return *Found;
}

//! A rule's text as one string, its lines joined by line breaks.
std::string Text(const TRule& Rule) {
    std::string Result;
    for (const std::string& Line : Rule.GetRuleLines())
        Result += Line + "\n";
    return Result;
}

//! One finding: file line, record type, field (empty for a record-level rule) and code.
struct TFinding {
    int Line = 0;
    std::string RecordType;
    std::string Field;
    std::string Code;
    auto operator<=>(const TFinding&) const = default;
};

std::string Describe(const std::vector<TFinding>& Findings) {
    std::ostringstream Out;
    for (const TFinding& F : Findings)
        Out << F.Line << "," << F.RecordType << "," << F.Field << "," << F.Code << "\n";
    return Out.str();
}

//! The fields of a line split at Separator.
std::vector<std::string> Split(const std::string& Line, char Separator) {
    std::vector<std::string> Parts;
    std::stringstream Items(Line);
    for (std::string Item; std::getline(Items, Item, Separator);)
        Parts.push_back(Item);
    if (!Line.empty() && Line.back() == Separator)
        Parts.emplace_back();
    return Parts;
}

//! The findings listed in an expected-findings file ("Line,RecordType,Field,Code" after a header line).
std::vector<TFinding> ReadExpected(const fs::path& FileName) {
    std::ifstream In(FileName);
    std::vector<TFinding> Result;
    std::string Line;
    std::getline(In, Line);
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#')
            continue;
        std::vector<std::string> Parts = Split(Line, ',');
        Parts.resize(4);
        Result.push_back({std::stoi(Parts[0]), Parts[1], Parts[2], Parts[3]});
    }
    std::sort(Result.begin(), Result.end());
    return Result;
}

//! The two forms of the collection's rules the validator runs.
enum class TRulesForm { Scripts, Package };

//! Validates data files against BrelmFD1920 with the headless validator in a private user-data folder.
class FDRulesRun : public ::testing::TestWithParam<TRulesForm>, protected TValidateToolRun {
protected:
    void SetUp() override {
        // The package run must find the compiled rules beside the program, or it would not test them.
        if (GetParam() == TRulesForm::Package) {
            ASSERT_TRUE(fs::exists(VALDRIX_FD_RULES_PACKAGE)) << VALDRIX_FD_RULES_PACKAGE;
        }
    }

    //! The findings of the validator on DataFile, sorted; the run must succeed.
    std::vector<TFinding> Validate(const fs::path& DataFile) {
        std::vector<std::string> Arguments;
        // Scripts: the repository of the sources; package: the repository beside the program.
        if (GetParam() == TRulesForm::Scripts)
            Arguments = {"--metadata", cRepository.string(), "--scripts"};
        Arguments.insert(Arguments.end(), {"--collection", "BrelmFD1920", DataFile.string()});
        EXPECT_EQ(RunTool(Arguments), 0) << Err;
        std::vector<TFinding> Found;
        std::stringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);) {
            const std::vector<std::string> Parts = Split(Line, '\t');
            if (Parts.size() == 6 && Parts[0] == "FINDING")
                Found.push_back({std::stoi(Parts[1]), Parts[2], Parts[3], Parts[4]});
        }
        std::sort(Found.begin(), Found.end());
        return Found;
    }
};

// The rules of the table in rule-set order: the target field of each rule 1 to 46 (record level: empty).
TEST(FDRulesTable, RowsExpandToRulesOneToFortySixInOrder) {
    const char* const Targets[] = {"",
                                   "",
                                   "TotalDaysPaid",
                                   "Provider",
                                   "AccommodationCharge",
                                   "AccommodationBenefit",
                                   "TheatreCharge",
                                   "TheatreBenefit",
                                   "LabourWardCharge",
                                   "LabourWardBenefit",
                                   "ICUCharge",
                                   "ICUBenefit",
                                   "ProsthesisCharge",
                                   "ProsthesisBenefit",
                                   "PharmacyCharge",
                                   "PharmacyBenefit",
                                   "BundledCharges",
                                   "BundledBenefits",
                                   "OtherCharges",
                                   "OtherBenefits",
                                   "FEDeductible",
                                   "AncillaryBenefit",
                                   "MBSCharges",
                                   "TotalBenefits",
                                   "Postcode",
                                   "SeparationDate",
                                   "HospitalType",
                                   "ICUDays",
                                   "DRG",
                                   "DRGVersion",
                                   "AdmissionTime",
                                   "InfantWeight",
                                   "HoursofVentilation",
                                   "PrincipalMBSItem",
                                   "SecondaryMBSItem",
                                   "SecondaryMBSItem2",
                                   "SecondaryMBSItem3",
                                   "SecondaryMBSItem4",
                                   "SecondaryMBSItem5",
                                   "SecondaryMBSItem6",
                                   "SecondaryMBSItem7",
                                   "SecondaryMBSItem8",
                                   "SecondaryMBSItem9",
                                   "SeparationTime",
                                   "NonCertifiedDays",
                                   "PrincipalDiagnosis"};
    TRawDataCollectionValdrix& Collection = FD();
    // The table's scripts end with their last statement, not with a line break.
    TXMLDataset& Table = *Collection.EditRules;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        const std::string Script = Table.FieldByName("Script").AsString();
        ASSERT_FALSE(Script.empty());
        EXPECT_NE(Script.back(), '\n') << Script;
        EXPECT_NE(Script.back(), '\r') << Script;
    }
    const TRulesScript Rules(Collection.EditRules.get(), Collection);
    ASSERT_EQ(Rules.GetCount(), static_cast<int>(std::size(Targets)));
    for (int I = 0; I < Rules.GetCount(); ++I) {
        const TRule& Rule = *Rules.GetItem(I);
        SCOPED_TRACE("rule " + std::to_string(I + 1));
        EXPECT_EQ(Rule.GetTargetFields(), Targets[I]);
        EXPECT_EQ(Rule.GetTargetRecord(), I == 0   ? "File Header"
                                          : I == 1 ? "Insurer Header"
                                                   : "Episode Record");
        EXPECT_EQ(Rule.GetRunOrderMajor(), 0);
        EXPECT_EQ(Rule.GetRunOrderMinor(), 0);
        EXPECT_EQ(Rule.GetGeneratedRule(), I >= 35 && I <= 42);
        EXPECT_FALSE(Rule.GetRuleLines().empty());
        // Every prerequisite and target names a field of the rule's record type (ignoring case).
        const TRawRecordSpec* Spec = Collection.RecordSpecs->FindRecordSpec(Rule.GetTargetRecord());
        ASSERT_NE(Spec, nullptr);
        if (!Rule.GetTargetFields().empty()) {
            EXPECT_NE(Spec->FindField(Rule.GetTargetFields()), nullptr) << Rule.GetTargetFields();
        }
        for (int P = 0; P < Rule.PrerequisiteFields.Count(); ++P)
            EXPECT_NE(Spec->FindField(Rule.PrerequisiteFields[P]), nullptr) << Rule.PrerequisiteFields[P];
    }
    EXPECT_EQ(Rules.GetItem(20)->PrerequisiteFields.Count(), 16);
    EXPECT_EQ(Rules.GetItem(20)->PrerequisiteFields[15], "ICUCharge");
    // Further occurrences read their own field and the other fields unchanged.
    EXPECT_NE(Text(*Rules.GetItem(42)).find("CurrentRecord.SecondaryMBSItem9,"), std::string::npos);
    EXPECT_NE(Text(*Rules.GetItem(42)).find("CurrentRecord.AdmissionDate"), std::string::npos);
}

// Every rule compiles against the bindings of script rules over the collection: a misspelt field, operation
// or argument count fails here.
TEST(FDRulesTable, EveryScriptCompiles) {
    TRawDataCollectionValdrix& Collection = FD();
    TRulesScript Rules(Collection.EditRules.get(), Collection);
    TRuleScripterFunctions Bindings(&Collection);
    for (int I = 0; I < Rules.GetCount(); ++I) {
        TRule& Rule = *Rules.GetItem(I);
        TScriptEngine Engine(Bindings.Registry());
        Bindings.RegisterFunctions(Engine);
        Bindings.RegisterDesignObjects(Engine);
        Engine.SetSourceLines(Rule.GetRuleLines());
        bool Compiled = false;
        EXPECT_NO_THROW(Compiled = Engine.Compile()) << "rule " << I + 1;
        EXPECT_TRUE(Compiled) << "rule " << I + 1 << ": " << Engine.CompileError().Message << " at "
                              << Engine.CompileError().Line << ":" << Engine.CompileError().Col;
        EXPECT_FALSE(Rule.DoesRuleHaveErrors()) << "rule " << I + 1;
    }
}

// The findings of rules 1 to 46 on the fixture files equal their expected-findings tables.
TEST_P(FDRulesRun, FixturesGiveTheExpectedFindings) {
    for (const char* Name : {"FDRules1to46", "FDRulesLongFileHeader"}) {
        SCOPED_TRACE(Name);
        const std::vector<TFinding> Found = Validate(cFixtures / (std::string(Name) + ".txt"));
        EXPECT_EQ(Describe(Found), Describe(ReadExpected(cFixtures / (std::string(Name) + ".expected.csv"))));
    }
}

// The sample file with rules 1 to 46: its planted faults as its README lists them for these rules.
TEST_P(FDRulesRun, SampleFileGivesItsPlantedFindings) {
    const std::vector<TFinding> Found = Validate(cRepository / "SampleData" / "BrelmFD1920Sample.txt");
    EXPECT_EQ(Describe(Found),
              Describe(ReadExpected(cRepository / "SampleData" / "BrelmFD1920Sample.rules1to46.csv")));
}

INSTANTIATE_TEST_SUITE_P(BothForms, FDRulesRun, ::testing::Values(TRulesForm::Scripts, TRulesForm::Package),
                         [](const ::testing::TestParamInfo<TRulesForm>& Info) {
                             return Info.param == TRulesForm::Scripts ? "Scripts" : "Package";
                         });

} // namespace
