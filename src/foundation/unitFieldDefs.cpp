// Field and index definitions of the dataset layer.
#include "foundation/unitFieldDefs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char* const TypeNames[FieldTypeCount] = {
    "Unknown",     "String",       "SmallInt",    "Integer",       "Word",     "Boolean",      "Float",
    "Currency",    "BCD",          "Date",        "Time",          "DateTime", "Bytes",        "VarBytes",
    "AutoInc",     "Blob",         "Memo",        "Graphic",       "FmtMemo",  "ParadoxOle",   "dBaseOle",
    "TypedBinary", "Cursor",       "FixedChar",   "WideString",    "LargeInt", "ADT",          "Array",
    "Reference",   "DataSet",      "HugeBlob",    "HugeClob",      "Variant",  "Interface",    "Dispatch",
    "Guid",        "SQLTimeStamp", "FMTBcdField", "FixedWideChar", "WideMemo", "SQLTimeStamp", "String"};

// Drops bytes up to and including the blank at both ends, control characters among them.
std::string_view Trim(std::string_view S) {
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ')
        S.remove_prefix(1);
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ')
        S.remove_suffix(1);
    return S;
}

// Whether Names holds Name, ignoring case as SameTextLatin1 does.
bool Lists(const std::vector<std::string>& Names, std::string_view Name) {
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string& N) { return SameTextLatin1(N, Name); });
}

} // namespace

// Groups field types by how their values are held; ADT and array fields count as text, and any
// type not listed gives Unsupported.
TValueClass ValueClassOf(TFieldType Type) noexcept {
    switch (Type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftHugeClob:
    case ftGuid:
    case ftFixedWideChar:
    case ftWideMemo:
    case ftStringEx:
    case ftADT:
    case ftArray:
        return TValueClass::Text;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftHugeBlob:
        return TValueClass::Binary;
    case ftBoolean:
        return TValueClass::Boolean;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return TValueClass::Integer;
    case ftLargeint:
        return TValueClass::LargeInt;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return TValueClass::Float;
    case ftDate:
        return TValueClass::Date;
    case ftTime:
        return TValueClass::Time;
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampEx:
        return TValueClass::DateTime;
    default:
        return TValueClass::Unsupported;
    }
}

// A value outside the table gives the first entry's name instead of reading past the array.
const char* FieldTypeName(TFieldType Type) noexcept {
    if (Type < 0 || Type >= FieldTypeCount)
        return TypeNames[0];
    return TypeNames[Type];
}

const char* FieldKindName(TFieldKind Kind) noexcept {
    switch (Kind) {
    case TFieldKind::fkData:
        return "Data";
    case TFieldKind::fkCalculated:
        return "Calculated";
    case TFieldKind::fkLookup:
        return "Lookup";
    case TFieldKind::fkInternalCalc:
        return "InternalCalc";
    case TFieldKind::fkAggregate:
        return "Aggregate";
    }
    // A value outside the enumerators still gets a name.
    return "Data";
}

// Names are compared after trimming, so a name of blanks counts as missing; the duplicate test
// ignores case, so "Code" and "CODE" clash.
TFieldDef& TFieldDefs::Add(const TFieldDef& Def) {
    if (Trim(Def.Name).empty())
        throw EDatabaseError("Field name missing");
    if (IndexOf(Def.Name) >= 0)
        throw EDatabaseError("Duplicate field name '" + Def.Name + "'");
    FItems.push_back(Def);
    return FItems.back();
}

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType Type, int Size, bool Required) {
    TFieldDef Def;
    Def.Name = Name;
    Def.DataType = Type;
    Def.Size = Size;
    Def.Required = Required;
    return Add(Def);
}

