#include "script/ScriptEngine.h"
#include "script/ScriptLexer.h"
#include "script/runtime/ScriptRtl.h"

#include <algorithm>
#include <cmath>

namespace {

using TArgs = std::span<Variant>;

// Sorted by lower-case name for binary search.
const TScriptBuiltin Builtins[] = {
    {"abs", 1, 1, 0, [](TArgs A) { return RtlAbs(A[0]); }},
    {"ansilowercase", 1, 1, 0, [](TArgs A) { return RtlLowerCase(A[0]); }},
    {"ansipos", 2, 2, 0, [](TArgs A) { return RtlPos(A[0], A[1]); }},
    {"ansiuppercase", 1, 1, 0, [](TArgs A) { return RtlUpperCase(A[0]); }},
    {"chr", 1, 1, 0, [](TArgs A) { return RtlChr(A[0]); }},
    {"comparestr", 2, 2, 0, [](TArgs A) { return RtlCompareStr(A[0], A[1]); }},
    {"comparetext", 2, 2, 0, [](TArgs A) { return RtlCompareText(A[0], A[1]); }},
    {"copy", 3, 3, 0, [](TArgs A) { return RtlCopy(A[0], A[1], A[2]); }},
    {"date", 0, 0, 0, [](TArgs) { return RtlDate(); }},
    {"datetostr", 1, 1, 0, [](TArgs A) { return RtlDateToStr(A[0]); }},
    {"dayof", 1, 1, 0, [](TArgs A) { return RtlDayOf(A[0]); }},
    {"daysbetween", 2, 2, 0, [](TArgs A) { return RtlDaysBetween(A[0], A[1]); }},
    {"dec", 1, 2, 1,
     [](TArgs A) {
         A[0] = VarSubtract(A[0], A.size() > 1 ? A[1] : Variant(1));
         return Variant();
     }},
    {"decodedate", 4, 4, 0xE,
     [](TArgs A) {
         RtlDecodeDate(A[0], A[1], A[2], A[3]);
         return Variant();
     }},
    {"delete", 3, 3, 1,
     [](TArgs A) {
         RtlDelete(A[0], A[1], A[2]);
         return Variant();
     }},
    {"encodedate", 3, 3, 0, [](TArgs A) { return RtlEncodeDate(A[0], A[1], A[2]); }},
    {"floattostr", 1, 1, 0, [](TArgs A) { return RtlFloatToStr(A[0]); }},
    {"format", 2, 2, 0, [](TArgs A) { return RtlFormat(A[0], A[1]); }},
    {"frac", 1, 1, 0, [](TArgs A) { return RtlFrac(A[0]); }},
    {"inc", 1, 2, 1,
     [](TArgs A) {
         A[0] = VarAdd(A[0], A.size() > 1 ? A[1] : Variant(1));
         return Variant();
     }},
    {"incday", 1, 2, 0, [](TArgs A) { return RtlIncDay(A[0], A.size() > 1 ? A[1] : Variant(1)); }},
    {"incmonth", 1, 2, 0, [](TArgs A) { return RtlIncMonth(A[0], A.size() > 1 ? A[1] : Variant(1)); }},
    {"incyear", 1, 2, 0, [](TArgs A) { return RtlIncYear(A[0], A.size() > 1 ? A[1] : Variant(1)); }},
    {"insert", 3, 3, 2,
     [](TArgs A) {
         RtlInsert(A[0], A[1], A[2]);
         return Variant();
     }},
    {"int", 1, 1, 0, [](TArgs A) { return RtlInt(A[0]); }},
    {"inttostr", 1, 1, 0, [](TArgs A) { return RtlIntToStr(A[0]); }},
    {"length", 1, 1, 0, [](TArgs A) { return RtlLength(A[0]); }},
    {"lowercase", 1, 1, 0, [](TArgs A) { return RtlLowerCase(A[0]); }},
    {"max", 2, 2, 0, [](TArgs A) { return RtlMax(A[0], A[1]); }},
    {"min", 2, 2, 0, [](TArgs A) { return RtlMin(A[0], A[1]); }},
    {"monthof", 1, 1, 0, [](TArgs A) { return RtlMonthOf(A[0]); }},
    {"now", 0, 0, 0, [](TArgs) { return RtlNow(); }},
    {"ord", 1, 1, 0, [](TArgs A) { return RtlOrd(A[0]); }},
    {"pos", 2, 2, 0, [](TArgs A) { return RtlPos(A[0], A[1]); }},
    {"quotedstr", 1, 1, 0, [](TArgs A) { return RtlQuotedStr(A[0]); }},
    {"round", 1, 1, 0, [](TArgs A) { return RtlRound(A[0]); }},
    {"sametext", 2, 2, 0, [](TArgs A) { return RtlSameText(A[0], A[1]); }},
    {"stringofchar", 2, 2, 0, [](TArgs A) { return RtlStringOfChar(A[0], A[1]); }},
    {"stringreplace", 4, 4, 0, [](TArgs A) { return RtlStringReplace(A[0], A[1], A[2], A[3]); }},
    {"strtodate", 1, 1, 0, [](TArgs A) { return RtlStrToDate(A[0]); }},
    {"strtofloat", 1, 1, 0, [](TArgs A) { return RtlStrToFloat(A[0]); }},
    {"strtoint", 1, 1, 0, [](TArgs A) { return RtlStrToInt(A[0]); }},
    {"strtointdef", 2, 2, 0, [](TArgs A) { return RtlStrToIntDef(A[0], A[1]); }},
    {"trim", 1, 1, 0, [](TArgs A) { return RtlTrim(A[0]); }},
    {"trimleft", 1, 1, 0, [](TArgs A) { return RtlTrimLeft(A[0]); }},
    {"trimright", 1, 1, 0, [](TArgs A) { return RtlTrimRight(A[0]); }},
    {"trunc", 1, 1, 0, [](TArgs A) { return RtlTrunc(A[0]); }},
    {"uppercase", 1, 1, 0, [](TArgs A) { return RtlUpperCase(A[0]); }},
    {"vararrayhighbound", 2, 2, 0, [](TArgs A) { return RtlVarArrayHighBound(A[0], A[1]); }},
    {"vararraylowbound", 2, 2, 0, [](TArgs A) { return RtlVarArrayLowBound(A[0], A[1]); }},
    {"vararrayof", 1, 1, 0,
     [](TArgs A) { return A[0].IsArray() ? A[0] : RtlVarArrayOf(std::span<const Variant>(A.data(), 1)); }},
    {"varclear", 1, 1, 1,
     [](TArgs A) {
         A[0] = Variant();
         return Variant();
     }},
    {"varisarray", 1, 1, 0, [](TArgs A) { return RtlVarIsArray(A[0]); }},
    {"varisempty", 1, 1, 0, [](TArgs A) { return RtlVarIsEmpty(A[0]); }},
    {"varisnull", 1, 1, 0, [](TArgs A) { return RtlVarIsNull(A[0]); }},
    {"varisnumeric", 1, 1, 0, [](TArgs A) { return RtlVarIsNumeric(A[0]); }},
    {"varisstr", 1, 1, 0, [](TArgs A) { return RtlVarIsStr(A[0]); }},
    {"vartostr", 1, 1, 0, [](TArgs A) { return RtlVarToStr(A[0]); }},
    {"vartype", 1, 1, 0, [](TArgs A) { return RtlVarType(A[0]); }},
    {"yearof", 1, 1, 0, [](TArgs A) { return RtlYearOf(A[0]); }},
};

struct TNamedConstant {
    const char* Name;
    Variant Value;
};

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

const TScriptBuiltin* FindScriptBuiltin(std::string_view Name) {
    std::string Lower = ScriptLowerName(Name);
    auto It =
        std::lower_bound(std::begin(Builtins), std::end(Builtins), Lower,
                         [](const TScriptBuiltin& B, const std::string& N) { return N.compare(B.Name) > 0; });
    return It != std::end(Builtins) && Lower == It->Name ? &*It : nullptr;
}

const Variant* FindScriptBuiltinConstant(std::string_view Name) {
    std::string Lower = ScriptLowerName(Name);
    const auto& Constants = BuiltinConstants();
    auto It =
        std::lower_bound(Constants.begin(), Constants.end(), Lower,
                         [](const TNamedConstant& C, const std::string& N) { return N.compare(C.Name) > 0; });
    return It != Constants.end() && Lower == It->Name ? &It->Value : nullptr;
}
