/*
 * Implements the script runtime's operators on Variant values: arithmetic, division, bitwise and
 * logical operators, negation, not, comparison and membership. The arithmetic, division and
 * bitwise paths return Null when either side is Null and raise an invalid-operation error for
 * arrays and objects. They then turn each operand into a TNumber through ToNumber, take the wider
 * of the two ranks and compute in that rank. Integer results wrap on overflow and are narrowed
 * back to 32 bits for the Integer rank, while real results pass through CheckReal. VarBinaryOp
 * maps an operator code to these functions, and the four orderings and equality share
 * CompareValues.
 */
#include "script/runtime/ScriptRtl.h"
#include "script/runtime/Variant.h"

#include <cmath>
#include <limits>

namespace {

// A number taken from a Variant for arithmetic or comparison.
struct TNumber {
    // The order Integer < Int64 < Double is what taking the larger of two ranks relies on to pick
    // the wider kind.
    enum TRank { rkInteger, rkInt64, rkDouble } Rank; // the narrowest kind that holds the value
    bool IsDate;                                      // came from a DateTime
    std::int64_t I;                                   // the value of integer ranks
    double D;                                         // the value of the real rank
    double AsDouble() const { return Rank == rkDouble ? D : static_cast<double>(I); }
};

[[noreturn]] void InvalidOp() {
    throw EVariantInvalidOpError("Invalid variant operation");
}

bool IsStructured(const Variant& V) {
    return V.IsArray() || V.IsObject();
}

// Values in the 32-bit range get the Integer rank and all others Int64, e.g. -7 gets rkInteger
// while 5000000000 gets rkInt64.
TNumber IntegerNumber(std::int64_t Value) {
    bool Narrow = Value >= std::numeric_limits<std::int32_t>::min() &&
                  Value <= std::numeric_limits<std::int32_t>::max();
    return {Narrow ? TNumber::rkInteger : TNumber::rkInt64, false, Value, 0};
}

// Unassigned and Boolean count as Integer 0 or 1; a DateTime keeps its double value and sets
// IsDate so that arithmetic can give a date back.
TNumber ToNumber(const Variant& V) {
    switch (V.Kind()) {
    case VariantKind::Unassigned:
        return {TNumber::rkInteger, false, 0, 0};
    case VariantKind::Boolean:
        return {TNumber::rkInteger, false, V.BooleanValue() ? 1 : 0, 0};
    case VariantKind::Integer:
        return {TNumber::rkInteger, false, V.IntegerValue(), 0};
    case VariantKind::Int64:
        return {TNumber::rkInt64, false, V.Int64Value(), 0};
    case VariantKind::Double:
        return {TNumber::rkDouble, false, 0, V.DoubleValue()};
    case VariantKind::DateTime:
        return {TNumber::rkDouble, true, 0, V.DoubleValue()};
    case VariantKind::String: {
        std::int64_t I;
        double D;
        // Integer text is tried before real text, so "12" stays an integer and only text such as
        // "1.5" becomes a double.
        if (TryTextToInt64(V.StringView(), I))
            return IntegerNumber(I);
        if (TryTextToDouble(V.StringView(), D))
            return {TNumber::rkDouble, false, 0, D};
        VariantCastError("String", "Double");
    }
    // Null raises a cast error here; the operators test for Null before they call ToNumber.
    case VariantKind::Null:
        VariantCastError("Null", "Double");
    default:
        InvalidOp();
    }
}

// An integer operand of div, mod, shl, shr and the bitwise operators (reals are rounded).
TNumber ToIntegerNumber(const Variant& V) {
    TNumber N = ToNumber(V);
    // A real read from text is rounded through a Double Variant, any other real through the
    // Variant's own AsInt64; IntegerNumber then picks the rank of the rounded value.
    if (N.Rank == TNumber::rkDouble)
        return IntegerNumber(V.IsString() ? Variant(N.D).AsInt64() : V.AsInt64());
    return N;
}

Variant MakeInteger(TNumber::TRank Rank, std::int64_t Value) {
    // Only the Integer rank truncates: 2147483648 computed in that rank comes back as -2147483648.
    if (Rank == TNumber::rkInteger)
        return Variant(static_cast<std::int32_t>(Value)); // wraps to 32 bits
    return Variant(static_cast<long long>(Value));
}

// Computing through unsigned types gives two's-complement wraparound without signed overflow, e.g.
// INT64_MAX + 1 yields INT64_MIN.
std::int64_t WrapAdd(std::int64_t A, std::int64_t B) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(A) + static_cast<std::uint64_t>(B));
}
std::int64_t WrapSub(std::int64_t A, std::int64_t B) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(A) - static_cast<std::uint64_t>(B));
}
std::int64_t WrapMul(std::int64_t A, std::int64_t B) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(A) * static_cast<std::uint64_t>(B));
}

