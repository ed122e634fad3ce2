// The run-time library every script sees (system, string, conversion, variant and date routines), on
// Variants.
#pragma once

#include "script/runtime/Variant.h"

#include <cstdint>
#include <span>
#include <string_view>

//! The variant type codes that VarType returns and scripts compare with (varEmpty, varString, ...).
enum TVarTypeCode : int {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varDispatch = 9,
    varBoolean = 11,
    varVariant = 12,
    varByte = 17,
    varInt64 = 20,
    varString = 256,
    varArray = 8192
};

//! Trim, TrimLeft and TrimRight of a text as a view of it: without characters <= ' ' at the ends.
inline std::string_view RtlTrimLeftView(std::string_view S) noexcept {
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ')
        S.remove_prefix(1);
    return S;
}
inline std::string_view RtlTrimRightView(std::string_view S) noexcept {
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ')
        S.remove_suffix(1);
    return S;
}
inline std::string_view RtlTrimView(std::string_view S) noexcept {
    return RtlTrimRightView(RtlTrimLeftView(S));
}
//! Copy of a text as a view of it: Count bytes from the 1-based Index, out-of-range parts left out.
inline std::string_view RtlCopyView(std::string_view S, std::int64_t Index, std::int64_t Count) noexcept {
    if (Index < 1)
        Index = 1;
    const auto Size = static_cast<std::int64_t>(S.size());
    if (Count <= 0 || Index > Size)
        return {};
    if (Count > Size - Index + 1)
        Count = Size - Index + 1;
    return S.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
}
//! Copy(S, Index, Count): Count bytes from the 1-based Index; out-of-range parts are left out.
Variant RtlCopy(const Variant& S, const Variant& Index, const Variant& Count);
//! Pos(Sub, S): the 1-based position of Sub in S, 0 when absent or Sub is empty.
Variant RtlPos(const Variant& Sub, const Variant& S);
//! Length(S): the bytes of a text, the elements of an array.
Variant RtlLength(const Variant& S);
//! Trim(S): without characters <= ' ' at both ends.
Variant RtlTrim(const Variant& S);
//! TrimLeft(S): without characters <= ' ' at the start.
Variant RtlTrimLeft(const Variant& S);
//! TrimRight(S): without characters <= ' ' at the end.
Variant RtlTrimRight(const Variant& S);
//! UpperCase(S): a-z turned into A-Z.
Variant RtlUpperCase(const Variant& S);
//! LowerCase(S): A-Z turned into a-z.
Variant RtlLowerCase(const Variant& S);
//! SameText(A, B): equal ignoring the case of A-Z.
Variant RtlSameText(const Variant& A, const Variant& B);
//! CompareText(A, B): <0, 0, >0 comparing ignoring the case of A-Z.
Variant RtlCompareText(const Variant& A, const Variant& B);
//! CompareStr(A, B): <0, 0, >0 comparing bytewise.
Variant RtlCompareStr(const Variant& A, const Variant& B);
//! StringOfChar(C, Count): C repeated Count times.
Variant RtlStringOfChar(const Variant& C, const Variant& Count);
//! QuotedStr(S): S in single quotes, inner quotes doubled.
Variant RtlQuotedStr(const Variant& S);
//! StringReplace(S, Old, New, All): Old replaced by New, every occurrence or the first.
Variant RtlStringReplace(const Variant& S, const Variant& Old, const Variant& New, const Variant& All);
//! Delete(S, Index, Count) applied to S in place.
void RtlDelete(Variant& S, const Variant& Index, const Variant& Count);
//! Insert(Source, S, Index) applied to S in place.
void RtlInsert(const Variant& Source, Variant& S, const Variant& Index);
//! IntToStr(N): the decimal text of an integer.
Variant RtlIntToStr(const Variant& N);
//! StrToInt(S): the integer of a text; EConvertError when it is none.
Variant RtlStrToInt(const Variant& S);
//! StrToIntDef(S, Default): the integer of a text, or Default.
Variant RtlStrToIntDef(const Variant& S, const Variant& Default);
//! FloatToStr(X): the text of a real.
Variant RtlFloatToStr(const Variant& X);
//! StrToFloat(S): the real of a text; EConvertError when it is none.
Variant RtlStrToFloat(const Variant& S);
//! Abs(X).
Variant RtlAbs(const Variant& X);
//! Round(X): to the nearest integer, halves to even; an Int64.
Variant RtlRound(const Variant& X);
//! Trunc(X): towards zero; an Int64.
Variant RtlTrunc(const Variant& X);
//! Int(X): the integral part as a real.
Variant RtlInt(const Variant& X);
//! Frac(X): the fractional part as a real.
Variant RtlFrac(const Variant& X);
//! Chr(N): the one-byte text of code N.
Variant RtlChr(const Variant& N);
//! Ord(C): the code of a one-byte text's first byte, 0/1 of a Boolean, an integer itself.
Variant RtlOrd(const Variant& C);
//! Format(Fmt, Args): %s %d %x %f %e %g %n %% with width, '-' and precision.
Variant RtlFormat(const Variant& Fmt, const Variant& Args);
//! The larger of two numbers.
Variant RtlMax(const Variant& A, const Variant& B);
//! The smaller of two numbers.
Variant RtlMin(const Variant& A, const Variant& B);
//! VarIsNull(V).
Variant RtlVarIsNull(const Variant& V);
//! VarIsEmpty(V).
Variant RtlVarIsEmpty(const Variant& V);
//! VarIsArray(V).
Variant RtlVarIsArray(const Variant& V);
//! VarIsStr(V).
Variant RtlVarIsStr(const Variant& V);
//! VarIsNumeric(V): an integer or real kind (not Boolean, not a text).
Variant RtlVarIsNumeric(const Variant& V);
//! VarType(V): the type code (TVarTypeCode).
Variant RtlVarType(const Variant& V);
//! VarToStr(V): the text of V, '' for Null.
Variant RtlVarToStr(const Variant& V);
//! VarArrayLowBound(V, Dim): the low bound (only dimension 1 exists).
Variant RtlVarArrayLowBound(const Variant& V, const Variant& Dim);
//! VarArrayHighBound(V, Dim): the high bound (only dimension 1 exists).
Variant RtlVarArrayHighBound(const Variant& V, const Variant& Dim);
//! VarArrayOf(Values): a zero-based array of the values.
Variant RtlVarArrayOf(std::span<const Variant> Values);
//! Date: today at midnight.
Variant RtlDate();
//! Now: the current date and time.
Variant RtlNow();
//! EncodeDate(Y, M, D); EConvertError for a date that does not exist.
Variant RtlEncodeDate(const Variant& Year, const Variant& Month, const Variant& Day);
//! DecodeDate(D, Y, M, Day): the parts of a date into the three variables.
void RtlDecodeDate(const Variant& Date, Variant& Year, Variant& Month, Variant& Day);
//! YearOf(D).
Variant RtlYearOf(const Variant& Date);
//! MonthOf(D).
Variant RtlMonthOf(const Variant& Date);
//! DayOf(D).
Variant RtlDayOf(const Variant& Date);
//! DaysBetween(A, B): whole days between two date-times.
Variant RtlDaysBetween(const Variant& A, const Variant& B);
//! IncDay(D, N).
Variant RtlIncDay(const Variant& Date, const Variant& Days);
//! IncMonth(D, N): the day clamped to the end of the month.
Variant RtlIncMonth(const Variant& Date, const Variant& Months);
//! IncYear(D, N).
Variant RtlIncYear(const Variant& Date, const Variant& Years);
//! DateToStr(D): "dd/mm/yyyy".
Variant RtlDateToStr(const Variant& Date);
//! StrToDate(S): the date of "dd/mm/yyyy" or "yyyy-mm-dd"; EConvertError when it is none.
Variant RtlStrToDate(const Variant& S);

