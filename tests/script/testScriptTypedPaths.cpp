// The interpreter's shortcuts for values of known kinds (typed variables, comparisons, conditions) against
// the Variant operators they stand for: every operator case run through scripts in several shapes.
#include "ScriptOperatorText.h"
#include "VariantSemanticsTable.h"
#include "script/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The declared type that holds a value of this kind, or "Variant".
const char* TypeFor(const Variant& V) {
    // Kinds with no scalar declared type, such as the empty and Null values, fall back to Variant,
    // so the Typed script can always declare a variable that takes the value.
    switch (V.Kind()) {
    case VariantKind::Integer:
        return "Integer";
    case VariantKind::Int64:
        return "Int64";
    case VariantKind::Double:
        return "Double";
    case VariantKind::DateTime:
        return "TDateTime";
    case VariantKind::String:
        return "String";
    case VariantKind::Boolean:
        return "Boolean";
    default:
        return "Variant";
    }
}

// Turns a run into comparable text, either the value's debug text or "!" with the exception class
// and message, so an error can be expected exactly as a value is.
template <class TRun> std::string Outcome(TRun&& Run) {
    try {
        return Run().DebugText();
    } catch (const Exception& E) {
        return std::string("!") + E.ClassName() + ": " + E.Message();
    }
}

// What the Variant operators give: `and` and `or` are decided by a False or True left side alone.
Variant Expected(VariantOp Op, const Variant& L, const Variant& R) {
    // When the left side settles the result, that left value itself is returned and R is not
    // combined, matching a script that stops after the left operand; otherwise the Rest routine
    // combines both.
    if (Op == VariantOp::And)
        return VarAndDecided(L) ? L : VarAndRest(L, R);
    if (Op == VariantOp::Or)
        return VarOrDecided(L) ? L : VarOrRest(L, R);
    return VarBinaryOp(Op, L, R);
}

// The operands of the case being run, read by scripts through a host object.
struct TProbe {
    // RunAll sets both before each script, and the getters read them on every access.
    Variant Left;
    Variant Right;
};

// One engine and one probe serve every case; each Run replaces the source, so scripts do not share
// state except the probe's values.
class TTypedPaths : public ::testing::Test {
public:
    TProbe Probe;
    TScriptEngine Engine;

    // Registers TProbe with two getters that cast the bound pointer back to TProbe, then binds
    // this fixture's Probe, so assigning Probe.Left in C++ changes what the next script reads
    // without registering again.
    void SetUp() override {
        TScriptClass& C = Engine.DefineClass("TProbe");
        C.AddProperty("Left", 0, VariantKind::Unassigned, [](TScriptEngine&, void* Self, std::span<Variant>) {
            return static_cast<TProbe*>(Self)->Left;
        });
        C.AddProperty(
            "Right", 0, VariantKind::Unassigned,
            [](TScriptEngine&, void* Self, std::span<Variant>) { return static_cast<TProbe*>(Self)->Right; });
        Engine.AddObject("Probe", &C, &Probe);
    }

    // Every source passed here must define a function F; errors come back as Outcome text, not as
    // exceptions.
    std::string Run(const std::string& Source) {
        Engine.SetSource(Source);
        return Outcome([&] { return Engine.CallFunction("F"); });
    }
};

// Extra rows for the shortcuts: bytes above 127, blanks and malformed numbers beside integers, the ends of
// the integer range, reals beside dates.
std::vector<TOperatorCase> ShortcutCases() {
    using O = VariantOp;
    std::vector<TOperatorCase> Cases;
    // Twenty-one values, so each operator gets 441 ordered pairs, both orders included.
    const Variant Values[] = {Variant(0),
                              Variant(-1),
                              Variant(2147483647),
                              Variant(-2147483647 - 1),
                              Variant(""),
                              Variant(" "),
                              Variant("12"),
                              Variant(" 12"),
                              Variant("12a"),
                              Variant("\xE9"),
                              Variant("z"),
                              Variant("abc"),
                              Variant("abcd"),
                              Variant(1.5),
                              Variant(-0.0),
                              Variant::DateTime(43831.0),
                              Variant::DateTime(43831.5),
                              Variant(true),
                              Variant(5LL),
                              Variant(),
                              Variant::Null()};
    // Eleven operators times 21 times 21 values gives 4,851 cases; Expected is left empty because
    // RunAll computes the wanted text from the Variant operators.
    for (O Op : {O::Add, O::Subtract, O::Multiply, O::Equal, O::NotEqual, O::Less, O::Greater, O::LessEqual,
                 O::GreaterEqual, O::And, O::Or})
        for (const Variant& L : Values)
            for (const Variant& R : Values)
                Cases.push_back({Op, L, R, ""});
    return Cases;
}