const TFieldDef& TFieldDefs::operator[](int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("Field definition index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<std::size_t>(Index)];
}

TFieldDef& TFieldDefs::operator[](int Index) {
    // Reuses the const overload for the bounds check; casting the constness away is sound because
    // this object is not const.
    return const_cast<TFieldDef&>(static_cast<const TFieldDefs&>(*this)[Index]);
}

int TFieldDefs::IndexOf(std::string_view Name) const noexcept {
    for (std::size_t I = 0; I < FItems.size(); ++I)
        if (SameTextLatin1(FItems[I].Name, Name))
            return static_cast<int>(I);
    return -1;
}

TIndexDef& TIndexDefs::Add(const TIndexDef& Def) {
    if (Trim(Def.Name).empty())
        throw EDatabaseError("Index name missing");
    if (IndexOf(Def.Name) >= 0)
        throw EDatabaseError("Duplicate index name '" + Def.Name + "'");
    // A field list such as " ; ;" splits to nothing and is refused like an empty one.
    if (SplitFieldList(Def.Fields).empty())
        throw EDatabaseError("Index '" + Def.Name + "' has no fields");
    FItems.push_back(Def);
    return FItems.back();
}

TIndexDef& TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
    TIndexDef Def;
    Def.Name = Name;
    Def.Fields = Fields;
    Def.Options = Options;
    return Add(Def);
}

bool TIndexDefs::Remove(std::string_view Name) {
    int I = IndexOf(Name);
    if (I < 0)
        return false;
    FItems.erase(FItems.begin() + I);
    return true;
}

