/*
 * Holds the runtime routines that scripts call on Variant values: string handling, number and date
 * conversion, Format, variant inspection, default values and coercion, indexed reads and writes,
 * and the call-depth guard. Strings are treated as bytes, and case mapping changes only ASCII
 * letters. Date-times are day counts whose fraction is the time of day. Routines with var
 * parameters (RtlDelete, RtlInsert, RtlDecodeDate, VarIndexSet) write their result back through a
 * Variant reference. Routines that can grow a string call ScriptCheckStringLength before they
 * build it.
 */
#include "script/runtime/ScriptRtl.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

// Only ASCII a to z change. Every other byte, including UTF-8 sequences, passes through unchanged.
char UpperChar(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}
char LowerChar(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

std::int64_t ClampedInt(const Variant& V) {
    return V.AsInt64();
}

// For example, Text "abc" and What "integer value" give "'abc' is not a valid integer value".
std::string ConvertErrorText(const std::string& Text, const char* What) {
    return "'" + Text + "' is not a valid " + What;
}

// Compares upper-cased bytes as unsigned values. When one string is a prefix of the other, the
// shorter one sorts first. For example, "abc" against "ABD" gives -1, and "ab" against "AB" gives
// 0.
int CompareNoCase(std::string_view A, std::string_view B) {
    std::size_t N = std::min(A.size(), B.size());
    for (std::size_t i = 0; i < N; ++i) {
        auto X = static_cast<unsigned char>(UpperChar(A[i]));
        auto Y = static_cast<unsigned char>(UpperChar(B[i]));
        if (X != Y)
            return X < Y ? -1 : 1;
    }
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

double EncodeOrRaise(int Year, int Month, int Day) {
    double Days;
    if (!TryEncodeDate(Year, Month, Day, Days))
        throw EConvertError("Invalid argument to date encode");
    return Days;
}

// tm_year counts from 1900 and tm_mon from 0, hence the offsets. Seconds of the day become a
// fraction, so 18:00:00 adds 64800 / 86400 = 0.75.
double CurrentLocalDays() {
    auto Now = std::chrono::system_clock::now();
    std::time_t T = std::chrono::system_clock::to_time_t(Now);
    std::tm Local{};
    localtime_r(&T, &Local);
    double Days = EncodeOrRaise(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday);
    return Days + (Local.tm_hour * 3600 + Local.tm_min * 60 + Local.tm_sec) / 86400.0;
}

} // namespace

Variant RtlCopy(const Variant& S, const Variant& Index, const Variant& Count) {
    // A string is read where it is: a few characters are often taken from a whole line.
    std::string Converted;
    std::string_view Text;
    if (S.IsString()) {
        Text = S.StringView();
    } else {
        Converted = S.AsString();
        Text = Converted;
    }
    return Variant(RtlCopyView(Text, ClampedInt(Index), ClampedInt(Count)));
}

// Returns the 1-based position of the first match, or 0 when there is none. For example, "lo" in
// "hello" is found at offset 3, so the result is 4. An empty Sub gives 0.
Variant RtlPos(const Variant& Sub, const Variant& S) {
    std::string Needle = Sub.AsString(), Text = S.AsString();
    if (Needle.empty())
        return Variant(0);
    auto At = Text.find(Needle);
    return Variant(At == std::string::npos ? 0 : static_cast<int>(At) + 1);
}

// For an array this is the element count. For a string or any converted value it is the byte
// length.
Variant RtlLength(const Variant& S) {
    if (S.IsArray())
        return Variant(S.ArrayCount());
    if (S.IsString())
        return Variant(static_cast<int>(S.StringView().size()));
    return Variant(static_cast<int>(S.AsString().size()));
}

Variant RtlTrim(const Variant& S) {
    // A string is trimmed where it is held; other kinds are converted first.
    std::string Converted;
    // The assignment inside the expression fills Converted only for non-strings, and Converted
    // must outlive V.
    std::string_view V = S.IsString() ? S.StringView() : std::string_view(Converted = S.AsString());
    return Variant(RtlTrimView(V));
}

Variant RtlTrimLeft(const Variant& S) {
    // A string is trimmed where it is held; other kinds are converted first.
    std::string Converted;
    std::string_view V = S.IsString() ? S.StringView() : std::string_view(Converted = S.AsString());
    return Variant(RtlTrimLeftView(V));
}

Variant RtlTrimRight(const Variant& S) {
    // A string is trimmed where it is held; other kinds are converted first.
    std::string Converted;
    std::string_view V = S.IsString() ? S.StringView() : std::string_view(Converted = S.AsString());
    return Variant(RtlTrimRightView(V));
}

// Upper-cases ASCII letters only. Other bytes are left as they are.
Variant RtlUpperCase(const Variant& S) {
    std::string Text = S.AsString();
    for (char& C : Text)
        C = UpperChar(C);
    return Variant(Text);
}

Variant RtlLowerCase(const Variant& S) {
    std::string Text = S.AsString();
    for (char& C : Text)
        C = LowerChar(C);
    return Variant(Text);
}

Variant RtlSameText(const Variant& A, const Variant& B) {
    return Variant(CompareNoCase(A.AsString(), B.AsString()) == 0);
}

Variant RtlCompareText(const Variant& A, const Variant& B) {
    return Variant(CompareNoCase(A.AsString(), B.AsString()));
}

// A plain byte comparison, so it is case-sensitive. The result is reduced to -1, 0 or 1.
Variant RtlCompareStr(const Variant& A, const Variant& B) {
    int C = A.AsString().compare(B.AsString());
    return Variant(C < 0 ? -1 : (C > 0 ? 1 : 0));
}

Variant RtlStringOfChar(const Variant& C, const Variant& Count) {
    // A string argument supplies its first character. Any other value is taken as a character
    // code.
    std::string Char = C.IsString() ? C.AsString() : std::string(1, static_cast<char>(C.AsInteger()));
    std::int64_t N = Count.AsInt64();
    // A zero or negative count, or an empty string for C, gives an empty string. A count above
    // 100000000 is refused with a range error before the general length check runs.
    if (N <= 0 || Char.empty())
        return Variant("");
    if (N > 100000000)
        throw ERangeError("Range check error");
    ScriptCheckStringLength(static_cast<std::size_t>(N));
    return Variant(std::string(static_cast<std::size_t>(N), Char[0]));
}

// Doubles every single quote and wraps the text in quotes. For example, it's becomes 'it''s'.
Variant RtlQuotedStr(const Variant& S) {
    std::string Text = "'";
    for (char C : S.AsString()) {
        Text += C;
        if (C == '\'')
            Text += C;
    }
    return Variant(Text + "'");
}

Variant RtlStringReplace(const Variant& S, const Variant& Old, const Variant& New, const Variant& All) {
    std::string Text = S.AsString(), From = Old.AsString(), To = New.AsString();
    // An empty search text would match at every position, so the text is returned unchanged.
    if (From.empty())
        return Variant(Text);
    bool Every = All.AsBoolean();
    std::string Out;
    std::size_t Pos = 0;
    // The search resumes after each replaced part, so replacement text is never searched again.
    // For example, "aaa" with "a" replaced by "aa" gives "aaaa" for one replacement and "aaaaaa"
    // for all of them.
    while (true) {
        auto At = Text.find(From, Pos);
        if (At == std::string::npos)
            break;
        ScriptCheckStringLength(Out.size() + (At - Pos) + To.size());
        Out.append(Text, Pos, At - Pos).append(To);
        Pos = At + From.size();
        if (!Every)
            break;
    }
    Out.append(Text, Pos, std::string::npos);
    return Variant(Out);
}

// Index is 1-based. An index outside the text or a count of zero or less leaves the text
// unchanged, though S is still stored back as a string. A count past the end is cut to the rest of
// the text, so "Hello" with index 2 and count 10 becomes "H".
void RtlDelete(Variant& S, const Variant& Index, const Variant& Count) {
    std::string Text = S.AsString();
    std::int64_t From = Index.AsInt64(), N = Count.AsInt64();
    auto Size = static_cast<std::int64_t>(Text.size());
    if (From < 1 || From > Size || N <= 0) {
        S = Variant(Text);
        return;
    }
    if (N > Size - From + 1)
        N = Size - From + 1;
    Text.erase(static_cast<std::size_t>(From - 1), static_cast<std::size_t>(N));
    S = Variant(Text);
}

// The position is clamped to between 1 and length + 1. For "abc", index 0 inserts at the front and
// index 9 appends at the end.
void RtlInsert(const Variant& Source, Variant& S, const Variant& Index) {
    std::string Text = S.AsString();
    std::int64_t At = Index.AsInt64();
    auto Size = static_cast<std::int64_t>(Text.size());
    if (At < 1)
        At = 1;
    if (At > Size + 1)
        At = Size + 1;
    ScriptCheckStringLength(Text.size() + Source.StringView().size());
    Text.insert(static_cast<std::size_t>(At - 1), Source.AsString());
    S = Variant(Text);
}

Variant RtlIntToStr(const Variant& N) {
    return Variant(std::to_string(N.AsInt64()));
}

// The text must parse and also fit in 32 bits. Otherwise EConvertError names the text, for example
// "'x' is not a valid integer value".
Variant RtlStrToInt(const Variant& S) {
    std::string Text = S.AsString();
    std::int64_t Value;
    if (!TryTextToInt64(Text, Value) || Value < std::numeric_limits<std::int32_t>::min() ||
        Value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(ConvertErrorText(Text, "integer value"));
    return Variant(static_cast<int>(Value));
}

// Null, text that does not parse, and values outside 32 bits all give Default as an integer
// instead of raising.
Variant RtlStrToIntDef(const Variant& S, const Variant& Default) {
    std::int64_t Value;
    if (S.IsNull() || !TryTextToInt64(S.AsString(), Value) ||
        Value < std::numeric_limits<std::int32_t>::min() || Value > std::numeric_limits<std::int32_t>::max())
        return Variant(Default.AsInteger());
    return Variant(static_cast<int>(Value));
}

Variant RtlFloatToStr(const Variant& X) {
    return Variant(FloatToText(X.AsDouble()));
}

Variant RtlStrToFloat(const Variant& S) {
    std::string Text = S.AsString();
    double Value;
    if (!TryTextToDouble(Text, Value))
        throw EConvertError(ConvertErrorText(Text, "floating point value"));
    return Variant(Value);
}

Variant RtlAbs(const Variant& X) {
    switch (X.Kind()) {
    case VariantKind::Integer:
        // The value is negated in unsigned arithmetic, so the most negative value does not cause
        // signed overflow.
        return Variant(X.IntegerValue() < 0 ? static_cast<int>(0u - static_cast<unsigned>(X.IntegerValue()))
                                            : X.IntegerValue());
    case VariantKind::Int64:
        return Variant(static_cast<long long>(
            X.Int64Value() < 0 ? 0ull - static_cast<unsigned long long>(X.Int64Value()) : X.Int64Value()));
    default:
        return Variant(std::fabs(X.AsDouble()));
    }
}

// Integers come back as 64-bit values unchanged. std::nearbyint follows the current rounding mode,
// which by default sends ties to even: 2.5 becomes 2 and 3.5 becomes 4. NaN, infinity and anything
// outside the signed 64-bit range raise EInvalidOp.
Variant RtlRound(const Variant& X) {
    if (X.IsInteger())
        return Variant(static_cast<long long>(X.AsInt64()));
    double R = std::nearbyint(X.AsDouble());
    if (!std::isfinite(R) || R < -9223372036854775808.0 || R >= 9223372036854775808.0)
        throw EInvalidOp("Invalid floating point operation");
    return Variant(static_cast<long long>(R));
}

// Cuts toward zero, so -2.7 becomes -2. The range check is the same as in RtlRound.
Variant RtlTrunc(const Variant& X) {
    if (X.IsInteger())
        return Variant(static_cast<long long>(X.AsInt64()));
    double R = std::trunc(X.AsDouble());
    if (!std::isfinite(R) || R < -9223372036854775808.0 || R >= 9223372036854775808.0)
        throw EInvalidOp("Invalid floating point operation");
    return Variant(static_cast<long long>(R));
}

Variant RtlInt(const Variant& X) {
    return Variant(std::trunc(X.AsDouble()));
}

Variant RtlFrac(const Variant& X) {
    double D = X.AsDouble();
    return Variant(D - std::trunc(D));
}

Variant RtlChr(const Variant& N) {
    // Only the low 8 bits count, so 321 & 0xFF = 65.
    return Variant(std::string(1, static_cast<char>(N.AsInteger() & 0xFF)));
}

// An empty string gives 0, and a boolean gives 1 or 0. An Int64 is returned as it is, so it is not
// narrowed.
Variant RtlOrd(const Variant& C) {
    if (C.IsString()) {
        std::string_view Text = C.StringView();
        return Variant(Text.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(Text[0])));
    }
    if (C.IsBoolean())
        return Variant(C.BooleanValue() ? 1 : 0);
    if (C.Kind() == VariantKind::Int64)
        return C;
    return Variant(C.AsInteger());
}

// Each specifier has the form %[-][width][.precision]conversion, and the conversion letter may be
// either case. Arguments are used in order from the array's low bound. A single value that is not
// an array serves as the only argument. Running out of arguments, an unknown conversion or a
// trailing % raises EConvertError. Arguments left over are ignored.
Variant RtlFormat(const Variant& Fmt, const Variant& Args) {
    std::string Pattern = Fmt.AsString();
    std::string Out;
    int Next = Args.IsArray() ? Args.ArrayLowBound() : 0;
    auto Invalid = [&]() {
        return EConvertError("Format '" + Pattern + "' invalid or incompatible with argument");
    };
    auto NextArg = [&]() -> Variant {
        if (Args.IsArray()) {
            if (Next > Args.ArrayHighBound())
                throw Invalid();
            return Args.ArrayItem(Next++);
        }
        if (Next++ > 0 || Args.IsEmpty())
            throw Invalid();
        return Args;
    };
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        char C = Pattern[i];
        if (C != '%') {
            Out += C;
            continue;
        }
        if (++i >= Pattern.size())
            throw Invalid();
        if (Pattern[i] == '%') {
            Out += '%';
            continue;
        }
        bool Left = false;
        if (Pattern[i] == '-') {
            Left = true;
            ++i;
        }
        int Width = 0, Precision = -1;
        // Reading digits stops once the width reaches 10000. A further digit is then read as the
        // conversion letter, which is refused.
        while (i < Pattern.size() && Pattern[i] >= '0' && Pattern[i] <= '9' && Width < 10000)
            Width = Width * 10 + (Pattern[i++] - '0');
        if (i < Pattern.size() && Pattern[i] == '.') {
            Precision = 0;
            ++i;
            while (i < Pattern.size() && Pattern[i] >= '0' && Pattern[i] <= '9' && Precision < 100)
                Precision = Precision * 10 + (Pattern[i++] - '0');
        }
        if (i >= Pattern.size())
            throw Invalid();
        char Conv = LowerChar(Pattern[i]);
        Variant Arg = NextArg();
        std::string Piece;
        char Buffer[512];
        switch (Conv) {
        case 's':
            Piece = Arg.AsString();
            if (Precision >= 0 && static_cast<std::size_t>(Precision) < Piece.size())
                Piece.resize(static_cast<std::size_t>(Precision));
            break;
        case 'd':
            if (!Arg.IsInteger())
                throw Invalid();
            Piece = std::to_string(Arg.AsInt64());
            // The precision pads with zeros after any sign, so %.4d of -7 gives "-0007".
            if (Precision > 0 && Piece.size() < static_cast<std::size_t>(Precision))
                Piece.insert(Piece[0] == '-' ? 1 : 0, static_cast<std::size_t>(Precision) - Piece.size(),
                             '0');
            break;
        case 'x':
            if (!Arg.IsInteger())
                throw Invalid();
            // Prints the 64-bit two's complement in upper-case hex, so -1 gives sixteen F digits.
            std::snprintf(Buffer, sizeof(Buffer), "%llX", static_cast<unsigned long long>(Arg.AsInt64()));
            Piece = Buffer;
            break;
        case 'f':
        case 'n':
        case 'e':
        case 'g': {
            if (!Arg.IsNumeric())
                throw Invalid();
            const char* Spec = Conv == 'e' ? "%.*E" : (Conv == 'g' ? "%.*G" : "%.*f");
            // With no precision given, g uses 15 significant digits and f, n and e use 2 decimals.
            int Digits = Precision >= 0 ? Precision : (Conv == 'g' ? 15 : 2);
            std::snprintf(Buffer, sizeof(Buffer), Spec, Digits, Arg.AsDouble());
            Piece = Buffer;
            // Commas go in every three digits to the left of the point. For example, 1234567.89
            // inserts at offset 4 and then at offset 1, giving "1,234,567.89".
            if (Conv == 'n') {
                auto Dot = Piece.find('.');
                auto End = Dot == std::string::npos ? Piece.size() : Dot;
                auto Start = Piece[0] == '-' ? 1u : 0u;
                for (auto At = End; At > Start + 3; At -= 3)
                    Piece.insert(At - 3, ",");
            }
            break;
        }
        default:
            throw Invalid();
        }
        // Pads with spaces up to the width, on the right when '-' was given.
        if (Piece.size() < static_cast<std::size_t>(Width)) {
            std::string Pad(static_cast<std::size_t>(Width) - Piece.size(), ' ');
            Piece = Left ? Piece + Pad : Pad + Piece;
        }
        Out += Piece;
    }
    return Variant(Out);
}

