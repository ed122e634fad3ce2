// Tests of the sample collection's edit rules: the rules the table's rows make, every script compiled
// against the bindings of script rules, and the findings of the headless validator on fixture files and the
// sample file, with the rules run as scripts and as the compiled package.
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "script/ScriptEngine.h"
#include "validation/unitRulesScript.h"

#include "foundation/unitXMLDataset.h"

#include "BrelmFD1920Generator.h"
#include "ValidateToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path cRepository = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";
const fs::path cFdRulesFixtures = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "fdrules";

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

    //! The repository the form reads: the sources' for scripts, the one beside the program (with the compiled
    //! package) for the package.
    static fs::path Repository() {
        return GetParam() == TRulesForm::Scripts
                   ? cRepository
                   : fs::path(VALDRIX_FD_RULES_PACKAGE).parent_path().parent_path().parent_path();
    }

    //! A copy of the form's repository in the private folder, changed by Edit (given the copy's folder).
    fs::path RepositoryCopy(const std::function<void(const fs::path&)>& Edit) {
        const fs::path Copy = Folder / "MetaData";
        fs::remove_all(Copy);
        fs::copy(Repository(), Copy, fs::copy_options::recursive);
        Edit(Copy);
        return Copy;
    }

    //! The findings of the validator on DataFile, sorted; the run must succeed. Metadata: the repository to
    //! read (empty: the form's own).
    std::vector<TFinding> Validate(const fs::path& DataFile, const fs::path& Metadata = {}) {
        std::vector<std::string> Arguments;
        if (!Metadata.empty())
            Arguments = {"--metadata", Metadata.string()};
        else if (GetParam() == TRulesForm::Scripts)
            Arguments = {"--metadata", cRepository.string()};
        if (GetParam() == TRulesForm::Scripts)
            Arguments.push_back("--scripts");
        Arguments.insert(Arguments.end(), {"--collection", "BrelmFD1920", DataFile.string()});
        EXPECT_EQ(RunTool(Arguments), 0) << Err;
        std::vector<TFinding> Found;
        std::stringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);) {
            const std::vector<std::string> Parts = Split(Line, '\t');
            if (Parts.size() != 6 || Parts[0] != "FINDING")
                continue;
            // A rule that raises logs Vdx8 as a script; the package's exception is recorded as Vdx10 for a
            // field rule and Vdx11 for a record-level rule. The tables give the package's codes.
            std::string Code = Parts[4];
            if (GetParam() == TRulesForm::Scripts && Code == "Vdx8")
                Code = Parts[3].empty() ? "Vdx11" : "Vdx10";
            Found.push_back({std::stoi(Parts[1]), Parts[2], Parts[3], Code});
        }
        std::sort(Found.begin(), Found.end());
        return Found;
    }

    //! The messages the last run banked.
    std::vector<std::string> Notices() const {
        std::vector<std::string> Result;
        std::stringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);)
            if (Line.rfind("NOTICE\t", 0) == 0)
                Result.push_back(Line.substr(7));
        return Result;
    }
};

//! Removes from the table File the row that holds Text.
void RemoveRow(const fs::path& File, const std::string& Text) {
    std::string Table = TValidateToolRun::ReadFile(File);
    const std::size_t At = Table.find(Text);
    ASSERT_NE(At, std::string::npos) << Text;
    const std::size_t Start = Table.rfind("<row>", At);
    const std::size_t End = Table.find("</row>", At);
    ASSERT_TRUE(Start != std::string::npos && End != std::string::npos);
    Table.erase(Start, End + 6 - Start);
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Table;
}

// One stretch of rules of the table: rules From to To on Record, targeting Field (record level: empty; a
// repeated field: Field for the first occurrence, then Field followed by 2, 3, ...), with the prerequisite
// text Prerequisites.
struct TRuleStretch {
    int From;
    int To;
    const char* Record;
    const char* Field;
    const char* Prerequisites;
};

