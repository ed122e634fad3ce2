// A generator of realistic BrelmHF1920 data files: coded values from the collection's lookup tables, dates in
// the header's period, charges within the rules, and a seeded share of faulty records; used by the
// benchmarks.
#pragma once

#include "GeneratorBase.h"

//! Writes data files of N episodes in the layout of the BrelmHF1920 file format: the File Header of one
//! provider, then the episodes, about one in ten followed by its AN-SNAP record (linked by the record number
//! and the separation date). The episodes' hospital type is the provider's; dates fall in the header's period
//! (July 2019). With a fault share of 0 the file validates without findings; a share f puts one fault of one
//! of several kinds (unknown postcode, DRG, diagnosis or procedure, an MBS item ended before the stay, a
//! charge that is no whole number, the time 2400, a FIM score out of its list, a line one character short)
//! into about f of the records.
class TBrelmHF1920Generator : public TDataFileGenerator {
public:
    //! A generator over Specs (not owned) with the lookup tables found under MetaDataFolder; FaultShare is
    //! the share of faulty records (0.02 = 2 %).
    TBrelmHF1920Generator(const TRawRecordSpecs& Specs, std::uint64_t Seed, double FaultShare,
                          const std::string& MetaDataFolder = DefaultMetaDataFolder())
        : TDataFileGenerator(Seed, FaultShare, MetaDataFolder) {
        for (const char* Name : {"File Header", "Episode Record", "AN-SNAP Record"}) {
            const TRawRecordSpec* Spec = Specs.FindRecordSpec(Name);
            if (!Spec)
                throw std::runtime_error(std::string("The file format lacks the record type ") + Name);
            BindLayout(Name[0] == 'F' ? FHeader : Name[0] == 'E' ? FEpisode : FAnSnap, *Spec);
        }
        LoadTables();
    }

    //! Writes the file FileName with Episodes episodes; the number of lines written.
    std::int64_t Write(const std::string& FileName, std::int64_t Episodes) {
        OpenOutput(FileName);
        FAnSnapRecords = 0;
        TLayout& H = FHeader;
        Line(H);
        Put(H, "Provider", FProvider);
        Put(H, "InsurerID", "BRM");
        Num(H, "DiskReferenceNo", 1);
        Put(H, "DatePrepared", "15082019");
        Num(H, "NumberOfRecords", Episodes);
        Put(H, "TestFlag", "N");
        Put(H, "ResubmittedDisk", "N");
        Put(H, "PeriodFrom", DateText(FPeriodStart));
        Put(H, "PeriodTo", DateText(FPeriodStart + cPeriodDays - 1));
        Put(H, "BrelmVersion", "1920");
        Put(H, "ICDVersion", "1011");
        Emit(H);
        for (std::int64_t E = 1; E <= Episodes; ++E)
            WriteEpisode(E);
        CloseOutput(FileName);
        return FLines;
    }

    //! Number of AN-SNAP records of the last Write.
    std::int64_t AnSnapRecords() const { return FAnSnapRecords; }

private:
    static constexpr int cPeriodDays = 31; // July 2019

