/*
 * Binds edit-rule scripts to a script engine and runs them against the record being validated.
 * TRuleScripterFunctions fills a shared registry with script classes for the validate log,
 * validation state, dataset, field, utility library and current record, and keeps one field getter
 * per field name that CurrentRecord properties read through. TRuleScript loads one edit-rule row,
 * expands it into per-field occurrences, and compiles on its first Execute after
 * RegisterFunctions. Compile and run failures go to the validate log, the main log and the
 * processing message bank. TRulesScript builds one functions object per collection and loads every
 * edit-rule row into rules that share it; ForgetBindings between validations clears the bindings
 * and the out-of-statements stop.
 */
#include "validation/unitRulesScript.h"

#include "common/unitStringList.h"
#include "common/unitTextUtils.h"
#include "common/unitUtility.h"
#include "foundation/unitDataset.h"
#include "foundation/unitLog.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollections.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitRawDataset.h"
#include "rawdata/unitRawLineDataset.h"
#include "rules/unitRuleUtilityFunctionsAbstract.h"
#include "rules/unitValidateLogAbstract.h"
#include "script/ScriptEngine.h"
#include "validation/unitRuleOccurrences.h"
#include "validation/unitRuleUtilityFunctions.h"
#include "validation/unitRulesCache.h"
#include "validation/unitValidateState.h"

#include <charconv>
#include <span>

namespace {

// Names under which the script objects are declared and bound; a rule's text refers to them by
// these names, and LogOf and LibOf pass them to Bound for its "not bound" error text.
const char* const cstrVALIDATELOG_OBJECT = "ValidateLog";
const char* const cstrVALIDATESTATE_OBJECT = "ValidateState";
const char* const cstrCURRENTDATASET_OBJECT = "CurrentDataset";
const char* const cstrUTILSLIBRARY_OBJECT = "UtilsLibrary";
const char* const cstrCURRENTRECORD_OBJECT = "CurrentRecord";

// Writes one read of the current record as an info value entry, e.g. "CurrentRecord.Age=42"; every
// caller checks MainLog->Logging() first.
void LogValue(const std::string& Name, const std::string& Text) {
    MainLog->AddLine({clfInfo, clfValueEntry}, "CurrentRecord." + Name + "=" + Text);
}

//! The text as lines, split at line breaks (CR LF or LF); a final line break starts no further line.
std::vector<std::string> TextLines(const std::string& Text) {
    std::vector<std::string> Lines;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        std::size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        std::size_t Stop = End;
        // Only the CR directly before an LF is dropped; a CR anywhere else stays in the line.
        // "a\r\nb\n" gives "a" and "b", "a\n\nb" gives "a", "" and "b", and empty text gives no
        // lines at all, which Execute treats as nothing to run.
        if (Stop > Start && Text[Stop - 1] == '\r')
            --Stop;
        Lines.push_back(Text.substr(Start, Stop - Start));
        // Without a final LF, End is Text.size(), so Start passes the end and the loop stops.
        Start = End + 1;
    }
    return Lines;
}

//! A run order column: 0 when empty, else its whole number; EConvertError otherwise.
int RunOrder(const std::string& Text) {
    // Trimmed first, so a column holding only blanks counts as empty and gives 0.
    const std::string_view T = TrimView(Text);
    if (T.empty())
        return 0;
    int Value = 0;
    const char* First = T.data();
    // std::from_chars accepts a leading '-' but not '+', so a single '+' is skipped here; "+7"
    // gives 7 and "-3" gives -3.
    if (*First == '+')
        ++First;
    const auto [End, Error] = std::from_chars(First, T.data() + T.size(), Value);
    // The whole trimmed text must be consumed and must fit an int: "12abc" stops early and
    // "99999999999" is out of range, and both throw. The message quotes the untrimmed column text.
    if (Error != std::errc() || End != T.data() + T.size())
        throw EConvertError("'" + Text + "' is not a valid integer value");
    return Value;
}

// Self is the native pointer the engine passes for a bound object; a null pointer (ForgetBindings
// binds null) throws EScriptError instead of being dereferenced. The cast is unchecked, so T must
// be the type the object was added with.
template <class T> T* Bound(void* Self, const char* ObjectName) {
    if (!Self)
        throw EScriptError(std::string(ObjectName) + " is not bound");
    return static_cast<T*>(Self);
}

TValidateLogAbstract* LogOf(void* Self) {
    return Bound<TValidateLogAbstract>(Self, cstrVALIDATELOG_OBJECT);
}

TRuleUtilityFunctionsAbstract* LibOf(void* Self) {
    return Bound<TRuleUtilityFunctionsAbstract>(Self, cstrUTILSLIBRARY_OBJECT);
}

// A String's bytes are copied as they are; any other kind goes through AsString.
std::string Text(const Variant& Value) {
    return Value.IsString() ? std::string(Value.StringView()) : Value.AsString();
}

//! The text of a value for a call that only reads it: a String's bytes in place, else its text in Buffer.
std::string_view TextView(const Variant& Value, std::string& Buffer) {
    if (Value.IsString())
        return Value.StringView();
    Buffer = Value.AsString();
    return Buffer;
}

// Scripts pass the integer constants RegisterClasses declares (dctInRange and the others); the
// cast back does not check the range.
TDateActiveCheckType CheckType(const Variant& Value) {
    return static_cast<TDateActiveCheckType>(Value.AsInteger());
}

using TArgs = std::span<Variant>;

