/*
 * Implements the Variant value type: construction, shared ownership of long strings and arrays,
 * and conversion between kinds, with the text parsing and date arithmetic those conversions need.
 * Scalars and short strings are stored inline. Long strings and arrays live in heap
 * representations counted by every Variant that holds them: CopyFrom adds a share and Release
 * drops one. Each As... conversion switches on Kind and raises EVariantTypeCastError through
 * CastError when a kind or text has no value of the target. A date is a real count of days from
 * 1899-12-30 whose fraction is the time of day; it is converted through day counts from
 * 1970-01-01.
 */
#include "script/runtime/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {

// Only space and tab count as blanks here, unlike the Rtl trims, which drop every character <= '
// '.
bool IsBlankChar(char C) {
    return C == ' ' || C == '\t';
}

std::string_view TrimBlanks(std::string_view Text) {
    while (!Text.empty() && IsBlankChar(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlankChar(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// Folds only A-Z, so bytes outside ASCII letters must match exactly.
bool EqualsNoCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        char X = A[i], Y = B[i];
        if (X >= 'A' && X <= 'Z')
            X = static_cast<char>(X - 'A' + 'a');
        if (Y >= 'A' && Y <= 'Z')
            Y = static_cast<char>(Y - 'A' + 'a');
        if (X != Y)
            return false;
    }
    return true;
}

// Rounds half to even and checks the range of the target.
bool RoundToInt64(double Value, std::int64_t& Result) {
    // NaN and infinities have no integer and fail instead of reaching an undefined cast.
    if (!std::isfinite(Value))
        return false;
    double R = std::nearbyint(Value);
    // The bounds are -2^63 and 2^63 as exact doubles, so -2^63 is accepted while 2^63 and above
    // fail, keeping the cast defined.
    if (R < -9223372036854775808.0 || R >= 9223372036854775808.0)
        return false;
    Result = static_cast<std::int64_t>(R);
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t Y, unsigned M, unsigned D) {
    // Counts years from March so that a leap day falls at the end of the year; Era is a 400-year
    // cycle of 146097 days. Example 1970-01-01: Y becomes 1969, Era 4, Yoe 369, Doy 306, Doe
    // 135080, and 4*146097 + 135080 - 719468 = 0.
    Y -= M <= 2;
    const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
    const unsigned Doy = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
    const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + static_cast<std::int64_t>(Doe) - 719468;
}

void CivilFromDays(std::int64_t Z, int& Year, int& Month, int& Day) {
    // The inverse of DaysFromCivil: it moves the epoch to a March-based year 0, splits off
    // 400-year eras, then recovers year, day of year and month within the era.
    Z += 719468;
    const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const unsigned Doe = static_cast<unsigned>(Z - Era * 146097);
    const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const unsigned Mp = (5 * Doy + 2) / 153;
    const unsigned D = Doy - (153 * Mp + 2) / 5 + 1;
    const unsigned M = Mp < 10 ? Mp + 3 : Mp - 9;
    Year = static_cast<int>(static_cast<std::int64_t>(Yoe) + Era * 400 + (M <= 2));
    Month = static_cast<int>(M);
    Day = static_cast<int>(D);
}

// Adding this to a 1970-based day count gives the script date value, so 1970-01-01 encodes as
// 25569.
constexpr std::int64_t DaysTo1970 = 25569; // 1899-12-30 .. 1970-01-01

// Consumes at most MaxDigits digits, which keeps Value small (at most 9999), and fails only when
// no digit was read.
bool ReadNumber(std::string_view& Text, int MaxDigits, int& Value) {
    int Count = 0;
    Value = 0;
    while (!Text.empty() && Text.front() >= '0' && Text.front() <= '9' && Count < MaxDigits) {
        Value = Value * 10 + (Text.front() - '0');
        Text.remove_prefix(1);
        ++Count;
    }
    return Count > 0;
}

bool ReadChar(std::string_view& Text, char C) {
    if (Text.empty() || Text.front() != C)
        return false;
    Text.remove_prefix(1);
    return true;
}

} // namespace

// For example "Could not convert variant of type (Null) into type (Double)".
void VariantCastError(const char* From, const char* To) {
    throw EVariantTypeCastError(std::string("Could not convert variant of type (") + From + ") into type (" +
                                To + ")");
}

// Uses 15 significant digits in the shortest of fixed or exponent form, then rewrites the exponent
// without '+' and leading zeros: 1e20 gives "1e+20" then "1E20", and 1.5e-7 gives "1.5e-07" then
// "1.5E-7".
std::string FloatToText(double Value) {
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    if (Value == 0)
        return "0";
    char Buffer[64];
    auto Res = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::general, 15);
    std::string Text(Buffer, Res.ptr);
    auto E = Text.find('e');
    if (E == std::string::npos)
        return Text;
    std::string Mantissa = Text.substr(0, E);
    std::string Exponent = Text.substr(E + 1);
    bool Negative = !Exponent.empty() && Exponent[0] == '-';
    if (!Exponent.empty() && (Exponent[0] == '+' || Exponent[0] == '-'))
        Exponent.erase(0, 1);
    while (Exponent.size() > 1 && Exponent[0] == '0')
        Exponent.erase(0, 1);
    return Mantissa + "E" + (Negative ? "-" : "") + Exponent;
}

