// Tests of the validator: passes, prerequisite order, exceptions as findings, the critical limit, cancel,
// record actions over the passes and both ways of running the identification pass.

#include "test_validator_support.h"

#include "validation/unitValidate.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

using namespace valtest;

namespace {

bool Contains(const std::vector<std::string>& Items, const std::string& Item) {
    return std::find(Items.begin(), Items.end(), Item) != Items.end();
}

int CountOf(const std::vector<std::string>& Items, const std::string& Prefix) {
    return static_cast<int>(std::count_if(
        Items.begin(), Items.end(), [&](const std::string& Item) { return Item.rfind(Prefix, 0) == 0; }));
}

std::string KeyOf(TTestRule& Rule) {
    return Rule.GetCurrentDataset()->FieldByName("Key").AsString();
}

} // namespace

// The validator's rules by record type answer every field and record-level query as the rule set does:
// names ignoring case, passes by index (out of range: none), run order within a pass with ties in set order.
TEST(TRulesByRecordTest, AnswersTheRuleSetsQueries) {
    TRules Rules;
    const struct {
        const char* Record;
        const char* Field;
        int Major;
        int Minor;
    } Made[] = {{"Item", "A", 5, 2}, {"ITEM", "a", 5, 1}, {"Item", "", 2, 1},  {"Head", "Key", 2, 3},
                {"item", "A", 5, 1}, {"", "", 5, 1},      {"Item", "B", 2, 1}, {"HEAD", "", 5, 0},
                {"Item", "", 5, 1},  {"Item", "a", 2, 0}};
    for (const auto& Recipe : Made) {
        auto Rule = std::make_unique<TTestRule>();
        Rule->SetTargetRecord(Recipe.Record);
        Rule->SetTargetFields(Recipe.Field);
        Rule->SetRunOrderMajor(Recipe.Major);
        Rule->SetRunOrderMinor(Recipe.Minor);
        Rules.AddRule(std::move(Rule));
    }
    const TRulesByRecord ByRecord(Rules);
    for (const char* Record : {"Item", "item", "Head", "Ghost", ""})
        for (const int Pass : {-1, 0, 1, 2, -2}) {
            SCOPED_TRACE(std::string(Record) + " pass " + std::to_string(Pass));
            EXPECT_EQ(ByRecord.GetRecordOnlyRulesList(Record, Pass),
                      Rules.GetRecordOnlyRulesList(Record, Pass));
            for (const char* Field : {"A", "b", "Key", "", "C"})
                EXPECT_EQ(ByRecord.GetFieldRulesList(Record, Field, Pass),
                          Rules.GetFieldRulesList(Record, Field, Pass))
                    << Field;
        }
}

TEST_F(TValidatorTest, PassesFollowRunningOrdersAndFieldsTheirPrerequisites) {
    // Running order 5 appears first, so it is pass 1; A needs B, B needs C, all after C and D in the file
    // format.
    Recipes = {{"Item", "A", 5, 1, "B", Note("A5")}, {"Item", "B", 5, 1, "C", Note("B5")},
               {"Item", "A", 2, 1, "", Note("A2")},  {"Item", "D", 2, 1, "", Note("D2")},
               {"Item", "", 5, 1, "", Note("R5")},   {"", "", 2, 1, "", Note("F2")}};
    TValidatedDataFileOwner File = Validate("val.txt");

    const std::vector<std::string> Expected = {"B5:2", "A5:2", "R5:2", "R5:3", "B5:5", "A5:5", "R5:5",
                                               "A2:2", "D2:2", "A2:3", "D2:3", "A2:5", "D2:5", "F2:6"};
    EXPECT_EQ(Trace, Expected);
    // C has no rule: its built-in check runs in pass 1 only; where C failed, B and then A are skipped.
    EXPECT_EQ(Findings(*File), (std::vector<std::string>{"3 Item C Vdx2", "3 Item B Vdx9", "3 Item A Vdx9"}));
    EXPECT_TRUE(Contains(Commands, "@NewTitle=Validating (Pass 1 of 2)"));
    EXPECT_TRUE(Contains(Commands, "@NewTitle=Validating (Pass 2 of 2)"));
    EXPECT_TRUE(File->Validated);
}