const char* const cEpisode = "Episode Record";
const char* const cMedical = "Medical Record";
const char* const cProsthetic = "Prosthetic Record";
const char* const cSnap = "AN-SNAP Record";
const char* const cTrailer = "Insurer Trailer";
const char* const cBenefitsAndCharges =
    "AccommodationBenefit,TheatreBenefit,LabourWardBenefit,ICUBenefit,ProsthesisBenefit,PharmacyBenefit,"
    "BundledBenefits,OtherBenefits,AccommodationCharge,TheatreCharge,LabourWardCharge,ICUCharge,"
    "ProsthesisCharge,"
    "PharmacyCharge,BundledCharges,OtherCharges";

// The catalogue: every rule 1 to 242 in rule-set order.
const TRuleStretch cCatalogue[] = {
    {1, 1, "File Header", "", ""},
    {2, 2, "Insurer Header", "", ""},
    {3, 3, cEpisode, "TotalDaysPaid", "SeparationDate, AdmissionDate, TotalLeaveDays, SameDayStatus"},
    {4, 4, cEpisode, "Provider", ""},
    {5, 5, cEpisode, "AccommodationCharge", "BundledCharges"},
    {6, 6, cEpisode, "AccommodationBenefit", "AccommodationCharge"},
    {7, 7, cEpisode, "TheatreCharge", "BundledCharges"},
    {8, 8, cEpisode, "TheatreBenefit", "TheatreCharge"},
    {9, 9, cEpisode, "LabourWardCharge", "BundledCharges"},
    {10, 10, cEpisode, "LabourWardBenefit", "LabourWardCharge"},
    {11, 11, cEpisode, "ICUCharge", "BundledCharges"},
    {12, 12, cEpisode, "ICUBenefit", "ICUCharge"},
    {13, 13, cEpisode, "ProsthesisCharge", "BundledCharges"},
    {14, 14, cEpisode, "ProsthesisBenefit", "ProsthesisCharge"},
    {15, 15, cEpisode, "PharmacyCharge", "BundledCharges"},
    {16, 16, cEpisode, "PharmacyBenefit", "PharmacyCharge"},
    {17, 17, cEpisode, "BundledCharges", ""},
    {18, 18, cEpisode, "BundledBenefits", "BundledCharges"},
    {19, 19, cEpisode, "OtherCharges", ""},
    {20, 20, cEpisode, "OtherBenefits", "OtherCharges"},
    {21, 21, cEpisode, "FEDeductible",
     "AccommodationBenefit, TheatreBenefit, LabourWardBenefit, ICUBenefit, ProsthesisBenefit, "
     "PharmacyBenefit, "
     "BundledBenefits, OtherBenefits, OutreachBenefit, SCNBenefit, CCUBenefit, AncillaryBenefit, "
     "AccommodationCharge, TheatreCharge, LabourWardCharge, ICUCharge"},
    {22, 22, cEpisode, "AncillaryBenefit", "AncillaryCharge"},
    {23, 23, cEpisode, "MBSCharges", ""},
    {24, 24, cEpisode, "TotalBenefits", "MBSCharges"},
    {25, 25, cEpisode, "Postcode", ""},
    {26, 26, cEpisode, "SeparationDate", "AdmissionDate"},
    {27, 27, cEpisode, "HospitalType", ""},
    {28, 28, cEpisode, "ICUDays", "HospitalType"},
    {29, 29, cEpisode, "DRG", "DRGVersion"},
    {30, 30, cEpisode, "DRGVersion", ""},
    {31, 31, cEpisode, "AdmissionTime", "SamedayStatus"},
    {32, 32, cEpisode, "InfantWeight", "AdmissionDate,DOB"},
    {33, 33, cEpisode, "HoursofVentilation", ""},
    {34, 34, cEpisode, "PrincipalMBSItem", "AdmissionDate, SeparationDate"},
    {35, 43, cEpisode, "SecondaryMBSItem", "AdmissionDate, SeparationDate"},
    {44, 44, cEpisode, "SeparationTime", "SamedayStatus"},
    {45, 45, cEpisode, "NonCertifiedDays", "HospitalType"},
    {46, 46, cEpisode, "PrincipalDiagnosis", "ContractStatus, HospitalType"},
    {47, 95, cEpisode, "AdditionalDiagnosis", ""},
    {96, 145, cEpisode, "ProcedureCodes", ""},
    {146, 146, cEpisode, "PrincipalMBSItemDate",
     "PrincipalMBSItem,AdmissionDate,SeparationDate,HospitalType"},
    {147, 147, cEpisode, "TheatreTime", "HospitalType, PrincipalMBSItem"},
    {148, 148, cEpisode, "OutreachDays", "OutreachStartDate,OutreachEndDate"},
    {149, 149, cEpisode, "MentalHealthStatus", "HospitalType"},
    {150, 150, cEpisode, "ContractedPatient", "HospitalType"},
    {151, 151, cEpisode, "PalliativeCare", "HospitalType"},
    {152, 152, cEpisode, "TransferringProvider", ""},
    {153, 153, cEpisode, "DestinationProvider", ""},
    {154, 154, cEpisode, "OutreachBenefit", "OutreachCharge"},
    {155, 155, cEpisode, "SCNCharge", ""},
    {156, 156, cEpisode, "SCNBenefit", "SCNCharge"},
    {157, 157, cEpisode, "CCUCharge", ""},
    {158, 158, cEpisode, "CCUBenefit", "CCUCharge"},
    {159, 159, cEpisode, "SCNHours", ""},
    {160, 160, cEpisode, "CCUHours", ""},
    {161, 161, cEpisode, "SCNDays", "HospitalType"},
    {162, 162, cEpisode, "CCUDays", "HospitalType"},
    {163, 163, cEpisode, "QualifiedDays", "CareType"},
    {164, 164, cEpisode, "OutreachStartDate", "OutreachCharge,OutreachBenefit"},
    {165, 165, cEpisode, "OutreachEndDate", "OutreachCharge,OutreachBenefit,OutreachStartDate"},
    {166, 166, cEpisode, "PalliativeCareDays", "HospitalType,PalliativeCare"},
    {167, 167, cEpisode, "", "SameDayStatus,SeparationDate,AdmissionDate"},
    {168, 168, cEpisode, "", cBenefitsAndCharges},
    {169, 169, cEpisode, "", "HospitalType,ProsthesisCharge,TheatreCharge,BundledCharges,OutreachCharge"},
    {170, 170, cEpisode, "", "PrincipalMBSItem,ProcedureCodes"},
    {171, 171, cEpisode, "", "AccommodationCharge, AdmissionDate, SeparationDate, TotalLeaveDays"},
    {172, 172, cEpisode, "", "ICUDays"},
    {173, 173, cEpisode, "", cBenefitsAndCharges},
    {174, 174, cEpisode, "", ""},
    {175, 175, cMedical, "MBSItem", "MBSDate"},
    {176, 176, cMedical, "MBSCharge", "MBSBenefit"},
    {177, 177, cMedical, "MBSBenefit", "MBSItem,MBSDate"},
    {178, 178, cMedical, "InsurerBenefit", "MBSCharge,MBSBenefit"},
    {179, 179, cMedical, "MBSDate", ""},
    {180, 180, cMedical, "MBSFee", "MBSItem,MBSDate"},
    {181, 181, cMedical, "", ""},
    {182, 182, cProsthetic, "ProstheticItem", ""},
    {183, 183, cProsthetic, "NumberOfItems", ""},
    {184, 184, cProsthetic, "TotalCharge", "ProstheticItem"},
    {185, 185, cProsthetic, "TotalBenefit", ""},
    {186, 186, cProsthetic, "", ""},
    {187, 187, cSnap, "", ""},
    {188, 188, cSnap, "ImpairmentCode", ""},
    {189, 189, cSnap, "RehabPlanDate", ""},
    {190, 191, cEpisode, "", ""},
    {192, 193, cMedical, "", ""},
    {194, 195, cEpisode, "", ""},
    {196, 196, cProsthetic, "", ""},
    {197, 197, cSnap, "", ""},
    {198, 198, cTrailer, "", ""},
    {199, 199, cTrailer, "EpisodeCount", ""},
    {200, 200, cTrailer, "MedicalCount", ""},
    {201, 201, cTrailer, "ProstheticCount", ""},
    {202, 202, cTrailer, "SnapCount", ""},
    {203, 203, "File Trailer", "", ""},
    {204, 221, cSnap, "AdmissionFIM", ""},
    {222, 239, cSnap, "DischargeFIM", ""},
    {240, 240, cSnap, "ANSNAPClass", ""},
    {241, 241, cSnap, "SNAPVersion", ""},
    {242, 242, cSnap, "DischargePlanDate", ""},
};

