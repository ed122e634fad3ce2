// Tests of the acceptance rules: where "Begin" goes, what the object "Results" answers, and the verdict and
// message of a collection's rules.
#include "validation/unitAcceptance.h"

#include "script/ScriptEngine.h"
#include "test_results_support.h"
#include "validation/unitResults.h"

#include <gtest/gtest.h>

using namespace results;

namespace {

using Lines = std::vector<std::string>;

TEST(AcceptanceRuleSource, BeginGoesBeforeTheFirstStatementFoundByTokens) {
    // In the split case the declaration part "var n: Integer; " is 16 characters long, so the
    // statement line is padded with 16 blanks and n keeps its column.
    struct {
        Lines Rule;
        Lines Expected;
    } const Cases[] = {
        {{"Var PC : Double;", "PC := 1;", "Result := PC < 5;"},
         {"Var PC : Double;", "Begin", "PC := 1;", "Result := PC < 5;"}},
        // A statement that starts with the letters "var" is a statement.
        {{"VAR Variance : Integer;", "Variance := 3;", "Result := Variance > 2;"},
         {"VAR Variance : Integer;", "Begin", "Variance := 3;", "Result := Variance > 2;"}},
        // An indented declaration is a declaration, and several sections and names are allowed.
        {{"  var x: Integer;", "VAR a, b : Double; c: String;", "", "x := 1;"},
         {"  var x: Integer;", "VAR a, b : Double; c: String;", "", "Begin", "x := 1;"}},
        // Declarations and the first statement on one line: split there, the statement keeping its column.
        {{"var n: Integer; n := 2;", "Result := n = 2;"},
         {"var n: Integer; ", "Begin", "                n := 2;", "Result := n = 2;"}},
        // Comments before the first statement stay before "Begin".
        {{"{ counts }", "Result := True;"}, {"{ counts }", "Begin", "Result := True;"}},
    };
    // Each expected body is framed by the Indicator kind's header "Function AcceptanceRule :
    // Boolean;" and a closing "End;" before comparison. It is then compiled, so every split the
    // builder makes must still be a valid script.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Rule.front());
        TAcceptanceRuleSource Source = BuildAcceptanceRuleSource(Case.Rule, TAcceptanceRuleKind::Indicator);
        Lines Expected{"Function AcceptanceRule : Boolean;"};
        Expected.insert(Expected.end(), Case.Expected.begin(), Case.Expected.end());
        Expected.push_back("End;");
        EXPECT_EQ(Source.Lines, Expected);
        // Every case compiles.
        TScriptEngine Engine;
        Engine.SetSourceLines(Source.Lines);
        EXPECT_TRUE(Engine.Compile()) << Engine.CompileError().Message;
    }
}

// A Message rule gets a String function header. The built lines are header, "var x: Integer;",
// "Begin", "x := 1;", "Result := 'a';" and "End;", so BeginLine is 3.
TEST(AcceptanceRuleSource, RuleLinesOfScriptLinesAndRulesWithoutStatements) {
    TAcceptanceRuleSource Source = BuildAcceptanceRuleSource({"var x: Integer;", "x := 1;", "Result := 'a';"},
                                                             TAcceptanceRuleKind::Message);
    EXPECT_EQ(Source.Lines.front(), "Function AcceptanceRule : String;");
    EXPECT_EQ(Source.BeginLine, 3);
    std::vector<int> RuleLines;
    for (int Line = 1; Line <= static_cast<int>(Source.Lines.size()); ++Line)
        RuleLines.push_back(Source.RuleLine(Line));
    // RuleLine maps each script line back to its 1-based rule line and gives 0 for the lines the
    // builder inserted: the header, "Begin" and "End;".
    EXPECT_EQ(RuleLines, (std::vector<int>{0, 1, 0, 2, 3, 0}));

    // A rule made only of declarations has no statement to put "Begin" before, so building it
    // raises.
    EXPECT_THROW(
        BuildAcceptanceRuleSource({"var x: Integer;", "VAR y: Double;"}, TAcceptanceRuleKind::Indicator),
        EAcceptanceRuleError);
    // No lines, blank lines, or lines holding only comments all count as an empty rule; any other
    // text does not.
    for (const Lines& Empty : {Lines{}, Lines{"", "   "}, Lines{"// nothing yet", "{ still nothing }"}})
        EXPECT_TRUE(IsAcceptanceRuleEmpty(Empty));
    EXPECT_FALSE(IsAcceptanceRuleEmpty({"x"}));
}