TEST_F(TValidatorTest, OnePassWithoutRulesChecksEveryFieldOnce) {
    TValidatedDataFileOwner File = Validate("val.txt");
    EXPECT_TRUE(Contains(Commands, "@NewTitle=Validating ..."));
    EXPECT_EQ(Findings(*File), std::vector<std::string>{"3 Item C Vdx2"});
    EXPECT_EQ(CountOf(Commands, "@IncAction="), 6);
    EXPECT_EQ(Actions(*File),
              (std::map<int, std::string>{
                  {1, "Good"}, {2, "Good"}, {3, "Identify"}, {4, "Good"}, {5, "Good"}, {6, "Good"}}));
}

// A value of blanks and control characters is blank to the built-in checks: a field that may be blank passes
// it, a mandatory one fails it, and a value with one visible character among them is checked, also when the
// fields around it in the line are blank; the run with the processing log closed finds what the general path
// finds with it open.
TEST_F(TValidatorTest, ValuesOfBlanksAndControlCharactersAreBlankToTheBuiltInChecks) {
    const std::vector<std::string> Closed = Findings(*Validate("blanks.txt"));
    StartLog();
    const std::vector<std::string> Open = Findings(*Validate("blanks.txt"));
    EXPECT_EQ(Closed, Open);
    EXPECT_EQ(Closed, (std::vector<std::string>{"3 Item Key Vdx1", "4 Item C Vdx2", "7 Item D Vdx2"}));
}

TEST_F(TValidatorTest, ExceptionsOfChecksAndRulesBecomeFindingsAndValidationGoesOn) {
    const auto Throw = [](TTestRule&) { throw EConvertError("  bad value  "); };
    Recipes = {{"Item", "A", 0, 1, "", Throw}, {"Item", "B", 0, 1, "", Note("B")},
               {"Item", "", 0, 1, "", Throw},  {"Item", "", 0, 2, "", Note("R2")},
               {"", "", 0, 1, "", Throw},      {"", "", 0, 2, "", Note("F2")}};
    StartLog();
    TValidatedDataFileOwner File = Validate("val.txt");

    const std::vector<std::string> Found = Findings(*File);
    EXPECT_EQ(CountOf(Found, "2 Item A Vdx10"), 1);
    EXPECT_EQ(CountOf(Found, "2 Item  Vdx11"), 1);
    EXPECT_EQ(CountOf(Found, "5 Item  Vdx11"), 1);
    EXPECT_EQ(std::count_if(Found.begin(), Found.end(),
                            [](const std::string& Row) { return Row.find("Vdx12") != std::string::npos; }),
              1);
    EXPECT_EQ(Trace, (std::vector<std::string>{"B:2", "R2:2", "B:3", "R2:3", "B:5", "R2:5", "F2:6"}));
    const std::string Log = LogText();
    EXPECT_NE(Log.find("*Software exception occur while validating field.*: \"bad value\""),
              std::string::npos);
    EXPECT_NE(Log.find("occured while validating the following record: \"Item\""), std::string::npos);
}

TEST_F(TValidatorTest, CriticalLimitStopsRightAfterTheRecordThatReachedIt) {
    PerformanceOptions().SetCriticalExceptionLimit(2);
    Recipes = {{"Item", "A", 0, 1, "", Note("A", [](TTestRule& Rule) { Rule.Log().LogException("R01"); })},
               {"", "", 0, 1, "", Note("F")}};
    TValidatedDataFileOwner File = Validate("val.txt");
    EXPECT_EQ(Trace, (std::vector<std::string>{"A:2", "A:3"}));
    EXPECT_EQ(Findings(*File), (std::vector<std::string>{"2 Item A R01", "3 Item A R01", "3 Item C Vdx2"}));
    EXPECT_TRUE(File->CriticalLimitReached);
    EXPECT_TRUE(File->Validated);
}

TEST_F(TValidatorTest, ALimitOfZeroMeansNoLimit) {
    PerformanceOptions().SetCriticalExceptionLimit(0);
    Recipes = {{"Item", "A", 0, 1, "", [](TTestRule& Rule) { Rule.Log().LogException("R01"); }}};
    TValidatedDataFileOwner File = Validate("val.txt");
    EXPECT_EQ(Findings(*File).size(), 4u);
    EXPECT_FALSE(File->CriticalLimitReached);
}

