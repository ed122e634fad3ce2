/*
 * Tests TRawRecordIDRuleScript, which calls the IdRule function of a record's rule script. The
 * rule compiles the script at its first call, and again after the text changes. Compile and run
 * failures are written to AbstractLog and summarised once in the processing message bank. Assign
 * copies a rule, rules of a simple Copy comparison shape are answered without the engine
 * (TIDRuleCodeTest::Recognise), and an expression too deeply chained fails to compile. The fixture
 * swaps in a memory log and empties the bank before each test, then restores both afterwards.
 */
#include "common/unitLogAbstract.h"
#include "foundation/unitProcessingMessageBank.h"
#include "metadata/unitRawRecordIDRuleScript.h"
#include "script/ScriptEngine.h"

#include <gtest/gtest.h>

namespace {
//! A log that keeps its lines, as the identification rules write them.
class TMemoryLog : public TLogAbstract {
public:
    bool Logging() const override { return FLogging; }
    void OpenLog(bool) override { FLogging = true; }
    void CloseLog() override { FLogging = false; }
    void BeginBuffer() override {}
    void EndBuffer() override {}
    void AddCommonLine(TLogLineFlags Flags, const std::string& Text, int ExtraLines) override {
        Lines.push_back((Flags.Contains(lfError) ? "E " : "I ") + Text + "/" + std::to_string(ExtraLines));
    }
    bool LogFileExists() const override { return true; }
    void ViewLog() override {}

    std::vector<std::string> Lines;
    bool FLogging = true;
};

//! Installs a memory log as AbstractLog and empties the message bank for one test.
class IDRuleScriptTest : public ::testing::Test {
protected:
    // The previous log is saved and restored in TearDown, so later tests keep their own log.
    void SetUp() override {
        FPrevious = AbstractLog;
        AbstractLog = &Log;
        ProcessingMessageBank.Clear();
    }
    void TearDown() override {
        AbstractLog = FPrevious;
        ProcessingMessageBank.Clear();
    }

    TMemoryLog Log;
    TLogAbstract* FPrevious = nullptr;
};

std::vector<std::string> Script(const std::string& Body) {
    return {"function IdRule(strRecord : string) : Boolean;", "begin", "  " + Body, "end;"};
}
} // namespace

TEST_F(IDRuleScriptTest, CallsIdRuleAndCompilesAgainAfterAChange) {
    TRawRecordIDRuleScript rule;
    rule.SetScript("Episode Record", Script("Result := Copy(strRecord, 1, 2) = 'EP';"));
    EXPECT_TRUE(rule.IsRecordType("EP0001"));
    EXPECT_FALSE(rule.IsRecordType("MD0001"));
    // Every call counts, the empty line included, so RunCount is 3. Changing the lines drops the
    // compiled state, and the next call compiles again.
    EXPECT_FALSE(rule.IsRecordType(""));
    EXPECT_TRUE(rule.IsCompiled());
    EXPECT_EQ(rule.RunCount, 3);
    rule.SetRuleLines(Script("Result := Copy(strRecord, 1, 2) = 'MD';"));
    EXPECT_FALSE(rule.IsCompiled());
    EXPECT_TRUE(rule.IsRecordType("MD0001"));
    EXPECT_FALSE(rule.DoesRuleHaveErrors());
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_EQ(ProcessingMessageBank.Count(), 0);
}