// On equal values A is returned, and RtlMin does the same.
Variant RtlMax(const Variant& A, const Variant& B) {
    return VarLess(A, B) ? B : A;
}

Variant RtlMin(const Variant& A, const Variant& B) {
    return VarGreater(A, B) ? B : A;
}

Variant RtlVarIsNull(const Variant& V) {
    return Variant(V.IsNull());
}

Variant RtlVarIsEmpty(const Variant& V) {
    return Variant(V.IsEmpty());
}

Variant RtlVarIsArray(const Variant& V) {
    return Variant(V.IsArray());
}

Variant RtlVarIsStr(const Variant& V) {
    return Variant(V.IsString());
}

Variant RtlVarIsNumeric(const Variant& V) {
    // Only integer kinds and Double count as numeric. DateTime does not, although it holds a day
    // count.
    return Variant(V.IsInteger() || V.Kind() == VariantKind::Double);
}

Variant RtlVarType(const Variant& V) {
    switch (V.Kind()) {
    case VariantKind::Unassigned:
        return Variant(static_cast<int>(varEmpty));
    case VariantKind::Null:
        return Variant(static_cast<int>(varNull));
    case VariantKind::Boolean:
        return Variant(static_cast<int>(varBoolean));
    case VariantKind::Integer:
        return Variant(static_cast<int>(varInteger));
    case VariantKind::Int64:
        return Variant(static_cast<int>(varInt64));
    case VariantKind::Double:
        return Variant(static_cast<int>(varDouble));
    case VariantKind::DateTime:
        return Variant(static_cast<int>(varDate));
    case VariantKind::String:
        return Variant(static_cast<int>(varString));
    case VariantKind::Array:
        // An array reports the array flag combined with the variant element code.
        return Variant(static_cast<int>(varArray | varVariant));
    case VariantKind::Object:
        return Variant(static_cast<int>(varDispatch));
    }
    return Variant(0);
}

