// A generator of realistic BrelmFD1920 data files: coded values from the collection's lookup tables, dates
// and amounts that pass its edit rules, and a seeded share of faulty records; used by the benchmarks.
#pragma once

#include "GeneratorBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

//! Writes data files of N episodes in the layout of the BrelmFD1920 file format: a file header, two insurers
//! (each an insurer header, its episodes with their medical, prosthetic and AN-SNAP lines, and an insurer
//! trailer holding the counts of the whole file) and the file trailer. Coded values are drawn from the
//! collection's lookup tables; dates fall in the month of the file header, amounts keep benefits within
//! charges and prostheses within the fee level in force. With a fault share of 0 the file validates without
//! findings under all the collection's edit rules; a share f puts one fault into about f of the records:
//! - episode: a sex out of its table (Vdx5); an unknown provider (EE003, EW034 and Vdx9 on the eleven fields
//! and
//!   two record-level rules that need the hospital type); a date of birth that does not exist (Vdx3, Vdx9 on
//!   InfantWeight); an accommodation benefit above its charge (EE008.2, Vdx9 on FEDeductible and two
//!   record-level Vdx9); letters in the theatre charge (EE009 or EW009, Vdx9 on TheatreBenefit and
//!   FEDeductible and three record-level Vdx9); a blank product (Vdx1); an admission time that does not exist
//!   (EE038); a principal diagnosis of no version (EE047.0); a procedure code of no version (EE049). An
//!   episode fault that rejects the episode gives each of its Medical records RE002 in the second pass;
//! - medical: an item out of its table (ME003, Vdx9 on MBSBenefit, MBSFee, MBSCharge and InsurerBenefit); a
//! date
//!   that does not exist (ME007, Vdx9 on MBSItem and the same four fields); letters in the fee (ME010.0); a
//!   blank payment type (Vdx1). A fault that rejects the record gives its episode RE003 and its sibling
//!   Medical records RE003M in the second pass;
//! - prosthetic: a blank item (PW003, Vdx9 on TotalCharge); letters in the number of items (PE004 or PW004,
//!   Vdx9 on TotalCharge and TotalBenefit);
//! - AN-SNAP: an admission score out of its table on an overnight record (AE004); a rehabilitation plan date
//! that
//!   does not exist (AE010); a blank impairment code (AE006);
//! - insurer trailer: one count one too high (FT002 to FT005).
class TBrelmFD1920Generator : public TDataFileGenerator {
public:
    //! A generator over Specs (not owned) with the lookup tables found under MetaDataFolder; FaultShare is
    //! the share of faulty records (0.02 = 2 %).
    TBrelmFD1920Generator(const TRawRecordSpecs& Specs, std::uint64_t Seed, double FaultShare,
                          const std::string& MetaDataFolder = DefaultMetaDataFolder())
        : TDataFileGenerator(Seed, FaultShare, MetaDataFolder) {
        LoadLayouts(Specs);
        LoadTables();
    }

