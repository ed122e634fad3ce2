// Where the years differ: the FD files of 2017-18 and 2019-20, and the HF files of 2018-19 and 2019-20, share
// their layouts, so one data file validates under both collections of a pair. Each row changes a record of
// the 2019-20 sample file and holds every finding of that record under each year, with the rules run as
// scripts and as the compiled packages.
#include "SampleRecordCases.h"

using namespace samplecases;

namespace {

//! The lines of a sample file.
std::vector<std::string> SampleLines(const std::string& Code) {
    std::ifstream In(cRepository / "SampleData" / (Code + "Sample.txt"), std::ios::binary);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);)
        Lines.push_back(Line);
    return Lines;
}

//! A change to a baseline record and the findings of that record under the earlier and the later year.
struct TYearCase {
    std::string Title;
    TFieldPairs Changes;
    std::string Earlier;
    std::string Later;
};

class YearDifferences : public ::testing::TestWithParam<TRulesForm>, protected TValidateToolRun {
protected:
    //! Validates Lines under the collections Earlier and Later; expects each case's line (from First on) to
    //! give its findings under each.
    void Check(const std::vector<std::string>& Lines, int First, const std::vector<TYearCase>& Cases,
               const std::string& Earlier, const std::string& Later) {
        for (const auto& [Code, Earliest] : {std::pair{Earlier, true}, std::pair{Later, false}}) {
            SCOPED_TRACE(Code);
            const TLineFindings Found = Validate(*this, Code, GetParam(), Lines);
            for (std::size_t I = 0; I < Cases.size(); ++I) {
                const auto Line = Found.find(First + static_cast<int>(I));
                EXPECT_EQ(Line == Found.end() ? "" : Line->second,
                          Expected(Earliest ? Cases[I].Earlier : Cases[I].Later, GetParam()))
                    << Cases[I].Title;
            }
        }
    }
};

} // namespace

// FD: the Episode Record of the sample's first episode (a private hospital, type 2) changed case by case,
// each with a link id of its own, then its Prosthetic Record.
TEST_P(YearDifferences, FDEpisodeAndProstheticRecords) {
    const std::vector<std::string> Sample = SampleLines("BrelmFD1920");
    const TRawRecordSpec& Episode = RecordSpec("BrelmFD1920", "Episode Record");
    const TRawRecordSpec& Prosthetic = RecordSpec("BrelmFD1920", "Prosthetic Record");
    // A benefit that is not valid skips the rules that list it: the 2019-20 deductible rule and two rules on
    // the whole record (Vdx9).
    const std::string Skipped = " rec:Vdx9 rec:Vdx9";
    const std::string Theatre = "FEDeductible:Vdx9 TheatreBenefit:EE010.1" + Skipped;
    const std::string Accommodation = "AccommodationBenefit:EE008.1 FEDeductible:Vdx9" + Skipped;
    const TFieldPairs Public = {{"HospitalType", "1"}, {"Provider", "1000321H"}};
    const auto With = [](TFieldPairs Changes, const TFieldPairs& More) {
        Changes.insert(Changes.end(), More.begin(), More.end());
        return Changes;
    };
    const std::vector<TYearCase> Episodes = {
        {"baseline", {}, "", ""},
        {"blank theatre benefit", {{"TheatreBenefit", ""}}, "", Theatre},
        {"theatre benefit 6 above its charge",
         {{"TheatreBenefit", "000001006"}, {"TheatreCharge", "000001000"}},
         "",
         "FEDeductible:Vdx9 TheatreBenefit:EE010.2" + Skipped},
        {"theatre benefit not whole, public", With({{"TheatreBenefit", "1.5"}}, Public),
         "TheatreBenefit:EW010" + Skipped, Theatre},
        {"theatre benefit not whole, private",
         {{"TheatreBenefit", "1.5"}},
         "TheatreBenefit:EE010" + Skipped,
         Theatre},
        {"accommodation benefit 12a, public", With({{"AccommodationBenefit", "12a"}}, Public),
         "AccommodationBenefit:EE008" + Skipped, Accommodation},
        {"accommodation benefit 12a, private",
         {{"AccommodationBenefit", "12a"}},
         "AccommodationBenefit:EE008" + Skipped,
         Accommodation},
        // In 2017-18 the bundled benefits are a prerequisite of six benefit rules.
        {"bundled benefits not whole",
         {{"BundledBenefits", "1.5"}},
         "BundledBenefits:EE020 AccommodationBenefit:Vdx9 TheatreBenefit:Vdx9 LabourWardBenefit:Vdx9 "
         "ICUBenefit:Vdx9 ProsthesisBenefit:Vdx9 PharmacyBenefit:Vdx9" +
             Skipped,
         "BundledBenefits:EE020.1 FEDeductible:Vdx9" + Skipped},
        {"blank total benefits, public", With({{"TotalBenefits", ""}}, Public),
         "TotalBenefits:EW028" + Skipped, "TotalBenefits:EE028.1" + Skipped},
        {"blank total benefits, private",
         {{"TotalBenefits", ""}},
         "TotalBenefits:EE028" + Skipped,
         "TotalBenefits:EE028.1" + Skipped},
        {"SCN benefit not whole, public", With({{"SCNBenefit", "1.5"}}, Public), "SCNBenefit:EW072",
         "FEDeductible:Vdx9 SCNBenefit:EE072.1"},
        {"SCN benefit not whole, private",
         {{"SCNBenefit", "1.5"}},
         "SCNBenefit:EE072",
         "FEDeductible:Vdx9 SCNBenefit:EE072.1"},
        {"CCU benefit not whole, public", With({{"CCUBenefit", "1.5"}}, Public), "CCUBenefit:EW074",
         "FEDeductible:Vdx9 CCUBenefit:EE074.1"},
        {"CCU benefit not whole, private",
         {{"CCUBenefit", "1.5"}},
         "CCUBenefit:EE074",
         "FEDeductible:Vdx9 CCUBenefit:EE074.1"},
        {"qualified days outside care type 70",
         {{"QualifiedDays", "5"}},
         "QualifiedDays:EW079",
         "QualifiedDays:EE079.1"},
        {"qualified days not a number",
         {{"QualifiedDays", "x"}},
         "QualifiedDays:EE079",
         "QualifiedDays:EE079.0"},
        // No rule owns the deductible in 2017-18: its built-in numeric check applies.
        {"deductible not a number",
         {{"FEDeductible", "x"}},
         "FEDeductible:Vdx2 rec:Vdx9",
         "FEDeductible:EE023.1 rec:Vdx9"},
        // An outreach benefit asks for outreach dates in both years; only 2019-20 compares it with its
        // charge.
        {"outreach benefit 6 above its charge",
         {{"OutreachBenefit", "000000006"}, {"OutreachCharge", "000000000"}},
         "OutreachDays:Vdx9 OutreachEndDate:Vdx9 OutreachStartDate:EE080.0",
         "FEDeductible:Vdx9 OutreachBenefit:EE070.2 OutreachDays:Vdx9 OutreachEndDate:Vdx9 "
         "OutreachStartDate:Vdx9"},
    };
    std::vector<std::string> Lines = {Sample[0], Sample[1], Sample[2], Sample[6]};
    for (std::size_t I = 0; I < Episodes.size(); ++I) {
        // No medical charges or benefits to add up: the episode has no Medical Records.
        TFieldPairs Changes = {{"MBSCharges", "000000000"}, {"TotalBenefits", "000000000"}};
        Changes.insert(Changes.end(), Episodes[I].Changes.begin(), Episodes[I].Changes.end());
        Changes.emplace_back("LinkID", "BRM2019119" + std::string(5 - std::to_string(I).size(), '0') +
                                           std::to_string(I));
        Lines.push_back(WithValues(Episode, Sample[2], Changes));
    }
    // The prosthetic record of the baseline episode with a benefit more than 5 above its charge.
    const std::vector<TYearCase> Prosthetics = {{"prosthetic benefit 6 above its charge",
                                                 {{"TotalBenefit", "000285006"}},
                                                 "TotalBenefit:PW006.1",
                                                 "TotalBenefit:PE006.1"}};
    Lines.push_back(WithValues(Prosthetic, Sample[6], Prosthetics[0].Changes));
    Check(Lines, 5, Episodes, "BrelmFD1718", "BrelmFD1920");
    Check(Lines, 5 + static_cast<int>(Episodes.size()), Prosthetics, "BrelmFD1718", "BrelmFD1920");
}