    void LoadTables() {
        FPeriodStart = DayNumber(2019, 7, 1);
        // The file's provider: a public hospital, so that every episode may have intensive care.
        for (auto& Row : Table("lookupProvider", {"Code", "Type"}).Rows) {
            FProviders.push_back(Row[0]);
            if (FProvider.empty() && Row[1] == "1") {
                FProvider = Row[0];
                FHospitalType = Row[1];
            }
        }
        if (FProvider.empty())
            throw std::runtime_error("lookupProvider has no public hospital");
        FPostcodes = Codes("lookupPostcode_" + Version("Postcode"));
        FBadPostcode = Absent(FPostcodes, "9999");
        FSex = Codes("lookupSex");
        for (const std::string& V : Codes("lookupDRGVersion"))
            FDrgs.push_back({V, Codes("lookupDRG_" + V)});
        FModes = Codes("lookupModeOfSeparation");
        FReferrals = Codes("lookupSourceOfReferral");
        for (const std::string& C : Codes("lookupCareType"))
            if (C != "60" && C != "70") // care type 60 asks for a Z75 diagnosis; 70 is newborn care
                FCareTypes.push_back("0" + C);
        for (const std::string& D : Codes("lookupPrincipalDiagnosis_" + Version("Diagnosis")))
            if (D.compare(0, 3, "Z50") != 0) // Z50 is for same-day episodes only
                FDiagnoses.push_back(D);
        FProcedures = Codes("lookupProcedureCodes_" + Version("Procedure"));
        std::vector<std::string> Known = FProcedures;
        for (const std::string& P : Codes("lookupProcedureCodes_" + Version("Previous_Procedure")))
            Known.push_back(P);
        FBadProcedure = Absent(Known, "99999-99");
        FUrgency = Codes("lookupUrgencyOfAdmission");
        const int First = FPeriodStart - 60, Last = FPeriodStart + cPeriodDays;
        for (auto& Row : Table("lookupMBSItem", {"Code", "StartDate", "EndDate"}).Rows) {
            if (IsoDay(Row[1]) <= First && (Row[2].empty() || IsoDay(Row[2]) >= Last))
                FMbsItems.push_back(Row[0]);
            else if (!Row[2].empty() && IsoDay(Row[2]) < FPeriodStart && FEndedMbsItem.empty())
                FEndedMbsItem = Row[0];
        }
        FFim = Codes("lookupFIMItem");
        FBadFim = Absent(FFim, "8");
        FImpairments = Codes("lookupFunctionalImpairmentv1from01JUL07");
        for (const std::string& V : Codes("lookupSNAPVersion"))
            if (V != "01" && FTableFiles.count("lookupansnapclass_" + V))
                FSnapClasses.push_back({V, Codes("lookupANSNAPClass_" + V)});
        if (FMbsItems.empty() || FEndedMbsItem.empty() || FSnapClasses.empty() || FDiagnoses.size() < 2)
            throw std::runtime_error("The lookup tables lack active and ended MBS items, AN-SNAP classes or "
                                     "diagnoses");
    }

