// A generator of realistic BrelmFD1920 data files from the collection's file format, with a seeded share of
// faulty values; used by the identification benchmark and the generator program.
#pragma once

#include "metadata/unitRawDataSpecs.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

//! Writes data files of N episodes in the layout of a file format of the FD kind: a file header, an insurer
//! header, per episode its episode line and its medical, prosthetic and AN-SNAP lines, the insurer trailer
//! and the file trailer. Every field gets a value of its kind (numbers, dates, times, codes, texts); a seeded
//! share of the values is faulty (letters in numbers, impossible dates, blank mandatory fields).
class TBrelmFD1920Generator {
public:
    //! A generator over Specs (not owned); FaultShare is the share of faulty values (0.02 = 2 %).
    TBrelmFD1920Generator(const TRawRecordSpecs& Specs, std::uint64_t Seed, double FaultShare)
        : FState(Seed ? Seed : 1), FFaultPerMillion(static_cast<std::uint32_t>(FaultShare * 1000000)) {
        TStringList All = Specs.GetAllRecordSpecsList();
        for (int I = 0; I < All.Count(); ++I) {
            const auto* Spec = All.Objects<TRawRecordSpec>(I);
            TRecord R{Spec, RecordCode(*Spec)};
            if (Spec->Name.find("File Header") != std::string::npos)
                FFileHeader = R;
            else if (Spec->Name.find("Insurer Header") != std::string::npos)
                FInsurerHeader = R;
            else if (Spec->Name.find("Episode") != std::string::npos)
                FEpisode = R;
            else if (Spec->Name.find("Medical") != std::string::npos)
                FMedical = R;
            else if (Spec->Name.find("Prosthetic") != std::string::npos)
                FProsthetic = R;
            else if (Spec->Name.find("AN-SNAP") != std::string::npos)
                FAnSnap = R;
            else if (Spec->Name.find("Insurer Trailer") != std::string::npos)
                FInsurerTrailer = R;
            else if (Spec->Name.find("File Trailer") != std::string::npos)
                FFileTrailer = R;
        }
        for (const TRecord* R : {&FFileHeader, &FInsurerHeader, &FEpisode, &FMedical, &FProsthetic, &FAnSnap,
                                 &FInsurerTrailer, &FFileTrailer})
            if (!R->Spec)
                throw std::runtime_error("The file format lacks a record type of the FD file");
    }

    //! Writes the file FileName with Episodes episodes; the number of lines written.
    std::int64_t Write(const std::string& FileName, std::int64_t Episodes) {
        std::FILE* Out = std::fopen(FileName.c_str(), "wb");
        if (!Out)
            throw std::runtime_error("Cannot create " + FileName);
        std::vector<char> Buffer(std::size_t(4) << 20);
        std::setvbuf(Out, Buffer.data(), _IOFBF, Buffer.size());
        std::int64_t Lines = 0;
        auto Emit = [&](const std::string& Line) {
            std::fwrite(Line.data(), 1, Line.size(), Out);
            std::fwrite("\r\n", 1, 2, Out);
            ++Lines;
        };
        Emit(Fill(FFileHeader, ""));
        Emit(Fill(FInsurerHeader, ""));
        for (std::int64_t E = 1; E <= Episodes; ++E) {
            std::string Link = "BRM2019" + Digits(static_cast<std::uint64_t>(E), 11);
            Emit(Fill(FEpisode, Link));
            for (std::uint32_t M = Next() % 5; M > 0; --M)
                Emit(Fill(FMedical, Link));
            for (std::uint32_t P = (Next() % 4 == 0) ? 1 + Next() % 2 : 0; P > 0; --P)
                Emit(Fill(FProsthetic, Link));
            if (Next() % 5 == 0)
                Emit(Fill(FAnSnap, Link));
        }
        Emit(Fill(FInsurerTrailer, ""));
        Emit(Fill(FFileTrailer, ""));
        bool Failed = std::ferror(Out) != 0;
        Failed = std::fclose(Out) != 0 || Failed;
        if (Failed)
            throw std::runtime_error("Cannot write " + FileName);
        return Lines;
    }

private:
    struct TRecord {
        const TRawRecordSpec* Spec = nullptr;
        std::string Code; // the two letters its identification rule asks for
    };