TEST_F(TValidatorTest, CancelStopsTheVisitAndTheRunCompletesWithWhatItHas) {
    int Increments = 0;
    OnCommand = [&](const std::string& Message) {
        if (Message.rfind("@IncAction=", 0) == 0 && ++Increments == 2)
            ProgressStatus.Cancel();
    };
    Recipes = {{"Item", "A", 0, 1, "", Note("A")}, {"", "", 0, 1, "", Note("F")}};
    StartLog();
    TValidatedDataFileOwner File = Validate("val.txt");
    // The two head records were validated; no item record and no whole-file rule ran.
    EXPECT_TRUE(Trace.empty());
    EXPECT_TRUE(File->Validated);
    EXPECT_NE(LogText().find("Operation cancelled by user"), std::string::npos);
}

TEST_F(TValidatorTest, ARejectOfAnotherRecordTypeInPassOneIsNotOverwritten) {
    // Each head rejects the items of its key before they are validated; their own checks find nothing.
    Recipes = {{"Head", "", 0, 1, "",
                [](TTestRule& Rule) { Rule.Log().RejectAllRecords("Item", "R01", KeyOf(Rule)); }}};
    TValidatedDataFileOwner File = Validate("val.txt");
    const std::map<int, std::string> Stored = Actions(*File);
    EXPECT_EQ(Stored.at(2), "Reject");
    EXPECT_EQ(Stored.at(3), "Reject");
    EXPECT_EQ(Stored.at(5), "Good");
    EXPECT_TRUE(Contains(Commands, "@IncAction=2"));
}

TEST_F(TValidatorTest, ALaterPassOnlyEverWorsensARecordAndAnnouncesIt) {
    Recipes = {{"Item", "A", 1, 1, "", {}}, {"Item", "B", 2, 1, "", [](TTestRule& Rule) {
                                                 if (KeyOf(Rule) == "003")
                                                     Rule.Log().LogException("R01");
                                                 if (KeyOf(Rule) == "002")
                                                     Rule.Log().LogException("N01");
                                             }}};
    TValidatedDataFileOwner File = Validate("val.txt");
    const std::map<int, std::string> Stored = Actions(*File);
    EXPECT_EQ(Stored.at(5), "Reject");
    // Line 3 is "Identify" after pass 1; a non-critical finding is not worse, so nothing changes.
    EXPECT_EQ(Stored.at(3), "Identify");
    EXPECT_EQ(CountOf(Commands, "@DecAction="), 1);
    const auto Dec = std::find(Commands.begin(), Commands.end(), "@DecAction=0");
    ASSERT_NE(Dec, Commands.end());
    ASSERT_NE(Dec + 1, Commands.end());
    EXPECT_EQ(*(Dec + 1), "@IncAction=2");
}

TEST_F(TValidatorTest, CyclicPrerequisitesAreReportedAndBothRulesStillRun) {
    Recipes = {{"Item", "A", 0, 1, "B", Note("A")}, {"Item", "B", 0, 1, "A", Note("B")}};
    StartLog();
    TValidatedDataFileOwner File = Validate("val.txt");
    EXPECT_EQ(CountOf(Trace, "A:"), 3);
    EXPECT_EQ(CountOf(Trace, "B:"), 3);
    EXPECT_TRUE(Banked(TValidator::cstrCYCLIC_MESSAGE));
    EXPECT_NE(LogText().find("Cyclic prerequisite dependency between"), std::string::npos);
}

TEST_F(TValidatorTest, RulesThatNeverRanAreListedUnlessTheirRecordTypeHasNoRecords) {
    Recipes = {{"Item", "A", 0, 1, "", {}}, {"Head", "Key", 0, 1, "", {}}, {"Ghost", "", 0, 1, "", {}}};
    StartLog();
    TValidatedDataFileOwner File = Validate("items.txt");
    const std::string Log = LogText();
    EXPECT_TRUE(Banked(TValidator::cstrRULES_NOT_RUN_MESSAGE));
    EXPECT_EQ(Log.find("Rule 1:"), std::string::npos);
    EXPECT_NE(Log.find("Rule 2:"), std::string::npos);
    // Only records with findings keep their trace in the log.
    EXPECT_NE(Log.find("Validating Line: 0000000003 : Item"), std::string::npos);
    EXPECT_EQ(Log.find("Validating Line: 0000000001 : Item"), std::string::npos);
}

