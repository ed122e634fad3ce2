// The Variant semantics table: every operator rule that decides findings, shared with the compiled packages.
#include "VariantSemanticsTable.h"
#include "script/runtime/ScriptRtl.h"
#include "script/runtime/Variant.h"

#include <gtest/gtest.h>

namespace {

// Gives the same text form as the table's Expected column: debug text, or "!" with the class and
// message.
std::string Outcome(VariantOp Op, const Variant& L, const Variant& R) {
    try {
        return VarBinaryOp(Op, L, R).DebugText();
    } catch (const Exception& E) {
        return std::string("!") + E.ClassName() + ": " + E.Message();
    }
}

// Builds a date Variant from year, month and day; the result of TryEncodeDate is not checked, and
// callers here pass only real dates.
Variant D(int Y, int M, int Day) {
    double Days;
    TryEncodeDate(Y, M, Day, Days);
    return Variant::DateTime(Days);
}

} // namespace

// Each failure message names both operands and the operator's numeric value, so a single row among
// many can be found.
TEST(VariantSemantics, OperatorTable) {
    for (const TOperatorCase& C : OperatorCases())
        EXPECT_EQ(Outcome(C.Op, C.Left, C.Right), C.Expected)
            << C.Left.DebugText() << " op " << static_cast<int>(C.Op) << " " << C.Right.DebugText();
}

// VarNot is bitwise on an Integer (not 1 gives -2) and reads the string "True" as a Boolean; Null
// passes through, and negating the lowest Integer wraps back to itself.
TEST(VariantSemantics, UnaryOperators) {
    EXPECT_EQ(VarNot(Variant(true)).DebugText(), "Boolean(False)");
    EXPECT_EQ(VarNot(Variant(1)).DebugText(), "Integer(-2)");
    EXPECT_EQ(VarNot(Variant::Null()).DebugText(), "Null");
    EXPECT_EQ(VarNot(Variant("True")).DebugText(), "Boolean(False)");
    EXPECT_EQ(VarNegate(Variant(-2147483647 - 1)).DebugText(), "Integer(-2147483648)");
    EXPECT_EQ(VarNegate(Variant("2")).DebugText(), "Integer(-2)");
    EXPECT_TRUE(VarNegate(Variant::Null()).IsNull());
}

TEST(VariantSemantics, Conversions) {
    // Worked rows: an Int64 of 4294967297 (2^32 + 1) keeps its low 32 bits and gives Integer 1, a
    // Double of 1e15 is out of Integer range and fails, "$1F" is read as hex 31, and an empty
    // Variant gives "" and 0 where Null raises.
    struct {
        Variant Value;
        const char* AsString;
        const char* AsInteger;
        const char* AsBoolean;
    } Cases[] = {
        {Variant(), "", "0", "False"},
        {Variant::Null(), "!(Null) into type (String)", "!(Null) into type (Integer)",
         "!(Null) into type (Boolean)"},
        {Variant(true), "True", "1", "True"},
        {Variant(false), "False", "0", "False"},
        {Variant(-5), "-5", "-5", "True"},
        {Variant(2.5), "2.5", "2", "True"},
        {Variant(3.5), "3.5", "4", "True"},
        {Variant(0.1 + 0.2), "0.3", "0", "True"},
        {Variant(1e15), "1E15", "!(Double) into type (Integer)", "True"},
        {Variant(0.00001), "1E-5", "0", "True"},
        {Variant(123456789012.0), "123456789012", "!(Double) into type (Integer)", "True"},
        {Variant(" 42"), " 42", "42", "True"},
        {Variant("42 "), "42 ", "42", "True"},
        {Variant("$1F"), "$1F", "31", "!(String) into type (Boolean)"},
        {Variant("abc"), "abc", "!(String) into type (Integer)", "!(String) into type (Boolean)"},
        {Variant("true"), "true", "1", "True"},
        {Variant(""), "", "!(String) into type (Integer)", "!(String) into type (Boolean)"},
        {Variant(static_cast<long long>(4294967297LL)), "4294967297", "1", "True"},
        {Variant::ArrayOf({1}), "!(Array Variant) into type (String)", "!(Array Variant) into type (Integer)",
         "!(Array Variant) into type (Boolean)"},
    };
    // Keeps a cast error from its first "(" on, so expectations name only the source and target
    // kinds.
    auto Try = [](auto&& F) -> std::string {
        try {
            return F();
        } catch (const EVariantTypeCastError& E) {
            std::string M = E.Message();
            return "!" + M.substr(M.find('('));
        }
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Try([&] { return C.Value.AsString(); }), C.AsString) << C.Value.DebugText();
        EXPECT_EQ(Try([&] { return std::to_string(C.Value.AsInteger()); }), C.AsInteger)
            << C.Value.DebugText();
        EXPECT_EQ(Try([&] { return std::string(C.Value.AsBoolean() ? "True" : "False"); }), C.AsBoolean)
            << C.Value.DebugText();
    }
}

