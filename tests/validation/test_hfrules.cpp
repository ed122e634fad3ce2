// Tests of the HF sample collection's 195 edit rules: the rules its 56 rows make, every script compiled
// against the bindings of script rules, the texts users see kept exactly, and the findings of the headless
// validator on files made from tables of cases, with the rules run as scripts and as the compiled package.
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "script/ScriptEngine.h"
#include "validation/unitRulesScript.h"

#include "foundation/unitXMLDataset.h"

#include "BrelmHF1920Generator.h"
#include "RuleCases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sample metadata under the source tree. The case tests read it unchanged or copy it before
// editing.
const fs::path cRepository = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";
const char* const cHF = "BrelmHF1920";
const char* const EP = "Episode Record";
const char* const AN = "AN-SNAP Record";

//! The sample repository, loaded once.
TRawDataCollectionsValdrix& Repository() {
    // Loaded on first use and kept for the rest of the process, so every test shares one
    // repository.
    static const std::unique_ptr<TRawDataCollectionsValdrix> Collections = [] {
        auto C = std::make_unique<TRawDataCollectionsValdrix>();
        C->Load(cRepository);
        return C;
    }();
    return *Collections;
}

TRawDataCollectionValdrix& HF() {
    // Throws rather than returning null when the collection is missing, so a test fails with a
    // clear message instead of dereferencing null.
    TRawDataCollectionValdrix* Found = Repository().FindByCode(cHF);
    if (Found == nullptr)
        throw std::runtime_error("BrelmHF1920 not loaded");
    // Called on every use of HF(), so a test that reaches the collection first also gets its edit
    // rules loaded.
    Found->LoadEditRules();
    return *Found;
}

//! The rule set the program makes of the table.
const TRulesScript& Rules() {
    // Built once from the edit rules table and the collection, then shared by every test that
    // reads the rule set.
    static const std::unique_ptr<TRulesScript> Set =
        std::make_unique<TRulesScript>(HF().EditRules.get(), HF());
    return *Set;
}

// --- the rules of the table

//! Target record, target field and prerequisite text of a rule as the table writes them.
struct TRuleRow {
    const char* Record;
    std::string Field;
    const char* Prerequisites;
};

//! Rules 1 to 195 as the collection's rule catalogue lists them.
std::vector<TRuleRow> ExpectedRules() {
    const char* FH = "File Header";
    // Rows 1 to 16 of the table each make one rule, listed here in table order.
    std::vector<TRuleRow> R = {{FH, "", ""},
                               {FH, "ICDVersion", ""},
                               {EP, "Postcode", ""},
                               {EP, "SeparationDate", "AdmissionDate"},
                               {EP, "HospitalType", ""},
                               {EP, "ICUDays", "HospitalType"},
                               {EP, "DRG", "DRGVersion"},
                               {EP, "DRGVersion", ""},
                               {EP, "AdmissionTime", "SamedayStatus"},
                               {EP, "TransferringProvider", ""},
                               {EP, "InfantWeight", "AdmissionDate,DOB"},
                               {EP, "SeparationTime", "SamedayStatus"},
                               {EP, "DestinationProvider", ""},
                               {EP, "NonCertifiedDays", ""},
                               {EP, "OutreachDays", "OutreachStartDate,OutreachEndDate"},
                               {EP, "PrincipalDiagnosis", ""}};
    // Adds Count rules for one repeated field. The first keeps the plain name and occurrences 2
    // and up use GetRepetitionFieldName, so each rule targets its own occurrence with the same
    // prerequisites.
    auto Family = [&](const char* Record, const std::string& Field, int Count, const char* Prerequisites) {
        for (int K = 1; K <= Count; ++K)
            R.push_back({Record, K == 1 ? Field : GetRepetitionFieldName(Field, K), Prerequisites});
    };
    // These families add 49 diagnosis rules and 50 procedure rules, rules 17 to 115.
    Family(EP, "AdditionalDiagnosis", 49, "");
    Family(EP, "ProcedureCodes", 50, "");
    R.push_back({EP, "PrincipalMBSItem", ""});
    Family(EP, "SecondaryMBSItem", 9, "");
    // 32 single rules, 126 to 157, given with their prerequisite text as the table stores it. The
    // blanks after commas and the case of "ICUdays" and "SameDayStatus" are kept as written.
    const std::vector<TRuleRow> Singles = {
        {EP, "PrincipalMBSItemDate", "PrincipalMBSItem,AdmissionDate,SeparationDate,HospitalType"},
        {EP, "TheatreTime", "PrincipalMBSItem"},
        {EP, "AccommodationCharge", "BundledCharges"},
        {EP, "TheatreCharge", "BundledCharges"},
        {EP, "LabourWardCharge", "BundledCharges"},
        {EP, "ICUCharge", "BundledCharges"},
        {EP, "ProsthesisCharge", "BundledCharges"},
        {EP, "PharmacyCharge", "BundledCharges"},
        {EP, "SCNDays", "HospitalType"},
        {EP, "CCUDays", "HospitalType"},
        {EP, "QualifiedDays", "CareType"},
        {EP, "OutreachStartDate", "OutreachCharge"},
        {EP, "OutreachEndDate", "OutreachCharge,OutreachStartDate"},
        {EP, "PalliativeCareDays", "HospitalType,PalliativeCare"},
        {EP, "", "SameDayStatus,SeparationDate,AdmissionDate"},
        {FH, "", ""},
        {FH, "", ""},
        {FH, "", ""},
        {EP, "", "HospitalType,ProsthesisCharge,TheatreCharge,BundledCharges,OutreachCharge"},
        {EP, "", "PrincipalMBSItem"},
        {EP, "", "AccommodationCharge, AdmissionDate, SeparationDate, TotalLeaveDays"},
        {EP, "", "ICUdays"},
        {EP, "",
         "AccommodationCharge, TheatreCharge,LabourWardCharge,ICUCharge,ProsthesisCharge,PharmacyCharge,"
         "BundledCharges, OtherCharges"},
        {EP, "", ""},
        {FH, "NumberOfRecords", ""},
        {AN, "", ""},
        {AN, "ANSNAPID", ""},
        {AN, "Postcode", ""},
        {AN, "SeparationDate", "AdmissionDate"},
        {AN, "ImpairmentCode", "ANSNAPID,SeparationDate"},
        {AN, "RehabPlanDate", ""},
        {AN, "DischargePlanDate", ""}};
    R.insert(R.end(), Singles.begin(), Singles.end());
    // The two FIM families add 18 rules each, 158 to 193. The last two singles make 194 and 195,
    // for 195 in all.
    Family(AN, "AdmissionFIM", 18, "EpisodeType");
    Family(AN, "DischargeFIM", 18, "ANSNAPID,SeparationDate");
    R.push_back({AN, "ANSNAPClass", ""});
    R.push_back({AN, "SNAPVersion", ""});
    return R;
}

//! The prerequisite text of the row a rule was made from, as the table stores it (trimmed).
std::vector<std::string> PrerequisiteTexts() {
    std::vector<std::string> Texts;
    TXMLDataset& Table = *HF().EditRules;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        std::string Text = Table.FieldByName("PrerequisiteFields").AsString();
        // Removes blanks, carriage returns and line feeds at both ends. A text of nothing but
        // these becomes empty, because npos plus one is 0.
        Text.erase(0, Text.find_first_not_of(" \r\n"));
        Text.erase(Text.find_last_not_of(" \r\n") + 1);
        Texts.push_back(Text);
    }
    return Texts;
}