//! Adds a method of the utility library; Body gets the library and the arguments.
template <class TBody> void AddUtility(TScriptClass& Class, const char* Name, int ArgCount, TBody Body) {
    // LibOf is called on every call, so a script calling the library while no library is bound
    // gets EScriptError. The bodies read A[0] to A[ArgCount - 1], relying on the count registered
    // here.
    Class.AddMethod(Name, ArgCount,
                    [Body](TScriptEngine&, void* Self, TArgs A) -> Variant { return Body(*LibOf(Self), A); });
}

//! Adds a method of the validate log; Body gets the log and the arguments.
template <class TBody> void AddLogMethod(TScriptClass& Class, const char* Name, int ArgCount, TBody Body) {
    // As AddUtility, but for the validate log: each call resolves the bound log through LogOf.
    Class.AddMethod(Name, ArgCount,
                    [Body](TScriptEngine&, void* Self, TArgs A) -> Variant { return Body(*LogOf(Self), A); });
}

// Each script method forwards to the log's virtual of the same name. Methods with no result return
// an unassigned Variant, and the fourth argument of the "2" forms is converted with AsBoolean.
void RegisterValidateLog(TScriptClass& Log) {
    AddLogMethod(Log, "LogException", 1, [](TValidateLogAbstract& L, TArgs A) {
        L.LogException(Text(A[0]));
        return Variant();
    });
    AddLogMethod(Log, "AddMessageToLog", 1, [](TValidateLogAbstract& L, TArgs A) {
        L.AddMessageToLog(Text(A[0]));
        return Variant();
    });
    AddLogMethod(Log, "IsDuplicate", 0,
                 [](TValidateLogAbstract& L, TArgs) { return Variant(L.IsDuplicate()); });
    AddLogMethod(Log, "IsRejected", 0,
                 [](TValidateLogAbstract& L, TArgs) { return Variant(L.IsRejected()); });
    AddLogMethod(Log, "IsRecordRejected", 2, [](TValidateLogAbstract& L, TArgs A) {
        return Variant(L.IsRecordRejected(Text(A[0]), Text(A[1])));
    });
    AddLogMethod(Log, "HasPassedValidation", 0,
                 [](TValidateLogAbstract& L, TArgs) { return Variant(L.HasPassedValidation()); });
    AddLogMethod(Log, "RejectRecord", 3, [](TValidateLogAbstract& L, TArgs A) {
        L.RejectRecord(Text(A[0]), Text(A[1]), Text(A[2]));
        return Variant();
    });
    AddLogMethod(Log, "RejectRecord2", 4, [](TValidateLogAbstract& L, TArgs A) {
        L.RejectRecord2(Text(A[0]), Text(A[1]), Text(A[2]), A[3].AsBoolean());
        return Variant();
    });
    AddLogMethod(Log, "RejectAllRecords", 3, [](TValidateLogAbstract& L, TArgs A) {
        L.RejectAllRecords(Text(A[0]), Text(A[1]), Text(A[2]));
        return Variant();
    });
    AddLogMethod(Log, "RejectAllRecords2", 4, [](TValidateLogAbstract& L, TArgs A) {
        L.RejectAllRecords2(Text(A[0]), Text(A[1]), Text(A[2]), A[3].AsBoolean());
        return Variant();
    });
}

