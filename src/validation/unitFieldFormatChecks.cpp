/*
 * Checks one field's text against its definition (mandatory, format string, numeric, sign, lookup
 * table, justification) and logs a code for the first failure. CheckField reads each rule from the
 * field spec on every call. MakePlan turns the same rules into an ordered step list once, and
 * CheckPlanned runs that list, with a fast digits-only path ahead of number parsing. GetScriptText
 * writes the same rules as script statements.
 */
#include "validation/unitFieldFormatChecks.h"

#include "metadata/unitRawDataSpecs.h"
#include "script/runtime/Variant.h"

#include <cstdint>
#include <cstring>

namespace {

//! Value without leading and trailing characters of code 32 or less.
std::string_view Trimmed(std::string_view Value) noexcept {
    // Spaces, the usual padding, are passed over eight at a time.
    constexpr std::uint64_t Spaces = 0x2020202020202020ULL;
    const char* First = Value.data();
    const char* Last = First + Value.size();
    std::uint64_t Word;
    // memcpy reads a word with no alignment requirement. Whole words of eight spaces go first; the
    // byte loop then strips the rest, tabs and line ends included. Example: "  12\t" becomes "12".
    while (Last - First >= 8 && (std::memcpy(&Word, First, 8), Word == Spaces))
        First += 8;
    while (First < Last && static_cast<unsigned char>(*First) <= ' ')
        ++First;
    // The back is trimmed the same way, but never past First, so an all-blank value gives an empty
    // view at its end.
    while (Last - First >= 8 && (std::memcpy(&Word, Last - 8, 8), Word == Spaces))
        Last -= 8;
    while (Last > First && static_cast<unsigned char>(Last[-1]) <= ' ')
        --Last;
    return std::string_view(First, static_cast<std::size_t>(Last - First));
}

const char* const cstrCRLF = "\r\n";

//! Whether Value is, apart from blanks (code 32) around it, the digits Trimmed: a number that TryTextToDouble
//! reads and that is not negative, known without reading it.
bool IsPlainDigits(std::string_view Value, std::string_view Trimmed) noexcept {
    // Hundreds of digits could overflow a double; TryTextToDouble decides those.
    if (Trimmed.size() > 300)
        return false;
    // Eight characters at a time: a word of digits has no byte below '0' and none above '9'. The last word
    // ends with Trimmed, the characters before Trimmed in it counting as '0'.
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t High = 0x8080808080808080ULL;
    constexpr std::uint64_t Zeros = Ones * '0';
    auto AllDigits = [](std::uint64_t Word) {
        // The first part sets a byte's high bit when the byte is below '0'. The second sets it
        // when the byte is above '9' (adding 70 carries '9'+1 to 128) or already has it. Any high
        // bit left means a non-digit.
        return ((((Word - Zeros) & ~Word) | ((Word + Ones * (127 - '9')) | Word)) & High) == 0;
    };
    const char* P = Trimmed.data();
    std::size_t N = Trimmed.size();
    std::uint64_t Word;
    for (; N >= 8; P += 8, N -= 8)
        if (std::memcpy(&Word, P, 8), !AllDigits(Word))
            return false;
    if (N > 0) {
        // The word ending at Trimmed's end starts inside Value only when at least eight characters
        // of Value reach that end; otherwise the remaining characters are tested one at a time.
        if (static_cast<std::size_t>(P + N - Value.data()) >= 8) {
            std::memcpy(&Word, P + N - 8, 8);
            // Keeps the top N bytes of the word and puts '0' in the rest. Example: N=3 shifts by
            // 40 bits, keeping three bytes.
            const std::uint64_t Mine = ~std::uint64_t{0} << (8 * (8 - N));
            if (!AllDigits((Word & Mine) | (Zeros & ~Mine)))
                return false;
        } else {
            for (; N > 0; ++P, --N)
                if (*P < '0' || *P > '9')
                    return false;
        }
    }
    // Trimmed drops any code up to 32, but only real spaces may surround the digits here. A tab
    // makes the answer false, so TryTextToDouble decides that value.
    const std::size_t Before = static_cast<std::size_t>(Trimmed.data() - Value.data());
    for (std::size_t I = 0; I < Before; ++I)
        if (Value[I] != ' ')
            return false;
    for (std::size_t I = Before + Trimmed.size(); I < Value.size(); ++I)
        if (Value[I] != ' ')
            return false;
    return true;
}

// A field with a code of its own reports it for every failure but justification.
void ReportFailure(const TRawFieldSpec& FieldSpec, TFieldCheckLog& ValidateLog, const char* BuiltInCode) {
    // Justification does not pass through here, so it always logs its built-in code.
    if (FieldSpec.ExceptionCodeForFailedFormat.empty())
        ValidateLog.LogException(BuiltInCode);
    else
        ValidateLog.LogException(FieldSpec.ExceptionCodeForFailedFormat);
}

} // namespace

