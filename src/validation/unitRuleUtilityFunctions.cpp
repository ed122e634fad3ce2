/*
 * Helpers that validation rules call: text tests, number and date conversions, lookup-table
 * checks, and queries against other record types in the raw data. Nearly every public method reads
 * Logging once, logs the call with its arguments quoted, computes the result and logs it. Queries
 * on other datasets keep per-object caches so that the same question asked record after record
 * does not walk a dataset each time. These are key indexes keyed by dataset, kind, index name and
 * field positions; field positions found by name; the last parsed key text; the last
 * DoesRecordExist answer; and CalcSummary sums that are dropped when a table's row count changes.
 * The lookup manager is made on first use from the collection, and every lookup call then reports
 * a missing table through CheckTableNotFound.
 */
#include "validation/unitRuleUtilityFunctions.h"

#include "common/unitStringList.h"
#include "common/unitTextUtils.h"
#include "common/unitUtility.h"
#include "foundation/unitLog.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitTextKeyMap.h"
#include "metadata/unitRawDataCollections.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataset.h"
#include "rules/unitRuleTextTests.h"
#include "validation/unitLookupTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

//! Where the first record of a key lies (or how many records hold it), by the key's encoded texts.
struct TRuleUtilityFunctions::TKeyIndex {
    TTextKeyMap Map; //!< key -> first position, or key -> count; one key per record, so kept compactly
};

//! The fields of one question GetValueFromDataset is asked of a dataset, found by name once.
struct TRuleUtilityFunctions::TValueQuery {
    std::vector<int> Keys;    //!< the key fields' positions
    std::vector<int> Results; //!< the result fields' positions
    // The index last used, for the table and order it was used with.
    TKeyIndex* Built = nullptr;
    const TMemTable* Table = nullptr;
    std::string IndexName;
    // Whether the key field is a column of the walked index table; this picks the index kind and
    // whether keys are trimmed on the right.
    bool InTable = false;
};

//! What CalcSummary answered for the key texts of one index table whose keys have at least cKeptSumRecords
//! records, so that there are few.
struct TRuleUtilityFunctions::TKeptSums {
    // KeptSums compares this with the table's current row count and clears ByKey when they differ,
    // so a sum never outlives the rows it was made from.
    std::size_t Rows = 0; //!< the table's rows when the sums were made
    // Keyed by the rule's raw KeyValues text, not the parsed values, so two spellings of one key
    // are kept apart.
    std::unordered_map<std::string, Variant> ByKey;
};

