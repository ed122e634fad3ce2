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
    const std::vector<std::string> cases[] = {
        {"function Other(s : string) : Boolean;", "begin", "  Result := True;", "end;"},
        Script("Result := 'yes';"),
        Script("Result := StrToInt(strRecord) = 1;"),
        Script("while true do ;"),
    };
    const TScriptRunLimits limits = ScriptDefaultRunLimits();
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
