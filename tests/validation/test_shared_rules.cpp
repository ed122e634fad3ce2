// Rules that one sample collection carries as copies of another collection's rules: each collection's table
// stands alone, so every copy must equal its original line for line (with the codes a year renamed), and the
// rules without an original are exactly the collection's own.
#include "SampleRecordCases.h"

#include "validation/unitRulesScript.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace samplecases;

namespace {

//! The rule set the program makes of a sample collection's table, made once per collection.
const TRulesScript& RulesOf(const std::string& Code) {
    static std::map<std::string, std::unique_ptr<TRulesScript>> Sets;
    std::unique_ptr<TRulesScript>& Set = Sets[Code];
    if (!Set) {
        TRawDataCollectionValdrix& C = Collection(Code);
        Set = std::make_unique<TRulesScript>(C.EditRules.get(), C);
    }
    return *Set;
}

//! A copied rule: the collection and number of the copy, then of the original.
struct TRuleCopy {
    const char* Collection;
    int Rule;
    const char* OriginalCollection;
    int OriginalRule;
};

const TRuleCopy cCopies[] = {
    {"BrelmHF1920", 1, "BrelmFD1920", 1},     {"BrelmHF1920", 144, "BrelmFD1920", 169},
    {"BrelmHF1920", 146, "BrelmFD1920", 171}, {"BrelmHF1920", 149, "BrelmFD1920", 174},
    {"BrelmHF1920", 151, "BrelmFD1920", 187},
};

using TRenames = std::vector<std::pair<std::string, std::string>>;

//! The FD 2019-20 rule that FD 2017-18 rule N copies; 0 for a rule of its own.
int FD1920RuleOf(int N) {
    if (N <= 5)
        return N;
    if (N <= 20)
        return N % 2 == 1 ? N : 0;
    if (N == 21)
        return 23;
    if (N == 22)
        return 0;
    if (N <= 151)
        return N + 2;
    if (N == 152)
        return 155;
    if (N == 154)
        return 157;
    if (N == 153 || N == 155)
        return 0;
    return N + 3;
}

//! A collection whose rules copy another's: which rule each copies (0: its own), the codes some copies
//! rename, and the rules that are its own.
struct TCopies {
    const char* Code;
    const char* Source;
    std::function<int(int)> SourceRule;
    std::map<int, TRenames> Renames;
    std::vector<int> Own;
};

std::vector<int> Range(int From, int To) {
    std::vector<int> Result;
    for (int N = From; N <= To; ++N)
        Result.push_back(N);
    return Result;
}

} // namespace

TEST(SharedRules, EveryCopyEqualsItsOriginal) {
    for (const TRuleCopy& Copy : cCopies) {
        const std::string Name = std::string(Copy.Collection) + " rule " + std::to_string(Copy.Rule) +
                                 " copies " + Copy.OriginalCollection + " rule " +
                                 std::to_string(Copy.OriginalRule) + ": change both together";
        SCOPED_TRACE(Name);
        const TRulesScript& Copies = RulesOf(Copy.Collection);
        const TRulesScript& Originals = RulesOf(Copy.OriginalCollection);
        ASSERT_LE(Copy.Rule, Copies.GetCount());
        ASSERT_LE(Copy.OriginalRule, Originals.GetCount());
        const TRule& A = *Copies.GetItem(Copy.Rule - 1);
        const TRule& B = *Originals.GetItem(Copy.OriginalRule - 1);
        EXPECT_EQ(A.GetRuleLines(), B.GetRuleLines());
        EXPECT_EQ(A.GetTargetRecord(), B.GetTargetRecord());
        EXPECT_EQ(A.GetTargetFields(), B.GetTargetFields());
        EXPECT_EQ(A.PrerequisiteFields.CommaText(), B.PrerequisiteFields.CommaText());
        EXPECT_EQ(A.GetRunOrderMajor(), B.GetRunOrderMajor());
        EXPECT_EQ(A.GetRunOrderMinor(), B.GetRunOrderMinor());
    }
}

