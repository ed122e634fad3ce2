/*
 * Checks the metadata repository kept under the source tree's MetaData folder. Every collection
 * must load with no errors or warnings. Each named collection must have its flags, error codes and
 * record-type tree. The distinct field names gathered from the tree must equal, in order, the
 * fields its package's record accessor expects. Each collection's sample data file is then read
 * against its record types, either line by line through IsRecordType or through
 * TRawAllFilesProcessorValdrix, and no line may be left unidentified. The helpers expand the
 * compact field lists and walk the nested spec trees recursively.
 */
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitRawFileProcessorValdrix.h"

#include "MetadataTestUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {
const fs::path cSampleRoot = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";

//! The record accessor's fields of the FD 2019-20 package in order; "Name*n" stands for Name, Name2 .. Namen.
const char* const cstrACCESSOR_FIELDS =
    "RecordId InsurerID YearMonth FundCount LinkID Provider Product ContractStatus TotalDaysPaid "
    "AccommodationCharge "
    "AccommodationBenefit TheatreCharge TheatreBenefit LabourWardCharge LabourWardBenefit ICUCharge "
    "ICUBenefit "
    "ProsthesisCharge ProsthesisBenefit PharmacyCharge PharmacyBenefit BundledCharges BundledBenefits "
    "OtherCharges "
    "OtherBenefits FEDeductible AncillaryCover AncillaryCharge AncillaryBenefit MBSCharges TotalBenefits DoB "
    "PostCode Sex AdmissionDate SeparationDate HospitalType ICUDays DRG DRGVersion AdmissionTime "
    "InfantWeight "
    "HoursOfVentilation ModeOfSeparation SeparationTime SourceOfReferral CareType TotalLeaveDays "
    "NonCertifiedDays "
    "PrincipalDiagnosis AdditionalDiagnosis*49 ProcedureCodes*50 SamedayStatus PrincipalMBSItem "
    "PrincipalMBSItemDate TheatreTime SecondaryMBSItem*9 OutreachDays PsychiatricDays MentalHealthStatus "
    "ICUHours "
    "UrgencyOfAdmission ContractedPatient PalliativeCare Readmission UnplannedTheatre TransferringProvider "
    "DestinationProvider DischargeIntention PersonId MiscServiceCodes*10 OutreachCharge OutreachBenefit "
    "SCNCharge "
    "SCNBenefit CCUCharge CCUBenefit SCNHours CCUHours SCNDays CCUDays QualifiedDays OutreachStartDate "
    "OutreachEndDate PalliativeCareDays MBSItem MBSCharge MBSBenefit InsurerBenefit MBSDate PaymentType "
    "GapCoverSchemeID MBSFee ProstheticItem NumberOfItems TotalCharge TotalBenefit EpisodeType "
    "AdmissionFIM*18 "
    "DischargeFIM*18 ImpairmentCode AssessmentOnly ANSNAPClass SNAPVersion RehabPlanDate DischargePlanDate "
    "EpisodeCount MedicalCount ProstheticCount SnapCount";

//! The record accessor's fields of the HF 2019-20 package in order.
const char* const cstrHF_ACCESSOR_FIELDS =
    "Provider InsurerID DiskReferenceNo DatePrepared NumberOfRecords TestFlag ResubmittedDisk PeriodFrom "
    "PeriodTo "
    "BrelmVersion ICDVersion InsurerMembershipID EpisodeID FamilyName GivenName DoB PostCode Sex "
    "AdmissionDate "
    "SeparationDate HospitalType ICUDays ICUHours PsychiatricDays DRG DRGVersion AdmissionTime "
    "UrgencyOfAdmission "
    "TransferringProvider CareType SourceOfReferral DischargeIntention ContractedPatient MentalHealthStatus "
    "PalliativeCare Readmission UnplannedTheatre InfantWeight HoursOfVentilation ModeOfSeparation "
    "SeparationTime "
    "TotalLeaveDays DestinationProvider NonCertifiedDays OutreachDays PrincipalDiagnosis "
    "AdditionalDiagnosis*49 "
    "ProcedureCodes*50 SamedayStatus PrincipalMBSItem PrincipalMBSItemDate TheatreTime SecondaryMBSItem*9 "
    "AccommodationCharge TheatreCharge LabourWardCharge ICUCharge ProsthesisCharge PharmacyCharge "
    "OtherCharges "
    "BundledCharges MedicalRecordNumber MiscServiceCodes*10 OutreachCharge SCNCharge CCUCharge SCNHours "
    "CCUHours "
    "SCNDays CCUDays QualifiedDays OutreachStartDate OutreachEndDate PalliativeCareDays ANSNAPID EpisodeType "
    "AdmissionFIM*18 DischargeFIM*18 ImpairmentCode AssessmentOnly ANSNAPClass SNAPVersion RehabPlanDate "
    "DischargePlanDate";