// Raises only when finite operands gave a non-finite result: 1e308 * 10 raises EOverflow, while
// infinity minus infinity returns NaN unchecked because an operand was already infinite.
double CheckReal(double Result, double A, double B) {
    if (std::isfinite(Result) || !std::isfinite(A) || !std::isfinite(B))
        return Result;
    if (std::isnan(Result))
        throw EInvalidOp("Invalid floating point operation");
    throw EOverflow("Floating point overflow");
}

Variant RealResult(double Value, bool IsDate) {
    return IsDate ? Variant::DateTime(Value) : Variant(Value);
}

// Handles Add and Subtract by name; any other Op is computed as multiplication in both switches.
Variant Arithmetic(VariantOp Op, const Variant& Left, const Variant& Right) {
    if (Left.IsNull() || Right.IsNull())
        return Variant::Null();
    if (IsStructured(Left) || IsStructured(Right))
        InvalidOp();
    TNumber A = ToNumber(Left), B = ToNumber(Right);
    auto Rank = A.Rank > B.Rank ? A.Rank : B.Rank;
    if (Rank == TNumber::rkDouble) {
        double X = A.AsDouble(), Y = B.AsDouble();
        switch (Op) {
        case VariantOp::Add:
            // A sum is a date when either side is a date.
            return RealResult(CheckReal(X + Y, X, Y), A.IsDate || B.IsDate);
        case VariantOp::Subtract:
            // Date minus number stays a date; date minus date and number minus date give a plain
            // number.
            return RealResult(CheckReal(X - Y, X, Y), A.IsDate != B.IsDate && A.IsDate);
        default:
            // Products never keep the date flag.
            return Variant(CheckReal(X * Y, X, Y));
        }
    }
    // Both sides are integer ranks here; the result wraps in 64 bits and is then truncated when
    // the rank is Integer.
    switch (Op) {
    case VariantOp::Add:
        return MakeInteger(Rank, WrapAdd(A.I, B.I));
    case VariantOp::Subtract:
        return MakeInteger(Rank, WrapSub(A.I, B.I));
    default:
        return MakeInteger(Rank, WrapMul(A.I, B.I));
    }
}

Variant IntegerDivision(VariantOp Op, const Variant& Left, const Variant& Right) {
    if (Left.IsNull() || Right.IsNull())
        return Variant::Null();
    if (IsStructured(Left) || IsStructured(Right))
        InvalidOp();
    TNumber A = ToIntegerNumber(Left), B = ToIntegerNumber(Right);
    auto Rank = A.Rank > B.Rank ? A.Rank : B.Rank;
    // The test follows rounding, so a real divisor that rounds to zero also raises.
    if (B.I == 0)
        throw EDivByZero("Division by zero");
    if (B.I == -1) // avoids the trap of the lowest value divided by -1
        return MakeInteger(Rank, Op == VariantOp::IntDivide ? WrapSub(0, A.I) : 0);
    return MakeInteger(Rank, Op == VariantOp::IntDivide ? A.I / B.I : A.I % B.I);
}

bool IsLogical(const Variant& V) {
    return V.IsBoolean();
}

Variant Bitwise(VariantOp Op, const Variant& Left, const Variant& Right) {
    if (Left.IsNull() || Right.IsNull())
        return Variant::Null();
    if (IsStructured(Left) || IsStructured(Right))
        InvalidOp();
    // Two Booleans give a Boolean result: And and Or act logically and Xor is inequality.
    if (IsLogical(Left) && IsLogical(Right)) {
        bool A = Left.BooleanValue(), B = Right.BooleanValue();
        switch (Op) {
        case VariantOp::And:
            return Variant(A && B);
        case VariantOp::Or:
            return Variant(A || B);
        default:
            return Variant(A != B);
        }
    }
    TNumber A = ToIntegerNumber(Left), B = ToIntegerNumber(Right);
    auto Rank = A.Rank > B.Rank ? A.Rank : B.Rank;
    switch (Op) {
    case VariantOp::And:
        return MakeInteger(Rank, A.I & B.I);
    case VariantOp::Or:
        return MakeInteger(Rank, A.I | B.I);
    case VariantOp::Xor:
        return MakeInteger(Rank, A.I ^ B.I);
    case VariantOp::Shl: {
        // Shift counts are masked to the width of the rank: in 32 bits, 1 shl 33 shifts by 1 and
        // gives 2.
        unsigned Bits = Rank == TNumber::rkInteger ? 32 : 64;
        auto Count = static_cast<unsigned>(B.I) & (Bits - 1);
        return MakeInteger(Rank, static_cast<std::int64_t>(static_cast<std::uint64_t>(A.I) << Count));
    }
    default: {
        unsigned Bits = Rank == TNumber::rkInteger ? 32 : 64;
        auto Count = static_cast<unsigned>(B.I) & (Bits - 1);
        // Shr is a logical shift: the 32-bit pattern is taken unsigned first, so -1 shr 28 in the
        // Integer rank gives 15 rather than -1.
        std::uint64_t U =
            Rank == TNumber::rkInteger ? static_cast<std::uint32_t>(A.I) : static_cast<std::uint64_t>(A.I);
        return MakeInteger(Rank, static_cast<std::int64_t>(U >> Count));
    }
    }
}

