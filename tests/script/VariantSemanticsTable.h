// The Variant semantics table: every operator rule that decides findings, shared with the compiled forms.
#pragma once

#include "script/runtime/Variant.h"

#include <vector>

//! One row: Left Op Right gives Expected, the DebugText of the result or "!" then the exception class, ": "
//! and the message.
struct TOperatorCase {
    VariantOp Op;         //!< the operator
    Variant Left;         //!< left operand
    Variant Right;        //!< right operand
    const char* Expected; //!< the outcome
};

//! The rows of the table.
inline const std::vector<TOperatorCase>& OperatorCases() {
    using O = VariantOp;
    auto N = [] { return Variant::Null(); };
    auto D = [](int Y, int M, int Day) {
        double Days;
        TryEncodeDate(Y, M, Day, Days);
        return Variant::DateTime(Days);
    };
    static const std::vector<TOperatorCase> Cases = {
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
        // A dataset answer compared with false: an empty text is a text, Null equals only Null, and Unassigned
        // counts as the other operand's empty value.
        {O::Equal, "", false, "Boolean(False)"},
        {O::NotEqual, "", false, "Boolean(True)"},
        {O::Equal, N(), false, "Boolean(False)"},
        {O::NotEqual, N(), false, "Boolean(True)"},
        {O::Equal, Variant(), false, "Boolean(True)"},
        {O::NotEqual, Variant(), false, "Boolean(False)"},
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
    return Cases;
}