// Splits List on whitespace and keeps a plain item as it stands. An item "Name*n" becomes Name,
// then the names GetRepetitionFieldName gives for 2 to n. For example, "AdditionalDiagnosis*49"
// yields AdditionalDiagnosis followed by 48 repetition names, so 49 in all.
std::vector<std::string> ExpectedAccessorFields(const char* List = cstrACCESSOR_FIELDS) {
    std::vector<std::string> names;
    std::istringstream in(List);
    for (std::string item; in >> item;) {
        const auto star = item.find('*');
        if (star == std::string::npos) {
            names.push_back(item);
            continue;
        }
        const std::string name = item.substr(0, star);
        names.push_back(name);
        for (int k = 2; k <= std::stoi(item.substr(star + 1)); ++k)
            names.push_back(GetRepetitionFieldName(name, k));
    }
    return names;
}

// Each char is cast to unsigned char before std::tolower, because passing a negative char value to
// it is undefined.
std::string Lower(std::string Text) {
    for (char& c : Text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Text;
}

//! Every distinct field name (ignoring case) in first-occurrence order, children after their parent's fields.
void CollectFields(const TRawRecordSpecs& Specs, std::vector<std::string>& Names,
                   std::set<std::string>& Seen) {
    // Walks depth first: a record's own fields, then its children's, then the next sibling. Seen
    // holds lowercased names, so a name repeated with other casing is kept only where it first
    // appears.
    for (const auto& spec : Specs.Items) {
        for (const auto& field : spec->Fields)
            if (Seen.insert(Lower(field->Name)).second)
                Names.push_back(field->Name);
        CollectFields(*spec->ChildSpecs, Names, Seen);
    }
}

//! Whether some record type of the tree identifies Line.
bool Identified(const TRawRecordSpecs& Specs, const std::string& Line) {
    // A record type without an identification rule never matches itself, but its children are
    // still searched.
    for (const auto& spec : Specs.Items)
        if ((spec->IdentificationRule && spec->IsRecordType(Line)) || Identified(*spec->ChildSpecs, Line))
            return true;
    return false;
}
} // namespace

