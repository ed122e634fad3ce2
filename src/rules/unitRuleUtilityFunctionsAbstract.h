// The rule utility library as edit rules and rule packages see it: the operations rules call, in slot order.
#pragma once

#include "common/unitTypes.h"
#include "rules/unitRuleTextTests.h"
#include "script/runtime/Variant.h"

#include <cstdint>
#include <string>

//! What an edit rule may ask of the program: text tests, conversions, lookups and questions about other
//! records. Packages call these through their slots, so the order and the signatures must not change.
class TRuleUtilityFunctionsAbstract {
public:
    TRuleUtilityFunctionsAbstract() = default;
    virtual ~TRuleUtilityFunctionsAbstract();
    TRuleUtilityFunctionsAbstract(const TRuleUtilityFunctionsAbstract&) = delete;
    TRuleUtilityFunctionsAbstract& operator=(const TRuleUtilityFunctionsAbstract&) = delete;

    //! Whether a caller may make the shared text tests and whole-number readings (RuleText) itself instead
    //! of calling them: the library logs its calls to a log whose open flag it gave, and that log is closed.
    bool CallsMadeInPlace() const noexcept { return FCallLogOpen && !*FCallLogOpen; }

    //! Whether Value without surrounding blanks is empty.
    virtual bool IsBlank(std::string_view Value) = 0;
    //! Whether Value is blank or starts with its first non-blank character.
    virtual bool IsValueLeftJustifiedBlankFilled(std::string_view Value) = 0;
    //! Whether Value starts with a non-blank and has only "0" characters after its last non-zero part.
    virtual bool IsValueLeftJustifiedZeroFilled(std::string_view Value) = 0;
    //! Whether Value ends with a non-blank and has only "0" characters before its first non-zero part.
    virtual bool IsValueRightJustifiedZeroFilled(std::string_view Value) = 0;
    //! Whether Value converts to a real number.
    virtual bool IsFloat(std::string_view Value) = 0;
    //! Whether the trimmed Value converts to a 32-bit integer.
    virtual bool IsInteger(std::string_view Value) = 0;
    //! Whether the trimmed Value is a 32-bit integer of 0 or more.
    virtual bool IsPositiveInteger(std::string_view Value) = 0;
    //! Whether the trimmed Value is a 32-bit integer above 0.
    virtual bool IsPositiveIntegerNotZero(std::string_view Value) = 0;
    //! Whether the trimmed Value is a real number of 0 or more.
    virtual bool IsPositiveFloat(std::string_view Value) = 0;
    //! Whether the trimmed Value is a real number above 0.
    virtual bool IsPositiveFloatNotZero(std::string_view Value) = 0;
    //! Whether the lookup table LookupTable has a row whose column LookupField holds the trimmed Value.
    virtual bool IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                                 const std::string& LookupField) = 0;
    //! IsValueInLookup with a row in force at DateValue (read with DateFormat) under CheckType.
    virtual bool IsValueInLookupAndCheckDateActive(const std::string& Value, const std::string& LookupTable,
                                                   const std::string& LookupField,
                                                   const std::string& DateValue,
                                                   const std::string& DateFormat,
                                                   TDateActiveCheckType CheckType) = 0;
    //! IsValueInLookup with a row in force during StartDateValue..EndDateValue under CheckType.
    virtual bool
    IsValueInLookupAndCheckDateRangeActive(const std::string& Value, const std::string& LookupTable,
                                           const std::string& LookupField, const std::string& StartDateValue,
                                           const std::string& EndDateValue, const std::string& DateFormat,
                                           TDateActiveCheckType CheckType) = 0;
    //! The date-time Value gives under Format; raises EConvertError when it does not match.
    virtual double StringToDate(const std::string& Value, const std::string& Format) = 0;
    //! The 32-bit integer of the trimmed Value; raises EConvertError when it is none.
    virtual std::int32_t StringToInt(std::string_view Value) = 0;
    //! The 32-bit integer of the trimmed Value, or Default.
    virtual std::int32_t StringToIntDefault(std::string_view Value, std::int32_t Default) = 0;
    //! The 64-bit integer of the trimmed Value; raises EConvertError when it is none.
    virtual std::int64_t StringToInt64(std::string_view Value) = 0;
    //! The 64-bit integer of the trimmed Value, or Default.
    virtual std::int64_t StringToInt64Default(std::string_view Value, std::int64_t Default) = 0;
    //! The real number of the trimmed Value; raises EConvertError when it is none.
    virtual double StringToFloat(std::string_view Value) = 0;
    //! The real number of the trimmed Value, or Default.
    virtual double StringToFloatDefault(std::string_view Value, double Default) = 0;
    //! Whether Value matches the format string Format.
    virtual bool IsFormatted(const std::string& Value, const std::string& Format) = 0;
    //! The whole days between two dates read with Format, never negative, 1 for the same day.
    virtual std::int32_t CalculateLOS(const std::string& FirstDate, const std::string& SecondDate,
                                      const std::string& Format) = 0;
    //! The columns ResultFields of the lookup row whose column KeyField holds the trimmed Value; Null when
    //! none; the empty text without the table.
    virtual Variant GetValueFromLookup(const std::string& Value, const std::string& LookupTable,
                                       const std::string& KeyField, const std::string& ResultFields) = 0;
    //! GetValueFromLookup of the first row of that key in force at DateValue under CheckType.
    virtual Variant
    GetValueFromLookupAndCheckDateActive(const std::string& Value, const std::string& LookupTable,
                                         const std::string& KeyField, const std::string& ResultFields,
                                         const std::string& DateValue, const std::string& DateFormat,
                                         TDateActiveCheckType CheckType) = 0;
    //! An array of the result columns of every row of that key in force during the range; Null when none.
    virtual Variant GetValueFromLookupAndCheckDateRangeActive(
        const std::string& Value, const std::string& LookupTable, const std::string& KeyField,
        const std::string& ResultFields, const std::string& StartDateValue, const std::string& EndDateValue,
        const std::string& DateFormat, TDateActiveCheckType CheckType) = 0;
    //! The sum of the fields SummaryFields over the records of RecordType with the key KeyValues.
    virtual Variant CalcSummary(const std::string& RecordType, const std::string& SummaryFields,
                                const std::string& KeyValues) = 0;
    //! The number of records of RecordType; 0 when the file has none.
    virtual std::int32_t CalcRecordCount(const std::string& RecordType) = 0;
    //! Whether a record of RecordType has trimmed KeyFields equal to Values.
    virtual bool IsTrimedValueInDataset(const std::string& RecordType, const std::string& KeyFields,
                                        const std::string& Values) = 0;
    //! The texts of ResultFields of the first record of RecordType whose trimmed KeyFields equal Values,
    //! joined by ","; False when none or empty.
    virtual Variant GetTrimedValueFromDataset(const std::string& RecordType, const std::string& KeyFields,
                                              const std::string& Values, const std::string& ResultFields) = 0;
    //! Whether a record of RecordType has KeyFields equal to KeyValue.
    virtual bool IsValueInDataset(const std::string& RecordType, const std::string& KeyFields,
                                  const std::string& KeyValue, const std::string& ResultFields) = 0;
    //! ResultFields of the first record of RecordType whose KeyFields equal KeyValue; Null when none, False
    //! when the file has no such record type.
    virtual Variant GetValueFromDataset(const std::string& RecordType, const std::string& KeyFields,
                                        const std::string& KeyValue, const std::string& ResultFields) = 0;
    //! The number of records of RecordType whose Fields hold Values.
    virtual std::int32_t GetCountFromDataset(const std::string& RecordType, const std::string& Fields,
                                             const std::string& Values) = 0;
    //! Whether Value equals an item of the comma text List, ignoring case.
    virtual bool IsValueInList(const std::string& Value, const std::string& List) = 0;
    //! Whether the first index of RecordType holds the key KeyValues.
    virtual bool DoesRecordExist(const std::string& RecordType, const std::string& KeyValues) = 0;
    //! The number of records of RecordType; 0 when the file has none.
    virtual std::int32_t GetDatasetCount(const std::string& RecordType) = 0;
    //! The text of FieldName in the first record of RecordType; '' when the file has none.
    virtual std::string GetValueFromFirstRecInDataset(const std::string& RecordType,
                                                      const std::string& FieldName) = 0;
    //! IsValueInLookup asked from one place Site of a compiled rule: an address that stands for that place
    //! while the package is loaded. The library may keep the table and column it found for Site and answer
    //! from them while its calls are not logged.
    virtual bool IsValueInLookupAt(const void* Site, std::string_view Value, const std::string& LookupTable,
                                   const std::string& LookupField) = 0;