    //! Writes the file FileName with Episodes episodes; the number of lines written.
    std::int64_t Write(const std::string& FileName, std::int64_t Episodes) {
        OpenOutput(FileName);
        FEpisodeCount = FMedicalCount = FProstheticCount = FAnSnapCount = 0;
        Line(FFileHeader);
        Put(FFileHeader, "InsurerID", FInsurers[0]);
        Put(FFileHeader, "YearMonth", Digits(cYear, 4) + Digits(cMonth, 2));
        Put(FFileHeader, "FundCount", Digits(2, 3));
        Emit(FFileHeader);
        // Both insurer trailers hold the counts of the whole file: the first is rewritten at the end.
        long FirstTrailer = -1;
        int FirstTrailerFault = -1;
        for (int Insurer = 0; Insurer < 2; ++Insurer) {
            const std::string& Code = FInsurers[static_cast<std::size_t>(Insurer)];
            Line(FInsurerHeader);
            Put(FInsurerHeader, "InsurerID", Code);
            Emit(FInsurerHeader);
            const std::int64_t Own = Insurer == 0 ? (Episodes + 1) / 2 : Episodes / 2;
            for (std::int64_t E = 0; E < Own; ++E)
                WriteEpisode(Code, Insurer * ((Episodes + 1) / 2) + E + 1);
            const int Fault = FaultyRecord() ? static_cast<int>(Below(4)) : -1;
            if (Insurer == 0) {
                FirstTrailer = std::ftell(FOut);
                FirstTrailerFault = Fault;
            }
            InsurerTrailer(Fault);
            Emit(FInsurerTrailer);
        }
        Line(FFileTrailer);
        Emit(FFileTrailer);
        std::fflush(FOut);
        if (FirstTrailer >= 0 && std::fseek(FOut, FirstTrailer, SEEK_SET) == 0) {
            InsurerTrailer(FirstTrailerFault);
            std::fwrite(FInsurerTrailer.Text.data(), 1, FInsurerTrailer.Text.size(), FOut);
        }
        CloseOutput(FileName);
        return FLines;
    }

private:
    static constexpr int cYear = 2019; // year and month of the file header
    static constexpr int cMonth = 11;
    static constexpr int cMonthDays = 30;

    struct TProsthesis {
        std::string Item;
        int Items = 1;
        std::int64_t Charge = 0, Benefit = 0;
    };
    struct TProsItem {
        std::string Code;
        int Start = 0, End = 0; // day numbers; 0: open
    };
    struct TFeeLevel {
        std::string Code;
        double Min = -1, Max = -1; // -1: empty
        int Start = 0, End = 0;
    };
    struct TMedical {
        std::string Item;
        std::int64_t Charge, Benefit, InsurerBenefit;
        int Day;
    };

    void LoadTables() {
        for (const std::string& Code : Codes("lookupInsurer"))
            if (Code == "BRM" || Code == "BRC")
                FInsurers.push_back(Code);
        if (FInsurers.size() != 2) {
            FInsurers = Codes("lookupInsurer");
            FInsurers.resize(2);
        }
        for (auto& Row : Table("lookupProvider", {"Code", "Type"}).Rows)
            FProviders.push_back({Row[0], Row[1]});
        FContractStatus = Codes("lookupContractStatus");
        FYesNo = Codes("lookupYesNo");
        FYesNoUnknown = Codes("lookupYesNoUnknown");
        FPostcodes = Codes("lookupPostcode_" + Version("Postcode"));
        FSex = Codes("lookupSex");
        for (const std::string& V : Codes("lookupDRGVersion"))
            FDrgs.push_back({V, Codes("lookupDRG_" + V)});
        FModes = Codes("lookupModeOfSeparation");
        FReferrals = Codes("lookupSourceOfReferral");
        for (const std::string& C : Codes("lookupCareType"))
            if (C != "60") // rule 38 asks a diagnosis of the Z75 group for it, which the table lacks
                FCareTypes.push_back(C);
        FDiagnoses = Codes("lookupPrincipalDiagnosis_" + Version("Diagnosis"));
        FProcedures = Codes("lookupProcedureCodes_" + Version("Procedure"));
        FUrgency = Codes("lookupUrgencyOfAdmission");
        FContracted = Codes("lookupInterHospitalContractedPatient");
        FPalliative = Codes("lookupPalliativeCareStatus");
        FMentalHealth = Codes("lookupNHDD000092");
        FDischarge = Codes("lookupDischargeIntention");
        FMisc = Codes("lookupMiscServiceCodes");
        // The items active over the whole of the admissions drawn (up to 60 days before the month's end).
        const int First = DayNumber(cYear, cMonth, 1) - 60, Last = DayNumber(cYear, cMonth, cMonthDays);
        std::vector<std::string> AllItems;
        for (auto& Row : Table("lookupMBSItem", {"Code", "StartDate", "EndDate"}).Rows) {
            AllItems.push_back(Row[0]);
            if (IsoDay(Row[1]) <= First && (Row[2].empty() || IsoDay(Row[2]) >= Last))
                FMbsItems.push_back(Row[0]);
        }
        FBadMbsItem = Absent(AllItems, "99999");
        FPaymentTypes = Codes("lookupPaymentType");
        FGapSchemes = Codes("lookupGapCoverScheme");
        for (auto& Row : Table("lookupProsItem", {"Code", "StartDate", "EndDate"}).Rows)
            FProsItemRows.push_back({Row[0], IsoDay(Row[1]), IsoDay(Row[2])});
        for (auto& Row :
             Table("lookupProsFees", {"Code", "MinBenefit", "MaxBenefit", "StartDate", "EndDate"}).Rows)
            FFeeLevels.push_back({Row[0], Row[1].empty() ? -1 : std::stod(Row[1]),
                                  Row[2].empty() ? -1 : std::stod(Row[2]), IsoDay(Row[3]), IsoDay(Row[4])});
        FTherapeutic = Codes("lookupTherapeuticMBS");
        FEpisodeTypes = Codes("lookupANSNAPEpisodeType");
        FFim = Codes("lookupFIMItem");
        FBadFim = Absent(FFim, "8");
        FImpairments = Codes("lookupFunctionalImpairmentv1from01JUL07");
        for (const std::string& V : Codes("lookupSNAPVersion"))
            if (V != "01" && FTableFiles.count("lookupansnapclass_" + V)) // rule 241: 01 is not for overnight
                FSnapClasses.push_back({V, Codes("lookupANSNAPClass_" + V)});
        FBadSex = Absent(FSex, "7");
        if (FMbsItems.empty() || FSnapClasses.empty() || FCareTypes.empty())
            throw std::runtime_error(
                "The lookup tables lack active MBS items, AN-SNAP classes or care types");
    }