TEST(SampleRepository, BrelmFD1920Loads) {
    TRawDataCollectionsValdrix collections;
    collections.Load(cSampleRoot);
    for (const std::string& message : collections.LoadErrors)
        ADD_FAILURE() << message;
    for (const std::string& message : collections.LoadWarnings)
        ADD_FAILURE() << message;
    TRawDataCollectionValdrix* fd = collections.FindByCode("BrelmFD1920");
    ASSERT_NE(fd, nullptr);
    // PrescanFile and EditRules are only tested for being set.
    EXPECT_TRUE(fd->PrescanFile);
    EXPECT_TRUE(fd->EditRules);
    ASSERT_TRUE(fd->ErrorCodes);
    std::string action, description;
    // The FD 2019-20 error codes must include RE002, with action RejectByAssociation, and Vdx9.
    EXPECT_TRUE(fd->FindErrorCode("RE002", action, description));
    EXPECT_EQ(action, "RejectByAssociation");
    EXPECT_TRUE(fd->FindErrorCode("Vdx9", action, description));

    const TRawRecordSpecs& specs = *fd->RecordSpecs;
    // GetAllRecordSpecsList names every record type in tree order, children included.
    EXPECT_EQ(
        specs.GetAllRecordSpecsList().Lines(),
        (std::vector<std::string>{"File Header", "Insurer Header", "Episode Record", "Medical Record",
                                  "Prosthetic Record", "AN-SNAP Record", "Insurer Trailer", "File Trailer"}));
    EXPECT_TRUE(specs.GetItem(0).OccursOnce);
    for (const char* name : {"Episode Record", "Medical Record"}) {
        const TRawRecordSpec* spec = specs.FindRecordSpec(name);
        ASSERT_NE(spec, nullptr);
        // Both the Episode and Medical records must have LinkID as the only field of their first
        // index. The assert stops before an empty index list is read.
        ASSERT_FALSE(spec->Indexes.empty()) << name;
        EXPECT_EQ(spec->Indexes[0]->FieldNames, std::vector<std::string>{"LinkID"}) << name;
    }
    std::vector<std::string> fields;
    std::set<std::string> seen;
    CollectFields(specs, fields, seen);
    // The gathered names must match the accessor's list exactly, including order and the expanded
    // repetitions.
    EXPECT_EQ(fields, ExpectedAccessorFields());

    // Opened in binary mode, so a carriage return stays in the line and is stripped below. The
    // sample therefore reads the same with either line ending.
    std::ifstream data(cSampleRoot / "SampleData" / "BrelmFD1920Sample.txt", std::ios::binary);
    ASSERT_TRUE(data);
    int lines = 0;
    for (std::string line; std::getline(data, line); ++lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A failure reports the 1-based line number and the first 40 characters of the line.
        EXPECT_TRUE(Identified(specs, line)) << "line " << lines + 1 << ": " << line.substr(0, 40);
    }
    // This floor makes an empty or truncated sample file fail.
    EXPECT_GT(lines, 20);
}

TEST(SampleRepository, BrelmHF1920LoadsAndItsSampleFileIsIdentifiedUnderTheRecordTree) {
    TRawDataCollectionsValdrix collections;
    collections.Load(cSampleRoot);
    for (const std::string& message : collections.LoadErrors)
        ADD_FAILURE() << message;
    for (const std::string& message : collections.LoadWarnings)
        ADD_FAILURE() << message;
    TRawDataCollectionValdrix* hf = collections.FindByCode("BrelmHF1920");
    ASSERT_NE(hf, nullptr);
    EXPECT_TRUE(hf->PrescanFile);
    EXPECT_TRUE(hf->EditRules);
    std::string action, description;
    EXPECT_TRUE(hf->FindErrorCode("EW209", action, description));
    EXPECT_EQ(action, "NonCritical");

    // AN-SNAP records are children of the Episode Record: an Episode line after an AN-SNAP line starts a new
    // occurrence of its parent instead of falling off the end of the top-level list.
    const TRawRecordSpecs& specs = *hf->RecordSpecs;
    EXPECT_EQ(specs.GetAllRecordSpecsList().Lines(),
              (std::vector<std::string>{"File Header", "Episode Record", "AN-SNAP Record"}));
    // There are two top-level record types, because AN-SNAP sits under the Episode Record.
    ASSERT_EQ(specs.Items.size(), 2u);
    EXPECT_TRUE(specs.GetItem(0).OccursOnce);
    EXPECT_FALSE(specs.GetItem(1).OccursOnce);
    EXPECT_EQ(specs.GetItem(1).ChildSpecs->GetAllRecordSpecsList().Lines(),
              std::vector<std::string>{"AN-SNAP Record"});
    std::vector<std::string> fields;
    std::set<std::string> seen;
    CollectFields(specs, fields, seen);
    // The count is asserted on its own as well, so a wrong expansion shows up as a plain number.
    EXPECT_EQ(fields.size(), 232u);
    EXPECT_EQ(fields, ExpectedAccessorFields(cstrHF_ACCESSOR_FIELDS));

    const fs::path sample = cSampleRoot / "SampleData" / "BrelmHF1920Sample.txt";
    TRawAllFilesProcessorValdrix processor;
    // The scan must go StartScan, NextLine until it returns false, then FinishScan. Only after
    // that are the unidentified lines collected during the scan taken and checked.
    processor.StartScan(specs, {sample.string()}, false);
    int lines = 0;
    while (processor.NextLine())
        ++lines;
    processor.FinishScan();
    EXPECT_GT(lines, 15);
    // The sample passes only if the processor stored no unidentified rows.
    EXPECT_EQ(processor.DetachUnidentifiedLines()->StoredRowCount(), 0u);
}