// Skips only leading blanks, so "12 " fails here. A '$' or "0x" prefix after the sign selects
// hexadecimal, so "-$FF" gives -255.
bool TryTextToInt64(std::string_view Text, std::int64_t& Value) {
    while (!Text.empty() && IsBlankChar(Text.front()))
        Text.remove_prefix(1);
    bool Negative = false;
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
        Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    int Base = 10;
    if (!Text.empty() && Text.front() == '$') {
        Base = 16;
        Text.remove_prefix(1);
    } else if (Text.size() > 1 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        Base = 16;
        Text.remove_prefix(2);
    }
    if (Text.empty())
        return false;
    std::uint64_t Magnitude = 0;
    auto Res = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude, Base);
    if (Res.ec != std::errc() || Res.ptr != Text.data() + Text.size())
        return false;
    // A negative magnitude may reach 2^63, one more than the positive limit, so the minimum Int64
    // can be read.
    if (Negative) {
        if (Magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
            return false;
        Value = static_cast<std::int64_t>(0 - Magnitude);
    } else {
        if (Magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        Value = static_cast<std::int64_t>(Magnitude);
    }
    return true;
}

// The syntax is checked by hand first so that forms from_chars would also take, such as "inf",
// "nan" or hexadecimal, are rejected.
bool TryTextToDouble(std::string_view Text, double& Value) {
    Text = TrimBlanks(Text);
    if (Text.empty())
        return false;
    std::string_view Body = Text;
    if (Body.front() == '+' || Body.front() == '-')
        Body.remove_prefix(1);
    // Only plain decimal notation: digits, one '.', an optional exponent.
    std::size_t I = 0;
    int Digits = 0;
    while (I < Body.size() && Body[I] >= '0' && Body[I] <= '9') {
        ++I;
        ++Digits;
    }
    if (I < Body.size() && Body[I] == '.') {
        ++I;
        while (I < Body.size() && Body[I] >= '0' && Body[I] <= '9') {
            ++I;
            ++Digits;
        }
    }
    if (Digits == 0)
        return false;
    if (I < Body.size() && (Body[I] == 'e' || Body[I] == 'E')) {
        ++I;
        if (I < Body.size() && (Body[I] == '+' || Body[I] == '-'))
            ++I;
        int ExpDigits = 0;
        while (I < Body.size() && Body[I] >= '0' && Body[I] <= '9') {
            ++I;
            ++ExpDigits;
        }
        if (ExpDigits == 0)
            return false;
    }
    if (I != Body.size())
        return false;
    // A leading '+' is skipped because from_chars does not accept it, while '-' stays for it to
    // read.
    const char* First = Text.data();
    if (*First == '+')
        ++First;
    auto Res = std::from_chars(First, Text.data() + Text.size(), Value);
    if (Res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is no number.
        if (std::fabs(Value) < 1)
            return true;
        return false;
    }
    return Res.ec == std::errc() && Res.ptr == Text.data() + Text.size();
}

// Years 1..9999 only. February gets 29 days when the year is divisible by 4 but not 100, or by
// 400: 2024-02-29 passes, 1900-02-29 and 2023-02-29 fail.
bool TryEncodeDate(int Year, int Month, int Day, double& Days) {
    static const int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1)
        return false;
    bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    int Max = MonthDays[Month - 1] + (Month == 2 && Leap ? 1 : 0);
    if (Day > Max)
        return false;
    Days = static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) +
                               DaysTo1970);
    return true;
}

