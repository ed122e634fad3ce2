/*
 * Attaches C++ forms to script bindings that already exist in the registry, so that a rule script
 * can be emitted as C++ for a rule package. The log and utility methods come from the two tables;
 * current-record properties come from the field names that CollectAccessorFields gathers;
 * FieldByName, the field's Value and the global objects are handled one by one. The registry must
 * already define each class, method and property that is touched, otherwise ERuleError is raised.
 * Each form is set by registering the member again with its own callback plus the form.
 */
#include "devtools/unitRulePackageBindings.h"

#include "common/unitTextUtils.h"
#include "common/unitUtility.h"
#include "metadata/unitRawDataSpecs.h"
#include "rules/unitRules.h"
#include "script/ScriptEmitter.h"
#include "validation/unitRulesScript.h"

#include <set>

namespace {
// How an argument of a binding is converted, one letter each: s text, t view of a text, i integer, l 64-bit
// integer, d real, b truth value, c date-check kind (the emitter's converted placeholders).
std::string Converted(char Kind, int Position) {
    // Kind letters t, i, l, d and b become "$" + letter + position. c reads an integer and casts
    // it: ('c', 6) gives "static_cast<TDateActiveCheckType>($i6)". Any other letter becomes a text
    // placeholder.
    const std::string number = std::to_string(Position);
    switch (Kind) {
    case 't':
    case 'i':
    case 'l':
    case 'd':
    case 'b':
        return std::string("$") + Kind + number;
    case 'c':
        return "static_cast<TDateActiveCheckType>($i" + number + ")";
    default:
        return "$s" + number;
    }
}

// One binding method: its arguments and what its result is: v none, B bool, I 32-bit integer, D real,
// L 64-bit integer, T date-time, S text, V a Variant.
struct TMethodForm {
    const char* Name;
    // One letter per argument, in order, read by Converted.
    const char* Args;
    char Result;
    bool InPlace = false; // called as RuleCalls::Name(library, ...), made in place while not logged
    bool AtSite = false;  // called as RuleCalls::Name(library, ..., RULE_CALL_SITE): resolved once per place
};

// No log form sets InPlace, so each one is called on the object as $0->Name(...).
const TMethodForm cLogForms[] = {
    {"LogException", "s", 'v'},       {"AddMessageToLog", "s", 'v'},
    {"IsDuplicate", "", 'B'},         {"IsRejected", "", 'B'},
    {"IsRecordRejected", "ss", 'B'},  {"HasPassedValidation", "", 'B'},
    {"RejectRecord", "sss", 'v'},     {"RejectRecord2", "sssb", 'v'},
    {"RejectAllRecords", "sss", 'v'}, {"RejectAllRecords2", "sssb", 'v'},
};

const TMethodForm cUtilityForms[] = {
    {"IsBlank", "t", 'B', true},
    {"IsValueLeftJustifiedBlankFilled", "t", 'B'},
    {"IsValueLeftJustifiedZeroFilled", "t", 'B'},
    {"IsValueRightJustifiedZeroFilled", "t", 'B'},
    {"IsFloat", "t", 'B'},
    {"IsInteger", "t", 'B', true},
    {"IsPositiveInteger", "t", 'B', true},
    {"IsPositiveIntegerNotZero", "t", 'B', true},
    {"IsPositiveFloat", "t", 'B'},
    {"IsPositiveFloatNotZero", "t", 'B'},
    {"IsValueInLookup", "tss", 'B', true, true},
    {"IsValueInLookupAndCheckDateActive", "sssssc", 'B'},
    {"IsValueInLookupAndCheckDateRangeActive", "ssssssc", 'B'},
    {"StringToDate", "ss", 'T'},
    {"StringToInt", "t", 'I', true},
    {"StringToIntDefault", "ti", 'I', true},
    {"StringToInt64", "t", 'L'},
    {"StringToInt64Default", "tl", 'L'},
    {"StringToFloat", "t", 'D'},
    {"StringToFloatDefault", "td", 'D'},
    {"IsFormatted", "ss", 'B'},
    {"CalculateLOS", "sss", 'I'},
    {"GetValueFromLookup", "ssss", 'V'},
    {"GetValueFromLookupAndCheckDateActive", "ssssssc", 'V'},
    {"GetValueFromLookupAndCheckDateRangeActive", "sssssssc", 'V'},
    {"CalcSummary", "sss", 'V'},
    {"CalcRecordCount", "s", 'I'},
    {"IsTrimedValueInDataset", "sss", 'B'},
    {"GetTrimedValueFromDataset", "ssss", 'V'},
    {"IsValueInDataset", "ssss", 'B'},
    {"GetValueFromDataset", "ssss", 'V'},
    {"GetCountFromDataset", "sss", 'I'},
    {"IsValueInList", "ss", 'B'},
    {"DoesRecordExist", "ss", 'B'},
    {"GetValueFromFirstRecInDataset", "ss", 'S'},
};

// {"IsValueInLookup","tss",'B',true,true} gives "RuleCalls::IsValueInLookup($0, $t1, $s2, $s3,
// RULE_CALL_SITE)", while {"RejectRecord2","sssb",'v'} gives "$0->RejectRecord2($s1, $s2, $s3,
// $b4)". The first argument gets a comma only in place, where $0 comes before it.
TScriptCppForm MethodCpp(const TMethodForm& Form) {
    std::string call =
        Form.InPlace ? std::string("RuleCalls::") + Form.Name + "($0" : std::string("$0->") + Form.Name + "(";
    for (std::size_t i = 0; Form.Args[i]; ++i)
        call += (i || Form.InPlace ? ", " : "") + Converted(Form.Args[i], static_cast<int>(i) + 1);
    call += Form.AtSite ? ", RULE_CALL_SITE)" : ")";
    switch (Form.Result) {
    case 'v':
        return {call, true};
    case 'I':
        return {call, false, VariantKind::Integer};
    case 'D':
        return {call, false, VariantKind::Double};
    case 'L':
        return {call, false, VariantKind::Int64};
    case 'T':
        return {call, false, VariantKind::DateTime};
    case 'S':
        // Text results are wrapped in a Variant, 'V' results give only the call, and any letter
        // not listed, such as 'B', yields a Boolean.
        return {"Variant(" + call + ")", false, VariantKind::String};
    case 'V':
        return {call};
    default:
        return {call, false, VariantKind::Boolean};
    }
}

// DefineClass is reached only for a class already found, so a missing class raises ERuleError
// instead of going unnoticed.
TScriptClass& ExistingClass(TScriptRegistry& Registry, const char* Name) {
    if (!Registry.FindClass(Name))
        throw ERuleError(std::string("The script bindings have no class ") + Name + ".");
    return Registry.DefineClass(Name);
}

// Registers the method again with its own implementation and the C++ form.
void SetMethodCpp(TScriptClass& Class, const TMethodForm& Form) {
    const TScriptMethod* method = Class.FindMethod(Form.Name);
    if (!method)
        throw ERuleError("The script bindings have no method " + Class.Name() + "." + Form.Name + ".");
    // The existing member's argument count, callback and result class are copied before AddMethod
    // registers the same name again, so only the C++ form is new.
    const int argCount = method->ArgCount;
    TScriptMethodCallback callback = method->Callback;
    const TScriptClass* resultClass = method->ResultClass;
    Class.AddMethod(method->Name, argCount, std::move(callback), resultClass).Cpp = MethodCpp(Form);
}

void SetPropertyCpp(TScriptClass& Class, const std::string& Name, TScriptCppForm Cpp) {
    const TScriptProperty* property = Class.FindProperty(Name);
    if (!property)
        throw ERuleError("The script bindings have no property " + Class.Name() + "." + Name + ".");
    // The getter, setter, index count and value kind are carried over in the same way, so only the
    // C++ form changes.
    TScriptGetter getter = property->Getter;
    TScriptSetter setter = property->Setter;
    Class
        .AddProperty(property->Name, property->IndexCount, property->ValueKind, std::move(getter),
                     std::move(setter))
        .Cpp = std::move(Cpp);
}

// Names are compared ignoring case; a name whose identifier an earlier name already has is left out too.
void CollectFields(const TRawRecordSpecs& Specs, std::vector<std::string>& Names,
                   std::set<std::string>& Seen) {
    for (const auto& spec : Specs.Items) {
        for (const auto& field : spec->Fields) {
            // The lowered name and "#" + identifier share one set, and the "#" keeps identifiers
            // apart from names. "Code" followed by "CODE" keeps only the first spelling, and a
            // name whose identifier is already taken is also skipped.
            const std::string name = LowerCaseAscii(field->Name);
            const std::string ident = "#" + AccessorIdentifier(name);
            if (Seen.count(name) || Seen.count(ident))
                continue;
            Seen.insert(name);
            Seen.insert(ident);
            Names.push_back(field->Name);
        }
        // Child specs are walked after their parent's fields and share Seen, so a child field that
        // repeats a parent field is left out.
        if (spec->ChildSpecs)
            CollectFields(*spec->ChildSpecs, Names, Seen);
    }
}
} // namespace

