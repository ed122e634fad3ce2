#include "ScriptCorpus.h"
#include "ScriptHostFixture.h"

#include "script/ScriptParser.h"
#include "script/runtime/ScriptRtl.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using Codes = std::vector<std::string>;

TEST(ScriptCorpus, Rule17NestedIfsAndDanglingElse) {
    TScriptHost H;
    H.Lookups["Diagnosis"] = Variant("11");
    H.Lookups["Previous_Diagnosis"] = Variant("10");
    struct {
        const char* Additional;
        const char* Principal;
        Codes Expected;
    } Cases[] = {
        {"      ", "X", {}},         // blank: nothing
        {"XBAD00", "X", {"EE037"}},  // in neither version
        {"XOK", "XOK", {"EW037"}},   // found in the current version, equal to the principal
        {"XOK", " XOK ", {"EW037"}}, // compared trimmed
        {"XOK", "Y", {}},            // found, different
    };
    for (const auto& C : Cases) {
        H.Fields["AdditionalDiagnosis"] = C.Additional;
        H.Fields["PrincipalDiagnosis"] = C.Principal;
        EXPECT_EQ(H.Run(Rule17), C.Expected) << C.Additional;
    }
    H.Fields["AdditionalDiagnosis"] = "XBAD00";
    H.Lookups.erase("Diagnosis"); // a null version makes the table name fail to convert
    try {
        H.Run(Rule17);
        FAIL();
    } catch (const EVariantTypeCastError& E) {
        EXPECT_STREQ(E.what(), "Could not convert variant of type (Null) into type (String)");
    }
}

TEST(ScriptCorpus, Rule176VariantKindTestsAndVarLines) {
    TScriptHost H;
    H.Fields["ANSNAPID"] = " M1 -7";
    H.Fields["SeparationDate"] = "01012020";
    H.Fields["DischargeFIM"] = "BAD";
    H.Fields["EpisodeType"] = "O";
    H.Lookups["M1,01012020"] = Variant("5 ");
    EXPECT_EQ(H.Run(Rule176), Codes{"AE013"});
    EXPECT_EQ(H.Calls.front(), "GetTrimedValueFromDataset(M1,01012020)");
    H.Lookups["M1,01012020"] = Variant("0"); // '0' is a text, not False
    EXPECT_EQ(H.Run(Rule176), Codes{"AE013"});
    H.Lookups["M1,01012020"] = Variant(" 8");
    EXPECT_EQ(H.Run(Rule176), Codes{});
    H.Lookups.erase("M1,01012020"); // not found: False
    EXPECT_EQ(H.Run(Rule176), Codes{"Vdx9"});
    H.Lookups["M1,01012020"] = Variant::Null();
    H.Fields["EpisodeType"] = "S";
    EXPECT_EQ(H.Run(Rule176), (Codes{"Vdx9", "AW013"}));
}

TEST(ScriptCorpus, VerbatimShapesRun) {
    // Bare statement lists, "end Else", exit, leading var lines each with its own "var", a final statement
    // without its semicolon, comments after a statement.
    for (const TVerbatimCase& C : VerbatimCases) {
        TScriptHost H;
        H.Fields["RecordText"] = "12345";
        H.Fields["Postcode"] = "  ";
        H.Fields["HospitalType"] = C.HospitalType;
        H.Fields["EpisodeType"] = "S";
        H.Fields["SeparationDate"] = "01012020";
        EXPECT_EQ(H.Run(C.Source), C.Expected) << C.Source;
    }
}

TEST(ScriptEngine, IdentificationRuleFunction) {
    TScriptEngine E;
    E.SetSource("function IdRule(strRecord : string) : Boolean;\n"
                "begin\n  Result := (Copy(strRecord, 1, 2) = 'EP') and (Length(strRecord) > 3);\nend;");
    int Index = E.FindFunction("idrule");
    ASSERT_GE(Index, 0);
    Variant Line("EP123");
    EXPECT_TRUE(E.CallFunction(Index, std::span<const Variant>(&Line, 1)).BooleanValue());
    Variant Other("FH123");
    Variant R = E.CallFunction("IdRule", std::span<const Variant>(&Other, 1));
    EXPECT_TRUE(R.IsBoolean());
    EXPECT_FALSE(R.BooleanValue());
    // A text without IdRule compiles, but the call fails with a run-time error.
    E.SetSource("var x : Integer;");
    std::string Seen;
    E.OnRuntimeError = [&](const std::string& Class, const std::string& Message, int, int) {
        Seen = Class + ":" + Message;
    };
    EXPECT_THROW(E.CallFunction("IdRule", std::span<const Variant>(&Line, 1)), EScriptError);
    EXPECT_EQ(Seen, "EScriptError:Function 'IdRule' not found");
}