class AcceptanceTest : public TResultsTest {
protected:
    // 200 episodes: 150 good, 30 rejected, 20 critical; one diagnosis without action.
    void SetUp() override {
        TResultsTest::SetUp();
        Lines Data = Episodes(1, 200);
        Data.push_back("DX0001A0001FEM");
        Load(Data);
        std::map<int, TValidateAction> Actions;
        for (int LineNo = 1; LineNo <= 200; ++LineNo)
            Actions[LineNo] = LineNo <= 30 ? vaReject : LineNo <= 50 ? vaCritical : vaGood;
        SetActions("Episode Record", Actions);
        AddFinding("Episode Record", 1, 2, "E01");
        Summarise();
    }
    // Each call builds a new TAcceptanceInfo over the current summaries, so it sees the rule text
    // just set.
    std::string Message(const std::string& Rule) {
        Collection.AcceptanceMessageRule.SetText(Rule);
        return TAcceptanceInfo(Collection, Summaries.get()).GetAcceptanceMessage();
    }
};

// Worked counts: index 0 yields the 150 good records. A set naming vaReject twice counts it twice
// (30+30=60). Reject, critical and no action give 30+20+1=51. Record type names match without
// regard to case. Episode rejects are 30 of 200, or 15%. File-wide, (30+20)/201 percent times 201
// rounds to 5000. An unknown record type or an out-of-range index gives 0.
TEST_F(AcceptanceTest, ResultsAnswersCountsAndPercentagesOfTheFileAndOfEachRecordType) {
    struct {
        const char* Rule;
        const char* Expected;
    } const Cases[] = {
        {"Result := IntToStr(Results.TotalRecords) + '/' + IntToStr(Results.TotalExceptions);", "201/1"},
        {"Result := IntToStr(Results.RecordsByAction[vaReject]) + '/' + "
         "IntToStr(Results.RecordsByAction[0]);",
         "30/150"},
        {"Result := IntToStr(Results.RecordsByActions[[vaReject, vaReject]]);", "60"},
        {"Result := IntToStr(Results.RecordsByActions([vaReject, vaCritical, vaNoAction]));", "51"},
        {"Result := IntToStr(Results.ResultsByRecord['episode RECORD'].TotalRecords);", "200"},
        {"Result := FloatToStr(Results.ResultsByRecord['Episode Record'].PCRecordsByAction[vaReject]);",
         "15"},
        {"Result := IntToStr(Round(Results.PCRecordsByActions[[vaReject, vaCritical]] * 201));", "5000"},
        {"Result := IntToStr(Results.ResultsByRecord['Nothing'].PCRecordsByAction[vaReject]);", "0"},
        {"Result := IntToStr(Results.RecordsByAction[8] + Results.RecordsByAction[-1]);", "0"},
    };
    // SCOPED_TRACE shows the rule text of any failing case.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Rule);
        EXPECT_EQ(Message(Case.Rule), Case.Expected);
    }
}

// With 50 of 201 records rejected or critical (about 24.9%), both rules fall on the "not accepted"
// side.
TEST_F(AcceptanceTest, VerdictAndMessageOfTheCollectionsRules) {
    const std::string MessageRule = "If Results.PCRecordsByActions[[vaReject, vaCritical]] < 5 Then\n"
                                    "  Result := 'File accepted'\n"
                                    "Else\n"
                                    "  Result := 'File not accepted';";
    const std::string IndicatorRule = "Var PC : Double;\n"
                                      "PC := Results.PCRecordsByActions[[vaReject, vaCritical]];\n"
                                      "Result := PC < 5;";
    Collection.AcceptanceMessageRule.SetText(MessageRule);
    Collection.AcceptanceIndicatorRule.SetText(IndicatorRule);
    TAcceptanceInfo Info(Collection, Summaries.get());
    EXPECT_EQ(Info.GetAcceptanceMessage(), "File not accepted");
    EXPECT_FALSE(Info.IsAccepted());

    // The same rules over a file with 1 rejected record of 201.
    std::map<int, TValidateAction> Actions{{1, vaReject}};
    SetActions("Episode Record", Actions);
    Summarise();
    TAcceptanceInfo Clean(Collection, Summaries.get());
    EXPECT_EQ(Clean.GetAcceptanceMessage(), "File accepted");
    EXPECT_TRUE(Clean.IsAccepted());
    // Without counts every percentage is 0.
    EXPECT_TRUE(TAcceptanceInfo(Collection, nullptr).IsAccepted());
}

