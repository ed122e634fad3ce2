// Tests of the dental collection's edit rules: the rule set its table makes, with the File Header rule copied
// from the HF collection, and the findings on Service Event Records changed from a baseline, with the
// rules run as scripts and as the compiled package while the file is read (the collection has no prescan).
#include "SampleRecordCases.h"

using namespace samplecases;

namespace {

const char* const cGantrelCode = "Gantrel1718";

const TFieldPairs cServiceEvent = {{"RecordId", "SE"},
                                   {"InsurerID", "GAC"},
                                   {"ClaimID", "C00000000001"},
                                   {"Provider", "1000321H"},
                                   {"PersonID", "P00000000001"},
                                   {"DoB", "01011980"},
                                   {"PostCode", "2000"},
                                   {"Sex", "1"},
                                   {"ServiceDate", "15112017"},
                                   {"ServiceCode", "011"},
                                   {"NumberofItems", "001"},
                                   {"ServiceCharge", "000010000"},
                                   {"ServiceBenefit", "000006000"},
                                   {"BPFlag", "B"},
                                   {"BLFlag", "Y"},
                                   {"FullServiceBenefit", "000001000"}};

const char* const cFileHeader = "FH2017110000001";

} // namespace

// Rule 1 checks the File Header (a copy of the HF collection's, proven with the other copies); the others
// check single fields of the Service Event Record and its length, with no prerequisites, in one pass.
TEST(GantrelRuleSet, RulesAfterTheFileHeaderRuleCheckTheServiceEvent) {
    const char* const Targets[] = {"",
                                   "InsurerID",
                                   "DoB",
                                   "Postcode",
                                   "ServiceDate",
                                   "ServiceCode",
                                   "NumberofItems",
                                   "ServiceCharge",
                                   "ServiceBenefit",
                                   "BPFlag",
                                   "BLFlag",
                                   "FullServiceBenefit",
                                   ""};
    ExpectSingleRecordRules(cGantrelCode, 1, "Service Event Record",
                            {std::begin(Targets), std::end(Targets)});
}

class GantrelRulesRun : public ::testing::TestWithParam<TRulesForm>, protected TValidateToolRun {};

// Each case changes the baseline Service Event Record; its findings are those of that record alone.
TEST_P(GantrelRulesRun, ServiceEventCasesGiveTheirFindings) {
    const std::vector<TRecordCase> Cases = {
        {"baseline", {}, 0, ""},
        {"unknown fund", {{"InsurerID", "ZZZ"}}, 0, "InsurerID:SE001"},
        {"blank date of birth", {{"DoB", ""}}, 0, "DoB:SE005"},
        {"date of birth that does not exist", {{"DoB", "30021980"}}, 0, "DoB:SE005"},
        {"unknown postcode", {{"PostCode", "9999"}}, 0, "PostCode:SE006"},
        {"blank service date", {{"ServiceDate", ""}}, 0, "ServiceDate:SE008"},
        {"service date that does not exist", {{"ServiceDate", "31112017"}}, 0, "ServiceDate:SE008"},
        {"unknown dental item", {{"ServiceCode", "999"}}, 0, "ServiceCode:SE009"},
        {"number of items not a number", {{"NumberofItems", "x"}}, 0, "NumberofItems:SE010"},
        {"charge not a number", {{"ServiceCharge", "x"}}, 0, "ServiceCharge:SE011"},
        {"benefit not a whole number", {{"ServiceBenefit", "1.5"}}, 0, "ServiceBenefit:SE012"},
        // The flag lists are matched without regard to case, and a blank flag is not tested.
        {"benefit paid flag in lower case", {{"BPFlag", "b"}}, 0, ""},
        {"unknown benefit paid flag", {{"BPFlag", "X"}}, 0, "BPFlag:SE013"},
        {"blank benefit paid flag", {{"BPFlag", ""}}, 0, ""},
        {"benefit limit flag in lower case", {{"BLFlag", "y"}}, 0, ""},
        {"unknown benefit limit flag", {{"BLFlag", "X"}}, 0, "BLFlag:SE014"},
        {"full benefit not a whole number", {{"FullServiceBenefit", "12.5"}}, 0, "FullServiceBenefit:SE015"},
        {"blank full benefit", {{"FullServiceBenefit", ""}}, 0, ""},
        // The last field, one character shorter, is still a whole number.
        {"line one character short", {}, -1, "rec:SW201"},
    };
    const TRawRecordSpec& Spec = RecordSpec(cGantrelCode, "Service Event Record");
    const std::string Baseline = RecordLine(Spec, cServiceEvent);
    std::vector<std::string> Lines = {cFileHeader};
    for (std::string& Line : CaseLines(Spec, Baseline, Cases))
        Lines.push_back(std::move(Line));
    const TLineFindings Found = Validate(*this, cGantrelCode, GetParam(), Lines);
    ExpectCaseFindings(Found, Cases, 2, GetParam());
    EXPECT_EQ(Found.count(1), 0u);
}

// A File Header one character longer than its record type fails the header rule.
TEST_P(GantrelRulesRun, LongFileHeaderFailsItsLengthRule) {
    const TLineFindings Found =
        Validate(*this, cGantrelCode, GetParam(),
                 {std::string(cFileHeader) + "1",
                  RecordLine(RecordSpec(cGantrelCode, "Service Event Record"), cServiceEvent)});
    EXPECT_EQ(Found, (TLineFindings{{1, "rec:FiH01"}}));
}

INSTANTIATE_TEST_SUITE_P(BothForms, GantrelRulesRun,
                         ::testing::Values(TRulesForm::Scripts, TRulesForm::Package), FormName);