TEST(ScriptEngine, AcceptanceRuleWithIndexedPropertiesAndArrays) {
    struct TCounts {
        int Total = 200;
        int ByAction[8] = {150, 0, 30, 0, 0, 0, 20, 0};
    } Counts;
    TScriptEngine E;
    TScriptClass& Record = E.DefineClass("TRecordResults");
    TScriptClass& Results = E.DefineClass("TResults");
    auto Sum = [](TCounts* C, const Variant& Actions) {
        int Total = 0;
        for (int i = Actions.ArrayLowBound(); i <= Actions.ArrayHighBound(); ++i)
            Total += C->ByAction[Actions.ArrayItem(i).AsInteger()];
        return Total;
    };
    Results.AddProperty("RecordsByActions", 1, VariantKind::Integer,
                        [&](TScriptEngine&, void* Self, std::span<Variant> I) {
                            return Variant(Sum(static_cast<TCounts*>(Self), I[0]));
                        });
    Results.AddProperty("PCRecordsByActions", 1, VariantKind::Double,
                        [&](TScriptEngine&, void* Self, std::span<Variant> I) {
                            auto* C = static_cast<TCounts*>(Self);
                            return Variant(Sum(C, I[0]) * 100.0 / C->Total);
                        });
    Record.AddProperty("TotalRecords", 0, VariantKind::Integer,
                       [](TScriptEngine&, void* Self, std::span<Variant>) {
                           return Variant(static_cast<TCounts*>(Self)->Total);
                       });
    Results.AddObjectProperty(
        "ResultsByRecord", 1, &Record,
        [](TScriptEngine&, void* Self, std::span<Variant>) { return Variant::Object(Self, nullptr); });
    for (int i = 1; i <= 7; ++i) {
        static const char* Names[] = {"",           "vaNoAction",   "vaReject",
                                      "vaIdentify", "vaInternal",   "vaRejectByAssociation",
                                      "vaCritical", "vaNonCritical"};
        E.AddConstant(Names[i], Variant(i));
    }
    E.AddObject("Results", &Results, &Counts);
    E.SetSource("Function AcceptanceRule : Boolean;\n"
                "VAR fltPC : Double;\n"
                "Begin\n"
                "fltPC := Results.PCRecordsByActions[[vaReject, vaCritical]];\n"
                "AcceptanceRule := fltPC < 30;\n"
                "End;");
    EXPECT_TRUE(E.CallFunction("AcceptanceRule").BooleanValue());
    E.SetSource("Function AcceptanceRule : String;\n"
                "Begin\n"
                "Result := IntToStr(Results.RecordsByActions([vaReject, vaReject])) + ' of ' +\n"
                "  IntToStr(Results.ResultsByRecord['Episode Record'].TotalRecords);\n"
                "End;");
    EXPECT_EQ(E.CallFunction("AcceptanceRule").AsString(), "60 of 200");
}