TEST_F(IDRuleScriptTest, ASyntaxErrorLogsBothBlocksAtEveryLine) {
    TRawRecordIDRuleScript rule;
    rule.SetScript("Header", Script("Result := := 1;"));
    EXPECT_TRUE(rule.DoesRuleHaveErrors());
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(rule.IsRecordType("H1"));
    EXPECT_FALSE(rule.IsCompiled());
    // Per line: the compilation block (message, title, 4 rule lines), then the failed call (4 lines, blank,
    // message).
    ASSERT_EQ(Log.Lines.size(), 2u * (6 + 6));
    EXPECT_EQ(Log.Lines[0].rfind("E *Compilation Failure*: \"", 0), 0u) << Log.Lines[0];
    EXPECT_EQ(Log.Lines[0].substr(Log.Lines[0].size() - 3), "\"/2");
    EXPECT_EQ(Log.Lines[1], "E occured while running the following script:/0");
    EXPECT_EQ(Log.Lines[2], "E function IdRule(strRecord : string) : Boolean;/0");
    EXPECT_EQ(Log.Lines[6], "I function IdRule(strRecord : string) : Boolean;/0");
    EXPECT_EQ(Log.Lines[10], "I /0");
    EXPECT_EQ(Log.Lines[11].rfind("E *EXCEPTION*: ", 0), 0u);
    EXPECT_EQ(Log.Lines[12], Log.Lines[0]);
    // Although the rule failed twice, the bank holds each summary only once.
    EXPECT_EQ(ProcessingMessageBank.Messages().Lines(),
              (std::vector<std::string>{"One or more scripts could not be compiled.",
                                        "One or more scripts failed to run."}));
    EXPECT_EQ(ProcessingMessageBank.Topics()[1], "After Processing - Script Crash");

    // Mending the text mends the rule.
    rule.SetRuleLines(Script("Result := True;"));
    EXPECT_TRUE(rule.IsRecordType("H1"));
    EXPECT_FALSE(rule.DoesRuleHaveErrors());
}

TEST_F(IDRuleScriptTest, FailingCallsAnswerFalse) {
    // The cases are, in turn: no IdRule function, a string result, StrToInt on "abc", and a loop
    // that ends only through the run limit. Each fails at the call, not at compile time.
    const std::vector<std::string> cases[] = {
        {"function Other(s : string) : Boolean;", "begin", "  Result := True;", "end;"},
        Script("Result := 'yes';"),
        Script("Result := StrToInt(strRecord) = 1;"),
        Script("while true do ;"),
    };
    const TScriptRunLimits limits = ScriptDefaultRunLimits();
    // The statement limit is lowered so the loop case stops quickly. The saved limits are put back
    // after the loop.
    ScriptDefaultRunLimits().MaxStatements = 100000;
    for (const auto& lines : cases) {
        TRawRecordIDRuleScript rule;
        rule.SetScript("Header", lines);
        Log.Lines.clear();
        EXPECT_FALSE(rule.IsRecordType("abc")) << lines[2];
        EXPECT_FALSE(rule.DoesRuleHaveErrors()) << lines[2];
        ASSERT_FALSE(Log.Lines.empty());
        EXPECT_EQ(Log.Lines.back().rfind("E *EXCEPTION*: ", 0), 0u) << Log.Lines.back();
    }
    ScriptDefaultRunLimits() = limits;
    // Four failing rules leave one summary in the bank.
    EXPECT_EQ(ProcessingMessageBank.Messages().Lines(),
              std::vector<std::string>{"One or more scripts failed to run."});
    // Without logging the rule lines are not written, the exception still is.
    Log.FLogging = false;
    Log.Lines.clear();
    TRawRecordIDRuleScript rule;
    rule.SetScript("Header", cases[1]);
    EXPECT_FALSE(rule.IsRecordType("abc"));
    ASSERT_EQ(Log.Lines.size(), 1u);
}

// Assign copies the lines, the run count and the generated flag but keeps the target's record
// name. The target then answers with the source's script.
TEST_F(IDRuleScriptTest, AssignCopiesLinesCountersAndFlagButNotTheName) {
    TRawRecordIDRuleScript source, target;
    source.SetScript("Episode", Script("Result := True;"));
    source.SetGeneratedRule(true);
    source.IsRecordType("x");
    target.SetScript("Medical", Script("Result := False;"));
    target.Assign(source);
    EXPECT_EQ(target.GetRecordName(), "Medical");
    EXPECT_EQ(target.GetRuleLines(), source.GetRuleLines());
    EXPECT_EQ(target.RunCount, 1);
    EXPECT_TRUE(target.GetGeneratedRule());
    EXPECT_TRUE(target.IsRecordType("x"));
}