TEST(HFRulesTable, FiftySixRowsExpandToTheCataloguesRulesInOnePass) {
    const std::vector<TRuleRow> Expected = ExpectedRules();
    ASSERT_EQ(Expected.size(), 195u);
    TXMLDataset& Table = *HF().EditRules;
    int Rows = 0;
    // The row count is advanced in the loop's step, so every row is counted, including one whose
    // checks fail.
    for (Table.First(); !Table.Eof(); Table.Next(), ++Rows) {
        const std::string Script = Table.FieldByName("Script").AsString();
        ASSERT_FALSE(Script.empty());
        // A script must not end with a newline.
        EXPECT_NE(Script.back(), '\n') << Script;
        // Run orders may hold only blanks, line breaks and zeros, matching the zero run orders
        // checked per rule below.
        EXPECT_EQ(Table.FieldByName("RunOrderMajor").AsString().find_first_not_of(" \r\n0"),
                  std::string::npos);
        EXPECT_EQ(Table.FieldByName("RunOrderMinor").AsString().find_first_not_of(" \r\n0"),
                  std::string::npos);
    }
    EXPECT_EQ(Rows, 56);
    // The row of each rule: rows 1-16 one rule each, then the families and the singles in number order.
    std::vector<int> RowOf;
    // Maps rule numbers to table rows. For example, rules 17 to 65 come from row 17, rule 126 from
    // row 126 minus 105, that is row 21, and rule 194 from row 194 minus 139, that is row 55.
    for (int N = 1; N <= 195; ++N)
        RowOf.push_back(N <= 16    ? N
                        : N <= 65  ? 17
                        : N <= 115 ? 18
                        : N == 116 ? 19
                        : N <= 125 ? 20
                        : N <= 157 ? N - 105
                        : N <= 175 ? 53
                        : N <= 193 ? 54
                                   : N - 139);
    const std::vector<std::string> Texts = PrerequisiteTexts();
    const TRulesScript& Set = Rules();
    ASSERT_EQ(Set.GetCount(), 195);
    for (int I = 0; I < Set.GetCount(); ++I) {
        const TRule& Rule = *Set.GetItem(I);
        SCOPED_TRACE("rule " + std::to_string(I + 1));
        EXPECT_EQ(Rule.GetTargetRecord(), Expected[I].Record);
        EXPECT_EQ(Rule.GetTargetFields(), Expected[I].Field);
        // The text of the row the rule came from is compared, not the parsed list, so the spacing
        // and case shown in the expected list are checked exactly.
        EXPECT_EQ(Texts[RowOf[I] - 1], Expected[I].Prerequisites);
        EXPECT_EQ(Rule.GetRunOrderMajor(), 0);
        EXPECT_EQ(Rule.GetRunOrderMinor(), 0);
        // Every target and prerequisite names a field of the rule's record type (ignoring case).
        const TRawRecordSpec* Spec = HF().RecordSpecs->FindRecordSpec(Rule.GetTargetRecord());
        ASSERT_NE(Spec, nullptr);
        // Rules with an empty target check the whole record, so only named targets are looked up.
        if (!Rule.GetTargetFields().empty()) {
            EXPECT_NE(Spec->FindField(Rule.GetTargetFields()), nullptr);
        }
        // Each prerequisite of the parsed list must name a field of the rule's record type. This
        // holds for "ICUdays" against the field's other spelling, because the lookup ignores case.
        for (int P = 0; P < Rule.PrerequisiteFields.Count(); ++P)
            EXPECT_NE(Spec->FindField(Rule.PrerequisiteFields[P]), nullptr) << Rule.PrerequisiteFields[P];
    }
}

