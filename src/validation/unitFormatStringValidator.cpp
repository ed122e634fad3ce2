/*
 * Checks field values against fixed-position format strings such as DDMMCCYY, HHNN or N, and
 * converts a matching value to a date-time or an integer. The constructor parses the format once
 * into part validators, one per run of identical characters, and notes the day, month, year, hour
 * and minute parts. It then flattens the parts into plain steps, so Check never calls through
 * them. Check first tries a digits-only shortcut for DDMMYYYY, YYYYMMDD and HHNN, falls back to
 * running every step, and finally encodes the collected numbers by the format's kind.
 * TFormatStringValidators keeps parsed validators by their exact text.
 */
#include "validation/unitFormatStringValidator.h"

#include "common/unitDateUtils.h"
#include "common/unitLogAbstract.h"
#include "script/runtime/Variant.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

//! Leading blanks, an optional sign and at least one digit, within 32 bits; -1 for anything else (a trailing
//! blank included).
int PartTextToInt(std::string_view Text, bool& Ok) noexcept {
    // Ok starts false, so every early return reports failure. Example: " 42" gives 42 and "-7"
    // gives -7, while "4 2", "-" and "" give -1.
    Ok = false;
    std::size_t I = 0;
    while (I < Text.size() && Text[I] == ' ')
        ++I;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) {
        Negative = Text[I] == '-';
        ++I;
    }
    if (I == Text.size())
        return -1;
    std::int64_t Number = 0;
    for (; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C < '0' || C > '9')
            return -1;
        Number = Number * 10 + (C - '0');
        // Accumulation stops just past the 32-bit range. 2147483648 itself is let through so that
        // "-2147483648" survives the negation, while the positive value is refused below.
        if (Number > 2147483648LL)
            return -1;
    }
    if (Negative)
        Number = -Number;
    if (Number > 2147483647LL)
        return -1;
    Ok = true;
    return static_cast<int>(Number);
}

//! The part's number and whether it lies in Low..High.
TPartValidation RangePart(std::string_view Text, int Low, int High) noexcept {
    // A text that does not parse yields -1 and invalid. One that parses but lies outside Low..High
    // is invalid yet still carries its number.
    bool Ok;
    const int Number = PartTextToInt(Text, Ok);
    if (!Ok)
        return {false, -1};
    return {Number >= Low && Number <= High, Number};
}

bool IsDigit(char C) noexcept {
    return C >= '0' && C <= '9';
}