    // --- layouts
    void LoadLayouts(const TRawRecordSpecs& Specs) {
        TStringList All = Specs.GetAllRecordSpecsList();
        for (int I = 0; I < All.Count(); ++I) {
            const auto* Spec = All.Objects<TRawRecordSpec>(I);
            TLayout* L = nullptr;
            if (Spec->Name == "File Header")
                L = &FFileHeader;
            else if (Spec->Name == "Insurer Header")
                L = &FInsurerHeader;
            else if (Spec->Name == "Episode Record")
                L = &FEpisode;
            else if (Spec->Name == "Medical Record")
                L = &FMedical;
            else if (Spec->Name == "Prosthetic Record")
                L = &FProsthetic;
            else if (Spec->Name == "AN-SNAP Record")
                L = &FAnSnap;
            else if (Spec->Name == "Insurer Trailer")
                L = &FInsurerTrailer;
            else if (Spec->Name == "File Trailer")
                L = &FFileTrailer;
            if (!L)
                continue;
            BindLayout(*L, *Spec, RecordCode(*Spec));
        }
        for (const TLayout* L : {&FFileHeader, &FInsurerHeader, &FEpisode, &FMedical, &FProsthetic, &FAnSnap,
                                 &FInsurerTrailer, &FFileTrailer})
            if (!L->Spec)
                throw std::runtime_error("The file format lacks a record type of the FD file");
    }

    static std::string RecordCode(const TRawRecordSpec& Spec) {
        std::string Rule;
        for (int I = 0; I < Spec.RuleLines.Count(); ++I)
            Rule += Spec.RuleLines[I];
        std::size_t Q = Rule.find("= '");
        return Q == std::string::npos ? std::string() : Rule.substr(Q + 3, Rule.find('\'', Q + 3) - Q - 3);
    }

    //! The insurer trailer with the counts so far; Fault (0 to 3) makes one count wrong, -1 none.
    void InsurerTrailer(int Fault) {
        Line(FInsurerTrailer);
        const char* Fields[4] = {"EpisodeCount", "MedicalCount", "ProstheticCount", "SnapCount"};
        const std::int64_t Counts[4] = {FEpisodeCount, FMedicalCount, FProstheticCount, FAnSnapCount};
        for (int I = 0; I < 4; ++I)
            Num(FInsurerTrailer, Fields[I], Counts[I] + (I == Fault ? 1 : 0));
    }