const TIndexDef& TIndexDefs::operator[](int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("Index definition index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<std::size_t>(Index)];
}

int TIndexDefs::IndexOf(std::string_view Name) const noexcept {
    for (std::size_t I = 0; I < FItems.size(); ++I)
        if (SameTextLatin1(FItems[I].Name, Name))
            return static_cast<int>(I);
    return -1;
}

const TIndexDef* TIndexDefs::Find(std::string_view Name) const noexcept {
    int I = IndexOf(Name);
    return I < 0 ? nullptr : &FItems[static_cast<std::size_t>(I)];
}

// Each field takes descending order from its own modifier, from the ixDescending option or from
// DescFields, and ignores case from its modifier or ixCaseInsensitive. Example: Fields
// "Name:c;Date" with DescFields "date" gives Name ascending and ignoring case, and Date
// descending.
std::vector<TIndexField> ParseIndexFields(const TIndexDef& Def) {
    std::vector<std::string> Desc = SplitFieldList(Def.DescFields);
    std::vector<TIndexField> Result;
    for (const std::string& Item : SplitFieldList(Def.Fields)) {
        TIndexField F;
        std::string_view Name = Item;
        // Modifiers follow the name: "Code:D" sorts descending, "Code:C" ignores case; "Code:DC" both.
        std::size_t Colon = Name.rfind(':');
        if (Colon != std::string_view::npos) {
            std::string_view Mods = Name.substr(Colon + 1);
            bool AllKnown = !Mods.empty();
            for (char C : Mods)
                AllKnown = AllKnown && (C == 'D' || C == 'd' || C == 'C' || C == 'c');
            if (AllKnown) {
                for (char C : Mods) {
                    if (C == 'D' || C == 'd')
                        F.Descending = true;
                    else
                        F.CaseInsensitive = true;
                }
                Name = Trim(Name.substr(0, Colon));
            }
        }
        F.Name = std::string(Name);
        F.Descending = F.Descending || Def.Options.Contains(ixDescending) || Lists(Desc, F.Name);
        F.CaseInsensitive = F.CaseInsensitive || Def.Options.Contains(ixCaseInsensitive);
        Result.push_back(std::move(F));
    }
    return Result;
}

// Items are trimmed and empty ones dropped: "A; ;B;" gives "A" and "B".
std::vector<std::string> SplitFieldList(std::string_view List) {
    std::vector<std::string> Result;
    while (!List.empty()) {
        std::size_t Sep = List.find(';');
        std::string_view Item = Trim(List.substr(0, Sep));
        if (!Item.empty())
            Result.emplace_back(Item);
        if (Sep == std::string_view::npos)
            break;
        List.remove_prefix(Sep + 1);
    }
    return Result;
}

bool SameTextLatin1(std::string_view A, std::string_view B) noexcept {
    // Lengths are compared first, so strings of different length are told apart without a byte
    // scan.
    return A.size() == B.size() && CompareTextLatin1(A, B) == 0;
}

// Orders by the lowered Latin-1 code of the first differing byte and then by length: "abc" against
// "ABCD" gives -1. After a differing eight-byte word only one byte is checked before the next word
// test.
int CompareTextLatin1(std::string_view A, std::string_view B) noexcept {
    const std::size_t N = std::min(A.size(), B.size());
    std::size_t I = 0;
    while (I < N) {
        // Equal bytes are equal ignoring case: runs of eight equal bytes are passed over at once.
        if (N - I >= 8) {
            std::uint64_t WA;
            std::uint64_t WB;
            std::memcpy(&WA, A.data() + I, 8);
            std::memcpy(&WB, B.data() + I, 8);
            if (WA == WB) {
                I += 8;
                continue;
            }
        }
        const auto RA = static_cast<unsigned char>(A[I]);
        const auto RB = static_cast<unsigned char>(B[I]);
        ++I;
        if (RA == RB)
            continue;
        const unsigned char CA = LowerLatin1(RA);
        const unsigned char CB = LowerLatin1(RB);
        if (CA != CB)
            return CA < CB ? -1 : 1;
    }
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long Y, unsigned M, unsigned D) noexcept {
    // Counting the year from March puts the leap day at the end of the year, so the day of the
    // year needs no leap test.
    Y -= M <= 2;
    const long long Era = (Y >= 0 ? Y : Y - 399) / 400;
    const unsigned YoE = static_cast<unsigned>(Y - Era * 400);
    const unsigned DoY = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const unsigned DoE = YoE * 365 + YoE / 4 - YoE / 100 + DoY;
    return Era * 146097 + static_cast<long long>(DoE) - 719468;
}

void CivilFromDays(long long Z, int& Y, int& M, int& D) noexcept {
    Z += 719468;
    const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const unsigned DoE = static_cast<unsigned>(Z - Era * 146097);
    const unsigned YoE = (DoE - DoE / 1460 + DoE / 36524 - DoE / 146096) / 365;
    const unsigned DoY = DoE - (365 * YoE + YoE / 4 - YoE / 100);
    const unsigned MP = (5 * DoY + 2) / 153;
    D = static_cast<int>(DoY - (153 * MP + 2) / 5 + 1);
    M = static_cast<int>(MP < 10 ? MP + 3 : MP - 9);
    Y = static_cast<int>(static_cast<long long>(YoE) + Era * 400 + (M <= 2));
}

// Day 0 of a date-time is 1899-12-30, so EncodeDateDays(1900, 1, 1) gives 2.
const long long Epoch = DaysFromCivil(1899, 12, 30);

// Splits a date-time into its day and its seconds of the day, rounded to the second.
void SplitDateTime(double DateTime, long long& Day, long& Seconds) noexcept {
    // Example: 1.5 rounds to 129600 seconds, giving day 1 and 43200 seconds, that is 1899-12-31 at
    // 12:00:00.
    if (DateTime >= 0) {
        long long Total = std::llround(DateTime * 86400.0);
        Day = Total / 86400;
        Seconds = static_cast<long>(Total % 86400);
        return;
    }
    // Before 1899-12-30 the day counts down while the time of day still counts up.
    double Whole = std::trunc(DateTime);
    Day = static_cast<long long>(Whole);
    Seconds = static_cast<long>(std::llround(std::fabs(DateTime - Whole) * 86400.0));
    if (Seconds >= 86400)
        Seconds = 86399;
}

// Consumes the digits only on success; on failure S is left as it was, though Value may be partly
// set.
bool ReadDigits(std::string_view& S, std::size_t Count, int& Value) noexcept {
    if (S.size() < Count)
        return false;
    Value = 0;
    for (std::size_t I = 0; I < Count; ++I) {
        if (S[I] < '0' || S[I] > '9')
            return false;
        Value = Value * 10 + (S[I] - '0');
    }
    S.remove_prefix(Count);
    return true;
}

bool ReadChar(std::string_view& S, char C) noexcept {
    if (S.empty() || S.front() != C)
        return false;
    S.remove_prefix(1);
    return true;
}

// Seconds and fractional seconds are optional; only the first three fraction digits count, the
// scale reaching 0 for later ones, so ".1234" adds 123 ms and ".5" 500 ms.
bool ReadTime(std::string_view& S, double& Fraction) noexcept {
    int H, N, Sec = 0, Ms = 0;
    if (!ReadDigits(S, 2, H) || !ReadChar(S, ':') || !ReadDigits(S, 2, N))
        return false;
    if (ReadChar(S, ':')) {
        if (!ReadDigits(S, 2, Sec))
            return false;
        if (ReadChar(S, '.')) {
            std::size_t Digits = 0;
            int Scale = 100;
            while (!S.empty() && S.front() >= '0' && S.front() <= '9') {
                if (Digits < 3)
                    Ms += (S.front() - '0') * Scale;
                Scale /= 10;
                ++Digits;
                S.remove_prefix(1);
            }
            if (Digits == 0)
                return false;
        }
    }
    if (H > 23 || N > 59 || Sec > 59)
        return false;
    Fraction = ((H * 3600.0 + N * 60.0 + Sec) * 1000.0 + Ms) / 86400000.0;
    return true;
}

} // namespace