// HF: the sample's first Episode Record changed case by case, each with an episode id of its own, after the
// whole sample file.
TEST_P(YearDifferences, HFEpisodeRecords) {
    const std::vector<std::string> Sample = SampleLines("BrelmHF1920");
    const TRawRecordSpec& Episode = RecordSpec("BrelmHF1920", "Episode Record");
    const std::vector<TYearCase> Episodes = {
        {"baseline", {}, "", ""},
        {"qualified days outside care type 70",
         {{"QualifiedDays", "0005"}, {"CareType", "071"}},
         "QualifiedDays:EW061",
         "QualifiedDays:EE061.1"},
        {"blank qualified days", {{"QualifiedDays", ""}}, "QualifiedDays:EE061", "QualifiedDays:EE061.0"},
        {"qualified days in care type 070", {{"QualifiedDays", "0005"}, {"CareType", "070"}}, "", ""},
        {"qualified days in care type ' 70'", {{"QualifiedDays", "0005"}, {"CareType", " 70"}}, "", ""},
    };
    std::vector<std::string> Lines = Sample;
    for (std::size_t I = 0; I < Episodes.size(); ++I) {
        TFieldPairs Changes = Episodes[I].Changes;
        Changes.emplace_back("EpisodeID",
                             "E0000009" + std::string(2 - std::to_string(I).size(), '0') + std::to_string(I));
        Lines.push_back(WithValues(Episode, Sample[1], Changes));
    }
    Check(Lines, static_cast<int>(Sample.size()) + 1, Episodes, "BrelmHF1819", "BrelmHF1920");
}

// HF: the File Header's ICD version, checked by a rule in 2019-20 only; in 2018-19 the field's built-in
// check.
TEST_P(YearDifferences, HFFileHeaderICDVersion) {
    const std::vector<std::string> Sample = SampleLines("BrelmHF1920");
    const TRawRecordSpec& Header = RecordSpec("BrelmHF1920", "File Header");
    for (const TYearCase& Case : std::vector<TYearCase>{
             {"ICD version 1012", {{"ICDVersion", "1012"}}, "", "ICDVersion:HE11"},
             {"ICD version ABCD", {{"ICDVersion", "ABCD"}}, "ICDVersion:Vdx2", "ICDVersion:HE11"}}) {
        std::vector<std::string> Lines = Sample;
        Lines[0] = WithValues(Header, Lines[0], Case.Changes);
        Check(Lines, 1, {Case}, "BrelmHF1819", "BrelmHF1920");
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, YearDifferences,
                         ::testing::Values(TRulesForm::Scripts, TRulesForm::Package), FormName);