    void WriteEpisode(const std::string& Insurer, std::int64_t Number) {
        const std::string Link =
            Insurer + Digits(cYear, 4) + Digits(cMonth, 2) + Digits(static_cast<std::uint64_t>(Number), 9);
        const int MonthStart = DayNumber(cYear, cMonth, 1);
        const bool SameDay = Chance(35);
        const int Separation = MonthStart + static_cast<int>(Below(cMonthDays));
        const int Stay = SameDay ? 0 : 1 + static_cast<int>(Below(3) == 0 ? Below(30) : Below(7));
        const int Admission = Separation - Stay;

        // The lines that follow the episode, drawn first: the episode line sums their amounts.
        const std::uint32_t MedicalCount = Below(5);
        const std::uint32_t ProstheticCount = Chance(25) ? 1 + Below(2) : 0;
        const bool HasAnSnap = Chance(20);
        TMedical Medicals[4];
        std::int64_t MbsCharges = 0, MbsBenefits = 0;
        for (std::uint32_t M = 0; M < MedicalCount; ++M) {
            TMedical& Md = Medicals[M];
            Md.Item = Pick(FMbsItems);
            Md.Charge = 2000 + Below(250000);
            Md.Benefit = Md.Charge * 75 / 100;
            Md.InsurerBenefit = Md.Charge - Md.Benefit - (Chance(50) ? 0 : Md.Charge / 20);
            Md.Day = Admission + static_cast<int>(Below(static_cast<std::uint32_t>(Stay + 1)));
            MbsCharges += Md.Charge;
            MbsBenefits += Md.Benefit + Md.InsurerBenefit;
        }
        TProsthesis Prostheses[2];
        std::int64_t ProsCharges[2] = {0, 0};
        for (std::uint32_t P = 0; P < ProstheticCount; ++P) {
            Prostheses[P] = DrawProsthesis(Admission, Separation);
            ProsCharges[P] = Prostheses[P].Charge;
        }

        FEpisodeCount += 1;
        FMedicalCount += MedicalCount;
        FProstheticCount += ProstheticCount;
        FAnSnapCount += HasAnSnap;

        TLayout& L = FEpisode;
        Line(L);
        Put(L, "LinkID", Link);
        const auto& Provider = FProviders[Below(static_cast<std::uint32_t>(FProviders.size()))];
        const std::string& HospitalType = Provider.second;
        Put(L, "Provider", Provider.first);
        static const char* const Products[] = {"HOSPTOP001", "HOSPMID002", "HOSPBAS003", "SMART02",
                                               "GOLDH01"};
        Put(L, "Product", Products[Below(5)]);
        Put(L, "ContractStatus", Pick(FContractStatus));
        const int DaysPaid = SameDay ? 1 : Stay - (Chance(10) ? 1 : 0);
        Num(L, "TotalDaysPaid", DaysPaid);

        // Charges and benefits in cents: each benefit within its charge, the deductible within what is left.
        struct TAmount {
            const char *Charge, *Benefit;
            std::int64_t Value;
        };
        const bool Icu = (HospitalType == "1" || HospitalType == "2") && !SameDay && Chance(6);
        const int IcuDays =
            Icu ? 1 + static_cast<int>(Below(static_cast<std::uint32_t>(std::min(Stay, 3)))) : 0;
        TAmount Amounts[] = {
            {"AccommodationCharge", "AccommodationBenefit", (20000 + Below(60000)) * std::max(DaysPaid, 1)},
            {"TheatreCharge", "TheatreBenefit",
             Chance(50) || ProstheticCount > 0 || MedicalCount > 0 ? 50000 + Below(400000) : 0},
            {"LabourWardCharge", "LabourWardBenefit", Chance(4) ? 80000 + Below(200000) : 0},
            {"ICUCharge", "ICUBenefit", Icu ? (150000 + Below(200000)) * IcuDays : 0},
            {"ProsthesisCharge", "ProsthesisBenefit", ProsCharges[0] + ProsCharges[1]},
            {"PharmacyCharge", "PharmacyBenefit", Chance(40) ? 500 + Below(40000) : 0},
            {"BundledCharges", "BundledBenefits", 0},
            {"OtherCharges", "OtherBenefits", Chance(10) ? 1000 + Below(20000) : 0},
            {"AncillaryCharge", "AncillaryBenefit", 0},
            {"OutreachCharge", "OutreachBenefit", 0},
            {"SCNCharge", "SCNBenefit", 0},
            {"CCUCharge", "CCUBenefit", 0},
        };
        std::int64_t Slack = 0;
        for (const TAmount& A : Amounts) {
            const std::int64_t Benefit = Chance(70) ? A.Value : A.Value * (80 + Below(20)) / 100;
            Num(L, A.Charge, A.Value);
            Num(L, A.Benefit, Benefit);
            Slack += A.Value - Benefit;
        }
        Num(L, "FEDeductible", Slack > 0 && Chance(30) ? std::min<std::int64_t>(Slack, 25000) : 0);
        Put(L, "AncillaryCover", Pick(FYesNo));
        Num(L, "MBSCharges", MbsCharges);
        Num(L, "TotalBenefits", MbsBenefits);

        const int Age = Chance(2) ? static_cast<int>(Below(300)) : 365 + static_cast<int>(Below(90 * 365));
        Put(L, "DoB", DateText(Admission - Age));
        Put(L, "PostCode", Pick(FPostcodes));
        Put(L, "Sex", Pick(FSex));
        Put(L, "AdmissionDate", DateText(Admission));
        Put(L, "SeparationDate", DateText(Separation));
        Put(L, "HospitalType", HospitalType);
        Num(L, "ICUDays", IcuDays);
        if (Icu)
            Num(L, "ICUHours", IcuDays * 24 - static_cast<int>(Below(12)));
        if (Chance(80)) {
            const auto& Drg = FDrgs[Below(static_cast<std::uint32_t>(FDrgs.size()))];
            Put(L, "DRGVersion", Drg.first);
            Put(L, "DRG", Pick(Drg.second));
        }
        const int AdmissionMinute = 6 * 60 + static_cast<int>(Below(6 * 60));
        const int SeparationMinute = SameDay ? AdmissionMinute + 60 + static_cast<int>(Below(5 * 60))
                                             : 8 * 60 + static_cast<int>(Below(10 * 60));
        Put(L, "AdmissionTime",
            Digits(static_cast<std::uint64_t>(AdmissionMinute / 60 * 100 + AdmissionMinute % 60), 4));
        Put(L, "SeparationTime",
            Digits(static_cast<std::uint64_t>(SeparationMinute / 60 * 100 + SeparationMinute % 60), 4));
        Num(L, "InfantWeight", 0);
        Num(L, "HoursOfVentilation", Icu && Chance(30) ? Below(48) : 0);
        const std::string& Mode = Pick(FModes);
        Put(L, "ModeOfSeparation", Mode);
        // Rule 153: a transfer (modes 1 and 3) names its destination, the other modes name none.
        if (Mode == "1" || Mode == "3" || Mode == "01" || Mode == "03")
            Put(L, "DestinationProvider",
                FProviders[Below(static_cast<std::uint32_t>(FProviders.size()))].first);
        if (Chance(85))
            Put(L, "SourceOfReferral", Pick(FReferrals));
        Put(L, "CareType", Pick(FCareTypes));
        Num(L, "TotalLeaveDays", 0);
        Num(L, "NonCertifiedDays", 0);
        std::string Diagnosis;
        do
            Diagnosis = Pick(FDiagnoses);
        while (!SameDay && Diagnosis.compare(0, 3, "Z50") == 0); // rule 38: Z50 is for same-day episodes
        Put(L, "PrincipalDiagnosis", (Chance(90) ? "2" : "1") + Diagnosis);
        for (int A = 0, N = static_cast<int>(Below(4)); A < N; ++A) {
            std::string Additional;
            do
                Additional = Pick(FDiagnoses);
            while (Additional ==
                   Diagnosis); // rule 47: an additional diagnosis never repeats the principal one
            Put(L, "AdditionalDiagnosis", (Chance(70) ? "2" : "1") + Additional, A);
        }
        // Rule 170: a therapeutic principal item comes with a procedure code.
        const bool Therapeutic = MedicalCount > 0 && std::find(FTherapeutic.begin(), FTherapeutic.end(),
                                                               Medicals[0].Item) != FTherapeutic.end();
        for (int P = 0, N = std::max(static_cast<int>(Below(3)), Therapeutic ? 1 : 0); P < N; ++P)
            Put(L, "ProcedureCodes", Pick(FProcedures), P);
        Put(L, "SamedayStatus", SameDay ? "1" : "2");
        if (MedicalCount > 0) {
            Put(L, "PrincipalMBSItem", Medicals[0].Item);
            Put(L, "PrincipalMBSItemDate", DateText(Medicals[0].Day));
            Num(L, "TheatreTime", 20 + Below(180));
            for (std::uint32_t M = 1; M < MedicalCount; ++M)
                Put(L, "SecondaryMBSItem", Medicals[M].Item, static_cast<int>(M - 1));
        }
        Num(L, "OutreachDays", 0);
        // Rules 149 to 151 and 166: hospitals of types 2 and 3 report the three statuses and the palliative
        // days.
        const bool Statuses = HospitalType == "2" || HospitalType == "3";
        if (Statuses || Chance(10))
            Put(L, "MentalHealthStatus", Pick(FMentalHealth));
        Put(L, "UrgencyOfAdmission", Pick(FUrgency));
        if (Statuses || Chance(30))
            Put(L, "ContractedPatient", Pick(FContracted));
        std::string Palliative;
        if (Statuses || Chance(30)) {
            Palliative = Pick(FPalliative);
            Put(L, "PalliativeCare", Palliative);
        }
        if (Statuses || !Palliative.empty())
            Num(L, "PalliativeCareDays", Palliative == "1" ? 1 + Stay : 0);
        if (Chance(20)) {
            Put(L, "Readmission", Pick(FYesNoUnknown));
            Put(L, "UnplannedTheatre", Pick(FYesNoUnknown));
        }
        if (Chance(50))
            Put(L, "DischargeIntention", Pick(FDischarge));
        Put(L, "PersonId", Insurer + Digits(Below(1000000000), 9));
        if (MedicalCount > 0 && Chance(5)) // rule 147: a misc service code comes with a theatre time
            Put(L, "MiscServiceCodes", Pick(FMisc));
        for (const char* Zero : {"SCNHours", "CCUHours", "SCNDays", "CCUDays", "QualifiedDays"})
            Num(L, Zero, 0);
        if (FaultyRecord())
            EpisodeFault(Admission);
        Emit(L);

        for (std::uint32_t M = 0; M < MedicalCount; ++M)
            WriteMedical(Link, Medicals[M]);
        for (std::uint32_t P = 0; P < ProstheticCount; ++P)
            WriteProsthetic(Link, Prostheses[P]);
        if (HasAnSnap)
            WriteAnSnap(Link, Admission, Separation);
    }

