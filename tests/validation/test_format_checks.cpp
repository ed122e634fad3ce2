// Tests of the built-in field checks ("Vdx1" to "Vdx7") and their rule-text listing, on small specs and on
// the sample repository's file format and data file.
#include "validation/unitFieldFormatChecks.h"

#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "validation/unitLookupTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

//! Keeps the codes logged, in order, joined by blanks.
class TCodeLog : public TFieldCheckLog {
public:
    void LogException(const std::string& Code) override { Codes += (Codes.empty() ? "" : " ") + Code; }
    std::string Codes;
};

//! A lookup "lookupKnown" holding "A1", "B2" and "42"; any other table name is missing.
class TFakeLookups : public TFieldCheckLookups {
public:
    bool IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                         const std::string& LookupField) override {
        Asked.push_back(std::string(Value) + "@" + LookupTable + "." + LookupField);
        if (LookupTable != "lookupKnown") {
            NotFound = true;
            return false;
        }
        return Value == "A1" || Value == "B2" || Value == "42";
    }
    bool GetLookupTableNotFound() const override { return NotFound; }
    std::vector<std::string> Asked;
    bool NotFound = false;
};

//! The run's lookups as the rule library gives them: the manager, with a missing table remembered.
class TManagerLookups : public TFieldCheckLookups {
public:
    explicit TManagerLookups(const TRawDataCollection& Collection) : Manager(Collection) {}
    bool IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                         const std::string& LookupField) override {
        const bool Found = Manager.IsValueInLookup(nullptr, Value, LookupTable, LookupField);
        NotFound = NotFound || Manager.TableNotFound();
        return Found;
    }
    bool GetLookupTableNotFound() const override { return NotFound; }
    TLookupManager Manager;
    bool NotFound = false;
};

struct TSpecOptions {
    bool Mandatory = false;
    const char* Format = "";
    TFieldDataType DataType = fdtAlphaNumeric;
    bool Negatives = false;
    const char* Lookup = "";
    TFieldJustification Justification = fjNotSpecified;
    const char* OwnCode = "";
};

TRawFieldSpec MakeSpec(const TSpecOptions& Options) {
    TRawFieldSpec Spec;
    Spec.Name = "Field";
    Spec.Mandatory = Options.Mandatory;
    Spec.Format = Options.Format;
    Spec.DataType = Options.DataType;
    Spec.NegativesAllowed = Options.Negatives;
    Spec.LookupTable = Options.Lookup;
    Spec.LookupField = *Options.Lookup ? "Code" : "";
    Spec.Justification = Options.Justification;
    Spec.ExceptionCodeForFailedFormat = Options.OwnCode;
    return Spec;
}

} // namespace