// Rule lines are shown to users and are the source of the package: these keep their blank lines and trailing
// blanks byte for byte.
TEST(HFRulesTable, TheGivenTextsAreKeptByteForByte) {
    // Each entry holds a rule number and its lines exactly as the rule returns them, blank lines
    // and trailing blanks included.
    const std::vector<std::pair<int, std::vector<std::string>>> Texts = {
        {1,
         {"If CurrentRecord._LineSize <> CurrentRecord._SpecifiedLineSize Then",
          "   ValidateLog.LogException('FiH01');"}},
        {17,
         {"If Not UtilsLibrary.IsBlank(CurrentRecord.AdditionalDiagnosis) then begin",
          " If NOT UtilsLibrary.IsValueInLookup(Copy(CurrentRecord.AdditionalDiagnosis,2,5),",
          "         'lookupPrincipalDiagnosis_' + UtilsLibrary.GetValueFromLookup('Diagnosis',",
          "       'lookupCodeVersion', 'Code', 'Version'),'Code')  then begin", "",
          "     If NOT UtilsLibrary.IsValueInLookup(Copy(CurrentRecord.AdditionalDiagnosis,2,5),",
          "         'lookupPrincipalDiagnosis_' + UtilsLibrary.GetValueFromLookup('Previous_Diagnosis',",
          "       'lookupCodeVersion', 'Code', 'Version'), 'Code') then ",
          "            ValidateLog.LogException('EE037')", "        else",
          "            ValidateLog.LogException('EW037.1');", "     end",
          "else if (Trim(CurrentRecord.AdditionalDiagnosis)=Trim(CurrentRecord.PrincipalDiagnosis)) then",
          "           ValidateLog.LogException('EW037')", "end;"}},
        {66,
         {"If Not UtilsLibrary.IsBlank(CurrentRecord.ProcedureCodes) then begin",
          " If NOT UtilsLibrary.IsValueInLookup(CurrentRecord.ProcedureCodes,",
          "         'lookupProcedureCodes_' + UtilsLibrary.GetValueFromLookup('Procedure',",
          "       'lookupCodeVersion', 'Code', 'Version'), 'Code') then begin",
          "     If NOT UtilsLibrary.IsValueInLookup(CurrentRecord.ProcedureCodes,",
          "         'lookupProcedureCodes_' + UtilsLibrary.GetValueFromLookup('Previous_Procedure',",
          "       'lookupCodeVersion', 'Code', 'Version'), 'Code') then",
          "            ValidateLog.LogException('EE038')", "    else",
          "            ValidateLog.LogException('EW038');", "    ", "end;", "end;"}},
        {116,
         {"If Not UtilsLibrary.IsBlank(CurrentRecord.PrincipalMBSItem) then",
          "  If Not UtilsLibrary.IsValueInLookupAndCheckDateRangeActive(",
          "             CurrentRecord.PrincipalMBSItem,", "             'lookupMBSItem', 'Code',",
          "             CurrentRecord.AdmissionDate, CurrentRecord.SeparationDate, 'DDMMCCYY',",
          "             dctInRange) then", "begin", "  ValidateLog.LogException('EE040');", "end;"}},
        {117,
         {"If Not UtilsLibrary.IsBlank(CurrentRecord.SecondaryMBSItem) then",
          "  If Not UtilsLibrary.IsValueInLookupAndCheckDateRangeActive(",
          "          CurrentRecord.SecondaryMBSItem,", "          'lookupMBSItem', 'Code',",
          "          CurrentRecord.AdmissionDate, CurrentRecord.SeparationDate, 'DDMMCCYY',",
          "          dctInRange) then", "begin", "  ValidateLog.LogException('EE043');", "end;"}},
        {128,
         {"If UtilsLibrary.IsBlank(CurrentRecord.AccommodationCharge) then begin",
          "  If (UtilsLibrary.IsBlank(CurrentRecord.BundledCharges)) OR",
          "     (UtilsLibrary.StringToIntDefault(CurrentRecord.BundledCharges, 0) = 0) then",
          "    ValidateLog.LogException('EE044')", "end Else",
          "  If NOT UtilsLibrary.IsInteger(CurrentRecord.AccommodationCharge) then",
          "        ValidateLog.LogException('EE044');"}},
        {134,
         {"If Not UtilsLibrary.IsInteger(CurrentRecord.SCNDays) then begin",
          "    ValidateLog.LogException('EE059.0');", "    exit;", "end;",
          "If ((CurrentRecord.HospitalType = '3') OR (CurrentRecord.HospitalType = '4')) then",
          "    If (UtilsLibrary.StringToInt(CurrentRecord.SCNDays) <> 0) then",
          "       ValidateLog.LogException('EE059.1');"}},
        {136,
         {"If Not UtilsLibrary.IsInteger(CurrentRecord.QualifiedDays) then begin",
          "    ValidateLog.LogException('EE061.0');", "    exit;", "end;",
          "If (CurrentRecord.CareType <> '070') and (Trim(CurrentRecord.CareType) <> '70') then",
          "    If (UtilsLibrary.StringToInt(CurrentRecord.QualifiedDays) > 0) then",
          "       ValidateLog.LogException('EE061.1');"}},
        {141,
         {"var intEpisode : Integer;", "            var intNonunpt : Integer;", "          Begin",
          "            intEpisode :=UtilsLibrary.CalcRecordCount('Episode Record');",
          "            intNonunpt :=UtilsLibrary.GetCountFromDataset('Episode "
          "Record','HospitalType,UnplannedTheatre','2,2');",
          "            If (intEpisode>100) and (intNonunpt=intEpisode) then",
          "            ValidateLog.LogException('EW209');  ", "            End;"}},
        {150,
         {"if UtilsLibrary.CalcRecordCount('Episode Record') <> ",
          "    UtilsLibrary.StringToIntDefault(CurrentRecord.NumberOfRecords, 0) then",
          "          ValidateLog.LogException('FiH02');"}},
        {156,
         {"If NOT UtilsLibrary.IsFormatted(CurrentRecord.RehabPlanDate, 'DDMMCCYY') then",
          "   ValidateLog.LogException('AE018')"}},
        {157,
         {"If NOT UtilsLibrary.IsFormatted(CurrentRecord.DischargePlanDate, 'DDMMCCYY') then",
          "   ValidateLog.LogException('AE019')"}},
        {158,
         {"If NOT UtilsLibrary.IsValueInLookup(CurrentRecord.AdmissionFIM,'lookupFIMItem','Code') then",
          "       If CurrentRecord.EpisodeType = 'O' then", "       ValidateLog.LogException('AE012');", "",
          "If (NOT UtilsLibrary.IsBlank(CurrentRecord.AdmissionFIM)) and (CurrentRecord.EpisodeType = 'S') "
          "then",
          "   ValidateLog.LogException('AW012');"}},
        {176,
         {"var varModeOfSep : Variant;",
          "var HyphenIndex : Integer;",
          "var MRN : String;",
          "Begin",
          "  HyphenIndex :=ansipos('-',CurrentRecord.ANSNAPID);",
          "  MRN :=trim(copy(CurrentRecord.ANSNAPID,1,HyphenIndex-1));",
          "  varModeOfSep := UtilsLibrary.GetTrimedValueFromDataset('Episode Record', "
          "'MedicalRecordNumber,SeparationDate', MRN+','+CurrentRecord.SeparationDate, 'ModeOfSeparation'); "
          " ",
          "  If varModeOfSep=false then",
          "    ValidateLog.LogException('Vdx9') {Prerequisite Field Failed}  ",
          "  Else If VarIsNull(varModeOfSep) Then",
          "    ValidateLog.LogException('Vdx9') {Prerequisite Field Failed}",
          "  Else",
          "  begin",
          "  If NOT UtilsLibrary.IsValueInLookup(CurrentRecord.DischargeFIM,'lookupFIMItem','Code') then",
          "       If (CurrentRecord.EpisodeType = 'O') and (NOT "
          "UtilsLibrary.IsValueInList(trim(varModeOfSep),'8,08')) then",
          "          ValidateLog.LogException('AE013');",
          "  end;",
          "",
          "  If (NOT UtilsLibrary.IsBlank(CurrentRecord.DischargeFIM)) and (CurrentRecord.EpisodeType = 'S') "
          "then",
          "     ValidateLog.LogException('AW013');",
          "",
          "End;"}}};
    const TRulesScript& Set = Rules();
    // Rule numbers are 1-based and GetItem is 0-based.
    for (const auto& [Number, Lines] : Texts)
        EXPECT_EQ(Set.GetItem(Number - 1)->GetRuleLines(), Lines) << "rule " << Number;

    // Further occurrences rename their own field only: rule 18 differs from rule 17 in lines 1, 2, 6 and 13,
    // and the procedure code table's name, which no "." precedes, stays in every occurrence.
    const std::vector<std::string>& Rule17 = Set.GetItem(16)->GetRuleLines();
    const std::vector<std::string>& Rule18 = Set.GetItem(17)->GetRuleLines();
    ASSERT_EQ(Rule18.size(), Rule17.size());
    for (std::size_t I = 0; I < Rule17.size(); ++I) {
        const bool Renamed = I == 0 || I == 1 || I == 5 || I == 12;
        // Only ".AdditionalDiagnosis" followed by a word boundary is renamed. A name that merely
        // starts with it, or one not preceded by a dot, stays unchanged.
        EXPECT_EQ(Rule18[I], Renamed ? std::regex_replace(Rule17[I], std::regex("\\.AdditionalDiagnosis\\b"),
                                                          ".AdditionalDiagnosis2")
                                     : Rule17[I])
            << "line " << I + 1;
        // Shows both that the renamed lines really change and that every other line is
        // byte-identical.
        EXPECT_EQ(Rule18[I] != Rule17[I], Renamed) << "line " << I + 1;
    }
    // The impairment rule carries its two comments, a comment on each of its three Vdx9 lines and its
    // commented-out last line.
    const std::vector<std::string>& Rule155 = Set.GetItem(154)->GetRuleLines();
    EXPECT_EQ(Rule155.back(), "    //VarClear(varEpisodicDates);");
    int Comments = 0, Skips = 0;
    for (const std::string& Line : Rule155) {
        // A line holding either comment adds one, since the bool converts to 0 or 1.
        Comments += Line.find("{Episode spans both FIM code sets - check both}") != std::string::npos ||
                    Line.find("{Separation date in period for first code set}") != std::string::npos;
        Skips += Line.find("LogException('Vdx9') {Prerequisite Field Failed}") != std::string::npos;
    }
    EXPECT_EQ(Comments, 2);
    EXPECT_EQ(Skips, 3);
    const std::vector<std::string>& Rule67 = Set.GetItem(66)->GetRuleLines();
    EXPECT_EQ(Rule67[0], "If Not UtilsLibrary.IsBlank(CurrentRecord.ProcedureCodes2) then begin");
    EXPECT_EQ(Rule67[2], Set.GetItem(65)->GetRuleLines()[2]);
    EXPECT_EQ(Rule67[5], Set.GetItem(65)->GetRuleLines()[5]);
    EXPECT_NE(Rule67[2].find("'lookupProcedureCodes_'"), std::string::npos);
}

// --- findings of case files