    static std::string RecordCode(const TRawRecordSpec& Spec) {
        std::string Rule;
        for (int I = 0; I < Spec.RuleLines.Count(); ++I)
            Rule += Spec.RuleLines[I];
        std::size_t Q = Rule.find("= '");
        return Q == std::string::npos ? std::string() : Rule.substr(Q + 3, Rule.find('\'', Q + 3) - Q - 3);
    }

    std::uint32_t Next() {
        // xorshift64*: fast and reproducible from the seed
        FState ^= FState >> 12;
        FState ^= FState << 25;
        FState ^= FState >> 27;
        return static_cast<std::uint32_t>((FState * 2685821657736338717ULL) >> 32);
    }
    bool Faulty() { return Next() % 1000000 < FFaultPerMillion; }

    static std::string Digits(std::uint64_t Value, int Width) {
        std::string S(static_cast<std::size_t>(Width), '0');
        for (int I = Width - 1; I >= 0 && Value > 0; --I, Value /= 10)
            S[static_cast<std::size_t>(I)] = static_cast<char>('0' + Value % 10);
        return S;
    }

    void Put(std::string& Line, const TRawFieldSpec& F, const std::string& Value) {
        if (F.Start < 1)
            return;
        Line.replace(static_cast<std::size_t>(F.Start - 1), std::min<std::size_t>(Value.size(), F.Size),
                     Value, 0, std::min<std::size_t>(Value.size(), static_cast<std::size_t>(F.Size)));
    }

    std::string Value(const TRawFieldSpec& F) {
        const int Size = F.Size;
        if (Faulty()) {
            switch (Next() % 3) {
            case 0:
                return std::string(static_cast<std::size_t>(Size), 'X'); // letters where digits belong
            case 1:
                return Size >= 8 ? "31022019" : std::string(1, '?'); // an impossible date, a bad code
            default:
                return std::string(); // blank, also where mandatory
            }
        }
        if (F.DataType == fdtDate)
            return Digits(1 + Next() % 28, 2) + Digits(1 + Next() % 12, 2) + (Next() % 2 ? "2019" : "2020");
        if (F.Format == "HHNN")
            return Digits(Next() % 24, 2) + Digits(Next() % 60, 2);
        if (F.DataType == fdtNumeric)
            return Digits(Next() % (Size >= 6 ? 100000 : 100), Size);
        if (!F.Mandatory && Next() % 3 != 0)
            return std::string(); // optional fields are mostly empty
        if (!F.LookupTable.empty())
            return std::string(1, static_cast<char>('1' + Next() % 3));
        std::string S(static_cast<std::size_t>(std::min(Size, 8)), 'A');
        for (char& C : S)
            C = static_cast<char>('A' + Next() % 26);
        return S;
    }

    std::string Fill(const TRecord& R, const std::string& Link) {
        std::string Line(static_cast<std::size_t>(R.Spec->RecordLength), ' ');
        for (const auto& F : R.Spec->Fields) {
            if (F->Name == "RecordId")
                Put(Line, *F, R.Code);
            else if (F->Name == "LinkID")
                Put(Line, *F, Link);
            else
                Put(Line, *F, Value(*F));
        }
        Line.replace(0, R.Code.size(), R.Code);
        return Line;
    }

    std::uint64_t FState;
    std::uint32_t FFaultPerMillion;
    TRecord FFileHeader, FInsurerHeader, FEpisode, FMedical, FProsthetic, FAnSnap, FInsurerTrailer,
        FFileTrailer;
};