TEST(VariantSemantics, LibraryRoutines) {
    // Round is half to even in both signs (2.5 gives 2, -2.5 gives -2) and returns an Int64; a
    // value just over one half rounds up.
    EXPECT_EQ(RtlRound(Variant(2.5)).DebugText(), "Int64(2)");
    EXPECT_EQ(RtlRound(Variant(-2.5)).DebugText(), "Int64(-2)");
    EXPECT_EQ(RtlRound(Variant(0.5000001)).DebugText(), "Int64(1)");
    EXPECT_THROW(RtlRound(Variant::Null()), EVariantTypeCastError);
    EXPECT_EQ(RtlTrunc(Variant(-2.7)).DebugText(), "Int64(-2)");
    // Copy converts False to its text first, and its first three characters are "Fal".
    EXPECT_EQ(RtlCopy(Variant(false), Variant(1), Variant(3)).AsString(), "Fal");
    EXPECT_THROW(RtlCopy(Variant::Null(), Variant(1), Variant(3)), EVariantTypeCastError);
    EXPECT_EQ(RtlPos(Variant("-"), Variant("AB-C")).AsInteger(), 3);
    EXPECT_EQ(RtlPos(Variant(""), Variant("AB")).AsInteger(), 0);
    EXPECT_EQ(RtlStrToIntDef(Variant("x"), Variant(7)).AsInteger(), 7);
    // %5.2f pads 2.35 to width 5, %-3d pads 7 on the right, and %x prints 255 as upper-case FF.
    EXPECT_EQ(RtlFormat(Variant("%s=%5.2f|%-3d|%x|%%"), Variant::ArrayOf({"a", 2.345, 7, 255})).AsString(),
              "a= 2.35|7  |FF|%");
    // A string given to %d raises EConvertError rather than a cast error.
    EXPECT_THROW(RtlFormat(Variant("%d"), Variant::ArrayOf({"a"})), EConvertError);
    EXPECT_EQ(RtlVarType(Variant("a")).AsInteger(), varString);
    EXPECT_EQ(RtlVarToStr(Variant::Null()).AsString(), "");
    // Adding a month to the last day of January clamps to the last day of February in a leap year.
    EXPECT_EQ(RtlIncMonth(D(2020, 1, 31), Variant(1)).DebugText(), "Date(29/02/2020)");
    // Gives 29 with the later date first, so the count does not depend on argument order.
    EXPECT_EQ(RtlDaysBetween(D(2020, 3, 1), D(2020, 2, 1)).AsInteger(), 29);
    EXPECT_THROW(RtlEncodeDate(Variant(2019), Variant(2), Variant(29)), EConvertError);
    // The zero day encodes to 0.0, and a day missing from the month is rejected.
    EXPECT_EQ(RtlEncodeDate(Variant(1899), Variant(12), Variant(30)).DoubleValue(), 0.0);
    EXPECT_EQ(RtlStrToDate(Variant("2007-06-30")).DebugText(), "Date(30/06/2007)");
    // A day past the end of the month raises EConvertError.
    EXPECT_THROW(RtlStrToDate(Variant("31/02/2007")), EConvertError);
}