// The rules of the table in rule-set order: record, target and prerequisites of each rule 1 to 242, the
// further occurrences of a repeated field flagged as generated, and the second pass of rules 191 and 192.
TEST(FDRulesTable, RowsExpandToTheCatalogueInOrder) {
    TRawDataCollectionValdrix& Collection = FD();
    // The table's scripts end with their last statement, not with a line break.
    TXMLDataset& Table = *Collection.EditRules;
    int RowCount = 0;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        const std::string Script = Table.FieldByName("Script").AsString();
        ASSERT_FALSE(Script.empty());
        EXPECT_NE(Script.back(), '\n') << Script;
        EXPECT_NE(Script.back(), '\r') << Script;
        ++RowCount;
    }
    EXPECT_EQ(RowCount, 103);
    const TRulesScript Rules(Collection.EditRules.get(), Collection);
    ASSERT_EQ(Rules.GetCount(), 242);
    int Expected = 1;
    for (const TRuleStretch& Stretch : cCatalogue) {
        ASSERT_EQ(Stretch.From, Expected);
        for (int N = Stretch.From; N <= Stretch.To; ++N, ++Expected) {
            const TRule& Rule = *Rules.GetItem(N - 1);
            SCOPED_TRACE("rule " + std::to_string(N));
            const bool Repeated = Stretch.Field[0] != '\0' && Stretch.To > Stretch.From;
            const int Occurrence = N - Stretch.From + 1;
            EXPECT_EQ(Rule.GetTargetRecord(), Stretch.Record);
            EXPECT_EQ(Rule.GetTargetFields(),
                      std::string(Stretch.Field) +
                          (Repeated && Occurrence > 1 ? std::to_string(Occurrence) : std::string()));
            TStringList Prerequisites;
            Prerequisites.SetCommaText(Stretch.Prerequisites);
            EXPECT_EQ(Rule.PrerequisiteFields.Lines(), Prerequisites.Lines());
            EXPECT_EQ(Rule.GetRunOrderMajor(), N == 191 || N == 192 ? 2 : 0);
            EXPECT_EQ(Rule.GetRunOrderMinor(), 0);
            EXPECT_EQ(Rule.GetGeneratedRule(), Repeated && Occurrence > 1);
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
    }
    EXPECT_EQ(Expected, 243);
    ASSERT_EQ(Rules.GetRunningOrdersCount(), 2);
    EXPECT_EQ(Rules.GetRunningOrder(0), 0);
    EXPECT_EQ(Rules.GetRunningOrder(1), 2);
    // Further occurrences read their own field and the other fields unchanged.
    EXPECT_NE(Text(*Rules.GetItem(42)).find("CurrentRecord.SecondaryMBSItem9,"), std::string::npos);
    EXPECT_NE(Text(*Rules.GetItem(42)).find("CurrentRecord.AdmissionDate"), std::string::npos);
    EXPECT_NE(Text(*Rules.GetItem(94)).find("Copy(CurrentRecord.AdditionalDiagnosis49,2,5)"),
              std::string::npos);
    EXPECT_NE(Text(*Rules.GetItem(94)).find("CurrentRecord.PrincipalDiagnosis"), std::string::npos);
    EXPECT_NE(Text(*Rules.GetItem(144)).find("CurrentRecord.ProcedureCodes50,"), std::string::npos);
    EXPECT_NE(Text(*Rules.GetItem(238)).find("CurrentRecord.DischargeFIM18,"), std::string::npos);
    // Rule 170 reads the first procedure code field, not an occurrence of its own.
    EXPECT_NE(Text(*Rules.GetItem(169)).find("CurrentRecord.ProcedureCodes)"), std::string::npos);
}