bool TFieldFormatChecks::CheckField(const TRawFieldSpec& FieldSpec, std::string_view Value,
                                    TFieldCheckLog& ValidateLog, TFieldCheckLookups& UtilsLibrary) {
    auto Report = [&](const char* BuiltInCode) { ReportFailure(FieldSpec, ValidateLog, BuiltInCode); };

    const std::string_view T = Trimmed(Value);
    // A blank value passes or fails on Mandatory alone; no other rule is tried.
    if (T.empty()) {
        if (!FieldSpec.Mandatory)
            return true;
        Report(cstrVDX_MANDATORY);
        return false;
    }
    // The format is checked on the trimmed text, while numbers are parsed from the untrimmed
    // Value.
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
        // The two lookup codes tell a missing table apart from a value absent from a table that
        // exists.
        Report(UtilsLibrary.GetLookupTableNotFound() ? cstrVDX_LOOKUP_NOT_FOUND : cstrVDX_LOOKUP);
        return false;
    }
    // T is not empty here, so Value has at least one character and back() and front() are valid. A
    // justification problem is logged but the field still passes.
    if ((FieldSpec.Justification == fjRight && Value.back() == ' ') ||
        (FieldSpec.Justification == fjLeft && Value.front() == ' '))
        ValidateLog.LogException(cstrVDX_JUSTIFICATION);
    return true;
}

TFieldCheckPlan TFieldFormatChecks::MakePlan(const TRawFieldSpec& FieldSpec) {
    TFieldCheckPlan Plan;
    Plan.FieldSpec = &FieldSpec;
    Plan.Mandatory = FieldSpec.Mandatory;
    // Steps are added in CheckField's order. At most five fit: format, numeric, negative, lookup
    // and one justification.
    auto Add = [&Plan](TFieldCheckStep Step) { Plan.Steps[Plan.StepCount++] = Step; };
    if (!FieldSpec.Format.empty()) {
        try {
            // A format string that cannot be compiled marks the plan General, but the Format step
            // is still added.
            Plan.Format = &FFormatValidators.GetValidator(FieldSpec.Format);
        } catch (const EFormatStringError&) {
            Plan.General = true;
        }
        Add(TFieldCheckStep::Format);
    }
    if (FieldSpec.DataType == fdtNumeric) {
        Add(TFieldCheckStep::Numeric);
        // Negative is only ever added right after Numeric, so Number has been set by the time it
        // runs.
        if (!FieldSpec.NegativesAllowed)
            Add(TFieldCheckStep::Negative);
    }
    if (!FieldSpec.LookupTable.empty())
        Add(TFieldCheckStep::Lookup);
    if (FieldSpec.Justification == fjRight)
        Add(TFieldCheckStep::RightJustified);
    else if (FieldSpec.Justification == fjLeft)
        Add(TFieldCheckStep::LeftJustified);
    return Plan;
}

// Mirrors CheckField step by step; the plan holds what CheckField decides from the field's definition on
// every call.
bool TFieldFormatChecks::CheckPlanned(const TFieldCheckPlan& Plan, std::string_view Value,
                                      TFieldCheckLog& ValidateLog, TFieldCheckLookups& UtilsLibrary) {
    const TRawFieldSpec& FieldSpec = *Plan.FieldSpec;
    auto Report = [&](const char* BuiltInCode) { ReportFailure(FieldSpec, ValidateLog, BuiltInCode); };

    const std::string_view T = Trimmed(Value);
    if (T.empty()) {
        if (!Plan.Mandatory)
            return true;
        Report(cstrVDX_MANDATORY);
        return false;
    }
    // Number starts at 0, so a Negative step with no parse before it never fails.
    double Number = 0;
    for (unsigned char I = 0; I < Plan.StepCount; ++I)
        switch (Plan.Steps[I]) {
        case TFieldCheckStep::Format:
            if (!Plan.Format->Validate(T)) {
                Report(cstrVDX_FORMAT);
                return false;
            }
            break;
        case TFieldCheckStep::Numeric:
            // A plain run of digits cannot be negative, so 0 stands in for its value and parsing
            // is skipped. Example: " 0042 " passes both Numeric and Negative.
            if (IsPlainDigits(Value, T)) {
                Number = 0;
                break;
            }
            if (!TryTextToDouble(Value, Number)) {
                Report(cstrVDX_NUMERIC);
                return false;
            }
            break;
        case TFieldCheckStep::Negative:
            if (Number < 0) {
                Report(cstrVDX_NEGATIVE);
                return false;
            }
            break;
        case TFieldCheckStep::Lookup:
            // The lookup uses Plan.Lookup next to the table and field names.
            if (!UtilsLibrary.IsValueInFieldLookup(T, FieldSpec.LookupTable, FieldSpec.LookupField,
                                                   Plan.Lookup)) {
                Report(UtilsLibrary.GetLookupTableNotFound() ? cstrVDX_LOOKUP_NOT_FOUND : cstrVDX_LOOKUP);
                return false;
            }
            break;
        // Only reached when the trimmed text is non-empty, so Value is not empty.
        case TFieldCheckStep::RightJustified:
            if (Value.back() == ' ')
                ValidateLog.LogException(cstrVDX_JUSTIFICATION);
            break;
        case TFieldCheckStep::LeftJustified:
            if (Value.front() == ' ')
                ValidateLog.LogException(cstrVDX_JUSTIFICATION);
            break;
        }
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
    // With a field code of its own, all conditions join with OR into a single If that logs that
    // code. With no conditions the text is empty. Example: Mandatory and Numeric with code X1 give
    // "If IsBlank OR", "  NOT IsNumeric Then", "  LogException('X1');".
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
    // Otherwise each check becomes its own If that logs its built-in code and description,
    // separated by CRLF.
    for (std::size_t I = 0; I < Checks.size(); ++I) {
        if (I > 0)
            Text += cstrCRLF;
        Text += "If " + Checks[I].Condition + " Then" + cstrCRLF + "  LogException('" + Checks[I].Code +
                "','" + Checks[I].Description + "');";
    }
    return Text;
}