// Integer ranks compare exactly as int64; once either side is real both go through double.
int CompareNumbers(const TNumber& A, const TNumber& B) {
    if (A.Rank != TNumber::rkDouble && B.Rank != TNumber::rkDouble)
        return A.I < B.I ? -1 : (A.I > B.I ? 1 : 0);
    double X = A.AsDouble(), Y = B.AsDouble();
    return X < Y ? -1 : (X > Y ? 1 : 0);
}

// Reduces the result of compare to -1, 0 or 1.
int CompareTexts(std::string_view A, std::string_view B) {
    int C = A.compare(B); // bytewise: std::char_traits<char> compares as unsigned char
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

// Three-way comparison of two values neither of which is Null.
int CompareValues(const Variant& Left, const Variant& Right) {
    if (IsStructured(Left) || IsStructured(Right))
        InvalidOp();
    // Empty counts as text only against a String, so two strings, or a string and Empty, compare
    // bytewise: "10" sorts before "9".
    bool LeftText = Left.IsString() || Left.IsEmpty();
    bool RightText = Right.IsString() || Right.IsEmpty();
    if (Left.IsString() && RightText)
        return CompareTexts(Left.StringView(), Right.StringView());
    if (Right.IsString() && LeftText)
        return CompareTexts(Left.StringView(), Right.StringView());
    // A string against a DateTime is converted with AsDateTime rather than parsed as a number.
    if (Left.IsString() && Right.IsDateTime())
        return CompareNumbers({TNumber::rkDouble, true, 0, Left.AsDateTime()}, ToNumber(Right));
    if (Right.IsString() && Left.IsDateTime())
        return CompareNumbers(ToNumber(Left), {TNumber::rkDouble, true, 0, Right.AsDateTime()});
    // Every other mix, a string against a number included, compares numerically; text that is no
    // number raises the cast error from ToNumber.
    return CompareNumbers(ToNumber(Left), ToNumber(Right));
}

} // namespace

Variant VarAdd(const Variant& Left, const Variant& Right) {
    // String plus String or Empty concatenates; ScriptCheckStringLength checks the joined length
    // before any memory is reserved.
    if (Left.IsString() && (Right.IsString() || Right.IsEmpty())) {
        std::string Text;
        ScriptCheckStringLength(Left.StringView().size() + Right.StringView().size());
        Text.reserve(Left.StringView().size() + Right.StringView().size());
        Text.append(Left.StringView()).append(Right.StringView());
        return Variant(Text);
    }
    // Empty plus a string returns the string itself; any other mix, a numeric string with a number
    // included, goes to numeric addition, so "2" + 3 gives 5.
    if (Right.IsString() && Left.IsEmpty())
        return Right;
    return Arithmetic(VariantOp::Add, Left, Right);
}

Variant VarSubtract(const Variant& Left, const Variant& Right) {
    return Arithmetic(VariantOp::Subtract, Left, Right);
}

Variant VarMultiply(const Variant& Left, const Variant& Right) {
    return Arithmetic(VariantOp::Multiply, Left, Right);
}

Variant VarDivide(const Variant& Left, const Variant& Right) {
    if (Left.IsNull() || Right.IsNull())
        return Variant::Null();
    if (IsStructured(Left) || IsStructured(Right))
        InvalidOp();
    // Division always yields a Double, even for two integers, and drops the date flag.
    double X = ToNumber(Left).AsDouble(), Y = ToNumber(Right).AsDouble();
    if (Y == 0) {
        // 0/0 and NaN/0 raise EInvalidOp; any other dividend over zero, infinity included, raises
        // EZeroDivide, so a zero divisor never yields an infinity.
        if (X == 0 || std::isnan(X))
            throw EInvalidOp("Invalid floating point operation");
        throw EZeroDivide("Floating point division by zero");
    }
    return Variant(CheckReal(X / Y, X, Y));
}

Variant VarIntDivide(const Variant& Left, const Variant& Right) {
    return IntegerDivision(VariantOp::IntDivide, Left, Right);
}

Variant VarModulus(const Variant& Left, const Variant& Right) {
    return IntegerDivision(VariantOp::Modulus, Left, Right);
}

Variant VarAnd(const Variant& Left, const Variant& Right) {
    return Bitwise(VariantOp::And, Left, Right);
}