namespace {

// Kinds of dataset index: by trimmed texts (first position), by the texts a lookup compares (first position),
// by whole texts (count of records).
constexpr int ikTrimmed = 0;
// Each kind is part of the FIndexes key, so one dataset can hold several kinds of index over the
// same field positions; under ikCount the map's values are counts, under the others record
// positions.
constexpr int ikLookupTrimRight = 1;
constexpr int ikLookupExact = 2;
constexpr int ikCount = 3;

// Callers read this once at entry and keep it in Log, so a call line and its result line are
// written together or not at all.
bool Logging() {
    return MainLog->Logging();
}

void LogCall(const std::string& Text) {
    MainLog->AddLine({clfFCall}, Text);
}

void LogResult(const std::string& Text) {
    MainLog->AddLine({clfFResult}, Text);
}

// Inner quotes are not escaped; the text is only for the log.
std::string Q(std::string_view Text) {
    std::string Quoted = "\"";
    Quoted.append(Text);
    return Quoted + "\"";
}

//! One argument of a logged call: a text or a view.
struct TCallArg {
    std::string_view Text;
    // Only a view is kept, so the pointed-to string must live until Call returns; every caller
    // passes parameters or locals that do.
    TCallArg(const std::string* Arg) : Text(*Arg) {}
    TCallArg(const std::string_view* Arg) : Text(*Arg) {}
};

//! "Name(\"a\", \"b\", ...)".
std::string Call(const char* Name, std::initializer_list<TCallArg> Args) {
    // Example: Call("IsValueInList", {&Value, &List}) with "A" and "A,B" gives IsValueInList("A",
    // "A,B").
    std::string Line = Name;
    Line += '(';
    bool First = true;
    for (const TCallArg& Arg : Args) {
        if (!First)
            Line += ", ";
        First = false;
        Line += Q(Arg.Text);
    }
    Line += ')';
    return Line;
}

const char* BoolText(bool Value) {
    // The leading "=" matches the other result lines, e.g. "=True".
    return Value ? "=True" : "=False";
}

std::string Float82(double Value) {
    char Buffer[64];
    // Width 8 with two decimals: 3.14159 is written as "    3.14".
    std::snprintf(Buffer, sizeof Buffer, "%8.2f", Value);
    return Buffer;
}

std::string VariantText(const Variant& Value) {
    // Null and empty give "", arrays are flattened with ", " and nested arrays are bracketed: an
    // array of 1 and of the array 2, 3 gives "1, (2, 3)".
    if (Value.IsNull() || Value.IsEmpty())
        return std::string();
    if (Value.IsArray()) {
        std::string Result;
        for (int I = Value.ArrayLowBound(); I <= Value.ArrayHighBound(); ++I) {
            const Variant& Element = Value.ArrayItem(I);
            std::string Text = Element.IsArray() ? "(" + VariantText(Element) + ")" : VariantText(Element);
            if (!Result.empty())
                Result += ", ";
            Result += Text;
        }
        return Result;
    }
    return Value.AsString();
}

std::string ShortDateText(double Days) {
    int Year = 0, Month = 0, Day = 0;
    DecodeDateValue(Days, Year, Month, Day);
    char Buffer[32];
    // Day, month and year, zero-padded as DD/MM/YYYY; used only for log lines.
    std::snprintf(Buffer, sizeof Buffer, "%02d/%02d/%04d", Day, Month, Year);
    return Buffer;
}

using RuleText::ParseInt32;
using RuleText::ParseInteger;

bool ParseFloat(std::string_view Text, double& Value) {
    // Blank text, text that does not convert, and infinite or NaN results all count as not a
    // number.
    return !TrimView(Text).empty() && TryTextToDouble(Text, Value) && std::isfinite(Value);
}

[[noreturn]] void RaiseNotInteger(std::string_view Text) {
    // Each conversion error has this form, with the text as it reached the caller, usually
    // trimmed.
    throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
}

[[noreturn]] void RaiseNotFloat(std::string_view Text) {
    throw EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
}

//! Whether Name is written only with letters, digits and "_" (a name the filter reads as it stands).
bool IsPlainName(std::string_view Name) {
    // GetCountFromDataset indexes a field only when its name passes this test; any other name is
    // counted through the filter text instead.
    if (Name.empty())
        return false;
    for (char C : Name)
        if (!((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_'))
            return false;
    return true;
}

std::vector<std::string> CommaItems(const std::string& Text) {
    return TStringList::SplitCommaText(Text);
}

void CheckCounts(std::size_t Fields, std::size_t Values, const char* CallerName) {
    // Equal counts pass, including both zero; the message names the calling rule function.
    if (Fields != Values)
        throw Exception(std::string("Number of key fields not consistent of number of values for ") +
                        CallerName);
}

//! Appends a component to an encoded key so that different tuples never give the same key.
void AppendKey(std::string& Key, std::string_view Part) {
    // Length-prefixed so that joining parts cannot collide: ("a,b") becomes "3:a,b", while ("a",
    // "b") becomes "1:a1:b".
    Key += std::to_string(Part.size());
    Key += ':';
    Key += Part;
}

//! Splits KeyValues as DoesRecordExist and CalcSummary read them; one to five values.
std::vector<Variant> KeyValueList(const std::string& KeyValues, const char* CallerName) {
    // One value in double quotes with none inside, as rules write a key: the text between them, read as
    // CopyAndRemoveQuotes reads it (a value in single quotes loses them, trailing blanks go).
    bool Quoted = KeyValues.size() >= 2 && KeyValues.front() == '"' && KeyValues.back() == '"';
    // Example of the quoted path: the text "'X '" in double quotes yields Item 'X ', the single
    // quotes are stripped, and trailing blanks go, leaving one value X. A double quote or NUL
    // inside clears Quoted and sends the text through CopyAndRemoveQuotes.
    std::string_view Item = Quoted ? std::string_view(KeyValues).substr(1, KeyValues.size() - 2) : "";
    for (std::size_t I = 0; Quoted && I < Item.size(); ++I)
        Quoted = Item[I] != '"' && Item[I] != '\0';
    if (Quoted) {
        if (!Item.empty() && Item.front() == '\'' && Item.back() == '\'')
            Item = Item.size() < 2 ? std::string_view() : Item.substr(1, Item.size() - 2);
        std::vector<Variant> Values;
        Values.emplace_back(std::string(TrimRightView(Item)));
        return Values;
    }
    const TStringList Items = UtilityFunctions::CopyAndRemoveQuotes(KeyValues);
    // Anything other than one to five parts raises here; the quoted path above always yields
    // exactly one value.
    if (Items.Count() < 1 || Items.Count() > 5)
        throw Exception(std::string(CallerName) + " needs one to five key values, not " +
                        std::to_string(Items.Count()) + " (" + KeyValues + ").");
    std::vector<Variant> Values;
    for (int I = 0; I < Items.Count(); ++I)
        Values.emplace_back(Items[I]);
    return Values;
}

} // namespace

TRuleUtilityFunctions::TRuleUtilityFunctions(const TRawDataCollection* Collection, TRawDataValdrix* RawData)
    : FCollection(Collection), FRawData(RawData) {
    // The flag is copied once here, at construction.
    SetCallLogOpenFlag(MainLog->OpenFlag());
}

TRuleUtilityFunctions::~TRuleUtilityFunctions() = default;

// ---- text tests
// --------------------------------------------------------------------------------------------

bool TRuleUtilityFunctions::IsBlank(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsBlank", {&Value}));
    // Blank is decided by RuleText::IsBlank, shared with the other rule text tests.
    const bool Result = RuleText::IsBlank(Value);
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsValueLeftJustifiedBlankFilled(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsValueLeftJustifiedBlankFilled", {&Value}));
    const std::string_view Trimmed = TrimView(Value);
    // True when there are no leading blanks or the value is all blank: "AB  " passes, " AB" fails,
    // "   " passes.
    const bool Result = Trimmed.empty() || std::string_view(Value).starts_with(Trimmed);
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsValueLeftJustifiedZeroFilled(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsValueLeftJustifiedZeroFilled", {&Value}));
    // The value must not start with a blank; trailing zeros are skipped, and the character before
    // them must not be a blank. "12300" stops at '3' and passes, "12 00" stops at ' ' and fails,
    // "000" runs to the start and passes, and an empty value fails.
    bool Result = false;
    if (!Value.empty() && Value.front() != ' ') {
        std::size_t I = Value.size();
        while (I > 0 && Value[I - 1] == '0')
            --I;
        Result = I == 0 || Value[I - 1] != ' ';
    }
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsValueRightJustifiedZeroFilled(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsValueRightJustifiedZeroFilled", {&Value}));
    // Mirrors the left-justified test: the value must not end with a blank, leading zeros are
    // skipped, and only the character right after them is checked. "00123" passes, "00 12" fails,
    // "000" passes.
    bool Result = false;
    if (!Value.empty() && Value.back() != ' ') {
        std::size_t I = 0;
        while (I < Value.size() && Value[I] == '0')
            ++I;
        Result = I == Value.size() || Value[I] != ' ';
    }
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsFloat(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsFloat", {&Value}));
    double Number = 0;
    // Unlike IsPositiveFloat, the value reaches ParseFloat untrimmed.
    const bool Result = ParseFloat(Value, Number);
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsInteger(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsInteger", {&Value}));
    std::int32_t Number = 0;
    // Parsing and its range are RuleText::ParseInt32's; only success is reported.
    const bool Result = ParseInt32(Value, Number);
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsPositiveInteger(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsPositiveInteger", {&Value}));
    std::int32_t Number = 0;
    // Zero counts here; the NotZero variant below needs Number > 0.
    const bool Result = ParseInt32(Value, Number) && Number >= 0;
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsPositiveIntegerNotZero(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsPositiveIntegerNotZero", {&Value}));
    std::int32_t Number = 0;
    const bool Result = ParseInt32(Value, Number) && Number > 0;
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsPositiveFloat(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsPositiveFloat", {&Value}));
    double Number = 0;
    // Trimmed on both sides before parsing; zero passes, and negative or non-numeric text fails.
    const bool Result = ParseFloat(TrimView(Value), Number) && Number >= 0;
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsPositiveFloatNotZero(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsPositivefloatValueNotZero", {&Value}));
    double Number = 0;
    const bool Result = ParseFloat(TrimView(Value), Number) && Number > 0;
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsValueInList(const std::string& Value, const std::string& List) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsValueInList", {&Value, &List}));
    bool Result = false;
    // Items come from SplitCommaText and are compared ignoring case; the first match ends the
    // scan.
    for (const std::string& Item : CommaItems(List))
        if (SameText(Item, Value)) {
            Result = true;
            break;
        }
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

// ---- conversions
// -------------------------------------------------------------------------------------------

std::int32_t TRuleUtilityFunctions::StringToInt(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("StringToInt", {&Value}));
    std::int32_t Result = 0;
    // ParseInt32 gets the untrimmed value, while the error message shows the trimmed text.
    if (!ParseInt32(Value, Result))
        RaiseNotInteger(TrimView(Value));
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

std::int32_t TRuleUtilityFunctions::StringToIntDefault(std::string_view Value, std::int32_t Default) {
    const bool Log = Logging();
    if (Log)
        LogCall("StringToIntDefault(" + Q(Value) + ", " + std::to_string(Default) + ")");
    std::int32_t Result = 0;
    // Any text that does not parse, including blank text, gives Default, which is not itself
    // checked.
    if (!ParseInt32(Value, Result))
        Result = Default;
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

std::int64_t TRuleUtilityFunctions::StringToInt64(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("StringToInt64", {&Value}));
    std::int64_t Result = 0;
    // The 64-bit versions trim before parsing.
    if (!ParseInteger(TrimView(Value), Result))
        RaiseNotInteger(TrimView(Value));
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

std::int64_t TRuleUtilityFunctions::StringToInt64Default(std::string_view Value, std::int64_t Default) {
    const bool Log = Logging();
    if (Log)
        LogCall("StringToInt64Default(" + Q(Value) + ", " + std::to_string(Default) + ")");
    std::int64_t Result = 0;
    if (!ParseInteger(TrimView(Value), Result))
        Result = Default;
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

double TRuleUtilityFunctions::StringToFloat(std::string_view Value) {
    const bool Log = Logging();
    if (Log)
        LogCall("StrToFloat(" + Q(Value) + ")");
    double Result = 0;
    // Blank or non-numeric text raises EConvertError with the trimmed text.
    if (!ParseFloat(TrimView(Value), Result))
        RaiseNotFloat(TrimView(Value));
    if (Log)
        LogResult("=" + Float82(Result));
    return Result;
}

double TRuleUtilityFunctions::StringToFloatDefault(std::string_view Value, double Default) {
    const bool Log = Logging();
    if (Log)
        LogCall("StrToFloatDefault(" + Q(Value) + ", " + Float82(Default) + ")");
    double Result = 0;
    if (!ParseFloat(TrimView(Value), Result))
        Result = Default;
    if (Log)
        LogResult(Float82(Result));
    return Result;
}

double TRuleUtilityFunctions::ConvertDate(const std::string& Value, const std::string& Format) {
    // The validator for Format parses Value; for a date or time format the converted value is a
    // date-time number.
    const TFormatStringValidator& Validator = FFormatValidators.GetValidator(Format);
    const TFormatValidation Valid = Validator.Validate(Value);
    const TFormatStringKind Kind = Validator.Kind();
    // A format of neither a date nor a time gives no date-time: the value is not a valid date under it.
    if (!Valid || Kind == fskNone || Kind == fskNumber)
        throw EConvertError("'" + Value + "' is not a valid date.");
    return Valid.ConvertedValue;
}

double TRuleUtilityFunctions::StringToDate(const std::string& Value, const std::string& Format) {
    const bool Log = Logging();
    if (Log)
        LogCall("StringToDate(" + Value + ", " + Format + ")");
    // Raises EConvertError when Value is not a date under Format, so the result line is written
    // only for a valid date.
    const double Result = ConvertDate(Value, Format);
    if (Log)
        LogResult("=" + ShortDateText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsFormatted(const std::string& Value, const std::string& Format) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsFormatted", {&Value, &Format}));
    // Any kind of format is accepted here, numbers included, unlike ConvertDate.
    const bool Result = FFormatValidators.GetValidator(Format).Validate(Value).Valid;
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

std::int32_t TRuleUtilityFunctions::CalculateLOS(const std::string& FirstDate, const std::string& SecondDate,
                                                 const std::string& Format) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("CalculateLOS", {&FirstDate, &SecondDate, &Format}));
    // Either date failing to convert raises before anything is computed.
    const double First = ConvertDate(FirstDate, Format);
    const double Second = ConvertDate(SecondDate, Format);
    // The absolute difference makes the order of the dates irrelevant, and the small tolerance
    // keeps a difference that falls just short of a whole day from flooring down: 2.9999999999
    // gives 3. Dates on the same day give 0, which is then raised to 1.
    auto Result = static_cast<std::int32_t>(std::floor(std::fabs(Second - First) + 1e-9));
    if (Result == 0)
        Result = 1;
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

// ---- lookups
// -----------------------------------------------------------------------------------------------

TLookupManager& TRuleUtilityFunctions::Lookups() {
    // Made on first use; without a collection each call raises again, because nothing is stored.
    if (!FLookupManager) {
        if (!FCollection)
            throw Exception("The rule utility library has no data collection to look values up in.");
        FLookupManager = std::make_unique<TLookupManager>(*FCollection);
    }
    return *FLookupManager;
}

void TRuleUtilityFunctions::CheckTableNotFound() {
    // Nothing to report until a manager exists and it flags a missing table.
    if (!FLookupManager || !FLookupManager->TableNotFound())
        return;
    if (Logging())
        MainLog->AddLine({clfError, clfCommitBuffer}, cstrLOOKUP_NOT_FOUND_LINE);
    // Each lookup call that finds the flag set adds the message and sets the public
    // LookupTableNotFound flag.
    ProcessingMessageBank.AddMessage(cstrLOOKUP_NOT_FOUND_MESSAGE);
    LookupTableNotFound = true;
}

bool TRuleUtilityFunctions::IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                                            const std::string& LookupField) {
    return IsValueInLookupView(Value, LookupTable, LookupField);
}

// IsValueInLookup of a value given as a view: the value's text is made only for the log.
bool TRuleUtilityFunctions::IsValueInLookupView(std::string_view Value, const std::string& LookupTable,
                                                const std::string& LookupField) {
    const bool Log = Logging();
    if (Log) {
        const std::string Text(Value);
        LogCall(Call("IsValueInLookup", {&Text, &LookupTable, &LookupField}));
    }
    // The value is trimmed on both sides, and CurrentDataset is passed so the manager can resolve
    // names against the current record.
    const bool Result = Lookups().IsValueInLookup(CurrentDataset, TrimView(Value), LookupTable, LookupField);
    CheckTableNotFound();
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

// A table found under a name without a column's text in it is that name's table for the whole run, and a
// table once found leaves nothing to report: while the log is closed, the place that found it asks the
// column at once, as long as it asks by the same names.
bool TRuleUtilityFunctions::IsValueInLookupAt(const void* Site, std::string_view Value,
                                              const std::string& LookupTable,
                                              const std::string& LookupField) {
    // Sized on first use. The slot is chosen from the call site's address, with higher bits folded
    // in by the shift; two sites sharing a slot only displace each other, because the site is
    // compared before any use.
    if (FLookupSites.empty())
        FLookupSites.resize(cLookupSiteCount);
    const auto Address = reinterpret_cast<std::uintptr_t>(Site);
    TLookupSite& Known = FLookupSites[(Address ^ (Address >> 8)) % cLookupSiteCount];
    // The short path needs the same site, a resolved table and the same names, with logging off so
    // that logged runs still write call and result lines; it skips CheckTableNotFound and
    // CurrentDataset.
    if (Known.Site == Site && Known.Table && Known.LookupTable == LookupTable &&
        Known.LookupField == LookupField && !Logging())
        return Known.Table->IsValueInColumn(Known.Column, TrimView(Value));
    // The full path runs first, so the result and any missing-table report come from the manager
    // even on the call that resolves the slot.
    const bool Result = IsValueInLookupView(Value, LookupTable, LookupField);
    Known.Site = Site;
    // The slot is cleared before resolving, so a table that cannot be resolved leaves it unusable
    // rather than pointing at an old table.
    Known.Table = nullptr;
    TLookupManager* Manager = FLookupManager.get();
    // A missing-table state or a table name containing '[' is never resolved, so such calls always
    // take the full path.
    if (Manager && !Manager->TableNotFound() && LookupTable.find('[') == std::string::npos)
        if (TLookupTable* Table = Manager->GetLookupTable(nullptr, LookupTable)) {
            Known.LookupTable = LookupTable;
            Known.LookupField = LookupField;
            Known.Column = Table->ColumnSlot(LookupField);
            Known.Table = Table;
        }
    return Result;
}

bool TRuleUtilityFunctions::IsValueInLookupAndCheckDateActive(
    const std::string& Value, const std::string& LookupTable, const std::string& LookupField,
    const std::string& DateValue, const std::string& DateFormat, TDateActiveCheckType CheckType) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsValueInLookupAndCheckDateActive",
                     {&Value, &LookupTable, &LookupField, &DateValue, &DateFormat}));
    // A date that does not convert raises before the table is consulted.
    const double Date = StringToDate(DateValue, DateFormat);
    const bool Result =
        Lookups().IsValueActive(CurrentDataset, TrimView(Value), LookupTable, LookupField, Date, CheckType);
    CheckTableNotFound();
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

bool TRuleUtilityFunctions::IsValueInLookupAndCheckDateRangeActive(
    const std::string& Value, const std::string& LookupTable, const std::string& LookupField,
    const std::string& StartDateValue, const std::string& EndDateValue, const std::string& DateFormat,
    TDateActiveCheckType CheckType) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsValueInLookupAndCheckDateRangeActive",
                     {&Value, &LookupTable, &LookupField, &StartDateValue, &EndDateValue, &DateFormat}));
    // Both range ends must convert under the same format; the first failure raises.
    const double Start = StringToDate(StartDateValue, DateFormat);
    const double End = StringToDate(EndDateValue, DateFormat);
    const bool Result = Lookups().IsValueActiveInRange(CurrentDataset, TrimView(Value), LookupTable,
                                                       LookupField, Start, End, CheckType);
    CheckTableNotFound();
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

Variant TRuleUtilityFunctions::GetValueFromLookup(const std::string& Value, const std::string& LookupTable,
                                                  const std::string& KeyField,
                                                  const std::string& ResultFields) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("GetValueFromLookup", {&Value, &LookupTable, &KeyField, &ResultFields}));
    // The lookup's result is returned as the manager gives it, after the missing-table check.
    Variant Result = Lookups().GetValue(CurrentDataset, TrimView(Value), LookupTable, KeyField, ResultFields);
    CheckTableNotFound();
    if (Log)
        LogResult("=" + VariantText(Result));
    return Result;
}

Variant TRuleUtilityFunctions::GetValueFromLookupAndCheckDateActive(
    const std::string& Value, const std::string& LookupTable, const std::string& KeyField,
    const std::string& ResultFields, const std::string& DateValue, const std::string& DateFormat,
    TDateActiveCheckType CheckType) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("GetValueFromLookupAndDateActive",
                     {&Value, &LookupTable, &KeyField, &ResultFields, &DateValue, &DateFormat}));
    // The date is converted before the lookup, so a bad date raises before the value is looked up.
    const double Date = StringToDate(DateValue, DateFormat);
    Variant Result = Lookups().GetValueActive(CurrentDataset, TrimView(Value), LookupTable, KeyField,
                                              ResultFields, Date, CheckType);
    CheckTableNotFound();
    if (Log)
        LogResult("=" + VariantText(Result));
    return Result;
}

Variant TRuleUtilityFunctions::GetValueFromLookupAndCheckDateRangeActive(
    const std::string& Value, const std::string& LookupTable, const std::string& KeyField,
    const std::string& ResultFields, const std::string& StartDateValue, const std::string& EndDateValue,
    const std::string& DateFormat, TDateActiveCheckType CheckType) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("GetValueFromLookupAndDateRangeActive", {&Value, &LookupTable, &KeyField, &ResultFields,
                                                              &StartDateValue, &EndDateValue, &DateFormat}));
    // Both ends are converted before the lookup; either failing raises EConvertError.
    const double Start = StringToDate(StartDateValue, DateFormat);
    const double End = StringToDate(EndDateValue, DateFormat);
    Variant Result = Lookups().GetValueActiveInRange(CurrentDataset, TrimView(Value), LookupTable, KeyField,
                                                     ResultFields, Start, End, CheckType);
    CheckTableNotFound();
    if (Log)
        LogResult("=" + VariantText(Result));
    return Result;
}

TRuleUtilityFunctions::TLookups::TLookups(TRuleUtilityFunctions& Owner)
    : FOwner(Owner), FSerial([] {
          static std::atomic<std::uint64_t> Last{0};
          return ++Last;
      }()) {}

bool TRuleUtilityFunctions::TLookups::IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                                                      const std::string& LookupField) {
    return FOwner.IsValueInLookupView(Value, LookupTable, LookupField);
}

// A table found under a name without a column's text in it is that name's table for the whole run, and a
// table once found leaves nothing to report: while the log is closed, the column answers at once.
bool TRuleUtilityFunctions::TLookups::IsValueInFieldLookup(std::string_view Value,
                                                           const std::string& LookupTable,
                                                           const std::string& LookupField,
                                                           TFieldLookup& Resolved) {
    // Value goes to the column as given; unlike IsValueInLookupAt, this path does not trim it.
    if (Resolved.Serial == FSerial && Resolved.Table && !Logging())
        return Resolved.Table->IsValueInColumn(Resolved.Column, Value);
    const bool Result = FOwner.IsValueInLookupView(Value, LookupTable, LookupField);
    // Resolution happens once per serial: if it fails, Table stays null with the serial current,
    // so every later call takes the full path without retrying.
    if (Resolved.Serial != FSerial) {
        Resolved.Serial = FSerial;
        Resolved.Table = nullptr;
        TLookupManager* Manager = FOwner.FLookupManager.get();
        if (Manager && !Manager->TableNotFound() && LookupTable.find('[') == std::string::npos)
            if (TLookupTable* Table = Manager->GetLookupTable(nullptr, LookupTable)) {
                Resolved.Column = Table->ColumnSlot(LookupField);
                Resolved.Table = Table;
            }
    }
    return Result;
}

// ---- other records
// -----------------------------------------------------------------------------------------

TRawDataset* TRuleUtilityFunctions::Dataset(const std::string& RecordType, const char* CallerName) const {
    // Without raw data every other-record query sees no dataset; GetDataset receives the caller's
    // name.
    if (!FRawData)
        return nullptr;
    return FRawData->GetDataset(RecordType, CallerName);
}

TRuleUtilityFunctions::TKeyIndex& TRuleUtilityFunctions::Index(TRawDataset& Dataset, int Kind,
                                                               const std::string& Signature) {
    // The dataset's index name is part of the key because positions depend on the record order; a
    // different order gets its own index. The separating newline keeps the index name and
    // signature apart.
    auto& Slot = FIndexes[{&Dataset, Kind, Dataset.IndexName() + '\n' + Signature}];
    if (!Slot)
        Slot = std::make_unique<TKeyIndex>();
    return *Slot;
}

TRuleUtilityFunctions::TKeptSums& TRuleUtilityFunctions::KeptSums(TMemTable& Table,
                                                                  const std::string& SummaryFields) {
    // Sums are kept per index table, then per summary field list.
    auto& Lists = FKeptSums[&Table];
    auto Known = Lists.find(SummaryFields);
    if (Known == Lists.end())
        Known = Lists.emplace(SummaryFields, std::make_unique<TKeptSums>()).first;
    TKeptSums& Sums = *Known->second;
    // A key's records stay the same only while the table holds the same rows.
    const std::size_t Rows = Table.ViewCount();
    // Example: if the table grew from 10 to 11 rows, every sum kept for it is dropped.
    if (Sums.Rows != Rows) {
        Sums.ByKey.clear();
        Sums.Rows = Rows;
    }
    return Sums;
}

const std::vector<Variant>& TRuleUtilityFunctions::KeyList(const std::string& KeyValues,
                                                           const char* CallerName) {
    // The values depend on the text alone; a text that raises is not kept, so it raises every time.
    if (!FKeyRead || KeyValues != FKeyText) {
        // Cleared before parsing, so a text that raises leaves no cached values behind; only the
        // last text is kept.
        FKeyRead = false;
        FKeyValues = KeyValueList(KeyValues, CallerName);
        FKeyText = KeyValues;
        FKeyRead = true;
    }
    return FKeyValues;
}

TRuleUtilityFunctions::TValueQuery& TRuleUtilityFunctions::ValueQuery(TRawDataset& Dataset,
                                                                      const std::string& KeyFields,
                                                                      const std::string& ResultFields) {
    // Found by name once: a list naming a missing field raises every time, as GetFieldList does.
    auto& ByResults = FValueQueries[&Dataset][KeyFields];
    auto Known = ByResults.find(ResultFields);
    if (Known == ByResults.end()) {
        auto Query = std::make_unique<TValueQuery>();
        // FieldList raises for a missing name before anything is stored, so the same lists raise
        // again on the next call.
        for (TField* Field : FieldList(Dataset, KeyFields))
            Query->Keys.push_back(Field->Index());
        for (TField* Field : FieldList(Dataset, ResultFields))
            Query->Results.push_back(Field->Index());
        Known = ByResults.emplace(ResultFields, std::move(Query)).first;
    }
    return *Known->second;
}

std::vector<TField*> TRuleUtilityFunctions::FieldList(TRawDataset& Dataset, const std::string& Names) {
    // A dataset's fields keep their positions, so the positions found by name once stand for the list; a
    // list naming a missing field raises every time, as GetFieldList does.
    auto& Lists = FFieldLists[&Dataset];
    auto Known = Lists.find(Names);
    if (Known == Lists.end()) {
        std::vector<int> Positions;
        // GetFieldList resolves the names and raises for any it cannot find.
        for (TField* Field : Dataset.GetFieldList(Names))
            Positions.push_back(Field->Index());
        Known = Lists.emplace(Names, std::move(Positions)).first;
    }
    std::vector<TField*> Fields;
    Fields.reserve(Known->second.size());
    // Pointers are rebuilt from positions on each call, so only positions are cached.
    for (int Position : Known->second)
        Fields.push_back(&Dataset.Fields(Position));
    return Fields;
}

std::int32_t TRuleUtilityFunctions::CalcRecordCount(const std::string& RecordType) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("CalcRecordCount", {&RecordType}));
    TRawDataset* Found = Dataset(RecordType, "CalcRecordCount");
    // A record type missing from the raw data counts 0 records; GetDatasetCount below computes the
    // same value.
    const std::int32_t Result = Found ? Found->RecordCount() : 0;
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

std::int32_t TRuleUtilityFunctions::GetDatasetCount(const std::string& RecordType) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("GetDatasetCount", {&RecordType}));
    TRawDataset* Found = Dataset(RecordType, "GetDatasetCount");
    const std::int32_t Result = Found ? Found->RecordCount() : 0;
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

std::string TRuleUtilityFunctions::GetValueFromFirstRecInDataset(const std::string& RecordType,
                                                                 const std::string& FieldName) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("GetValueFromFirstRecInDataset", {&RecordType, &FieldName}));
    std::string Result;
    if (TRawDataset* Found = Dataset(RecordType, "GetValueFromFirstRecInDataset")) {
        // The field is resolved before the walk, and a missing name raises even when the dataset
        // has no records.
        TField& Field = Found->FieldByName(FieldName);
        TRawDatasetIterator Walk(*Found, false);
        Walk.First();
        // With no records the result stays "".
        if (!Walk.Eof())
            Result = Field.AsString();
    }
    if (Log)
        LogResult("=" + Q(Result));
    return Result;
}

bool TRuleUtilityFunctions::FindTrimmed(const char* CallerName, const std::string& RecordType,
                                        const std::string& KeyFields, const std::string& Values,
                                        TRawDataset*& Found, int& Position) {
    const std::vector<std::string> Keys = CommaItems(KeyFields);
    const std::vector<std::string> Items = CommaItems(Values);
    CheckCounts(Keys.size(), Items.size(), CallerName);
    Position = -1;
    // Counts were already checked, so an empty key list means empty values too; it finds nothing
    // without looking up the dataset.
    Found = Keys.empty() ? nullptr : Dataset(RecordType, CallerName);
    if (!Found || Found->RecordCount() == 0)
        return false;
    std::vector<TField*> Fields;
    // Only the line's own fields, with no filter, may be indexed; any other field, such as the
    // record's action, can change during the run.
    bool AllSpecFields = !Found->Filtered();
    std::string Signature;
    for (const std::string& Name : Keys) {
        TField& Field = Found->FieldByName(Name);
        Fields.push_back(&Field);
        AllSpecFields = AllSpecFields && Field.Index() < Found->SpecFieldCount();
        // The signature is built from field positions in list order, so the same fields named in
        // another order build a separate index.
        AppendKey(Signature, std::to_string(Field.Index()));
    }
    // Record keys use trimmed field texts: spec fields read straight from the line, others through
    // AsString.
    auto RecordKey = [&](std::string& Key) {
        Key.clear();
        for (TField* Field : Fields)
            AppendKey(Key,
                      TrimView(Field->Index() < Found->SpecFieldCount() ? Found->FieldView(Field->Index())
                                                                        : Field->AsString()));
    };
    std::string Key;
    if (!AllSpecFields) {
        // Fields that change during the run (the record's action) are read record by record.
        std::string Wanted;
        // The wanted values are used as split, with no trim here, while record texts are trimmed;
        // a record field " A " therefore matches the value A.
        for (const std::string& Item : Items)
            AppendKey(Wanted, Item);
        TRawDatasetIterator Walk(*Found, false);
        int Pos = 0;
        // Pos counts records in walk order; the first match ends the walk.
        for (Walk.First(); !Walk.Eof(); Walk.Next(), ++Pos) {
            Key.clear();
            for (TField* Field : Fields)
                AppendKey(Key, TrimView(Field->AsString()));
            if (Key == Wanted) {
                Position = Pos;
                return true;
            }
        }
        return false;
    }
    TKeyIndex& Built = Index(*Found, ikTrimmed, Signature);
    // An empty dataset returned earlier, so an empty map here can only mean the index has not been
    // built yet.
    if (Built.Map.Empty()) {
        TRawDatasetIterator Walk(*Found, false);
        Built.Map.Reserve(static_cast<std::size_t>(Found->RecordCount()));
        std::int32_t Pos = 0;
        for (Walk.First(); !Walk.Eof(); Walk.Next(), ++Pos) {
            RecordKey(Key);
            Built.Map.Insert(Key, Pos);
        }
    }
    Key.clear();
    for (const std::string& Item : Items)
        AppendKey(Key, Item);
    // The map gives the key's recorded first position in walk order.
    const std::int32_t* First = Built.Map.Find(Key);
    if (!First)
        return false;
    Position = *First;
    return true;
}

bool TRuleUtilityFunctions::IsTrimedValueInDataset(const std::string& RecordType,
                                                   const std::string& KeyFields, const std::string& Values) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsTrimedValueInDataset", {&RecordType, &KeyFields, &Values}));
    TRawDataset* Found = nullptr;
    int Position = -1;
    const bool Result = FindTrimmed("IsTrimedValueInDataset", RecordType, KeyFields, Values, Found, Position);
    if (Log)
        LogResult(Result ? "=-1" : "=0");
    return Result;
}