TEST(ScriptEngine, CompileErrorMessagesAndPositions) {
    struct {
        const char* Source;
        const char* Message;
        int Line;
        int Col;
    } Cases[] = {
        {"If CurrentRecord.NoSuchField = '1' then\n  ValidateLog.LogException('X');",
         "Unknown member identifier: 'NoSuchField'", 1, 18},
        {"\n  ValidateLog.LogExceptio('X');", "Unknown member method: 'LogExceptio'", 2, 15},
        {"ValidateLog.LogException('X', 'Y');", "Too many parameters for method 'LogException'", 1, 13},
        {"If UtilsLibrary.IsBlank() then exit;", "Not enough parameters for method 'IsBlank'", 1, 17},
        {"x := Copy('a', 1, 2, 3);", "Undeclared identifier: 'x'", 1, 1},
        {"if Copy('a', 1, 2, 3) = '' then exit;", "Too many parameters for method 'Copy'", 1, 4},
        {"If (a = '1' then", "Syntax error", 1, 13},
        {"If a = '1' then exit;", "Undeclared identifier: 'a'", 1, 4},
        {"If ('a' = '1' then", "Syntax error", 1, 15},
        {"begin\n  ValidateLog.LogException('X')\n  ValidateLog.LogException('Y');\nend;", "Syntax error", 3,
         3},
        {"If true then 'unterminated", "Syntax error", 1, 14},
        {"{ never closed", "Syntax error", 1, 1},
        {"var i : Integer;\nbreak;", "BREAK or CONTINUE outside of loop", 2, 1},
        {"var i : TNoSuchType;", "Unknown type: 'TNoSuchType'", 1, 5},
        {"CurrentRecord.Postcode := '1';", "Cannot assign to a read-only property", 1, 15},
        {"begin end; end;", "Syntax error", 1, 12},
    };
    for (const auto& C : Cases) {
        TScriptHost H;
        std::string Message;
        int Line = -1, Col = -1;
        H.Engine.OnCompileError = [&](const std::string& M, int L, int Co, bool& Raise) {
            Message = M;
            Line = L;
            Col = Co;
            Raise = false;
        };
        H.Engine.SetSource(C.Source);
        EXPECT_FALSE(H.Engine.Compile()) << C.Source;
        EXPECT_EQ(Message, C.Message) << C.Source;
        EXPECT_EQ(Line, C.Line) << C.Source;
        EXPECT_EQ(Col, C.Col) << C.Source;
    }
}

TEST(ScriptEngine, FailedCompileIsRememberedUntilTheTextChanges) {
    TScriptHost H;
    int Reports = 0;
    H.Engine.OnCompileError = [&](const std::string&, int, int, bool&) { ++Reports; };
    H.Engine.SetSource("If then");
    EXPECT_THROW(H.Engine.RunMain(), EScriptCompileError);
    EXPECT_THROW(H.Engine.RunMain(), EScriptCompileError);
    EXPECT_EQ(Reports, 2); // reported at every run, from the remembered failure
    EXPECT_EQ(H.Engine.Program(), nullptr);
    H.Engine.SetSource("ValidateLog.LogException('OK')");
    H.Engine.RunMain();
    EXPECT_EQ(H.Logged, Codes{"OK"});
}

TEST(ScriptEngine, NamedObjectsRebindWithoutCompilingAgain) {
    TScriptHost First, Second;
    First.Engine.SetSource("ValidateLog.LogException(CurrentRecord.Postcode)");
    First.Fields["Postcode"] = "1111";
    Second.Fields["Postcode"] = "2222";
    First.Engine.RunMain();
    const TScriptProgram* Compiled = First.Engine.Program();
    First.Engine.AddObject("CurrentRecord", First.Registry->FindClass("TCurrentRecord"), &Second);
    First.Engine.AddObject("ValidateLog", First.Registry->FindClass("TValidateLog"), &Second);
    First.Engine.RunMain();
    EXPECT_EQ(First.Engine.Program(), Compiled);
    EXPECT_EQ(First.Logged, Codes{"1111"});
    EXPECT_EQ(Second.Logged, Codes{"2222"});
}

TEST(ScriptEngine, RuntimeErrorEventGivesClassMessageAndPosition) {
    for (const TRuntimeErrorCase& C : RuntimeErrorCases) {
        TScriptEngine E;
        std::string Class, Message;
        int Line = 0, Col = 0;
        E.OnRuntimeError = [&](const std::string& Cl, const std::string& M, int L, int Co) {
            Class = Cl;
            Message = M;
            Line = L;
            Col = Co;
        };
        E.SetSource(C.Source);
        EXPECT_THROW(E.RunMain(), Exception) << C.Source;
        EXPECT_EQ(Class, C.Class) << C.Source;
        EXPECT_EQ(Message, C.Message) << C.Source;
        EXPECT_EQ(Line, C.Line) << C.Source;
        EXPECT_EQ(Col, C.Col) << C.Source;
    }
}