//! Baselines of the case files: a valid header, episode and AN-SNAP record.
TCaseFileLayout HFLayout() {
    TCaseFileLayout Layout;
    // The specs are taken from the shared collection, so they live as long as the process.
    Layout.Specs = HF().RecordSpecs.get();
    Layout.HeaderRecord = "File Header";
    Layout.CountField = "NumberOfRecords";
    Layout.CountedRecord = EP;
    // The record count is written with seven digits, as in "0000002".
    Layout.CountWidth = 7;
    Layout.Baselines["File Header"] = {
        {"Provider", "1000321H"},     {"InsurerID", "BRM"},     {"DiskReferenceNo", "000001"},
        {"DatePrepared", "15082019"}, {"TestFlag", "N"},        {"ResubmittedDisk", "N"},
        {"PeriodFrom", "01072019"},   {"PeriodTo", "31072019"}, {"BrelmVersion", "1920"},
        {"ICDVersion", "1011"}};
    TFieldValues Episode;
    // Every numeric episode field except TheatreTime starts as zeros of its full width.
    // TheatreTime is left out of this fill, as the MBS cases without theatre time rely on.
    for (const auto& Field : Layout.Specs->FindRecordSpec(EP)->Fields)
        if (Field->DataType == fdtNumeric && Field->Name != "TheatreTime")
            Episode[Field->Name] = std::string(static_cast<std::size_t>(Field->Size), '0');
    // These values override the zero fill and give a valid baseline episode, from 1 to 3 July with
    // one procedure and one accommodation charge.
    for (const auto& [Name, Value] : TFieldValues{{"InsurerMembershipID", "M0000000001"},
                                                  {"EpisodeID", "E000000001"},
                                                  {"FamilyName", "SAMPLE"},
                                                  {"GivenName", "PATIENT"},
                                                  {"DoB", "01011980"},
                                                  {"PostCode", "2000"},
                                                  {"Sex", "1"},
                                                  {"AdmissionDate", "01072019"},
                                                  {"SeparationDate", "03072019"},
                                                  {"HospitalType", "1"},
                                                  {"DRG", "A02A"},
                                                  {"DRGVersion", "10"},
                                                  {"AdmissionTime", "0930"},
                                                  {"SeparationTime", "1100"},
                                                  {"CareType", "010"},
                                                  {"ModeOfSeparation", "09"},
                                                  {"PalliativeCare", "2"},
                                                  {"Readmission", "2"},
                                                  {"UnplannedTheatre", "2"},
                                                  {"SamedayStatus", "2"},
                                                  {"PrincipalDiagnosis", "1S72.0"},
                                                  {"ProcedureCodes", "13100-00"},
                                                  {"MedicalRecordNumber", "12345"},
                                                  {"AccommodationCharge", "000100000"}})
        Episode[Name] = Value;
    Layout.Baselines[EP] = Episode;
    TFieldValues Snap = {{"ANSNAPID", "12345-01"},
                         {"EpisodeType", "O"},
                         {"PostCode", "2000"},
                         {"AdmissionDate", "01072019"},
                         {"SeparationDate", "03072019"},
                         {"ImpairmentCode", "01.1"},
                         {"AssessmentOnly", "N"},
                         {"ANSNAPClass", "4A01"},
                         {"SNAPVersion", "04"},
                         {"RehabPlanDate", "05072019"},
                         {"DischargePlanDate", "10072019"}};
    // All 18 admission and discharge FIM items are set, to 5 and 6.
    for (int K = 1; K <= 18; ++K) {
        Snap[K == 1 ? "AdmissionFIM" : GetRepetitionFieldName("AdmissionFIM", K)] = "5";
        Snap[K == 1 ? "DischargeFIM" : GetRepetitionFieldName("DischargeFIM", K)] = "6";
    }
    Layout.Baselines[AN] = Snap;
    // Each episode its own record number; an AN-SNAP record names the episode before it and takes its dates,
    // unless the row sets them.
    auto Last = std::make_shared<TFieldValues>();
    Layout.Link = [Last](int, int RecordNo, const std::string& Type, TFieldValues& Values,
                         const TFieldValues& Changes) {
        // Writes a value only when the case row does not change that field, so a row's own value
        // always wins.
        auto Set = [&](const char* Name, const std::string& Value) {
            if (!Changes.count(Name))
                Values[Name] = Value;
        };
        // Gives the value the record will carry, that is the row's change if there is one,
        // otherwise the current value.
        auto Effective = [&](const char* Name) {
            return Changes.count(Name) ? Changes.at(Name) : Values[Name];
        };
        if (Type == EP) {
            // For example, record number 3 gets medical record number 20003. An AN-SNAP record
            // after it then gets ANSNAPID "20003-01" and that episode's dates.
            Set("MedicalRecordNumber", std::to_string(20000 + RecordNo));
            (*Last)["MedicalRecordNumber"] = Effective("MedicalRecordNumber");
            (*Last)["AdmissionDate"] = Effective("AdmissionDate");
            (*Last)["SeparationDate"] = Effective("SeparationDate");
        } else if (Type == AN) {
            Set("ANSNAPID", (*Last)["MedicalRecordNumber"] + "-01");
            Set("AdmissionDate", (*Last)["AdmissionDate"]);
            Set("SeparationDate", (*Last)["SeparationDate"]);
        }
    };
    return Layout;
}

//! An episode with Changes.
TCaseRecord Ep(TFieldValues Changes = {}, int Count = 1) {
    // Count repeats the same episode, as the header count cases do with 100, 101 and 200 episodes.
    return {EP, std::move(Changes), Count};
}
//! An AN-SNAP record with Changes.
TCaseRecord An(TFieldValues Changes = {}) {
    return {AN, std::move(Changes), 1};
}

//! Every FIM item of both kinds blank.
TFieldValues NoFIM(TFieldValues Changes = {}) {
    // emplace leaves names the caller already set, so a FIM item given in Changes keeps its value
    // while all others become blank.
    for (const char* Name : {"AdmissionFIM", "DischargeFIM"})
        for (int K = 1; K <= 18; ++K)
            Changes.emplace(K == 1 ? std::string(Name) : GetRepetitionFieldName(Name, K), "");
    return Changes;
}

//! A copy of the sample repository in Folder with Edit applied to the collection's folder, and the compiled
//! package beside it.
fs::path RepositoryCopy(const fs::path& Folder, const std::function<void(const fs::path&)>& Edit) {
    const fs::path Copy = Folder / "MetaData";
    // The Brelm folder must exist, because the recursive copy below creates only its last folder.
    fs::create_directories(Copy / "Brelm");
    fs::copy(cRepository / "Shared", Copy / "Shared", fs::copy_options::recursive);
    fs::copy(cRepository / "Brelm" / "SharedBrelm", Copy / "Brelm" / "SharedBrelm",
             fs::copy_options::recursive);
    fs::copy(cRepository / "Brelm" / cHF, Copy / "Brelm" / cHF, fs::copy_options::recursive);
    // The compiled package is placed inside the copied collection folder, so package runs on the
    // copy find it there.
    fs::copy_file(VALDRIX_HF_RULES_PACKAGE,
                  Copy / "Brelm" / cHF / fs::path(VALDRIX_HF_RULES_PACKAGE).filename());
    // Edit runs after everything is copied, so it changes only the copy and never the shared
    // repository.
    Edit(Copy / "Brelm" / cHF);
    return Copy;
}

//! Replaces the first match of Pattern in File by Replacement.
void EditFile(const fs::path& File, const std::string& Pattern, const std::string& Replacement) {
    std::string Text = TValidateToolRun::ReadFile(File);
    const std::string Edited =
        std::regex_replace(Text, std::regex(Pattern), Replacement, std::regex_constants::format_first_only);
    // A pattern that matches nothing fails the test and returns before the file is rewritten.
    ASSERT_NE(Edited, Text) << Pattern;
    // Written in binary, so the edited text keeps its line endings byte for byte.
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Edited;
}

class HFRules : public ::testing::TestWithParam<TRulesForm> {
protected:
    void SetUp() override {
        // Package runs need the built package file. A missing file stops this test in SetUp
        // instead of failing every case.
        if (GetParam() == TRulesForm::Package) {
            ASSERT_TRUE(fs::exists(VALDRIX_HF_RULES_PACKAGE)) << VALDRIX_HF_RULES_PACKAGE;
        }
        // A fresh runner for each test, over the unchanged repository and the layout above.
        Runner = std::make_unique<TRuleCaseRunner>(cHF, GetParam(), cRepository, HFLayout());
    }
    std::unique_ptr<TRuleCaseRunner> Runner;
};

