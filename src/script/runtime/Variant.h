// The Variant value of scripts and compiled rules: kinds, conversions, arrays, operators and their errors.
#pragma once

#include "common/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

//! A variant could not be converted to the type asked for.
VALDRIX_DECLARE_EXCEPTION(EVariantTypeCastError, Exception);
//! An operator was applied to variants it does not support (arrays, objects).
VALDRIX_DECLARE_EXCEPTION(EVariantInvalidOpError, Exception);
//! An array index was outside the array's bounds.
VALDRIX_DECLARE_EXCEPTION(EVariantBadIndexError, Exception);
//! Integer division (`div`, `mod`) by zero.
VALDRIX_DECLARE_EXCEPTION(EDivByZero, Exception);
//! Real division (`/`) of a non-zero value by zero.
VALDRIX_DECLARE_EXCEPTION(EZeroDivide, Exception);
//! An invalid floating point operation (0/0, a result out of range).
VALDRIX_DECLARE_EXCEPTION(EInvalidOp, Exception);
//! A real result too large to represent.
VALDRIX_DECLARE_EXCEPTION(EOverflow, Exception);
//! A text index outside the text.
VALDRIX_DECLARE_EXCEPTION(ERangeError, Exception);

class TScriptClass;

//! The kind of value a Variant holds.
enum class VariantKind : std::uint8_t {
    Unassigned, //!< never assigned: '' as text, 0 as a number
    Null,       //!< the database null
    Boolean,    //!< a truth value; 1 or 0 as a number
    Integer,    //!< 32-bit signed, wraps around
    Int64,      //!< 64-bit signed
    Double,     //!< a real number
    DateTime,   //!< days since 1899-12-30, time as the fraction
    String,     //!< 8-bit bytes as read
    Array,      //!< one-dimensional, elements are Variants
    Object      //!< a registered host object
};

