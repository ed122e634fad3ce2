/*
 * Maps each field of a collection's record layout to the database column that holds it. A static
 * table lists, per table code and record name, entries of the form "Field=column" or a bare
 * "Field". MakeFieldNameMapping turns each entry into one AddMapping call, and AddMapping stores
 * it under a key built by MakeKey. FieldNameMapping builds this list once and hands out the same
 * instance to every caller, whose Lookup answers the column name, or an empty string when the
 * field has no mapping.
 */
#include "submission/unitFieldMapping.h"

#include <cctype>
#include <initializer_list>

namespace {

// One registration group: every field named here is added under the same table code and record
// name.
struct TMappingRow {
    const char* TableCode;
    const char* RecordName;
    // A bare name maps the field to a column of the same name; otherwise the text before the first
    // '=' is the field and the rest is the column.
    std::initializer_list<const char*> Fields; // "Field=column" or "Field" (same column name)
};

// The layouts of 2008-09, in the order they were registered.
const TMappingRow cMappingRows[] = {
    {"Mondrel0809",
     "File Header",
     {"Provider=ep_prov", "FundID=ep_fund", "DiskReferenceNo", "DatePrepared", "NumberOfRecords", "TestFlag",
      "ResubmittedDisk", "PeriodFrom", "PeriodTo", "BrelmVersion", "ICDVersion"}},
    {"Mondrel0809",
     "Episode Record",
     {"FundMembershipID",
      "PayerID",
      "EpisodeID=ep_link",
      "DoB=dob",
      "PostCode=pcode",
      "Sex=sex",
      "AdmissionDate=adm_date",
      "SeparationDate=sep_date",
      "HospitalType=hosptype",
      "ICUDays=icu_days",
      "ICUHours=icu_hours",
      "PsychiatricDays=psycdays",
      "DRG=drg_supply",
      "DRGVersion=drg_ver_supply",
      "AdmissionTime=adm_time",
      "UrgencyOfAdmission=adm_urg",
      "TransferringProvider=transfer_from",
      "CareType=care",
      "SourceOfReferral=referral_source",
      "DischargeIntention=dis_intent",
      "ContractedPatient=contract_pat",
      "MentalHealthStatus=mhls",
      "PalliativeCare=palliative",
      "Readmission=unpreadm",
      "UnplannedTheatre=unplthet",
      "InfantWeight=adm_wgt",
      "HoursOfVentilation=hmv",
      "ModeOfSeparation=sep_mode",
      "SeparationTime=sep_time",
      "TotalLeaveDays=leave",
      "DestinationProvider=transfer_to",
      "NonCertifiedDays=nonacute",
      "OutreachDays=hihdays",
      "PrincipalDiagnosis=ddx1",
      "AdditionalDiagnosis=ddx2",
      "ProcedureCodes=srg1",
      "SamedayStatus=samedayf",
      "PrincipalMBSItem=cmbs1",
      "PrincipalMBSItemDate=cmbsdate",
      "TheatreTime=thettime",
      "SecondaryMBSItem=cmbs2",
      "AccommodationCharge=chg_accm",
      "TheatreCharge=chg_thet",
      "LabourWardCharge=chg_lab",
      "ICUCharge=chg_icu",
      "ProsthesisCharge=chg_pros",
      "PharmacyCharge=chg_pharm",
      "OtherCharges=chg_othr",
      "BundledCharges=chg_bund",
      "MedicalRecordNumber=med_rec",
      "MiscServiceCodes=misc1",
      "OutreachCharge=chg_hih",
      "SCNCharge=chg_scn",
      "CCUCharge=chg_ccu",
      "SCNHours=scn_hours",
      "CCUHours=ccu_hours",
      "SCNDays=scn_days",
      "CCUDays=ccu_days",
      "QualifiedDays=qldays",
      "OutreachStartDate=hihsdate",
      "OutreachEndDate=hihedate",
      "OutreachVisitDays=hihvisit",
      "PalliativeCareDays=palldays"}},
    {"BrelmFD0809", "File Header", {"RecordId", "InsurerID", "YearMonth", "FundCount"}},
    {"BrelmFD0809", "Insurer Header", {"RecordId", "InsurerID=ep_fund", "YearMonth"}},
    {"BrelmFD0809",
     "Medical Record",
     {"RecordId=med_rec", "InsurerID=ep_fund", "LinkID=ep_link", "MBSItem=cmbsfull", "MBSCharge=chg_med",
      "MBSBenefit=ben_med_cmbs", "InsurerBenefit=ben_med_fund", "MBSDate=cmbsdate", "PaymentType=paytype",
      "GapCoverSchemeID=gapcover", "MBSFee=mbsfee"}},
    {"BrelmFD0809",
     "Prosthetic Record",
     {"RecordId", "InsurerID=ep_fund", "LinkID=ep_link", "ProstheticItem=ep_item", "NumberOfItems=ep_itemn",
      "TotalCharge=ep_itemc", "TotalBenefit=ep_itemb"}},
    {"BrelmFD0809",
     "AN-SNAP Record",
     {"RecordId", "InsurerID=ep_fund", "LinkID=ep_link", "EpisodeType=eptype", "AdmissionFIM=adm_fim",
      "DischargeFIM=dis_fim", "ImpairmentCode=fic", "AssessmentOnly=assess", "ANSNAPClass=snapcls",
      "SNAPVersion", "RehabPlanDate", "DischargePlanDate"}},
    {"BrelmFD0809",
     "Insurer Trailer",
     {"RecordId", "InsurerID=ep_fund", "EpisodeCount", "MedicalCount", "ProstheticCount", "SnapCount"}},
    {"BrelmFD0809", "File Trailer", {"RecordId"}},
    {"Brelm2FD0809", "File Header", {"RecordId", "InsurerID", "YearMonth", "FundCount"}},
    {"Brelm2FD0809", "Insurer Header", {"RecordId", "InsurerID=ep_fund", "YearMonth"}},
    {"Brelm2FD0809",
     "Service Record",
     {"RecordId", "InsurerID=ep_fund", "PersonID=persid", "Provider=ep_prov", "HospitalType=hosptype",
      "ContractStatus=hospcont", "ServiceCharge", "ServiceBenefit", "FEDeductible=fed", "DoB=dob", "Sex=sex",
      "PostCode=pcode", "ServiceStartDate", "ServiceEndDate", "SpecialtyCodes", "ServiceCodes",
      "NumberofServices"}},
    {"Brelm2FD0809", "Insurer Trailer", {"RecordId", "InsurerID=ep_fund", "ServiceCount"}},
    {"Brelm2FD0809", "File Trailer", {"RecordId"}},
};

// Every entry is registered with a count of 0, so AddMapping adds exactly one mapping per entry
// and never expands numbered columns.
TFieldNameMappingList MakeFieldNameMapping() {
    TFieldNameMappingList List;
    for (const TMappingRow& Row : cMappingRows)
        for (const std::string Field : Row.Fields) {
            // Only the first '=' splits the entry, so a column part that contains '=' is kept
            // whole.
            const std::size_t Equals = Field.find('=');
            if (Equals == std::string::npos)
                List.AddMapping(Row.TableCode, Row.RecordName, Field, Field, 0);
            else
                List.AddMapping(Row.TableCode, Row.RecordName, Field.substr(0, Equals),
                                Field.substr(Equals + 1), 0);
        }
    return List;
}

} // namespace