TEST_P(HFRules, HeaderAndEpisodeFields) {
    // Header changes that put the file under another provider, for cases whose episode needs a
    // hospital type other than the baseline provider's.
    const TFieldValues Private = {{"Provider", "1287012T"}};
    const TFieldValues DayFacility = {{"Provider", "1180051J"}};
    const TFieldValues NoIntensiveCare = {{"Provider", "1589708S"}};
    // As the cases read, each one gives its records, the findings expected on each record line in
    // order, then optional header field changes and the header line's findings. A failed field
    // also marks the rules that depend on it with Vdx9. "@Length" sets the length of the line.
    Runner->Check({
        {"baseline records", {Ep(), An()}, {"", ""}},
        {"ICD version not 1011", {Ep()}, {""}, {{"ICDVersion", "1012"}}, "ICDVersion:HE11"},
        {"ICD version not a number", {Ep()}, {""}, {{"ICDVersion", "ABCD"}}, "ICDVersion:HE11"},
        {"header line one character long", {Ep()}, {""}, {{"@Length", "59"}}, "rec:FiH01"},
        {"blank postcode", {Ep({{"PostCode", ""}})}, {"PostCode:EE007"}},
        {"postcode not in the list", {Ep({{"PostCode", "9999"}})}, {"PostCode:EE007"}},
        {"separation before admission",
         {Ep({{"SeparationDate", "30062019"}})},
         {"SeparationDate:EE010 PrincipalMBSItemDate:Vdx9 rec:Vdx9 rec:Vdx9"}},
        {"separation date not a date",
         {Ep({{"SeparationDate", "31062019"}})},
         {"SeparationDate:EE010 PrincipalMBSItemDate:Vdx9 rec:Vdx9 rec:Vdx9"}},
        {"separation on the admission day passes; not same-day then",
         {Ep({{"SeparationDate", "01072019"}})},
         {"rec:EE201"}},
        {"hospital type not a code",
         {Ep({{"HospitalType", "5"}})},
         {"HospitalType:EE011 ICUDays:Vdx9 PrincipalMBSItemDate:Vdx9 SCNDays:Vdx9 CCUDays:Vdx9 "
          "PalliativeCareDays:Vdx9 rec:Vdx9 rec:Vdx9"}},
        {"hospital type other than the provider's",
         {Ep({{"HospitalType", "2"}})},
         {"HospitalType:EW011 ICUDays:Vdx9 PrincipalMBSItemDate:Vdx9 SCNDays:Vdx9 CCUDays:Vdx9 "
          "PalliativeCareDays:Vdx9 rec:Vdx9 rec:Vdx9"}},
        {"blank ICU days, public hospital", {Ep({{"ICUDays", ""}})}, {"ICUDays:EW012.0 rec:Vdx9"}},
        {"ICU days in a day facility",
         {Ep({{"HospitalType", "3"}, {"ICUDays", "0002"}})},
         {"ICUDays:EE012.1 rec:Vdx9"},
         DayFacility},
        {"ICU days without an intensive care unit",
         {Ep({{"HospitalType", "4"}, {"ICUDays", "0002"}})},
         {"ICUDays:EW012.1 rec:Vdx9"},
         NoIntensiveCare},
        {"blank ICU days, private hospital",
         {Ep({{"HospitalType", "2"}, {"ICUDays", ""}})},
         {"ICUDays:EE012.0 rec:Vdx9"},
         Private},
        {"blank DRG version", {Ep({{"DRGVersion", ""}})}, {"DRGVersion:EW016.1 DRG:Vdx9"}},
        {"DRG version not a version", {Ep({{"DRGVersion", "99"}})}, {"DRGVersion:EW016.0 DRG:Vdx9"}},
        {"DRG not of its version", {Ep({{"DRG", "ZZZZ"}})}, {"DRG:EW015"}},
        {"blank DRG and version", {Ep({{"DRG", ""}, {"DRGVersion", ""}})}, {""}},
        {"admission time 2400", {Ep({{"AdmissionTime", "2400"}})}, {"AdmissionTime:EE017"}},
        {"admission time 1260", {Ep({{"AdmissionTime", "1260"}})}, {"AdmissionTime:EE017"}},
        {"admission time 12 5", {Ep({{"AdmissionTime", "12 5"}})}, {"AdmissionTime:EE017"}},
        {"admission times 2359 and 0000",
         {Ep({{"AdmissionTime", "2359"}}), Ep({{"AdmissionTime", "0000"}})},
         {"", ""}},
        {"blank admission time of a same-day episode",
         {Ep({{"AdmissionTime", ""}, {"SamedayStatus", "1"}, {"SeparationDate", "01072019"}})},
         {"AdmissionTime:EE017"}},
        {"separation time 12 5", {Ep({{"SeparationTime", "12 5"}})}, {"SeparationTime:EE031"}},
        {"blank separation time of a same-day episode",
         {Ep({{"SeparationTime", ""}, {"SamedayStatus", "1"}, {"SeparationDate", "01072019"}})},
         {"SeparationTime:EE031"}},
        {"transferring providers OVERSEAS and known",
         {Ep({{"TransferringProvider", "  OVERSEAS"}}), Ep({{"TransferringProvider", "1000321H"}})},
         {"", ""}},
        {"transferring provider overseas in lower case",
         {Ep({{"TransferringProvider", "overseas"}})},
         {"TransferringProvider:EE019"}},
        {"infant weight 9001 on the day of birth",
         {Ep({{"InfantWeight", "9001"}, {"DoB", "01072019"}})},
         {"InfantWeight:EW028.0"}},
        {"infant weight 9000 on the day of birth",
         {Ep({{"InfantWeight", "9000"}, {"DoB", "01072019"}})},
         {""}},
        {"infant weight of an adult", {Ep({{"InfantWeight", "0500"}})}, {"InfantWeight:EW028.1"}},
        {"infant weight not a number", {Ep({{"InfantWeight", "AB"}})}, {"InfantWeight:EW028"}},
        {"destination of a mode that is no transfer",
         {Ep({{"ModeOfSeparation", "05"}, {"DestinationProvider", "1000321H"}})},
         {"DestinationProvider:E033.1"}},
        {"blank destination of a transfer", {Ep({{"ModeOfSeparation", "01"}})}, {"DestinationProvider:E033"}},
        {"transfers overseas and to a known provider",
         {Ep({{"ModeOfSeparation", "01"}, {"DestinationProvider", "  OVERSEAS"}}),
          Ep({{"ModeOfSeparation", "01"}, {"DestinationProvider", "1000321H"}})},
         {"", ""}},
        {"transfer overseas in lower case",
         {Ep({{"ModeOfSeparation", "01"}, {"DestinationProvider", "overseas"}})},
         {"DestinationProvider:E033"}},
        {"mode 1 and a blank is not in the list", {Ep({{"ModeOfSeparation", "1 "}})}, {""}},
        {"non-certified days not a number", {Ep({{"NonCertifiedDays", "AB"}})}, {"NonCertifiedDays:EW034"}},
        {"outreach days not a number", {Ep({{"OutreachDays", ""}})}, {"OutreachDays:EE035"}},
        {"outreach days 0 over one day",
         {Ep({{"OutreachStartDate", "02072019"}, {"OutreachEndDate", "02072019"}})},
         {"OutreachDays:EW035"}},
        {"outreach days 1 over one day",
         {Ep({{"OutreachDays", "0001"}, {"OutreachStartDate", "02072019"}, {"OutreachEndDate", "02072019"}})},
         {""}},
    });
}

TEST_P(HFRules, DiagnosisCodes) {
    // Diagnoses are checked against the current and the previous code versions. A code found only
    // in the previous one warns and a code in neither is an error. Each occurrence of the
    // additional diagnosis gives its own finding, up to the 49th.
    Runner->Check({
        {"principal diagnosis of the previous version only",
         {Ep({{"PrincipalDiagnosis", "1J45.9"}})},
         {"PrincipalDiagnosis:EW036"}},
        {"principal diagnosis in neither version",
         {Ep({{"PrincipalDiagnosis", "1ZZZ.9"}})},
         {"PrincipalDiagnosis:EE036"}},
        {"blank principal diagnosis", {Ep({{"PrincipalDiagnosis", ""}})}, {"PrincipalDiagnosis:EE036"}},
        {"care type 60", {Ep({{"CareType", "60 "}})}, {"PrincipalDiagnosis:EW036.2"}},
        {"care type 60 with a prefixed Z74.2",
         {Ep({{"CareType", " 60"}, {"PrincipalDiagnosis", "1Z74.2"}})},
         {"PrincipalDiagnosis:EW036.2"}},
        {"care type 60 with a Z75 code", {Ep({{"CareType", "60 "}, {"PrincipalDiagnosis", "1Z75.1"}})}, {""}},
        {"Z50 in an episode that is not same-day",
         {Ep({{"PrincipalDiagnosis", "1Z50.9"}})},
         {"PrincipalDiagnosis:EW036.1"}},
        {"both checks on one record",
         {Ep({{"CareType", "60 "}, {"PrincipalDiagnosis", "1Z50.9"}})},
         {"PrincipalDiagnosis:EW036.2 PrincipalDiagnosis:EW036.1"}},
        {"additional diagnosis of the previous version only",
         {Ep({{"AdditionalDiagnosis", "1J45.9"}})},
         {"AdditionalDiagnosis:EW037.1"}},
        {"previous version only, equal to the principal",
         {Ep({{"PrincipalDiagnosis", "1J45.9"}, {"AdditionalDiagnosis", "1J45.9"}})},
         {"PrincipalDiagnosis:EW036 AdditionalDiagnosis:EW037.1"}},
        {"repeat of the principal diagnosis",
         {Ep({{"AdditionalDiagnosis5", "1S72.0"}})},
         {"AdditionalDiagnosis5:EW037"}},
        {"the same code with another onset flag", {Ep({{"AdditionalDiagnosis5", "2S72.0"}})}, {""}},
        {"additional diagnosis in neither version, last occurrence",
         {Ep({{"AdditionalDiagnosis49", "1ZZZ.9"}})},
         {"AdditionalDiagnosis49:EE037"}},
        {"one finding per occurrence",
         {Ep({{"AdditionalDiagnosis", "1ZZZ.9"},
              {"AdditionalDiagnosis2", "1J45.9"},
              {"AdditionalDiagnosis3", "1S72.0"}})},
         {"AdditionalDiagnosis:EE037 AdditionalDiagnosis2:EW037.1 AdditionalDiagnosis3:EW037"}},
    });
}