Variant TRuleUtilityFunctions::GetTrimedValueFromDataset(const std::string& RecordType,
                                                         const std::string& KeyFields,
                                                         const std::string& Values,
                                                         const std::string& ResultFields) {
    const bool Log = Logging();
    if (Log)
        LogCall("GetTrimedValueFromDataset(" + Q(RecordType) + ", " + Q(KeyFields) + ", " + Q(Values) + "," +
                Q(ResultFields) + ")");
    // False stands for no match, and also for a match whose result texts are all empty.
    Variant Result(false);
    const std::vector<std::string> Results = CommaItems(ResultFields);
    const std::vector<std::string> Keys = CommaItems(KeyFields);
    // Counts are checked before the empty-results test, so a mismatch raises even when there is
    // nothing to return.
    CheckCounts(Keys.size(), CommaItems(Values).size(), "GetTrimedValueFromDataset");
    TRawDataset* Found = nullptr;
    int Position = -1;
    if (!Results.empty() &&
        FindTrimmed("GetTrimedValueFromDataset", RecordType, KeyFields, Values, Found, Position)) {
        std::string Text;
        // Results are joined with "," and no blank, and a comma is added only after non-empty
        // text: A = "x" and B = "y" give "x,y", while A = "" and B = "y" give "y".
        for (const std::string& Name : Results) {
            const int FieldIndex = Found->FieldByName(Name).Index();
            const std::string Part = VariantText(Found->GetValueAt(Position, FieldIndex));
            if (!Text.empty())
                Text += ',';
            Text += Part;
        }
        if (!Text.empty())
            Result = Variant(Text);
    }
    if (Log)
        LogResult("=" + VariantText(Result));
    return Result;
}