// Helpers shared by the interpreter and by rules compiled to C++, so that both forms behave alike.

//! A run-time failure of a script itself (unknown function, recursion too deep, a foreign exception).
VALDRIX_DECLARE_EXCEPTION(EScriptError, Exception);

//! The value a variable of declared kind Kind starts with (Unassigned: a Variant variable).
Variant VarDefaultValue(VariantKind Kind);
//! Value converted for a variable of declared kind Kind (Integer wraps, String raises for Null, ...).
Variant VarCoerce(VariantKind Kind, Variant Value);
//! Value[Index]: one byte of a text (1-based) or one element of an array.
Variant VarIndexGet(const Variant& Value, const Variant& Index);
//! Root[Indexes...] := Value; TextElements allows replacing one byte of a text at the last index.
void VarIndexSet(Variant& Root, std::span<const Variant> Indexes, Variant Value, bool TextElements);
//! True when `Left and ...` is decided by Left alone (a False Boolean), so the right side is not evaluated.
inline bool VarAndDecided(const Variant& Left) {
    return Left.IsBoolean() && !Left.BooleanValue();
}
//! True when `Left or ...` is decided by Left alone (a True Boolean), so the right side is not evaluated.
inline bool VarOrDecided(const Variant& Left) {
    return Left.IsBoolean() && Left.BooleanValue();
}
//! Left and Right once the right side was needed: Right for two Booleans, else bitwise.
inline Variant VarAndRest(const Variant& Left, Variant Right) {
    if (Left.IsBoolean() && Right.IsBoolean())
        return Right;
    return VarAnd(Left, Right);
}
//! Left or Right once the right side was needed: Right for two Booleans, else bitwise.
inline Variant VarOrRest(const Variant& Left, Variant Right) {
    if (Left.IsBoolean() && Right.IsBoolean())
        return Right;
    return VarOr(Left, Right);
}