std::vector<std::string> CollectAccessorFields(const TRawRecordSpecs& RecordSpecs) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    CollectFields(RecordSpecs, names, seen);
    return names;
}

std::string AccessorIdentifier(const std::string& FieldName) {
    return UtilityFunctions::ConvertStrForName(FieldName);
}

// Fields is expected to come from CollectAccessorFields, so that each identifier names one
// property of the current record.
void AddRulePackageCppForms(TScriptRegistry& Registry, const std::vector<std::string>& Fields) {
    TScriptClass& log = ExistingClass(Registry, TRuleScripterFunctions::cstrVALIDATELOG_CLASS);
    for (const TMethodForm& form : cLogForms)
        SetMethodCpp(log, form);
    TScriptClass& utils = ExistingClass(Registry, TRuleScripterFunctions::cstrUTILS_CLASS);
    for (const TMethodForm& form : cUtilityForms)
        SetMethodCpp(utils, form);
    TScriptClass& record = ExistingClass(Registry, TRuleScripterFunctions::cstrCURRENTRECORD_CLASS);
    // A field read always gives a String.
    for (const std::string& field : Fields) {
        const std::string ident = AccessorIdentifier(field);
        // A field gets a getter form and, as its fourth member, a view form for arguments that
        // take a text view.
        SetPropertyCpp(record, ident,
                       {"$0->Get" + ident + "()", false, VariantKind::String, "$0->View" + ident + "()"});
    }
    SetPropertyCpp(record, "_LineSize", {"$0->Get_LineSize()", false, VariantKind::Integer});
    SetPropertyCpp(record, "_SpecifiedLineSize",
                   {"static_cast<int>($0->Get_SpecifiedLineSize())", false, VariantKind::Integer});
    // CurrentDataset is the dataset the record accessor is bound to; a field it gives is held as its
    // position.
    TScriptClass& dataset = ExistingClass(Registry, TRuleScripterFunctions::cstrDATASET_CLASS);
    // FieldByName is checked for a result class here, which SetMethodCpp does not check.
    const TScriptMethod* fieldByName = dataset.FindMethod("FieldByName");
    if (!fieldByName || !fieldByName->ResultClass)
        throw ERuleError("The script bindings have no method TRawDataset.FieldByName.");
    SetMethodCpp(dataset, {"FieldByName", "s", 'V'});
    TScriptClass& field = ExistingClass(Registry, TRuleScripterFunctions::cstrFIELD_CLASS);
    // Field objects are held in a Variant as their position, so Value is read through
    // CurrentRecord->FieldValue($0).
    field.SetCppHeldInVariant(true);
    SetPropertyCpp(field, "Value", {"CurrentRecord->FieldValue($0)"});
    // CurrentDataset and CurrentRecord both become CurrentRecord. ValidateLog and UtilsLibrary are
    // wrapped in RequireRuleObject together with their own names.
    Registry.SetObjectCpp("CurrentDataset", "CurrentRecord");
    Registry.SetObjectCpp("ValidateLog", "RequireRuleObject(ValidateLog, \"ValidateLog\")");
    Registry.SetObjectCpp("UtilsLibrary", "RequireRuleObject(UtilsLibrary, \"UtilsLibrary\")");
    Registry.SetObjectCpp("CurrentRecord", "CurrentRecord");
}