Variant TRuleUtilityFunctions::DoGetValueFromDataset(const std::string& RecordType,
                                                     const std::string& KeyFields,
                                                     const std::string& KeyValue,
                                                     const std::string& ResultFields, bool& HasDataset) {
    // HasDataset lets callers tell a missing record type (false) from a missing record (Null).
    TRawDataset* Found = Dataset(RecordType, "DoGetValueFromDataset");
    HasDataset = Found != nullptr;
    if (!Found)
        return Variant(false);
    if (KeyFields.empty()) {
        // With no key fields, ResultFields is read as a single field name and taken from the first
        // record; with no records the result is Null.
        TField& Field = Found->FieldByName(ResultFields);
        TRawDatasetIterator Walk(*Found, false);
        Walk.First();
        return Walk.Eof() ? Variant::Null() : Variant(Field.Value());
    }
    TValueQuery& Query = ValueQuery(*Found, KeyFields, ResultFields);
    const std::vector<int>& Keys = Query.Keys;
    const std::vector<int>& Results = Query.Results;
    TMemTable* Table = Found->CurrentIndexTable();
    // The index answers what the dataset's lookup answers: a key the walked table carries is compared, both
    // without trailing blanks, with the table's text (the line's text without them), any other with the
    // field's whole text. Keys
    // the lookup treats otherwise (patterns, empty keys, line fields) go to the lookup itself.
    const bool Indexable = Keys.size() == 1 && !Results.empty() && Table && !Found->Filtered() &&
                           Keys[0] < Found->SpecFieldCount() && !KeyValue.empty() && KeyValue.back() != '*';
    // Anything else goes to the dataset's own Lookup with the key as a one-element array: several
    // keys, no results, no walked table, a filtered dataset, a key beyond the line's fields, an
    // empty key, or a key ending in '*'.
    if (!Indexable)
        return Found->Lookup(KeyFields, Variant::ArrayOf({Variant(KeyValue)}), ResultFields);
    const int KeyIndex = Keys[0];
    // The index of the walked table and order, found once while they stay the same.
    if (!Query.Built || Query.Table != Table || Query.IndexName != Found->IndexName()) {
        // The signature holds only the key position; the kind records whether trimming applies.
        const bool InTable = Table->FindField(Found->Fields(KeyIndex).FieldName()) != nullptr;
        Query.Built = &Index(*Found, InTable ? ikLookupTrimRight : ikLookupExact, std::to_string(KeyIndex));
        Query.InTable = InTable;
        Query.Table = Table;
        Query.IndexName = Found->IndexName();
    }
    // Example: with InTable, the record text "AB  " is stored as "AB", and a key "AB  " is looked
    // up as "AB". Without it, both must match exactly, blanks included.
    const bool InTable = Query.InTable;
    TKeyIndex& Built = *Query.Built;
    if (Built.Map.Empty()) {
        TRawDatasetIterator Walk(*Found, false);
        Built.Map.Reserve(static_cast<std::size_t>(Found->RecordCount()));
        std::int32_t Pos = 0;
        for (Walk.First(); !Walk.Eof(); Walk.Next(), ++Pos) {
            const std::string_view Text = Found->FieldView(KeyIndex);
            // The index is filled from the line's raw text of the key field; the map keeps one
            // position per key text.
            Built.Map.Insert(InTable ? TrimRightView(Text) : Text, Pos);
        }
    }
    // The table keeps its texts without trailing blanks, and a key of the line's width is compared so too.
    const std::int32_t* First =
        Built.Map.Find(InTable ? TrimRightView(KeyValue) : std::string_view(KeyValue));
    if (!First)
        return Variant::Null();
    const std::int32_t Position = *First;
    // One result field gives its value; several give an array in the order of the list.
    if (Results.size() == 1)
        return Found->GetValueAt(Position, Results[0]);
    std::vector<Variant> Items;
    for (int Field : Results)
        Items.push_back(Found->GetValueAt(Position, Field));
    return Variant::ArrayOf(std::move(Items));
}

