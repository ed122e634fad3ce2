/*
 * Generates the C++ text of two kinds of units from a data collection's record specs.
 * GenerateRecordTypesUnit emits one fixed-width char struct per record type and, for each type
 * whose identification rule translates, a function telling whether a text line is of that type.
 * GenerateMappingUnit emits a MapFile loop and one Map function per destination type; each line is
 * matched against the source collection's identification functions, copied into the source struct,
 * mapped and written in the destination's width. Both generators name types, variables and
 * functions through the same ConversionIdentifier-based helpers, so a mapping unit compiles only
 * against record-type units generated with this same scheme. GeneratedUnitsFolder picks a writable
 * output folder and WriteGeneratedUnit saves both texts of a unit there.
 */
#include "devtools/unitConversionUnits.h"

#include "common/Exceptions.h"
#include "common/unitTextUtils.h"
#include "devtools/unitIDRulesPackageBuilder.h"
#include "foundation/unitFilesAndFolders.h"
#include "metadata/unitRawDataCollections.h"
#include "metadata/unitRawDataSpecs.h"
#include "script/ScriptEmitter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {
// ConversionIdentifier appends "_" to any identifier equal to one of these words; the comparison
// is exact and case-sensitive, and the list also holds "final", "override", "import", "module" and
// "main".
const std::array<const char*, 97> cCPP_KEYWORDS = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",      "final",     "override",   "import",    "module",   "main"};

// The newer and the older names of the medical benefit fields.
struct TMappingRecord {
    const char* Newer;
    const char* Older;
};
// Consulted only when mapping BrelmFD0607 into BrelmFD0203: SourceName turns a destination's Older
// name into the Newer one to look up in the source, TargetName turns a source's Newer name back
// into Older when reporting unmatched source fields; both compare with SameText.
const std::array<TMappingRecord, 17> cMAPPING_RECORDS = {{{"MBSCharges", "CMBSCharges"},
                                                          {"PrincipalMBSItem", "PrincipalCMBSItem"},
                                                          {"PrincipalMBSItemDate", "PrincipalCMBSItemDate"},
                                                          {"SecondaryMBSItem", "SecondaryCMBSItem"},
                                                          {"SecondaryMBSItem2", "SecondaryCMBSItem2"},
                                                          {"SecondaryMBSItem3", "SecondaryCMBSItem3"},
                                                          {"SecondaryMBSItem4", "SecondaryCMBSItem4"},
                                                          {"SecondaryMBSItem5", "SecondaryCMBSItem5"},
                                                          {"SecondaryMBSItem6", "SecondaryCMBSItem6"},
                                                          {"SecondaryMBSItem7", "SecondaryCMBSItem7"},
                                                          {"SecondaryMBSItem8", "SecondaryCMBSItem8"},
                                                          {"SecondaryMBSItem9", "SecondaryCMBSItem9"},
                                                          {"MBSItem", "CMBSItem"},
                                                          {"MBSCharge", "CMBSCharge"},
                                                          {"MBSBenefit", "CMBSBenefit"},
                                                          {"MBSDate", "CMBSDate"},
                                                          {"MBSFee", "CMBSFee"}}};
// The collections of the older layout (amounts in whole dollars) and of the newer one (with cents).
const std::array<const char*, 3> cOLDER_LAYOUT = {"BrelmFD0203", "BrelmHF0203", "Mondrel0203"};
// These codes are matched by IsOneOf with exact, case-sensitive comparison, unlike the SameText
// test that decides renaming.
const std::array<const char*, 3> cNEWER_LAYOUT = {"BrelmFD0607", "BrelmHF0607", "Mondrel0607"};

// Uppercases byte by byte through unsigned char, so toupper never receives a negative value; it
// makes the field-name set and the CHARGE/BENEFIT search ignore case.
std::string Upper(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return Text;
}

bool IsOneOf(const std::string& Code, const std::array<const char*, 3>& Codes) {
    return std::any_of(Codes.begin(), Codes.end(), [&Code](const char* Each) { return Code == Each; });
}

// One line of text as a "//" comment line ("//" alone for an empty one).
std::string Comment(const std::string& Text) {
    return Text.empty() ? "//\n" : "// " + Text + "\n";
}

