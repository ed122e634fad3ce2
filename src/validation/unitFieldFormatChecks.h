// The built-in checks of one field value against its field spec ("Vdx1" to "Vdx7") and their rule text.
#pragma once

#include "validation/unitFormatStringValidator.h"

#include <cstdint>
#include <string>
#include <string_view>

class TLookupTable;
class TRawDataCollection;
class TRawFieldSpec;

//! Where the built-in checks report a finding: the validate log of the run.
class TFieldCheckLog {
public:
    virtual ~TFieldCheckLog() = default;
    //! Records a finding with error code Code against the current record and field.
    virtual void LogException(const std::string& Code) = 0;
};

//! What the lookups of a run resolved a field's lookup to on its first ask, kept with the field's plan so
//! that later asks go straight to the table's column.
struct TFieldLookup {
    //! The lookups that resolved it (their Serial); 0 before the first ask.
    std::uint64_t Serial = 0;
    //! The table; null when every ask goes by the table's name (no table, or a name that depends on the
    //! record).
    TLookupTable* Table = nullptr;
    //! The column's slot in Table.
    int Column = -1;
};

//! How the built-in checks ask the lookup tables: the rule utility library of the run.
class TFieldCheckLookups {
public:
    virtual ~TFieldCheckLookups() = default;
    //! Whether the lookup table LookupTable has a row whose column LookupField holds Value (already trimmed);
    //! false when the table does not exist.
    virtual bool IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                                 const std::string& LookupField) = 0;
    //! IsValueInLookup for one field, whose Resolved keeps what an earlier ask of these lookups found: the
    //! same answer, reports and errors.
    virtual bool IsValueInFieldLookup(std::string_view Value, const std::string& LookupTable,
                                      const std::string& LookupField, TFieldLookup& Resolved) {
        (void)Resolved;
        return IsValueInLookup(Value, LookupTable, LookupField);
    }
    //! Whether some lookup table of this run, this one included, was not found.
    virtual bool GetLookupTableNotFound() const = 0;
};

//! "Mandatory field is blank".
inline constexpr const char* cstrVDX_MANDATORY = "Vdx1";
//! "Numeric data expected".
inline constexpr const char* cstrVDX_NUMERIC = "Vdx2";
//! "Format string mismatch".
inline constexpr const char* cstrVDX_FORMAT = "Vdx3";
//! "Incorrect field justification".
inline constexpr const char* cstrVDX_JUSTIFICATION = "Vdx4";
//! "Value out of range".
inline constexpr const char* cstrVDX_LOOKUP = "Vdx5";
//! "Lookup file not found".
inline constexpr const char* cstrVDX_LOOKUP_NOT_FOUND = "Vdx6";
//! "Negative value not allowed".
inline constexpr const char* cstrVDX_NEGATIVE = "Vdx7";

//! One step of a field's built-in check plan, run in this order after the blank test.
enum class TFieldCheckStep : unsigned char {
    Format,        //!< the value matches the field's format string
    Numeric,       //!< the value is a number
    Negative,      //!< the number is not negative
    Lookup,        //!< the value is in the field's lookup table
    LeftJustified, //!< the value does not start with a blank ("Vdx4", not a failure)
    RightJustified //!< the value does not end with a blank ("Vdx4", not a failure)
};

//! The built-in checks of one field decided once per run: its steps in order and the parsed format.
struct TFieldCheckPlan {
    //! The field the plan was made for (not owned).
    const TRawFieldSpec* FieldSpec = nullptr;
    //! The field's format string parsed once; null when it has none.
    const TFormatStringValidator* Format = nullptr;
    //! The steps after the blank test, in the order of the built-in check.
    TFieldCheckStep Steps[6] = {};
    //! The number of steps used.
    unsigned char StepCount = 0;
    //! A blank value is a finding.
    bool Mandatory = false;
    //! The plan cannot answer as the general check does (its format does not parse): use CheckField.
    bool General = false;
    //! The field's lookup as resolved by the lookups that answered it last.
    mutable TFieldLookup Lookup;
};

//! Runs the built-in checks of field values and lists them as rule text; keeps the parsed format strings.
class TFieldFormatChecks {
public:
    //! Checks for the fields of Collection (may be null: the checks do not depend on it).
    explicit TFieldFormatChecks(const TRawDataCollection* Collection = nullptr) : FCollection(Collection) {}

    //! Checks Value (the field's text as read, blanks kept) against FieldSpec, logging each failure to
    //! ValidateLog; false when a check other than justification failed. Raises EFormatStringError when the
    //! field's FORMAT does not parse.
    bool CheckField(const TRawFieldSpec& FieldSpec, std::string_view Value, TFieldCheckLog& ValidateLog,
                    TFieldCheckLookups& UtilsLibrary);
    //! The check plan of FieldSpec (not owned; it must outlive the plan). A format that does not parse makes
    //! a general plan, so that CheckField raises its error for every value as before.
    TFieldCheckPlan MakePlan(const TRawFieldSpec& FieldSpec);
    //! CheckField by a plan that is not general: the same findings in the same order, with the lookup asked
    //! through UtilsLibrary at the moment of its step. No allocation for a value that passes.
    static bool CheckPlanned(const TFieldCheckPlan& Plan, std::string_view Value, TFieldCheckLog& ValidateLog,
                             TFieldCheckLookups& UtilsLibrary);
    //! The field's built-in checks written as rule text (lines end in CR LF); empty when it has none.
    static std::string GetScriptText(const TRawFieldSpec& FieldSpec);

    //! The parsed format strings, shared by every field with the same FORMAT.
    TFormatStringValidators& FormatValidators() noexcept { return FFormatValidators; }
    //! The collection given at creation; may be null.
    const TRawDataCollection* Collection() const noexcept { return FCollection; }

private:
    TFormatStringValidators FFormatValidators;
    const TRawDataCollection* FCollection;
};