// An empty message rule yields an empty message, and a comment-only indicator yields no
// acceptance. The same Info object is reused below, so the rule text is read at each evaluation
// and not when Info is built.
TEST_F(AcceptanceTest, AbsentRulesGiveNoVerdictAndFaultyRulesRaise) {
    Collection.AcceptanceMessageRule.SetText("");
    Collection.AcceptanceIndicatorRule.SetText("  { to be written }");
    TAcceptanceInfo Info(Collection, Summaries.get());
    EXPECT_EQ(Info.GetAcceptanceMessage(), "");
    EXPECT_FALSE(Info.IsAccepted());

    Collection.AcceptanceIndicatorRule.SetText("Result := Results.NoSuchCount > 1;");
    EXPECT_THROW(Info.IsAccepted(), EScriptCompileError);
    Collection.AcceptanceIndicatorRule.SetText("var n: Integer;");
    EXPECT_THROW(Info.IsAccepted(), EAcceptanceRuleError);
    // TotalRecords is 201, so the divisor is 0 and the failure happens at run time, not at compile
    // time.
    Collection.AcceptanceIndicatorRule.SetText("Result := 1 div (Results.TotalRecords - 201) = 0;");
    EXPECT_THROW(Info.IsAccepted(), Exception);
    // The global run limits are saved and restored so that the smaller statement cap only applies
    // to this endless loop and does not leak into later tests.
    const TScriptRunLimits Limits = ScriptDefaultRunLimits();
    ScriptDefaultRunLimits().MaxStatements = 100000;
    Collection.AcceptanceIndicatorRule.SetText("while Results.TotalRecords > 0 do ;");
    EXPECT_THROW(Info.IsAccepted(), EScriptError);
    ScriptDefaultRunLimits() = Limits;
}

// The chain has 50001 terms, enough to hit the compiler's complexity limit for both the indicator
// and the message rule.
TEST_F(AcceptanceTest, AnOperatorChainTooLongFailsToCompileAsTooComplex) {
    std::string Chain = "Results.TotalRecords";
    for (int I = 0; I < 50000; ++I)
        Chain += " + Results.TotalRecords";
    for (TStringList* Rule : {&Collection.AcceptanceIndicatorRule, &Collection.AcceptanceMessageRule}) {
        // The kind is chosen by which rule the pointer refers to, so the right evaluation method
        // and header are used.
        const TAcceptanceRuleKind Kind = Rule == &Collection.AcceptanceIndicatorRule
                                             ? TAcceptanceRuleKind::Indicator
                                             : TAcceptanceRuleKind::Message;
        Rule->SetText("var n : Integer;\nResult := " + Chain + " > 0;");
        TAcceptanceInfo Info(Collection, Summaries.get());
        try {
            if (Kind == TAcceptanceRuleKind::Indicator)
                Info.IsAccepted();
            else
                Info.GetAcceptanceMessage();
            // Reaching this line means the oversized rule compiled, which the test treats as a
            // failure.
            ADD_FAILURE() << "the rule compiled";
        } catch (const EScriptCompileError& Error) {
            EXPECT_EQ(Error.Message(), "Expression too complex");
            EXPECT_EQ(BuildAcceptanceRuleSource(Rule->Lines(), Kind).RuleLine(Error.Line()), 2);
        }
        // The rule is cleared after each pass, so the next pass only tests its own rule.
        Rule->SetText("");
    }
}

} // namespace