// Each rule's counters add up every run and skip of every pass, over validations of the cached rule set; a
// rule whose check raises counts nothing for that record.
TEST_F(TValidatorTest, RuleCountersAddUpEveryRunAndSkipOverPassesAndValidations) {
    const auto ThrowAt002 = [](TTestRule& Rule) {
        if (KeyOf(Rule) == "002")
            throw EConvertError("bad value");
    };
    Recipes = {{"Item", "A", 0, 1, "C", {}}, {"Item", "B", 0, 1, "", ThrowAt002}, {"Item", "", 0, 1, "", {}},
               {"Head", "", 0, 1, "", {}},   {"Item", "D", 1, 1, "", {}},         {"", "", 0, 2, "", {}},
               {"Item", "A", 1, 2, "C", {}}};
    struct {
        int Runs;
        int Skips;
    } const Expected[] = {{2, 1}, {2, 0}, {3, 0}, {2, 0}, {3, 0}, {1, 0}, {3, 0}};
    for (int Validation = 1; Validation <= 2; ++Validation) {
        SCOPED_TRACE(Validation);
        TValidatedDataFileOwner File = Validate("val.txt");
        const TRules* Rules = RulesCache().GetRules();
        ASSERT_NE(Rules, nullptr);
        ASSERT_EQ(Rules->GetCount(), static_cast<int>(std::size(Expected)));
        for (int i = 0; i < Rules->GetCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Rules->GetItem(i)->RunCount, Expected[i].Runs * Validation);
            EXPECT_EQ(Rules->GetItem(i)->SkipCount, Expected[i].Skips * Validation);
        }
    }
}

// Rules run one after another share readings of the tick counter: each rule keeps the time of its own check.
TEST_F(TValidatorTest, RuleTimesGoToTheRuleThatTookThem) {
    const auto Sleep = [](TTestRule&) { std::this_thread::sleep_for(std::chrono::milliseconds(25)); };
    Recipes = {{"Item", "", 0, 1, "", Sleep},
               {"Item", "", 0, 2, "", {}},
               {"Item", "A", 0, 1, "", Sleep},
               {"Item", "B", 0, 1, "", {}}};
    TValidatedDataFileOwner File = Validate("val.txt");
    const TRules& Rules = *RulesCache().GetRules();
    // Three items: at least 3 x 25 ms, less the coarse counter's steps.
    EXPECT_GE(Rules.GetItem(0)->TotalTicks, 50u);
    EXPECT_GE(Rules.GetItem(2)->TotalTicks, 50u);
    EXPECT_LT(Rules.GetItem(1)->TotalTicks, 50u);
    EXPECT_LT(Rules.GetItem(3)->TotalTicks, 50u);
}

class TValidatorModesTest : public TValidatorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TValidatorModesTest, BothIdentificationModesGiveTheSameResults) {
    Recipes = {{"Item", "A", 0, 1, "",
                [](TTestRule& Rule) {
                    if (KeyOf(Rule) == "002")
                        Rule.Log().LogException("N01");
                }},
               {"Item", "B", 1, 1, "", [](TTestRule& Rule) {
                    if (KeyOf(Rule) == "001")
                        Rule.Log().LogException("C01");
                }}};
    // items.txt has no head record (so dataset and record-spec positions differ) and one unidentified line.
    TValidatedDataFileOwner File = Validate("items.txt", GetParam());
    EXPECT_EQ(Findings(*File), (std::vector<std::string>{"1 Item B C01", "3 Item A N01", "3 Item C Vdx2"}));
    EXPECT_EQ(Actions(*File), (std::map<int, std::string>{{1, "Critical"}, {3, "NonCritical"}, {4, "Good"}}));
    ASSERT_NE(File->UnidentifiedLines(), nullptr);
    EXPECT_EQ(File->UnidentifiedLines()->RecordCount(), 1);
    EXPECT_EQ(File->LineCount, 4);
}

TEST_P(TValidatorModesTest, AnEmptyDataFileIsValidatedAsEmpty) {
    Recipes = {{"Item", "A", 0, 1, "", Note("A")}};
    TValidatedDataFileOwner File = Validate("empty.txt", GetParam());
    EXPECT_TRUE(File->Validated);
    EXPECT_TRUE(Findings(*File).empty());
    EXPECT_EQ(File->LineCount, 0);
    EXPECT_TRUE(Trace.empty());
}

INSTANTIATE_TEST_SUITE_P(Prescan, TValidatorModesTest, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "OwnPass" : "DrivenByValidator"; });