// Every copy equals its original in lines, target record, target fields, prerequisites and run orders; a
// failure names the copy that must follow its original.
TEST(RuleCopies, EveryCopyEqualsItsOriginalAndTheRestAreTheCollectionsOwn) {
    const TCopies Collections[] = {
        {"BrelmFD1718",
         "BrelmFD1920",
         FD1920RuleOf,
         {{160, {{"EE079.0", "EE079"}, {"EE079.1", "EW079"}}},
          {182, {{"PE006.1", "PW006.1"}, {"PW006.1", "PW006.2"}, {"PW006.2", "PW006.3"}}}},
         {6, 8, 10, 12, 14, 16, 18, 20, 22, 153, 155}},
        {"BrelmHF1819",
         "BrelmHF1920",
         [](int N) { return N == 1 ? 1 : N + 1; },
         {{135, {{"EE061.0", "EE061"}, {"EE061.1", "EW061"}}}},
         {}},
        {"Brelm2FD1920", "BrelmFD1920", [](int N) { return N <= 2 ? N : 0; }, {}, Range(3, 13)},
        {"Gantrel1718", "BrelmHF1920", [](int N) { return N == 1 ? 1 : 0; }, {}, Range(2, 13)},
    };
    for (const TCopies& C : Collections) {
        SCOPED_TRACE(C.Code);
        const TRulesScript& Rules = RulesOf(C.Code);
        const TRulesScript& Sources = RulesOf(C.Source);
        std::vector<int> Own;
        for (int N = 1; N <= Rules.GetCount(); ++N) {
            const int M = C.SourceRule(N);
            if (M == 0) {
                Own.push_back(N);
                continue;
            }
            ASSERT_LE(M, Sources.GetCount());
            const auto Renames = C.Renames.find(N);
            EXPECT_EQ(SameRule(*Rules.GetItem(N - 1), *Sources.GetItem(M - 1),
                               Renames == C.Renames.end() ? TRenames{} : Renames->second),
                      "")
                << C.Code << " rule " << N << " copies " << C.Source << " rule " << M
                << ": change both together";
        }
        EXPECT_EQ(Own, C.Own);
    }
    EXPECT_EQ(RulesOf("BrelmFD1718").GetCount(), 239);
    EXPECT_EQ(RulesOf("BrelmHF1819").GetCount(), 194);
    EXPECT_EQ(RulesOf("BrelmHF1819").GetRunningOrdersCount(), 1);
}

// The FD 2017-18 rules of its own: their targets and prerequisites, all in the first pass.
TEST(RuleCopies, FD1718OwnRulesHaveTheirTargetsAndPrerequisites) {
    const std::pair<int, std::pair<const char*, const char*>> Own[] = {
        {6, {"AccommodationBenefit", "BundledBenefits"}},
        {8, {"TheatreBenefit", "BundledBenefits"}},
        {10, {"LabourWardBenefit", "BundledBenefits"}},
        {12, {"ICUBenefit", "BundledBenefits"}},
        {14, {"ProsthesisBenefit", "BundledBenefits"}},
        {16, {"PharmacyBenefit", "BundledBenefits"}},
        {18, {"BundledBenefits", ""}},
        {20, {"OtherBenefits", ""}},
        {22, {"TotalBenefits", ""}},
        {153, {"SCNBenefit", ""}},
        {155, {"CCUBenefit", ""}},
    };
    const TRulesScript& Rules = RulesOf("BrelmFD1718");
    for (const auto& [N, Target] : Own) {
        SCOPED_TRACE("rule " + std::to_string(N));
        const TRule& Rule = *Rules.GetItem(N - 1);
        EXPECT_EQ(Rule.GetTargetRecord(), "Episode Record");
        EXPECT_EQ(Rule.GetTargetFields(), Target.first);
        EXPECT_EQ(Rule.PrerequisiteFields.CommaText(), Target.second);
        EXPECT_EQ(Rule.GetRunOrderMajor(), 0);
        EXPECT_EQ(Rule.GetRunOrderMinor(), 0);
    }
    // Rule 8 is the model of the benefit rules, line for line.
    EXPECT_EQ(Rules.GetItem(7)->GetRuleLines(),
              (std::vector<std::string>{"If NOT UtilsLibrary.IsBlank(CurrentRecord.TheatreBenefit) then",
                                        "  If NOT UtilsLibrary.IsInteger(CurrentRecord.TheatreBenefit) then",
                                        "  begin", "     if CurrentRecord.HospitalType = '1' then",
                                        "        ValidateLog.LogException('EW010')", "     else",
                                        "        ValidateLog.LogException('EE010');", "  End;"}));
}