    //! One fault in the episode line; each kind brings one to three findings.
    void EpisodeFault(int Admission) {
        TLayout& L = FEpisode;
        switch (Below(9)) {
        case 0: // a code out of its table: Vdx5
            Put(L, "Sex", FBadSex);
            break;
        case 1: // a provider out of its table: EE003, and EW034 for the hospital type
            Put(L, "Provider", "ZZ00000Z");
            break;
        case 2: // a date that does not exist: Vdx3, and Vdx9 on InfantWeight that needs it
            Put(L, "DoB", "3102" + DateText(Admission - 20000).substr(4));
            break;
        case 3: { // a benefit above its charge: EE008.2, and Vdx9 on FEDeductible
            const std::string Charge = L.Text.substr(Slot(L, "AccommodationCharge").Offset, 9);
            Num(L, "AccommodationBenefit", std::stoll(Charge) + 1000);
            break;
        }
        case 4: // letters in an amount: EE009 or EW009, Vdx9 on TheatreBenefit and FEDeductible
            Put(L, "TheatreCharge", "0001X0000");
            break;
        case 5: // a mandatory field blank: Vdx1
            Fill(L, "Product", ' ');
            break;
        case 6: // a time that does not exist: EE038
            Put(L, "AdmissionTime", "2575");
            break;
        case 7: // a diagnosis of no version: EE047.0
            Put(L, "PrincipalDiagnosis", "2Q99.Z");
            break;
        default: // a procedure code of no version: EE049
            Put(L, "ProcedureCodes", "99999-99", 49);
            break;
        }
    }