// Registers the utility library's script methods. Arguments that are only read go through TextView
// to avoid copying Strings; the others are copied with Text. Results are wrapped in a Variant
// except where the library already returns one.
void RegisterUtilities(TScriptClass& U) {
    using L = TRuleUtilityFunctionsAbstract;
    // The text tests; those compiled rules make in place (RuleCalls) are made the same way here: in place
    // while the library's calls are not logged, else through the library.
    using TTest = bool (L::*)(std::string_view);
    using TInPlaceTest = bool (*)(L*, std::string_view);
    // Every entry of Tests sets exactly one of Test and InPlace; the loop registers the in-place
    // form whenever InPlace is set.
    struct TTextTest {
        const char* Name;
        TTest Test;
        TInPlaceTest InPlace;
    };
    const TTextTest Tests[] = {
        {"IsBlank", nullptr, &RuleCalls::IsBlank},
        {"IsValueLeftJustifiedBlankFilled", &L::IsValueLeftJustifiedBlankFilled, nullptr},
        {"IsValueLeftJustifiedZeroFilled", &L::IsValueLeftJustifiedZeroFilled, nullptr},
        {"IsValueRightJustifiedZeroFilled", &L::IsValueRightJustifiedZeroFilled, nullptr},
        {"IsFloat", &L::IsFloat, nullptr},
        {"IsInteger", nullptr, &RuleCalls::IsInteger},
        {"IsPositiveInteger", nullptr, &RuleCalls::IsPositiveInteger},
        {"IsPositiveIntegerNotZero", nullptr, &RuleCalls::IsPositiveIntegerNotZero},
        {"IsPositiveFloat", &L::IsPositiveFloat, nullptr},
        {"IsPositiveFloatNotZero", &L::IsPositiveFloatNotZero, nullptr},
    };
    // The lambda captures only the pointer it needs, so the Tests array can go out of scope once
    // registration ends.
    for (const TTextTest& T : Tests) {
        if (T.InPlace)
            AddUtility(U, T.Name, 1, [InPlace = T.InPlace](L& Lib, TArgs A) {
                std::string Buffer;
                return Variant(InPlace(&Lib, TextView(A[0], Buffer)));
            });
        else
            AddUtility(U, T.Name, 1, [Test = T.Test](L& Lib, TArgs A) {
                std::string Buffer;
                return Variant((Lib.*Test)(TextView(A[0], Buffer)));
            });
    }
    // Only the tested value is passed as a view; the lookup name arguments are copied with Text.
    AddUtility(U, "IsValueInLookup", 3, [](L& Lib, TArgs A) {
        std::string Buffer;
        return Variant(Lib.IsValueInLookup(TextView(A[0], Buffer), Text(A[1]), Text(A[2])));
    });
    AddUtility(U, "IsValueInLookupAndCheckDateActive", 6, [](L& Lib, TArgs A) {
        return Variant(Lib.IsValueInLookupAndCheckDateActive(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]),
                                                             Text(A[4]), CheckType(A[5])));
    });
    AddUtility(U, "IsValueInLookupAndCheckDateRangeActive", 7, [](L& Lib, TArgs A) {
        return Variant(Lib.IsValueInLookupAndCheckDateRangeActive(
            Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]), Text(A[4]), Text(A[5]), CheckType(A[6])));
    });
    // Wrapped with Variant::DateTime so the script receives a date value rather than a plain
    // number.
    AddUtility(U, "StringToDate", 2,
               [](L& Lib, TArgs A) { return Variant::DateTime(Lib.StringToDate(Text(A[0]), Text(A[1]))); });
    AddUtility(U, "StringToInt", 1, [](L& Lib, TArgs A) {
        std::string Buffer;
        // StringToInt and StringToIntDefault go through RuleCalls, as the in-place text tests do;
        // the Int64 and Float conversions call the library directly.
        return Variant(RuleCalls::StringToInt(&Lib, TextView(A[0], Buffer)));
    });
    AddUtility(U, "StringToIntDefault", 2, [](L& Lib, TArgs A) {
        std::string Buffer;
        return Variant(RuleCalls::StringToIntDefault(&Lib, TextView(A[0], Buffer), A[1].AsInteger()));
    });
    AddUtility(U, "StringToInt64", 1, [](L& Lib, TArgs A) {
        std::string Buffer;
        // The cast to long long selects the 64-bit Variant constructor for the library's result.
        return Variant(static_cast<long long>(Lib.StringToInt64(TextView(A[0], Buffer))));
    });
    AddUtility(U, "StringToInt64Default", 2, [](L& Lib, TArgs A) {
        std::string Buffer;
        return Variant(
            static_cast<long long>(Lib.StringToInt64Default(TextView(A[0], Buffer), A[1].AsInt64())));
    });
    AddUtility(U, "StringToFloat", 1, [](L& Lib, TArgs A) {
        std::string Buffer;
        return Variant(Lib.StringToFloat(TextView(A[0], Buffer)));
    });
    AddUtility(U, "StringToFloatDefault", 2, [](L& Lib, TArgs A) {
        std::string Buffer;
        return Variant(Lib.StringToFloatDefault(TextView(A[0], Buffer), A[1].AsDouble()));
    });
    AddUtility(U, "IsFormatted", 2,
               [](L& Lib, TArgs A) { return Variant(Lib.IsFormatted(Text(A[0]), Text(A[1]))); });
    AddUtility(U, "CalculateLOS", 3,
               [](L& Lib, TArgs A) { return Variant(Lib.CalculateLOS(Text(A[0]), Text(A[1]), Text(A[2]))); });
    // The library's Variant is returned unchanged, so whatever kind it has reaches the script; the
    // other GetValue and CalcSummary calls below do the same.
    AddUtility(U, "GetValueFromLookup", 4, [](L& Lib, TArgs A) {
        return Lib.GetValueFromLookup(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]));
    });
    AddUtility(U, "GetValueFromLookupAndCheckDateActive", 7, [](L& Lib, TArgs A) {
        return Lib.GetValueFromLookupAndCheckDateActive(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]),
                                                        Text(A[4]), Text(A[5]), CheckType(A[6]));
    });
    AddUtility(U, "GetValueFromLookupAndCheckDateRangeActive", 8, [](L& Lib, TArgs A) {
        return Lib.GetValueFromLookupAndCheckDateRangeActive(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]),
                                                             Text(A[4]), Text(A[5]), Text(A[6]),
                                                             CheckType(A[7]));
    });
    AddUtility(U, "CalcSummary", 3,
               [](L& Lib, TArgs A) { return Lib.CalcSummary(Text(A[0]), Text(A[1]), Text(A[2])); });
    AddUtility(U, "CalcRecordCount", 1,
               [](L& Lib, TArgs A) { return Variant(Lib.CalcRecordCount(Text(A[0]))); });
    AddUtility(U, "IsTrimedValueInDataset", 3, [](L& Lib, TArgs A) {
        return Variant(Lib.IsTrimedValueInDataset(Text(A[0]), Text(A[1]), Text(A[2])));
    });
    AddUtility(U, "GetTrimedValueFromDataset", 4, [](L& Lib, TArgs A) {
        return Lib.GetTrimedValueFromDataset(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]));
    });
    AddUtility(U, "IsValueInDataset", 4, [](L& Lib, TArgs A) {
        return Variant(Lib.IsValueInDataset(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3])));
    });
    AddUtility(U, "GetValueFromDataset", 4, [](L& Lib, TArgs A) {
        return Lib.GetValueFromDataset(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]));
    });
    AddUtility(U, "GetCountFromDataset", 3, [](L& Lib, TArgs A) {
        return Variant(Lib.GetCountFromDataset(Text(A[0]), Text(A[1]), Text(A[2])));
    });
    AddUtility(U, "IsValueInList", 2,
               [](L& Lib, TArgs A) { return Variant(Lib.IsValueInList(Text(A[0]), Text(A[1]))); });
    AddUtility(U, "DoesRecordExist", 2,
               [](L& Lib, TArgs A) { return Variant(Lib.DoesRecordExist(Text(A[0]), Text(A[1]))); });
    AddUtility(U, "GetValueFromFirstRecInDataset", 2, [](L& Lib, TArgs A) {
        return Variant(Lib.GetValueFromFirstRecInDataset(Text(A[0]), Text(A[1])));
    });
}

} // namespace

