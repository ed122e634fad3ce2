// Seeded random numbers, dates, lookup tables read from the repository's files and fixed-width lines built
// field by field: the common part of a benchmark data file generator (the FD and HF generators build on it).
#pragma once

#include "metadata/unitRawDataSpecs.h"

#include <algorithm>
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

//! Random numbers from a seed, lookup tables by name, and the lines of a file format's record types; a
//! generator of one collection's files derives from it.
class TDataFileGenerator {
public:
    //! The MetaData folder of the source tree when the build names it, else "MetaData".
    static std::string DefaultMetaDataFolder() {
#ifdef VALDRIX_SOURCE_DIR
        return std::string(VALDRIX_SOURCE_DIR) + "/MetaData";
#else
        return "MetaData";
#endif
    }

    //! Number of records of the last Write that carry a seeded fault.
    std::int64_t FaultyRecords() const {
        return FFaultyRecords;
    }

protected:
    //! Seed of the random numbers, FaultShare the share of faulty records (0.02 = 2 %), and the folder whose
    //! lookup tables the generator draws from.
    TDataFileGenerator(std::uint64_t Seed, double FaultShare, const std::string& MetaDataFolder)
        : FState(Seed ? Seed : 1), FFaultPerMillion(static_cast<std::uint32_t>(FaultShare * 1000000)) {
        FindTables(MetaDataFolder);
    }