// The record types of Collection, parents before their children.
std::vector<const TRawRecordSpec*> RecordTypes(const TRawDataCollection& Collection) {
    // GenerateMappingUnit calls this for the collection it maps from as well, only so that a
    // collection without a loaded file format raises this Exception before any text is built.
    std::vector<const TRawRecordSpec*> Types;
    if (!Collection.RecordSpecs)
        throw Exception("The file format of " + Collection.Code + " is not loaded.");
    const TStringList All = Collection.RecordSpecs->GetAllRecordSpecsList();
    for (int i = 0; i < All.Count(); ++i)
        Types.push_back(All.Objects<TRawRecordSpec>(i));
    return Types;
}

// The C++ translation of a record type's identification rule, or why there is none.
struct TRuleUnit {
    std::optional<TIDRuleTranslation> Translation;
    std::string Reason;
};

// Exactly one of Translation and Reason is filled. A record type without rule lines yields a
// reason without calling the translator; a translation whose Function is empty counts as having no
// IdRule.
TRuleUnit TranslateRule(const TRawRecordSpec& Spec, const std::string& ClassName) {
    TRuleUnit Result;
    const std::vector<std::string>& Lines = Spec.RuleLines.Lines();
    if (Lines.empty()) {
        Result.Reason = "the record type has no identification rule";
        return Result;
    }
    try {
        // "R_" prefixes the translated members and ClassName qualifies their out-of-class
        // definitions, so the caller must emit the class under that same name.
        TIDRuleTranslation Translation = TranslateIDRule(Lines, "R_", ClassName);
        if (Translation.Function.empty())
            Result.Reason = "the rule has no function IdRule";
        else
            Result.Translation = std::move(Translation);
    } catch (const std::exception& Failure) {
        Result.Reason = Failure.what();
        // Line breaks in the message become blanks because the reason is written after "//" on a
        // single generated line, where a break would leave the rest outside the comment.
        std::replace(Result.Reason.begin(), Result.Reason.end(), '\n', ' ');
        std::replace(Result.Reason.begin(), Result.Reason.end(), '\r', ' ');
    }
    return Result;
}

// For code "BrelmFD0203" and spec "Header Rec" the type is "TBrelmFD0203_Header_Rec", the variable
// "BrelmFD0203_Header_Rec" and the function "BrelmFD0203_Header_Rec_IDRule".
std::string TypeName(const std::string& Code, const TRawRecordSpec& Spec) {
    return "T" + ConversionIdentifier(Code) + "_" + ConversionIdentifier(Spec.Name);
}

std::string VariableName(const std::string& Code, const TRawRecordSpec& Spec) {
    return ConversionIdentifier(Code) + "_" + ConversionIdentifier(Spec.Name);
}

std::string RuleFunctionName(const std::string& Code, const TRawRecordSpec& Spec) {
    return VariableName(Code, Spec) + "_IDRule";
}

// Gives the first field of Spec whose name equals Name under SameText, or nullptr when none does.
const TRawFieldSpec* FindFieldNoCase(const TRawRecordSpec& Spec, const std::string& Name) {
    for (const auto& Field : Spec.Fields)
        if (SameText(Field->Name, Name))
            return Field.get();
    return nullptr;
}
} // namespace

// Works per byte, not per character: every byte of 0x80 or above becomes "_", so a multibyte
// letter yields several underscores, and the range check keeps the result independent of the
// locale's isalnum. The digit prefix is applied before the keyword test. Examples: "2nd-Item"
// gives "_2nd_Item", "class" gives "class_", "" gives "_".
std::string ConversionIdentifier(const std::string& Name) {
    std::string Id;
    for (const char c : Name)
        Id += std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80 ? c : '_';
    if (Id.empty() || std::isdigit(static_cast<unsigned char>(Id.front())))
        Id.insert(0, 1, '_');
    if (std::find(cCPP_KEYWORDS.begin(), cCPP_KEYWORDS.end(), Id) != cCPP_KEYWORDS.end())
        Id += '_';
    return Id;
}