Variant RtlVarToStr(const Variant& V) {
    // Null becomes an empty string instead of going through a conversion.
    return V.IsNull() ? Variant("") : Variant(V.AsString());
}

Variant RtlVarArrayLowBound(const Variant& V, const Variant& Dim) {
    if (!V.IsArray())
        throw EVariantInvalidOpError("Variant is not an array");
    // Arrays here have one dimension, so any Dim other than 1 is refused.
    if (Dim.AsInteger() != 1)
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    return Variant(V.ArrayLowBound());
}

Variant RtlVarArrayHighBound(const Variant& V, const Variant& Dim) {
    if (!V.IsArray())
        throw EVariantInvalidOpError("Variant is not an array");
    if (Dim.AsInteger() != 1)
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    return Variant(V.ArrayHighBound());
}

Variant RtlVarArrayOf(std::span<const Variant> Values) {
    return Variant::ArrayOf(std::vector<Variant>(Values.begin(), Values.end()));
}

Variant RtlDate() {
    // Cutting off the fraction leaves midnight of the current local day.
    return Variant::DateTime(std::trunc(CurrentLocalDays()));
}

Variant RtlNow() {
    return Variant::DateTime(CurrentLocalDays());
}

Variant RtlEncodeDate(const Variant& Year, const Variant& Month, const Variant& Day) {
    return Variant::DateTime(EncodeOrRaise(Year.AsInteger(), Month.AsInteger(), Day.AsInteger()));
}

