/*
 * Gathers helpers the program shares: factories that fill one TVarRec field along with its kind
 * tag, conversions between string lists, TVarRec arrays and variant arrays, date helpers built on
 * DecodeDate and EncodeDate, hex and text conversions, and removal of the metadata files that a
 * RemoveLookups.txt list in a folder names. The list conversions use TStringList's comma text
 * splitting and its line vector. The removal step reads the folder once and matches each list
 * entry against that snapshot.
 */
#include "common/unitUtility.h"

#include "common/unitDateUtils.h"
#include "common/unitLogAbstract.h"
#include "common/unitTextUtils.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>

// Each factory sets VType together with the one field that kind uses; vtExtended and vtCurrency
// both store in VFloat.
TVarRec TVarRec::Integer(std::int32_t Value) {
    TVarRec R;
    R.VType = vtInteger;
    R.VInteger = Value;
    return R;
}

TVarRec TVarRec::Boolean(bool Value) {
    TVarRec R;
    R.VType = vtBoolean;
    R.VBoolean = Value;
    return R;
}

TVarRec TVarRec::Char(char Value) {
    TVarRec R;
    R.VType = vtChar;
    R.VChar = Value;
    return R;
}

TVarRec TVarRec::Extended(double Value) {
    TVarRec R;
    R.VType = vtExtended;
    R.VFloat = Value;
    return R;
}

TVarRec TVarRec::String(std::string Value) {
    return String(vtAnsiString, std::move(Value));
}

TVarRec TVarRec::String(TVarRecKind Kind, std::string Value) {
    TVarRec R;
    R.VType = Kind;
    R.VString = std::move(Value);
    return R;
}

TVarRec TVarRec::Pointer(const void* Value, TVarRecKind Kind) {
    TVarRec R;
    R.VType = Kind;
    R.VPointer = Value;
    return R;
}

TVarRec TVarRec::Currency(double Value) {
    TVarRec R;
    R.VType = vtCurrency;
    R.VFloat = Value;
    return R;
}

TVarRec TVarRec::FromVariant(Variant Value) {
    TVarRec R;
    R.VType = vtVariant;
    R.VVariant = std::move(Value);
    return R;
}

void UtilityFunctions::ClearAndFreeObjectList(TStringList* List) {
    if (List == nullptr)
        return;
    // Deleting from the front frees each owned object in line order as the list shrinks.
    while (!List->Empty())
        List->Delete(0);
}

std::string UtilityFunctions::ConvertStrForName(std::string_view S) {
    std::string Result;
    for (char C : S)
        if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_')
            Result += C;
    return Result;
}

std::string UtilityFunctions::VariantArrayToStr(const Variant& V) {
    std::string Result;
    for (int I = V.ArrayLowBound(); I <= V.ArrayHighBound(); ++I) {
        const Variant& Element = V.ArrayItem(I);
        // Nested arrays are wrapped in parentheses: an array of 1 and of an array of 2 and 3 gives
        // "1, (2, 3)".
        std::string Text = Element.IsArray() ? "(" + VariantArrayToStr(Element) + ")" : Element.AsString();
        if (!Result.empty())
            Result += ", ";
        Result += Text;
    }
    return Result;
}

TStringList UtilityFunctions::CopyAndRemoveQuotes(std::string_view S) {
    TStringList Result;
    for (std::string& Item : TStringList::SplitCommaText(S)) {
        auto IsQuote = [](char C) { return C == '"' || C == '\''; };
        if (!Item.empty() && IsQuote(Item.front()) && IsQuote(Item.back()))
            Item = Item.size() < 2 ? std::string() : Item.substr(1, Item.size() - 2);
        if (!Item.empty())
            Item = std::string(TrimRightView(Item));
        Result.Add(std::move(Item));
    }
    return Result;
}

TVarRecArray UtilityFunctions::ConvertStringListToArrayOfConst(const TStringList& List) {
    TVarRecArray Result;
    Result.reserve(static_cast<std::size_t>(List.Count()));
    for (const std::string& Line : List.Lines())
        Result.push_back(TVarRec::String(Line));
    return Result;
}

