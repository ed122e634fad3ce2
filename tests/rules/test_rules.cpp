// Tests of edit rules and rule sets: passes, rule queries, running a rule, handing objects to the rules and
// the prerequisite-cycle check.
#include "RulesTestSupport.h"
#include "rules/unitRuleTextTests.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
//! Adds a test rule to Rules and returns it.
TTestRule& Add(TRules& Rules, const std::string& Record, const std::string& Field, int Major = 0,
               int Minor = 0, const std::string& Prerequisites = std::string()) {
    // The reference is taken before ownership moves into Rules. It refers to the rule that Rules
    // now holds.
    auto rule = std::make_unique<TTestRule>(Record, Field, Major, Minor, Prerequisites);
    TTestRule& result = *rule;
    Rules.AddRule(std::move(rule));
    return result;
}

//! The positions of the listed rules in Rules.
std::vector<int> Positions(const TRules& Rules, const TRuleList& List) {
    // Each rule is mapped to its index in adding order, so a test checks both which rules a query
    // found and the order they came in.
    std::vector<int> result;
    for (const TRule* rule : List)
        result.push_back(Rules.IndexOf(rule));
    return result;
}

//! A distinct address standing for an object the rules only pass around.
template <class T> T* Token(char& Storage) {
    // Only the address is used, to tell objects apart when they are compared.
    return reinterpret_cast<T*>(&Storage);
}
} // namespace

TEST(Rules, PassesFollowTheFirstAppearanceOfEachMajorOrder) {
    TRules rules;
    EXPECT_EQ(rules.GetRunningOrdersCount(), 0);
    Add(rules, "Episode", "Sex", 5);
    Add(rules, "Episode", "Sex", 0);
    Add(rules, "Episode", "Sex", 5);
    Add(rules, "Episode", "Sex", 2);
    // Majors 5, 0, 5, 2 give passes in order of first appearance: pass 0 is major 5, pass 1 is
    // major 0 and pass 2 is major 2. The repeated 5 adds no pass.
    ASSERT_EQ(rules.GetRunningOrdersCount(), 3);
    EXPECT_EQ(rules.GetRunningOrder(0), 5);
    EXPECT_EQ(rules.GetRunningOrder(1), 0);
    EXPECT_EQ(rules.GetRunningOrder(2), 2);

    // Pass 0 means major 5, so it holds rules 0 and 2; pass -1 asks for every pass and gets all
    // four rules.
    EXPECT_EQ(Positions(rules, rules.GetFieldRulesList("Episode", "Sex", 0)), (std::vector<int>{0, 2}));
    EXPECT_EQ(Positions(rules, rules.GetFieldRulesList("Episode", "Sex", 1)), (std::vector<int>{1}));
    EXPECT_EQ(Positions(rules, rules.GetFieldRulesList("Episode", "Sex", 2)), (std::vector<int>{3}));
    EXPECT_EQ(rules.GetFieldRulesList("Episode", "Sex", -1).size(), 4u);
    // A pass the set does not have holds no rules.
    EXPECT_TRUE(rules.GetFieldRulesList("Episode", "Sex", 3).empty());
    EXPECT_TRUE(rules.GetFieldRulesList("Episode", "Sex", -2).empty());

    // Clear drops the rules but keeps the running orders, and reading a cleared index gives null.
    rules.Clear();
    EXPECT_EQ(rules.GetCount(), 0);
    EXPECT_EQ(rules.GetRunningOrdersCount(), 3);
    EXPECT_EQ(rules.GetItem(0), nullptr);
}