// Gives Field.Value the field's stored Variant as it is, with no conversion to text; TextValue
// below differs in this.
Variant ScriptFieldValue(const TField& Field) {
    return Variant(Field.Value());
}

namespace {

//! The value of a text field as rules read it: the dataset's String, or the field's text.
Variant TextValue(const TField& Field) {
    // A String value is kept; any other value (for example a null) is replaced by the field's
    // AsString text, so a text field read this way yields text.
    const Variant& Value = Field.Value();
    return Value.IsString() ? Value : Variant(Field.AsString());
}

} // namespace

// ---- getters
// -----------------------------------------------------------------------------------------------

void TFieldGetter::Bind(TDataset* Dataset) {
    // Binding to null unbinds the getter, and Read then returns an empty string.
    if (!Dataset) {
        FField = nullptr;
        FRaw = nullptr;
        return;
    }
    // With FStripPrefix the first character of the name is dropped before the lookup: the
    // "_LineSize" getter looks for the field "LineSize".
    FField = Dataset->FindField(FStripPrefix ? std::string_view(Name()).substr(1) : std::string_view(Name()));
    // FRaw stays null for a dataset that is not a TRawDataset, so Read then always takes the
    // slower path through the field.
    FRaw = dynamic_cast<TRawDataset*>(Dataset);
}

Variant TFieldGetter::Read() const {
    // An unbound getter, or a name the dataset has no field for, reads as an empty string, not as
    // unassigned.
    if (!FField)
        return Variant(std::string());
    // Read once here, so the fast path and the logging below agree on whether this read is logged.
    const bool Log = MainLog->Logging();
    const TFieldType Type = FField->DataType();
    // Exactly the four types of the text case of the switch below.
    const bool IsText = Type == ftString || Type == ftFixedChar || Type == ftWideString || Type == ftMemo;
    // The common read: a text field of the layout (they come first) of a browsing raw dataset whose cursor's
    // line is at hand, the bytes the dataset's value is made of.
    const std::string_view* View = nullptr;
    // The cursor view is only asked for in an active raw dataset outside dsSetKey state; it can
    // still be null, and the field's value is used then.
    if (IsText && FRaw && FRaw->Active() && FRaw->State() != TDataSetState::dsSetKey)
        View = FRaw->CursorFieldView(FField->Index());
    // Without logging, the cursor bytes are returned at once and the switch is skipped; with
    // logging, the text case below still uses the view but logs it too.
    if (View && !Log)
        return Variant(*View);
    switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo: {
        Variant Result = View ? Variant(*View) : TextValue(*FField);
        if (Log)
            LogValue(Name(), "\"" + std::string(Result.StringView()) + "\"");
        return Result;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord: {
        // AsInteger's result is narrowed to int for the script.
        const Variant Result(static_cast<int>(FField->AsInteger()));
        if (Log)
            LogValue(Name(), std::to_string(Result.IntegerValue()));
        return Result;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        const Variant Result(FField->AsFloat());
        if (Log)
            LogValue(Name(), FloatToText(Result.DoubleValue()));
        return Result;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        const Variant Result = Variant::DateTime(FField->AsDateTime());
        if (Log)
            LogValue(Name(), DateTimeToText(Result.DoubleValue()));
        return Result;
    }
    // Any other field type reads as unassigned; when logging is on, it is logged with empty text.
    default:
        if (Log)
            LogValue(Name(), std::string());
        return Variant();
    }
}

// A dataset of any other kind, including null, gives a size of 0.
void TRecordSizeFieldGetter::Bind(TDataset* Dataset) {
    // A raw dataset once the file is loaded; the line of the identification pass while it drives the rules.
    int Size = 0;
    if (const auto* Raw = dynamic_cast<const TRawDataset*>(Dataset))
        Size = Raw->GetSpecifiedLineSize();
    else if (const auto* Line = dynamic_cast<const TRawLineDataset*>(Dataset))
        Size = Line->GetSpecifiedLineSize();
    // Stored in 16 bits, so only sizes from 0 to 65535 keep their value.
    FRecordSize = static_cast<std::uint16_t>(Size);
}

Variant TRecordSizeFieldGetter::Read() const {
    if (MainLog->Logging())
        LogValue(Name(), std::to_string(FRecordSize));
    return Variant(static_cast<int>(FRecordSize));
}

// ---- bindings
// ----------------------------------------------------------------------------------------------

bool TRuleScripterFunctions::TNameLess::operator()(std::string_view A, std::string_view B) const noexcept {
    // Orders name keys by the sign of CompareText, so two names count as the same key when
    // CompareText gives 0.
    return CompareText(A, B) < 0;
}

namespace {

// The log of a rule run outside a validation (the rule editors' debugger): accepts every call, records
// nothing.
class TDesignValidateLog : public TValidateLogAbstract {
public:
    // Owns a fresh TValidationState of its own, which RegisterDesignObjects binds as the
    // ValidateState object.
    TDesignValidateLog() : TValidateLogAbstract(std::make_unique<TValidationState>()) {}
    void LogException(const std::string&) override {}
    void AddMessageToLog(const std::string&) override {}
    bool ArePrerequisiteFieldsValid(const TStringList&) override { return true; }
    bool IsDuplicate() override { return false; }
    bool IsRejected() override { return false; }
    bool IsRecordRejected(const std::string&, const std::string&) override { return false; }
    bool HasPassedValidation() override { return true; }
    void RejectRecord(const std::string&, const std::string&, const std::string&) override {}
    void RejectRecord2(const std::string&, const std::string&, const std::string&, bool) override {}
    void RejectAllRecords(const std::string&, const std::string&, const std::string&) override {}
    void RejectAllRecords2(const std::string&, const std::string&, const std::string&, bool) override {}
};

} // namespace

