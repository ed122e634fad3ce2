/*
 * Holds the routines and named constants that scripts can use without declaring them. Each routine
 * entry pairs a lambda, which computes the result from a span of argument Variants, with a C++
 * form in which $N stands for argument N and $N{text} gives the text to use when that argument is
 * absent. Both lookups lower-case the name with ScriptLowerName and binary-search their table, so
 * each table must stay sorted by lower-case name in byte order. The found entries live in static
 * storage for the rest of the program, so callers may keep the returned pointers.
 */
#include "script/ScriptEngine.h"
#include "script/ScriptLexer.h"
#include "script/runtime/ScriptRtl.h"

#include <algorithm>
#include <cmath>

namespace {

using TArgs = std::span<Variant>;

// Sorted by lower-case name for binary search.
const TScriptBuiltin Builtins[] = {
    {"abs", 1, 1, 0, [](TArgs A) { return RtlAbs(A[0]); }, "RtlAbs($1)"},
    {"ansilowercase", 1, 1, 0, [](TArgs A) { return RtlLowerCase(A[0]); }, "RtlLowerCase($1)"},
    {"ansipos", 2, 2, 0, [](TArgs A) { return RtlPos(A[0], A[1]); }, "RtlPos($1, $2)"},
    {"ansiuppercase", 1, 1, 0, [](TArgs A) { return RtlUpperCase(A[0]); }, "RtlUpperCase($1)"},
    {"chr", 1, 1, 0, [](TArgs A) { return RtlChr(A[0]); }, "RtlChr($1)"},
    {"comparestr", 2, 2, 0, [](TArgs A) { return RtlCompareStr(A[0], A[1]); }, "RtlCompareStr($1, $2)"},
    {"comparetext", 2, 2, 0, [](TArgs A) { return RtlCompareText(A[0], A[1]); }, "RtlCompareText($1, $2)"},
    {"copy", 3, 3, 0, [](TArgs A) { return RtlCopy(A[0], A[1], A[2]); }, "RtlCopy($1, $2, $3)"},
    {"date", 0, 0, 0, [](TArgs) { return RtlDate(); }, "RtlDate()"},
    {"datetostr", 1, 1, 0, [](TArgs A) { return RtlDateToStr(A[0]); }, "RtlDateToStr($1)"},
    {"dayof", 1, 1, 0, [](TArgs A) { return RtlDayOf(A[0]); }, "RtlDayOf($1)"},
    {"daysbetween", 2, 2, 0, [](TArgs A) { return RtlDaysBetween(A[0], A[1]); }, "RtlDaysBetween($1, $2)"},
    {"dec", 1, 2, 1,
     [](TArgs A) {
         // Dec writes its result into A[0], the span element itself; the entry's mask 1 marks
         // argument 1 as written, so the caller copies it back into the script variable. With one
         // argument the step is 1, so {5} becomes 4, and {5, 3} becomes 2. The routine is a
         // procedure, so it gives an empty Variant.
         A[0] = VarSubtract(A[0], A.size() > 1 ? A[1] : Variant(1));
         return Variant();
     },
     "($1 = VarSubtract($1, $2{Variant(1)}), Variant())"},
    {"decodedate", 4, 4, 0xE,
     [](TArgs A) {
         // RtlDecodeDate fills A[1], A[2] and A[3] from the date in A[0]; the mask 0xE (binary
         // 1110) marks arguments 2 to 4 as the ones written back.
         RtlDecodeDate(A[0], A[1], A[2], A[3]);
         return Variant();
     },
     "(RtlDecodeDate($1, $2, $3, $4), Variant())"},
    {"delete", 3, 3, 1,
     [](TArgs A) {
         // RtlDelete changes the text in A[0] in place, the only argument the mask 1 marks as
         // written.
         RtlDelete(A[0], A[1], A[2]);
         return Variant();
     },
     "(RtlDelete($1, $2, $3), Variant())"},
    {"encodedate", 3, 3, 0, [](TArgs A) { return RtlEncodeDate(A[0], A[1], A[2]); },
     "RtlEncodeDate($1, $2, $3)"},
    {"floattostr", 1, 1, 0, [](TArgs A) { return RtlFloatToStr(A[0]); }, "RtlFloatToStr($1)"},
    {"format", 2, 2, 0, [](TArgs A) { return RtlFormat(A[0], A[1]); }, "RtlFormat($1, $2)"},
    {"frac", 1, 1, 0, [](TArgs A) { return RtlFrac(A[0]); }, "RtlFrac($1)"},
    {"inc", 1, 2, 1,
     [](TArgs A) {
         // Same shape as dec: with {5} the variable becomes 6, with {5, 3} it becomes 8, and the
         // call itself gives an empty Variant.
         A[0] = VarAdd(A[0], A.size() > 1 ? A[1] : Variant(1));
         return Variant();
     },
     "($1 = VarAdd($1, $2{Variant(1)}), Variant())"},
    {"incday", 1, 2, 0, [](TArgs A) { return RtlIncDay(A[0], A.size() > 1 ? A[1] : Variant(1)); },
     "RtlIncDay($1, $2{Variant(1)})"},
    {"incmonth", 1, 2, 0, [](TArgs A) { return RtlIncMonth(A[0], A.size() > 1 ? A[1] : Variant(1)); },
     "RtlIncMonth($1, $2{Variant(1)})"},
    {"incyear", 1, 2, 0, [](TArgs A) { return RtlIncYear(A[0], A.size() > 1 ? A[1] : Variant(1)); },
     "RtlIncYear($1, $2{Variant(1)})"},
    {"insert", 3, 3, 2,
     [](TArgs A) {
         // The mask 2 (binary 10) marks only the second argument as written back, so the change
         // RtlInsert makes to A[1] reaches the script variable while A[0] and A[2] stay inputs.
         RtlInsert(A[0], A[1], A[2]);
         return Variant();
     },
     "(RtlInsert($1, $2, $3), Variant())"},
    {"int", 1, 1, 0, [](TArgs A) { return RtlInt(A[0]); }, "RtlInt($1)"},
    {"inttostr", 1, 1, 0, [](TArgs A) { return RtlIntToStr(A[0]); }, "RtlIntToStr($1)"},
    {"length", 1, 1, 0, [](TArgs A) { return RtlLength(A[0]); }, "RtlLength($1)"},
    {"lowercase", 1, 1, 0, [](TArgs A) { return RtlLowerCase(A[0]); }, "RtlLowerCase($1)"},
    {"max", 2, 2, 0, [](TArgs A) { return RtlMax(A[0], A[1]); }, "RtlMax($1, $2)"},
    {"min", 2, 2, 0, [](TArgs A) { return RtlMin(A[0], A[1]); }, "RtlMin($1, $2)"},
    {"monthof", 1, 1, 0, [](TArgs A) { return RtlMonthOf(A[0]); }, "RtlMonthOf($1)"},
    {"now", 0, 0, 0, [](TArgs) { return RtlNow(); }, "RtlNow()"},
    {"ord", 1, 1, 0, [](TArgs A) { return RtlOrd(A[0]); }, "RtlOrd($1)"},
    {"pos", 2, 2, 0, [](TArgs A) { return RtlPos(A[0], A[1]); }, "RtlPos($1, $2)"},
    {"quotedstr", 1, 1, 0, [](TArgs A) { return RtlQuotedStr(A[0]); }, "RtlQuotedStr($1)"},
    {"round", 1, 1, 0, [](TArgs A) { return RtlRound(A[0]); }, "RtlRound($1)"},
    {"sametext", 2, 2, 0, [](TArgs A) { return RtlSameText(A[0], A[1]); }, "RtlSameText($1, $2)"},
    {"stringofchar", 2, 2, 0, [](TArgs A) { return RtlStringOfChar(A[0], A[1]); }, "RtlStringOfChar($1, $2)"},
    {"stringreplace", 4, 4, 0, [](TArgs A) { return RtlStringReplace(A[0], A[1], A[2], A[3]); },
     "RtlStringReplace($1, $2, $3, $4)"},
    {"strtodate", 1, 1, 0, [](TArgs A) { return RtlStrToDate(A[0]); }, "RtlStrToDate($1)"},
    {"strtofloat", 1, 1, 0, [](TArgs A) { return RtlStrToFloat(A[0]); }, "RtlStrToFloat($1)"},
    {"strtoint", 1, 1, 0, [](TArgs A) { return RtlStrToInt(A[0]); }, "RtlStrToInt($1)"},
    {"strtointdef", 2, 2, 0, [](TArgs A) { return RtlStrToIntDef(A[0], A[1]); }, "RtlStrToIntDef($1, $2)"},
    {"trim", 1, 1, 0, [](TArgs A) { return RtlTrim(A[0]); }, "RtlTrim($1)"},
    {"trimleft", 1, 1, 0, [](TArgs A) { return RtlTrimLeft(A[0]); }, "RtlTrimLeft($1)"},
    {"trimright", 1, 1, 0, [](TArgs A) { return RtlTrimRight(A[0]); }, "RtlTrimRight($1)"},
    {"trunc", 1, 1, 0, [](TArgs A) { return RtlTrunc(A[0]); }, "RtlTrunc($1)"},
    {"uppercase", 1, 1, 0, [](TArgs A) { return RtlUpperCase(A[0]); }, "RtlUpperCase($1)"},
    {"vararrayhighbound", 2, 2, 0, [](TArgs A) { return RtlVarArrayHighBound(A[0], A[1]); },
     "RtlVarArrayHighBound($1, $2)"},
    {"vararraylowbound", 2, 2, 0, [](TArgs A) { return RtlVarArrayLowBound(A[0], A[1]); },
     "RtlVarArrayLowBound($1, $2)"},
    {"vararrayof", 1, 1, 0,
     [](TArgs A) { return A[0].IsArray() ? A[0] : RtlVarArrayOf(std::span<const Variant>(A.data(), 1)); },
     "($1.IsArray() ? Variant($1) : RtlVarArrayOf(std::span<const Variant>(&$1, 1)))"},
    {"varclear", 1, 1, 1,
     [](TArgs A) {
         // VarClear resets the variable to Unassigned through the written-back first argument
         // (mask 1).
         A[0] = Variant();
         return Variant();
     },
     "($1 = Variant(), Variant())"},
    {"varisarray", 1, 1, 0, [](TArgs A) { return RtlVarIsArray(A[0]); }, "RtlVarIsArray($1)"},
    {"varisempty", 1, 1, 0, [](TArgs A) { return RtlVarIsEmpty(A[0]); }, "RtlVarIsEmpty($1)"},
    {"varisnull", 1, 1, 0, [](TArgs A) { return RtlVarIsNull(A[0]); }, "RtlVarIsNull($1)"},
    {"varisnumeric", 1, 1, 0, [](TArgs A) { return RtlVarIsNumeric(A[0]); }, "RtlVarIsNumeric($1)"},
    {"varisstr", 1, 1, 0, [](TArgs A) { return RtlVarIsStr(A[0]); }, "RtlVarIsStr($1)"},
    {"vartostr", 1, 1, 0, [](TArgs A) { return RtlVarToStr(A[0]); }, "RtlVarToStr($1)"},
    {"vartype", 1, 1, 0, [](TArgs A) { return RtlVarType(A[0]); }, "RtlVarType($1)"},
    {"yearof", 1, 1, 0, [](TArgs A) { return RtlYearOf(A[0]); }, "RtlYearOf($1)"},
};

// One entry of the constants table; Name must be lower case for the binary search in
// FindScriptBuiltinConstant.
struct TNamedConstant {
    const char* Name;
    Variant Value;
};

// The table is a function-local static, so it is built on the first call only and references to it
// stay valid afterwards. Entries must stay sorted by lower-case name, as the lower_bound search
// requires; maxint is the largest 32-bit signed integer, and the var* names give the VariantKind
// codes as Integers.
const std::vector<TNamedConstant>& BuiltinConstants() {
    // Sorted by lower-case name.
    static const std::vector<TNamedConstant> Constants = {
        {"false", Variant(false)},
        {"maxint", Variant(2147483647)},
        {"null", Variant::Null()},
        {"pi", Variant(3.141592653589793)},
        {"true", Variant(true)},
        {"unassigned", Variant()},
        {"varboolean", Variant(static_cast<int>(varBoolean))},
        {"vardate", Variant(static_cast<int>(varDate))},
        {"vardouble", Variant(static_cast<int>(varDouble))},
        {"varempty", Variant(static_cast<int>(varEmpty))},
        {"varint64", Variant(static_cast<int>(varInt64))},
        {"varinteger", Variant(static_cast<int>(varInteger))},
        {"varnull", Variant(static_cast<int>(varNull))},
        {"varstring", Variant(static_cast<int>(varString))},
    };
    return Constants;
}

} // namespace

