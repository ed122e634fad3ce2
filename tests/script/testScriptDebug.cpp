// The debugger's engine side: where traced, stepped and continued runs pause, Stop ending a run, and watch
// expressions evaluated in the paused frame without changing anything.
#include "ScriptHostFixture.h"

#include "script/ScriptStepper.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Runs Source (the function Call when given, else the main block) paused by a stepper that answers each pause
// with the next command; gives the lines paused at.
std::vector<int> PausedLines(TScriptHost& Host, const std::string& Source, std::set<int> Breakpoints,
                             TScriptDebugCommand First, std::deque<TScriptDebugCommand> Commands,
                             const std::string& Call = "") {
    TScriptStepper Stepper;
    Stepper.Breakpoints = std::move(Breakpoints);
    Stepper.Start(First);
    std::vector<int> Lines;
    // The engine calls this hook before each statement with its line and call depth; it holds
    // Stepper, Lines and Commands by reference, so it is cleared before they go out of scope.
    Host.Engine.OnStatement = [&](int Line, int Depth) {
        if (!Stepper.ShouldPause(Line, Depth))
            return;
        Lines.push_back(Line);
        // When the queued commands run out the answer is Continue, so the run goes on to the next
        // breakpoint or to the end.
        TScriptDebugCommand Command = Commands.empty() ? TScriptDebugCommand::Continue : Commands.front();
        if (!Commands.empty())
            Commands.pop_front();
        // Stop is an exception thrown from inside the hook; it unwinds through the script and is
        // caught below, and the Stop test further down shows the script's own Except does not
        // catch it.
        if (Command == TScriptDebugCommand::Stop)
            throw EScriptAbort("stopped");
        // The pause's depth goes with the command, so StepOver can pass over the statements of a
        // called function unless one of them is a breakpoint.
        Stepper.Resume(Command, Depth);
    };
    Host.Engine.SetSource(Source);
    try {
        if (Call.empty())
            Host.Engine.RunMain();
        else
            Host.Engine.CallFunction(Call);
    } catch (const EScriptAbort&) {
        // -1 marks a run ended by Stop, so a case can list it as its last expected pause.
        Lines.push_back(-1);
    }
    Host.Engine.OnStatement = nullptr;
    return Lines;
}

const char* const cScript = "Function Twice(N : Integer) : Integer;\n"   // 1
                            "Begin\n"                                    // 2
                            "  Result := N * 2;\n"                       // 3
                            "End;\n"                                     // 4
                            "Var I, S : Integer;\n"                      // 5
                            "Begin\n"                                    // 6
                            "  S := 0;\n"                                // 7
                            "  For I := 1 To 2 Do\n"                     // 8
                            "    S := S + Twice(I);\n"                   // 9
                            "  ValidateLog.LogException(IntToStr(S));\n" // 10
                            "End.\n";

} // namespace

TEST(ScriptDebugger, PausesWhereTraceStepContinueAndBreakpointsSay) {
    using C = TScriptDebugCommand;
    struct TCase {
        const char* Name;
        std::set<int> Breakpoints;
        C First;
        std::deque<C> Commands;
        std::vector<int> Paused;
    };
    const std::vector<TCase> Cases = {
        {"trace into enters the function",
         {},
         C::TraceInto,
         {C::TraceInto, C::TraceInto, C::TraceInto, C::TraceInto, C::Continue},
         {7, 8, 9, 3, 9}},
        {"step over stays in the main block",
         {},
         C::StepOver,
         {C::StepOver, C::StepOver, C::StepOver, C::StepOver, C::Continue},
         {7, 8, 9, 9, 10}},
        {"continue runs to each breakpoint, also in the function",
         {3},
         C::TraceInto,
         {C::Continue, C::Continue},
         {7, 3, 3}},
        {"continue without breakpoints runs to the end", {}, C::TraceInto, {C::Continue}, {7}},
        {"step over stops at a breakpoint in a called function",
         {3},
         C::StepOver,
         {C::StepOver, C::StepOver, C::StepOver, C::Continue},
         {7, 8, 9, 3, 3}},
        {"stop ends the run", {9}, C::TraceInto, {C::Continue, C::Stop}, {7, 9, -1}}};
    for (const TCase& Case : Cases) {
        TScriptHost Host;
        EXPECT_EQ(PausedLines(Host, cScript, Case.Breakpoints, Case.First, Case.Commands), Case.Paused)
            << Case.Name;
        if (Case.Paused.back() != -1)
            EXPECT_EQ(Host.Logged, std::vector<std::string>{"6"}) << Case.Name;
        else
            EXPECT_TRUE(Host.Logged.empty()) << Case.Name;
    }
}