bool TRuleUtilityFunctions::IsValueInDataset(const std::string& RecordType, const std::string& KeyFields,
                                             const std::string& KeyValue, const std::string& ResultFields) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("IsValueInDataset", {&RecordType, &KeyFields, &KeyValue, &ResultFields}));
    bool HasDataset = false;
    const Variant Value = DoGetValueFromDataset(RecordType, KeyFields, KeyValue, ResultFields, HasDataset);
    // A file without records of the type has no such value.
    const bool Result = HasDataset && !Value.IsNull();
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

Variant TRuleUtilityFunctions::GetValueFromDataset(const std::string& RecordType,
                                                   const std::string& KeyFields, const std::string& KeyValue,
                                                   const std::string& ResultFields) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("GetValueFromDataset", {&RecordType, &KeyFields, &KeyValue, &ResultFields}));
    bool HasDataset = false;
    // Returned as is: false when the record type is missing, Null when no record matches.
    Variant Result = DoGetValueFromDataset(RecordType, KeyFields, KeyValue, ResultFields, HasDataset);
    if (Log)
        LogResult("=" + VariantText(Result));
    return Result;
}

std::int32_t TRuleUtilityFunctions::GetCountFromDataset(const std::string& RecordType,
                                                        const std::string& Fields,
                                                        const std::string& Values) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("GetCountFromDataset", {&RecordType, &Fields, &Values}));
    const std::vector<std::string> Names = CommaItems(Fields);
    const std::vector<std::string> Items = CommaItems(Values);
    CheckCounts(Names.size(), Items.size(), "GetCountFromDataset");
    std::int32_t Result = 0;
    // An empty field list counts 0 without looking up the dataset.
    TRawDataset* Found = Names.empty() ? nullptr : Dataset(RecordType, "GetCountFromDataset");
    if (Found) {
        std::string FilterText;
        for (std::size_t I = 0; I < Names.size(); ++I) {
            if (I)
                FilterText += " and ";
            // Single quotes in a value are doubled for the filter: O'Neil becomes 'O''Neil'.
            FilterText += Names[I] + "='" + ReplaceAll(Items[I], "'", "''") + "'";
        }
        // Counting by whole texts equals the filter for plain values compared with the line's own fields; a
        // pattern, an empty value or another kind of field (the changing action) goes through the filter.
        std::vector<int> SpecFields;
        // A filtered dataset or any unsuitable field (unknown, not one of the line's own, an empty
        // or '*' value, an unusual name) sends the whole call through the filter.
        bool Indexable = !Found->Filtered();
        for (std::size_t I = 0; I < Names.size() && Indexable; ++I) {
            TField* Field = Found->FindField(Names[I]);
            Indexable = Field && Field->Index() < Found->SpecFieldCount() && !Items[I].empty() &&
                        Items[I].back() != '*' && IsPlainName(Names[I]);
            if (Indexable)
                SpecFields.push_back(Field->Index());
        }
        if (Indexable) {
            std::string Signature;
            for (int Index : SpecFields)
                AppendKey(Signature, std::to_string(Index));
            // Example: three records whose indexed field text is A give the entry for A a count of
            // 3. Record texts are whole and untrimmed, so A and "A " are counted apart.
            TKeyIndex& Built = Index(*Found, ikCount, Signature);
            std::string Key;
            if (Built.Map.Empty()) {
                TRawDatasetIterator Walk(*Found, false);
                Built.Map.Reserve(static_cast<std::size_t>(Found->RecordCount()));
                for (Walk.First(); !Walk.Eof(); Walk.Next()) {
                    Key.clear();
                    for (int Index : SpecFields)
                        AppendKey(Key, Found->FieldView(Index));
                    ++Built.Map.ValueOf(Key);
                }
            }
            Key.clear();
            for (const std::string& Item : Items)
                AppendKey(Key, Item);
            const std::int32_t* Count = Built.Map.Find(Key);
            Result = Count ? *Count : 0;
        } else {
            // The guard restores the cursor afterwards. The filter is switched off before First so
            // the move covers all records, then it is set, counted and switched off again.
            TRawDataset::PositionGuard Keep(*Found);
            Found->SetFiltered(false);
            Found->First();
            Found->SetFilter(FilterText);
            Found->SetFiltered(true);
            Result = Found->RecordCount();
            Found->SetFiltered(false);
        }
    }
    if (Log)
        LogResult("=" + std::to_string(Result));
    return Result;
}