// The time of day is dropped by truncation before the day count is shifted to 1970.
void DecodeDateValue(double Days, int& Year, int& Month, int& Day) {
    CivilFromDays(static_cast<std::int64_t>(std::trunc(Days)) - DaysTo1970, Year, Month, Day);
}

// Gives "dd/mm/yyyy", with " hh:nn:ss" only when there is a time part, so midnight shows the date
// alone. Example: 25569.5 gives "01/01/1970 12:00:00".
std::string DateTimeToText(double Days) {
    int Y, M, D;
    DecodeDateValue(Days, Y, M, D);
    char Buffer[64];
    int N = std::snprintf(Buffer, sizeof(Buffer), "%02d/%02d/%04d", D, M, Y);
    std::string Text(Buffer, static_cast<std::size_t>(N));
    double Fraction = std::fabs(Days - std::trunc(Days));
    if (Fraction > 0) {
        auto Seconds = static_cast<long>(std::llround(Fraction * 86400.0));
        // A fraction just below one day can round to 86400 seconds; capping it keeps the text at
        // 23:59:59 rather than 24:00:00.
        if (Seconds >= 86400)
            Seconds = 86399;
        N = std::snprintf(Buffer, sizeof(Buffer), " %02ld:%02ld:%02ld", Seconds / 3600, Seconds / 60 % 60,
                          Seconds % 60);
        Text.append(Buffer, static_cast<std::size_t>(N));
    }
    return Text;
}

bool TryTextToDateTime(std::string_view Text, double& Days) {
    Text = TrimBlanks(Text);
    int A, B, C;
    int Year, Month, Day;
    // The first number may have up to four digits, because the separator after it decides the
    // order: '/' means day/month/year and '-' means year-month-day.
    if (!ReadNumber(Text, 4, A))
        return false;
    if (ReadChar(Text, '/')) {
        if (!ReadNumber(Text, 2, B) || !ReadChar(Text, '/') || !ReadNumber(Text, 4, C))
            return false;
        Day = A, Month = B, Year = C;
    } else if (ReadChar(Text, '-')) {
        if (!ReadNumber(Text, 2, B) || !ReadChar(Text, '-') || !ReadNumber(Text, 2, C))
            return false;
        Year = A, Month = B, Day = C;
    } else {
        return false;
    }
    if (!TryEncodeDate(Year, Month, Day, Days))
        return false;
    Text = TrimBlanks(Text);
    if (Text.empty())
        return true;
    // Seconds are optional, so "2024-03-05 14:30" gives the date plus 52200/86400 days; hours and
    // minutes must both be present.
    int H, N, S = 0;
    if (!ReadNumber(Text, 2, H) || !ReadChar(Text, ':') || !ReadNumber(Text, 2, N))
        return false;
    if (ReadChar(Text, ':') && !ReadNumber(Text, 2, S))
        return false;
    if (!Text.empty() || H > 23 || N > 59 || S > 59)
        return false;
    Days += (H * 3600 + N * 60 + S) / 86400.0;
    return true;
}

// The copy is taken before the old value is released, so Other stays valid even when it lives
// inside what this Variant owns, such as an element of its array.
Variant& Variant::operator=(const Variant& Other) {
    if (this != &Other) {
        Variant Copy(Other);
        *this = std::move(Copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& Other) noexcept {
    if (this != &Other) {
        if (NeedsRelease())
            Release();
        // The bytes are moved as they are, and Other is then marked Unassigned so that its
        // destructor does not release the representation it no longer owns.
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&Other), sizeof(Variant));
        Other.FNum.Kind = VariantKind::Unassigned;
    }
    return *this;
}

Variant Variant::Null() noexcept {
    Variant V;
    V.FNum.Kind = VariantKind::Null;
    return V;
}

Variant Variant::DateTime(double Days) noexcept {
    Variant V;
    V.FNum.Kind = VariantKind::DateTime;
    V.FNum.D = Days;
    return V;
}

// A negative Count makes an empty array. The representation stays in a unique_ptr until it is
// handed over, so a failing resize frees it.
Variant Variant::Array(int Count, int LowBound) {
    Variant V;
    auto Rep = std::make_unique<ArrayRep>();
    Rep->Refs = 1;
    Rep->LowBound = LowBound;
    Rep->Items.resize(static_cast<std::size_t>(Count < 0 ? 0 : Count));
    V.FNum.Kind = VariantKind::Array;
    V.FNum.Arr = Rep.release();
    return V;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> Values) {
    return ArrayOf(std::vector<Variant>(Values));
}