// The lookup is case-insensitive because the name is lowered first. The comparator returns true
// while the entry's name sorts before the lowered name, which makes lower_bound find the first
// entry not before it. If an entry were out of order, names after it could be missed.
const TScriptBuiltin* FindScriptBuiltin(std::string_view Name) {
    std::string Lower = ScriptLowerName(Name);
    auto It =
        std::lower_bound(std::begin(Builtins), std::end(Builtins), Lower,
                         [](const TScriptBuiltin& B, const std::string& N) { return N.compare(B.Name) > 0; });
    // lower_bound only gives the first entry not before the name, so equality is checked again.
    // For example, "po" lands on "pos" and gives nullptr, while "POS" lowers to "pos" and finds
    // the entry.
    return It != std::end(Builtins) && Lower == It->Name ? &*It : nullptr;
}

// Names come out in table order, which is sorted by lower-case name.
std::vector<std::string> ScriptBuiltinNames() {
    std::vector<std::string> Names;
    for (const TScriptBuiltin& B : Builtins)
        Names.push_back(B.Name);
    return Names;
}

// Works like FindScriptBuiltin over the constants table. The returned pointer addresses the Value
// inside the static vector, so it stays valid; an unknown name gives nullptr.
const Variant* FindScriptBuiltinConstant(std::string_view Name) {
    std::string Lower = ScriptLowerName(Name);
    const auto& Constants = BuiltinConstants();
    auto It =
        std::lower_bound(Constants.begin(), Constants.end(), Lower,
                         [](const TNamedConstant& C, const std::string& N) { return N.compare(C.Name) > 0; });
    return It != Constants.end() && Lower == It->Name ? &It->Value : nullptr;
}
