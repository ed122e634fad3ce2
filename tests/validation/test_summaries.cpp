// Tests of the summaries of a validated file: per record type, for the whole file, the error summary and the
// collections' look-ups.
#include "validation/unitResultsSummaries.h"

#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProgressStatus.h"
#include "test_results_support.h"

#include <gtest/gtest.h>

using namespace results;

namespace {

using Rows = std::vector<std::string>;

// Tests the summaries built from a small loaded file. The TResultsTest helpers are used in a fixed
// order: Load sets the lines, then SetActions and AddFinding attach actions and findings, then
// Summarise builds the summaries. The tests then check four things: the per-record-type datasets,
// the whole-file dataset, the error summary table, and the collections' look-ups. The error
// summary test runs twice, once with the summary in memory and once on disk.
class SummariesTest : public TResultsTest {
protected:
    // 100 episodes (5 rejected), 3 diagnoses (1 critical, 2 without action), 10 unidentified lines.
    void LoadMixedFile() {
        std::vector<std::string> Lines = Episodes(1, 100);
        for (const char* Line : {"DX0001A0001FEM", "DX0002B0002FEM", "DX0003C0003MAL"})
            Lines.push_back(Line);
        for (int I = 0; I < 10; ++I)
            Lines.push_back("ZZ unidentified");
        Load(Lines);
        std::map<int, TValidateAction> Episode;
        // Every twentieth line is rejected (20, 40, 60, 80 and 100), giving 5 rejects and 95 good.
        for (int LineNo = 1; LineNo <= 100; ++LineNo)
            Episode[LineNo] = LineNo % 20 == 0 ? vaReject : vaGood;
        SetActions("Episode Record", Episode);
        SetActions("Diagnosis", {{101, vaCritical}});
        AddFinding("Episode Record", 20, 2, "E01");
        AddFinding("Episode Record", 40, 2, "E01");
        AddFinding("Episode Record", 40, 3, "E01");
        AddFinding("Diagnosis", 101, -1, "E02");
    }
};

TEST_F(SummariesTest, RecordTypeAndWholeFileRowsInReportingOrder) {
    LoadMixedFile();
    TResultsSummaries& S = Summarise();
    TSummaryDataset& Episode = S.SummariesByRecord().ByName("Episode Record");
    EXPECT_EQ(ItemRows(Episode.Table()), (Rows{"Record Name=Episode Record", "Records Found/Checked=100",
                                               "Good Records=95 (95.0%)", "Rejected Records=5 (5.0%)"}));
    EXPECT_EQ(Episode.Exceptions(), 3);
    TSummaryDataset& Diagnosis = S.SummariesByRecord().ByName("Diagnosis");
    EXPECT_EQ(ItemRows(Diagnosis.Table()),
              (Rows{"Record Name=Diagnosis", "Records Found/Checked=3", "Critical Records=1 (33.3%)",
                    "Unspecified Action Records=2 (66.7%)"}));

    TAggregatedSummaryDataset& Whole = S.GetAggregatedSummary();
    // Unidentified lines are a share of lines read (10/113 = 8.8%), while the action rows are
    // shares of records (95/103 = 92.2%, 5/103 = 4.9%, 1/103 = 1.0%, 2/103 = 1.9%).
    EXPECT_EQ(ItemRows(Whole.Table()),
              (Rows{"Lines Read=113", "Records Found/Checked=103", "Unidentified Lines=10 (8.8%)",
                    "Good Records=95 (92.2%)", "Rejected Records=5 (4.9%)", "Critical Records=1 (1.0%)",
                    "Unspecified Action Records=2 (1.9%)"}));
    EXPECT_EQ(Whole.UnidentifiedLines(), 10);
    EXPECT_EQ(Whole.Exceptions(), 4);
    EXPECT_EQ(Whole.GetActionCount(vaReject), 5);
}

TEST_F(SummariesTest, CountingLeavesTheViewsOfTheErrorsTableAndDatasetsAlone) {
    LoadMixedFile();
    // The filter leaves only the E02 row visible, to show that summarising neither clears it nor
    // counts only the visible rows.
    Errors->SetFilter("ErrorCodeIndex=" + std::to_string(Errors->ErrorCodeList().Find("E02")));
    TMemTable& Table = Errors->Table();
    ASSERT_EQ(Table.RecordCount(), 1);
    TRawdatasetValdrix& Episodes = *Raw->GetDataset("Episode Record", "test");
    Episodes.SetRecNo(7);
    std::vector<std::string> Progress;
    // Only start messages are kept, one for each summary that is built.
    ProgressStatus.OnProgress = [&](TProgressKind Kind, const std::string& Msg, float, bool) {
        if (Kind == pkStart)
            Progress.push_back(Msg);
    };
    TResultsSummaries& S = Summarise();
    S.GetAggregatedSummary();
    S.GetErrorSummary();
    ProgressStatus.OnProgress = nullptr;

    EXPECT_EQ(S.GetAggregatedSummary().Exceptions(), 4); // every finding counts, whatever the filter
    EXPECT_TRUE(Table.Filtered());
    EXPECT_EQ(Table.RecordCount(), 1);
    EXPECT_EQ(Episodes.RecNo(), 7);
    EXPECT_EQ(Progress, (Rows{"Building Summary For Episode Record", "Building Summary For Diagnosis",
                              "Building Error Summary"}));
    // The busy cursor depth returns to 0 once summarising is done.
    EXPECT_EQ(ProgressStatus.CursorDepth(), 0);
}

TEST_F(SummariesTest, CollectionsRaiseForWhatTheyDoNotHold) {
    LoadMixedFile();
    TResultsSummaries& S = Summarise();
    auto& ByRecord = S.SummariesByRecord();
    ASSERT_EQ(ByRecord.GetCount(), 2);
    EXPECT_EQ(ByRecord.GetItem(1).RecordName(), "Diagnosis");
    // Returns the text of an ESummaryError, or "no error" when the call raises nothing.
    auto Message = [](auto&& Call) {
        try {
            Call();
        } catch (const ESummaryError& E) {
            return std::string(E.what());
        }
        return std::string("no error");
    };
    // Count is 2, so index 2 is past the end; ByName matches names case-sensitively, so the
    // lowercase name fails.
    EXPECT_EQ(Message([&] { ByRecord.GetItem(2); }), "2 not in TSummaryDatasetCollection");
    EXPECT_EQ(Message([&] { ByRecord.ByName("episode record"); }),
              "(episode record) not in TSummaryDatasetCollection");
    EXPECT_EQ(Message([&] { S.FrequenciesByRecord().GetItem(0).GetItem(0); }),
              "0 not in TFieldStatisticsCollection");
}

TEST_F(SummariesTest, WholeFileWithoutUnidentifiedLinesOrRecords) {
    // With no actions set, all 3 records are Unspecified, and rows whose count is zero are left
    // out.
    Load(Episodes(1, 3));
    EXPECT_EQ(ItemRows(Summarise().GetAggregatedSummary().Table()),
              (Rows{"Lines Read=3", "Records Found/Checked=3", "Unspecified Action Records=3 (100.0%)"}));
    // Loading again replaces the file; with no records, only the unidentified row is added and no
    // per-record summary exists.
    Load({"ZZ", "ZZ"});
    TAggregatedSummaryDataset& Whole = Summarise().GetAggregatedSummary();
    EXPECT_EQ(ItemRows(Whole.Table()),
              (Rows{"Lines Read=2", "Records Found/Checked=0", "Unidentified Lines=2 (100.0%)"}));
    EXPECT_EQ(Summaries->SummariesByRecord().GetCount(), 0);
}

class ErrorSummaryTest : public TResultsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ErrorSummaryTest, OneRowPerRecordTypeFieldAndCodeWithReadableColumns) {
    // The parameter decides whether the error summary is held in memory or on disk.
    PerformanceOptions().SetErrorSummaryOnDisk(GetParam());
    Load({"EP0001M2000", "EP0002F3000", "DX0001A0001FEM"});
    AddFinding("Episode Record", 1, 2, "E03");
    AddFinding("Diagnosis", 3, 3, "W01");
    AddFinding("Episode Record", 2, 2, "e03");
    AddFinding("Episode Record", 2, 3, "E03");
    // Field -1 appears as an empty field name, and this row sorts first under the PK key.
    AddFinding("Episode Record", 1, -1, "E01");
    TSummarisedErrorDataset& Summary = Summarise().GetErrorSummary();
    TMemTable& Table = Summary.Table();