Variant Variant::ArrayOf(std::vector<Variant> Values) {
    Variant V;
    auto Rep = std::make_unique<ArrayRep>();
    Rep->Refs = 1;
    Rep->LowBound = 0;
    Rep->Items = std::move(Values);
    V.FNum.Kind = VariantKind::Array;
    V.FNum.Arr = Rep.release();
    return V;
}

Variant Variant::Object(void* Ptr, const TScriptClass* Class) noexcept {
    Variant V;
    V.FNum.Kind = VariantKind::Object;
    V.FNum.Obj.Ptr = Ptr;
    V.FNum.Obj.Class = Class;
    return V;
}

void Variant::InitString(std::string_view Value) {
    // Texts of up to ShortCapacity bytes are stored inline with their length. Longer ones get a
    // heap StringRep, marked by Length == LongString.
    if (Value.size() <= ShortCapacity) {
        FShort.Kind = VariantKind::String;
        FShort.Length = static_cast<std::uint8_t>(Value.size());
        if (!Value.empty())
            std::memcpy(FShort.Bytes, Value.data(), Value.size());
        return;
    }
    auto Rep = std::make_unique<StringRep>();
    Rep->Refs = 1;
    Rep->Text.assign(Value.data(), Value.size());
    FNum.Kind = VariantKind::String;
    FNum.Length = LongString;
    FNum.Str = Rep.release();
}

// After the bitwise copy only shared representations need another reference; inline strings and
// scalars are complete copies. A relaxed increment suffices because Other already holds a
// reference.
void Variant::CopyFrom(const Variant& Other) {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&Other), sizeof(Variant));
    if (Other.Kind() == VariantKind::String && Other.FShort.Length == LongString)
        FNum.Str->Refs.fetch_add(1, std::memory_order_relaxed);
    else if (Other.Kind() == VariantKind::Array)
        FNum.Arr->Refs.fetch_add(1, std::memory_order_relaxed);
}