// The findings of the rules on the fixture files equal their expected-findings tables.
TEST_P(FDRulesRun, FixturesGiveTheExpectedFindings) {
    for (const char* Name : {"FDRules1to46", "FDRulesLongFileHeader", "FDRulesCodes", "FDRulesEpisode",
                             "FDRulesMedicalProsthetic", "FDRulesSnap", "FDRulesSnap2007",
                             "FDRulesSnapJune2007", "FDRulesLinks", "FDRulesNoEpisodes"}) {
        SCOPED_TRACE(Name);
        const std::vector<TFinding> Found = Validate(cFdRulesFixtures / (std::string(Name) + ".txt"));
        EXPECT_EQ(Describe(Found),
                  Describe(ReadExpected(cFdRulesFixtures / (std::string(Name) + ".expected.csv"))));
    }
}

// The sample file: its planted faults as its README lists them.
TEST_P(FDRulesRun, SampleFileGivesItsPlantedFindings) {
    const std::vector<TFinding> Found = Validate(cRepository / "SampleData" / "BrelmFD1920Sample.txt");
    EXPECT_EQ(Describe(Found),
              Describe(ReadExpected(cRepository / "SampleData" / "BrelmFD1920Sample.expected.csv")));
}

// Without the previous procedure version a code missing from the current version cannot be looked up there:
// the rule raises on that field, and a code of the current version in another field still passes.
TEST_P(FDRulesRun, AMissingPreviousProcedureVersionRaisesOnTheCodesOfNoVersion) {
    const fs::path Copy = RepositoryCopy([](const fs::path& Repo) {
        RemoveRow(Repo / "Brelm" / "BrelmFD1920" / "lookupCodeVersion.xml", "Previous_Procedure");
    });
    std::vector<TFinding> Expected = ReadExpected(cFdRulesFixtures / "FDRulesCodes.expected.csv");
    for (TFinding& F : Expected)
        if (F.Code == "EE049")
            F.Code = "Vdx10";
    // A code of the previous version only is looked up there too.
    Expected.push_back({10, "Episode Record", "ProcedureCodes2", "Vdx10"});
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Describe(Validate(cFdRulesFixtures / "FDRulesCodes.txt", Copy)), Describe(Expected));
}