// The collections of the other files and years: each loads, has its record types in tree order and the
// accessor fields of its package, and its sample file has no line that the identification rules leave
// unidentified.
TEST(SampleRepository, OtherCollectionsLoadWithTheirTreesFieldsAndSampleFiles) {
    // Each case gives a collection code, the PrescanFile value it must have, its record types in
    // tree order and its accessor fields in the compact "Name*n" form. The FD 2017-18 list is made
    // from the 2019-20 one by replacing the two ancillary names, keeping the spaces on both sides
    // so only whole names are replaced.
    struct {
        const char* Code;
        bool Prescan;
        std::vector<std::string> RecordTypes;
        std::string AccessorFields;
    } const cases[] = {
        // The FD layout of 2019-20 with two ancillary fields named in the plural; the HF layout unchanged.
        {"BrelmFD1718",
         true,
         {"File Header", "Insurer Header", "Episode Record", "Medical Record", "Prosthetic Record",
          "AN-SNAP Record", "Insurer Trailer", "File Trailer"},
         std::regex_replace(cstrACCESSOR_FIELDS, std::regex(" AncillaryCharge AncillaryBenefit "),
                            " AncillaryCharges AncillaryBenefits ")},
        {"BrelmHF1819", true, {"File Header", "Episode Record", "AN-SNAP Record"}, cstrHF_ACCESSOR_FIELDS},
        {"Brelm2FD1920",
         true,
         {"File Header", "Insurer Header", "Service Record", "Insurer Trailer"},
         "RecordId InsurerID YearMonth FundCount PersonID Provider HospitalType ContractStatus ServiceCharge "
         "ServiceBenefit FEDeductible DoB Sex PostCode ServiceStartDate ServiceEndDate SpecialtyCodes "
         "ServiceCodes "
         "NumberofServices ServiceCount"},
        {"Gantrel1718",
         false,
         {"File Header", "Service Event Record"},
         "RecordId YearMonth SECount InsurerID ClaimID Provider PersonID DoB PostCode Sex ServiceDate "
         "ServiceCode "
         "NumberofItems ServiceCharge ServiceBenefit BPFlag BLFlag FullServiceBenefit"},
    };
    // Collections are loaded once for all cases, and load messages fail the test before any
    // per-case check.
    TRawDataCollectionsValdrix collections;
    collections.Load(cSampleRoot);
    for (const std::string& message : collections.LoadErrors)
        ADD_FAILURE() << message;
    for (const std::string& message : collections.LoadWarnings)
        ADD_FAILURE() << message;
    for (const auto& c : cases) {
        // Labels every failure below with the collection code.
        SCOPED_TRACE(c.Code);
        TRawDataCollectionValdrix* collection = collections.FindByCode(c.Code);
        ASSERT_NE(collection, nullptr);
        // Gantrel1718 is the one case that must not prescan.
        EXPECT_EQ(collection->PrescanFile, c.Prescan);
        EXPECT_TRUE(collection->EditRules);
        EXPECT_TRUE(collection->ErrorCodes);
        const TRawRecordSpecs& specs = *collection->RecordSpecs;
        EXPECT_EQ(specs.GetAllRecordSpecsList().Lines(), c.RecordTypes);
        // The first record type of every tree must occur only once.
        EXPECT_TRUE(specs.GetItem(0).OccursOnce);
        std::vector<std::string> fields;
        std::set<std::string> seen;
        CollectFields(specs, fields, seen);
        EXPECT_EQ(fields, ExpectedAccessorFields(c.AccessorFields.c_str()));

        // The sample file is named from the code, for example BrelmHF1819Sample.txt.
        const fs::path sample = cSampleRoot / "SampleData" / (std::string(c.Code) + "Sample.txt");
        TRawAllFilesProcessorValdrix processor;
        processor.StartScan(specs, {sample.string()}, false);
        int lines = 0;
        while (processor.NextLine())
            ++lines;
        processor.FinishScan();
        // The floor of 11 lines makes an empty or truncated sample file fail.
        EXPECT_GE(lines, 11);
        EXPECT_EQ(processor.DetachUnidentifiedLines()->StoredRowCount(), 0u);
    }
}