// Getters must exist before RegisterClasses, because it adds one CurrentRecord property per getter
// present at that moment; a getter added later has no property in this registry.
TRuleScripterFunctions::TRuleScripterFunctions(const TRawDataCollection* Collection)
    : FRegistry(std::make_shared<TScriptRegistry>()), FCollection(Collection) {
    if (Collection && Collection->RecordSpecs)
        AddFieldGetters(*Collection->RecordSpecs);
    RegisterClasses(*FRegistry);
}

TRuleScripterFunctions::~TRuleScripterFunctions() = default;

// The first getter of a name wins and later ones are dropped. This matters because the same field
// name can appear in several record specs, and "_LineSize" and "_SpecifiedLineSize" are offered
// once per spec. FGetterIndex maps each name to its position in FGetters.
void TRuleScripterFunctions::AddGetter(std::unique_ptr<TFieldGetterAbstract> Getter) {
    if (FGetterIndex.count(Getter->Name()))
        return;
    FGetterIndex.emplace(Getter->Name(), FGetters.size());
    FGetters.push_back(std::move(Getter));
}

// Walks the specs depth first: each spec adds its own fields and the two line-size getters, then
// its child specs. After the first spec, the line-size getters are duplicates.
void TRuleScripterFunctions::AddRecordGetters(const TRawRecordSpecs& RecordSpecs) {
    for (const auto& Spec : RecordSpecs.Items) {
        for (const auto& Field : Spec->Fields)
            AddGetter(std::make_unique<TFieldGetter>(Field->Name, false));
        AddGetter(std::make_unique<TFieldGetter>("_LineSize", true));
        AddGetter(std::make_unique<TRecordSizeFieldGetter>("_SpecifiedLineSize"));
        if (Spec->ChildSpecs)
            AddRecordGetters(*Spec->ChildSpecs);
    }
}

void TRuleScripterFunctions::AddFieldGetters(const TRawRecordSpecs& RecordSpecs) {
    AddRecordGetters(RecordSpecs);
}

// Null for a name with no getter.
TFieldGetterAbstract* TRuleScripterFunctions::FindGetter(std::string_view Name) const {
    auto It = FGetterIndex.find(Name);
    return It == FGetterIndex.end() ? nullptr : FGetters[It->second].get();
}

// Binding the same dataset again is skipped; ForgetDataset resets FBoundDataset, so after it even
// the same pointer is bound again.
void TRuleScripterFunctions::BindDataset(TDataset* Dataset) {
    if (Dataset == FBoundDataset)
        return;
    FBoundDataset = Dataset;
    for (const auto& Getter : FGetters)
        Getter->Bind(Dataset);
}

void TRuleScripterFunctions::ForgetDataset() {
    FBoundDataset = nullptr;
    for (const auto& Getter : FGetters)
        Getter->Bind(nullptr);
}

// Builds every class the scripts use and declares the five objects, each with its class; the
// CurrentRecord properties refer to this object's getters.
void TRuleScripterFunctions::RegisterClasses(TScriptRegistry& Registry) {
    TScriptClass& Log = Registry.DefineClass(cstrVALIDATELOG_CLASS);
    RegisterValidateLog(Log);
    TScriptClass& State = Registry.DefineClass(cstrVALIDATESTATE_CLASS);
    TScriptClass& Field = Registry.DefineClass(cstrFIELD_CLASS);
    // Raw data are read-only to rules: Value has no setter, so an assignment does not compile.
    Field.AddProperty("Value", 0, VariantKind::Unassigned, [](TScriptEngine&, void* Self, TArgs) {
        // Self is the TField that FieldByName wrapped; "Field" is the name a null one reports.
        return ScriptFieldValue(*Bound<TField>(Self, "Field"));
    });
    TScriptClass& Dataset = Registry.DefineClass(cstrDATASET_CLASS);
    // FieldByName wraps the dataset's own TField as an object of the Field class, so what the
    // script gets is valid only while that field exists. The lambda keeps a reference to Field and
    // relies on the class staying where DefineClass put it.
    Dataset.AddMethod(
        "FieldByName", 1,
        [&Field](TScriptEngine&, void* Self, TArgs A) {
            TField& Found = Bound<TDataset>(Self, cstrCURRENTDATASET_OBJECT)->FieldByName(Text(A[0]));
            return Variant::Object(&Found, &Field);
        },
        &Field);
    TScriptClass& Utils = Registry.DefineClass(cstrUTILS_CLASS);
    RegisterUtilities(Utils);
    // The three date-check constants are exposed as integers, which CheckType converts back.
    Registry.AddConstant("dctInRange", Variant(static_cast<int>(dctInRange)));
    Registry.AddConstant("dctFromStartDate", Variant(static_cast<int>(dctFromStartDate)));
    Registry.AddConstant("dctBeforeEndDate", Variant(static_cast<int>(dctBeforeEndDate)));
    // One property per getter, named by ConvertStrForName from the field name. Each reads through
    // a raw pointer into FGetters, so this object must outlive every registry these properties are
    // added to.
    TScriptClass& Record = Registry.DefineClass(cstrCURRENTRECORD_CLASS);
    for (const auto& Getter : FGetters) {
        const TFieldGetterAbstract* G = Getter.get();
        TScriptProperty& Property =
            Record.AddProperty(UtilityFunctions::ConvertStrForName(G->Name()), 0, VariantKind::Unassigned,
                               [G](TScriptEngine&, void*, TArgs) { return G->Read(); });
        // The same read with the getter passed as DirectContext instead of captured; both paths
        // return G->Read().
        Property.DirectRead = [](const void* Getter) {
            return static_cast<const TFieldGetterAbstract*>(Getter)->Read();
        };
        Property.DirectContext = G;
    }
    Registry.DeclareObject(cstrVALIDATELOG_OBJECT, &Log);
    Registry.DeclareObject(cstrVALIDATESTATE_OBJECT, &State);
    Registry.DeclareObject(cstrCURRENTDATASET_OBJECT, &Dataset);
    Registry.DeclareObject(cstrUTILSLIBRARY_OBJECT, &Utils);
    Registry.DeclareObject(cstrCURRENTRECORD_OBJECT, &Record);
}