    std::vector<std::string> Columns;
    for (int I = 0; I < Table.FieldCount(); ++I)
        Columns.push_back(Table.Fields(I).FieldName());
    EXPECT_EQ(Columns,
              (Rows{"RecordNameIndex", "FieldNameIndex", "ErrorCodeIndex", "RecordName", "FieldName",
                    "Action", "ActionEnum", "ActionPriority", "ErrorCode", "Description", "errorcount"}));
    EXPECT_EQ(Summary.KeyText(), "RecordNameIndex;FieldNameIndex;ErrorCodeIndex");
    EXPECT_EQ(Table.IndexName(), "PK");
    EXPECT_EQ(Table.FieldByName("errorcount").DisplayName(), "Error Count");
    EXPECT_FALSE(Table.FieldByName("ErrorCodeIndex").Visible());
    EXPECT_TRUE(Table.FieldByName("Description").Visible());
    EXPECT_EQ(Table.FieldByName("Description").DisplayWidth(), 20);

    Rows Seen;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        std::string Row;
        for (const char* Column :
             {"RecordName", "FieldName", "ErrorCode", "Action", "Description", "errorcount"})
            Row += (Row.empty() ? "" : "|") + Table.FieldByName(Column).AsString();
        Seen.push_back(Row);
    }
    // Rows follow the key order of record, then field, then error code index.
    EXPECT_EQ(Seen, (Rows{"Episode Record||E01|Reject|Link not found|1",
                          "Episode Record|Sex|E03|NonCritical|Sex unusual|2",
                          "Episode Record|Postcode|E03|NonCritical|Sex unusual|1",
                          "Diagnosis|Sex|W01|NonCritical|Warning only|1"}));
    ASSERT_TRUE(Summary.LocateErrorCode("W01"));
    EXPECT_EQ(Table.FieldByName("RecordName").AsString(), "Diagnosis");
    // LocateErrorCode is case-sensitive, and a failed locate leaves the table on the W01 row it
    // was on.
    EXPECT_FALSE(Summary.LocateErrorCode("w01"));
    EXPECT_EQ(Table.FieldByName("ErrorCode").AsString(), "W01");
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, ErrorSummaryTest, ::testing::Bool());

} // namespace