// Compares case-insensitively, character by character through the shorter length. When one string
// is a prefix of the other, the shorter one sorts first, so "ab" < "ABC" while "Ab" and "aB" are
// equivalent.
bool TFieldNameMappingList::TLess::operator()(const std::string& A, const std::string& B) const {
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        const int CA = std::tolower(static_cast<unsigned char>(A[I]));
        const int CB = std::tolower(static_cast<unsigned char>(B[I]));
        if (CA != CB)
            return CA < CB;
    }
    // Reached only when the common prefix matches without regard to case.
    return A.size() < B.size();
}

// The "&@" separator after each part keeps ("ab", "c") and ("a", "bc") on different keys, unless a
// part itself contains "&@".
std::string TFieldNameMappingList::MakeKey(const std::string& TableCode, const std::string& RecordName,
                                           const std::string& FieldName) {
    return TableCode + "&@" + RecordName + "&@" + FieldName + "&@";
}

void TFieldNameMappingList::Add(const std::string& TableCode, const std::string& RecordName,
                                const std::string& FieldName, const std::string& ColumnName) {
    FItems.emplace(MakeKey(TableCode, RecordName, FieldName),
                   TFieldNameMapping{TableCode, RecordName, FieldName, ColumnName});
}

// Count <= 0 adds a single mapping. A larger count adds Count numbered mappings: the field keeps
// its plain name for the first and gets the suffix 2, 3, ... for the rest, while the columns are
// numbered on from the column's trailing digit.
void TFieldNameMappingList::AddMapping(const std::string& TableCode, const std::string& RecordName,
                                       const std::string& FieldName, const std::string& ColumnName,
                                       int Count) {
    if (Count <= 0) {
        Add(TableCode, RecordName, FieldName, ColumnName);
        return;
    }
    // Only one trailing digit is read. "ddx1" with Count 3 gives ddx1, ddx2, ddx3, and "x12" with
    // Count 2 gives Base "x1" and First 2, hence x12 and x13.
    std::string Base = ColumnName;
    // A column without a trailing digit starts at 1, so "misc" with Count 2 gives misc1 and misc2.
    int First = 1;
    if (!Base.empty() && std::isdigit(static_cast<unsigned char>(Base.back()))) {
        First = Base.back() - '0';
        Base.pop_back();
    }
    for (int I = 1; I <= Count; ++I)
        Add(TableCode, RecordName, I == 1 ? FieldName : FieldName + std::to_string(I),
            Base + std::to_string(First + I - 1));
}

// The last four characters of CollectionCode are dropped, and the rest must equal a registered
// table code. A code of 15 characters keeps its first 11, and a code of four characters or fewer
// becomes empty.
std::string TFieldNameMappingList::Lookup(const std::string& CollectionCode, const std::string& RecordName,
                                          const std::string& FieldName) const {
    const std::string Code =
        CollectionCode.size() > 4 ? CollectionCode.substr(0, CollectionCode.size() - 4) : "";
    const auto Found = FItems.find(MakeKey(Code, RecordName, FieldName));
    // An unmapped field answers an empty string, not an error.
    return Found == FItems.end() ? std::string() : Found->second.ColumnName;
}

// The function-local static is built on the first call; C++11 and later make that initialisation
// happen once even when threads race.
const TFieldNameMappingList& FieldNameMapping() {
    static const TFieldNameMappingList Mapping = MakeFieldNameMapping();
    return Mapping;
}