//! A script value: 32 bytes, short strings inline, long strings and arrays shared until written.
class Variant {
public:
    //! An Unassigned variant.
    Variant() noexcept { FNum.Kind = VariantKind::Unassigned; }
    //! A Boolean.
    Variant(bool Value) noexcept {
        FNum.Kind = VariantKind::Boolean;
        FNum.B = Value;
    }
    //! An Integer (32-bit).
    Variant(int Value) noexcept {
        FNum.Kind = VariantKind::Integer;
        FNum.I = Value;
    }
    //! An Int64.
    Variant(long Value) noexcept {
        FNum.Kind = VariantKind::Int64;
        FNum.L = Value;
    }
    //! An Int64.
    Variant(long long Value) noexcept {
        FNum.Kind = VariantKind::Int64;
        FNum.L = Value;
    }
    //! A Double.
    Variant(double Value) noexcept {
        FNum.Kind = VariantKind::Double;
        FNum.D = Value;
    }
    //! A String holding the bytes given.
    Variant(std::string_view Value) { InitString(Value); }
    //! A String holding the bytes given.
    Variant(const std::string& Value) { InitString(Value); }
    //! A String holding the bytes given (null pointer gives '').
    Variant(const char* Value) { InitString(Value ? std::string_view(Value) : std::string_view()); }
    Variant(const Variant& Other) { CopyFrom(Other); }
    Variant(Variant&& Other) noexcept {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&Other), sizeof(Variant));
        Other.FNum.Kind = VariantKind::Unassigned;
    }
    Variant& operator=(const Variant& Other);
    Variant& operator=(Variant&& Other) noexcept;
    ~Variant() {
        if (NeedsRelease())
            Release();
    }

    //! The Null variant.
    static Variant Null() noexcept;
    //! A DateTime of Days since 1899-12-30.
    static Variant DateTime(double Days) noexcept;
    //! An array of Count Unassigned elements with bounds LowBound..LowBound+Count-1.
    static Variant Array(int Count, int LowBound = 0);
    //! A zero-based array of the values given.
    static Variant ArrayOf(std::initializer_list<Variant> Values);
    //! A zero-based array of the values given.
    static Variant ArrayOf(std::vector<Variant> Values);
    //! A host object Ptr of the registered class Class.
    static Variant Object(void* Ptr, const TScriptClass* Class) noexcept;

    //! The kind held.
    VariantKind Kind() const noexcept { return FNum.Kind; }
    //! True when Unassigned.
    bool IsEmpty() const noexcept { return Kind() == VariantKind::Unassigned; }
    //! True when Null.
    bool IsNull() const noexcept { return Kind() == VariantKind::Null; }
    //! True when Boolean.
    bool IsBoolean() const noexcept { return Kind() == VariantKind::Boolean; }
    //! True when Integer or Int64.
    bool IsInteger() const noexcept { return Kind() == VariantKind::Integer || Kind() == VariantKind::Int64; }
    //! True when Double or DateTime.
    bool IsFloat() const noexcept { return Kind() == VariantKind::Double || Kind() == VariantKind::DateTime; }
    //! True when Integer, Int64, Double or DateTime.
    bool IsNumeric() const noexcept { return IsInteger() || IsFloat(); }
    //! True when DateTime.
    bool IsDateTime() const noexcept { return Kind() == VariantKind::DateTime; }
    //! True when String.
    bool IsString() const noexcept { return Kind() == VariantKind::String; }
    //! True when Array.
    bool IsArray() const noexcept { return Kind() == VariantKind::Array; }
    //! True when Object.
    bool IsObject() const noexcept { return Kind() == VariantKind::Object; }

    //! The value as text; raises EVariantTypeCastError for Null, arrays and objects.
    std::string AsString() const;
    //! The value as a 32-bit integer (reals rounded half to even); raises EVariantTypeCastError when
    //! impossible.
    std::int32_t AsInteger() const;
    //! The value as a 64-bit integer (reals rounded half to even); raises EVariantTypeCastError when
    //! impossible.
    std::int64_t AsInt64() const;
    //! The value as a real; raises EVariantTypeCastError when impossible.
    double AsDouble() const;
    //! The value as a truth value; raises EVariantTypeCastError when impossible.
    bool AsBoolean() const;
    //! The value as days since 1899-12-30; raises EVariantTypeCastError when impossible.
    double AsDateTime() const;

    //! The bytes of a String variant without copying; empty for other kinds.
    std::string_view StringView() const noexcept {
        if (Kind() != VariantKind::String)
            return {};
        if (FShort.Length == LongString)
            return FNum.Str->Text;
        return std::string_view(FShort.Bytes, FShort.Length);
    }
    //! The Boolean held (kind Boolean only).
    bool BooleanValue() const noexcept { return FNum.B; }
    //! The Integer held (kind Integer only).
    std::int32_t IntegerValue() const noexcept { return FNum.I; }
    //! The Int64 held (kind Int64 only).
    std::int64_t Int64Value() const noexcept { return FNum.L; }
    //! The real held (kind Double or DateTime only).
    double DoubleValue() const noexcept { return FNum.D; }

    //! The number of elements of an array; raises EVariantInvalidOpError for other kinds.
    int ArrayCount() const;
    //! The lowest index of an array.
    int ArrayLowBound() const;
    //! The highest index of an array (LowBound - 1 when empty).
    int ArrayHighBound() const;
    //! The element at Index; raises EVariantBadIndexError outside the bounds.
    const Variant& ArrayItem(int Index) const;
    //! Replaces the element at Index (the array is copied first when shared).
    void SetArrayItem(int Index, Variant Value);
    //! The element at Index for writing in place (the array is copied first when shared).
    Variant& MutableArrayItem(int Index);

    //! The host object pointer (kind Object only, else null).
    void* ObjectPtr() const noexcept { return Kind() == VariantKind::Object ? FNum.Obj.Ptr : nullptr; }
    //! The registered class of the host object (kind Object only, else null).
    const TScriptClass* ObjectClass() const noexcept {
        return Kind() == VariantKind::Object ? FNum.Obj.Class : nullptr;
    }

    //! The kind's name as errors show it ("Null", "String", ...).
    const char* KindName() const noexcept { return KindName(Kind()); }
    //! The name of a kind as errors show it.
    static const char* KindName(VariantKind Kind) noexcept;
    //! True when both hold the same kind and the same value (arrays element by element); for tests.
    bool Identical(const Variant& Other) const;
    //! A readable form for test output and debugging: kind and value.
    std::string DebugText() const;

private:
    struct StringRep {
        std::atomic<int> Refs;
        std::string Text;
    };
    struct ArrayRep {
        std::atomic<int> Refs;
        int LowBound;
        std::vector<Variant> Items;
    };
    static constexpr std::uint8_t LongString = 0xFF;
    static constexpr std::size_t ShortCapacity = 30;

    struct ShortLayout {
        VariantKind Kind;
        std::uint8_t Length; // inline length, or LongString
        char Bytes[ShortCapacity];
    };
    struct ValueLayout {
        VariantKind Kind;
        std::uint8_t Length;
        union {
            bool B;
            std::int32_t I;
            std::int64_t L;
            double D;
            StringRep* Str;
            ArrayRep* Arr;
            struct {
                void* Ptr;
                const TScriptClass* Class;
            } Obj;
        };
    };
    struct RawLayout {
        alignas(8) unsigned char Bytes[32];
    };
    union {
        ShortLayout FShort;
        ValueLayout FNum;
        RawLayout FRaw;
    };

    bool NeedsRelease() const noexcept {
        return (Kind() == VariantKind::String && FShort.Length == LongString) || Kind() == VariantKind::Array;
    }
    void InitString(std::string_view Value);
    void CopyFrom(const Variant& Other);
    void Release() noexcept;
    ArrayRep& ArrayRepChecked() const;
    [[noreturn]] void CastError(const char* Target) const;
};

