#include "validation/unitFieldFormatChecks.h"

#include "metadata/unitRawDataSpecs.h"
#include "script/runtime/Variant.h"

namespace {

//! Value without leading and trailing characters of code 32 or less.
std::string_view Trimmed(std::string_view Value) noexcept {
    while (!Value.empty() && static_cast<unsigned char>(Value.front()) <= ' ')
        Value.remove_prefix(1);
    while (!Value.empty() && static_cast<unsigned char>(Value.back()) <= ' ')
        Value.remove_suffix(1);
    return Value;
}

const char* const cstrCRLF = "\r\n";

} // namespace

bool TFieldFormatChecks::CheckField(const TRawFieldSpec& FieldSpec, std::string_view Value,
                                    TFieldCheckLog& ValidateLog, TFieldCheckLookups& UtilsLibrary) {
    // A field with a code of its own reports it for every failure but justification.
    auto Report = [&](const char* BuiltInCode) {
        if (FieldSpec.ExceptionCodeForFailedFormat.empty())
            ValidateLog.LogException(BuiltInCode);
        else
            ValidateLog.LogException(FieldSpec.ExceptionCodeForFailedFormat);
    };

    const std::string_view T = Trimmed(Value);
    if (T.empty()) {
        if (!FieldSpec.Mandatory)
            return true;
        Report(cstrVDX_MANDATORY);
        return false;
    }
    if (!FieldSpec.Format.empty() && !FFormatValidators.GetValidator(FieldSpec.Format).Validate(T)) {
        Report(cstrVDX_FORMAT);
        return false;
    }
    if (FieldSpec.DataType == fdtNumeric) {
        double Number;
        if (!TryTextToDouble(Value, Number)) {
            Report(cstrVDX_NUMERIC);
            return false;
        }
        if (!FieldSpec.NegativesAllowed && Number < 0) {
            Report(cstrVDX_NEGATIVE);
            return false;
        }
    }
    if (!FieldSpec.LookupTable.empty() &&
        !UtilsLibrary.IsValueInLookup(T, FieldSpec.LookupTable, FieldSpec.LookupField)) {
        Report(UtilsLibrary.GetLookupTableNotFound() ? cstrVDX_LOOKUP_NOT_FOUND : cstrVDX_LOOKUP);
        return false;
    }
    if ((FieldSpec.Justification == fjRight && Value.back() == ' ') ||
        (FieldSpec.Justification == fjLeft && Value.front() == ' '))
        ValidateLog.LogException(cstrVDX_JUSTIFICATION);
    return true;
}

std::string TFieldFormatChecks::GetScriptText(const TRawFieldSpec& FieldSpec) {
    struct TCheck {
        std::string Condition;   // the condition as the single statement writes it
        const char* Code;        // the built-in code
        const char* Description; // its description
    };
    std::vector<TCheck> Checks;
    const bool Numeric = FieldSpec.DataType == fdtNumeric;
    if (FieldSpec.Mandatory)
        Checks.push_back({"IsBlank", cstrVDX_MANDATORY, "Mandatory field is blank"});
    if (!FieldSpec.Format.empty())
        Checks.push_back(
            {"NOT IsFormatted('" + FieldSpec.Format + "')", cstrVDX_FORMAT, "Format string mismatch"});
    if (Numeric)
        Checks.push_back({"NOT IsNumeric", cstrVDX_NUMERIC, "Numeric data expected"});
    if (Numeric && !FieldSpec.NegativesAllowed)
        Checks.push_back({"IsNegative", cstrVDX_NEGATIVE, "Negative value not allowed"});
    if (!FieldSpec.LookupTable.empty())
        Checks.push_back(
            {"NOT InLookup('" + FieldSpec.LookupTable + "')", cstrVDX_LOOKUP, "Value out of range"});
    if (FieldSpec.Justification == fjLeft)
        Checks.push_back({"NOT IsLeftJustified", cstrVDX_JUSTIFICATION, "Incorrect field justification"});
    if (FieldSpec.Justification == fjRight)
        Checks.push_back({"NOT IsRightJustified", cstrVDX_JUSTIFICATION, "Incorrect field justification"});

    std::string Text;
    if (!FieldSpec.ExceptionCodeForFailedFormat.empty()) {
        if (Checks.empty())
            return Text;
        for (std::size_t I = 0; I < Checks.size(); ++I) {
            Text += I == 0 ? "If " : std::string(" OR") + cstrCRLF + "  ";
            Text += Checks[I].Condition;
        }
        Text += std::string(" Then") + cstrCRLF + "  LogException('" +
                FieldSpec.ExceptionCodeForFailedFormat + "');";
        return Text;
    }
    for (std::size_t I = 0; I < Checks.size(); ++I) {
        if (I > 0)
            Text += cstrCRLF;
        Text += "If " + Checks[I].Condition + " Then" + cstrCRLF + "  LogException('" + Checks[I].Code +
                "','" + Checks[I].Description + "');";
    }
    return Text;
}