TEST(FieldFormatChecks, ChecksOneValue) {
    TSpecOptions Mandatory;
    Mandatory.Mandatory = true;
    TSpecOptions Date;
    Date.Format = "DDMMCCYY";
    Date.Justification = fjLeft;
    TSpecOptions Number;
    Number.DataType = fdtNumeric;
    Number.Justification = fjRight;
    TSpecOptions NumberFormat = Number;
    NumberFormat.Format = "NNN";
    TSpecOptions Signed = Number;
    Signed.Negatives = true;
    TSpecOptions Coded = Number;
    Coded.Mandatory = true;
    Coded.Lookup = "lookupKnown";
    Coded.OwnCode = "FD042";
    TSpecOptions Alpha;
    Alpha.Format = "AAD";
    TSpecOptions Known;
    Known.Lookup = "lookupKnown";
    Known.Justification = fjLeft;
    TSpecOptions Missing;
    Missing.Lookup = "lookupMissing";

    struct {
        TSpecOptions Spec;
        const char* Value;
        bool Valid;
        const char* Codes;
    } const Cases[] = {
        {Mandatory, "   ", false, "Vdx1"},
        {Mandatory, "", false, "Vdx1"},
        {Mandatory, "x", true, ""},
        {Number, "   ", true, ""}, // a blank field that may be blank is not checked further
        {Date, "31122019", true, ""},
        {Date, " 01122019", true, "Vdx4"}, // the format sees the value without its blanks
        {Date, "31042019", false, "Vdx3"},
        {Alpha, "AB ", false, "Vdx3"}, // the trailing blank is trimmed before the format check
        {Alpha, "AB1", true, ""},
        {Number, "  12", true, ""},
        {Number, "12  ", true, "Vdx4"}, // wrong justification leaves the field valid
        {Number, "1.5", true, ""},
        {Number, "1,5", false, "Vdx2"}, // "." is the decimal separator whatever the locale
        {Number, "12a", false, "Vdx2"},
        {Number, " -3", false, "Vdx7"},
        {Number, " -0", true, ""},
        {Signed, " -3", true, ""},
        {NumberFormat, "12x", false, "Vdx3"}, // the first failure stops the checks
        {NumberFormat, "-12", false, "Vdx7"},
        {Known, "A1", true, ""},
        {Known, " A1", true, "Vdx4"},
        {Known, "C3", false, "Vdx5"},
        {Coded, "  ", false, "FD042"}, // the field's own code for every failure but justification
        {Coded, " -1", false, "FD042"},
        {Coded, "  7", false, "FD042"},
        {Coded, "42 ", true, "Vdx4"},
        {Missing, "A1", false, "Vdx6"},
        {Number, "0012", true, ""},
        {Number, "\t12", true, ""}, // blanks other than spaces around digits; only a space is misjustified
        {Number, "12\t", true, ""},
        {Number, "1 2", false, "Vdx2"},
        {Number, "+12", true, ""},
        {Number, "1e3", true, ""},
        {Number, " 00", true, ""},
        // Digits are tested eight at a time: a character just below '0' or just above '9', or with the
        // high bit set, anywhere in a word or in the last, shorter part.
        {Number, "12345678901234", true, ""},
        {Number, "       9", true, ""},
        {Number, "1234567/", false, "Vdx2"},
        {Number, "1234567:", false, "Vdx2"},
        {Number, "/2345678901", false, "Vdx2"},
        {Number, "   123:5", false, "Vdx2"},
        {Number, "12345678\xB9", false, "Vdx2"},
        {Number, "9:", false, "Vdx2"},
    };
    // The plan made once per run answers as the check of every call: same result, codes and lookups asked.
    for (const auto& Case : Cases) {
        const TRawFieldSpec Spec = MakeSpec(Case.Spec);
        TFieldFormatChecks Checks;
        TCodeLog Log;
        TFakeLookups Lookups;
        EXPECT_EQ(Checks.CheckField(Spec, Case.Value, Log, Lookups), Case.Valid) << "'" << Case.Value << "'";
        EXPECT_EQ(Log.Codes, Case.Codes) << "'" << Case.Value << "'";
        const TFieldCheckPlan Plan = Checks.MakePlan(Spec);
        ASSERT_FALSE(Plan.General);
        TCodeLog PlannedLog;
        TFakeLookups PlannedLookups;
        EXPECT_EQ(TFieldFormatChecks::CheckPlanned(Plan, Case.Value, PlannedLog, PlannedLookups), Case.Valid)
            << "planned '" << Case.Value << "'";
        EXPECT_EQ(PlannedLog.Codes, Case.Codes) << "planned '" << Case.Value << "'";
        EXPECT_EQ(PlannedLookups.Asked, Lookups.Asked) << "planned '" << Case.Value << "'";
    }
}

TEST(FieldFormatChecks, LookupGetsTheTrimmedValueAndAnEarlierMissingTableTurnsVdx5IntoVdx6) {
    TFieldFormatChecks Checks;
    TCodeLog Log;
    TFakeLookups Lookups;
    TSpecOptions Known;
    Known.Lookup = "lookupKnown";
    TSpecOptions Missing;
    Missing.Lookup = "lookupMissing";
    EXPECT_FALSE(Checks.CheckField(MakeSpec(Known), " C3 ", Log, Lookups));
    EXPECT_FALSE(Checks.CheckField(MakeSpec(Missing), "A1", Log, Lookups));
    EXPECT_FALSE(Checks.CheckField(MakeSpec(Known), "C3", Log, Lookups));
    EXPECT_EQ(Log.Codes, "Vdx5 Vdx6 Vdx6");
    EXPECT_EQ(Lookups.Asked.front(), "C3@lookupKnown.Code");
}

TEST(FieldFormatChecks, FormatThatDoesNotParseRaises) {
    TFieldFormatChecks Checks;
    TCodeLog Log;
    TFakeLookups Lookups;
    TSpecOptions Bad;
    Bad.Format = "dd/mm/yyyy";
    EXPECT_THROW(Checks.CheckField(MakeSpec(Bad), "01/01/2019", Log, Lookups), EFormatStringError);
    EXPECT_TRUE(Checks.CheckField(MakeSpec(Bad), "  ", Log, Lookups)); // a blank value never reaches it
    EXPECT_EQ(Log.Codes, "");
    // Its plan leaves the field to CheckField, which raises for every value.
    const TRawFieldSpec Spec = MakeSpec(Bad);
    EXPECT_TRUE(Checks.MakePlan(Spec).General);
}