TEST_P(HFRules, ProcedureCodes) {
    // Procedure codes follow the same two-version lookup, down to the 50th occurrence. A blank
    // code is not looked up.
    Runner->Check({
        {"procedure of the previous version only",
         {Ep({{"ProcedureCodes", "30443-00"}})},
         {"ProcedureCodes:EW038"}},
        {"procedure in neither version", {Ep({{"ProcedureCodes2", "99999-99"}})}, {"ProcedureCodes2:EE038"}},
        {"last occurrence", {Ep({{"ProcedureCodes50", "30443-00"}})}, {"ProcedureCodes50:EW038"}},
        {"blank procedures", {Ep({{"ProcedureCodes", ""}})}, {""}},
    });
}

TEST_P(HFRules, MBSItems) {
    // A principal item with a theatre time, which passes on the baseline episode.
    const TFieldValues Item = {{"PrincipalMBSItem", "13100"}, {"TheatreTime", "0030"}};
    // insert keeps keys already in More, so a case's own value wins over the item's.
    auto With = [&](TFieldValues More) {
        More.insert(Item.begin(), Item.end());
        return More;
    };
    // The last case shows an admission date that is not a date. It makes the secondary item's
    // date-range lookup raise and marks the dependent rules with Vdx9.
    Runner->Check({
        {"principal item active over the stay", {Ep(Item)}, {""}},
        {"principal item without theatre time", {Ep({{"PrincipalMBSItem", "13100"}})}, {"TheatreTime:EW042"}},
        {"principal item ended before the stay",
         {Ep({{"PrincipalMBSItem", "13644"}, {"TheatreTime", "0030"}})},
         {"PrincipalMBSItem:EE040 PrincipalMBSItemDate:Vdx9 TheatreTime:Vdx9 rec:Vdx9"}},
        {"secondary item ended before the stay",
         {Ep({{"SecondaryMBSItem3", "13644"}})},
         {"SecondaryMBSItem3:EE043"}},
        {"item date on the separation day", {Ep(With({{"PrincipalMBSItemDate", "03072019"}}))}, {""}},
        {"item date after the stay",
         {Ep(With({{"PrincipalMBSItemDate", "04072019"}}))},
         {"PrincipalMBSItemDate:EE041.1"}},
        {"item date before the stay",
         {Ep(With({{"PrincipalMBSItemDate", "30062019"}}))},
         {"PrincipalMBSItemDate:EE041.1"}},
        {"item date not a date",
         {Ep(With({{"PrincipalMBSItemDate", "3107201X"}}))},
         {"PrincipalMBSItemDate:EE041.0"}},
        {"blank item date in a private hospital",
         {Ep(With({{"HospitalType", "2"}}))},
         {"PrincipalMBSItemDate:EE041.2"},
         {{"Provider", "1287012T"}}},
        {"theatre time negative", {Ep({{"TheatreTime", "-005"}})}, {"TheatreTime:EE042"}},
        {"theatre time not whole", {Ep({{"TheatreTime", "01.5"}})}, {"TheatreTime:EE042"}},
        {"blank theatre time with a service code", {Ep({{"MiscServiceCodes", "A1"}})}, {"TheatreTime:EW042"}},
        {"principal item without a procedure", {Ep(With({{"ProcedureCodes", ""}}))}, {"rec:EW205"}},
        {"item on a record whose admission date is no date",
         {Ep({{"AdmissionDate", "32132019"}, {"SecondaryMBSItem", "13100"}})},
         {"AdmissionDate:Vdx3 SecondaryMBSItem:raise SeparationDate:Vdx9 InfantWeight:Vdx9 "
          "PrincipalMBSItemDate:Vdx9 rec:Vdx9 rec:Vdx9"}},
    });
}

TEST_P(HFRules, Charges) {
    // The stay of 1 to 3 July counts two days. For example, an ICU charge of 1600001 over two ICU
    // days is just above 800000 a day, and accommodation of 400001 is just above 200000 a day.
    // Four charges of 999999999 plus 294967300 sum to 4294967296, which is 2 to the 32nd, and read
    // as no charge.
    Runner->Check({
        {"blank charge without bundled charges",
         {Ep({{"AccommodationCharge", ""}})},
         {"AccommodationCharge:EE044 rec:Vdx9 rec:Vdx9"}},
        {"blank charge with bundled charges",
         {Ep({{"TheatreCharge", ""}, {"BundledCharges", "000150000"}})},
         {""}},
        {"charge not whole",
         {Ep({{"TheatreCharge", "000012.50"}})},
         {"TheatreCharge:EE045 rec:Vdx9 rec:Vdx9"}},
        {"negative charge", {Ep({{"LabourWardCharge", "-00000100"}})}, {""}},
        {"bundled charges not whole count as none",
         {Ep({{"PharmacyCharge", ""}, {"BundledCharges", "000012.50"}})},
         {"PharmacyCharge:EE049 rec:Vdx9"}},
        {"bundled charges not a number",
         {Ep({{"BundledCharges", "ABC"}})},
         {"BundledCharges:Vdx2 AccommodationCharge:Vdx9 TheatreCharge:Vdx9 LabourWardCharge:Vdx9 "
          "ICUCharge:Vdx9 "
          "ProsthesisCharge:Vdx9 PharmacyCharge:Vdx9 rec:Vdx9 rec:Vdx9 rec:Vdx9"}},
        {"ICU charge without ICU days",
         {Ep({{"ICUCharge", "000005000"}})},
         {"ICUCharge:EE203 rec:EW207 rec:Vdx9"}},
        {"ICU charge with blank ICU days",
         {Ep({{"ICUCharge", "000005000"}, {"ICUDays", ""}})},
         {"ICUDays:EW012.0 ICUCharge:EE203 rec:Vdx9 rec:Vdx9"}},
        {"ICU charge just above 800000 a day",
         {Ep({{"ICUCharge", "001600001"}, {"ICUDays", "0002"}})},
         {"rec:EW207"}},
        {"ICU charge of 800000 a day", {Ep({{"ICUCharge", "001600000"}, {"ICUDays", "0002"}})}, {""}},
        {"blank ICU charge without bundled charges", {Ep({{"ICUCharge", ""}})}, {"ICUCharge:EE047 rec:Vdx9"}},
        {"no charge at all", {Ep({{"AccommodationCharge", "000000000"}})}, {"rec:EW208"}},
        {"charges summing to 2 to the 32nd wrap to no charge",
         {Ep({{"AccommodationCharge", "999999999"},
              {"TheatreCharge", "999999999"},
              {"LabourWardCharge", "999999999"},
              {"PharmacyCharge", "999999999"},
              {"ProsthesisCharge", "294967300"}})},
         {"rec:EW206 rec:EW208"}},
        {"accommodation above 200000 a day", {Ep({{"AccommodationCharge", "000400001"}})}, {"rec:EW206"}},
        {"accommodation of 200000 a day", {Ep({{"AccommodationCharge", "000400000"}})}, {""}},
        {"prosthesis alone in a private hospital",
         {Ep({{"HospitalType", "2"}, {"ProsthesisCharge", "000010000"}})},
         {"rec:EW204"},
         {{"Provider", "1287012T"}}},
    });
}

