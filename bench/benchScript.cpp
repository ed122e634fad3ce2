// Prints nanoseconds per run of a few typical rules in the script interpreter (fake host objects).
#include "script/ScriptEngine.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the validator's objects: the getters read Fields and LogException appends to
// Logged.
struct TFakeHost {
    std::map<std::string, std::string> Fields; // the current record
    std::vector<std::string> Logged;           // codes logged
};

// One global host serves every engine and all three classes, so each rule sees the same record.
TFakeHost Host;

void Register(TScriptRegistry& R) {
    TScriptClass& Record = R.DefineClass("TCurrentRecord");
    // Each getter keeps a pointer to its map entry, so Fields must already hold its final
    // contents; main fills it before calling Register, because assigning the map afterwards would
    // destroy the entries the pointers refer to.
    for (const char* Name : {"Postcode", "HospitalType", "SCNDays", "ANSNAPID", "SeparationDate"}) {
        // The getter holds its field, as the validator's field getters do.
        const std::string* Field = &Host.Fields[Name];
        Record.AddProperty(Name, 0, VariantKind::String,
                           [Field](TScriptEngine&, void*, std::span<Variant>) { return Variant(*Field); });
    }
    TScriptClass& Log = R.DefineClass("TValidateLog");
    // Self is the object bound by AddObject, which in main is always &Host, so the cast holds.
    Log.AddMethod("LogException", 1, [](TScriptEngine&, void* Self, std::span<Variant> A) {
        static_cast<TFakeHost*>(Self)->Logged.push_back(A[0].AsString());
        return Variant();
    });
    TScriptClass& Utils = R.DefineClass("TRuleUtilityFunctions");
    Utils.AddMethod("IsBlank", 1, [](TScriptEngine&, void*, std::span<Variant> A) {
        // True for an empty string or one of spaces only; a tab counts as not blank.
        std::string_view S = A[0].StringView();
        return Variant(S.find_first_not_of(' ') == std::string_view::npos);
    });
    Utils.AddMethod("IsInteger", 1, [](TScriptEngine&, void*, std::span<Variant> A) {
        std::int64_t V;
        // Only the success of the conversion matters; the value is thrown away.
        return Variant(TryTextToInt64(A[0].AsString(), V));
    });
    Utils.AddMethod("StringToInt", 1, [](TScriptEngine&, void*, std::span<Variant> A) {
        std::int64_t V = 0;
        TryTextToInt64(A[0].AsString(), V);
        // The 64-bit result is narrowed to int.
        return Variant(static_cast<int>(V));
    });
    Utils.AddMethod("IsValueInList", 2, [](TScriptEngine&, void*, std::span<Variant> A) {
        // Commas around the list and the value make only whole items match: "8" is found in
        // ",8,08," but "0" is not. A value that holds a comma, as in the third rule, must match
        // several items in a row.
        std::string List = "," + A[1].AsString() + ",";
        return Variant(List.find("," + A[0].AsString() + ",") != std::string::npos);
    });
}

// The average time of one run, either of the whole script or of IdRule called with one fixed line.
double NanosPerRun(TScriptEngine& Engine, bool CallIdRule, int Runs) {
    Variant Line("EP0123456789");
    // The function is looked up once, outside the timed loop.
    int IdRule = CallIdRule ? Engine.FindFunction("IdRule") : -1;
    auto Start = std::chrono::steady_clock::now();
    for (int i = 0; i < Runs; ++i) {
        if (CallIdRule)
            Engine.CallFunction(IdRule, std::span<const Variant>(&Line, 1));
        else
            Engine.RunMain();
        // Trimming Logged keeps a million logged findings from growing memory; the clear runs
        // inside the timing.
        if (Host.Logged.size() > 1000)
            Host.Logged.clear();
    }
    auto Elapsed = std::chrono::steady_clock::now() - Start;
    // Total nanoseconds divided by Runs: the warm-up uses 100000 runs and the measured pass
    // 1000000.
    return std::chrono::duration<double, std::nano>(Elapsed).count() / Runs;
}

} // namespace

int main() {
    // Filled before Register, which takes pointers into these entries.
    Host.Fields = {{"Postcode", "2000"},
                   {"HospitalType", "1"},
                   {"SCNDays", "12"},
                   {"ANSNAPID", "MRN123-4"},
                   {"SeparationDate", "01012020"}};
    // One registry is shared by the engine of every rule.
    auto Registry = std::make_shared<TScriptRegistry>();
    Register(*Registry);
    struct {
        const char* Name;
        const char* Source;
        bool IdRule;
    } Rules[] = {
        {"simple (2 field reads, utility call, comparison, logged finding)",
         "If Not UtilsLibrary.IsBlank(CurrentRecord.Postcode) then\n"
         "  If CurrentRecord.HospitalType = '1' then\n"
         "    ValidateLog.LogException('EE001');",
         false},
        {"no finding (TRule134 shape: integer test, exit, or, conversion)",
         "If Not UtilsLibrary.IsInteger(CurrentRecord.SCNDays) then begin\n"
         "    ValidateLog.LogException('EE059.0');\n    exit;\nend;\n"
         "If ((CurrentRecord.HospitalType = '3') OR (CurrentRecord.HospitalType = '4')) then\n"
         "    If (UtilsLibrary.StringToInt(CurrentRecord.SCNDays) <> 0) then\n"
         "       ValidateLog.LogException('EE059.1');",
         false},
        {"var lines and text routines (TRule176 shape)",
         "var HyphenIndex : Integer;\nvar MRN : String;\nBegin\n"
         "  HyphenIndex :=ansipos('-',CurrentRecord.ANSNAPID);\n"
         "  MRN :=trim(copy(CurrentRecord.ANSNAPID,1,HyphenIndex-1));\n"
         "  If (MRN <> '') and (NOT UtilsLibrary.IsValueInList(MRN + ',' + CurrentRecord.SeparationDate, "
         "'8,08')) then\n"
         "     ValidateLog.LogException('AW013');\nEnd;",
         false},
        {"identification rule IdRule(line)",
         "function IdRule(strRecord : string) : Boolean;\nbegin\n  Result := Copy(strRecord, 1, 2) = "
         "'EP';\nend;",
         true},
    };
    const int Runs = 1000000;
    for (const auto& R : Rules) {
        // A fresh engine per rule, with all three script objects bound to the same host.
        TScriptEngine Engine(Registry);
        Engine.AddObject("CurrentRecord", Registry->FindClass("TCurrentRecord"), &Host);
        Engine.AddObject("ValidateLog", Registry->FindClass("TValidateLog"), &Host);
        Engine.AddObject("UtilsLibrary", Registry->FindClass("TRuleUtilityFunctions"), &Host);
        Engine.SetSource(R.Source);
        Engine.Compile();
        // The warm-up result is thrown away.
        NanosPerRun(Engine, R.IdRule, Runs / 10); // warm up
        std::printf("%-70s %8.1f ns per rule run\n", R.Name, NanosPerRun(Engine, R.IdRule, Runs));
    }
    return 0;
}