void RtlDecodeDate(const Variant& Date, Variant& Year, Variant& Month, Variant& Day) {
    int Y, M, D;
    DecodeDateValue(Date.AsDateTime(), Y, M, D);
    Year = Variant(Y);
    Month = Variant(M);
    Day = Variant(D);
}

Variant RtlYearOf(const Variant& Date) {
    int Y, M, D;
    DecodeDateValue(Date.AsDateTime(), Y, M, D);
    return Variant(Y);
}

Variant RtlMonthOf(const Variant& Date) {
    int Y, M, D;
    DecodeDateValue(Date.AsDateTime(), Y, M, D);
    return Variant(M);
}

Variant RtlDayOf(const Variant& Date) {
    int Y, M, D;
    DecodeDateValue(Date.AsDateTime(), Y, M, D);
    return Variant(D);
}

Variant RtlDaysBetween(const Variant& A, const Variant& B) {
    // Half a millisecond of tolerance so that date-times computed from times of day count whole days.
    double Diff = std::fabs(A.AsDateTime() - B.AsDateTime()) + 0.5 / 86400000.0;
    return Variant(static_cast<long long>(std::trunc(Diff)));
}

Variant RtlIncDay(const Variant& Date, const Variant& Days) {
    return Variant::DateTime(Date.AsDateTime() + static_cast<double>(Days.AsInt64()));
}