TEST(ScriptDebugger, StopIsNeitherCaughtByTheScriptNorReportedAsRuntimeError) {
    TScriptHost Host;
    int RuntimeErrors = 0;
    // Counts reports through OnRuntimeError, of which Stop must produce none.
    Host.Engine.OnRuntimeError = [&](const std::string&, const std::string&, int, int) { ++RuntimeErrors; };
    const std::vector<int> Paused = PausedLines(
        Host, "Try\n  ValidateLog.LogException('A');\nExcept\n  ValidateLog.LogException('B');\nEnd;", {},
        TScriptDebugCommand::TraceInto, {TScriptDebugCommand::TraceInto, TScriptDebugCommand::Stop});
    EXPECT_EQ(Paused, (std::vector<int>{1, 2, -1}));
    EXPECT_TRUE(Host.Logged.empty());
    EXPECT_EQ(RuntimeErrors, 0);
}

TEST(ScriptDebugger, EvaluatesWatchesInThePausedFrameAndRefusesCalls) {
    TScriptHost Host;
    Host.Fields["Postcode"] = "2600";
    Host.Engine.SetSource("Const Limit = 3;\n"
                          "Var G : String;\n"
                          "Function Rule(N : Integer) : Boolean;\n"
                          "Var S : String; D : Double; T : TDateTime; A : Variant;\n"
                          "Begin\n"
                          "  S := 'ab'; D := 1.5; T := EncodeDate(2024, 3, 5); A := [1, 'x'];\n"
                          "  Result := N > Limit;\n"
                          "End;\n"
                          "Begin\n"
                          "End.");
    std::vector<std::pair<std::string, std::string>> Results;
    const std::vector<std::string> Expressions = {"S",
                                                  "N",
                                                  "N + Limit",
                                                  "D",
                                                  "Result",
                                                  "T",
                                                  "A",
                                                  "Length(S)",
                                                  "CurrentRecord.Postcode",
                                                  "G",
                                                  "Null",
                                                  "CurrentRecord",
                                                  "Rule(1)",
                                                  "ValidateLog.IsDuplicate",
                                                  "Nope",
                                                  "S; N := 9",
                                                  "Inc(N)"};
    Host.Engine.OnStatement = [&](int Line, int) {
        if (Line != 7)
            return;
        // Refused watches throw EScriptError; an empty answer from ScriptWatchText, as for Null
        // and CurrentRecord, means there is no text to show.
        for (const std::string& Text : Expressions) {
            try {
                std::optional<std::string> Value = ScriptWatchText(Host.Engine.Evaluate(Text));
                Results.emplace_back(Text, Value ? *Value : "(no hint)");
            } catch (const EScriptError&) {
                Results.emplace_back(Text, "(refused)");
            }
        }
    };
    const Variant Args[] = {Variant(7)};
    // The call still returns True, from 7 > 3.
    EXPECT_TRUE(Host.Engine.CallFunction("Rule", Args).AsBoolean());
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {"S", "ab: string"},
        {"N", "7: integer"},
        {"N + Limit", "10: integer"},
        {"D", "1.5: double"},
        {"Result", "False: boolean"},
        {"T", "05/03/2024: TDateTime"},
        {"A", "[1, x]: array"},
        {"Length(S)", "2: integer"},
        {"CurrentRecord.Postcode", "2600: string"},
        {"G", ": string"},
        {"Null", "(no hint)"},
        {"CurrentRecord", "(no hint)"},
        {"Rule(1)", "(refused)"},
        {"ValidateLog.IsDuplicate", "(refused)"},
        {"Nope", "(refused)"},
        {"S; N := 9", "(refused)"},
        {"Inc(N)", "(refused)"}};
    EXPECT_EQ(Results, Expected);
    // Without a paused frame Evaluate throws even for a constant.
    EXPECT_THROW(Host.Engine.Evaluate("1"), EScriptError);
}

TEST(ScriptDebugger, AWatchTooDeepToEvaluateIsRefusedAsTooComplex) {
    TScriptHost Host;
    Host.Engine.SetSource("Var N : Integer;\nBegin\n  N := 1;\nEnd.");
    // N then 50000 terms of ' + N', far deeper than the evaluator accepts.
    std::string Chain = "N";
    for (int I = 0; I < 50000; ++I)
        Chain += " + N";
    std::string Refused;
    std::optional<std::string> Within;
    Host.Engine.OnStatement = [&](int, int) {
        try {
            Host.Engine.Evaluate(Chain);
        } catch (const EScriptError& Error) {
            Refused = Error.what();
        }
        // The first 1 + 4 * 899 characters are N and 899 four-character ' + N' pieces, 900 terms,
        // still accepted; the hook runs before N := 1, so the sum is 0.
        Within = ScriptWatchText(Host.Engine.Evaluate(Chain.substr(0, 1 + 4 * 899)));
    };
    Host.Engine.RunMain();
    EXPECT_EQ(Refused, "Expression too complex");
    EXPECT_EQ(Within, "0: integer");
}
