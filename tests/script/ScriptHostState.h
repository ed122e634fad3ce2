// The state and behaviour of the small test host, shared by interpreted scripts and scripts compiled to C++.
#pragma once

#include "script/runtime/ScriptRtl.h"

#include <map>
#include <string>
#include <vector>

//! The fields of the current record, the codes logged and the calls made; every host member is one call here.
struct TScriptHostState {
    std::map<std::string, std::string> Fields; //!< field values by name
    std::vector<std::string> Logged;           //!< codes passed to LogException, in order
    std::vector<std::string> Calls;            //!< utility calls, in order
    std::map<std::string, Variant> Lookups;    //!< GetValueFromLookup results by the first argument
    std::map<std::string, Variant> Store;      //!< values of the indexed, writable property Store

    std::string ReadBuffer; //!< the last field read: a field's view holds only until the next read

    //! The text of a field.
    Variant Field(const std::string& Name) { return Variant(FieldView(Name)); }
    //! The text of a field as a view of the read buffer, as a dataset that copies each field read gives it.
    std::string_view FieldView(const std::string& Name) {
        ReadBuffer = Fields[Name];
        return ReadBuffer;
    }
    //! Logs a code.
    void LogException(const Variant& Code) { Logged.push_back(Code.AsString()); }
    //! Never a duplicate.
    Variant IsDuplicate() { return Variant(false); }
    //! True for blank text (the argument is converted before the call, as the bindings convert it).
    Variant IsBlank(const Variant& Value) {
        std::string S = Value.AsString();
        Calls.push_back("IsBlank");
        return Variant(S.find_first_not_of(' ') == std::string::npos);
    }
    //! True for an integer's text.
    Variant IsInteger(const Variant& Value) {
        std::string S = Value.AsString();
        Calls.push_back("IsInteger");
        std::int64_t V;
        return Variant(TryTextToInt64(S, V));
    }
    //! True when the value is "OK".
    Variant IsValueInLookup(const Variant& Value, const Variant& Table, const Variant&) {
        Calls.push_back("IsValueInLookup(" + Value.AsString() + "," + Table.AsString() + ")");
        return Variant(Value.AsString() == "OK");
    }
    //! The value stored for Key, Null when none.
    Variant GetValueFromLookup(const Variant& Key, const Variant&, const Variant&, const Variant&) {
        Calls.push_back("GetValueFromLookup(" + Key.AsString() + ")");
        auto It = Lookups.find(Key.AsString());
        return It == Lookups.end() ? Variant::Null() : It->second;
    }
    //! True when Item is one of the comma-separated List.
    Variant IsValueInList(const Variant& Item, const Variant& List) {
        Calls.push_back("IsValueInList");
        std::string Text = "," + List.AsString() + ",";
        return Variant(Text.find("," + Item.AsString() + ",") != std::string::npos);
    }
    //! The value stored for Values, False when none.
    Variant GetTrimedValueFromDataset(const Variant&, const Variant&, const Variant& Values, const Variant&) {
        Calls.push_back("GetTrimedValueFromDataset(" + Values.AsString() + ")");
        auto It = Lookups.find(Values.AsString());
        return It == Lookups.end() ? Variant(false) : It->second;
    }
    //! True when the value is "OK" and the check is dctInRange.
    Variant IsValueInLookupAndCheckDateRangeActive(const Variant& Value, const Variant& Check) {
        std::string S = Value.AsString();
        std::int32_t C = Check.AsInteger();
        Calls.push_back("IsValueInLookupAndCheckDateRangeActive");
        return Variant(S == "OK" && C == 0);
    }
    //! Always 200.
    Variant CalcRecordCount() { return Variant(200); }
    //! The stored value of an indexed property.
    Variant GetStore(const Variant& Key) {
        auto It = Store.find(Key.AsString());
        return It == Store.end() ? Variant() : It->second;
    }
    //! Writes the stored value of an indexed property.
    void SetStore(const Variant& Key, const Variant& Value) { Store[Key.AsString()] = Value; }
};