void TRuleScripterFunctions::RegisterFunctions(TScriptEngine& Engine) {
    // An engine on another registry that lacks the classes gets them registered there as well. The
    // engine's own registry, or one already holding CurrentRecord, is left as it is.
    if (&Engine.Registry() != FRegistry.get() && !Engine.Registry().FindClass(cstrCURRENTRECORD_CLASS))
        RegisterClasses(Engine.Registry());
    // CurrentRecord only needs a non-null object pointer: its properties read the getters, not
    // this pointer.
    Engine.AddObject(cstrCURRENTRECORD_OBJECT, Engine.Registry().FindClass(cstrCURRENTRECORD_CLASS),
                     &FCurrentRecord);
}

// The design objects are made once and reused: an empty TRawDataset, a library over the collection
// with a null second argument, and a log that accepts every call. DoesRuleHaveErrors compiles
// against them.
void TRuleScripterFunctions::RegisterDesignObjects(TScriptEngine& Engine) {
    if (!FDesignDataset)
        FDesignDataset = std::make_unique<TRawDataset>();
    if (!FDesignLibrary)
        FDesignLibrary = std::make_unique<TRuleUtilityFunctions>(FCollection, nullptr);
    if (!FDesignLog)
        FDesignLog = std::make_unique<TDesignValidateLog>();
    const TScriptRegistry& Registry = Engine.Registry();
    Engine.AddObject(cstrVALIDATELOG_OBJECT, Registry.FindClass(cstrVALIDATELOG_CLASS),
                     static_cast<TValidateLogAbstract*>(FDesignLog.get()));
    Engine.AddObject(cstrVALIDATESTATE_OBJECT, Registry.FindClass(cstrVALIDATESTATE_CLASS),
                     &FDesignLog->GetValidationState());
    Engine.AddObject(cstrCURRENTDATASET_OBJECT, Registry.FindClass(cstrDATASET_CLASS),
                     static_cast<TDataset*>(FDesignDataset.get()));
    Engine.AddObject(cstrUTILSLIBRARY_OBJECT, Registry.FindClass(cstrUTILS_CLASS),
                     static_cast<TRuleUtilityFunctionsAbstract*>(FDesignLibrary.get()));
}

// ---- script rule
// -------------------------------------------------------------------------------------------

TRuleScript::TRuleScript(TRuleScripterFunctions& Functions, const TRawDataCollection* Collection)
    : FFunctions(Functions), FCollection(Collection),
      FEngine(std::make_unique<TScriptEngine>(Functions.Registry())) {
    // Keeps the message and line of each compile error the engine reports; the last one wins.
    // Execute prefers this message to the exception's text.
    FEngine->OnCompileError = [this](const std::string& Message, int Line, int, bool&) {
        FCompileError = true;
        FCompileErrorMessage = Message;
        FCompileErrorLine = Line;
    };
}

TRuleScript::~TRuleScript() = default;

// Reads the rule's columns by name; RunOrder can throw EConvertError, which leaves the rule half
// loaded.
void TRuleScript::LoadFromDataset(TDataset& Row) {
    SetTargetRecord(std::string(TrimView(Row.FieldByName("TargetRecord").AsString())));
    SetTargetFields(Row.FieldByName("Fields").AsString());
    SetRuleLines(TextLines(Row.FieldByName("Script").AsString()));
    PrerequisiteFields.SetCommaText(Row.FieldByName("PrerequisiteFields").AsString());
    SetRunOrderMajor(RunOrder(Row.FieldByName("RunOrderMajor").AsString()));
    SetRunOrderMinor(RunOrder(Row.FieldByName("RunOrderMinor").AsString()));
    // Cleared first, so loading again does not add to the old occurrences; without record specs
    // the rule has none.
    FOccurrences.clear();
    if (!FCollection || !FCollection->RecordSpecs)
        return;
    for (TRuleOccurrence& Occurrence : ExpandRuleOccurrences(*FCollection->RecordSpecs, GetTargetRecord(),
                                                             GetTargetFields(), GetRuleLines())) {
        // Each occurrence is a full copy of this rule (Assign), marked as generated, with one
        // target field and that field's rule lines.
        auto Copy = std::make_unique<TRuleScript>(FFunctions, FCollection);
        Copy->Assign(*this);
        Copy->SetGeneratedRule(true);
        Copy->SetTargetFields(Occurrence.TargetField);
        Copy->SetRuleLines(Occurrence.RuleLines);
        FOccurrences.push_back(std::move(Copy));
    }
}

// With no log, both ValidateLog and ValidateState are bound to null.
void TRuleScript::BindLog() {
    const TScriptRegistry& Registry = FEngine->Registry();
    FEngine->AddObject(cstrVALIDATELOG_OBJECT,
                       Registry.FindClass(TRuleScripterFunctions::cstrVALIDATELOG_CLASS), ValidateLog);
    FEngine->AddObject(cstrVALIDATESTATE_OBJECT,
                       Registry.FindClass(TRuleScripterFunctions::cstrVALIDATESTATE_CLASS),
                       ValidateLog ? &ValidateLog->GetValidationState() : nullptr);
}