protected:
    //! Open: the open flag of the log the library writes its calls to, read at every call made in place
    //! (null: every call goes to the library).
    void SetCallLogOpenFlag(const bool* Open) noexcept { FCallLogOpen = Open; }

private:
    const bool* FCallLogOpen = nullptr;
};

//! The calls compiled rules make with a text and whole numbers: made in place with the library's own
//! tests while its calls are not logged, else through the library, which logs them.
namespace RuleCalls {
inline bool IsBlank(TRuleUtilityFunctionsAbstract* Lib, std::string_view Value) {
    return Lib->CallsMadeInPlace() ? RuleText::IsBlank(Value) : Lib->IsBlank(Value);
}
inline bool IsInteger(TRuleUtilityFunctionsAbstract* Lib, std::string_view Value) {
    std::int32_t Number = 0;
    return Lib->CallsMadeInPlace() ? RuleText::ParseInt32(Value, Number) : Lib->IsInteger(Value);
}
inline bool IsPositiveInteger(TRuleUtilityFunctionsAbstract* Lib, std::string_view Value) {
    std::int32_t Number = 0;
    return Lib->CallsMadeInPlace() ? RuleText::ParseInt32(Value, Number) && Number >= 0
                                   : Lib->IsPositiveInteger(Value);
}
inline bool IsPositiveIntegerNotZero(TRuleUtilityFunctionsAbstract* Lib, std::string_view Value) {
    std::int32_t Number = 0;
    return Lib->CallsMadeInPlace() ? RuleText::ParseInt32(Value, Number) && Number > 0
                                   : Lib->IsPositiveIntegerNotZero(Value);
}
//! A text that is no whole number goes to the library, which raises its error.
inline std::int32_t StringToInt(TRuleUtilityFunctionsAbstract* Lib, std::string_view Value) {
    std::int32_t Number = 0;
    return Lib->CallsMadeInPlace() && RuleText::ParseInt32(Value, Number) ? Number : Lib->StringToInt(Value);
}
inline std::int32_t StringToIntDefault(TRuleUtilityFunctionsAbstract* Lib, std::string_view Value,
                                       std::int32_t Default) {
    if (!Lib->CallsMadeInPlace())
        return Lib->StringToIntDefault(Value, Default);
    std::int32_t Number = 0;
    return RuleText::ParseInt32(Value, Number) ? Number : Default;
}
//! Site: an address of its own for each place of a call in the rule's code (RULE_CALL_SITE).
inline bool IsValueInLookup(TRuleUtilityFunctionsAbstract* Lib, std::string_view Value,
                            const std::string& LookupTable, const std::string& LookupField,
                            const void* Site) {
    return Lib->IsValueInLookupAt(Site, Value, LookupTable, LookupField);
}
} // namespace RuleCalls

//! An address that stands for the place in the code where it is written, the same at every pass.
#define RULE_CALL_SITE                                                                                       \
    ([]() noexcept -> const void* {                                                                          \
        static const char Site = 0;                                                                          \
        return &Site;                                                                                        \
    }())