double EncodeDateDays(int Year, int Month, int Day) noexcept {
    return static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
                               Epoch);
}

void DecodeDateDays(double DateTime, int& Year, int& Month, int& Day) noexcept {
    // Truncation toward zero matches SplitDateTime, so -1.25 decodes to 1899-12-29.
    CivilFromDays(static_cast<long long>(std::trunc(DateTime)) + Epoch, Year, Month, Day);
}

std::string FormatISODate(double DateTime) {
    long long Day;
    long Seconds;
    SplitDateTime(DateTime, Day, Seconds);
    int Y, M, D;
    CivilFromDays(Day + Epoch, Y, M, D);
    char Buffer[32];
    // Years below 1000 are padded to four digits, as TryParseISODateTime requires when reading
    // them back.
    int N = std::snprintf(Buffer, sizeof(Buffer), "%04d-%02d-%02d", Y, M, D);
    return std::string(Buffer, static_cast<std::size_t>(N));
}

std::string FormatISOTime(double DateTime) {
    long long Day;
    long Seconds;
    SplitDateTime(DateTime, Day, Seconds);
    char Buffer[32];
    // Example: 45000 seconds give "12:30:00".
    int N = std::snprintf(Buffer, sizeof(Buffer), "%02ld:%02ld:%02ld", Seconds / 3600, Seconds / 60 % 60,
                          Seconds % 60);
    return std::string(Buffer, static_cast<std::size_t>(N));
}

std::string FormatISODateTime(double DateTime) {
    return FormatISODate(DateTime) + "T" + FormatISOTime(DateTime);
}

bool TryParseISODateTime(std::string_view Text, double& DateTime) noexcept {
    std::string_view S = Text;
    double Fraction = 0;
    // A colon as third character marks a time alone: "12:30" gives 45000 / 86400, about 0.5208.
    if (S.size() >= 3 && S[2] == ':') {
        if (!ReadTime(S, Fraction) || !S.empty())
            return false;
        DateTime = Fraction;
        return true;
    }
    int Y, M, D;
    if (!ReadDigits(S, 4, Y) || !ReadChar(S, '-') || !ReadDigits(S, 2, M) || !ReadChar(S, '-') ||
        !ReadDigits(S, 2, D))
        return false;
    // The year comes from four digits, so only 1 to 9999 pass.
    if (M < 1 || M > 12 || D < 1 || Y < 1)
        return false;
    static const int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    if (D > MonthDays[M - 1] + (M == 2 && Leap ? 1 : 0))
        return false;
    if (!S.empty()) {
        if (!ReadChar(S, 'T') && !ReadChar(S, ' '))
            return false;
        if (!ReadTime(S, Fraction) || !S.empty())
            return false;
    }
    double Day = EncodeDateDays(Y, M, D);
    // Before day 0 the time is subtracted, as SplitDateTime expects: 1899-12-29T06:00 gives -1 -
    // 0.25 = -1.25.
    DateTime = Day >= 0 ? Day + Fraction : Day - Fraction;
    return true;
}
