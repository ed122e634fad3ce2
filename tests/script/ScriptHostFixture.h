// A small host for script tests: a record of text fields, a log that collects codes, a utility library.
#pragma once

#include "ScriptHostState.h"
#include "script/ScriptEmitter.h"
#include "script/ScriptEngine.h"

#include <memory>

//! The host state with the engine bound to it; every member also has its C++ form for compiled scripts.
struct TScriptHost : TScriptHostState {
    // Declared before Engine, so it is constructed first and is already valid when Engine is built
    // from it.
    std::shared_ptr<TScriptRegistry> Registry = std::make_shared<TScriptRegistry>(); //!< shared registrations
    // The engine holds the registry before the constructor body runs, so the classes defined in
    // the body are added to a registry it already shares.
    TScriptEngine Engine{Registry}; //!< the engine under test

    //! Registers the classes, the constants and binds the three objects.
    TScriptHost() {
        // The three classes are defined first: the Log property needs Log's address, and Bind
        // finds each class by name.
        TScriptClass& Record = Registry->DefineClass("TCurrentRecord");
        TScriptClass& Log = Registry->DefineClass("TValidateLog");
        TScriptClass& Utils = Registry->DefineClass("TRuleUtilityFunctions");
        // Each listed name becomes a string property with no index that reads the host's field of
        // that name; in the C++ form $0 stands for the object, and the last string gives a second
        // form of the read through FieldView.
        for (const char* Name : {"Postcode", "HospitalType", "AdditionalDiagnosis", "PrincipalDiagnosis",
                                 "ANSNAPID", "SeparationDate", "DischargeFIM", "EpisodeType", "RecordText"})
            Record
                .AddProperty(Name, 0, VariantKind::String,
                             [N = std::string(Name)](TScriptEngine&, void* Self, std::span<Variant>) {
                                 return Host(Self)->Field(N);
                             })
                .Cpp = {"$0->Field(" + CppStringLiteral(Name) + ")", false, VariantKind::String,
                        "$0->FieldView(" + CppStringLiteral(Name) + ")"};
        Record
            .AddProperty("_LineSize", 0, VariantKind::Integer,
                         [](TScriptEngine&, void* Self, std::span<Variant>) {
                             // The value is the character count of RecordText; the corpus compares
                             // it with _SpecifiedLineSize, which is always 10.
                             return Variant(static_cast<int>(Host(Self)->Fields["RecordText"].size()));
                         })
            .Cpp = {"static_cast<int>($0->Fields[\"RecordText\"].size())", false, VariantKind::Integer};
        Record
            .AddProperty("_SpecifiedLineSize", 0, VariantKind::Integer,
                         [](TScriptEngine&, void*, std::span<Variant>) { return Variant(10); })
            .Cpp = {"Variant(10)"};
        // Store takes one index and has both a getter and a setter; its kind is Unassigned, so no
        // result type is fixed for compiled scripts.
        TScriptProperty& Store = Record.AddProperty(
            "Store", 1, VariantKind::Unassigned,
            [](TScriptEngine&, void* Self, std::span<Variant> I) { return Host(Self)->GetStore(I[0]); },
            [](TScriptEngine&, void* Self, std::span<Variant> I, const Variant& V) {
                Host(Self)->SetStore(I[0], V);
            });
        Store.Cpp = {"$0->GetStore($1)"};
        // In the setter form $1 is the index and $v the assigned value.
        Store.CppSetter = {"$0->SetStore($1, $v)", true};
        Record
            .AddObjectProperty(
                "Log", 0, &Log,
                [](TScriptEngine&, void* Self, std::span<Variant>) { return Variant::Object(Self, nullptr); })
            .Cpp = {"$0"};
        Log.AddMethod("LogException", 1,
                      [](TScriptEngine&, void* Self, std::span<Variant> A) {
                          Host(Self)->LogException(A[0]);
                          return Variant();
                      })
            .Cpp = {"$0->LogException($1)", true};
        Log.AddMethod(
               "IsDuplicate", 0,
               [](TScriptEngine&, void* Self, std::span<Variant>) { return Host(Self)->IsDuplicate(); })
            .Cpp = {"$0->IsDuplicate()"};
        // Typed forms, as the rule packages bind them: converted arguments, a bool or an integer result.
        Method(
            Utils, "IsBlank", 1, [](TScriptHostState* H, std::span<Variant> A) { return H->IsBlank(A[0]); },
            "$0->IsBlank(Variant($s1)).BooleanValue()", VariantKind::Boolean);
        Method(
            Utils, "IsInteger", 1,
            [](TScriptHostState* H, std::span<Variant> A) { return H->IsInteger(A[0]); },
            "$0->IsInteger(Variant($t1)).BooleanValue()", VariantKind::Boolean);
        Method(
            Utils, "IsValueInLookup", 3,
            [](TScriptHostState* H, std::span<Variant> A) { return H->IsValueInLookup(A[0], A[1], A[2]); },
            "$0->IsValueInLookup(Variant($t1), $2, $3)");
        Method(
            Utils, "GetValueFromLookup", 4,
            [](TScriptHostState* H, std::span<Variant> A) {
                return H->GetValueFromLookup(A[0], A[1], A[2], A[3]);
            },
            "$0->GetValueFromLookup($1, $2, $3, $4)");
        Method(
            Utils, "IsValueInList", 2,
            [](TScriptHostState* H, std::span<Variant> A) { return H->IsValueInList(A[0], A[1]); },
            "$0->IsValueInList($1, $2)");
        Method(
            Utils, "GetTrimedValueFromDataset", 4,
            [](TScriptHostState* H, std::span<Variant> A) {
                return H->GetTrimedValueFromDataset(A[0], A[1], A[2], A[3]);
            },
            "$0->GetTrimedValueFromDataset($1, $2, $3, $4)");
        Method(
            Utils, "IsValueInLookupAndCheckDateRangeActive", 7,
            [](TScriptHostState* H, std::span<Variant> A) {
                // Only the first and seventh arguments are passed on; the lookup name, the code
                // field, both dates and the format are accepted and ignored, as the C++ form,
                // which uses only $s1 and $i7, also shows.
                return H->IsValueInLookupAndCheckDateRangeActive(A[0], A[6]);
            },
            "$0->IsValueInLookupAndCheckDateRangeActive(Variant($s1), Variant($i7)).BooleanValue()",
            VariantKind::Boolean);
        Method(
            Utils, "CalcRecordCount", 1,
            [](TScriptHostState* H, std::span<Variant>) { return H->CalcRecordCount(); },
            "$0->CalcRecordCount().IntegerValue()", VariantKind::Integer);
        // The three arguments are ignored and CalcRecordCount is called, so in these tests
        // GetCountFromDataset gives the same count as CalcRecordCount.
        Method(
            Utils, "GetCountFromDataset", 3,
            [](TScriptHostState* H, std::span<Variant>) { return H->CalcRecordCount(); },
            "$0->CalcRecordCount()");
        // dctInRange is a constant so that the date-range rule can name it; it reaches the host as
        // the seventh argument.
        Registry->AddConstant("dctInRange", Variant(0));
        // Bind runs after every class exists, since it looks each one up by name.
        Bind(Engine);
        // Each script object is given the name it takes in the C++ of compiled scripts.
        Registry->SetObjectCpp("CurrentRecord", "CurrentRecord");
        Registry->SetObjectCpp("ValidateLog", "ValidateLog");
        Registry->SetObjectCpp("UtilsLibrary", "UtilsLibrary");
    }