TEST_P(HFRules, DayCountsOutreachAndSameDay) {
    // Care types 070 and 70 with a blank take qualified days and 071 does not. The episode's
    // specified length lies between 1162 and 1164, so both lengths give the length warning.
    Runner->Check({
        {"blank SCN, CCU and qualified days",
         {Ep({{"SCNDays", ""}, {"CCUDays", ""}, {"QualifiedDays", ""}})},
         {"SCNDays:EE059.0 CCUDays:EE060.0 QualifiedDays:EE061.0"}},
        {"SCN and CCU days in a day facility",
         {Ep({{"HospitalType", "3"}, {"SCNDays", "0002"}, {"CCUDays", "0001"}})},
         {"SCNDays:EE059.1 CCUDays:EE060.1"},
         {{"Provider", "1180051J"}}},
        {"qualified days of care types 070 and 70",
         {Ep({{"QualifiedDays", "0005"}, {"CareType", "070"}}),
          Ep({{"QualifiedDays", "0005"}, {"CareType", "70 "}})},
         {"", ""}},
        {"qualified days of care type 071",
         {Ep({{"QualifiedDays", "0005"}, {"CareType", "071"}})},
         {"QualifiedDays:EE061.1"}},
        {"outreach charge without a start date",
         {Ep({{"OutreachCharge", "000000250"}})},
         {"OutreachStartDate:EE062.1 OutreachEndDate:Vdx9 OutreachDays:Vdx9"}},
        {"outreach charge without an end date",
         {Ep({{"OutreachCharge", "000000250"}, {"OutreachStartDate", "02072019"}, {"OutreachDays", "0001"}})},
         {"OutreachEndDate:EE063.0 OutreachDays:Vdx9"}},
        {"outreach end before its start",
         {Ep({{"OutreachStartDate", "02072019"}, {"OutreachEndDate", "01072019"}})},
         {"OutreachEndDate:EE063.1 OutreachDays:Vdx9"}},
        {"outreach start not a date",
         {Ep({{"OutreachStartDate", "0207201X"}, {"OutreachEndDate", "01072019"}})},
         {"OutreachStartDate:EE062.0 OutreachEndDate:Vdx9 OutreachDays:Vdx9"}},
        {"palliative care without palliative days",
         {Ep({{"PalliativeCare", "1"}})},
         {"PalliativeCareDays:EW065"}},
        {"palliative days not a number", {Ep({{"PalliativeCareDays", "AB"}})}, {"PalliativeCareDays:EE065"}},
        {"same-day status with different dates", {Ep({{"SamedayStatus", "1"}})}, {"rec:EE201"}},
        {"same-day episode", {Ep({{"SamedayStatus", "1"}, {"SeparationDate", "01072019"}})}, {""}},
        {"episode line one character short", {Ep({{"@Length", "1162"}})}, {"rec:EW209"}},
        {"episode line one character long", {Ep({{"@Length", "1164"}})}, {"rec:EW209"}},
    });
}

TEST_P(HFRules, HeaderCounts) {
    // Used with a private provider in the header, so each episode's hospital type agrees with it.
    const TFieldValues Private = {{"HospitalType", "2"}};
    // These cases set only the header and expect no finding on the episodes. The counts reach the
    // record-level rules through the header's findings: 101 episodes warn and 100 do not, and 11
    // of 200 with unplanned theatre warn and 10 do not.
    Runner->Check({
        {"101 private episodes without unplanned theatre",
         {Ep(Private, 101)},
         {},
         {{"Provider", "1287012T"}},
         "rec:EW209"},
        {"100 such episodes", {Ep(Private, 100)}, {}, {{"Provider", "1287012T"}}, ""},
        {"11 of 200 private episodes with unplanned theatre",
         {Ep(Private, 189), Ep({{"HospitalType", "2"}, {"UnplannedTheatre", "1"}}, 11)},
         {},
         {{"Provider", "1287012T"}},
         "rec:EW202"},
        {"10 of 200",
         {Ep(Private, 190), Ep({{"HospitalType", "2"}, {"UnplannedTheatre", "1"}}, 10)},
         {},
         {{"Provider", "1287012T"}},
         ""},
        {"101 private readmissions",
         {Ep({{"HospitalType", "2"}, {"Readmission", "8"}, {"UnplannedTheatre", "3"}}, 101)},
         {},
         {{"Provider", "1287012T"}},
         "rec:EW211"},
        {"blank record count", {Ep()}, {""}, {{"NumberOfRecords", ""}}, "NumberOfRecords:FiH02"},
        {"record count one too many",
         {Ep()},
         {""},
         {{"NumberOfRecords", "0000002"}},
         "NumberOfRecords:FiH02"},
    });
}

TEST_P(HFRules, ANSNAPRecords) {
    // A same-day record with no FIM items, no version and no class, which each case then changes.
    TFieldValues SameDay = NoFIM({{"EpisodeType", "S"}, {"SNAPVersion", ""}, {"ANSNAPClass", ""}});
    // Here, unlike With, the later values overwrite the base.
    auto Snap = [](TFieldValues Base, const TFieldValues& More) {
        for (const auto& [Name, Value] : More)
            Base[Name] = Value;
        return Base;
    };
    // The episode before each AN-SNAP record gives its record number and dates through Link.
    // DischargeFIM* stands for the dependent findings of the discharge FIM family. Records that
    // change their dates or record number break that link, as the Vdx9 findings show.
    Runner->Check({
        {"same-day record separated a day after its episode",
         {Ep(), An(Snap(SameDay, {{"DischargeFIM5", "7"}, {"SeparationDate", "04072019"}}))},
         {"", "ImpairmentCode:Vdx9 DischargeFIM*:Vdx9 DischargeFIM5:AW013"}},
        {"same-day record of an unknown record number",
         {Ep(), An(Snap(SameDay, {{"DischargeFIM5", "7"}, {"ANSNAPID", "99999-01"}}))},
         {"", "ANSNAPID:AW003.2 ImpairmentCode:Vdx9 DischargeFIM*:Vdx9"}},
        {"record number without a hyphen",
         {Ep(), An({{"ANSNAPID", "12345"}})},
         {"", "ANSNAPID:AW003.1 ImpairmentCode:Vdx9 DischargeFIM*:Vdx9"}},
        {"blank record number",
         {Ep(), An({{"ANSNAPID", ""}})},
         {"", "ImpairmentCode:Vdx9 DischargeFIM*:Vdx9"}},
        {"empty record number part",
         {Ep(), An({{"ANSNAPID", "-01"}})},
         {"", "ANSNAPID:raise ImpairmentCode:Vdx9 DischargeFIM*:Vdx9"}},
        {"admission date not a date",
         {Ep(), An({{"AdmissionDate", "32132019"}})},
         {"", "AdmissionDate:Vdx3 SeparationDate:Vdx9 ImpairmentCode:Vdx9 DischargeFIM*:Vdx9"}},
        {"separation before admission",
         {Ep(), An({{"AdmissionDate", "04072019"}})},
         {"", "SeparationDate:AE010 ImpairmentCode:Vdx9 DischargeFIM*:Vdx9"}},
        {"blank and unknown postcodes",
         {Ep(), An({{"PostCode", ""}}), An({{"PostCode", "9999"}})},
         {"", "PostCode:AE007", "PostCode:AE007"}},
        {"plan dates not dates",
         {Ep(), An({{"RehabPlanDate", ""}, {"DischargePlanDate", "31022019"}})},
         {"", "RehabPlanDate:AE018 DischargePlanDate:AE019"}},
        {"episode over both impairment code sets",
         {Ep({{"AdmissionDate", "30062007"}, {"SeparationDate", "01072007"}}),
          An({{"ImpairmentCode", "1.1"}}), An({{"ImpairmentCode", "01.1"}}),
          An({{"ImpairmentCode", "99.9"}})},
         {"", "", "", "ImpairmentCode:AE006"}},
        {"episode after the change",
         {Ep({{"AdmissionDate", "01072007"}, {"SeparationDate", "05072007"}}),
          An({{"ImpairmentCode", "1.1"}})},
         {"", "ImpairmentCode:AE014"}},
        {"episode before the change",
         {Ep({{"AdmissionDate", "28062007"}, {"SeparationDate", "30062007"}}),
          An({{"ImpairmentCode", "01.1"}})},
         {"", "ImpairmentCode:AE014"}},
        {"same-day class 4J01 of version 04",
         {Ep(), An(Snap(SameDay, {{"SNAPVersion", "04"}, {"ANSNAPClass", "4J01"}}))},
         {"", "SNAPVersion:AW017.1"}},
        {"same-day class 4A01 of version 04",
         {Ep(), An(Snap(SameDay, {{"SNAPVersion", "04"}, {"ANSNAPClass", "4A01"}}))},
         {"", "ANSNAPClass:AW016.1 SNAPVersion:AW017.1"}},
        {"same-day class of version 03",
         {Ep(), An(Snap(SameDay, {{"SNAPVersion", "03"}, {"ANSNAPClass", "3A01"}}))},
         {"", "ANSNAPClass:AW016 SNAPVersion:AW017.1"}},
        {"overnight class of version 01",
         {Ep(), An({{"SNAPVersion", "01"}, {"ANSNAPClass", "1A01"}})},
         {"", "SNAPVersion:AW017.2"}},
        {"version 01 with a class of another version",
         {Ep(), An({{"SNAPVersion", "01"}})},
         {"", "ANSNAPClass:AE016 SNAPVersion:AW017.2"}},
        {"lower-case episode types are neither type",
         {Ep(), An({{"EpisodeType", "o"}}), An(Snap(SameDay, {{"EpisodeType", "s"}, {"SNAPVersion", "04"}}))},
         {"", "", ""}},
        {"a version that is no table name",
         {Ep(), An({{"SNAPVersion", "/."}})},
         {"", "ANSNAPClass:AE016 SNAPVersion:AE017"}},
        {"AN-SNAP line one character long", {Ep(), An({{"@Length", "106"}})}, {"", "rec:AW201"}},
    });
}