// Only the bindings that are set are added, so an object whose binding is null keeps whatever the
// engine had before; the field getters are rebound to CurrentDataset in every case.
void TRuleScript::BindScriptObjects() {
    const TScriptRegistry& Registry = FEngine->Registry();
    if (ValidateLog)
        BindLog();
    if (CurrentDataset)
        FEngine->AddObject(cstrCURRENTDATASET_OBJECT,
                           Registry.FindClass(TRuleScripterFunctions::cstrDATASET_CLASS), CurrentDataset);
    if (UtilsLibrary)
        FEngine->AddObject(cstrUTILSLIBRARY_OBJECT,
                           Registry.FindClass(TRuleScripterFunctions::cstrUTILS_CLASS), UtilsLibrary);
    FFunctions.BindDataset(CurrentDataset);
}

// The objects are bound before compiling. Empty rule text skips the engine's compile but is still
// recorded as compiled.
void TRuleScript::Compile() {
    FCompileError = false;
    FCompileErrorMessage.clear();
    BindScriptObjects();
    if (!GetRuleLines().empty()) {
        FEngine->SetSourceLines(GetRuleLines());
        if (!FEngine->Compile())
            throw EScriptCompileError(FEngine->CompileError().Message, FEngine->CompileError().Line,
                                      FEngine->CompileError().Col);
    }
    FCompiledVersion = GetRuleLinesVersion();
    FOutOfStatements = false;
}

std::string TRuleScript::CompileFailureNotice(const std::string& Message) const {
    std::string Notice = "Edit rule";
    if (FTableRow > 0)
        Notice += " " + std::to_string(FTableRow);
    if (!GetTargetRecord().empty())
        Notice +=
            " (" + GetTargetRecord() + (GetTargetFields().empty() ? "" : ", " + GetTargetFields()) + ")";
    Notice += " could not be compiled: \"" + std::string(TrimView(Message)) + "\"";
    if (FCompileError && FCompileErrorLine > 0)
        Notice += " at line " + std::to_string(FCompileErrorLine);
    return Notice + ".";
}

void TRuleScript::LogFailure(const std::string& Line) {
    MainLog->AddLine({clfError}, Line);
}

void TRuleScript::Execute() {
    // Compiles on demand. When Compile throws, the line at which it records the compiled version
    // is never reached, and the failure is reported before returning.
    if (!IsCompiled()) {
        try {
            FFunctions.RegisterFunctions(*FEngine);
            Compile();
        } catch (const std::exception& E) {
            // The compile-error event's message is more precise than the exception's text, so it
            // is used whenever the event fired.
            const std::string Message = FCompileError ? FCompileErrorMessage : std::string(E.what());
            if (ValidateLog)
                ValidateLog->LogException(cstrSCRIPT_FAILED_CODE);
            MainLog->AddLine({clfError}, "*Compilation Failure*: \"" + std::string(TrimView(Message)) + "\"",
                             2);
            LogFailure("occured while running the following script:");
            for (const std::string& Line : GetRuleLines())
                LogFailure(Line);
            ProcessingMessageBank.AddMessage(cstrCOMPILE_FAILED_MESSAGE);
            ProcessingMessageBank.AddMessage(CompileFailureNotice(Message));
            return;
        }
    }
    // A rule with no text has nothing to run.
    if (GetRuleLines().empty())
        return;
    // FOutOfStatements is cleared only by Compile and ForgetBindings.
    if (FOutOfStatements) {
        // Stopped by its statement budget earlier in this validation: it would only spend the budget again.
        if (ValidateLog)
            ValidateLog->LogException(cstrSCRIPT_FAILED_CODE);
        if (MainLog->Logging())
            LogFailure("*NOT RUN*: the script ran out of statements earlier in this validation");
        return;
    }
    // With logging on, the rule's text goes to the log before the run, followed by an empty line.
    if (MainLog->Logging()) {
        for (const std::string& Line : GetRuleLines())
            MainLog->AddLine({clfInfo}, Line);
        MainLog->AddLine({clfInfo}, std::string());
    }
    std::string ClassName;
    std::string Message;
    try {
        FEngine->RunMain();
        return;
    } catch (const Exception& E) {
        ClassName = E.ClassName();
        Message = E.Message();
    } catch (const std::exception& E) {
        ClassName = EScriptError("").ClassName();
        Message = E.what();
    }
    if (ValidateLog)
        ValidateLog->LogException(cstrSCRIPT_FAILED_CODE);
    MainLog->AddLine(
        {clfError}, "*EXCEPTION*: " + std::string(TrimView(ClassName)) + ":" + std::string(TrimView(Message)),
        2);
    ProcessingMessageBank.AddMessage(cstrRUN_FAILED_MESSAGE, cstrRUN_FAILED_TOPIC);
    // Only a stop by the statement budget sets the flag, so an ordinary run error lets the rule
    // run again on the next record.
    if (FEngine->RanOutOfStatements()) {
        FOutOfStatements = true;
        ProcessingMessageBank.AddMessage(OutOfStatementsMessage());
    }
}

// Names the rule by its scope. For record "PAT" and fields "AGE" the text starts with: The edit
// rule of "PAT" field "AGE".
std::string TRuleScript::OutOfStatementsMessage() const {
    std::string Rule;
    if (GetTargetRecord().empty())
        Rule = "The edit rule over the whole file";
    else if (GetTargetFields().empty())
        Rule = "The record rule of \"" + GetTargetRecord() + "\"";
    else
        Rule = "The edit rule of \"" + GetTargetRecord() + "\" field \"" + GetTargetFields() + "\"";
    // The first line of its text tells it from the other rules of the same field.
    std::string FirstLine =
        GetRuleLines().empty() ? std::string() : std::string(TrimView(GetRuleLines().front()));
    // A first line longer than 60 characters is cut to 57 and "..." is added, so the text is at
    // most 60 characters.
    if (FirstLine.size() > 60)
        FirstLine = FirstLine.substr(0, 57) + "...";
    return Rule + " (" + FirstLine + ") was stopped after running too many statements (an endless loop?); " +
           "it was not run again in this validation.";
}