TEST(Rules, QueriesSelectByTargetsIgnoringCase) {
    TRules rules;
    Add(rules, "Episode", "Sex");          // 0 field rule
    Add(rules, "EPISODE", "sex");          // 1 field rule, other case
    Add(rules, "Episode", "");             // 2 record-level
    Add(rules, "Medical", "Sex");          // 3 field rule of another record type
    Add(rules, "", "");                    // 4 global
    Add(rules, "", "Sex");                 // 5 global, whatever its field target
    Add(rules, "Episode", "SexOfPatient"); // 6 another field
    Add(rules, "Medical", "");             // 7 record-level of another record type

    struct TCase {
        const char* Query;
        TRuleList Found;
        std::vector<int> Expected;
    };
    // Field queries need both record and field to match, ignoring case, so global rule 5 with
    // field Sex is not found for Episode.Sex. An empty field asks for record-level rules. No rule
    // here is chosen as a rule of several fields.
    const TCase cases[] = {
        {"field Episode.Sex", rules.GetFieldRulesList("episode", "SEX", -1), {0, 1}},
        {"field Medical.Sex", rules.GetFieldRulesList("Medical", "Sex", -1), {3}},
        {"field Episode.''", rules.GetFieldRulesList("Episode", "", -1), {2}},
        {"record Episode", rules.GetRecordOnlyRulesList("episode", -1), {2}},
        {"record Medical", rules.GetRecordOnlyRulesList("Medical", 0), {7}},
        {"record Unknown", rules.GetRecordOnlyRulesList("Unknown", -1), {}},
        {"global", rules.GetNoRecordRulesList(-1), {4, 5}},
        {"several fields", rules.GetMultiFieldRulesList("Episode", -1), {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Positions(rules, c.Found), c.Expected) << c.Query;
}

TEST(Rules, QueriesSortByMinorOrderKeepingTheOrderOfAddition) {
    TRules rules;
    const int minors[] = {3, 1, 0, 1, 3, 0, 2, 1, 0, 3, 2, 0, 1, 3, 0, 2, 0, 1, 2, 3};
    for (int minor : minors)
        Add(rules, "Episode", "Sex", 0, minor);
    std::vector<int> expected;
    for (int minor = 0; minor <= 3; ++minor)
        for (int i = 0; i < static_cast<int>(std::size(minors)); ++i)
            if (minors[i] == minor)
                expected.push_back(i);
    // The 20 minors are sorted stably: minor 0 gives positions 2, 5, 8, 11, 14, 16 in adding
    // order, then minor 1 gives 1, 3, 7, 12, 17, and so on.
    EXPECT_EQ(Positions(rules, rules.GetFieldRulesList("Episode", "Sex", 0)), expected);
}

TEST(Rules, RunExecutesUnlessAPrerequisiteFieldFailed) {
    TTestValidateLog log;
    TValidationStateAbstract& state = log.GetValidationState();
    // The Postcode rule needs State and Sex to have passed.
    TTestRule rule("Episode", "Postcode", 0, 0, "State,Sex");
    rule.SetValidateLog(&log);
    EXPECT_EQ(rule.GetValidateState(), &state);

    state.reset();
    state.SetCurrentField(0, "Sex");
    state.SetCurrentField(1, "State");
    // The last field set, Postcode, becomes the current field, and that is where a skip is logged.
    state.SetCurrentField(2, "Postcode");
    rule.Run(); // prerequisites not checked yet
    EXPECT_EQ(rule.Executed, 1);
    EXPECT_EQ(rule.RunCount, 1);

    state.GetFieldState(0)->Checked = true; // checked and valid
    rule.Run();
    EXPECT_EQ(rule.Executed, 2);

    state.GetFieldState(0)->Valid = false; // checked and failed
    // Sex is now checked and failed, so the rule is skipped: Execute is not called and RunCount
    // stays 2, while SkipCount rises to 1. The skip also logs the code Vdx9 against the current
    // field, which the test log marks invalid.
    rule.Run();
    EXPECT_EQ(rule.Executed, 2);
    EXPECT_EQ(rule.RunCount, 2);
    EXPECT_EQ(rule.SkipCount, 1);
    EXPECT_EQ(log.Codes, (std::vector<std::string>{"Vdx9@Postcode"}));
    EXPECT_FALSE(state.GetCurrentField()->Valid);
}

TEST(Rules, AnExceptionOfExecuteReachesTheCallerAndCountsNothing) {
    TTestValidateLog log;
    TTestRule rule("Episode", "Sex");
    // Execute would throw a conversion error, but without a log Run stops earlier with ERuleError,
    // so the lambda never runs.
    rule.OnExecute = [] { throw EConvertError("'x' is not a valid integer value"); };
    EXPECT_THROW(rule.Run(), ERuleError) << "a rule without a log is an error, not a crash";
    EXPECT_EQ(rule.Executed, 0);

    rule.SetValidateLog(&log);
    // With a log, the error from Execute passes through unchanged and Run records nothing for that
    // call: no run, no skip, no ticks and no code.
    EXPECT_THROW(rule.Run(), EConvertError);
    EXPECT_EQ(rule.RunCount, 0);
    EXPECT_EQ(rule.SkipCount, 0);
    EXPECT_EQ(rule.TotalTicks, 0u);
    EXPECT_TRUE(log.Codes.empty());
}

TEST(Rules, SettersHandChangedObjectsToEveryRule) {
    char a = 0, b = 0, c = 0;
    TTestValidateLog log, otherLog;
    TRules rules;
    TTestRule& first = Add(rules, "Episode", "Sex");
    TTestRule& second = Add(rules, "Episode", "");

    // Handing the same dataset twice reaches each rule only once; only a change is passed on, as
    // DatasetsSeen shows.
    rules.SetCurrentDataset(Token<TDataset>(a));
    rules.SetCurrentDataset(Token<TDataset>(a));
    rules.SetCurrentDataset(Token<TDataset>(b));
    EXPECT_EQ(first.DatasetsSeen, (std::vector<void*>{&a, &b}));
    EXPECT_EQ(second.GetCurrentDataset(), Token<TDataset>(b));

    rules.SetUtilsLibrary(Token<TRuleUtilityFunctionsAbstract>(c));
    rules.SetValidateLog(&log);
    EXPECT_EQ(second.GetUtilsLibrary(), Token<TRuleUtilityFunctionsAbstract>(c));
    EXPECT_EQ(second.GetValidateLog(), &log);

    // A rule added later keeps no log until a different log is set.
    TTestRule& late = Add(rules, "Episode", "Postcode");
    // This log equals the one the set already holds, so nothing is handed on and the late rule
    // stays without a log.
    rules.SetValidateLog(&log);
    EXPECT_EQ(late.GetValidateLog(), nullptr);
    rules.SetValidateLog(&otherLog);
    EXPECT_EQ(late.GetValidateLog(), &otherLog);
}

TEST(Rules, AfterForgettingTheBindingsAnObjectAtTheOldAddressIsHandedOnAgain) {
    char a = 0;
    TTestValidateLog log;
    TRules rules;
    TTestRule& rule = Add(rules, "Episode", "Sex");
    rules.SetCurrentDataset(Token<TDataset>(a));
    rules.SetValidateLog(&log);

    // The end of a run: its objects go, and the next run's may be made at the same addresses.
    rules.ForgetBindings();
    // ForgetBindings clears each rule's log and dataset as well as the set's own log, so the set
    // no longer remembers what it handed out.
    EXPECT_EQ(rule.GetValidateLog(), nullptr);
    EXPECT_EQ(rule.GetCurrentDataset(), nullptr);
    EXPECT_EQ(rules.GetValidateLog(), nullptr);

    // After forgetting, the same address counts as a change again, so the rule receives it a
    // second time.
    rules.SetCurrentDataset(Token<TDataset>(a));
    rules.SetValidateLog(&log);
    EXPECT_EQ(rule.DatasetsSeen, (std::vector<void*>{&a, &a}));
    EXPECT_EQ(rule.GetValidateLog(), &log);
}

TEST(Rules, AssignCopiesAllButTheSkipCount) {
    char a = 0;
    TTestValidateLog log;
    TTestRule source("Episode", "Diagnosis", 2, 7, "Sex, Age");
    source.AddRuleLine("begin");
    source.AddRuleLine("end;");
    source.SetGeneratedRule(true);
    source.SetCurrentDataset(Token<TDataset>(a));
    source.SetValidateLog(&log);
    source.TotalTicks = 12;
    source.RunCount = 3;
    source.SkipCount = 4;

    TTestRule copy("", "");
    copy.SkipCount = 9;
    copy.PrerequisiteFields.SetCommaText("Old");
    // Assign copies every setting and counter of source except SkipCount, which keeps the copy's
    // own 9. The prerequisite list is replaced, not merged, so Old is gone.
    copy.Assign(source);
    EXPECT_EQ(copy.GetTargetRecord(), "Episode");
    EXPECT_EQ(copy.GetTargetFields(), "Diagnosis");
    EXPECT_EQ(copy.GetRunOrderMajor(), 2);
    EXPECT_EQ(copy.GetRunOrderMinor(), 7);
    // The list reads back as Sex,Age, without the space that was given.
    EXPECT_EQ(copy.PrerequisiteFields.CommaText(), "Sex,Age");
    EXPECT_EQ(copy.GetRuleLines(), source.GetRuleLines());
    EXPECT_TRUE(copy.GetGeneratedRule());
    EXPECT_EQ(copy.GetCurrentDataset(), Token<TDataset>(a));
    EXPECT_EQ(copy.GetValidateLog(), &log);
    EXPECT_EQ(copy.TotalTicks, 12u);
    EXPECT_EQ(copy.RunCount, 3);
    EXPECT_EQ(copy.SkipCount, 9);
}

TEST(Rules, CyclicPrerequisitesAreReportedPerRule) {
    TRules rules;
    Add(rules, "Episode", "X", 0, 0, "Y");       // X needs Y
    Add(rules, "Episode", "Y", 0, 0, "X");       // Y needs X
    Add(rules, "Episode", "Z", 0, 0, "X");       // Z leads into the loop without being part of it
    Add(rules, "Episode", "A", 0, 0, "B");       // no loop
    Add(rules, "Medical", "B", 0, 0, "A");       // another record type: no loop with Episode.A
    Add(rules, "Episode", "Self", 0, 0, "self"); // its own prerequisite
    const TStringList found = rules.QACheckForCyclicReferences();
    // One line for each rule in a loop or leading into one, in rule order. X and Y each list their
    // own loop. Z lists the path it reaches, with the field that closes the loop between stars.
    // Self needs itself, matched ignoring case. A and B belong to different record types, so they
    // form no loop.
    EXPECT_EQ(found.Lines(), (std::vector<std::string>{"X,Y", "Y,X", "Z,X,Y,*X*", "Self"}));
}

// The whole-number reading that compiled rules and the utility library share, against a plain reading digit
// by digit: every length up to 20 digits, a foreign byte at each position, signs, blanks and the 32-bit
// limits.
TEST(RuleText, ParseInt32ReadsAsAPlainReadingDigitByDigit) {
    // The reference reading trims blanks, takes at most one sign, needs at least one digit and
    // only digits, then applies the 32-bit range check.
    auto Plain = [](std::string_view Text, std::int32_t& Value) {
        Text = RuleText::Trimmed(Text);
        std::size_t I = 0;
        const bool Negative = !Text.empty() && Text[0] == '-';
        I = !Text.empty() && (Text[0] == '-' || Text[0] == '+') ? 1 : 0;
        if (I >= Text.size())
            return false;
        std::int64_t Magnitude = 0;
        for (; I < Text.size(); ++I) {
            if (Text[I] < '0' || Text[I] > '9')
                return false;
            // Clamping at 2^40 keeps input of 20 or more digits from overflowing int64 while
            // leaving it far outside the 32-bit range, so the range check below rejects it.
            Magnitude = std::min<std::int64_t>(Magnitude * 10 + (Text[I] - '0'), std::int64_t{1} << 40);
        }
        const std::int64_t Signed = Negative ? -Magnitude : Magnitude;
        if (Signed < std::numeric_limits<std::int32_t>::min() ||
            Signed > std::numeric_limits<std::int32_t>::max())
            return false;
        Value = static_cast<std::int32_t>(Signed);
        return true;
    };
    // Edge cases: blanks alone, a lone sign, -0 with blanks, tab and carriage return around
    // digits, each side of both 32-bit limits, and leading zeros that must not count towards
    // overflow.
    std::vector<std::string> Texts = {"",
                                      " ",
                                      "+",
                                      "-",
                                      " -0 ",
                                      "\t12\r",
                                      "2147483647",
                                      "2147483648",
                                      "-2147483648",
                                      "-2147483649",
                                      "0000000002147483647",
                                      "00000000000000000000001"};
    const std::string Digits = "98765432101234567890";
    for (std::size_t Length = 1; Length <= Digits.size(); ++Length) {
        // Suffixes of Digits: length 3 gives 890, and length 12 gives 101234567890, the first one
        // beyond the 32-bit range.
        const std::string Number = Digits.substr(Digits.size() - Length);
        for (const char* Sign : {"", "-", "+"})
            Texts.push_back(Sign + Number);
        Texts.push_back(std::string(Length, '0'));
        // Zeros padded with blanks, for example "  007  " for length 3.
        Texts.push_back("  " + std::string(Length - 1, '0') + "7  ");
        for (std::size_t At = 0; At < Length; ++At)
            for (const char Foreign : {'/', ':', ' ', '.', '\x80', '\x01', 'a'}) {
                std::string Spoilt = Number;
                Spoilt[At] = Foreign;
                Texts.push_back(Spoilt);
            }
    }
    for (const std::string& Text : Texts) {
        // Both start at -5. Read is compared only when the text is readable, so what ParseInt32
        // leaves in it after a failure is not checked.
        std::int32_t Read = -5, Expected = -5;
        const bool Readable = Plain(Text, Expected);
        EXPECT_EQ(RuleText::ParseInt32(Text, Read), Readable) << "'" << Text << "'";
        if (Readable) {
            EXPECT_EQ(Read, Expected) << "'" << Text << "'";
        }
    }
}