TEST(FieldFormatChecks, ScriptText) {
    TSpecOptions All;
    All.Mandatory = true;
    All.Format = "NNN";
    All.DataType = fdtNumeric;
    All.Lookup = "lookupKnown";
    All.Justification = fjRight;
    EXPECT_EQ(TFieldFormatChecks::GetScriptText(MakeSpec(All)),
              "If IsBlank Then\r\n  LogException('Vdx1','Mandatory field is blank');\r\n"
              "If NOT IsFormatted('NNN') Then\r\n  LogException('Vdx3','Format string mismatch');\r\n"
              "If NOT IsNumeric Then\r\n  LogException('Vdx2','Numeric data expected');\r\n"
              "If IsNegative Then\r\n  LogException('Vdx7','Negative value not allowed');\r\n"
              "If NOT InLookup('lookupKnown') Then\r\n  LogException('Vdx5','Value out of range');\r\n"
              "If NOT IsRightJustified Then\r\n  LogException('Vdx4','Incorrect field justification');");

    TSpecOptions Own = All;
    Own.Negatives = true;
    Own.Justification = fjLeft;
    Own.OwnCode = "FD042";
    EXPECT_EQ(TFieldFormatChecks::GetScriptText(MakeSpec(Own)),
              "If IsBlank OR\r\n  NOT IsFormatted('NNN') OR\r\n  NOT IsNumeric OR\r\n"
              "  NOT InLookup('lookupKnown') OR\r\n  NOT IsLeftJustified Then\r\n  LogException('FD042');");

    TSpecOptions Nothing;
    EXPECT_EQ(TFieldFormatChecks::GetScriptText(MakeSpec(Nothing)), "");
    Nothing.OwnCode = "FD042";
    EXPECT_EQ(TFieldFormatChecks::GetScriptText(MakeSpec(Nothing)), "");
}

// Every field of the sample FD file format, over every line of the sample data file, with the collection's
// real lookup tables: every format parses, every lookup table is found, nothing raises, and only the
// faults planted in the sample file are reported.
TEST(FieldFormatChecks, SampleRepositoryFileFormatAndDataFile) {
    TRawDataCollectionsValdrix Collections;
    Collections.Load(fs::path(VALDRIX_SOURCE_DIR) / "MetaData");
    TRawDataCollection* FD = Collections.FindByCode("BrelmFD1920");
    ASSERT_NE(FD, nullptr);
    const TStringList Specs = FD->RecordSpecs->GetAllRecordSpecsList();

    TFieldFormatChecks Checks(FD);
    TManagerLookups Lookups(*FD);
    std::set<std::string> Formats;
    for (int I = 0; I < Specs.Count(); ++I)
        for (const auto& Field : Specs.Objects<TRawRecordSpec>(I)->Fields) {
            if (!Field->Format.empty()) {
                Formats.insert(Field->Format);
                EXPECT_NO_THROW(Checks.FormatValidators().GetValidator(Field->Format)) << Field->Format;
            }
            EXPECT_FALSE(TFieldFormatChecks::GetScriptText(*Field).empty()) << Field->Name;
        }
    EXPECT_EQ(Formats, (std::set<std::string>{"CCYYMM", "DDMMCCYY", "HHNN", "NNNNN-NN"}));

    std::ifstream Data(fs::path(VALDRIX_SOURCE_DIR) / "MetaData" / "SampleData" / "BrelmFD1920Sample.txt",
                       std::ios::binary);
    ASSERT_TRUE(Data);
    std::set<std::string> Findings;
    int Values = 0;
    for (std::string Line; std::getline(Data, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        for (int I = 0; I < Specs.Count(); ++I) {
            const TRawRecordSpec& Spec = *Specs.Objects<TRawRecordSpec>(I);
            if (!Spec.IdentificationRule || !Spec.IsRecordType(Line))
                continue;
            for (const auto& Field : Spec.Fields) {
                const std::size_t Start = static_cast<std::size_t>(Field->Start - 1);
                const std::string_view Value =
                    Start < Line.size()
                        ? std::string_view(Line).substr(Start, static_cast<std::size_t>(Field->Size))
                        : std::string_view();
                TCodeLog Log;
                EXPECT_NO_THROW(Checks.CheckField(*Field, Value, Log, Lookups)) << Field->Name;
                if (!Log.Codes.empty())
                    Findings.insert(Log.Codes + " " + Field->Name + " '" + std::string(Value) + "'");
                ++Values;
            }
            break;
        }
    }
    EXPECT_GT(Values, 1000);
    EXPECT_FALSE(Lookups.NotFound);
    EXPECT_GT(Lookups.Manager.TableCount(), 20u);
    // The sample file's planted faults, and nothing else.
    EXPECT_EQ(Findings, (std::set<std::string>{"Vdx5 Sex '7'", "Vdx5 MBSItem '99999'",
                                               "Vdx3 AdmissionDate '31092019'", "Vdx5 AdmissionFIM3 '8'"}));
}