bool IsAsciiLetter(char C) noexcept {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

//! The number of two digits at P (both known to be digits).
int TwoDigits(const char* P) noexcept {
    return (P[0] - '0') * 10 + (P[1] - '0');
}

//! Whether the eight characters at P are all digits: each byte's high half is 3, and stays 3 when 6 is added.
bool EightDigits(const char* P) noexcept {
    // Example: '7' is 0x37, whose high half is 3, and 0x37+6 = 0x3D keeps it at 3. ':' is 0x3A,
    // and 0x3A+6 = 0x40 moves it to 4. The second test runs only when every byte is 0x30..0x3F;
    // such a byte gives at most 0x45, so no carry reaches the next byte. memcpy reads the bytes
    // without needing alignment.
    std::uint64_t X;
    std::memcpy(&X, P, sizeof X);
    constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t Threes = 0x3030303030303030ULL;
    return (X & High) == Threes && ((X + 0x0606060606060606ULL) & High) == Threes;
}

//! Whether the four characters at P are all digits, as EightDigits.
bool FourDigits(const char* P) noexcept {
    std::uint32_t X;
    std::memcpy(&X, P, sizeof X);
    return (X & 0xF0F0F0F0U) == 0x30303030U && ((X + 0x06060606U) & 0xF0F0F0F0U) == 0x30303030U;
}

constexpr int FirstFastYear = 1800; // the range of a four-character year part
constexpr int LastFastYear = 2099;

//! The first day of a year of a four-character year part, and whether the year is a leap year.
struct TYearStart {
    int Days = 0; // 1 January as TryEncodeDate gives it (whole days)
    bool Leap = false;
};

const std::array<TYearStart, LastFastYear - FirstFastYear + 1>& YearStarts() {
    // The table is computed once, on first use, from TryEncodeDate itself, so the shortcut's day
    // numbers agree with the general path. A year is leap when the next 1 January lies 366 days
    // later.
    static const auto Starts = [] {
        std::array<TYearStart, LastFastYear - FirstFastYear + 1> Result{};
        for (int Year = FirstFastYear; Year <= LastFastYear; ++Year) {
            double January = 0, NextJanuary = 0;
            TryEncodeDate(Year, 1, 1, January);
            TryEncodeDate(Year + 1, 1, 1, NextJanuary);
            Result[static_cast<std::size_t>(Year - FirstFastYear)] = {static_cast<int>(January),
                                                                      NextJanuary - January == 366};
        }
        return Result;
    }();
    return Starts;
}

//! What TryEncodeDate does for a year in 1800..2099, a month in 1..12 and a day in 1..31.
bool EncodeFastDate(int Year, int Month, int Day, double& Days) noexcept {
    static constexpr int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                             {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    static constexpr int DaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                              {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
    // The caller has already limited Year to 1800..2099 and Month to 1..12, so both table indexes
    // are in range. Example: 29 February 2020 is Start.Days + 31 + 29 - 1, while in 2021 the limit
    // of 28 refuses it.
    const TYearStart& Start = YearStarts()[static_cast<std::size_t>(Year - FirstFastYear)];
    if (Day > MonthDays[Start.Leap][Month - 1])
        return false;
    Days = static_cast<double>(Start.Days + DaysBefore[Start.Leap][Month - 1] + Day - 1);
    return true;
}

[[noreturn]] void UnknownPart(std::string_view Part, const std::string& Format) {
    throw EFormatStringError("Unknown format string part " + std::string(Part) + " in " + Format);
}

} // namespace

std::string_view TCustomPartValidator::PartText(std::string_view Value) const noexcept {
    // A start of 0 is treated as 1. Width 0 gives the whole value whenever the start lies within
    // it, and substr clamps a part that runs past the end. Example: "0102" read at 3 with width 4
    // gives "02".
    const std::size_t From = FStart > 0 ? static_cast<std::size_t>(FStart - 1) : 0;
    if (From >= Value.size())
        return {};
    if (FLength == 0)
        return Value;
    return Value.substr(From, static_cast<std::size_t>(FLength));
}

TPartValidation TDayPartValidator::Validate(std::string_view Value) const {
    return RangePart(PartText(Value), 1, 31);
}

TPartValidation TMonthPartValidator::Validate(std::string_view Value) const {
    return RangePart(PartText(Value), 1, 12);
}

TPartValidation TYearPartValidator::Validate(std::string_view Value) const {
    // Only a four-character year is limited to 1800..2099. A YY part accepts any non-negative
    // number.
    if (Length() == 4)
        return RangePart(PartText(Value), 1800, 2099);
    return RangePart(PartText(Value), 0, 2147483647);
}

TPartValidation THourPartValidator::Validate(std::string_view Value) const {
    return RangePart(PartText(Value), 0, 23);
}

TPartValidation TMinutePartValidator::Validate(std::string_view Value) const {
    return RangePart(PartText(Value), 0, 59);
}

TPartValidation TNumericPartValidator::Validate(std::string_view Value) const {
    bool Ok;
    const int Number = PartTextToInt(PartText(Value), Ok);
    return {Ok, Number};
}

TPartValidation TDigitPartValidator::Validate(std::string_view Value) const {
    // Parse creates these parts with a Start of at least 1, so Pos is the part's 0-based
    // character.
    const auto Pos = static_cast<std::size_t>(Start() - 1);
    return {Pos < Value.size() && (Value[Pos] == ' ' || IsDigit(Value[Pos])), -1};
}

TPartValidation TAlphaPartValidator::Validate(std::string_view Value) const {
    const auto Pos = static_cast<std::size_t>(Start() - 1);
    return {Pos < Value.size() && (IsDigit(Value[Pos]) || IsAsciiLetter(Value[Pos])), -1};
}

TPartValidation TCustomCharPartValidator::Validate(std::string_view Value) const {
    return {PartText(Value) == FText, -1};
}

TFormatStringValidator::TFormatStringValidator(std::string FormatString)
    : FFormatString(std::move(FormatString)) {
    Parse();
}

TFormatStringValidator::~TFormatStringValidator() = default;

template <class TPart> TPart* TFormatStringValidator::AddPart(int Start, int Length) {
    auto Part = std::make_unique<TPart>(Start, Length);
    TPart* Result = Part.get();
    FParts.push_back(std::move(Part));
    return Result;
}

void TFormatStringValidator::Parse() {
    FDayPart = FMonthPart = FYearPart = FHourPart = FMinutePart = nullptr;
    FParts.clear();
    FKind = fskNone;
    FFast = TFastForm::None;
    std::string F = FFormatString;
    // Only the first CCYY is rewritten, so DDMMCCYY is parsed, and matched for the shortcut, as
    // DDMMYYYY.
    if (const auto At = F.find("CCYY"); At != std::string::npos)
        F.replace(At, 4, "YYYY");

    // HHNN is matched whole, before the run scan, because there N means minutes rather than a
    // numeric part.
    if (F == "HHNN") {
        FHourPart = AddPart<THourPartValidator>(1, 2);
        FMinutePart = AddPart<TMinutePartValidator>(3, 2);
        FKind = fskTime;
        FFast = TFastForm::HourMinute;
    } else if (F == "N") {
        AddPart<TNumericPartValidator>(1, 0);
        FKind = fskNumber;
    } else {
        std::size_t P = 0;
        while (P < F.size()) {
            const char C = F[P];
            // N counts the run of identical characters at P. Each run becomes one part, or one
            // part per character for A, at a 1-based Start. Example: in DDMMYYYY the runs are DD
            // at 1, MM at 3 and YYYY at 5.
            std::size_t N = 1;
            while (P + N < F.size() && F[P + N] == C)
                ++N;
            const std::string_view Run(F.data() + P, N);
            const int Start = static_cast<int>(P) + 1;
            const int Width = static_cast<int>(N);
            // A single D is one digit-or-blank character, while DD is a day. Any other D run, such
            // as DDD, reaches the unknown-part error.
            if (Run == "D") {
                AddPart<TDigitPartValidator>(Start, 1);
            } else if (C == 'A') {
                for (int I = 0; I < Width; ++I)
                    AddPart<TAlphaPartValidator>(Start + I, 1);
            } else if (C == 'N') {
                AddPart<TNumericPartValidator>(Start, Width);
            } else if (C == '-' || C == '.' || C == '/') {
                FParts.push_back(std::make_unique<TCustomCharPartValidator>(Start, Width, std::string(1, C)));
            } else if (Run == "DD") {
                // A later DD replaces FDayPart, so only the last day part feeds the date. Earlier
                // ones get the Number target in MakeSteps.
                FDayPart = AddPart<TDayPartValidator>(Start, 2);
            } else if (Run == "MM") {
                FMonthPart = AddPart<TMonthPartValidator>(Start, 2);
            } else if (Run == "YY" || Run == "YYYY") {
                FYearPart = AddPart<TYearPartValidator>(Start, Width);
            } else {
                // Quoted literals included: no format of the system uses them, so a quote is refused.
                UnknownPart(Run, F);
            }
            P += N;
        }
    }

    // The kind follows from the parts found. DDMMYYYY gives fskDate, YYYYMM gives fskYearMonth and
    // DDMM gives fskDayMonth. HHNN keeps the fskTime set above, and a format with only a year
    // stays fskNone.
    if (FParts.size() == 1 && dynamic_cast<const TNumericPartValidator*>(FParts.front().get()))
        FKind = fskNumber;
    else if (FYearPart && FMonthPart && FDayPart)
        FKind = fskDate;
    else if (FYearPart && FMonthPart)
        FKind = fskYearMonth;
    else if (FMonthPart && FDayPart)
        FKind = fskDayMonth;
    if (F == "DDMMYYYY")
        FFast = TFastForm::DayMonthYear;
    else if (F == "YYYYMMDD")
        FFast = TFastForm::YearMonthDay;
    MakeSteps();
}

// Each step does what its part's Validate does; a part that is neither the day, month, year, hour nor minute
// part of the format (an earlier day part among them) gives the number.
void TFormatStringValidator::MakeSteps() {
    FSteps.clear();
    FSteps.reserve(FParts.size());
    for (const auto& Part : FParts) {
        const TCustomPartValidator* P = Part.get();
        TStep Step;
        Step.Start = P->Start();
        Step.Length = P->Length();
        // Identity, not type, picks the target, so a day part that is not FDayPart writes to
        // Number instead.
        Step.Target = P == FDayPart      ? TTarget::Day
                      : P == FMonthPart  ? TTarget::Month
                      : P == FYearPart   ? TTarget::Year
                      : P == FHourPart   ? TTarget::Hour
                      : P == FMinutePart ? TTarget::Minute
                                         : TTarget::Number;
        auto Range = [&Step](int Low, int High) {
            Step.Kind = TStepKind::Range;
            Step.Low = Low;
            Step.High = High;
        };
        if (dynamic_cast<const TDayPartValidator*>(P))
            Range(1, 31);
        else if (dynamic_cast<const TMonthPartValidator*>(P))
            Range(1, 12);
        else if (dynamic_cast<const TYearPartValidator*>(P))
            Step.Length == 4 ? Range(1800, 2099) : Range(0, 2147483647);
        else if (dynamic_cast<const THourPartValidator*>(P))
            Range(0, 23);
        else if (dynamic_cast<const TMinutePartValidator*>(P))
            Range(0, 59);
        else if (dynamic_cast<const TNumericPartValidator*>(P))
            Step.Kind = TStepKind::Number;
        else if (dynamic_cast<const TDigitPartValidator*>(P))
            Step.Kind = TStepKind::Digit;
        else if (dynamic_cast<const TAlphaPartValidator*>(P))
            Step.Kind = TStepKind::Alpha;
        else {
            Step.Kind = TStepKind::Literal;
            // The step points into its validator's text, which lives as long as FParts holds that
            // validator.
            Step.Text = &static_cast<const TCustomCharPartValidator*>(P)->Text();
        }
        FSteps.push_back(Step);
    }
}

// The parts of a fast form read as digits give what the steps give: a part of digits only is its number, and
// the ranges, the month's days and the encoding are those of the steps and of TryEncodeDate.
bool TFormatStringValidator::CheckDigits(std::string_view Value, TFormatValidation& Result) const noexcept {
    const char* P = Value.data();
    int Day = 0, Month = 0, Year = 0;
    switch (FFast) {
    case TFastForm::None:
        return false;
    case TFastForm::HourMinute: {
        // A value shorter than the form, or with a non-digit in its parts, falls back to the
        // steps, which also allow leading blanks and signs. Example: "0930" gives hour 9 and
        // minute 30.
        if (Value.size() < 4 || !FourDigits(P))
            return false;
        const int Hour = TwoDigits(P);
        const int Minute = TwoDigits(P + 2);
        Result.Valid = Hour <= 23 && Minute <= 59 && TryEncodeTime(Hour, Minute, 0, 0, Result.ConvertedValue);
        return true;
    }
    case TFastForm::DayMonthYear:
        if (Value.size() < 8 || !EightDigits(P))
            return false;
        Day = TwoDigits(P);
        Month = TwoDigits(P + 2);
        // Example: "31122020" reads day 31, month 12 and year 20*100+20 = 2020.
        Year = TwoDigits(P + 4) * 100 + TwoDigits(P + 6);
        break;
    case TFastForm::YearMonthDay:
        if (Value.size() < 8 || !EightDigits(P))
            return false;
        Year = TwoDigits(P) * 100 + TwoDigits(P + 2);
        Month = TwoDigits(P + 4);
        Day = TwoDigits(P + 6);
        break;
    }
    // The year test must stay ahead of EncodeFastDate, whose table covers only 1800..2099.
    // Example: "01011799" is made invalid here and never reaches the table.
    Result.Valid = Day >= 1 && Day <= 31 && Month >= 1 && Month <= 12 && Year >= FirstFastYear &&
                   Year <= LastFastYear && EncodeFastDate(Year, Month, Day, Result.ConvertedValue);
    return true;
}

TFormatValidation TFormatStringValidator::Check(std::string_view Value) const {
    TFormatValidation Result;
    if (CheckDigits(Value, Result))
        return Result;
    // A format with no parts, such as an empty one, accepts every value.
    if (FSteps.empty()) {
        Result.Valid = true;
        return Result;
    }
    int Day = 0, Month = 0, Year = 0, Hour = 0, Minute = 0, Number = 0;
    for (const TStep& Step : FSteps) {
        // The part's text as PartText gives it.
        const std::size_t From = Step.Start > 0 ? static_cast<std::size_t>(Step.Start - 1) : 0;
        std::string_view Text;
        if (From < Value.size())
            Text = Step.Length == 0 ? Value : Value.substr(From, static_cast<std::size_t>(Step.Length));
        int PartValue = -1;
        switch (Step.Kind) {
        case TStepKind::Range: {
            bool Ok;
            PartValue = PartTextToInt(Text, Ok);
            // Any failing step returns Result with Valid still false and nothing converted.
            if (!Ok || PartValue < Step.Low || PartValue > Step.High)
                return Result;
            break;
        }
        case TStepKind::Number: {
            bool Ok;
            PartValue = PartTextToInt(Text, Ok);
            if (!Ok)
                return Result;
            break;
        }
        case TStepKind::Digit: {
            const auto Pos = static_cast<std::size_t>(Step.Start - 1);
            if (!(Pos < Value.size() && (Value[Pos] == ' ' || IsDigit(Value[Pos]))))
                return Result;
            break;
        }
        case TStepKind::Alpha: {
            const auto Pos = static_cast<std::size_t>(Step.Start - 1);
            if (!(Pos < Value.size() && (IsDigit(Value[Pos]) || IsAsciiLetter(Value[Pos]))))
                return Result;
            break;
        }
        case TStepKind::Literal:
            if (Text != *Step.Text)
                return Result;
            break;
        }
        // Digit, Alpha and Literal steps target Number and write -1 into it. Only fskNumber reads
        // Number, and that kind requires a single numeric part.
        switch (Step.Target) {
        case TTarget::Day:
            Day = PartValue;
            break;
        case TTarget::Month:
            Month = PartValue;
            break;
        case TTarget::Year:
            Year = PartValue;
            break;
        case TTarget::Hour:
            Hour = PartValue;
            break;
        case TTarget::Minute:
            Minute = PartValue;
            break;
        case TTarget::Number:
            Number = PartValue;
            break;
        }
    }
    switch (FKind) {
    case fskNone:
        break;
    case fskNumber:
        Result.NumberValue = Number;
        break;
    case fskDayMonth: {
        int ThisYear, ThisMonth, ThisDay;
        // The year comes from the current date, so the outcome depends on when the check runs.
        // Example: "2902" passes only in a leap year.
        DecodeDate(NowDateTime(), ThisYear, ThisMonth, ThisDay);
        if (!TryEncodeDate(ThisYear, Month, Day, Result.ConvertedValue))
            return Result;
        break;
    }
    case fskYearMonth:
        // A year-and-month value converts to the first day of that month.
        if (!TryEncodeDate(Year, Month, 1, Result.ConvertedValue))
            return Result;
        break;
    case fskDate:
        if (!TryEncodeDate(Year, Month, Day, Result.ConvertedValue))
            return Result;
        break;
    case fskTime:
        if (!TryEncodeTime(Hour, Minute, 0, 0, Result.ConvertedValue))
            return Result;
        break;
    }
    Result.Valid = true;
    return Result;
}

TFormatValidation TFormatStringValidator::Validate(std::string_view Value) const {
    TLogAbstract* Log = AbstractLog;
    // The logging state is read once, so the call line and the result line are written as a pair.
    const bool Logging = Log && Log->Logging();
    if (Logging)
        Log->AddCommonLine({lfFCall},
                           "TFormatStringValidator.Validate(\"" + std::string(Value) +
                               "\") [N.B. FormatStr=\"" + FFormatString + "\"]",
                           0);
    const TFormatValidation Result = Check(Value);
    if (Logging)
        Log->AddCommonLine({lfFResult}, Result.Valid ? "=True" : "=False", 0);
    return Result;
}

const TFormatStringValidator& TFormatStringValidators::GetValidator(std::string_view FormatString) {
    // This shortcut serves repeated requests for the same format. FLastFormat views the map's own
    // key, which stays valid across rehashing until Clear.
    if (FLast && FormatString == FLastFormat)
        return *FLast;
    // The transparent hash and equal_to<> let the map be searched with the string_view, without
    // building a std::string.
    auto Found = FValidators.find(FormatString);
    if (Found == FValidators.end()) {
        // If parsing throws, nothing is inserted and the last-used entry is left unchanged.
        auto Validator = std::make_unique<TFormatStringValidator>(std::string(FormatString));
        Found = FValidators.emplace(std::string(FormatString), std::move(Validator)).first;
    }
    FLastFormat = Found->first;
    FLast = Found->second.get();
    return *FLast;
}
