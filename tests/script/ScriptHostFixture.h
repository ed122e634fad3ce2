// A small host for script tests: a record of text fields, a log that collects codes, a utility library.
#pragma once

#include "script/ScriptEngine.h"

#include <map>
#include <string>
#include <vector>

//! The fields of the current record, the codes logged and the calls made, with the engine bound to them.
struct TScriptHost {
    std::map<std::string, std::string> Fields; //!< field values by name
    std::vector<std::string> Logged;           //!< codes passed to LogException, in order
    std::vector<std::string> Calls;            //!< utility calls, in order
    std::map<std::string, Variant> Lookups;    //!< GetValueFromLookup results by the first argument
    std::shared_ptr<TScriptRegistry> Registry = std::make_shared<TScriptRegistry>(); //!< shared registrations
    TScriptEngine Engine{Registry}; //!< the engine under test

    //! Registers the classes, the constants and binds the three objects.
    TScriptHost() {
        TScriptClass& Record = Registry->DefineClass("TCurrentRecord");
        for (const char* Name : {"Postcode", "HospitalType", "AdditionalDiagnosis", "PrincipalDiagnosis",
                                 "ANSNAPID", "SeparationDate", "DischargeFIM", "EpisodeType", "RecordText"})
            Record.AddProperty(Name, 0, VariantKind::String,
                               [N = std::string(Name)](TScriptEngine&, void* Self, std::span<Variant>) {
                                   return Variant(static_cast<TScriptHost*>(Self)->Fields[N]);
                               });
        Record.AddProperty(
            "_LineSize", 0, VariantKind::Integer, [](TScriptEngine&, void* Self, std::span<Variant>) {
                return Variant(
                    static_cast<int>(static_cast<TScriptHost*>(Self)->Fields["RecordText"].size()));
            });
        Record.AddProperty("_SpecifiedLineSize", 0, VariantKind::Integer,
                           [](TScriptEngine&, void*, std::span<Variant>) { return Variant(10); });
        TScriptClass& Log = Registry->DefineClass("TValidateLog");
        Log.AddMethod("LogException", 1, [](TScriptEngine&, void* Self, std::span<Variant> A) {
            static_cast<TScriptHost*>(Self)->Logged.push_back(A[0].AsString());
            return Variant();
        });
        Log.AddMethod("IsDuplicate", 0,
                      [](TScriptEngine&, void*, std::span<Variant>) { return Variant(false); });
        TScriptClass& Utils = Registry->DefineClass("TRuleUtilityFunctions");
        Utils.AddMethod("IsBlank", 1, [this](TScriptEngine&, void*, std::span<Variant> A) {
            Calls.push_back("IsBlank");
            std::string S = A[0].AsString();
            return Variant(S.find_first_not_of(' ') == std::string::npos);
        });
        Utils.AddMethod("IsInteger", 1, [this](TScriptEngine&, void*, std::span<Variant> A) {
            Calls.push_back("IsInteger");
            std::int64_t V;
            return Variant(TryTextToInt64(A[0].AsString(), V));
        });
        Utils.AddMethod("IsValueInLookup", 3, [this](TScriptEngine&, void*, std::span<Variant> A) {
            Calls.push_back("IsValueInLookup(" + A[0].AsString() + "," + A[1].AsString() + ")");
            return Variant(A[0].AsString() == "OK");
        });
        Utils.AddMethod("GetValueFromLookup", 4, [this](TScriptEngine&, void*, std::span<Variant> A) {
            Calls.push_back("GetValueFromLookup(" + A[0].AsString() + ")");
            auto It = Lookups.find(A[0].AsString());
            return It == Lookups.end() ? Variant::Null() : It->second;
        });
        Utils.AddMethod("IsValueInList", 2, [this](TScriptEngine&, void*, std::span<Variant> A) {
            Calls.push_back("IsValueInList");
            std::string Item = A[0].AsString(), List = "," + A[1].AsString() + ",";
            return Variant(List.find("," + Item + ",") != std::string::npos);
        });
        Utils.AddMethod("GetTrimedValueFromDataset", 4, [this](TScriptEngine&, void*, std::span<Variant> A) {
            Calls.push_back("GetTrimedValueFromDataset(" + A[2].AsString() + ")");
            auto It = Lookups.find(A[2].AsString());
            return It == Lookups.end() ? Variant(false) : It->second;
        });
        Utils.AddMethod("IsValueInLookupAndCheckDateRangeActive", 7,
                        [this](TScriptEngine&, void*, std::span<Variant> A) {
                            Calls.push_back("IsValueInLookupAndCheckDateRangeActive");
                            return Variant(A[0].AsString() == "OK" && A[6].AsInteger() == 0);
                        });
        Utils.AddMethod("CalcRecordCount", 1,
                        [](TScriptEngine&, void*, std::span<Variant>) { return Variant(200); });
        Utils.AddMethod("GetCountFromDataset", 3,
                        [](TScriptEngine&, void*, std::span<Variant>) { return Variant(200); });
        Registry->AddConstant("dctInRange", Variant(0));
        Bind(Engine);
    }

    //! Binds the three objects to an engine.
    void Bind(TScriptEngine& E) {
        E.AddObject("CurrentRecord", Registry->FindClass("TCurrentRecord"), this);
        E.AddObject("ValidateLog", Registry->FindClass("TValidateLog"), this);
        E.AddObject("UtilsLibrary", Registry->FindClass("TRuleUtilityFunctions"), this);
    }

    //! Runs Source's main block on the current fields and gives the codes logged.
    std::vector<std::string> Run(const std::string& Source) {
        Logged.clear();
        Calls.clear();
        Engine.SetSource(Source);
        Engine.RunMain();
        return Logged;
    }
};