    void WriteMedical(const std::string& Link, const TMedical& Md) {
        TLayout& L = FMedical;
        Line(L);
        Put(L, "LinkID", Link);
        Put(L, "MBSItem", Md.Item);
        Num(L, "MBSCharge", Md.Charge);
        Num(L, "MBSBenefit", Md.Benefit);
        Num(L, "InsurerBenefit", Md.InsurerBenefit);
        Put(L, "MBSDate", DateText(Md.Day));
        const std::string& Payment = Pick(FPaymentTypes);
        Put(L, "PaymentType", Payment);
        if (Payment == "1")
            Put(L, "GapCoverSchemeID", Pick(FGapSchemes));
        Num(L, "MBSFee", Md.Charge);
        if (FaultyRecord()) {
            switch (Below(4)) {
            case 0: // an item out of its table: Vdx5
                Put(L, "MBSItem", FBadMbsItem);
                break;
            case 1: // a date that does not exist: Vdx3
                Put(L, "MBSDate", "31042019");
                break;
            case 2: // letters in an amount: Vdx2
                Put(L, "MBSFee", "00012AB00");
                break;
            default: // a mandatory field blank: Vdx1
                Fill(L, "PaymentType", ' ');
                break;
            }
        }
        Emit(L);
    }

    //! An item in force over the stay with the amounts that its first fee level in force allows.
    TProsthesis DrawProsthesis(int Admission, int Separation) {
        for (;;) {
            const TProsItem& Item = FProsItemRows[Below(static_cast<std::uint32_t>(FProsItemRows.size()))];
            if (Item.Start > Admission || (Item.End && Item.End < Separation))
                continue;
            const TFeeLevel* Level = nullptr;
            for (const TFeeLevel& F : FFeeLevels)
                if (F.Code == Item.Code && F.Start <= Separation && (!F.End || F.End >= Admission) &&
                    ((F.Max < 0 && F.Min >= 0) || F.Max > 0)) {
                    Level = &F;
                    break;
                }
            if (!Level)
                continue;
            TProsthesis P;
            P.Item = Item.Code;
            P.Items = 1 + static_cast<int>(Below(2));
            if (Level->Max < 0) { // no gap: the charge within the limit, the benefit equal to it
                P.Charge = std::llround(Level->Min * 100 * P.Items) - static_cast<std::int64_t>(Below(1000));
                P.Benefit = P.Charge;
            } else { // a gap product: the benefit between the two limits, the charge at most the upper one
                const std::int64_t Low = std::llround(Level->Min * 100 * P.Items);
                const std::int64_t High = std::llround(Level->Max * 100 * P.Items);
                P.Charge =
                    High - static_cast<std::int64_t>(Below(static_cast<std::uint32_t>(High - Low + 1)));
                P.Benefit =
                    Low + static_cast<std::int64_t>(Below(static_cast<std::uint32_t>(P.Charge - Low + 1)));
            }
            if (P.Charge > 0)
                return P;
        }
    }