Variant VarOr(const Variant& Left, const Variant& Right) {
    return Bitwise(VariantOp::Or, Left, Right);
}

Variant VarXor(const Variant& Left, const Variant& Right) {
    return Bitwise(VariantOp::Xor, Left, Right);
}

Variant VarNegate(const Variant& Value) {
    if (Value.IsNull())
        return Variant::Null();
    if (IsStructured(Value))
        InvalidOp();
    TNumber N = ToNumber(Value);
    if (N.Rank == TNumber::rkDouble)
        return RealResult(-N.D, N.IsDate);
    // Negation wraps: the lowest value of a rank negates to itself.
    return MakeInteger(N.Rank, WrapSub(0, N.I));
}

Variant VarNot(const Variant& Value) {
    switch (Value.Kind()) {
    case VariantKind::Null:
        return Variant::Null();
    case VariantKind::Boolean:
        return Variant(!Value.BooleanValue());
    case VariantKind::String: {
        std::string_view Text = Value.StringView();
        std::int64_t I;
        double D;
        // Only text that reads as neither integer nor real is negated as a truth value; numeric
        // text such as "5" falls through to the bitwise complement and gives -6.
        if (!TryTextToInt64(Text, I) && !TryTextToDouble(Text, D))
            return Variant(!Value.AsBoolean());
        break;
    }
    case VariantKind::Array:
    case VariantKind::Object:
        InvalidOp();
    default:
        break;
    }
    // Every other kind is complemented bitwise in its own rank, reals after rounding.
    TNumber N = ToIntegerNumber(Value);
    return MakeInteger(N.Rank, ~N.I);
}

bool VarEqual(const Variant& Left, const Variant& Right) {
    // Null equals only Null.
    if (Left.IsNull() || Right.IsNull())
        return Left.IsNull() && Right.IsNull();
    if ((Left.IsBoolean() && Right.IsString()) || (Left.IsString() && Right.IsBoolean()))
        return false; // a kind test: a text is never a truth value
    // Objects compare by identity; an object against anything that is not an object raises.
    if (Left.IsObject() || Right.IsObject()) {
        if (Left.IsObject() && Right.IsObject())
            return Left.ObjectPtr() == Right.ObjectPtr();
        InvalidOp();
    }
    return CompareValues(Left, Right) == 0;
}

bool VarLess(const Variant& Left, const Variant& Right) {
    // A Null on either side makes every ordering false.
    return !Left.IsNull() && !Right.IsNull() && CompareValues(Left, Right) < 0;
}

bool VarGreater(const Variant& Left, const Variant& Right) {
    return !Left.IsNull() && !Right.IsNull() && CompareValues(Left, Right) > 0;
}

bool VarLessEqual(const Variant& Left, const Variant& Right) {
    return !Left.IsNull() && !Right.IsNull() && CompareValues(Left, Right) <= 0;
}

bool VarGreaterEqual(const Variant& Left, const Variant& Right) {
    return !Left.IsNull() && !Right.IsNull() && CompareValues(Left, Right) >= 0;
}

Variant VarBinaryOp(VariantOp Op, const Variant& Left, const Variant& Right) {
    switch (Op) {
    case VariantOp::Add:
        return VarAdd(Left, Right);
    case VariantOp::Subtract:
        return VarSubtract(Left, Right);
    case VariantOp::Multiply:
        return VarMultiply(Left, Right);
    case VariantOp::Divide:
        return VarDivide(Left, Right);
    case VariantOp::IntDivide:
        return VarIntDivide(Left, Right);
    case VariantOp::Modulus:
        return VarModulus(Left, Right);
    case VariantOp::And:
    case VariantOp::Or:
    case VariantOp::Xor:
    case VariantOp::Shl:
    case VariantOp::Shr:
        return Bitwise(Op, Left, Right);
    case VariantOp::Equal:
        return Variant(VarEqual(Left, Right));
    case VariantOp::NotEqual:
        return Variant(!VarEqual(Left, Right));
    case VariantOp::Less:
        return Variant(VarLess(Left, Right));
    case VariantOp::Greater:
        return Variant(VarGreater(Left, Right));
    case VariantOp::LessEqual:
        return Variant(VarLessEqual(Left, Right));
    case VariantOp::GreaterEqual:
        return Variant(VarGreaterEqual(Left, Right));
    case VariantOp::In: {
        // Scans the array from its low to its high bound with VarEqual and stops at the first
        // match; an empty array answers false, and an object item against a non-object Left
        // raises.
        if (!Right.IsArray())
            InvalidOp();
        for (int i = Right.ArrayLowBound(); i <= Right.ArrayHighBound(); ++i)
            if (VarEqual(Left, Right.ArrayItem(i)))
                return Variant(true);
        return Variant(false);
    }
    }
    // An Op code outside the cases above raises.
    InvalidOp();
}