// The order of a rule's tests shows in what it banks: the SNAP version is looked up whatever the episode
// type, the class only for an overnight record.
TEST_P(FDRulesRun, LookupsAreMadeInTheOrderTheRulesStateThem) {
    const std::vector<std::string> Lines = [] {
        std::vector<std::string> All;
        std::ifstream In(cFdRulesFixtures / "FDRulesSnap.txt");
        for (std::string Line; std::getline(In, Line);)
            All.push_back(Line);
        return All;
    }();
    // File Header, Insurer Header, one episode, one AN-SNAP record (same-day or overnight), the trailers.
    auto Write = [&](const std::string& Snap) {
        const fs::path File = Folder / "snap.txt";
        std::ofstream(File) << Lines[0] << "\n"
                            << Lines[1] << "\n"
                            << Lines[2] << "\n"
                            << Snap << "\n"
                            << "IT0000001000000000000000000001\nFT\n";
        return File;
    };
    const std::string SameDay = Lines[5];
    const std::string Overnight = Lines[4];
    const std::string Missing = "One or more lookup tables were not found.";
    const std::vector<TFinding> None;

    EXPECT_EQ(Describe(Validate(Write(SameDay))), Describe(None));
    EXPECT_TRUE(Notices().empty()) << Out;

    const fs::path NoVersions =
        RepositoryCopy([](const fs::path& Repo) { fs::remove(Repo / "Shared" / "lookupSNAPVersion.xml"); });
    EXPECT_EQ(Describe(Validate(Write(SameDay), NoVersions)), Describe(None));
    EXPECT_EQ(Notices(), std::vector<std::string>{Missing}) << Out;

    const fs::path NoClasses = RepositoryCopy(
        [](const fs::path& Repo) { fs::remove(Repo / "Shared" / "lookupANSNAPClass_04.xml"); });
    EXPECT_EQ(Describe(Validate(Write(SameDay), NoClasses)), Describe(None));
    EXPECT_TRUE(Notices().empty()) << Out;
    EXPECT_EQ(Describe(Validate(Write(Overnight), NoClasses)),
              Describe({{4, "AN-SNAP Record", "ANSNAPClass", "AE008"}}));
    EXPECT_EQ(Notices(), std::vector<std::string>{Missing}) << Out;
}