    void WriteProsthetic(const std::string& Link, const TProsthesis& P) {
        TLayout& L = FProsthetic;
        Line(L);
        Put(L, "LinkID", Link);
        Put(L, "ProstheticItem", P.Item);
        Num(L, "NumberOfItems", P.Items);
        Num(L, "TotalCharge", P.Charge);
        Num(L, "TotalBenefit", P.Benefit);
        if (FaultyRecord()) {
            if (Chance(50))
                Fill(L, "ProstheticItem", ' '); // Vdx1
            else
                Put(L, "NumberOfItems", "1X1"); // Vdx2
        }
        Emit(L);
    }

    void WriteAnSnap(const std::string& Link, int Admission, int Separation) {
        TLayout& L = FAnSnap;
        Line(L);
        Put(L, "LinkID", Link);
        const std::string& Type = Pick(FEpisodeTypes);
        Put(L, "EpisodeType", Type);
        if (Type != "S")
            for (int I = 0; I < 18; ++I) {
                Put(L, "AdmissionFIM", Pick(FFim), I);
                Put(L, "DischargeFIM", Pick(FFim), I);
            }
        Put(L, "ImpairmentCode", Pick(FImpairments));
        Put(L, "AssessmentOnly", Pick(FYesNo));
        // Rules 240 and 241: a same-day record is class 4J01 of version 04, an overnight one a class of its
        // version (02 to 04); rule 242: a record with a class has a discharge plan date.
        if (Type == "S") {
            Put(L, "ANSNAPClass", "4J01");
            Put(L, "SNAPVersion", "04");
        } else {
            const auto& Snap = FSnapClasses[Below(static_cast<std::uint32_t>(FSnapClasses.size()))];
            Put(L, "ANSNAPClass", Pick(Snap.second));
            Put(L, "SNAPVersion", Snap.first);
        }
        Put(L, "RehabPlanDate",
            DateText(Admission +
                     static_cast<int>(Below(static_cast<std::uint32_t>(Separation - Admission + 1)))));
        Put(L, "DischargePlanDate", DateText(Separation));
        if (FaultyRecord()) {
            switch (Below(3)) {
            case 0: // an admission score out of its table on an overnight record: AE004
                Put(L, "EpisodeType", "O");
                for (int I = 0; I < 18; ++I) {
                    Put(L, "AdmissionFIM", Pick(FFim), I);
                    Put(L, "DischargeFIM", Pick(FFim), I);
                }
                Put(L, "AdmissionFIM", FBadFim, static_cast<int>(Below(18)));
                break;
            case 1: // a date that does not exist: AE010
                Put(L, "RehabPlanDate", "30022019");
                break;
            default: // a blank impairment code: AE006
                Fill(L, "ImpairmentCode", ' ');
                break;
            }
        }
        Emit(L);
    }

    std::int64_t FEpisodeCount = 0, FMedicalCount = 0, FProstheticCount = 0, FAnSnapCount = 0;
    TLayout FFileHeader, FInsurerHeader, FEpisode, FMedical, FProsthetic, FAnSnap, FInsurerTrailer,
        FFileTrailer;
    std::vector<std::string> FInsurers;
    std::vector<std::pair<std::string, std::string>> FProviders;                       // code, hospital type
    std::vector<std::pair<std::string, std::vector<std::string>>> FDrgs, FSnapClasses; // version, codes
    std::vector<std::string> FContractStatus, FYesNo, FYesNoUnknown, FPostcodes, FSex, FModes, FReferrals,
        FCareTypes, FDiagnoses, FProcedures, FUrgency, FContracted, FPalliative, FMentalHealth, FDischarge,
        FMisc, FMbsItems, FPaymentTypes, FGapSchemes, FTherapeutic, FEpisodeTypes, FFim, FImpairments;
    std::vector<TProsItem> FProsItemRows;
    std::vector<TFeeLevel> FFeeLevels;
    std::string FBadSex, FBadMbsItem, FBadFim;
};