    //! Binds the three objects to an engine.
    void Bind(TScriptEngine& E) {
        E.AddObject("CurrentRecord", Registry->FindClass("TCurrentRecord"), this);
        E.AddObject("ValidateLog", Registry->FindClass("TValidateLog"), this);
        E.AddObject("UtilsLibrary", Registry->FindClass("TRuleUtilityFunctions"), this);
    }

    //! Runs Source's main block on the current fields and gives the codes logged.
    std::vector<std::string> Run(const std::string& Source) {
        // Both lists are emptied first, so Run gives only the codes of this script and not those
        // of earlier runs.
        Logged.clear();
        Calls.clear();
        // The source must be set before RunMain, which runs the main block of whatever source was
        // set last.
        Engine.SetSource(Source);
        Engine.RunMain();
        return Logged;
    }

private:
    // Self is the this handed to the engine by Bind, or passed on by the Log property, so the cast
    // gives back this host as its state base.
    static TScriptHostState* Host(void* Self) { return static_cast<TScriptHost*>(Self); }
    static void Method(TScriptClass& Class, const char* Name, int ArgCount,
                       Variant (*Call)(TScriptHostState*, std::span<Variant>), const char* Cpp,
                       VariantKind Result = VariantKind::Unassigned) {
        // Wraps a plain function into the engine's callback form and gives the C++ form the result
        // kind, Unassigned unless one is given.
        Class
            .AddMethod(
                Name, ArgCount,
                [Call](TScriptEngine&, void* Self, std::span<Variant> A) { return Call(Host(Self), A); })
            .Cpp = {Cpp, false, Result};
    }
};