// Header and source are built side by side: the header gets a struct per record type, in the order
// RecordTypes gives, and a declaration for each translated rule, while the source gets the rule's
// text as comments and, when it translates, a private rule class plus the declared function.
// Nothing is written to disk here.
TGeneratedUnit GenerateRecordTypesUnit(const TRawDataCollection& Collection, const std::string& Date) {
    const std::vector<const TRawRecordSpec*> Types = RecordTypes(Collection);
    TGeneratedUnit Unit;
    Unit.HeaderName = "unit" + Collection.Code + "Records.h";
    Unit.SourceName = "unit" + Collection.Code + "Records.cpp";
    std::string& H = Unit.Header;
    H += Comment(Unit.HeaderName) + Comment("");
    H += Comment("Summary Description: Implements a set of hard coded record for ");
    H += Comment("type definitions for reading/writing " + Collection.Code + " - " + Collection.Description +
                 " data.") +
         Comment("");
    H += Comment("Initial Coding Date : " + Date + ", AUTO GENERATED CODE BY VALDRIX") + Comment("");
    H += Comment("Description: As above") + Comment("");
    H += Comment("Class Hierarchy:") + Comment("");
    H += Comment("How it works:") + Comment("");
    H += Comment("Use the ID rule functions to identify the record type for a source");
    H += Comment("text file line.") + Comment("");
    H += Comment("Usuage (eg):") + Comment("");
    H += Comment("This unit is typically used a part of a mapping program - mapping");
    H += Comment("from one data collection to another.") + Comment("");
    H += "#pragma once\n\n#include <string>\n\n";

    std::string& S = Unit.Source;
    S += Comment(Unit.SourceName) + Comment("") +
         Comment("The identification functions of the record types of " + Collection.Code + ".");
    S += "#include \"" + Unit.HeaderName +
         "\"\n\n#include \"script/runtime/ScriptRtl.h\"\n\n#include <stdexcept>\n"
         "#include <string>\n\n";
    for (const TRawRecordSpec* Spec : Types) {
        const std::string Type = TypeName(Collection.Code, *Spec);
        H += "struct " + Type + " {\n";
        // Width follows the same max(Size, 1) as the arrays, so fields of sizes 3, 0 and 5 become
        // char[3], char[1] and char[5] with Width 9; since char arrays need no padding the emitted
        // static_assert holds, and the generated MapFile's memcpy relies on that exact width.
        int Width = 0;
        for (const auto& Field : Spec->Fields) {
            H += "    char " + ConversionIdentifier(Field->Name) + "[" +
                 std::to_string(std::max(Field->Size, 1)) + "];\n";
            Width += std::max(Field->Size, 1);
        }
        H += "};\nstatic_assert(sizeof(" + Type + ") == " + std::to_string(Width) +
             ", \"the record type is as wide as its fields\");\n";
        const std::string Function = RuleFunctionName(Collection.Code, *Spec);
        const std::string Class = Type + "_Rule";
        // The rule class name is Type + "_Rule", matching the ClassName the translator used to
        // qualify its definitions.
        const TRuleUnit Rule = TranslateRule(*Spec, Class);
        // The header declares the function only for a translated rule, the same condition under
        // which the source defines it below.
        if (Rule.Translation)
            H += "bool " + Function + "(const std::string& strRecord);\n";
        H += "\n";
        const std::vector<std::string>& Lines = Spec->RuleLines.Lines();
        // A record type without rule lines leaves no trace in the source file.
        if (Lines.empty())
            continue;
        S += Comment("Identification rule of \"" + Spec->Name + "\":");
        for (const std::string& Line : Lines)
            S += Comment(Line);
        if (!Rule.Translation) {
            // An untranslated rule keeps its text as comments followed by a NOTE with the reason
            // and gets no function.
            S += "// NOTE - identification rule not translated: " + Rule.Reason + "\n\n";
            continue;
        }
        // Run wraps the line in a Variant, calls the translated function and returns its Boolean;
        // any other result type raises std::runtime_error naming the record type. The class sits
        // in an anonymous namespace, so each record unit's rule classes stay local to it.
        S += "namespace {\nclass " + Class +
             " {\npublic:\n"
             "    bool Run(const std::string& strRecord) {\n"
             "        const Variant Result = " +
             Rule.Translation->Function +
             "(Variant(strRecord));\n"
             "        if (!Result.IsBoolean())\n"
             "            throw std::runtime_error(" +
             CppStringLiteral("IdRule of " + Spec->Name + " did not return a Boolean") +
             ");\n"
             "        return Result.BooleanValue();\n"
             "    }\n\nprivate:\n" +
             Rule.Translation->Members + "};\n\n" + Rule.Translation->Definitions + "} // namespace\n\n";
        // Each call constructs a fresh rule object, so no member of the translated rule keeps a
        // value from one line to the next.
        S += "bool " + Function + "(const std::string& strRecord) {\n    " + Class +
             " Rule;\n    return Rule.Run(strRecord);\n}\n\n";
    }
    return Unit;
}

