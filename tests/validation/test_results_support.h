// Test support of the summaries, frequencies and acceptance rules: data files of the VLOG collection written
// for one test, their raw data with line actions, and findings in an errors dataset.
#pragma once

#include "rawdata/UnitRawDataValdrix.h"
#include "test_validatelog_support.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitResultsSummaries.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace results {

//! A data file of the VLOG collection with an action for some of its lines, summarised after validation.
class TResultsTest : public vlog::TVlogTest {
protected:
    void TearDown() override {
        Summaries.reset();
        Errors.reset();
        Raw.reset();
        vlog::TVlogTest::TearDown();
    }

    //! Writes Lines as the data file and builds its raw data and an empty errors dataset.
    void Load(const std::vector<std::string>& Lines) {
        const auto DataFile = Folder / "data.txt";
        std::ofstream Out(DataFile, std::ios::binary);
        for (const std::string& Line : Lines)
            Out << Line << '\n';
        Out.close();
        LineCount = static_cast<std::int32_t>(Lines.size());
        Summaries.reset();
        Errors.reset();
        Raw = BuildRawData(DataFile);
        Errors = std::make_unique<TErrorsDataset>(Collection, Raw.get());
    }
    //! Stores Action for the lines of RecordName given (line numbers from 1).
    void SetActions(const char* RecordName, const std::map<int, TValidateAction>& Actions) {
        TRawdatasetValdrix& Dataset = *Raw->GetDataset(RecordName, "test");
        TValidateActionArray Array(static_cast<std::size_t>(LineCount) + 1, vaNoAction);
        for (const auto& [LineNo, Action] : Actions)
            Array[static_cast<std::size_t>(LineNo)] = Action;
        Dataset.SetActions(std::move(Array));
    }
    //! Appends a finding of Code for line LineNo of RecordName, on field FieldIndex (-1 for the record).
    void AddFinding(const char* RecordName, int LineNo, int FieldIndex, const char* Code) {
        Errors->BeginRow();
        Errors->SetRowRecordNameIndex(Raw->Datasets().IndexOf(RecordName));
        Errors->SetRowLineNo(LineNo);
        Errors->SetRowFieldNameIndex(FieldIndex);
        Errors->SetRowErrorCodeIndex(Errors->ErrorCodeList().Find(Code));
        Errors->SetRowDataValue("x");
        Errors->PostRow();
    }
    //! New summaries over the raw data and the findings.
    TResultsSummaries& Summarise() {
        Summaries = std::make_unique<TResultsSummaries>();
        Summaries->BuildSummaries(LineCount, *Errors);
        return *Summaries;
    }

    //! "EP" lines for episodes First..First+Count-1, sex M.
    static std::vector<std::string> Episodes(int First, int Count) {
        std::vector<std::string> Lines;
        for (int I = First; I < First + Count; ++I) {
            std::string Link = std::to_string(10000 + I).substr(1);
            Lines.push_back("EP" + Link + "M2000");
        }
        return Lines;
    }

    std::int32_t LineCount = 0;
    std::unique_ptr<TRawDataValdrix> Raw;
    std::unique_ptr<TErrorsDataset> Errors;
    std::unique_ptr<TResultsSummaries> Summaries;
};

//! The Item/Value rows of a summary table as "Item=Value".
inline std::vector<std::string> ItemRows(TMemTable& Table) {
    std::vector<std::string> Rows;
    for (Table.First(); !Table.Eof(); Table.Next())
        Rows.push_back(Table.FieldByName("Item").AsString() + "=" + Table.FieldByName("Value").AsString());
    return Rows;
}

} // namespace results