// Before compiling, the engine is left alone because Compile's BindScriptObjects binds the dataset
// then; the getters are rebound either way.
void TRuleScript::SetCurrentDataset(TDataset* Dataset) {
    TRule::SetCurrentDataset(Dataset);
    if (IsCompiled() && Dataset)
        FEngine->AddObject(cstrCURRENTDATASET_OBJECT,
                           FEngine->Registry().FindClass(TRuleScripterFunctions::cstrDATASET_CLASS), Dataset);
    FFunctions.BindDataset(Dataset);
}

void TRuleScript::SetUtilsLibrary(TRuleUtilityFunctionsAbstract* Library) {
    TRule::SetUtilsLibrary(Library);
    // Before compiling, BindScriptObjects in Compile binds the library.
    if (IsCompiled() && Library)
        FEngine->AddObject(cstrUTILSLIBRARY_OBJECT,
                           FEngine->Registry().FindClass(TRuleScripterFunctions::cstrUTILS_CLASS), Library);
}

void TRuleScript::SetValidateLog(TValidateLogAbstract* Log) {
    TRule::SetValidateLog(Log);
    // Unlike the dataset and the library, a null log is bound too, which unbinds the log and its
    // state.
    if (IsCompiled())
        BindLog();
}

void TRuleScript::ForgetBindings() {
    TRule::ForgetBindings();
    // The bindings are forgotten before and after every validation: the next one runs the rule again.
    FOutOfStatements = false;
    // Both objects are bound to null without any check, so a script touching them before the next
    // binding gets EScriptError.
    const TScriptRegistry& Registry = FEngine->Registry();
    FEngine->AddObject(cstrCURRENTDATASET_OBJECT,
                       Registry.FindClass(TRuleScripterFunctions::cstrDATASET_CLASS), nullptr);
    FEngine->AddObject(cstrUTILSLIBRARY_OBJECT, Registry.FindClass(TRuleScripterFunctions::cstrUTILS_CLASS),
                       nullptr);
    BindLog();
    FFunctions.ForgetDataset();
}

// Compiles the text against a fresh functions object, engine and design objects, so this rule's
// own engine and bindings are untouched. Raise is set to false so the event does not turn into an
// exception, and any exception that does occur is ignored.
bool TRuleScript::DoesRuleHaveErrors() {
    TRuleScripterFunctions Fresh(FCollection);
    TScriptEngine Engine(Fresh.Registry());
    bool HasError = false;
    Engine.OnCompileError = [&HasError](const std::string&, int, int, bool& Raise) {
        HasError = true;
        Raise = false;
    };
    try {
        Fresh.RegisterFunctions(Engine);
        Fresh.RegisterDesignObjects(Engine);
        Engine.SetSourceLines(GetRuleLines());
        Engine.Compile();
    } catch (const std::exception&) {
        // Only the compile-error event decides.
    }
    return HasError;
}

// ---- rule set
// ----------------------------------------------------------------------------------------------

TRulesScript::TRulesScript(TDataset* EditRules, const TRawDataCollection& Collection) {
    // Builds the rule set at once; a null EditRules gives an empty set.
    LoadRuleSet(EditRules, Collection);
}

TRulesScript::~TRulesScript() {
    // Rules are cleared before FFunctions is reset because each rule holds a reference to it.
    Clear();
    FFunctions.reset();
}

void TRulesScript::LoadRuleSet(TDataset* EditRules, const TRawDataCollection& Collection) {
    // Same order as the destructor: drop the rules, then the functions object they refer to.
    Clear();
    FFunctions.reset();
    if (!EditRules)
        return;
    // One functions object per rule set, shared by all its rules and occurrences; its getters
    // follow the collection's record specs.
    FFunctions = std::make_unique<TRuleScripterFunctions>(&Collection);
    int Row = 0;
    for (EditRules->First(); !EditRules->Eof(); EditRules->Next()) {
        auto Rule = std::make_unique<TRuleScript>(*FFunctions, &Collection);
        Rule->LoadFromDataset(*EditRules);
        // Rows are numbered from 1; each occurrence keeps its parent's row number and is added
        // right after the parent.
        Rule->SetTableRow(++Row);
        // Taken before AddRule moves Rule, which would otherwise leave no rule to take them from.
        std::vector<std::unique_ptr<TRuleScript>> Occurrences = Rule->TakeOccurrences();
        AddRule(std::move(Rule));
        for (auto& Occurrence : Occurrences) {
            Occurrence->SetTableRow(Row);
            AddRule(std::move(Occurrence));
        }
    }
}

void TRulesScript::ForgetBindings() {
    TRules::ForgetBindings();
    // Also unbinds the shared getters, which the rules' own ForgetBindings already does when there
    // are any rules; with none, this call is the only one.
    if (FFunctions)
        FFunctions->ForgetDataset();
}

void RegisterScriptRulesFactory(TRulesCache& Cache) {
    // The factory for rkScripts loads the collection's edit rules and builds the rule set from
    // them; the path argument is not used.
    Cache.RegisterRulesFactory(
        rkScripts, [](TRawDataCollectionValdrix& Collection, const std::filesystem::path&) {
            Collection.LoadEditRules();
            return std::make_unique<TRulesScript>(Collection.EditRules.get(), Collection);
        });
}