namespace {
// The helpers every mapping unit starts with.
const char* const cstrMAPPING_HELPERS = R"(namespace {
// The bytes of a record field.
template <std::size_t Size> std::string Text(const char (&Field)[Size]) {
    return std::string(Field, Size);
}

// Copies exactly the width of Dest from Value: a shorter numeric text is padded with "0" on the left, other text
// with blanks on the right; a longer text gives its first characters.
template <std::size_t Size> void CopyField(char (&Dest)[Size], const std::string& Value, bool Numeric) {
    std::string Field = Value.substr(0, Size);
    if (Field.size() < Size)
        Field = Numeric ? std::string(Size - Field.size(), '0') + Field : Field + std::string(Size - Field.size(), ' ');
    std::memcpy(Dest, Field.data(), Size);
}

// Value with every blank replaced by "0".
[[maybe_unused]] std::string ReplaceSpaces(std::string Value) {
    std::replace(Value.begin(), Value.end(), ' ', '0');
    return Value;
}

// The last Count characters of Value (all of it when it is shorter).
[[maybe_unused]] std::string LastChars(const std::string& Value, std::size_t Count) {
    return Value.size() > Count ? Value.substr(Value.size() - Count) : Value;
}

// Value without its last Count characters.
[[maybe_unused]] std::string DropLast(const std::string& Value, std::size_t Count) {
    return Value.substr(0, Value.size() > Count ? Value.size() - Count : 0);
}

// Value read as a decimal number with "." (blanks around it allowed); false when it is not one.
bool TryToDouble(const std::string& Value, double& Number) {
    const auto First = Value.find_first_not_of(' ');
    if (First == std::string::npos)
        return false;
    const auto Last = Value.find_last_not_of(' ');
    const char* Begin = Value.data() + First;
    const char* End = Value.data() + Last + 1;
    if (*Begin == '+')
        ++Begin;
    const auto Result = std::from_chars(Begin, End, Number);
    return Begin != End && Result.ec == std::errc() && Result.ptr == End;
}
} // namespace

// The amount strTemp, whose last two digits are cents, rounded to whole dollars (half to even) and written as
// wide as it was with "00" cents.
std::string RoundToWholeDollar(const std::string& strTemp) {
    std::string strNewStr = strTemp;
    const std::size_t Point = strTemp.size() >= 2 ? strTemp.size() - 2 : 0;
    strNewStr.insert(Point, 1, '.'); // Insert decimal point
    double fltValue = 0;
    if (TryToDouble(strNewStr, fltValue)) { // Try to convert to number
        fltValue = std::nearbyint(fltValue); // Round to whole dollar

        // Format as string
        const std::size_t Digits = Point;
        char Buffer[64];
        std::snprintf(Buffer, sizeof Buffer, "%.0f", std::fabs(fltValue));
        std::string Whole = Buffer;
        if (Whole.size() < Digits)
            Whole.insert(0, Digits - Whole.size(), '0');
        std::string result = (fltValue < 0 ? "-" : "") + Whole + "." + std::string(strTemp.size() - Point, '0');

        // Removal decimal point to be in same format as input
        result.erase(result.size() >= 3 ? result.size() - 3 : 0, 1);
        return result;
    }
    return strTemp;
}

)";
} // namespace