Variant UtilityFunctions::ConvertStringListToVariantArray(const TStringList& List) {
    // An empty list gives an empty variant, and a single line gives a plain string instead of a
    // one-item array.
    if (List.Empty())
        return Variant();
    if (List.Count() == 1)
        return Variant(List[0]);
    std::vector<Variant> Items;
    Items.reserve(static_cast<std::size_t>(List.Count()));
    for (const std::string& Line : List.Lines())
        Items.emplace_back(Line);
    return Variant::ArrayOf(std::move(Items));
}

std::string UtilityFunctions::PadLeft(std::string_view S, int Width, char PadChar) {
    // The text is trimmed at both ends before padding and is never cut when longer than Width:
    // PadLeft(" 7", 3, '0') gives "007".
    std::string Result(TrimView(S));
    if (Width > static_cast<int>(Result.size()))
        Result.insert(0, static_cast<std::size_t>(Width) - Result.size(), PadChar);
    return Result;
}

// A removal entry may only name a file directly inside the folder.
static bool IsBareFileName(std::string_view Name) {
    if (Name.empty() || Name.find("..") != std::string_view::npos)
        return false;
    for (char C : Name) {
        auto U = static_cast<unsigned char>(C);
        if (U < ' ' || C == '/' || C == '\\' || C == ':' || C == '*' || C == '?' || C == '[')
            return false;
    }
    return Name != ".";
}

static void LogRemoval(const std::string& Text) {
    if (AbstractLog != nullptr && AbstractLog->Logging())
        AbstractLog->AddCommonLine({lfInfo}, Text, 0);
}

static bool IsPlainFile(const std::filesystem::directory_entry& Entry) {
    std::error_code Ec;
    // symlink_status does not follow links, so a link to a regular file does not count as plain; a
    // failed status does not count either.
    return Entry.symlink_status(Ec).type() == std::filesystem::file_type::regular;
}

std::vector<std::string> UtilityFunctions::ProcessMetadataRemovals(const std::filesystem::path& Folder) {
    std::vector<std::string> Removed;
    std::error_code Ec;
    std::vector<std::filesystem::directory_entry> Entries;
    // Entries are read once before anything is deleted, so removals do not disturb the listing
    // that each entry is matched against.
    for (std::filesystem::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec))
        Entries.push_back(*It);
    if (Ec)
        return Removed;

    const std::filesystem::directory_entry* ListFile = nullptr;
    // The list file name matches ignoring case, and with several such files the last one listed
    // wins; ListFile points into Entries, which is not changed afterwards.
    for (const std::filesystem::directory_entry& Entry : Entries)
        if (IsPlainFile(Entry) && SameText(Entry.path().filename().string(), "RemoveLookups.txt"))
            ListFile = &Entry;
    if (ListFile == nullptr)
        return Removed;

    TStringList Lines;
    try {
        Lines.LoadFromFile(ListFile->path().string());
    } catch (const EInOutError&) {
        // An unreadable list removes nothing.
        return Removed;
    }

    for (const std::string& Line : Lines.Lines()) {
        std::string Name(TrimView(Line));
        if (Name.empty())
            continue;
        if (!IsBareFileName(Name)) {
            LogRemoval("RemoveLookups.txt entry ignored (not a file name of the folder): " + Name);
            continue;
        }
        // An entry with a dot must match a whole file name; one without a dot matches any file
        // named with it plus a dot and more, so Rates removes Rates.dat and rates.idx but neither
        // Rates nor RatesOld.dat.
        const bool HasExtension = Name.find('.') != std::string::npos;
        const std::string Prefix = Name + ".";
        for (const std::filesystem::directory_entry& Entry : Entries) {
            // The exists check skips a file that an earlier entry of the list already removed.
            if (&Entry == ListFile || !IsPlainFile(Entry) || !std::filesystem::exists(Entry.path(), Ec))
                continue;
            const std::string EntryName = Entry.path().filename().string();
            bool Matches = HasExtension
                               ? SameText(EntryName, Name)
                               : EntryName.size() > Prefix.size() &&
                                     SameText(std::string_view(EntryName).substr(0, Prefix.size()), Prefix);
            if (!Matches)
                continue;
            // Only files actually removed are reported and logged.
            if (std::filesystem::remove(Entry.path(), Ec) && !Ec) {
                Removed.push_back(EntryName);
                LogRemoval("Removed metadata file " + Entry.path().string());
            }
        }
    }
    return Removed;
}