TEST(ScriptEngine, ShortCircuitAndPrecedence) {
    TScriptHost H;
    H.Fields["Postcode"] = "";
    // and/or stop at the first deciding Boolean, left to right.
    EXPECT_EQ(H.Run("if (1 = 2) and UtilsLibrary.IsBlank('') then ValidateLog.LogException('A');\n"
                    "if (1 = 1) or UtilsLibrary.IsInteger('') then ValidateLog.LogException('B');\n"
                    "if (1 = 1) and UtilsLibrary.IsBlank('x') then ValidateLog.LogException('C');"),
              Codes{"B"});
    EXPECT_EQ(H.Calls, Codes{"IsBlank"});
    // Pascal precedence: 'and' binds before '=', so the C reading is refused: two comparisons in a row.
    EXPECT_THROW(H.Run("if CurrentRecord.Postcode = '1' and CurrentRecord.Postcode = '2' then exit;"),
                 EScriptCompileError);
    // Without the second comparison it parses as Postcode = ('1' and Postcode), which fails on texts.
    H.Fields["Postcode"] = "x";
    EXPECT_THROW(H.Run("if CurrentRecord.Postcode = '1' and CurrentRecord.Postcode then exit;"),
                 EVariantTypeCastError);
    for (const TExpressionCase& C : ExpressionCases) {
        TScriptEngine E;
        TScriptHost Host;
        Host.Engine.SetSource(std::string("function F : Variant; begin Result := ") + C.Expression +
                              "; end;");
        EXPECT_EQ(Host.Engine.CallFunction("F").DebugText(), C.Expected) << C.Expression;
    }
}

TEST(ScriptEngine, StatementsLoopsAndFunctions) {
    TScriptEngine E;
    E.SetSource(StatementsProgram);
    EXPECT_EQ(E.CallFunction("Run").AsString(), "16321neg!z2432902008176640000");
    // Globals keep their value between calls of functions and restart with each main run.
    EXPECT_EQ(E.CallFunction("Run").AsString().substr(0, 2), "32");
    E.RunMain();
    EXPECT_EQ(E.CallFunction("Run").AsString().substr(0, 2), "16");
}

TEST(ScriptEngine, RecursionIsBoundedAndDeepNestingIsAnError) {
    TScriptEngine E;
    E.OnRuntimeError = nullptr;
    E.SetSource("function F(n : Integer) : Integer; begin Result := F(n + 1); end;");
    EXPECT_THROW(E.CallFunction("F", std::vector<Variant>{Variant(1)}), EScriptError);
    std::string Deep(5000, '(');
    E.SetSource("var i : Integer; i := " + Deep + "1" + std::string(5000, ')') + ";");
    EXPECT_THROW(E.Compile(), EScriptCompileError);
}

TEST(ScriptEngine, EndlessRunsStopWithinTheirBudgetAndCannotBeCaught) {
    struct Case {
        const char* Source;
        const char* Message;
    };
    const Case Cases[] = {
        {"while true do ;", "Script stopped: more than 100000 statements"},
        {"repeat until false;", "Script stopped: more than 100000 statements"},
        {"for i := 1 to 2000000000 do begin end;", "Script stopped: more than 100000 statements"},
        {"while true do try i := 1; except end;", "Script stopped: more than 100000 statements"},
        {"while true do try i := 1; finally end;", "Script stopped: more than 100000 statements"},
        {"procedure P; begin while true do ; end; begin P; end.",
         "Script stopped: more than 100000 statements"},
        {"var s : String; s := 'ab'; while true do try s := s + s; except end;",
         "Script stopped: more than 100000 statements"},
        {"var s : String; s := 'ab'; while true do s := s + s;", "Script stopped: a text of 33554432 bytes"},
        {"var s : String; s := StringOfChar('x', 20000000);", "Script stopped: a text of 20000000 bytes"},
    };
    for (const Case& C : Cases) {
        TScriptEngine E;
        E.SetRunLimits({100000, nullptr});
        std::string Reported;
        E.OnRuntimeError = [&](const std::string&, const std::string& M, int, int) { Reported = M; };
        E.SetSource(std::string("var i : Integer;\n") + C.Source);
        try {
            E.RunMain();
            ADD_FAILURE() << C.Source << " ended";
        } catch (const EScriptError& Error) {
            EXPECT_NE(std::string(Error.what()).find(C.Message), std::string::npos)
                << C.Source << ": " << Error.what();
        }
        EXPECT_EQ(Reported.rfind(C.Message, 0), 0u) << C.Source << ": " << Reported;
    }

    // Each run has the whole budget: two runs of 60,000 statements each under a budget of 100,000.
    TScriptEngine E;
    E.SetRunLimits({100000, nullptr});
    E.SetSource("function F : Integer; var i : Integer; begin for i := 1 to 60000 do Result := i; end;");
    EXPECT_EQ(E.CallFunction("F").AsInteger(), 60000);
    EXPECT_EQ(E.CallFunction("F").AsInteger(), 60000);

    // The cancel question stops a run that would go on for ever; without a cancel it would have ended.
    bool Cancel = false;
    int Asked = 0;
    E.SetRunLimits({TScriptRunLimits().MaxStatements, [&] {
                        ++Asked;
                        return Cancel;
                    }});
    E.SetSource("function G : Integer; var i : Integer; begin for i := 1 to 200000 do Result := i; end;\n"
                "function H : Integer; begin while true do ; end;");
    EXPECT_EQ(E.CallFunction("G").AsInteger(), 200000);
    EXPECT_GE(Asked, 2);
    Cancel = true;
    EXPECT_THROW(
        try { E.CallFunction("H"); } catch (const EScriptError& Error) {
            EXPECT_STREQ(Error.what(), "Script stopped: cancelled");
            throw;
        },
        EScriptError);
}