// The generated unit maps each line of a From data file into To's layout: To's record types drive
// everything, each paired with From's type of the same name, and field values are converted by
// size, numeric type and the cents rules chosen below.
TGeneratedUnit GenerateMappingUnit(const TRawDataCollection& From, const TRawDataCollection& To,
                                   const std::string& Date) {
    const std::vector<const TRawRecordSpec*> ToTypes = RecordTypes(To);
    // The result is discarded; the call only raises when From's file format is not loaded, because
    // From.RecordSpecs is used directly below.
    RecordTypes(From);
    // When both sides are one collection their type and variable names coincide, so source
    // variables get "_Source" appended and the header includes only one record unit.
    const bool Same = &From == &To || From.Code == To.Code;
    const std::string Suffix = Same ? "_Source" : "";
    const bool Renaming = SameText(From.Code, "BrelmFD0607") && SameText(To.Code, "BrelmFD0203");
    // StripCents applies when mapping a newer-layout collection into an older one and AddCents in
    // the reverse direction; the two never hold together.
    const bool StripCents = IsOneOf(To.Code, cOLDER_LAYOUT) && IsOneOf(From.Code, cNEWER_LAYOUT);
    const bool AddCents = !StripCents && IsOneOf(From.Code, cOLDER_LAYOUT) && IsOneOf(To.Code, cNEWER_LAYOUT);
    // Under Renaming a destination field "CMBSItem" is looked up in the source as "MBSItem"; in
    // every other case the name is used unchanged.
    const auto SourceName = [Renaming](const std::string& ToField) {
        if (Renaming)
            for (const TMappingRecord& Pair : cMAPPING_RECORDS)
                if (SameText(ToField, Pair.Older))
                    return std::string(Pair.Newer);
        return ToField;
    };
    const auto TargetName = [Renaming](const std::string& FromField) {
        if (Renaming)
            for (const TMappingRecord& Pair : cMAPPING_RECORDS)
                if (SameText(FromField, Pair.Newer))
                    return std::string(Pair.Older);
        return FromField;
    };

    TGeneratedUnit Unit;
    // From "BrelmFD0607" to "BrelmFD0203" this gives "unitMappingBrelmFD0607TOBrelmFD0203" for
    // both file names.
    const std::string Name = "unitMapping" + From.Code + "TO" + To.Code;
    Unit.HeaderName = Name + ".h";
    Unit.SourceName = Name + ".cpp";
    std::string& H = Unit.Header;
    H += Comment(Unit.HeaderName) + Comment("");
    H += Comment("Summary Description: Implements a unit to map from \"" + From.Description + "\" data to");
    H += Comment("\"" + To.Description + "\" data.") + Comment("");
    H += Comment("Initial Coding Date : " + Date + ", AUTO GENERATED CODE BY VALDRIX") + Comment("");
    for (const char* Line : {"Description: As above", "Class Hierarchy:", "How it works:", "Usuage (eg):",
                             "Call the MapFile function."})
        H += Comment(Line) + Comment("");
    H += "#pragma once\n\n";
    H += "#include \"unit" + From.Code + "Records.h\"\n";
    if (!Same)
        H += "#include \"unit" + To.Code + "Records.h\"\n";
    H += "\n#include <functional>\n#include <string>\n\n";
    H += "inline constexpr const char* cstrFROM_COLLECTION_CODE = " + CppStringLiteral(From.Code) + ";\n";
    H += "inline constexpr const char* cstrFROM_COLLECTION_DESC = " + CppStringLiteral(From.Description) +
         ";\n";
    H += "inline constexpr const char* cstrTO_COLLECTION_CODE = " + CppStringLiteral(To.Code) + ";\n";
    H +=
        "inline constexpr const char* cstrTO_COLLECTION_DESC = " + CppStringLiteral(To.Description) + ";\n\n";
    H += "using TProgressEvent = std::function<void(int intLines)>;\n\n";
    H += "//! Maps the data file strFrom into strTo, line by line; raises std::runtime_error when a file "
         "cannot be "
         "opened.\n";
    H += "void MapFile(const std::string& strFrom, const std::string& strTo, TProgressEvent "
         "ProgressEvent);\n\n";

    // Each to-record type with the from-record type of the same name, and whether that one's rule is there.
    struct TPair {
        const TRawRecordSpec* To;
        // Null when From has no record type of the To type's name; such a type gets a Map function
        // with no source parameter and no branch in MapFile.
        const TRawRecordSpec* From;
        bool RuleAvailable;
    };
    std::vector<TPair> Pairs;
    for (const TRawRecordSpec* R : ToTypes) {
        const TRawRecordSpec* M = From.RecordSpecs->FindRecordSpec(R->Name);
        // Only whether the source rule translates matters here, so the class name passed is a
        // placeholder; the translation itself is discarded.
        Pairs.push_back({R, M, M && TranslateRule(*M, "X").Translation.has_value()});
    }
    // Used for both the header declarations and the source definitions, so the two signatures
    // always agree.
    const auto Heading = [&](const TPair& Pair) {
        const std::string Id = ConversionIdentifier(Pair.To->Name);
        if (Pair.From)
            return "void Map" + Id + "(" + TypeName(To.Code, *Pair.To) + "& Dest, const " +
                   TypeName(From.Code, *Pair.From) + "& Source)";
        return "void Map" + Id + "(" + TypeName(To.Code, *Pair.To) + "& Dest)";
    };
    for (const TPair& Pair : Pairs)
        H += Heading(Pair) + (Pair.From ? ";\n" : "; // Source : ???\n");

    std::string& S = Unit.Source;
    S += Comment(Unit.SourceName) + Comment("") +
         Comment("The mapping of " + From.Code + " data into " + To.Code + " data; see the header.");
    S += "#include \"" + Unit.HeaderName +
         "\"\n\n#include <algorithm>\n#include <charconv>\n#include <cmath>\n#include <cstdio>\n#include "
         "<cstring>\n"
         "#include <fstream>\n#include <stdexcept>\n#include <string>\n#include <system_error>\n\n";
    S += cstrMAPPING_HELPERS;

    // MapFile.
    S += "void MapFile(const std::string& strFrom, const std::string& strTo, TProgressEvent ProgressEvent) "
         "{\n";
    S += "    std::ifstream InFile(strFrom, std::ios::binary);\n"
         "    if (!InFile)\n"
         "        throw std::runtime_error(\"Cannot open \" + strFrom);\n"
         "    std::ofstream OutFile(strTo, std::ios::binary | std::ios::trunc);\n"
         "    if (!OutFile)\n"
         "        throw std::runtime_error(\"Cannot create \" + strTo);\n"
         "    std::string strInLine;\n"
         "    std::string strOutLine;\n"
         "    int intLines = 0;\n";
    // Record variables are declared only for pairs that get a branch in the loop, since no other
    // code references them.
    for (const TPair& Pair : Pairs)
        if (Pair.From && Pair.RuleAvailable)
            S += "    " + TypeName(To.Code, *Pair.To) + " " + VariableName(To.Code, *Pair.To) + ";\n";
    for (const TPair& Pair : Pairs)
        if (Pair.From && Pair.RuleAvailable)
            S += "    " + TypeName(From.Code, *Pair.From) + " " + VariableName(From.Code, *Pair.From) +
                 Suffix + ";\n";
    // std::getline drops "\n" and the trailing "\r" is removed, so CRLF and LF input read alike;
    // output lines are always ended with "\r\n".
    S += "    while (std::getline(InFile, strInLine)) {\n"
         "        if (!strInLine.empty() && strInLine.back() == '\\r')\n"
         "            strInLine.pop_back();\n"
         "        ++intLines;\n"
         "        if (ProgressEvent)\n"
         "            ProgressEvent(intLines);\n";
    // Chain starts as indentation and becomes " else " after the first branch, giving an if /
    // else-if chain in To's record-type order where the first matching identification function
    // wins; a line matching none, or every line when no branch was emitted, is copied unchanged by
    // the final block.
    std::string Chain = "        ";
    for (const TPair& Pair : Pairs) {
        if (!Pair.From)
            continue;
        if (!Pair.RuleAvailable) {
            S += "        // NOTE - " + RuleFunctionName(From.Code, *Pair.From) +
                 " is not available: lines of this record type are written unchanged\n";
            continue;
        }
        const std::string m = VariableName(From.Code, *Pair.From) + Suffix;
        const std::string r = VariableName(To.Code, *Pair.To);
        S += Chain + "if (" + RuleFunctionName(From.Code, *Pair.From) + "(strInLine)) {\n";
        S += "            // Initialise records with spaces\n";
        // Both records are filled with blanks first, so fields beyond the end of a short input
        // line and destination fields the Map function leaves untouched read as blanks.
        S += "            std::memset(&" + m + ", ' ', sizeof(" + m + "));\n";
        S += "            std::memset(&" + r + ", ' ', sizeof(" + r + "));\n";
        S += "            // Load file data into source record\n";
        // At most the source record's width is copied, so a longer input line loses its tail and a
        // shorter one leaves the blanks above.
        S += "            std::memcpy(&" + m + ", strInLine.data(), std::min(sizeof(" + m +
             "), strInLine.size()));\n";
        S += "            // Call the mapping function to transfer to destination record\n";
        S += "            Map" + ConversionIdentifier(Pair.To->Name) + "(" + r + ", " + m + ");\n";
        S += "            // Ensure the destination data is of the correct length\n";
        // The output line is exactly the destination record's width, whatever the input line's
        // length was.
        S += "            strOutLine.assign(sizeof(" + r + "), ' ');\n";
        S += "            // Copy the data from the destination over the output line - length will not "
             "change\n";
        S += "            std::memcpy(strOutLine.data(), &" + r + ", std::min(sizeof(" + r +
             "), strOutLine.size()));\n";
        S += "        }";
        Chain = " else ";
    }
    // Chain still holding the indentation means no branch was emitted, so the fallback becomes a
    // bare block rather than a dangling "else".
    if (Chain == " else ")
        S += " else {\n";
    else
        S += "        {\n";
    S += "            strOutLine = strInLine;\n        }\n";
    // The flush result reports a failure of any earlier write to the output, which the loop's
    // insertions do not check.
    S += "        OutFile << strOutLine << \"\\r\\n\";\n"
         "    }\n"
         "    if (!OutFile.flush())\n"
         "        throw std::runtime_error(\"Cannot write \" + strTo);\n"
         "}\n\n";

    // One mapping function per to-record type.
    for (const TPair& Pair : Pairs) {
        S += Heading(Pair) + " {\n    std::string strTemp;\n";
        // Upper-cased destination names, used after the field loop to report source fields that no
        // destination field takes.
        std::set<std::string> ToFields;
        for (const auto& Field : Pair.To->Fields)
            ToFields.insert(Upper(Field->Name));
        for (const auto& Field : Pair.To->Fields) {
            const std::string t = ConversionIdentifier(Field->Name);
            const int St = Field->Size;
            const bool Numeric = Field->DataType == fdtNumeric;
            const bool IsDate = Field->DataType == fdtDate;
            const TRawFieldSpec* Source =
                Pair.From ? FindFieldNoCase(*Pair.From, SourceName(Field->Name)) : nullptr;
            const std::string Upper_ = Upper(Field->Name);
            // A field is an amount when its name contains CHARGE or BENEFIT in any case, e.g.
            // "MBSCharges" or "CMBSBenefit"; only amounts get the cents conversion, and only in
            // the numeric branches below.
            const bool Amount =
                Upper_.find("CHARGE") != std::string::npos || Upper_.find("BENEFIT") != std::string::npos;
            std::string Cents;
            // Stripping: "0001235" rounds to "0001200" through RoundToWholeDollar and DropLast
            // then gives "00012". Adding: "0001234" loses its first two characters and gains "00",
            // giving "0123400", so the width is kept.
            if (Amount && StripCents)
                Cents =
                    "    strTemp = RoundToWholeDollar(strTemp);\n"
                    "    strTemp = DropLast(strTemp, 2); // 06/07 -> 02/03 Strip cents off charge/benefit\n";
            else if (Amount && AddCents)
                Cents = "    strTemp = strTemp.substr(std::min<std::size_t>(2, strTemp.size())) + \"00\"; // "
                        "02/03 -> "
                        "06/07 Add cents to charge/benefit\n";
            // CopyField pads a short value with leading "0" for numeric fields and trailing blanks
            // otherwise, and cuts a long one to the destination's width.
            const std::string Set =
                "    CopyField(Dest." + t + ", strTemp, " + (Numeric ? "true" : "false") + ");";
            if (Source) {
                const std::string s = ConversionIdentifier(Source->Name);
                const int Ss = Source->Size;
                S += "    // \"" + t + "\"\n";
                // Cases by size: equal widths copy as is; a wider numeric source keeps its last St
                // characters, the low-order digits; a wider non-numeric source keeps its first St
                // bytes; a narrower numeric source is padded with leading zeros, e.g. "123" into
                // width 5 gives "00123".
                if (Ss == St) {
                    S += "    strTemp = Text(Source." + s + ");\n";
                    if (Numeric)
                        S += "    strTemp = ReplaceSpaces(strTemp); // Replace any spaces with 0's\n" + Cents;
                    S += Set + "\n";
                } else if (Ss > St && Numeric) {
                    S += "    strTemp = Text(Source." + s + ");\n";
                    S += "    // Replace any spaces with 0's\n";
                    S += "    strTemp = ReplaceSpaces(strTemp);\n" + Cents;
                    S += "    strTemp = LastChars(strTemp, sizeof(Dest." + t +
                         ")); // Trim to destination length\n";
                    S += Set + "\n";
                } else if (Ss > St) {
                    S += "    std::memcpy(Dest." + t + ", Source." + s + ", sizeof(Dest." + t +
                         ")); // NOTE - Destination < Source length\n";
                } else if (IsDate) {
                } else if (Numeric) {
                    S += "    strTemp = \"" + std::string(static_cast<std::size_t>(St - Ss), '0') +
                         "\" + Text(Source." + s + "); // Add 0's to meet destination length\n";
                    S += "    strTemp = ReplaceSpaces(strTemp); // Replace any spaces with 0's\n" + Cents;
                    S += Set + "\n";
                } else {
                    S += "    strTemp = Text(Source." + s + ") + \"" +
                         std::string(static_cast<std::size_t>(St - Ss), '0') + "\";\n";
                    S += Set + " // NOTE - Destination > Source length\n";
                }
            } else {
                // A destination field with no source counterpart is filled with "0" when numeric
                // and blanks otherwise; a one-byte field is always set to a blank.
                S += "    // \"" + t + "\" NOTE - Destination field not in source\n";
                if (St == 1)
                    S += "    Dest." + t + "[0] = ' ';\n";
                else
                    S += "    std::memcpy(Dest." + t + ", \"" +
                         std::string(static_cast<std::size_t>(St), Numeric ? '0' : ' ') + "\", " +
                         std::to_string(St) + ");\n";
            }
        }
        // Source names are first turned into their destination names by TargetName, so under
        // Renaming "MBSItem" counts as taken by "CMBSItem".
        if (Pair.From)
            for (const auto& Field : Pair.From->Fields)
                if (!ToFields.count(Upper(TargetName(Field->Name))))
                    S += "    // NOTE - Source field \"" + Field->Name + "\" not found\n";
        // A function without a source type never reads strTemp, and this cast keeps the generated
        // code free of an unused-variable warning.
        if (!Pair.From)
            S += "    (void)strTemp;\n";
        S += "}\n\n";
    }
    return Unit;
}