bool UtilityFunctions::RunningInIDEEnvironment() {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("TracerPid:", 0) == 0)
            return std::atoi(Line.c_str() + 10) != 0;
    return false;
}

double UtilityFunctions::GetLastDateOfMonth(double D) {
    int Year, Month, Day;
    DecodeDate(D, Year, Month, Day);
    return EncodeDate(Year, Month, DaysInAMonth(Year, Month));
}

static std::string TwoDigits(int Year) {
    // The double modulo keeps the result in 0..99 for negative years too.
    int N = ((Year % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + N / 10), static_cast<char>('0' + N % 10)};
}

std::string UtilityFunctions::GetFinancialYearStr(double D) {
    int Year, Month, Day;
    DecodeDate(D, Year, Month, Day);
    // The financial year starts in July: 15 August 2023 and 1 March 2024 both give "2324".
    return Month >= 7 ? TwoDigits(Year) + TwoDigits(Year + 1) : TwoDigits(Year - 1) + TwoDigits(Year);
}

std::string UtilityFunctions::GetFinancialYearOnly(double D) {
    int Year, Month, Day;
    DecodeDate(D, Year, Month, Day);
    // This is the year in which the financial year ends: August 2023 gives "2024", and so does
    // March 2024.
    return std::to_string(Month >= 7 ? Year + 1 : Year);
}

static int HexDigitValue(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    // Only upper-case hex digits are recognised.
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

std::string UtilityFunctions::HexToStr(std::string_view S) {
    std::string Result;
    int High = 0, Low = 0;
    for (std::size_t I = 0; I < S.size(); I += 2) {
        if (int V = HexDigitValue(S[I]); V >= 0)
            High = V;
        if (I + 1 < S.size())
            if (int V = HexDigitValue(S[I + 1]); V >= 0)
                Low = V;
        // Each two characters form one byte, with the first digit as its high four bits.
        Result += static_cast<char>((High << 4) | Low);
    }
    return Result;
}

std::string UtilityFunctions::StrToHex(std::string_view S) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Result;
    Result.reserve(S.size() * 2);
    for (char C : S) {
        auto U = static_cast<unsigned char>(C);
        // Digits are upper case with the high four bits first, so a byte of value 0x4F gives "4F".
        Result += Digits[U >> 4];
        Result += Digits[U & 15];
    }
    return Result;
}

void UtilityFunctions::RemoveTrailingSpaces(TStringList& List) {
    for (int I = 0; I < List.Count(); ++I)
        List.SetString(I, std::string(TrimRightView(List[I])));
}

Variant UtilityFunctions::ConvertArrayOfConstToVariant(const TVarRecArray& Args) {
    std::vector<Variant> Items;
    Items.reserve(Args.size());
    for (const TVarRec& Arg : Args) {
        switch (Arg.VType) {
        case vtInteger:
            Items.emplace_back(Arg.VInteger);
            break;
        case vtPointer:
            // A pointer is stored as its address in an integer.
            Items.emplace_back(static_cast<long long>(reinterpret_cast<std::intptr_t>(Arg.VPointer)));
            break;
        case vtBoolean:
            Items.emplace_back(Arg.VBoolean);
            break;
        case vtChar:
            Items.emplace_back(std::string(1, Arg.VChar));
            break;
        case vtExtended:
        case vtCurrency:
            Items.emplace_back(Arg.VFloat);
            break;
        case vtString:
        case vtPChar:
        case vtAnsiString:
            Items.emplace_back(Arg.VString);
            break;
        case vtVariant:
            Items.push_back(Arg.VVariant);
            break;
        // Kinds not listed above raise Exception.
        default:
            throw Exception("invalid data type");
        }
    }
    return Variant::ArrayOf(std::move(Items));
}