namespace {

// Terms terms joined by Op, as one line of script text.
std::string OperatorChain(const std::string& Term, const std::string& Op, int Terms) {
    std::string Text = Term;
    Text.reserve(static_cast<std::size_t>(Terms) * (Term.size() + Op.size()));
    for (int I = 1; I < Terms; ++I)
        Text += Op + Term;
    return Text;
}

} // namespace

// A long chain of operators builds one tree level per operator; a chain too deep for the walks over the
// tree is a compile error on its line, never a crash, and chains within the limit compile and run.
TEST(ScriptEngine, LongOperatorChainsFailToCompileAsTooComplex) {
    constexpr int Long = 50000;
    struct {
        std::string Expression;
        const char* Message;
    } Cases[] = {
        {OperatorChain("1", "+", Long), "Expression too complex"},
        {OperatorChain("2", " * ", Long), "Expression too complex"},
        {OperatorChain("(X = 1)", " or ", Long), "Expression too complex"},
        {OperatorChain("'a'", " + ", Long), "Expression too complex"},
        {"Length(IntToStr(" + OperatorChain("X", "-", Long) + "))", "Expression too complex"},
        {"[" + OperatorChain("1", " div ", Long) + "]", "Expression too complex"},
        {OperatorChain("", "not ", Long) + "True", "Nesting too deep"},
        {OperatorChain("", "-", Long) + "1", "Nesting too deep"},
        {OperatorChain("", "(", Long) + "1", "Nesting too deep"},
    };
    for (const auto& C : Cases) {
        TScriptHost H;
        std::string Message;
        int Line = -1;
        H.Engine.OnCompileError = [&](const std::string& M, int L, int, bool& Raise) {
            Message = M;
            Line = L;
            Raise = false;
        };
        H.Engine.SetSource("var X : Variant;\nbegin\n  X := " + C.Expression + ";\nend;");
        EXPECT_FALSE(H.Engine.Compile()) << C.Expression.substr(0, 40);
        EXPECT_EQ(Message, C.Message) << C.Expression.substr(0, 40);
        EXPECT_EQ(Line, 3) << C.Expression.substr(0, 40);
    }

    // Just within the limit: the chain compiles and the interpreter runs it.
    const int Terms = ScriptMaxExpressionDepth - 2;
    TScriptHost H;
    H.Engine.SetSource("function F : Variant;\nbegin\n  Result := Length(" +
                       OperatorChain("'a'", " + ", Terms) + ");\n  Result := Result + " +
                       OperatorChain("1", "+", Terms) + ";\nend;");
    ASSERT_TRUE(H.Engine.Compile()) << H.Engine.CompileError().Message;
    EXPECT_EQ(H.Engine.CallFunction("F").AsInteger(), 2 * Terms);
    // One level more is too much.
    H.Engine.SetSource("X := " + OperatorChain("1", "+", ScriptMaxExpressionDepth + 1) + ";");
    H.Engine.OnCompileError = [](const std::string&, int, int, bool& Raise) { Raise = false; };
    EXPECT_FALSE(H.Engine.Compile());
    EXPECT_EQ(H.Engine.CompileError().Message, "Expression too complex");
}

