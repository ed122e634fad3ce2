// Builds data lines of a collection's record types from its loaded file format, and whole data files from
// tables of cases, for the tests of the sample collections' edit rules.
#pragma once

#include "metadata/unitRawDataSpecs.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

//! Field values by field name (an occurrence by its own name, "ProcedureCodes2"). The key "@Length" sets the
//! line's length: the line is cut, or padded with blanks, to it.
using TFieldValues = std::map<std::string, std::string>;

//! The line of record type Spec: every field from Changes, else from Baseline, else blank, each padded with
//! blanks to its width. A value wider than its field or a name the record type does not have is a fault of
//! the test and throws.
inline std::string RecordLine(const TRawRecordSpec& Spec, const TFieldValues& Baseline,
                              const TFieldValues& Changes = {}) {
    std::string Line;
    for (const auto& Field : Spec.Fields)
        if (Field->Start + Field->Size - 1 > static_cast<int>(Line.size()))
            Line.resize(static_cast<std::size_t>(Field->Start + Field->Size - 1), ' ');
    auto Put = [&](const TFieldValues& Values) {
        for (const auto& [Name, Value] : Values) {
            if (Name == "@Length")
                continue;
            const TRawFieldSpec* Field = Spec.FindField(Name);
            if (Field == nullptr)
                throw std::invalid_argument(Spec.Name + " has no field " + Name);
            if (static_cast<int>(Value.size()) > Field->Size)
                throw std::invalid_argument(Name + " is narrower than \"" + Value + "\"");
            std::string Padded = Value;
            Padded.resize(static_cast<std::size_t>(Field->Size), ' ');
            Line.replace(static_cast<std::size_t>(Field->Start - 1), Padded.size(), Padded);
        }
    };
    Put(Baseline);
    Put(Changes);
    for (const TFieldValues* Values : {&Baseline, &Changes})
        if (const auto Length = Values->find("@Length"); Length != Values->end())
            Line.resize(static_cast<std::size_t>(std::stoi(Length->second)), ' ');
    return Line;
}

//! One record of a case: its record type, the changes to that type's baseline, and how many such records
//! follow each other.
struct TCaseRecord {
    std::string RecordType;
    TFieldValues Changes;
    int Count = 1;
};

//! The cases' common frame: baselines by record type, the header written first, and the linking of records.
struct TCaseFileLayout {
    //! The collection's record types.
    const TRawRecordSpecs* Specs = nullptr;
    //! Baseline values by record type.
    std::map<std::string, TFieldValues> Baselines;
    //! The record type written once at the top of every file ("" for none).
    std::string HeaderRecord;
    //! The header's field that holds the number of records of CountedRecord.
    std::string CountField;
    //! The record type counted into CountField.
    std::string CountedRecord;
    //! Width of CountField (the count is written with leading zeros).
    int CountWidth = 0;
    //! Gives the record the keys that link it to its case: called with the number of the record's case, the
    //! running number of the record of its type in the file, the record type, the record's values and the
    //! record's changes (a key the row sets is kept).
    std::function<void(int CaseNo, int RecordNo, const std::string& RecordType, TFieldValues& Values,
                       const TFieldValues& Changes)>
        Link;
};

//! A data file made from cases: its lines, and for each case the line numbers of its records.
struct TCaseFile {
    std::vector<std::string> Lines;
    //! Line numbers (from 1) of every case's records, in the order of the case's records (a record with a
    //! count gives as many lines).
    std::vector<std::vector<int>> CaseLines;
    //! The header's line number (0 without a header).
    int HeaderLine = 0;

    //! The file's text, lines ended by CR LF.
    std::string Text() const {
        std::string Result;
        for (const std::string& Line : Lines)
            Result += Line + "\r\n";
        return Result;
    }
};

//! The file of the cases in order, after a header with HeaderChanges whose count field holds the number of
//! counted records unless HeaderChanges sets it.
inline TCaseFile MakeCaseFile(const TCaseFileLayout& Layout,
                              const std::vector<std::vector<TCaseRecord>>& Cases,
                              const TFieldValues& HeaderChanges = {}) {
    auto SpecOf = [&](const std::string& Name) -> const TRawRecordSpec& {
        const TRawRecordSpec* Spec = Layout.Specs->FindRecordSpec(Name);
        if (Spec == nullptr)
            throw std::invalid_argument("no record type " + Name);
        return *Spec;
    };
    auto BaselineOf = [&](const std::string& Name) {
        const auto Found = Layout.Baselines.find(Name);
        return Found == Layout.Baselines.end() ? TFieldValues{} : Found->second;
    };
    TCaseFile File;
    int Counted = 0;
    std::map<std::string, int> Running;
    for (std::size_t CaseNo = 0; CaseNo < Cases.size(); ++CaseNo) {
        File.CaseLines.emplace_back();
        for (const TCaseRecord& Record : Cases[CaseNo])
            for (int Copy = 0; Copy < Record.Count; ++Copy) {
                TFieldValues Values = BaselineOf(Record.RecordType);
                if (Layout.Link)
                    Layout.Link(static_cast<int>(CaseNo), Running[Record.RecordType]++, Record.RecordType,
                                Values, Record.Changes);
                File.Lines.push_back(RecordLine(SpecOf(Record.RecordType), Values, Record.Changes));
                File.CaseLines.back().push_back(static_cast<int>(File.Lines.size()) +
                                                (Layout.HeaderRecord.empty() ? 0 : 1));
                Counted += Record.RecordType == Layout.CountedRecord;
            }
    }
    if (!Layout.HeaderRecord.empty()) {
        TFieldValues Header = BaselineOf(Layout.HeaderRecord);
        if (!Layout.CountField.empty()) {
            std::string Count = std::to_string(Counted);
            Header[Layout.CountField] = std::string(Layout.CountWidth > static_cast<int>(Count.size())
                                                        ? Layout.CountWidth - Count.size()
                                                        : 0,
                                                    '0') +
                                        Count;
        }
        File.Lines.insert(File.Lines.begin(), RecordLine(SpecOf(Layout.HeaderRecord), Header, HeaderChanges));
        File.HeaderLine = 1;
    }
    return File;
}