Variant RtlIncMonth(const Variant& Date, const Variant& Months) {
    double Days = Date.AsDateTime();
    int Y, M, D;
    DecodeDateValue(Days, Y, M, D);
    // Counts months from year 0. For example, year 5, month 1 and Months -1 give 60 + 0 - 1 = 59,
    // which is year 4, month 12. The range check keeps the year between 1 and 9999.
    std::int64_t Total = static_cast<std::int64_t>(Y) * 12 + (M - 1) + Months.AsInt64();
    if (Total < 12 || Total > 9999 * 12 + 11)
        throw EConvertError("Invalid argument to date encode");
    int NewYear = static_cast<int>(Total / 12), NewMonth = static_cast<int>(Total % 12) + 1;
    double Result;
    // A day missing from the target month is lowered until it exists. The 31st of January plus one
    // month in a non-leap year tries days 31, 30 and 29, then lands on 28.
    while (!TryEncodeDate(NewYear, NewMonth, D, Result))
        --D;
    // The time of day of the original date-time is added back.
    return Variant::DateTime(Result + (Days - std::trunc(Days)));
}

Variant RtlIncYear(const Variant& Date, const Variant& Years) {
    // Years are converted to months so that the day is clamped the same way, as for a 29th of
    // February.
    return RtlIncMonth(Date, Variant(static_cast<long long>(Years.AsInt64() * 12)));
}