// Rules that compare the record code are answered by comparing bytes; every answer must be the script's, and
// every other text must still reach the engine.
TEST_F(IDRuleScriptTest, RecordCodeRulesAnswerAsTheScriptDoes) {
    // Only the first five rules are of the recognised shape: exact copies, letter case and spacing
    // aside, including a start of 0, a length of 0 and a start beyond the line. The lines cover a
    // short line, lower case, the empty line, extra text, an offset and a non-ASCII tail, and each
    // answer is compared with the engine's own call.
    const std::vector<std::vector<std::string>> Rules = {
        Script("Result := Copy(strRecord, 1, 2) = 'EP';"),
        {"FUNCTION idrule(S : String) : boolean;", "BEGIN", "  result:=copy( s ,3,4)='0001'", "END"},
        Script("Result := Copy(strRecord, 0, 1) = 'E';"),
        Script("Result := Copy(strRecord, 2, 0) = '';"),
        Script("Result := Copy(strRecord, 7, 3) = '';"),
        // Not of the shape: the engine answers.
        Script("Result := Copy(strRecord, 1, 2) <> 'EP';"),
        Script("Result := Copy(strRecord, 1, 2) = 'EP'; { a comment }"),
        Script("Result := Copy(UpperCase(strRecord), 1, 2) = 'EP';"),
    };
    const std::string Lines[] = {"EP0001", "EP00", "ep0001", "E", "", "EP0001XYZ", "XEP0001", "EP\xC3\xA9"};
    for (std::size_t I = 0; I < std::size(Rules); ++I) {
        SCOPED_TRACE(Rules[I][2]);
        EXPECT_EQ(TIDRuleCodeTest::Recognise(Rules[I]).has_value(), I < 5);
        TRawRecordIDRuleScript rule;
        rule.SetScript("Episode Record", Rules[I]);
        TScriptEngine engine;
        engine.SetSourceLines(Rules[I]);
        ASSERT_TRUE(engine.Compile());
        for (const std::string& Line : Lines) {
            const Variant Args[] = {Variant(Line)};
            EXPECT_EQ(rule.IsRecordType(Line), engine.CallFunction("IdRule", Args).AsBoolean()) << Line;
        }
        // RunCount also counts the calls answered without the engine.
        EXPECT_EQ(rule.RunCount, static_cast<int>(std::size(Lines)));
    }
    // None of these calls failed, so nothing was logged.
    EXPECT_TRUE(Log.Lines.empty());
    // A text of the shape that names another parameter is not the shape; it fails in the engine as before.
    TRawRecordIDRuleScript rule;
    rule.SetScript("Episode Record", Script("Result := Copy(strOther, 1, 2) = 'EP';"));
    EXPECT_FALSE(TIDRuleCodeTest::Recognise(rule.GetRuleLines()).has_value());
    EXPECT_FALSE(rule.IsRecordType("EP0001"));
    EXPECT_FALSE(Log.Lines.empty());
}

TEST_F(IDRuleScriptTest, AnOperatorChainTooLongFailsToCompileAsTooComplex) {
    // The chain joins 50001 comparisons with "or".
    std::string Chain = "(strRecord = 'A')";
    for (int i = 0; i < 50000; ++i)
        Chain += " or (strRecord = 'A')";
    TRawRecordIDRuleScript rule;
    rule.SetScript("Header", Script("Result := " + Chain + ";"));
    EXPECT_TRUE(rule.DoesRuleHaveErrors());
    EXPECT_FALSE(rule.IsRecordType("A"));
    ASSERT_FALSE(Log.Lines.empty());
    // The compile error is logged with the engine's message "Expression too complex", and the
    // compile summary is the bank's first message.
    EXPECT_EQ(Log.Lines[0], "E *Compilation Failure*: \"Expression too complex\"/2");
    EXPECT_EQ(ProcessingMessageBank.Messages().IndexOf("One or more scripts could not be compiled."), 0);
}
