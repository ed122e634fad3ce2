// Tests of the second FD collection's edit rules: the rule set its table makes, with the header rules copied
// from the FD collection, and the findings on Service Records changed from a baseline, with the rules run as
// scripts and as the compiled package.
#include "SampleRecordCases.h"

using namespace samplecases;

namespace {

const char* const cBrelm2Code = "Brelm2FD1920";

const TFieldPairs cServiceRecord = {{"RecordId", "SR"},
                                    {"PersonID", "P00000000001"},
                                    {"Provider", "1000321H"},
                                    {"HospitalType", "1"},
                                    {"ContractStatus", "Y"},
                                    {"ServiceCharge", "000010000"},
                                    {"ServiceBenefit", "000008000"},
                                    {"FEDeductible", "000000000"},
                                    {"DoB", "01011980"},
                                    {"Sex", "1"},
                                    {"PostCode", "2000"},
                                    {"ServiceStartDate", "01072019"},
                                    {"ServiceEndDate", "03072019"},
                                    {"SpecialtyCodes", "0101"},
                                    {"ServiceCodes", "SV101"},
                                    {"NumberofServices", "001"}};

//! A file of the collection: the File Header and Insurer Header of the sample, Records and the Insurer
//! Trailer.
std::vector<std::string> File(const std::vector<std::string>& Records,
                              const std::string& FileHeader = "FHBRM201909001",
                              const std::string& InsurerHeader = "IHBRM") {
    std::vector<std::string> Lines = {FileHeader, InsurerHeader};
    Lines.insert(Lines.end(), Records.begin(), Records.end());
    Lines.push_back(RecordLine(RecordSpec(cBrelm2Code, "Insurer Trailer"),
                               {{"RecordId", "IT"}, {"ServiceCount", std::to_string(Records.size())}}));
    return Lines;
}

} // namespace

// Rules 1 and 2 check the header lines (copies of the FD collection's, proven with the other copies); the
// others check single fields of the Service Record and its length, with no prerequisites, in one pass.
TEST(Brelm2FDRuleSet, RulesAfterTheHeaderRulesCheckTheServiceRecord) {
    const char* const Targets[] = {
        "",    "",         "Provider",         "HospitalType",   "ServiceCharge", "ServiceBenefit",
        "DoB", "Postcode", "ServiceStartDate", "ServiceEndDate", "ServiceCodes",  "NumberofServices",
        ""};
    ExpectSingleRecordRules(cBrelm2Code, 2, "Service Record", {std::begin(Targets), std::end(Targets)});
}

class Brelm2FDRulesRun : public ::testing::TestWithParam<TRulesForm>, protected TValidateToolRun {};

// Each case changes the baseline Service Record; its findings are those of that record alone.
TEST_P(Brelm2FDRulesRun, ServiceRecordCasesGiveTheirFindings) {
    const std::vector<TRecordCase> Cases = {
        {"baseline", {}, 0, ""},
        {"overseas provider", {{"Provider", "OVERSEAS "}}, 0, "HospitalType:SW004"},
        {"unknown provider", {{"Provider", "9999999Z"}}, 0, "HospitalType:SW004 Provider:SE003"},
        {"hospital type not the provider's", {{"HospitalType", "2"}}, 0, "HospitalType:SW004"},
        {"unknown hospital type", {{"HospitalType", "5"}}, 0, "HospitalType:SE004 HospitalType:SW004"},
        {"charge not a whole number", {{"ServiceCharge", "1.5"}}, 0, "ServiceCharge:SE006"},
        {"benefit not a number", {{"ServiceBenefit", "x"}}, 0, "ServiceBenefit:SE007"},
        {"blank date of birth", {{"DoB", ""}}, 0, "DoB:SE009"},
        {"date of birth that does not exist", {{"DoB", "30021980"}}, 0, "DoB:SE009"},
        {"unknown postcode", {{"PostCode", "9999"}}, 0, "PostCode:SE011"},
        {"blank postcode", {{"PostCode", ""}}, 0, "PostCode:SE011"},
        // The end date rule converts the start date, which fails for a start date that is not a date.
        {"start date that does not exist",
         {{"ServiceStartDate", "31022019"}, {"ServiceEndDate", "01032019"}},
         0,
         "ServiceEndDate:raise ServiceStartDate:SE012"},
        {"end date equal to the start",
         {{"ServiceStartDate", "03072019"}, {"ServiceEndDate", "03072019"}},
         0,
         ""},
        {"end date one day before the start",
         {{"ServiceStartDate", "03072019"}, {"ServiceEndDate", "02072019"}},
         0,
         "ServiceEndDate:SE013"},
        {"blank end date", {{"ServiceEndDate", ""}}, 0, "ServiceEndDate:SE013"},
        {"prosthesis billing code", {{"ServiceCodes", "CA310"}}, 0, ""},
        {"unknown service code", {{"ServiceCodes", "ZZ999"}}, 0, "ServiceCodes:SW015"},
        {"number of services not a number", {{"NumberofServices", "x"}}, 0, "NumberofServices:SE016"},
        // No rule owns the deductible: its built-in numeric check applies.
        {"deductible not a number", {{"FEDeductible", "x"}}, 0, "FEDeductible:Vdx2"},
        {"line one character longer", {}, 1, "rec:SW201"},
    };
    const TRawRecordSpec& Spec = RecordSpec(cBrelm2Code, "Service Record");
    const std::string Baseline = RecordLine(Spec, cServiceRecord);
    const TLineFindings Found =
        Validate(*this, cBrelm2Code, GetParam(), File(CaseLines(Spec, Baseline, Cases)));
    ExpectCaseFindings(Found, Cases, 3, GetParam());
}

// A header line one character longer than its record type fails its own line-length rule.
TEST_P(Brelm2FDRulesRun, LongHeaderLinesFailTheirLengthRules) {
    const TLineFindings Found =
        Validate(*this, cBrelm2Code, GetParam(),
                 File({RecordLine(RecordSpec(cBrelm2Code, "Service Record"), cServiceRecord)},
                      "FHBRM2019090011", "IHBRM1"));
    EXPECT_EQ(Found, (TLineFindings{{1, "rec:FiH01"}, {2, "rec:FH001"}}));
}

INSTANTIATE_TEST_SUITE_P(BothForms, Brelm2FDRulesRun,
                         ::testing::Values(TRulesForm::Scripts, TRulesForm::Package), FormName);