Variant RtlDateToStr(const Variant& Date) {
    // Only the date part is written. The time of day is dropped before formatting.
    return Variant(DateTimeToText(std::trunc(Date.AsDateTime())));
}

Variant RtlStrToDate(const Variant& S) {
    std::string Text = S.AsString();
    double Days;
    if (!TryTextToDateTime(Text, Days))
        throw EConvertError(ConvertErrorText(Text, "date"));
    return Variant::DateTime(Days);
}

// Kinds without a listed default, such as Object, Null or Array, start Unassigned.
Variant VarDefaultValue(VariantKind Kind) {
    switch (Kind) {
    case VariantKind::Integer:
        return Variant(0);
    case VariantKind::Int64:
        return Variant(0LL);
    case VariantKind::Double:
        return Variant(0.0);
    case VariantKind::DateTime:
        return Variant::DateTime(0);
    case VariantKind::String:
        return Variant("");
    case VariantKind::Boolean:
        return Variant(false);
    default:
        return Variant();
    }
}

Variant VarCoerce(VariantKind Kind, Variant Value) {
    switch (Kind) {
    case VariantKind::Integer:
        // A value already of the target kind is moved through as it is. Any other value is
        // converted by the matching As call.
        return Value.Kind() == VariantKind::Integer ? std::move(Value) : Variant(Value.AsInteger());
    case VariantKind::Int64:
        return Value.Kind() == VariantKind::Int64 ? std::move(Value)
                                                  : Variant(static_cast<long long>(Value.AsInt64()));
    case VariantKind::Double:
        return Value.Kind() == VariantKind::Double ? std::move(Value) : Variant(Value.AsDouble());
    case VariantKind::DateTime:
        return Value.IsDateTime() ? std::move(Value) : Variant::DateTime(Value.AsDateTime());
    case VariantKind::String:
        return Value.IsString() ? std::move(Value) : Variant(Value.AsString());
    case VariantKind::Boolean:
        return Value.IsBoolean() ? std::move(Value) : Variant(Value.AsBoolean());
    case VariantKind::Object:
        // An Object variable accepts objects and Unassigned. Any other value raises through
        // VariantCastError.
        if (Value.IsObject() || Value.IsEmpty())
            return Value;
        VariantCastError(Value.KindName(), "Object");
    default:
        return Value;
    }
}

