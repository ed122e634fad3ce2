// Tests of the row sources: memory tables in their current or a chosen order, raw datasets and the errors
// dataset read by row number without moving a cursor; columns found by name ignoring case.
#include "reportlayer/unitRowSource.h"

#include "foundation/unitMemTable.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "ui/ui_test_support.h"
#include "validation/unitErrorsDataset.h"

#include <gtest/gtest.h>

namespace {

//! A table of (Name, Count, Calc) with a caption on Count and a calculated column.
std::unique_ptr<TMemTable> MakeTable() {
    // Rows are appended as b, a, c with counts 2, 7, 2; the tie on 2 lets the tests see that sorts
    // keep stored order for equal keys.
    auto Table = std::make_unique<TMemTable>();
    Table->FieldDefs().Add("Name", ftString, 10);
    TFieldDef Count;
    Count.Name = "Count";
    Count.DataType = ftInteger;
    // The caption differs from the field name, so the tests can tell whether a lookup goes by name
    // or by caption.
    Count.DisplayLabel = "Error Count";
    Table->FieldDefs().Add(Count);
    TFieldDef Calc;
    Calc.Name = "Calc";
    Calc.DataType = ftString;
    Calc.Size = 5;
    // A calculated, hidden column: the source still lists it, but reads it as null.
    Calc.FieldKind = TFieldKind::fkCalculated;
    Calc.Visible = false;
    Table->FieldDefs().Add(Calc);
    Table->Open();
    for (const auto& [Name, Count] : std::vector<std::pair<const char*, int>>{{"b", 2}, {"a", 7}, {"c", 2}}) {
        Table->Append();
        Table->FieldByName("Name").SetAsString(Name);
        Table->FieldByName("Count").SetAsInteger(Count);
        Table->Post();
    }
    return Table;
}

// Reads one column of every row by row index through Text, in the order the source gives.
std::vector<std::string> Column(TRowSource& Source, int Column) {
    std::vector<std::string> Values;
    for (std::size_t i = 0; i < Source.RowCount(); ++i)
        Values.push_back(Source.Text(i, Column));
    return Values;
}

using Texts = std::vector<std::string>;

} // namespace

TEST(RowSource, MemoryTableColumnsAndCurrentOrderFollowTheOwnersIndex) {
    auto Table = MakeTable();
    TMemTableRowSource Source(*Table);
    ASSERT_EQ(Source.ColumnCount(), 3);
    EXPECT_EQ(Source.Column(0).Caption, "Name");
    EXPECT_EQ(Source.Column(1).Caption, "Error Count");
    EXPECT_EQ(Source.Column(1).DataType, ftInteger);
    EXPECT_EQ(Source.Column(0).Size, 10);
    EXPECT_FALSE(Source.Column(2).Visible);

    // Without an index the rows come in stored order.
    EXPECT_EQ(Column(Source, 0), (Texts{"b", "a", "c"}));
    // Switching the table's index after the source was built changes what the same source reads,
    // so it follows the table's current order rather than a copy made at construction.
    Table->AddIndex("ByName", "Name");
    Table->SetIndexName("ByName");
    EXPECT_EQ(Column(Source, 0), (Texts{"a", "b", "c"}));
    EXPECT_TRUE(Source.Value(0, 1).IsInteger());
    // Row 0 is now "a", whose Count is 7.
    EXPECT_EQ(Source.Value(0, 1).AsInteger(), 7);
    EXPECT_TRUE(Source.Value(0, 2).IsNull()); // calculated columns are not computed here

    std::vector<Variant> Row;
    // ReadRow gives one Variant per column, the calculated one included.
    Source.ReadRow(2, Row);
    ASSERT_EQ(Row.size(), 3u);
    EXPECT_EQ(Row[0].AsString(), "c");
    EXPECT_EQ(Row[1].AsInteger(), 2);
}