    struct TSlot {
        std::size_t Offset = 0; // first column, counted from 0
        std::size_t Size = 0;
    };
    struct TLayout {
        const TRawRecordSpec* Spec = nullptr;
        std::string Code;                   // the two letters its identification rule asks for
        std::string Text;                   // the line being built
        std::map<std::string, TSlot> Slots; // field name (first occurrence) -> columns
        std::unordered_map<const char*, TSlot>
            ByLiteral; // the slots found so far, by the literal naming them
    };
    struct TTable {
        std::vector<std::vector<std::string>> Rows; // the values of the requested columns, trimmed
    };
    // --- random numbers
    std::uint32_t Next() {
        // xorshift64*: fast and reproducible from the seed
        FState ^= FState >> 12;
        FState ^= FState << 25;
        FState ^= FState >> 27;
        return static_cast<std::uint32_t>((FState * 2685821657736338717ULL) >> 32);
    }
    std::uint32_t Below(std::uint32_t N) {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Next()) * N) >> 32);
    }
    bool Chance(int Percent) {
        return Below(100) < static_cast<std::uint32_t>(Percent);
    }
    bool Faulty() {
        return Next() % 1000000 < FFaultPerMillion;
    }
    const std::string& Pick(const std::vector<std::string>& Values) {
        return Values[Below(static_cast<std::uint32_t>(Values.size()))];
    }

    // --- dates as day numbers (days since 1970-01-01)
    static int DayNumber(int Y, int M, int D) {
        Y -= M <= 2;
        const int Era = (Y >= 0 ? Y : Y - 399) / 400;
        const int YearOfEra = Y - Era * 400;
        const int DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
        const int DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
        return Era * 146097 + DayOfEra - 719468;
    }
    static std::string DateText(int Day) { // DDMMCCYY
        const int Z = Day + 719468;
        const int Era = (Z >= 0 ? Z : Z - 146096) / 146097;
        const int DayOfEra = Z - Era * 146097;
        const int YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
        const int DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
        const int MP = (5 * DayOfYear + 2) / 153;
        const int D = DayOfYear - (153 * MP + 2) / 5 + 1;
        const int M = MP < 10 ? MP + 3 : MP - 9;
        const int Y = YearOfEra + Era * 400 + (M <= 2);
        return Digits(static_cast<std::uint64_t>(D), 2) + Digits(static_cast<std::uint64_t>(M), 2) +
               Digits(static_cast<std::uint64_t>(Y), 4);
    }
    static int IsoDay(const std::string& Iso) { // yyyy-mm-dd; 0 when blank
        if (Iso.size() < 10)
            return 0;
        return DayNumber(std::stoi(Iso.substr(0, 4)), std::stoi(Iso.substr(5, 2)),
                         std::stoi(Iso.substr(8, 2)));
    }

    static std::string Digits(std::uint64_t Value, int Width) {
        std::string S(static_cast<std::size_t>(Width), '0');
        for (int I = Width - 1; I >= 0 && Value > 0; --I, Value /= 10)
            S[static_cast<std::size_t>(I)] = static_cast<char>('0' + Value % 10);
        return S;
    }

    // --- lookup tables
    void FindTables(const std::string& Folder) {
        std::error_code Error;
        for (auto It = std::filesystem::recursive_directory_iterator(Folder, Error);
             !Error && It != std::filesystem::recursive_directory_iterator(); It.increment(Error)) {
            if (!It->is_regular_file())
                continue;
            std::string Name = It->path().stem().string();
            std::transform(Name.begin(), Name.end(), Name.begin(),
                           [](unsigned char C) { return std::tolower(C); });
            FTableFiles.emplace(Name, It->path().string());
        }
        if (FTableFiles.empty())
            throw std::runtime_error("No lookup tables under " + Folder);
    }

    //! The columns Columns of every row of the lookup table Name, trimmed.
    TTable Table(std::string Name, const std::vector<std::string>& Columns) const {
        std::transform(Name.begin(), Name.end(), Name.begin(),
                       [](unsigned char C) { return std::tolower(C); });
        auto Found = FTableFiles.find(Name);
        if (Found == FTableFiles.end())
            throw std::runtime_error("The lookup table " + Name + " is missing");
        std::ifstream In(Found->second, std::ios::binary);
        std::stringstream Whole;
        Whole << In.rdbuf();
        const std::string Text = Whole.str();
        TTable Result;
        for (std::size_t Row = Text.find("<row>"); Row != std::string::npos;
             Row = Text.find("<row>", Row + 5)) {
            const std::size_t RowEnd = Text.find("</row>", Row);
            std::vector<std::string> Values;
            for (const std::string& Column : Columns) {
                const std::string Open = "<" + Column + ">", Close = "</" + Column + ">";
                std::size_t B = Text.find(Open, Row);
                std::string Value;
                if (B != std::string::npos && B < RowEnd) {
                    B += Open.size();
                    Value = Text.substr(B, Text.find(Close, B) - B);
                }
                const std::size_t First = Value.find_first_not_of(" \t\r\n");
                Value = First == std::string::npos
                            ? std::string()
                            : Value.substr(First, Value.find_last_not_of(" \t\r\n") - First + 1);
                Values.push_back(Value);
            }
            Result.Rows.push_back(std::move(Values));
        }
        if (Result.Rows.empty())
            throw std::runtime_error("The lookup table " + Name + " has no rows");
        return Result;
    }
    std::vector<std::string> Codes(const std::string& Name) const {
        std::vector<std::string> Result;
        for (auto& Row : Table(Name, {"Code"}).Rows)
            Result.push_back(Row[0]);
        return Result;
    }
    std::string Version(const std::string& Code) const {
        for (auto& Row : Table("lookupCodeVersion", {"Code", "Version"}).Rows)
            if (Row[0] == Code)
                return Row[1];
        throw std::runtime_error("lookupCodeVersion has no version of " + Code);
    }
    //! A code of the same width that Values lacks.
    static std::string Absent(const std::vector<std::string>& Values, std::string Candidate) {
        for (char C = '9'; std::find(Values.begin(), Values.end(), Candidate) != Values.end(); --C)
            std::fill(Candidate.begin(), Candidate.end(), C);
        return Candidate;
    }

    //! Binds L to the record type Spec: the columns of its fields (first occurrences), and Code, written at
    //! the start of every line.
    static void BindLayout(TLayout& L, const TRawRecordSpec& Spec, std::string Code = {}) {
        L.Spec = &Spec;
        L.Code = std::move(Code);
        for (const auto& F : Spec.Fields)
            if (!F->RepeatOf && F->Start >= 1)
                L.Slots.emplace(F->Name, TSlot{static_cast<std::size_t>(F->Start - 1),
                                               static_cast<std::size_t>(F->Size)});
    }

    // --- lines
    //! The columns of Field; the literal's address finds them again without comparing names.
    const TSlot& Slot(TLayout& L, const char* Field) const {
        if (auto Known = L.ByLiteral.find(Field); Known != L.ByLiteral.end())
            return Known->second;
        auto Found = L.Slots.find(Field);
        if (Found == L.Slots.end())
            throw std::runtime_error(std::string("The record type ") + L.Spec->Name + " lacks the field " +
                                     Field);
        return L.ByLiteral.emplace(Field, Found->second).first->second;
    }
    void Line(TLayout& L) {
        L.Text.assign(static_cast<std::size_t>(L.Spec->RecordLength), ' ');
        L.Text.replace(0, L.Code.size(), L.Code);
    }
    //! Value left-justified into the Occurrence-th occurrence (from 0) of Field.
    void Put(TLayout& L, const char* Field, std::string_view Value, int Occurrence = 0) {
        const TSlot& S = Slot(L, Field);
        const std::size_t At = S.Offset + static_cast<std::size_t>(Occurrence) * S.Size;
        if (At + S.Size > L.Text.size())
            throw std::runtime_error(std::string("No room for ") + Field);
        std::memcpy(&L.Text[At], Value.data(), std::min(Value.size(), S.Size));
    }
    //! Value zero-padded to the width of Field.
    void Num(TLayout& L, const char* Field, std::int64_t Value) {
        Put(L, Field, Digits(static_cast<std::uint64_t>(Value), static_cast<int>(Slot(L, Field).Size)));
    }
    //! Value over every column of Field (blank for a blank field).
    void Fill(TLayout& L, const char* Field, char C) {
        const TSlot& S = Slot(L, Field);
        std::memset(&L.Text[S.Offset], C, S.Size);
    }
    //! Writes the line of L, one character short when Short.
    void Emit(const TLayout& L, bool Short = false) {
        ++FLines;
        std::fwrite(L.Text.data(), 1, L.Text.size() - (Short ? 1 : 0), FOut);
        std::fwrite("\r\n", 1, 2, FOut);
    }
    bool FaultyRecord() {
        if (FFaultPerMillion == 0 || !Faulty())
            return false;
        ++FFaultyRecords;
        return true;
    }

    //! Opens FileName for writing with a large buffer; CloseOutput closes it.
    void OpenOutput(const std::string& FileName) {
        FOut = std::fopen(FileName.c_str(), "wb");
        if (!FOut)
            throw std::runtime_error("Cannot create " + FileName);
        FBuffer.resize(std::size_t(4) << 20);
        std::setvbuf(FOut, FBuffer.data(), _IOFBF, FBuffer.size());
        FLines = 0;
        FFaultyRecords = 0;
    }
    void CloseOutput(const std::string& FileName) {
        bool Failed = std::ferror(FOut) != 0;
        Failed = std::fclose(FOut) != 0 || Failed;
        FOut = nullptr;
        if (Failed)
            throw std::runtime_error("Cannot write " + FileName);
    }

    std::uint64_t FState;
    std::uint32_t FFaultPerMillion;
    std::FILE* FOut = nullptr;
    std::vector<char> FBuffer;
    std::int64_t FLines = 0, FFaultyRecords = 0;
    std::map<std::string, std::string> FTableFiles; // lower-case table name -> file
};