    void WriteEpisode(std::int64_t Number) {
        const bool SameDay = Chance(35);
        const int Separation = FPeriodStart + static_cast<int>(Below(cPeriodDays));
        const int Stay = SameDay ? 0 : 1 + static_cast<int>(Below(3) == 0 ? Below(30) : Below(7));
        const int Admission = Separation - Stay;
        const int Days = std::max(Stay, 1);
        const std::string Record = Digits(static_cast<std::uint64_t>(Number), 9);

        TLayout& L = FEpisode;
        Line(L);
        Put(L, "InsurerMembershipID",
            "M" + Digits(static_cast<std::uint64_t>(Number) * 7919 % 1000000000, 14));
        Put(L, "EpisodeID", "E" + Record);
        static const char* const Names[] = {"CARROW", "ASHBY", "FENWICK", "HOLLIS", "MARLOWE", "TANNER"};
        Put(L, "FamilyName", Names[Below(6)]);
        Put(L, "GivenName", "PATIENT");
        Put(L, "DoB", DateText(Admission - 365 - static_cast<int>(Below(90 * 365))));
        Put(L, "PostCode", Pick(FPostcodes));
        Put(L, "Sex", Pick(FSex));
        Put(L, "AdmissionDate", DateText(Admission));
        Put(L, "SeparationDate", DateText(Separation));
        Put(L, "HospitalType", FHospitalType);
        const bool Icu = !SameDay && Chance(6);
        const int IcuDays =
            Icu ? 1 + static_cast<int>(Below(static_cast<std::uint32_t>(std::min(Stay, 3)))) : 0;
        Num(L, "ICUDays", IcuDays);
        Num(L, "ICUHours", Icu ? IcuDays * 24 - static_cast<int>(Below(12)) : 0);
        Num(L, "PsychiatricDays", 0);
        if (Chance(80)) {
            const auto& Drg = FDrgs[Below(static_cast<std::uint32_t>(FDrgs.size()))];
            Put(L, "DRGVersion", Drg.first);
            Put(L, "DRG", Pick(Drg.second));
        }
        const int AdmissionMinute = 6 * 60 + static_cast<int>(Below(6 * 60));
        const int SeparationMinute = SameDay ? AdmissionMinute + 60 + static_cast<int>(Below(5 * 60))
                                             : 8 * 60 + static_cast<int>(Below(10 * 60));
        Put(L, "AdmissionTime", Time(AdmissionMinute));
        Put(L, "SeparationTime", Time(SeparationMinute));
        Put(L, "UrgencyOfAdmission", Pick(FUrgency));
        if (Chance(5))
            Put(L, "TransferringProvider", Pick(FProviders));
        Put(L, "CareType", Pick(FCareTypes));
        Put(L, "SourceOfReferral", Pick(FReferrals));
        Put(L, "DischargeIntention", "1");
        Put(L, "ContractedPatient", "2");
        Put(L, "MentalHealthStatus", "2");
        const bool Palliative = Chance(3);
        Put(L, "PalliativeCare", Palliative ? "1" : "2");
        Put(L, "Readmission", "2");
        Put(L, "UnplannedTheatre", "2");
        Num(L, "InfantWeight", 0);
        Num(L, "HoursOfVentilation", Icu && Chance(30) ? Below(48) : 0);
        // A transfer names a provider; every other mode names none.
        const std::string& Mode = Pick(FModes);
        Put(L, "ModeOfSeparation", Mode);
        if (Mode == "01" || Mode == "03")
            Put(L, "DestinationProvider", Pick(FProviders));
        Num(L, "TotalLeaveDays", 0);
        Num(L, "NonCertifiedDays", 0);
        Num(L, "OutreachDays", 0);
        const std::string& Principal = Pick(FDiagnoses);
        Put(L, "PrincipalDiagnosis", (Chance(90) ? "2" : "1") + Principal);
        for (int A = 0, N = static_cast<int>(Below(4)); A < N; ++A) {
            std::string Additional;
            do
                Additional = Pick(FDiagnoses);
            while (Additional == Principal);
            Put(L, "AdditionalDiagnosis", (Chance(70) ? "2" : "1") + Additional, A);
        }
        const int Procedures = 1 + static_cast<int>(Below(3));
        for (int P = 0; P < Procedures; ++P)
            Put(L, "ProcedureCodes", Pick(FProcedures), P);
        Put(L, "SamedayStatus", SameDay ? "1" : "2");
        const std::uint32_t Items = Below(4);
        if (Items > 0) {
            Put(L, "PrincipalMBSItem", Pick(FMbsItems));
            Put(L, "PrincipalMBSItemDate",
                DateText(Admission + static_cast<int>(Below(static_cast<std::uint32_t>(Stay + 1)))));
            Num(L, "TheatreTime", 20 + Below(180));
            for (std::uint32_t M = 1; M < Items; ++M)
                Put(L, "SecondaryMBSItem", Pick(FMbsItems), static_cast<int>(M - 1));
        }
        Num(L, "AccommodationCharge", (20000 + Below(150000)) * Days);
        Num(L, "TheatreCharge", Items > 0 ? 50000 + Below(400000) : 0);
        Num(L, "LabourWardCharge", Chance(4) ? 80000 + Below(200000) : 0);
        Num(L, "ICUCharge", Icu ? (150000 + Below(500000)) * IcuDays : 0);
        Num(L, "ProsthesisCharge", Items > 0 && Chance(25) ? 10000 + Below(2000000) : 0);
        Num(L, "PharmacyCharge", Chance(40) ? 500 + Below(40000) : 0);
        Num(L, "OtherCharges", Chance(10) ? 1000 + Below(20000) : 0);
        Num(L, "BundledCharges", 0);
        Put(L, "MedicalRecordNumber", Record);
        for (const char* Zero : {"OutreachCharge", "SCNCharge", "CCUCharge", "SCNHours", "CCUHours",
                                 "SCNDays", "CCUDays", "QualifiedDays"})
            Num(L, Zero, 0);
        Num(L, "PalliativeCareDays", Palliative ? Days : 0);
        bool Short = false;
        if (FaultyRecord())
            Short = EpisodeFault();
        Emit(L, Short);
        if (Chance(10))
            WriteAnSnap(Record, Admission, Separation);
    }

