// Tests of the FD 2017-18 collection's rules of its own making: its two passes, and the prosthetic benefit
// rule with this year's codes over the 2017-18 fee levels, with the rules run as scripts and as the compiled
// package.
#include "SampleRecordCases.h"

#include "validation/unitRulesScript.h"

using namespace samplecases;

namespace {

const char* const cFd1718Code = "BrelmFD1718";

//! The lines of the collection's sample file.
std::vector<std::string> SampleLines() {
    std::ifstream In(cRepository / "SampleData" / "BrelmFD1718Sample.txt", std::ios::binary);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);)
        Lines.push_back(Line);
    return Lines;
}

} // namespace

// 239 rules in two passes: the first with every rule but 188 (Episode Record) and 189 (Medical Record), which
// reject the records associated with a rejected one once every record has been checked.
TEST(FD1718RuleSet, TwoPassesWithTheAssociationRulesAloneInTheSecond) {
    TRawDataCollectionValdrix& Collection = samplecases::Collection(cFd1718Code);
    const TRulesScript Rules(Collection.EditRules.get(), Collection);
    ASSERT_EQ(Rules.GetCount(), 239);
    ASSERT_EQ(Rules.GetRunningOrdersCount(), 2);
    EXPECT_EQ(Rules.GetRunningOrder(0), 0);
    EXPECT_EQ(Rules.GetRunningOrder(1), 2);
    std::vector<int> Second;
    for (int I = 0; I < Rules.GetCount(); ++I)
        if (Rules.GetItem(I)->GetRunOrderMajor() == 2)
            Second.push_back(I + 1);
    EXPECT_EQ(Second, (std::vector<int>{188, 189}));
    EXPECT_EQ(Rules.GetItem(187)->GetTargetRecord(), "Episode Record");
    EXPECT_EQ(Rules.GetItem(188)->GetTargetRecord(), "Medical Record");
}

class FD1718RulesRun : public ::testing::TestWithParam<TRulesForm>, protected TValidateToolRun {};