TEST(RowSource, ChosenOrderLeavesTheTableAlone) {
    auto Table = MakeTable();
    // The cursor is moved to a known record first, so the test can check that building sources in
    // a chosen order does not move it.
    Table->SetRecNo(2);
    const TBookmark Before = Table->GetBookmark();
    struct {
        const char* Order;
        Texts Names;
    } const Cases[] = {
        {"Count;Name", {"b", "c", "a"}},
        {"Count:D;Name:D", {"a", "c", "b"}},
        {"count", {"b", "c", "a"}}, // ties keep stored order; names ignore case
        {"", {"b", "a", "c"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Order);
        TMemTableRowSource Source(*Table, Case.Order);
        EXPECT_EQ(Column(Source, 0), Case.Names);
    }
    // The table's index and cursor are unchanged afterwards, so the chosen order is built apart
    // from the table.
    EXPECT_EQ(Table->IndexName(), "");
    EXPECT_EQ(Table->GetBookmark(), Before);
    // An order naming no column throws.
    EXPECT_THROW(TMemTableRowSource(*Table, "Nope"), EDatabaseError);
}

TEST(RowSource, ColumnsByNameIgnoreCaseAndAMissingColumnReadsEmpty) {
    auto Table = MakeTable();
    TMemTableRowSource Source(*Table);
    EXPECT_EQ(Source.FindColumn("COUNT"), 1);
    EXPECT_EQ(Source.FindColumn("count"), 1);
    EXPECT_EQ(Source.FindColumn("Missing"), -1);
    // Row 1 in stored order is "a".
    EXPECT_EQ(Source.ValueByName(1, "name").AsString(), "a");
    // "ErrorCount" matches neither the field name nor the caption, and a missing column reads as
    // an empty string, not as null.
    const Variant Missing = Source.ValueByName(1, "ErrorCount");
    EXPECT_TRUE(Missing.IsString());
    EXPECT_EQ(Missing.AsString(), "");
}

TEST(RowSource, ValueTextsAndComparisons) {
    // Null reads as an empty text, and string bytes come back unchanged.
    EXPECT_EQ(TRowSource::RowValueText(Variant::Null()), "");
    EXPECT_EQ(TRowSource::RowValueText(Variant(42)), "42");
    EXPECT_EQ(TRowSource::RowValueText(Variant(std::string("\xE9 x"))), "\xE9 x");
    // Null sorts before every other value, even the empty string.
    EXPECT_LT(CompareRowValues(Variant::Null(), Variant("")), 0);
    EXPECT_LT(CompareRowValues(Variant::Null(), Variant("a")), 0);
    // Integers of different widths are still compared by value.
    EXPECT_LT(CompareRowValues(Variant(9), Variant(10)), 0); // numbers by value, not as texts
    EXPECT_LT(CompareRowValues(Variant(9), Variant(std::int64_t{10})), 0);
    // Texts compare by byte, so lowercase "b" (0x62) sorts after "B" (0x42).
    EXPECT_GT(CompareRowValues(Variant("b"), Variant("B")), 0); // texts by bytes
    EXPECT_EQ(CompareRowValues(Variant(2.5), Variant(2.5)), 0);
    EXPECT_TRUE(IsIntegerFieldType(ftSmallint));
    EXPECT_TRUE(IsIntegerFieldType(ftLargeint));
    EXPECT_FALSE(IsIntegerFieldType(ftFloat));
    EXPECT_FALSE(IsIntegerFieldType(ftString));
}

TEST(RowSource, RawDatasetRowsMatchTheCursorWhichStaysPut) {
    TValidatedDataFile& File = uitest::Sample().File();
    TRawDataset* Episodes = File.RawData()->Datasets().FindByName("Episode Record");
    ASSERT_NE(Episodes, nullptr);
    // The cursor is set on a known record so the test can check that reading rows by number leaves
    // it there.
    Episodes->SetRecNo(2);
    const TBookmark Before = Episodes->GetBookmark();
    TRawDatasetRowSource Source(*Episodes);
    ASSERT_EQ(Source.ColumnCount(), Episodes->FieldCount());
    EXPECT_GE(Source.FindColumn("lineno"), 0);
    std::vector<std::vector<Variant>> Rows(Source.RowCount());
    for (std::size_t i = 0; i < Rows.size(); ++i)
        Source.ReadRow(i, Rows[i]);
    EXPECT_EQ(Episodes->GetBookmark(), Before);

    ASSERT_EQ(static_cast<int>(Rows.size()), Episodes->RecordCount());
    std::size_t i = 0;
    // The cursor is walked from the first record and each field compared with Identical, which
    // checks type as well as value, so row i of the source is record i of the dataset.
    for (Episodes->First(); !Episodes->Eof(); Episodes->Next(), ++i)
        for (int f = 0; f < Episodes->FieldCount(); ++f)
            EXPECT_TRUE(Rows[i][static_cast<std::size_t>(f)].Identical(Episodes->Fields(f).Value()))
                << i << " " << Episodes->Fields(f).FieldName();
    // The cursor is put back because the sample file is shared with other tests.
    Episodes->GotoBookmark(Before);
}

TEST(RowSource, ErrorsInLineOrderWithReadableColumns) {
    TValidatedDataFile& File = uitest::Sample().File();
    TErrorsDataset& Errors = File.GetErrors();
    TErrorsRowSource Source(Errors);
    TMemTable& Table = Errors.Table();
    ASSERT_GT(Source.RowCount(), 0u);
    EXPECT_EQ(static_cast<int>(Source.RowCount()), Table.RecordCount());
    // Columns are found ignoring case.
    const int LineNo = Source.FindColumn("LINENO");
    const int RecordName = Source.FindColumn("recordname");
    const int Index = Source.FindColumn("RecordNameIndex");
    ASSERT_GE(LineNo, 0);
    ASSERT_GE(RecordName, 0);
    // The index column is listed but hidden.
    EXPECT_FALSE(Source.Column(Index).Visible);
    // Line numbers must never fall, so the rows come in line order; starting at 0 assumes no line
    // number is negative.
    int Previous = 0;
    for (std::size_t i = 0; i < Source.RowCount(); ++i) {
        const int Line = Source.Value(i, LineNo).AsInteger();
        EXPECT_LE(Previous, Line);
        Previous = Line;
        // Each row's record name reads as a non-empty text.
        EXPECT_FALSE(Source.Text(i, RecordName).empty()) << i;
    }
    std::size_t i = 0;
    // The source's rows must match the table's own order from First to Eof, field by field, read
    // as text.
    for (Table.First(); !Table.Eof(); Table.Next(), ++i)
        for (int f = 0; f < Table.FieldCount(); ++f)
            EXPECT_EQ(Source.Text(i, f), Table.Fields(f).AsString())
                << i << " " << Table.Fields(f).FieldName();
}