// The program's folder is tried before the user's; for each, the folder is created if missing and
// writing is proven by creating and removing a unique ".tmp" file. Any failure, including an
// exception from the probe, moves on to the next folder, and EInOutError is raised only when both
// fail.
fs::path GeneratedUnitsFolder(const fs::path& ProgramFolder, const fs::path& UserFolder) {
    for (const fs::path& Base : {ProgramFolder, UserFolder}) {
        const fs::path Folder = Base / "GeneratedUnits";
        std::error_code Error;
        fs::create_directories(Folder, Error);
        if (Error || !fs::is_directory(Folder, Error))
            continue;
        try {
            const std::string Probe = FilesAndFolderUtils::CreateUniqueFile(Folder.string() + "/", ".tmp");
            fs::remove(Probe, Error);
            return Folder;
        } catch (const std::exception&) {
        }
    }
    throw EInOutError("No folder \"GeneratedUnits\" can be written beside the program (" +
                      ProgramFolder.string() + ") or in the user's data folder (" + UserFolder.string() +
                      ").");
}

// The header is saved before the source, each through SaveFileAtomic; if saving the source raises,
// the header has already been replaced.
fs::path WriteGeneratedUnit(const TGeneratedUnit& Unit, const fs::path& Folder) {
    FilesAndFolderUtils::SaveFileAtomic((Folder / Unit.HeaderName).string(), Unit.Header);
    FilesAndFolderUtils::SaveFileAtomic((Folder / Unit.SourceName).string(), Unit.Source);
    return Folder / Unit.HeaderName;
}