TEST_P(HFRules, FIMItems) {
    // Discharge items are not required when the episode was discharged by mode 08 or "8 ", but are
    // for mode 00 and for a transfer, as the sixth and second lines show.
    Runner->Check({
        {"blank admission item of an overnight episode",
         {Ep(), An({{"AdmissionFIM", ""}})},
         {"", "AdmissionFIM:AE012"}},
        {"admission item out of the list", {Ep(), An({{"AdmissionFIM7", "8"}})}, {"", "AdmissionFIM7:AE012"}},
        {"admission item of a same-day episode",
         {Ep(),
          An(NoFIM({{"EpisodeType", "S"}, {"SNAPVersion", ""}, {"ANSNAPClass", ""}, {"AdmissionFIM", "7"}}))},
         {"", "AdmissionFIM:AW012"}},
        {"discharge item out of the list, episode discharged by mode 08, 8 and 00",
         {Ep({{"ModeOfSeparation", "08"}}), An({{"DischargeFIM", "9"}}), Ep({{"ModeOfSeparation", "8 "}}),
          An({{"DischargeFIM", "9"}}), Ep({{"ModeOfSeparation", "00"}}), An({{"DischargeFIM", "9"}})},
         {"", "", "", "", "", "DischargeFIM:AE013"}},
        {"discharge item out of the list, episode transferred",
         {Ep({{"ModeOfSeparation", "01"}, {"DestinationProvider", "1000321H"}}),
          An({{"DischargeFIM18", "9"}})},
         {"", "DischargeFIM18:AE013"}},
    });
}

// A collection whose code version table lacks a version cannot form the name of the code table that needs it:
// the rules that look a value up there raise, blank fields and the other rules are untouched.
TEST_P(HFRules, AMissingCodeVersionMakesTheRulesThatNeedItRaise) {
    // Each entry names the code version row to delete and the case whose lookups then need the
    // missing version.
    const struct {
        const char* Code;
        TRuleCase Case;
    } Cases[] = {
        {"Postcode", {"postcodes", {Ep(), An()}, {"PostCode:raise", "PostCode:raise"}}},
        {"Diagnosis",
         {"diagnoses",
          {Ep({{"AdditionalDiagnosis2", "2J45.9"}})},
          {"PrincipalDiagnosis:raise AdditionalDiagnosis2:raise"}}},
        {"Previous_Diagnosis",
         {"previous diagnoses",
          {Ep({{"AdditionalDiagnosis", "1J45.9"}, {"AdditionalDiagnosis2", "2B99.0"}})},
          {"AdditionalDiagnosis:raise AdditionalDiagnosis2:raise"}}},
        {"Procedure", {"procedures", {Ep()}, {"ProcedureCodes:raise"}}},
    };
    for (const auto& [Code, Case] : Cases) {
        SCOPED_TRACE(Code);
        // A new scratch folder for each code, so each copy loses only its own row.
        TValidateToolRun Scratch;
        const fs::path Copy = RepositoryCopy(Scratch.Folder, [Code =
                                                                  std::string(Code)](const fs::path& Folder) {
            // Deletes the whole row of the code, whatever its version and whatever blanks surround
            // its elements.
            EditFile(Folder / "lookupCodeVersion.xml",
                     R"(<row>\s*<Code>\s*)" + Code + R"(\s*</Code>\s*<Version>\s*\w+\s*</Version>\s*</row>)",
                     "");
        });
        // Checks the case against the edited copy instead of the shared repository.
        Runner->Check({Case}, Copy);
    }
}

// Without the prescan the rules that read the whole file's records raise while the file is read, and the
// rules that depend on their fields are skipped; the run still completes and the lines keep their specified
// lengths.
TEST_P(HFRules, WithoutPrescanTheWholeFileRulesRaise) {
    TValidateToolRun Scratch;
    const fs::path Copy = RepositoryCopy(Scratch.Folder, [](const fs::path& Folder) {
        // Turns the prescan flag off in the copy's collection file, whatever blanks stand between
        // the tag and TRUE.
        EditFile(Folder / "BrelmHF1920COLLECTION.XML", R"(<PrescanFile>\s*TRUE)",
                 "<PrescanFile>\n      FALSE");
    });
    // The rules that read other records of the file raise on the first episode and on the AN-SNAP
    // record. The header's count rule and three record-level rules raise too.
    Runner->Check({{"whole-file rules",
                    {Ep(), An()},
                    {"HospitalType:raise ICUDays:Vdx9 PrincipalMBSItemDate:Vdx9 SCNDays:Vdx9 CCUDays:Vdx9 "
                     "PalliativeCareDays:Vdx9 rec:Vdx9 rec:Vdx9",
                     "ANSNAPID:raise ImpairmentCode:Vdx9 DischargeFIM*:Vdx9"},
                    {{"InsurerID", "BRM"}},
                    "rec:raise rec:raise rec:raise NumberOfRecords:raise"}},
                  Copy);
}

// The benchmarks' generator writes files that pass every rule when it seeds no fault.
TEST_P(HFRules, AGeneratedFileWithoutFaultsHasNoFinding) {
    TValidateToolRun Scratch;
    const fs::path File = Scratch.Folder / "generated.txt";
    TBrelmHF1920Generator Generator(*HF().RecordSpecs, 20190701, 0, cRepository.string());
    // 300 episodes are requested.
    const std::int64_t Lines = Generator.Write(File.string(), 300);
    // The file holds the header, the 300 episodes and every AN-SNAP record the generator added.
    EXPECT_EQ(Lines, 300 + 1 + Generator.AnSnapRecords());
    // More than ten AN-SNAP records, so the AN-SNAP rules are exercised as well.
    EXPECT_GT(Generator.AnSnapRecords(), 10);
    const std::vector<TLineFinding> Found = Runner->Validate(TValidateToolRun::ReadFile(File));
    // The streamed message is built only when the expectation fails, so front() is read only when
    // there is at least one finding.
    EXPECT_TRUE(Found.empty()) << Found.size() << " findings, the first on line " << Found.front().Line
                               << ": " << Found.front().Field << " " << Found.front().Code;
}

INSTANTIATE_TEST_SUITE_P(BothForms, HFRules, ::testing::Values(TRulesForm::Scripts, TRulesForm::Package),
                         [](const ::testing::TestParamInfo<TRulesForm>& Info) {
                             // Names the two instantiations Scripts and Package in test names.
                             return Info.param == TRulesForm::Scripts ? "Scripts" : "Package";
                         });

} // namespace