TEST(ScriptEngine, TextLiteralsLongerThanTheTextLimitFailToCompile) {
    TScriptHost H;
    H.Engine.OnCompileError = [](const std::string&, int, int, bool& Raise) { Raise = false; };
    const std::string Long(ScriptMaxStringLength + 1, 'a');
    H.Engine.SetSource("var X : Variant;\nX := '" + Long + "';");
    EXPECT_FALSE(H.Engine.Compile());
    EXPECT_EQ(H.Engine.CompileError().Message, "Text literal too long");
    EXPECT_EQ(H.Engine.CompileError().Line, 2);
    // Built of parts and character codes, the limit holds the same.
    H.Engine.SetSource("var X : Variant;\nX := '" + Long.substr(1) + "'#65;");
    EXPECT_FALSE(H.Engine.Compile());
    EXPECT_EQ(H.Engine.CompileError().Message, "Text literal too long");
    H.Engine.SetSource("var X : Variant;\nX := '" + Long.substr(1) + "';");
    EXPECT_TRUE(H.Engine.Compile()) << H.Engine.CompileError().Message;
}

namespace {

// A function calling itself in an expression as deep as a script may write.
const std::string DeepRecursion =
    std::string(
        "function F(N : Integer) : Integer;\nbegin\n  Result := 1;\n  if N > 0 then Result := F(N - 1)") +
    OperatorChain("", "+1", ScriptMaxExpressionDepth - 19) + ";\nend;";

// Calls F as deep as a script may nest calls, which must end in "Stack overflow" before the machine stack
// runs out, and shallow, which must work; a mismatch is told on standard error and the program exits with 1,
// "Stack overflow" is told and it exits with 0.
void RecurseDeeplyAndExit() {
    TScriptHost H;
    H.Engine.SetSource(DeepRecursion);
    if (!H.Engine.Compile())
        std::exit(1);
    const Variant Shallow[] = {Variant(1)};
    if (H.Engine.CallFunction("F", Shallow).AsInteger() != 1 + (ScriptMaxExpressionDepth - 20))
        std::exit(1);
    const Variant Deep[] = {Variant(ScriptMaxCallDepth - 10)};
    try {
        H.Engine.CallFunction("F", Deep);
        std::fputs("the calls ran to the end\n", stderr);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        std::exit(std::string(Error.what()).find("Stack overflow") == std::string::npos);
    }
    std::exit(1);
}

// A megabyte of machine stack, for the stack sizes the recursion is tried under (sanitizers make frames
// larger).
#ifdef VALDRIX_SANITIZED
constexpr std::size_t cStackMegabyte = std::size_t{4} << 20;
#else
constexpr std::size_t cStackMegabyte = std::size_t{1} << 20;
#endif

// Runs RecurseDeeplyAndExit on the main thread with the stack limited to Limit bytes.
void RecurseDeeplyUnderAStackLimitAndExit(rlim_t Limit) {
    const rlimit Lowered{Limit, Limit};
    if (setrlimit(RLIMIT_STACK, &Lowered) != 0)
        std::exit(2);
    RecurseDeeplyAndExit();
}

// Runs RecurseDeeplyAndExit on a thread of StackSize bytes of stack.
void RecurseDeeplyOnAThreadAndExit(std::size_t StackSize) {
    pthread_attr_t Attributes;
    pthread_attr_init(&Attributes);
    pthread_attr_setstacksize(&Attributes, StackSize);
    pthread_t Thread;
    if (pthread_create(
            &Thread, &Attributes,
            [](void*) -> void* {
                RecurseDeeplyAndExit();
                return nullptr;
            },
            nullptr) != 0)
        std::exit(2);
    pthread_join(Thread, nullptr);
    std::exit(1);
}

} // namespace

// Recursion through script functions whose expressions are deep stops with a script error before the
// machine stack runs out, whatever the size of the stack.
TEST(ScriptEngine, DeepExpressionsInRecursiveCallsStopWithStackOverflow) {
    EXPECT_EXIT(RecurseDeeplyAndExit(), ::testing::ExitedWithCode(0), "Stack overflow");
    // The main thread under a lowered stack limit; the child starts afresh, so its stack is not yet grown.
    const std::string Style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const rlim_t Limit : {2 * cStackMegabyte, 4 * cStackMegabyte})
        EXPECT_EXIT(RecurseDeeplyUnderAStackLimitAndExit(Limit), ::testing::ExitedWithCode(0),
                    "Stack overflow")
            << Limit;
    // A thread's stack is its own size, whatever the limit.
    EXPECT_EXIT(RecurseDeeplyOnAThreadAndExit(2 * cStackMegabyte), ::testing::ExitedWithCode(0),
                "Stack overflow");
    GTEST_FLAG_SET(death_test_style, Style);
}
