// The built-in checks of one field value against its field spec ("Vdx1" to "Vdx7") and their rule text.
#pragma once

#include "validation/unitFormatStringValidator.h"

#include <string>
#include <string_view>

class TRawDataCollection;
class TRawFieldSpec;

//! Where the built-in checks report a finding: the validate log of the run.
class TFieldCheckLog {
public:
    virtual ~TFieldCheckLog() = default;
    //! Records a finding with error code Code against the current record and field.
    virtual void LogException(const std::string& Code) = 0;
};

//! How the built-in checks ask the lookup tables: the rule utility library of the run.
class TFieldCheckLookups {
public:
    virtual ~TFieldCheckLookups() = default;
    //! Whether the lookup table LookupTable has a row whose column LookupField holds Value (already trimmed);
    //! false when the table does not exist.
    virtual bool IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                                 const std::string& LookupField) = 0;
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