bool TRuleUtilityFunctions::DoesRecordExist(const std::string& RecordType, const std::string& KeyValues) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("DoesRecordExist", {&RecordType, &KeyValues}));
    bool Result = false;
    if (TRawDataset* Found = Dataset(RecordType, "DoesRecordExist")) {
        // A dataset with no index definitions cannot answer and raises.
        if (Found->IndexDefs().Count() == 0)
            throw Exception("Index not set for " + RecordType + ".  Reported by DoesRecordExist.");
        TMemTable* Table = Found->GetIndexTable(0);
        // The records of one key come one after another and ask the same: the last answer stands while the
        // table holds the same rows.
        if (Table && FLastExists.Table == Table && FLastExists.Rows == Table->ViewCount() &&
            FLastExists.KeyValues == KeyValues) {
            // Reused only when the table, its row count and the raw key text all match; another
            // spelling of the same key asks the table again.
            Result = FLastExists.Result;
        } else {
            // The key text is parsed before any index is built, so a bad key raises first.
            const std::vector<Variant>& Key = KeyList(KeyValues, "DoesRecordExist");
            if (!Table) {
                // The index table may not exist yet; it is built on demand and then fetched again.
                Found->BuildIndexes();
                Table = Found->GetIndexTable(0);
            }
            if (!Table)
                throw Exception("Index not set for " + RecordType + ".  Reported by DoesRecordExist.");
            // The answer is stored with the table, row count and text that give it.
            Result = Table->ViewKeyExists(Key);
            FLastExists.Table = Table;
            FLastExists.Rows = Table->ViewCount();
            FLastExists.KeyValues = KeyValues;
            FLastExists.Result = Result;
        }
    }
    if (Log)
        LogResult(BoolText(Result));
    return Result;
}