// Each case is run in five script shapes and each is compared with the outcome computed directly
// in C++, so the table's own Expected column is not read here.
void RunAll(TTypedPaths& T, const std::vector<TOperatorCase>& Cases) {
    for (const TOperatorCase& C : Cases) {
        T.Probe.Left = C.Left;
        T.Probe.Right = C.Right;
        const std::string Op = OperatorText(C.Op);
        const std::string Want = Outcome([&] { return Expected(C.Op, C.Left, C.Right); });
        // A condition only needs truth, so the wanted text is the Boolean that VarIsTrue gives for
        // the operator result, or the operator's error text if it raises.
        const std::string WantTest =
            Outcome([&] { return Variant(VarIsTrue(Expected(C.Op, C.Left, C.Right))); });
        const std::string Case = C.Left.DebugText() + " " + Op + " " + C.Right.DebugText();
        // Operands straight from calls, from Variant variables and from variables of their own type.
        const std::string Direct =
            "function F : Variant; begin Result := Probe.Left " + Op + " Probe.Right; end;";
        EXPECT_EQ(T.Run(Direct), Want) << Case;
        const std::string Loose = "function F : Variant; var A, B : Variant; begin A := Probe.Left; "
                                  "B := Probe.Right; Result := A " +
                                  Op + " B; end;";
        EXPECT_EQ(T.Run(Loose), Want) << Case;
        // Each operand is stored in a variable of its own declared type, so the typed paths carry
        // out the operator; values of other kinds go into Variant variables.
        const std::string Typed = std::string("function F : Variant; var A : ") + TypeFor(C.Left) +
                                  "; B : " + TypeFor(C.Right) +
                                  "; begin A := Probe.Left; B := Probe.Right; Result := A " + Op + " B; end;";
        EXPECT_EQ(T.Run(Typed), Want) << Case;
        // The same as a condition, and negated, where no Variant is made for a Boolean.
        const std::string Condition = std::string("function F : Variant; var A : ") + TypeFor(C.Left) +
                                      "; B : " + TypeFor(C.Right) +
                                      "; begin A := Probe.Left; B := Probe.Right; "
                                      "if A " +
                                      Op + " B then Result := True else Result := False; end;";
        EXPECT_EQ(T.Run(Condition), WantTest) << Case;
        // A Boolean result is negated logically; any other result goes through VarNot, which is
        // bitwise on integers (not 1 gives -2), and the condition then asks whether that is true.
        const std::string WantNot = Outcome([&] {
            Variant V = Expected(C.Op, C.Left, C.Right);
            return Variant(VarIsTrue(V.IsBoolean() ? Variant(!V.BooleanValue()) : VarNot(V)));
        });
        // This shape reads the operands straight from the probe, so the negation acts on the
        // untyped result.
        const std::string Negated = "function F : Variant; begin if not (Probe.Left " + Op +
                                    " Probe.Right) then Result := True else Result := False; end;";
        EXPECT_EQ(T.Run(Negated), WantNot) << Case;
    }
}

} // namespace

// The shared operator table, whose expected texts are checked against the Variant operators in the
// other test file.
TEST_F(TTypedPaths, OperatorTableGivesTheVariantOutcomeInEveryShape) {
    RunAll(*this, OperatorCases());
}

// The extra rows exercise typed paths that the shared table may not reach, such as strings with
// blanks or high bytes beside integers.
TEST_F(TTypedPaths, ShortcutKindsGiveTheVariantOutcomeInEveryShape) {
    RunAll(*this, ShortcutCases());
}