TVarRecArray UtilityFunctions::ConvertVariantToArrayOfConst(const Variant& V) {
    TVarRecArray Result;
    for (int I = V.ArrayLowBound(); I <= V.ArrayHighBound(); ++I)
        Result.push_back(TVarRec::FromVariant(V.ArrayItem(I)));
    return Result;
}

double UtilityFunctions::GetFirstOfPreviousMonth(double D) {
    int Year, Month, Day;
    // Going through the last day of the previous month makes January step back to December of the
    // year before.
    DecodeDate(GetLastOfPreviousMonth(D), Year, Month, Day);
    return EncodeDate(Year, Month, 1);
}

double UtilityFunctions::GetLastOfPreviousMonth(double D) {
    int Year, Month, Day;
    DecodeDate(D, Year, Month, Day);
    // One is taken from the first of D's month, giving the day before it.
    return EncodeDate(Year, Month, 1) - 1;
}

std::string UtilityFunctions::GetUserLogin() {
    // USERNAME is tried before USER; when neither is set the result is an empty string.
    for (const char* Name : {"USERNAME", "USER"})
        if (const char* Value = std::getenv(Name); Value != nullptr)
            return Value;
    return std::string();
}

// Replaces OldPattern by NewPattern, the first occurrence or all, left to right; replaced text is not
// searched again.
static std::string StringReplaceText(std::string_view S, std::string_view OldPattern,
                                     std::string_view NewPattern, TReplaceFlags Flags) {
    if (OldPattern.empty())
        return std::string(S);
    const bool IgnoreCase = Flags.Contains(rfIgnoreCase);
    // Upper-casing keeps every byte in place, so a match position in SearchIn is the same position
    // in S, and the original text is copied from there.
    const std::string SearchIn = IgnoreCase ? UpperCaseAscii(S) : std::string(S);
    const std::string Pattern = IgnoreCase ? UpperCaseAscii(OldPattern) : std::string(OldPattern);
    std::string Result;
    std::size_t From = 0;
    while (true) {
        std::size_t At = SearchIn.find(Pattern, From);
        if (At == std::string::npos)
            break;
        Result.append(S.substr(From, At - From));
        Result.append(NewPattern);
        From = At + Pattern.size();
        // Without rfReplaceAll only the first match is replaced.
        if (!Flags.Contains(rfReplaceAll))
            break;
    }
    Result.append(S.substr(From));
    return Result;
}

std::string MultiStringReplace(std::string_view S, const std::vector<std::string>& OldPatterns,
                               const std::vector<std::string>& NewPatterns, TReplaceFlags Flags) {
    if (OldPatterns.size() != NewPatterns.size())
        throw EMultiStringReplaceError(
            "The Number of OldPatterns does not Equal the Number of NewPatterns in MultiStringReplace");
    std::string Result(S);
    // Patterns are applied one after another to the running result, so later ones see earlier
    // replacements: a to b and then b to c turns "a" into "c".
    for (std::size_t I = 0; I < OldPatterns.size(); ++I)
        Result = StringReplaceText(Result, OldPatterns[I], NewPatterns[I], Flags);
    return Result;
}

std::string RemoveIllegalFolderChars(std::string_view S) {
    static const std::vector<std::string> Illegal = {"/", "?", "<", ">", "\\", ":", "*", "|", "\""};
    // There is one empty replacement per illegal character, so each is simply removed.
    static const std::vector<std::string> Nothing(Illegal.size());
    return MultiStringReplace(S, Illegal, Nothing, {rfReplaceAll, rfIgnoreCase});
}

int GetIntMonth(std::string_view S) {
    static const std::array<const char*, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t I = 0; I < ShortMonthNames.size(); ++I)
        if (SameText(S, ShortMonthNames[I]))
            return static_cast<int>(I) + 1;
    return 0;
}