//! Line Number (from 1) of the fixture file Name.
std::string FixtureLine(const std::string& Name, int Number) {
    std::ifstream In(cFdRulesFixtures / (Name + ".txt"));
    std::string Line;
    for (int I = 0; I < Number && std::getline(In, Line); ++I) {
    }
    return Line;
}

// Broken metadata in a copy of the repository: the rules fail as their texts make them fail.
TEST_P(FDRulesRun, BrokenTablesMakeTheRulesFailAsTheirTextsSay) {
    // Without the previous diagnosis version, a diagnosis missing from the current version raises.
    const fs::path NoPrevious = RepositoryCopy([](const fs::path& Repo) {
        RemoveRow(Repo / "Brelm" / "BrelmFD1920" / "lookupCodeVersion.xml", "Previous_Diagnosis");
    });
    std::vector<TFinding> Expected = ReadExpected(cFdRulesFixtures / "FDRulesCodes.expected.csv");
    for (TFinding& F : Expected)
        if (F.Code == "EE048" || F.Code == "EW047.3")
            F.Code = "Vdx10";
    Expected.push_back({4, "Episode Record", "AdditionalDiagnosis2", "Vdx10"});
    Expected.push_back({9, "Episode Record", "AdditionalDiagnosis", "Vdx10"});
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Describe(Validate(cFdRulesFixtures / "FDRulesCodes.txt", NoPrevious)), Describe(Expected));

    // One episode with a procedure code of no version and one of version 11, one prosthesis of a gap product.
    const fs::path File = Folder / "broken.txt";
    std::ofstream(File) << FixtureLine("FDRulesCodes", 1) << "\n"
                        << FixtureLine("FDRulesCodes", 2) << "\n"
                        << FixtureLine("FDRulesCodes", 11) << "\n"
                        << "PRFDR201911000009     CA149001000900000000700000\n"
                        << "IT0000001000000000000010000000\nFT\n";
    EXPECT_EQ(Describe(Validate(File)), Describe({{3, "Episode Record", "", "Vdx9"},
                                                  {3, "Episode Record", "ProcedureCodes", "EE049"}}));

    // Without lookupCodeVersion every versioned name is the bare prefix, a table that does not exist.
    const fs::path NoVersions = RepositoryCopy(
        [](const fs::path& Repo) { fs::remove(Repo / "Brelm" / "BrelmFD1920" / "lookupCodeVersion.xml"); });
    EXPECT_EQ(Describe(Validate(File, NoVersions)),
              Describe({{3, "Episode Record", "", "Vdx9"},
                        {3, "Episode Record", "PostCode", "EE030"},
                        {3, "Episode Record", "PrincipalDiagnosis", "EE047.0"},
                        {3, "Episode Record", "ProcedureCodes", "EE049"},
                        {3, "Episode Record", "ProcedureCodes2", "EE049"}}));
    EXPECT_EQ(Notices(), std::vector<std::string>{"One or more lookup tables were not found."}) << Out;

    // Without the fee schedule the fee read gives an empty text, which the rules walk as rows.
    const fs::path NoFees =
        RepositoryCopy([](const fs::path& Repo) { fs::remove(Repo / "Shared" / "lookupProsFees.xml"); });
    EXPECT_EQ(Describe(Validate(File, NoFees)), Describe({{3, "Episode Record", "", "Vdx9"},
                                                          {3, "Episode Record", "ProcedureCodes", "EE049"},
                                                          {4, "Prosthetic Record", "TotalBenefit", "Vdx10"},
                                                          {4, "Prosthetic Record", "TotalCharge", "Vdx10"}}));

    // A gap level without its lower limit: the benefit's lower bound is Null and does not round.
    const fs::path NoMinimum = RepositoryCopy([](const fs::path& Repo) {
        const fs::path Fees = Repo / "Shared" / "lookupProsFees.xml";
        std::string Table = TValidateToolRun::ReadFile(Fees);
        const std::string Level = "<MinBenefit>\n          6850.00\n        </MinBenefit>";
        ASSERT_NE(Table.find(Level), std::string::npos);
        Table.replace(Table.find(Level), Level.size(), "<MinBenefit>\n        </MinBenefit>");
        std::ofstream(Fees, std::ios::binary | std::ios::trunc) << Table;
    });
    EXPECT_EQ(Describe(Validate(File, NoMinimum)),
              Describe({{3, "Episode Record", "", "Vdx9"},
                        {3, "Episode Record", "ProcedureCodes", "EE049"},
                        {4, "Prosthetic Record", "TotalBenefit", "Vdx10"}}));
}