    //! One fault in the episode line; true for a line one character short.
    bool EpisodeFault() {
        TLayout& L = FEpisode;
        switch (Below(8)) {
        case 0: // EE007
            Put(L, "PostCode", FBadPostcode);
            break;
        case 1: // EW015
            Put(L, "DRGVersion", FDrgs.front().first);
            Put(L, "DRG", "ZZZZ");
            break;
        case 2: // EE036
            Put(L, "PrincipalDiagnosis", "2Q99.Z");
            break;
        case 3: // EE038
            Put(L, "ProcedureCodes", FBadProcedure);
            break;
        case 4: // EE040
            Put(L, "PrincipalMBSItem", FEndedMbsItem);
            Num(L, "TheatreTime", 30);
            break;
        case 5: // EE045, and Vdx9 of the two record rules that need the theatre charge
            Put(L, "TheatreCharge", "000012.50");
            break;
        case 6: // EE017
            Put(L, "AdmissionTime", "2400");
            break;
        default: // EW209
            return true;
        }
        return false;
    }

    void WriteAnSnap(const std::string& Record, int Admission, int Separation) {
        TLayout& L = FAnSnap;
        ++FAnSnapRecords;
        Line(L);
        Put(L, "ANSNAPID", Record + "-01");
        const bool Overnight = Chance(70);
        Put(L, "EpisodeType", Overnight ? "O" : "S");
        Put(L, "PostCode", Pick(FPostcodes));
        Put(L, "AdmissionDate", DateText(Admission));
        Put(L, "SeparationDate", DateText(Separation));
        if (Overnight)
            for (int I = 0; I < 18; ++I) {
                Put(L, "AdmissionFIM", Pick(FFim), I);
                Put(L, "DischargeFIM", Pick(FFim), I);
            }
        Put(L, "ImpairmentCode", Pick(FImpairments));
        Put(L, "AssessmentOnly", "N");
        if (Overnight) {
            const auto& Snap = FSnapClasses[Below(static_cast<std::uint32_t>(FSnapClasses.size()))];
            Put(L, "ANSNAPClass", Pick(Snap.second));
            Put(L, "SNAPVersion", Snap.first);
        }
        Put(L, "RehabPlanDate",
            DateText(Admission +
                     static_cast<int>(Below(static_cast<std::uint32_t>(Separation - Admission + 1)))));
        Put(L, "DischargePlanDate", DateText(Separation));
        if (Overnight && FaultyRecord()) { // AE012
            Put(L, "EpisodeType", "O");
            Put(L, "AdmissionFIM", FBadFim, static_cast<int>(Below(18)));
        }
        Emit(L);
    }

    //! Minutes after midnight as HHNN.
    static std::string Time(int Minute) {
        return Digits(static_cast<std::uint64_t>(Minute / 60 * 100 + Minute % 60), 4);
    }

    TLayout FHeader, FEpisode, FAnSnap;
    int FPeriodStart = 0;
    std::int64_t FAnSnapRecords = 0;
    std::string FProvider, FHospitalType, FBadPostcode, FBadProcedure, FEndedMbsItem, FBadFim;
    std::vector<std::pair<std::string, std::vector<std::string>>> FDrgs, FSnapClasses; // version, codes
    std::vector<std::string> FProviders, FPostcodes, FSex, FModes, FReferrals, FCareTypes, FDiagnoses,
        FProcedures, FUrgency, FMbsItems, FFim, FImpairments;
};