//! Left + Right of two Integers as the Variant operator gives it: wrapped to 32 bits (unsigned arithmetic).
inline std::int32_t ScriptInt32Add(std::int32_t Left, std::int32_t Right) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Left) + static_cast<std::uint32_t>(Right));
}
//! Left - Right of two Integers, wrapped to 32 bits.
inline std::int32_t ScriptInt32Sub(std::int32_t Left, std::int32_t Right) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Left) - static_cast<std::uint32_t>(Right));
}
//! Left * Right of two Integers, wrapped to 32 bits.
inline std::int32_t ScriptInt32Mul(std::int32_t Left, std::int32_t Right) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Left) * static_cast<std::uint32_t>(Right));
}

//! Raises the EScriptError of a text of Length bytes that is too long.
[[noreturn]] void ScriptStringTooLong(std::size_t Length);
//! The longest text a script may make: far above any record line, far below what would exhaust memory.
constexpr std::size_t ScriptMaxStringLength = std::size_t{16} << 20;
//! Raises EScriptError "Script stopped: ..." for a text of Length bytes longer than ScriptMaxStringLength.
inline void ScriptCheckStringLength(std::size_t Length) {
    if (Length > ScriptMaxStringLength) [[unlikely]]
        ScriptStringTooLong(Length);
}
//! Most nested calls of script functions before a call raises EScriptError "Stack overflow".
constexpr int ScriptMaxCallDepth = 400;

//! Counts one call of a compiled script function for its lifetime; raises beyond ScriptMaxCallDepth.
class TScriptCallDepth {
public:
    TScriptCallDepth();
    ~TScriptCallDepth() { --Depth; }
    TScriptCallDepth(const TScriptCallDepth&) = delete;
    TScriptCallDepth& operator=(const TScriptCallDepth&) = delete;

private:
    static thread_local int Depth;
};