static_assert(sizeof(Variant) == 32, "Variant must stay 32 bytes");

//! Raises EVariantTypeCastError "Could not convert variant of type (From) into type (To)".
[[noreturn]] void VariantCastError(const char* From, const char* To);

//! The binary operators of scripts on Variants.
enum class VariantOp : std::uint8_t {
    Add,          //!< +: numbers add, two texts concatenate
    Subtract,     //!< -
    Multiply,     //!< *
    Divide,       //!< /: always real
    IntDivide,    //!< div
    Modulus,      //!< mod
    And,          //!< and: logical on Booleans, bitwise on integers
    Or,           //!< or: logical on Booleans, bitwise on integers
    Xor,          //!< xor: logical on Booleans, bitwise on integers
    Shl,          //!< shl
    Shr,          //!< shr
    Equal,        //!< =
    NotEqual,     //!< <>
    Less,         //!< <
    Greater,      //!< >
    LessEqual,    //!< <=
    GreaterEqual, //!< >=
    In            //!< in: the left value is an element of the right array
};

//! Applies a binary operator; Null propagates through arithmetic, comparisons give Booleans.
Variant VarBinaryOp(VariantOp Op, const Variant& Left, const Variant& Right);
//! Left + Right.
Variant VarAdd(const Variant& Left, const Variant& Right);
//! Left - Right.
Variant VarSubtract(const Variant& Left, const Variant& Right);
//! Left * Right.
Variant VarMultiply(const Variant& Left, const Variant& Right);
//! Left / Right as a real; EZeroDivide for a zero divisor.
Variant VarDivide(const Variant& Left, const Variant& Right);
//! Left div Right; EDivByZero for a zero divisor.
Variant VarIntDivide(const Variant& Left, const Variant& Right);
//! Left mod Right; EDivByZero for a zero divisor.
Variant VarModulus(const Variant& Left, const Variant& Right);
//! Left and Right without short-circuit.
Variant VarAnd(const Variant& Left, const Variant& Right);
//! Left or Right without short-circuit.
Variant VarOr(const Variant& Left, const Variant& Right);
//! Left xor Right.
Variant VarXor(const Variant& Left, const Variant& Right);
//! Unary minus.
Variant VarNegate(const Variant& Value);
//! not: logical on Booleans, bitwise on integers, Null stays Null.
Variant VarNot(const Variant& Value);
//! Left = Right: Null equals only Null, a Boolean never equals a String.
bool VarEqual(const Variant& Left, const Variant& Right);
//! Left < Right; false when either is Null.
bool VarLess(const Variant& Left, const Variant& Right);
//! Left > Right; false when either is Null.
bool VarGreater(const Variant& Left, const Variant& Right);
//! Left <= Right; false when either is Null.
bool VarLessEqual(const Variant& Left, const Variant& Right);
//! Left >= Right; false when either is Null.
bool VarGreaterEqual(const Variant& Left, const Variant& Right);
//! The truth value of a condition (if, while, until); raises for Null.
inline bool VarIsTrue(const Variant& Value) {
    return Value.Kind() == VariantKind::Boolean ? Value.BooleanValue() : Value.AsBoolean();
}

//! Formats a real the way scripts print it: up to 15 significant digits, '.' as the separator, "1E15"
//! exponents.
std::string FloatToText(double Value);
//! Parses an integer as scripts read it (leading blanks, sign, decimal digits or '$' hex); false when it is
//! none.
bool TryTextToInt64(std::string_view Text, std::int64_t& Value);
//! Parses a real as scripts read it (blanks around, sign, digits, '.', exponent); false when it is none.
bool TryTextToDouble(std::string_view Text, double& Value);
//! Formats a date-time as "dd/mm/yyyy", with " hh:nn:ss" when it has a time of day.
std::string DateTimeToText(double Days);
//! Parses "dd/mm/yyyy" or "yyyy-mm-dd", optionally followed by "hh:nn[:ss]"; false when it is none.
bool TryTextToDateTime(std::string_view Text, double& Days);
//! Days since 1899-12-30 of a valid calendar date; false when the date does not exist.
bool TryEncodeDate(int Year, int Month, int Day, double& Days);
//! The calendar date of a day count (the fraction is ignored).
void DecodeDateValue(double Days, int& Year, int& Month, int& Day);