// The prosthetic benefit rule (182) on records of episodes of November 2017. The fee levels of 2017-18: OR201
// no-gap (2850.00), CA149 gap (10.00 to 20.00), CA182 both a no-gap (460.00) and a gap level (100.00 to
// 200.00); CA285 has none. Each row holds every finding of its Prosthetic Record.
TEST_P(FD1718RulesRun, ProstheticBenefitCasesGiveThisYearsCodes) {
    const std::vector<std::string> Sample = SampleLines();
    const TRawRecordSpec& Episode = RecordSpec(cFd1718Code, "Episode Record");
    const TRawRecordSpec& Prosthetic = RecordSpec(cFd1718Code, "Prosthetic Record");
    // The sample's first episode without its planted fault (hospital type 2), the same episode as a public
    // hospital's, and its prosthetic record with the benefit equal to the charge.
    const std::string Private = WithValues(Episode, Sample[2], {{"AccommodationBenefit", "000384000"}});
    const std::string Public =
        WithValues(Episode, Private, {{"LinkID", "BRM201711000091"}, {"HospitalType", "1"}});
    const std::string Baseline = WithValues(Prosthetic, Sample[6], {{"TotalBenefit", "000285000"}});
    const TFieldPairs NoEpisode = {{"LinkID", "BRM201711000099"}};
    const std::string Orphan = "ProstheticItem:Vdx9 TotalCharge:Vdx9 rec:RE007";
    struct {
        const char* Title;
        TFieldPairs Changes;
        std::string Expected;
    } const Cases[] = {
        {"baseline", {}, ""},
        {"no benefit, private hospital", {{"TotalBenefit", "000000000"}}, "TotalBenefit:PE006.0"},
        {"no benefit, public hospital",
         {{"LinkID", "BRM201711000091"}, {"TotalBenefit", "000000000"}},
         "TotalBenefit:PW006.0"},
        {"benefit 5 above the charge",
         {{"ProstheticItem", "CA285"}, {"TotalCharge", "000001000"}, {"TotalBenefit", "000001005"}},
         ""},
        {"benefit 6 above the charge",
         {{"ProstheticItem", "CA285"}, {"TotalCharge", "000001000"}, {"TotalBenefit", "000001006"}},
         "TotalBenefit:PW006.1"},
        {"benefit above the charge, public hospital",
         {{"LinkID", "BRM201711000091"},
          {"ProstheticItem", "CA285"},
          {"TotalCharge", "000001000"},
          {"TotalBenefit", "000001006"}},
         "TotalBenefit:PW006.1"},
        {"gap level, lowest benefit",
         {{"ProstheticItem", "CA149"},
          {"NumberOfItems", "002"},
          {"TotalCharge", "000004000"},
          {"TotalBenefit", "000001995"}},
         ""},
        {"gap level, highest benefit",
         {{"ProstheticItem", "CA149"},
          {"NumberOfItems", "002"},
          {"TotalCharge", "000004000"},
          {"TotalBenefit", "000004005"}},
         ""},
        {"gap level missed",
         {{"ProstheticItem", "CA149"},
          {"NumberOfItems", "002"},
          {"TotalCharge", "000004000"},
          {"TotalBenefit", "000001994"}},
         "TotalBenefit:PW006.3"},
        {"no-gap level within 5 of the charge",
         {{"TotalCharge", "000270000"}, {"TotalBenefit", "000269995"}},
         ""},
        {"no-gap level missed",
         {{"TotalCharge", "000270000"}, {"TotalBenefit", "000269994"}},
         "TotalBenefit:PW006.2"},
        {"no-gap and gap levels missed",
         {{"ProstheticItem", "CA182"}, {"TotalCharge", "000046000"}, {"TotalBenefit", "000030000"}},
         "TotalBenefit:PW006.2 TotalBenefit:PW006.3"},
        {"no episode, no benefit",
         {{"LinkID", "BRM201711000099"}, {"TotalBenefit", "000000000"}},
         Orphan + " TotalBenefit:PE006.0"},
        {"no episode", NoEpisode, Orphan + " TotalBenefit:Vdx9"},
        // The charge is converted without a test of its own: a charge that is no number raises.
        {"charge not a number", {{"TotalCharge", "x"}}, "TotalBenefit:raise TotalCharge:PE005.0"},
    };
    std::vector<std::string> Lines = {Sample[0], Sample[1], Private, Public};
    for (const auto& Case : Cases)
        Lines.push_back(WithValues(Prosthetic, Baseline, Case.Changes));
    const TLineFindings Found = Validate(*this, cFd1718Code, GetParam(), Lines);
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const auto Line = Found.find(static_cast<int>(I) + 5);
        EXPECT_EQ(Line == Found.end() ? "" : Line->second, Expected(Cases[I].Expected, GetParam()))
            << Cases[I].Title;
    }
}

// With no Episode Record in the file the episode's hospital type reads as False, which is not '1', and
// reading the episode's dates from it raises.
TEST_P(FD1718RulesRun, WithoutEpisodesTheBenefitRuleTakesThePrivateCodeOrRaises) {
    const std::vector<std::string> Sample = SampleLines();
    const TRawRecordSpec& Prosthetic = RecordSpec(cFd1718Code, "Prosthetic Record");
    const std::string Baseline = WithValues(Prosthetic, Sample[6], {{"TotalBenefit", "000285000"}});
    const TLineFindings Found = Validate(
        *this, cFd1718Code, GetParam(),
        {Sample[0], Sample[1], WithValues(Prosthetic, Baseline, {{"TotalBenefit", "000000000"}}), Baseline});
    // The prosthetic item rule reads the episode's dates as well; the record has no episode (RE007).
    const std::string Others = "ProstheticItem:raise TotalCharge:Vdx9 rec:RE007 ";
    EXPECT_EQ(Found.count(3) ? Found.at(3) : "", Expected(Others + "TotalBenefit:PE006.0", GetParam()));
    EXPECT_EQ(Found.count(4) ? Found.at(4) : "", Expected(Others + "TotalBenefit:raise", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(BothForms, FD1718RulesRun,
                         ::testing::Values(TRulesForm::Scripts, TRulesForm::Package), FormName);