// The expected texts show typed Integer arithmetic wrapping at 32 bits (2147483647 + 1 gives
// -2147483648, 65536 * 65536 gives 0, 3000000000 gives 3000000000 - 4294967296 = -1294967296),
// reals rounding half to even on assignment (2.5 gives 2), and failed conversions raising the same
// errors assignments do; the loop case sums 2+4+6+8+10 and 5 into 35, and the last case shows the
// right side of and is still evaluated after a True left side.
TEST_F(TTypedPaths, TypedVariablesWrapConvertAndRaiseAsAssignmentsDo) {
    struct TCase {
        const char* Source; // the body of F : Variant
        const char* Expected;
    };
    const TCase Cases[] = {
        {"var i : Integer; begin i := 2147483647; i := i + 1; Result := i; end;", "Integer(-2147483648)"},
        {"var i : Integer; begin i := 65536; i := i * i; Result := i; end;", "Integer(0)"},
        {"var i : Integer; begin i := -2147483647 - 1; Result := -i; end;", "Integer(-2147483648)"},
        {"var i : Integer; begin i := '12'; Result := i + 1; end;", "Integer(13)"},
        {"var i : Integer; begin i := ' 12'; Result := i; end;", "Integer(12)"},
        {"var i : Integer; begin i := '12a'; Result := i; end;",
         "!EVariantTypeCastError: Could not convert variant of type (String) into type (Integer)"},
        {"var i : Integer; begin i := ''; Result := i; end;",
         "!EVariantTypeCastError: Could not convert variant of type (String) into type (Integer)"},
        {"var i : Integer; begin i := 2.5; Result := i; end;", "Integer(2)"},
        {"var i : Integer; begin i := 3000000000; Result := i; end;", "Integer(-1294967296)"},
        {"var s : String; begin s := 12; Result := s + '3'; end;", "String('123')"},
        {"var s : String; begin s := Null; Result := s; end;",
         "!EVariantTypeCastError: Could not convert variant of type (Null) into type (String)"},
        {"var b : Boolean; begin b := 'x'; Result := b; end;",
         "!EVariantTypeCastError: Could not convert variant of type (String) into type (Boolean)"},
        {"var b : Boolean; begin Result := not b and (1 < 2); end;", "Boolean(True)"},
        {"var d : Double; begin d := 1; Result := d < 1.5; end;", "Boolean(True)"},
        {"var i : Integer; begin for i := 2147483646 to 2147483647 do Result := i + 1; end;",
         "Integer(-2147483648)"},
        {"var i, n : Integer; begin n := 0; for i := 1 to 10 do if (i mod 2 = 0) or (i = 5) then n := n + i; "
         "Result := n; end;",
         "Integer(35)"},
        {"var x : Variant; begin x := 1; x := x + '1'; Result := x; end;", "Integer(2)"},
        {"var i : Integer; begin Result := (i = 0) and (Probe.Left = 1); end;", "Boolean(False)"},
        {"var i : Integer; begin if (i = 0) and (i = 'x') then Result := 1; end;",
         "!EVariantTypeCastError: Could not convert variant of type (String) into type (Double)"},
    };
    // Left is Null for the case that compares Probe.Left with 1, which is expected to give False.
    Probe.Left = Variant::Null();
    for (const TCase& C : Cases)
        EXPECT_EQ(Run(std::string("function F : Variant; ") + C.Source), C.Expected) << C.Source;
}

// An Integer counter and a Variant counter must stop at the same count, so the typed loop counts
// statements just as the Variant loop does.
TEST_F(TTypedPaths, BudgetStopsTypedAndVariantLoopsAtTheSameStatement) {
    for (const char* Type : {"Integer", "Variant"}) {
        // Two statements a turn (the body and its assignment) and four more: 498 turns fit in 1,001, 499 do
        // not.
        Engine.SetRunLimits({1001, nullptr});
        EXPECT_EQ(Run(std::string("function F : Variant; var i : ") + Type +
                      "; begin i := 0; while i < 498 do begin i := i + 1 end; Result := i; end;"),
                  "Integer(498)")
            << Type;
        EXPECT_EQ(Run(std::string("function F : Variant; var i : ") + Type +
                      "; begin i := 0; while i < 499 do begin i := i + 1 end; Result := i; end;"),
                  "!EScriptError: Script stopped: more than 1001 statements were run (an endless loop?)")
            << Type;
        // Checked after the run that failed, so it reports that this stop came from the statement
        // budget.
        EXPECT_TRUE(Engine.RanOutOfStatements()) << Type;
    }
}

// Runs once through the getter and once through a DirectRead hook; the result must be the same,
// and the getter count (2 for the two reads of Rec.Code, or 0) shows the hook replaces the getter
// entirely.
TEST(ScriptDirectReads, ADirectReadGivesWhatTheGetterGivesAndFailsWhereItFails) {
    // Static, so the getter can use it while capturing only GetterCalls, and its address stays
    // valid as DirectContext.
    static const std::string Text = "A01";
    for (bool Direct : {false, true}) {
        TScriptEngine Engine;
        int GetterCalls = 0;
        TScriptClass& C = Engine.DefineClass("TRecord");
        TScriptProperty& P = C.AddProperty("Code", 0, VariantKind::Unassigned,
                                           [&GetterCalls](TScriptEngine&, void*, std::span<Variant>) {
                                               ++GetterCalls;
                                               return Variant(Text);
                                           });
        if (Direct) {
            P.DirectRead = [](const void* Context) {
                return Variant(*static_cast<const std::string*>(Context));
            };
            P.DirectContext = &Text;
        }
        // Only a non-null object pointer is needed; neither reader looks at the record.
        int Record = 0;
        Engine.AddObject("Rec", &C, &Record);
        Engine.SetSource("function F : Variant; begin Result := Rec.Code + '/' + Rec.Code; end;");
        EXPECT_EQ(Engine.CallFunction("F").DebugText(), "String('A01/A01')");
        EXPECT_EQ(GetterCalls, Direct ? 0 : 2);
        // An unbound object fails at the member, before anything is read.
        Engine.AddObject("Rec", &C, nullptr);
        // Column 43 is the start of Code in the first Rec.Code, and the unchanged getter count
        // shows neither reader ran.
        EXPECT_EQ(Outcome([&] { return Engine.CallFunction("F"); }), "!EScriptError: Object not assigned");
        EXPECT_EQ(Engine.CurrentLine(), 1);
        EXPECT_EQ(Engine.CurrentCol(), 43);
        EXPECT_EQ(GetterCalls, Direct ? 0 : 2);
    }
}
