// Tests of the field frequencies of a validated file: exact values per field, tables kept between requests,
// dataset columns that are not fields, and cancelling.
#include "validation/unitFieldFrequencies.h"

#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataSpecs.h"
#include "test_results_support.h"

#include <gtest/gtest.h>

using namespace results;

namespace {

using Rows = std::vector<std::string>;

class FrequenciesTest : public TResultsTest {
protected:
    void SetUp() override {
        TResultsTest::SetUp();
        // Five Episode Record lines and one line of another type. The fourth episode line stops
        // after its Sex field, so its Postcode reads as blanks.
        Load({"EP0001M2000", "EP0002F3000", "EP0003M2000", "DX0001A0001FEM", "EP0004M", "EP0005X2000"});
        // Actions are set for record numbers 1 to 3 only. Records 4 and 5 keep the value the
        // Action table counts under 0.
        SetActions("Episode Record", {{1, vaGood}, {2, vaReject}, {3, vaGood}});
        Summarise();
    }
    void TearDown() override {
        // Cancelled is reset here as well, so a failing cancel test cannot leave later tests
        // cancelled.
        ProgressStatus.Cancelled = false;
        TResultsTest::TearDown();
    }
    TFieldStatisticsCollection& Episodes() {
        return Summaries->FrequenciesByRecord().ByName("Episode Record");
    }

    //! The table's rows as "value=frequency", in the table's order.
    static Rows Counts(TFieldStatisticsDataset& Statistics) {
        // Rows come in the table's current index order, which the first test shows is PK, so
        // values are listed in ascending order.
        Rows Result;
        TMemTable& Table = Statistics.Table();
        for (Table.First(); !Table.Eof(); Table.Next())
            Result.push_back(Table.FieldByName("Value").AsString() + "=" +
                             Table.FieldByName("Frequency").AsString());
        return Result;
    }
};

TEST_F(FrequenciesTest, ExactValuesOfEveryFieldInValueOrder) {
    TRawdatasetValdrix& Dataset = *Raw->GetDataset("Episode Record", "test");
    // The dataset is moved off its first record to show that building the tables does not move it.
    Dataset.SetRecNo(2);
    Episodes().BuildFrequencies("");
    EXPECT_EQ(Dataset.RecNo(), 2); // the walk leaves the dataset's own position alone

    Rows Names;
    for (int I = 0; I < Episodes().GetCount(); ++I)
        Names.push_back(Episodes().GetItem(I).FieldName());
    EXPECT_EQ(Names, (Rows{"RecordId", "LinkID", "Sex", "Postcode"}));
    TFieldStatisticsDataset& Sex = *Episodes().FindFieldStatistics("Sex");
    // M counts records 1, 3 and 4, F counts record 2 and X counts record 5.
    EXPECT_EQ(Counts(Sex), (Rows{"F=1", "M=3", "X=1"}));
    ASSERT_NE(Sex.FieldSpec(), nullptr);
    EXPECT_EQ(Sex.FieldSpec()->Name, "Sex");
    EXPECT_EQ(Sex.Table().IndexName(), "PK");
    // Values keep the field's width: a short line reads as blanks.
    TFieldStatisticsDataset& Postcode = Episodes().GetFieldStatistics("Postcode");
    // The Value column is as wide as the field, so the short line's missing Postcode is counted as
    // four blanks.
    EXPECT_EQ(Postcode.Table().FieldByName("Value").Size(), 4);
    EXPECT_EQ(Counts(Postcode), (Rows{"    =1", "2000=3", "3000=1"}));
    EXPECT_EQ(Episodes().FindFieldStatistics("sex"), nullptr); // names are matched with case
}

TEST_F(FrequenciesTest, TablesAlreadyBuiltAreKeptWhenAllFieldsAreAskedFor) {
    // Asking for one field builds only that field's table.
    TFieldStatisticsDataset* Sex = &Episodes().GetFieldStatistics("Sex");
    ASSERT_EQ(Episodes().GetCount(), 1);
    // Asking for every field adds the other three after the existing table. Sex stays first and
    // keeps its address.
    Episodes().BuildFrequencies("");
    EXPECT_EQ(Episodes().GetCount(), 4);
    EXPECT_EQ(Episodes().GetItem(0).FieldName(), "Sex");
    EXPECT_EQ(Episodes().FindFieldStatistics("Sex"), Sex);
    // Both named fields already have tables, so nothing is added.
    Episodes().BuildFrequencies("Sex;LinkID");
    EXPECT_EQ(Episodes().GetCount(), 4);
}

TEST_F(FrequenciesTest, DatasetColumnsThatAreNotFieldsAndUnknownNames) {
    Episodes().BuildFrequencies("Action;LineNo");
    TFieldStatisticsDataset& Action = *Episodes().FindFieldStatistics("Action");
    EXPECT_EQ(Action.FieldSpec(), nullptr);
    // Columns that are not fields have no field spec. Their Value width comes from the dataset
    // column: 6 for Action and 11 for LineNo.
    EXPECT_EQ(Action.Table().FieldByName("Value").Size(), 6);
    // Records 4 and 5 count under 0, records 1 and 3 under 1, and record 2 under 2.
    EXPECT_EQ(Counts(Action), (Rows{"0=2", "1=2", "2=1"}));
    EXPECT_EQ(Episodes().FindFieldStatistics("LineNo")->Table().FieldByName("Value").Size(), 11);
    // The whole request fails on the unknown name, and the count stays 2. Sex, named before the
    // unknown name, is not kept.
    EXPECT_THROW(Episodes().BuildFrequencies("Sex;NoSuchField"), EDatabaseError);
    EXPECT_EQ(Episodes().GetCount(), 2);
}

TEST_F(FrequenciesTest, CancellingFreesEveryTableOfTheRecordType) {
    Episodes().BuildFrequencies("Sex");
    // With the cancel flag set, the next request for every field frees every table it had,
    // including Sex.
    ProgressStatus.Cancelled = true;
    Episodes().BuildFrequencies("");
    EXPECT_EQ(Episodes().GetCount(), 0);
    // While cancelled, even a single-field request throws instead of building.
    EXPECT_THROW(Episodes().GetFieldStatistics("LinkID"), ESummaryError);
    ProgressStatus.Cancelled = false;
    // Once the flag is cleared, LinkID is built from scratch with its five distinct values.
    EXPECT_EQ(Counts(Episodes().GetFieldStatistics("LinkID")).size(), 5u); // the next request starts again
    // No dataset cursor is left open after the cancelled and the rebuilt requests.
    EXPECT_EQ(ProgressStatus.CursorDepth(), 0);
}

} // namespace