// The actions records end with after both passes: a Medical record rejected by its episode in the first pass
// loses that action when its own turn comes, and the second pass rejects it by association.
TEST_P(FDRulesRun, LinkedRecordsEndWithTheActionsOfBothPasses) {
    Validate(cFdRulesFixtures / "FDRulesLinks.txt");
    std::vector<std::string> Records;
    std::stringstream Lines(Out);
    for (std::string Line; std::getline(Lines, Line);)
        if (Line.rfind("RECORDS\tEpisode Record", 0) == 0 || Line.rfind("RECORDS\tMedical Record", 0) == 0)
            Records.push_back(Line.substr(8));
    EXPECT_EQ(Records, (std::vector<std::string>{"Episode Record\tGood\t2", "Episode Record\tReject\t3",
                                                 "Episode Record\tRejectByAssociation\t1",
                                                 "Medical Record\tGood\t2", "Medical Record\tReject\t2",
                                                 "Medical Record\tRejectByAssociation\t4"}));
}

// The benchmarks' generator writes files without findings when it seeds no fault.
TEST_P(FDRulesRun, AGeneratedFileWithoutFaultsGivesNoFinding) {
    TRawRecordSpecs Specs;
    Specs.LoadFromFile(cRepository / "Brelm" / "BrelmFD1920" / "BrelmFD1920FileFormat.XML");
    TBrelmFD1920Generator Generator(Specs, 20191101, 0.0, cRepository.string());
    const fs::path File = Folder / "generated.txt";
    EXPECT_GT(Generator.Write(File.string(), 400), 800);
    EXPECT_EQ(Describe(Validate(File)), "");
    EXPECT_TRUE(Notices().empty()) << Out;
}

INSTANTIATE_TEST_SUITE_P(BothForms, FDRulesRun, ::testing::Values(TRulesForm::Scripts, TRulesForm::Package),
                         [](const ::testing::TestParamInfo<TRulesForm>& Info) {
                             return Info.param == TRulesForm::Scripts ? "Scripts" : "Package";
                         });

} // namespace