Variant TRuleUtilityFunctions::CalcSummary(const std::string& RecordType, const std::string& SummaryFields,
                                           const std::string& KeyValues) {
    const bool Log = Logging();
    if (Log)
        LogCall(Call("CalcSummary", {&RecordType, &SummaryFields, &KeyValues}));
    // Result stays the integer 0 until a numeric text is summed, then it becomes a double.
    Variant Result(0);
    double Sum = 0;
    TRawDatasetSubset* Subset = nullptr;
    if (FRawData) {
        // A subset made earlier for this record type and key text is reused as it is.
        const int Cached = FRawData->Subsets().IndexOf(RecordType, KeyValues);
        if (Cached >= 0)
            Subset = &FRawData->Subsets().GetItem(Cached);
    }
    // The sum over a key's records when they are many, kept for the next record that asks for that key.
    TKeptSums* Kept = nullptr;
    if (!Subset) {
        if (TRawDataset* Found = Dataset(RecordType, "CalcSummary")) {
            // Controls are disabled and the cursor is kept for this block; both are undone on
            // leaving it, including by an exception.
            TControlsDisabled Quiet(*Found);
            TRawDataset::PositionGuard Keep(*Found);
            // The key's records are only read, so they are kept as a view of the dataset's index rather than
            // as a dataset of their own. In file order the view is made without switching the dataset to its
            // first index and back; the guard puts the cursor back as it does after the switch.
            std::unique_ptr<TRawDatasetView> View;
            std::unique_ptr<TRawDataset> Made;
            if (TMemTable* FirstIndex = Found->FirstIndexTableInPlace()) {
                // While logging, every record's field texts are written, so nothing is taken as kept.
                if (!Log) {
                    Kept = &KeptSums(*FirstIndex, SummaryFields);
                    const auto Known = Kept->ByKey.find(KeyValues);
                    if (Known != Kept->ByKey.end())
                        return Known->second;
                }
                const std::vector<Variant>& Key = KeyList(KeyValues, "CalcSummary");
                // A view over the first index is preferred; a separate subset dataset is made only
                // when no view can be made.
                View = Found->CreateSubsetViewOver(*FirstIndex, Key);
                if (!View)
                    Made = Found->CreateSubsetOver(*FirstIndex, Key);
            } else {
                // Without an in-place index table, the dataset is switched to its first index; if
                // no index name results, the call raises.
                if (Found->IndexDefs().Count() > 0)
                    Found->SetIndexName(Found->IndexDefs()[0].Name);
                if (Found->IndexName().empty())
                    throw Exception("Index not set for " + RecordType + ".  Reported by CalcSummary.");
                const std::vector<Variant>& Key = KeyList(KeyValues, "CalcSummary");
                View = Found->CreateSubsetView(Key);
                if (!View)
                    Made = Found->CreateSubset(Key);
            }
            // The subset is handed to the raw data's subsets under the key text, where later calls
            // find it.
            Subset = View ? &FRawData->Subsets().Add(std::move(View), KeyValues)
                          : &FRawData->Subsets().Add(std::move(Made), KeyValues);
        }
    }
    if (Subset) {
        // Each summary field's text of each record, in the subset's order, the fields in the list's order.
        auto Add = [&](std::string_view Text) {
            if (Log)
                MainLog->AddLine({clfInfo, clfCommitBuffer}, std::string(Text));
            double Number = 0;
            if (!TrimView(Text).empty() && ParseFloat(Text, Number)) {
                Sum += Number;
                Result = Variant(Sum);
            }
        };
        // Names that are not fields are skipped; the call raises only when none is found.
        const std::vector<std::string> Names = DatasetUtils::GetFieldNameList(SummaryFields);
        auto NoFields = [&] {
            return Exception("Could not find summary field(s) - " + SummaryFields +
                             ".  Reported by CalcSummary.");
        };
        int Records = 0;
        if (TRawDatasetView* View = Subset->View()) {
            std::vector<int> Fields;
            for (const std::string& Name : Names)
                if (const int Field = View->FindField(Name); Field >= 0)
                    Fields.push_back(Field);
            if (Fields.empty())
                throw NoFields();
            Records = View->RecordCount();
            // Records in the subset's order, and within each record the fields in the list's
            // order.
            for (std::size_t Position = 0; Position < static_cast<std::size_t>(Records); ++Position)
                for (int Field : Fields)
                    Add(View->FieldText(Position, Field));
        } else if (TRawDataset* Made = Subset->Dataset()) {
            std::vector<TField*> Fields;
            for (const std::string& Name : Names)
                if (TField* Field = Made->FindField(Name))
                    Fields.push_back(Field);
            if (Fields.empty())
                throw NoFields();
            TRawDatasetIterator Walk(*Made, false);
            for (Walk.First(); !Walk.Eof(); Walk.Next())
                for (TField* Field : Fields)
                    Add(Field->AsString());
            Records = Made->RecordCount();
        }
        // A sum is kept only for a subset made on this call, over the first index while not
        // logging, with at least cKeptSumRecords records.
        if (Kept && static_cast<std::size_t>(Records) >= cKeptSumRecords)
            Kept->ByKey.emplace(KeyValues, Result);
    }
    if (Log)
        LogResult("=" + std::to_string(static_cast<long long>(std::nearbyint(Result.AsDouble()))));
    return Result;
}