// A string gives the one-character string at a 1-based index, and an index outside the string
// raises a range error. An array gives its element. Every other kind raises
// EVariantInvalidOpError.
Variant VarIndexGet(const Variant& Value, const Variant& Index) {
    if (Value.IsString()) {
        std::string_view S = Value.StringView();
        std::int64_t I = Index.AsInt64();
        if (I < 1 || I > static_cast<std::int64_t>(S.size()))
            throw ERangeError("Range check error");
        return Variant(S.substr(static_cast<std::size_t>(I - 1), 1));
    }
    if (Value.IsArray())
        return Variant(Value.ArrayItem(Index.AsInteger()));
    throw EVariantInvalidOpError("Variant is not an array");
}

// Indexes must not be empty. Each index but the last steps into a nested array by reference, so
// the change lands inside Root itself. With TextElements false, a string at the last level is
// refused. With TextElements true, one byte is replaced by a one-character Value, so "abc" at
// index 2 with "X" becomes "aXc".
void VarIndexSet(Variant& Root, std::span<const Variant> Indexes, Variant Value, bool TextElements) {
    Variant* Place = &Root;
    for (std::size_t i = 0; i + 1 < Indexes.size(); ++i)
        Place = &Place->MutableArrayItem(Indexes[i].AsInteger());
    const Variant& Last = Indexes.back();
    if (!TextElements) {
        if (Place->IsString())
            throw ERangeError("Range check error");
        Place->SetArrayItem(Last.AsInteger(), std::move(Value));
        return;
    }
    if (Place->IsString()) {
        std::string Text = Place->AsString();
        std::int64_t I = Last.AsInt64();
        std::string Char = Value.AsString();
        if (I < 1 || I > static_cast<std::int64_t>(Text.size()) || Char.size() != 1)
            throw ERangeError("Range check error");
        Text[static_cast<std::size_t>(I - 1)] = Char[0];
        *Place = Variant(Text);
        return;
    }
    if (!Place->IsArray())
        throw EVariantInvalidOpError("Variant is not an array");
    Place->SetArrayItem(Last.AsInteger(), std::move(Value));
}

// The counter is thread_local, so each thread has its own call depth.
thread_local int TScriptCallDepth::Depth = 0;

TScriptCallDepth::TScriptCallDepth() {
    // The limit is checked before the increment, so a refused call leaves the count unchanged.
    if (Depth >= ScriptMaxCallDepth)
        throw EScriptError("Stack overflow");
    ++Depth;
}

// Always throws. The message gives both the length that was asked for and the limit.
void ScriptStringTooLong(std::size_t Length) {
    throw EScriptError("Script stopped: a text of " + std::to_string(Length) +
                       " bytes would be longer than " + std::to_string(ScriptMaxStringLength) + " bytes.");
}
