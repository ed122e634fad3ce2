// The Variant semantics table: every operator rule that decides findings, shared with the compiled packages.
#include "script/runtime/ScriptRtl.h"
#include "script/runtime/Variant.h"

#include <gtest/gtest.h>

namespace {

Variant N() {
    return Variant::Null();
}
Variant D(int Y, int M, int Day) {
    double Days;
    TryEncodeDate(Y, M, Day, Days);
    return Variant::DateTime(Days);
}

// Expected is DebugText of the result, or "!" followed by the exception class and ": " message.
struct TCase {
    VariantOp Op;
    Variant Left;
    Variant Right;
    const char* Expected;
};

std::string Outcome(VariantOp Op, const Variant& L, const Variant& R) {
    try {
        return VarBinaryOp(Op, L, R).DebugText();
    } catch (const Exception& E) {
        return std::string("!") + E.ClassName() + ": " + E.Message();
    }
}

} // namespace

TEST(VariantSemantics, OperatorTable) {
    using O = VariantOp;
    const TCase Cases[] = {
        // Null propagates through arithmetic and concatenation.
        {O::Add, "lookupPostcode_", N(), "Null"},
        {O::Add, N(), 1, "Null"},
        {O::Multiply, N(), 2.5, "Null"},
        {O::Divide, N(), 0, "Null"},
        {O::IntDivide, 1, N(), "Null"},
        // Texts concatenate; a text with a number is a numeric operation that raises for no number.
        {O::Add, "ab", "cd", "String('abcd')"},
        {O::Add, "12", 1, "Integer(13)"},
        {O::Add, "1.5", 1, "Double(2.5)"},
        {O::Add, "x", 1,
         "!EVariantTypeCastError: Could not convert variant of type (String) into type (Double)"},
        {O::Subtract, "10", "4", "Integer(6)"},
        {O::Add, Variant(), "ab", "String('ab')"},
        {O::Add, Variant(), 2, "Integer(2)"},
        // Integers are 32-bit and wrap; Int64 widens; reals mix in.
        {O::Add, 2147483647, 1, "Integer(-2147483648)"},
        {O::Multiply, 200000, 20000, "Integer(-294967296)"},
        {O::Subtract, -2147483647 - 1, 1, "Integer(2147483647)"},
        {O::Add, 2147483647, Variant(1LL), "Int64(2147483648)"},
        {O::Multiply, 3, 0.05, "Double(0.15)"},
        {O::Add, true, 1, "Integer(2)"},
        // Division: '/' is real and raises on zero; div/mod are integral and raise on zero.
        {O::Divide, 7, 2, "Double(3.5)"},
        {O::Divide, 1, 0, "!EZeroDivide: Floating point division by zero"},
        {O::Divide, 0, 0.0, "!EInvalidOp: Invalid floating point operation"},
        {O::IntDivide, 7, 2, "Integer(3)"},
        {O::IntDivide, -7, 2, "Integer(-3)"},
        {O::Modulus, -7, 2, "Integer(-1)"},
        {O::IntDivide, 1, 0, "!EDivByZero: Division by zero"},
        {O::Modulus, 1, 0, "!EDivByZero: Division by zero"},
        {O::IntDivide, -2147483647 - 1, -1, "Integer(-2147483648)"},
        {O::IntDivide, 7.6, 2, "Integer(4)"},
        // Logic on Booleans, bits on integers; a Boolean counts 1 beside an integer.
        {O::And, true, false, "Boolean(False)"},
        {O::Or, false, true, "Boolean(True)"},
        {O::Xor, true, true, "Boolean(False)"},
        {O::And, 6, 3, "Integer(2)"},
        {O::Or, 4, 1, "Integer(5)"},
        {O::And, true, 3, "Integer(1)"},
        {O::And, N(), true, "Null"},
        {O::And, "a", "b",
         "!EVariantTypeCastError: Could not convert variant of type (String) into type (Double)"},
        {O::Shl, 1, 4, "Integer(16)"},
        // Dates: date + days is a date, date - date a number of days.
        {O::Subtract, D(2007, 7, 1), D(2007, 6, 30), "Double(1)"},
        {O::Add, D(2007, 6, 30), 1, "Date(01/07/2007)"},
        // Null equals only Null; every ordering with Null is false.
        {O::Equal, N(), N(), "Boolean(True)"},
        {O::Equal, N(), "", "Boolean(False)"},
        {O::NotEqual, "1", N(), "Boolean(True)"},
        {O::Less, N(), 1, "Boolean(False)"},
        {O::GreaterEqual, N(), 1, "Boolean(False)"},
        {O::LessEqual, N(), N(), "Boolean(False)"},
        // Texts compare bytewise, case-sensitive, untrimmed.
        {O::Equal, "abc", "abc", "Boolean(True)"},
        {O::Equal, "abc", "ABC", "Boolean(False)"},
        {O::Equal, "1", "1 ", "Boolean(False)"},
        {O::Less, "B", "a", "Boolean(True)"},
        {O::Less, "a", "\xE9", "Boolean(True)"},
        {O::Equal, Variant(), "", "Boolean(True)"},
        // A text with a number compares as numbers, and raises for no number.
        {O::Equal, "01", 1, "Boolean(True)"},
        {O::Less, "9", 10, "Boolean(True)"},
        {O::Equal, "x", 1,
         "!EVariantTypeCastError: Could not convert variant of type (String) into type (Double)"},
        // A Boolean never equals a text: a kind test, no conversion.
        {O::Equal, "0", false, "Boolean(False)"},
        {O::Equal, "False", false, "Boolean(False)"},
        {O::Equal, false, "1", "Boolean(False)"},
        {O::NotEqual, false, "1", "Boolean(True)"},
        {O::Equal, false, false, "Boolean(True)"},
        // Truth values are 1 and 0 as numbers.
        {O::Equal, true, 1, "Boolean(True)"},
        {O::Equal, false, 0, "Boolean(True)"},
        {O::Less, false, true, "Boolean(True)"},
        // Numbers of different kinds compare by value; dates as numbers.
        {O::Equal, 5, 5.0, "Boolean(True)"},
        {O::NotEqual, 12, 12.5, "Boolean(True)"},
        {O::Equal, 7, Variant(7LL), "Boolean(True)"},
        {O::LessEqual, D(2007, 6, 30), D(2007, 6, 30), "Boolean(True)"},
        {O::Less, D(2007, 6, 30), "01/07/2007", "Boolean(True)"},
        // Arrays take part in no operator but 'in'.
        {O::Add, Variant::ArrayOf({1}), 1, "!EVariantInvalidOpError: Invalid variant operation"},
        {O::In, 2, Variant::ArrayOf({1, 2}), "Boolean(True)"},
        {O::In, N(), Variant::ArrayOf({1, 2}), "Boolean(False)"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(Outcome(C.Op, C.Left, C.Right), C.Expected)
            << C.Left.DebugText() << " op " << static_cast<int>(C.Op) << " " << C.Right.DebugText();
}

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
    EXPECT_EQ(RtlRound(Variant(2.5)).DebugText(), "Int64(2)");
    EXPECT_EQ(RtlRound(Variant(-2.5)).DebugText(), "Int64(-2)");
    EXPECT_EQ(RtlRound(Variant(0.5000001)).DebugText(), "Int64(1)");
    EXPECT_THROW(RtlRound(Variant::Null()), EVariantTypeCastError);
    EXPECT_EQ(RtlTrunc(Variant(-2.7)).DebugText(), "Int64(-2)");
    EXPECT_EQ(RtlCopy(Variant(false), Variant(1), Variant(3)).AsString(), "Fal");
    EXPECT_THROW(RtlCopy(Variant::Null(), Variant(1), Variant(3)), EVariantTypeCastError);
    EXPECT_EQ(RtlPos(Variant("-"), Variant("AB-C")).AsInteger(), 3);
    EXPECT_EQ(RtlPos(Variant(""), Variant("AB")).AsInteger(), 0);
    EXPECT_EQ(RtlStrToIntDef(Variant("x"), Variant(7)).AsInteger(), 7);
    EXPECT_EQ(RtlFormat(Variant("%s=%5.2f|%-3d|%x|%%"), Variant::ArrayOf({"a", 2.345, 7, 255})).AsString(),
              "a= 2.35|7  |FF|%");
    EXPECT_THROW(RtlFormat(Variant("%d"), Variant::ArrayOf({"a"})), EConvertError);
    EXPECT_EQ(RtlVarType(Variant("a")).AsInteger(), varString);
    EXPECT_EQ(RtlVarToStr(Variant::Null()).AsString(), "");
    EXPECT_EQ(RtlIncMonth(D(2020, 1, 31), Variant(1)).DebugText(), "Date(29/02/2020)");
    EXPECT_EQ(RtlDaysBetween(D(2020, 3, 1), D(2020, 2, 1)).AsInteger(), 29);
    EXPECT_THROW(RtlEncodeDate(Variant(2019), Variant(2), Variant(29)), EConvertError);
    EXPECT_EQ(RtlEncodeDate(Variant(1899), Variant(12), Variant(30)).DoubleValue(), 0.0);
    EXPECT_EQ(RtlStrToDate(Variant("2007-06-30")).DebugText(), "Date(30/06/2007)");
    EXPECT_THROW(RtlStrToDate(Variant("31/02/2007")), EConvertError);
}