void Variant::Release() noexcept {
    // The representation is owned jointly by every Variant that shares it; the last one deletes it.
    if (Kind() == VariantKind::String) {
        // Acquire-release ordering lets the Variant that drops the last reference see every write
        // made through the other holders before it deletes the representation.
        if (FNum.Str->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            std::unique_ptr<StringRep>(FNum.Str).reset();
    } else if (FNum.Arr->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::unique_ptr<ArrayRep>(FNum.Arr).reset();
    }
    FNum.Kind = VariantKind::Unassigned;
}

// The names appear in cast error messages and in DebugText.
const char* Variant::KindName(VariantKind Kind) noexcept {
    switch (Kind) {
    case VariantKind::Unassigned:
        return "Empty";
    case VariantKind::Null:
        return "Null";
    case VariantKind::Boolean:
        return "Boolean";
    case VariantKind::Integer:
        return "Integer";
    case VariantKind::Int64:
        return "Int64";
    case VariantKind::Double:
        return "Double";
    case VariantKind::DateTime:
        return "Date";
    case VariantKind::String:
        return "String";
    case VariantKind::Array:
        return "Array Variant";
    case VariantKind::Object:
        return "Object";
    }
    return "Unknown";
}

void Variant::CastError(const char* Target) const {
    VariantCastError(KindName(), Target);
}

// Null, Array and Object have no text and raise.
std::string Variant::AsString() const {
    switch (Kind()) {
    case VariantKind::Unassigned:
        return std::string();
    case VariantKind::Boolean:
        return FNum.B ? "True" : "False";
    case VariantKind::Integer:
        return std::to_string(FNum.I);
    case VariantKind::Int64:
        return std::to_string(FNum.L);
    case VariantKind::Double:
        return FloatToText(FNum.D);
    case VariantKind::DateTime:
        return DateTimeToText(FNum.D);
    case VariantKind::String:
        return std::string(StringView());
    default:
        CastError("String");
    }
}

std::int64_t Variant::AsInt64() const {
    std::int64_t Result = 0;
    switch (Kind()) {
    case VariantKind::Unassigned:
        return 0;
    case VariantKind::Boolean:
        return FNum.B ? 1 : 0;
    case VariantKind::Integer:
        return FNum.I;
    case VariantKind::Int64:
        return FNum.L;
    // Reals round half to even, so 2.5 gives 2 and 3.5 gives 4; NaN, infinities and values outside
    // Int64 raise.
    case VariantKind::Double:
    case VariantKind::DateTime:
        if (!RoundToInt64(FNum.D, Result))
            CastError("Int64");
        return Result;
    // Texts are tried as integer syntax first, then as a real that is rounded, then as True or
    // False. For example "12 " fails the integer reading because of its trailing blank but
    // succeeds as a real, and " TRUE " gives 1.
    case VariantKind::String: {
        std::string_view Text = StringView();
        double D;
        if (TryTextToInt64(Text, Result))
            return Result;
        if (TryTextToDouble(Text, D) && RoundToInt64(D, Result))
            return Result;
        if (EqualsNoCase(TrimBlanks(Text), "true"))
            return 1;
        if (EqualsNoCase(TrimBlanks(Text), "false"))
            return 0;
        CastError("Int64");
    }
    default:
        CastError("Int64");
    }
}

std::int32_t Variant::AsInteger() const {
    // An Integer is returned directly. Every other kind goes through AsInt64, and its failure is
    // raised again naming Integer as the target.
    if (Kind() == VariantKind::Integer)
        return FNum.I;
    std::int64_t Wide;
    try {
        Wide = AsInt64();
    } catch (const EVariantTypeCastError&) {
        CastError("Integer");
    }
    // Only results from kinds other than Int64 are checked against the 32-bit range.
    if (Kind() != VariantKind::Int64 &&
        (Wide < std::numeric_limits<std::int32_t>::min() || Wide > std::numeric_limits<std::int32_t>::max()))
        CastError("Integer");
    return static_cast<std::int32_t>(Wide); // an Int64 is truncated to its low 32 bits
}

double Variant::AsDouble() const {
    switch (Kind()) {
    case VariantKind::Unassigned:
        return 0;
    case VariantKind::Boolean:
        return FNum.B ? 1 : 0;
    case VariantKind::Integer:
        return FNum.I;
    case VariantKind::Int64:
        return static_cast<double>(FNum.L);
    case VariantKind::Double:
    case VariantKind::DateTime:
        return FNum.D;
    // Texts must be plain decimal notation, so "$10", which AsInt64 reads as 16, raises here.
    case VariantKind::String: {
        double D;
        if (TryTextToDouble(StringView(), D))
            return D;
        CastError("Double");
    }
    default:
        CastError("Double");
    }
}

bool Variant::AsBoolean() const {
    switch (Kind()) {
    case VariantKind::Unassigned:
        return false;
    case VariantKind::Boolean:
        return FNum.B;
    case VariantKind::Integer:
        return FNum.I != 0;
    case VariantKind::Int64:
        return FNum.L != 0;
    case VariantKind::Double:
    case VariantKind::DateTime:
        return FNum.D != 0;
    // True and False are matched ignoring case after trimming; any other text counts as a number,
    // true when it is nonzero, so "0.0" is false.
    case VariantKind::String: {
        std::string_view Text = TrimBlanks(StringView());
        if (EqualsNoCase(Text, "true"))
            return true;
        if (EqualsNoCase(Text, "false"))
            return false;
        double D;
        if (TryTextToDouble(Text, D))
            return D != 0;
        CastError("Boolean");
    }
    default:
        CastError("Boolean");
    }
}

double Variant::AsDateTime() const {
    switch (Kind()) {
    // A text must be a date, so digits alone such as "45000" do not parse and raise. Other kinds
    // go through AsDouble, where Unassigned gives 0, which is 1899-12-30.
    case VariantKind::String: {
        double Days;
        if (TryTextToDateTime(StringView(), Days))
            return Days;
        CastError("Date");
    }
    case VariantKind::Null:
    case VariantKind::Array:
    case VariantKind::Object:
        CastError("Date");
    default:
        return AsDouble();
    }
}

// Every array accessor goes through this check, so calling one on a non-array raises
// EVariantInvalidOpError.
Variant::ArrayRep& Variant::ArrayRepChecked() const {
    if (Kind() != VariantKind::Array)
        throw EVariantInvalidOpError("Variant is not an array");
    return *FNum.Arr;
}

int Variant::ArrayCount() const {
    return static_cast<int>(ArrayRepChecked().Items.size());
}

int Variant::ArrayLowBound() const {
    return ArrayRepChecked().LowBound;
}

// An empty array gives LowBound - 1, so loops from low to high bound do not run.
int Variant::ArrayHighBound() const {
    const ArrayRep& Rep = ArrayRepChecked();
    return Rep.LowBound + static_cast<int>(Rep.Items.size()) - 1;
}

const Variant& Variant::ArrayItem(int Index) const {
    const ArrayRep& Rep = ArrayRepChecked();
    // The offset is computed in 64 bits so that Index - LowBound cannot overflow. With LowBound 1
    // and three items, Index 3 gives offset 2 and Index 4 raises.
    std::int64_t Offset = static_cast<std::int64_t>(Index) - Rep.LowBound;
    if (Offset < 0 || Offset >= static_cast<std::int64_t>(Rep.Items.size()))
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    return Rep.Items[static_cast<std::size_t>(Offset)];
}

void Variant::SetArrayItem(int Index, Variant Value) {
    MutableArrayItem(Index) = std::move(Value);
}

Variant& Variant::MutableArrayItem(int Index) {
    ArrayRep& Rep = ArrayRepChecked();
    std::int64_t Offset = static_cast<std::int64_t>(Index) - Rep.LowBound;
    if (Offset < 0 || Offset >= static_cast<std::int64_t>(Rep.Items.size()))
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    // The copy is made only when another Variant shares the array. Release then drops this
    // Variant's share without deleting Rep, because others still hold it.
    if (Rep.Refs.load(std::memory_order_acquire) != 1) {
        // Arrays are values: a shared array is copied before it is written.
        auto Copy = std::make_unique<ArrayRep>();
        Copy->Refs = 1;
        Copy->LowBound = Rep.LowBound;
        Copy->Items = Rep.Items;
        Release();
        FNum.Kind = VariantKind::Array;
        FNum.Arr = Copy.release();
    }
    // The reference points into this Variant's own array and stays valid only while that array is
    // not changed or released.
    return FNum.Arr->Items[static_cast<std::size_t>(Offset)];
}

// Kinds must match exactly, so Integer 1 and Int64 1 differ. Unlike ==, two NaNs are identical.
// Arrays compare bounds and then each element in turn, and objects compare both pointer and class.
bool Variant::Identical(const Variant& Other) const {
    if (Kind() != Other.Kind())
        return false;
    switch (Kind()) {
    case VariantKind::Unassigned:
    case VariantKind::Null:
        return true;
    case VariantKind::Boolean:
        return FNum.B == Other.FNum.B;
    case VariantKind::Integer:
        return FNum.I == Other.FNum.I;
    case VariantKind::Int64:
        return FNum.L == Other.FNum.L;
    case VariantKind::Double:
    case VariantKind::DateTime:
        return FNum.D == Other.FNum.D || (std::isnan(FNum.D) && std::isnan(Other.FNum.D));
    case VariantKind::String:
        return StringView() == Other.StringView();
    case VariantKind::Array: {
        if (ArrayLowBound() != Other.ArrayLowBound() || ArrayCount() != Other.ArrayCount())
            return false;
        for (int i = ArrayLowBound(); i <= ArrayHighBound(); ++i)
            if (!ArrayItem(i).Identical(Other.ArrayItem(i)))
                return false;
        return true;
    }
    case VariantKind::Object:
        return FNum.Obj.Ptr == Other.FNum.Obj.Ptr && FNum.Obj.Class == Other.FNum.Obj.Class;
    }
    return false;
}

// Examples: Integer 5 gives "Integer(5)", and an array of 1 and 'x' gives "Array[Integer(1),
// String('x')]".
std::string Variant::DebugText() const {
    switch (Kind()) {
    case VariantKind::Unassigned:
    case VariantKind::Null:
        return KindName();
    case VariantKind::String:
        return "String('" + std::string(StringView()) + "')";
    case VariantKind::Array: {
        std::string Text = "Array[";
        for (int i = ArrayLowBound(); i <= ArrayHighBound(); ++i) {
            if (i != ArrayLowBound())
                Text += ", ";
            Text += ArrayItem(i).DebugText();
        }
        return Text + "]";
    }
    case VariantKind::Object:
        return "Object";
    default:
        return std::string(KindName()) + "(" + AsString() + ")";
    }
}
