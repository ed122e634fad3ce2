// Tests of the errors dataset and the validated file: columns and additional columns, rows written and read
// back with their computed columns, sorting, filtering, re-numbered record types, ownership and the findings
// by line.
#include "validation/unitErrorsDataset.h"
#include "validation/unitFindingsByLine.h"
#include "validation/unitValidatedDataFile.h"

#include "foundation/unitMemTable.h"
#include "rawdata/unitFileAccessPool.h"
#include "test_validatelog_support.h"

#include <gtest/gtest.h>

using namespace vlog;

namespace {

// Fixture for the errors-dataset tests; its helpers write rows through the dataset's row calls and
// read columns at the table's cursor, using the Collection the base fixture supplies.
class ErrorsDatasetTest : public TVlogTest {
protected:
    //! The row number of Code in the collection's error-code table.
    int Row(const char* Code) const {
        // A fresh list is built over the collection's error-code table on each call; as the
        // code-list test shows, Find numbers codes from 1 in stored order, ignores case and gives
        // -1 for an unknown code.
        TErrorCodeList Codes(Collection.ErrorCodes.get());
        return Codes.Find(Code);
    }
    //! Writes one row; FieldIndex -2 leaves FieldNameIndex empty.
    static void Write(TErrorsDataset& Errors, int RecordIndex, int LineNo, int FieldIndex, int CodeRow,
                      const std::string& Value) {
        // BeginRow opens a row, the setters fill it and PostRow stores it. Passing -1 for CodeRow
        // stores ErrorCodeIndex -1, which the computed columns read as a row with no code.
        Errors.BeginRow();
        Errors.SetRowRecordNameIndex(RecordIndex);
        Errors.SetRowLineNo(LineNo);
        // Skipping the setter leaves FieldNameIndex null, which differs from a stored -1 (see the
        // checks after the read-back loop).
        if (FieldIndex != -2)
            Errors.SetRowFieldNameIndex(FieldIndex);
        Errors.SetRowErrorCodeIndex(CodeRow);
        Errors.SetRowDataValue(Value);
        Errors.PostRow();
    }
    // Reads the row under the table's current cursor, so callers position the cursor first.
    static std::string Text(TErrorsDataset& Errors, const char* Column) {
        return Errors.Table().FieldByName(Column).AsString();
    }
    // Walks the table from First to Eof and leaves the cursor at the end; the order and count
    // follow whatever index and filter are current.
    std::vector<int> LineOrder(TErrorsDataset& Errors) {
        std::vector<int> Lines;
        TMemTable& Table = Errors.Table();
        for (Table.First(); !Table.Eof(); Table.Next())
            Lines.push_back(Table.FieldByName("LineNo").AsInteger());
        return Lines;
    }
};

} // namespace

// The errors table holds twelve fixed columns followed by one column per usable additional error
// field.
TEST_F(ErrorsDatasetTest, ColumnsInOrderWithWidthsAndVisibility) {
    TErrorsDataset Errors(Collection, nullptr);
    const TMemTable& Table = Errors.Table();
    struct {
        const char* Name;
        TFieldType Type;
        int Size;
        bool Calculated;
        bool Visible;
    } const Expected[] = {
        {"RecordName", ftString, 14, true, true}, // "Episode Record"
        {"RecordNameIndex", ftSmallint, 0, false, false},
        {"LineNo", ftInteger, 0, false, true},
        {"FieldName", ftString, 11, true, true}, // "RecordCount"
        {"FieldNameIndex", ftSmallint, 0, false, false},
        {"Action", ftString, 20, true, true},
        {"ActionEnum", ftInteger, 0, true, false},
        {"ActionPriority", ftInteger, 0, true, false},
        {"ErrorCode", ftString, 10, true, true},
        {"ErrorCodeIndex", ftSmallint, 0, false, false},
        {"Description", ftString, 40, true, true},
        {"DataValue", ftString, 20, false, true},
        // AdditionalErrorFields: Sex,"Episode Record.Postcode",Ghost.Field,Missing,Episode Record.LinkID
        {"Sex", ftString, 3, false, true}, // the widest Sex of any record type
        {"Postcode", ftString, 4, false, true},
    };
    // 14 = 12 fixed columns + Sex + Postcode.
    ASSERT_EQ(Table.FieldCount(), static_cast<int>(std::size(Expected)));
    for (int i = 0; i < Table.FieldCount(); ++i) {
        SCOPED_TRACE(Expected[i].Name);
        const TField& Field = Table.Fields(i);
        EXPECT_EQ(Field.FieldName(), Expected[i].Name);
        EXPECT_EQ(Field.DataType(), Expected[i].Type);
        // Size is compared only for string columns; the Size entries for the other types are
        // unused.
        if (Expected[i].Type == ftString) {
            EXPECT_EQ(Field.Size(), Expected[i].Size);
        }
        EXPECT_EQ(Field.IsCalculated(), Expected[i].Calculated);
        EXPECT_EQ(Field.Visible(), Expected[i].Visible);
    }
    // The Description column shows 30 characters wide although it holds 40.
    EXPECT_EQ(Table.FieldByName("Description").DisplayWidth(), 30);
    // Only two of the five additional names become columns.
    ASSERT_EQ(Errors.AdditionalColumns().size(), 2u);
    // "Ghost.Field" and the unquoted "Episode Record.LinkID" (which splits at the blank into "Episode" and
    // "Record.LinkID") name no record type: skipped and reported. "Missing" and "Episode" are fields of no
    // record type: no column and nothing to report.
    EXPECT_TRUE(Banked("One or more additional error fields of the data collection could not be shown."));
}

// Each written row is checked against the computed columns, once with the errors kept in memory
// and once on disk.
TEST_F(ErrorsDatasetTest, RowsReadBackWithComputedColumnsInMemoryAndOnDisk) {
    const auto Raw = BuildRawData(cValidateLogFixtures / "VLOG" / "VLOG.txt");
    ASSERT_EQ(Raw->Datasets().GetCount(), 3); // Episode Record, Diagnosis, Trailer
    for (const bool OnDisk : {false, true}) {
        SCOPED_TRACE(OnDisk ? "on disk" : "in memory");
        // The option is read when the dataset is constructed, so it is set before each
        // construction.
        PerformanceOptions().SetErrorsOnDisk(OnDisk);
        TErrorsDataset Errors(Collection, Raw.get());
        // Computed columns are switched off while writing and back on before reading, so the
        // values are worked out on read.
        Errors.SetCalcFieldsEnabled(false);
        Write(Errors, 0, 1, 3, Row("E01"), "2000");
        // The lowercase "w01" finds the code W01. FieldIndex -1 gives an empty FieldName.
        Write(Errors, 1, 2, -1, Row("w01"), "Multiple");
        Write(Errors, 1, 3, -2, Row("E04"), "");
        // No code row: ErrorCode, Action and Description come out empty and ActionEnum null. The
        // 25-character value is cut to the DataValue width of 20, giving "0123456789ABCDEFGHIJ".
        Write(Errors, 0, 4, 1, -1, "0123456789ABCDEFGHIJKLMNO");
        // Record index 2 is the Trailer, and its field 1 reads as "RecordCount".
        Write(Errors, 2, 8, 1, Row("Vdx1"), "000008");
        Errors.SetCalcFieldsEnabled(true);

        struct {
            int LineNo;
            const char* RecordName;
            const char* FieldName;
            const char* ErrorCode;
            const char* Action;
            int ActionEnum;
            int ActionPriority;
            const char* Description;
            const char* DataValue;
        } const Expected[] = {
            {1, "Episode Record", "Postcode", "E01", "Reject", vaReject, 1, "Link not found", "2000"},
            {2, "Diagnosis", "", "W01", "NonCritical", vaNonCritical, 3, "Warning only", "Multiple"},
            {3, "Diagnosis", "", "E04", "RejectByAssociation", vaRejectByAssociation, 2,
             "Rejected with its episode", ""},
            {4, "Episode Record", "LinkID", "", "", -1, -1, "", "0123456789ABCDEFGHIJ"},
            {8, "Trailer", "RecordCount", "Vdx1", "Identify", vaIdentify, 3, "Mandatory field is blank",
             "000008"},
        };
        TMemTable& Table = Errors.Table();
        // Rows come back in the order written, one per Write call.
        ASSERT_EQ(Table.RecordCount(), static_cast<int>(std::size(Expected)));
        Table.First();
        for (const auto& Row : Expected) {
            SCOPED_TRACE(Row.LineNo);
            EXPECT_EQ(Table.FieldByName("LineNo").AsInteger(), Row.LineNo);
            EXPECT_EQ(Text(Errors, "RecordName"), Row.RecordName);
            EXPECT_EQ(Text(Errors, "FieldName"), Row.FieldName);
            EXPECT_EQ(Text(Errors, "ErrorCode"), Row.ErrorCode);
            EXPECT_EQ(Text(Errors, "Action"), Row.Action);
            EXPECT_EQ(Text(Errors, "Description"), Row.Description);
            EXPECT_EQ(Text(Errors, "DataValue"), Row.DataValue);
            // A row without a code keeps its stored ErrorCodeIndex of -1, and ActionEnum stays
            // null.
            if (Row.ActionEnum < 0) {
                EXPECT_TRUE(Table.FieldByName("ActionEnum").IsNull());
                EXPECT_EQ(Table.FieldByName("ErrorCodeIndex").AsInteger(), -1);
            } else {
                EXPECT_EQ(Table.FieldByName("ActionEnum").AsInteger(), Row.ActionEnum);
                EXPECT_EQ(Table.FieldByName("ActionPriority").AsInteger(), Row.ActionPriority);
            }
            Table.Next();
        }
        // A finding without a current field keeps -1; a reject row keeps no field position at all.
        Table.First();
        Table.Next();
        EXPECT_EQ(Table.FieldByName("FieldNameIndex").AsInteger(), -1);
        Table.Next();
        EXPECT_TRUE(Table.FieldByName("FieldNameIndex").IsNull());
    }
}

// ReadViewRow and ViewRowValue must give, for each view position, the same values the cursor shows
// there, including computed ones, without moving the cursor.
TEST_F(ErrorsDatasetTest, RowReadByPositionMatchesTheCursorWithoutMovingIt) {
    const auto Raw = BuildRawData(cValidateLogFixtures / "VLOG" / "VLOG.txt");
    for (const bool OnDisk : {false, true}) {
        SCOPED_TRACE(OnDisk ? "on disk" : "in memory");
        PerformanceOptions().SetErrorsOnDisk(OnDisk);
        TErrorsDataset Errors(Collection, Raw.get());
        Write(Errors, 0, 9, 3, Row("E01"), "2000");
        Write(Errors, 1, 2, -1, Row("w01"), "Multiple");
        Write(Errors, 1, 3, -2, Row("E04"), "");
        Write(Errors, 0, 4, 1, -1, "x");
        // Record index 7 names no dataset of the raw data, yet the row is still written and read.
        Write(Errors, 7, 1, 1, Row("Vdx1"), "000008"); // a record type the raw data lacks
        // After sorting, the view order is by line number: 1, 2, 3, 4, 9.
        Errors.SortByLineNo();
        TMemTable& Table = Errors.Table();
        // The cursor is placed mid-table so that any movement caused by the reads shows up as a
        // changed bookmark.
        Table.SetRecNo(3);
        const TBookmark Before = Table.GetBookmark();

        ASSERT_EQ(Errors.ViewRowCount(), 5u);
        std::vector<std::vector<Variant>> ByPosition(5);
        for (std::size_t i = 0; i < 5; ++i)
            Errors.ReadViewRow(i, ByPosition[i]);
        EXPECT_EQ(Table.GetBookmark(), Before);

        std::size_t Pos = 0;
        for (Table.First(); !Table.Eof(); Table.Next(), ++Pos) {
            SCOPED_TRACE(Pos);
            for (int f = 0; f < Table.FieldCount(); ++f) {
                const TField& Field = Table.Fields(f);
                SCOPED_TRACE(Field.FieldName());
                // Identical compares nulls and types as well as values, so a null column must read
                // as null both ways.
                EXPECT_TRUE(ByPosition[Pos][static_cast<std::size_t>(f)].Identical(Field.Value()))
                    << ByPosition[Pos][static_cast<std::size_t>(f)].DebugText() << " vs "
                    << Field.Value().DebugText();
                EXPECT_TRUE(Errors.ViewRowValue(Pos, f).Identical(Field.Value()));
            }
        }
        EXPECT_EQ(Pos, 5u);
        EXPECT_EQ(Errors.ViewRowValue(0, Table.FieldByName("LineNo").Index()).AsInteger(), 1);
        EXPECT_EQ(Errors.ViewRowValue(4, Table.FieldByName("RecordName").Index()).AsString(),
                  "Episode Record");
    }
}

// Computed columns are filled only while enabled, and CalcErrorFields computes them for any
// dataset that has the index columns.
TEST_F(ErrorsDatasetTest, ComputedColumnsOnlyWhileEnabledAndForCopies) {
    const auto Raw = BuildRawData(cValidateLogFixtures / "VLOG" / "VLOG.txt");
    TErrorsDataset Errors(Collection, Raw.get());
    Errors.SetCalcFieldsEnabled(false);
    Write(Errors, 1, 5, 2, Row("E04"), "A0001");
    Errors.Table().First();
    // With computing off, the computed columns of a stored row read as null.
    EXPECT_TRUE(Errors.Table().FieldByName("ErrorCode").IsNull());
    EXPECT_TRUE(Errors.Table().FieldByName("RecordName").IsNull());

    // A report's copy of the errors table computes the same columns through the errors dataset.
    TMemTable Copy;
    // The copy holds only the three index columns as data; the calculated ones are filled through
    // OnCalcFields.
    Copy.FieldDefs().Add("RecordNameIndex", ftSmallint);
    Copy.FieldDefs().Add("FieldNameIndex", ftSmallint);
    Copy.FieldDefs().Add("ErrorCodeIndex", ftSmallint);
    for (const char* Name : {"RecordName", "FieldName", "ErrorCode", "Action"}) {
        TFieldDef Def;
        Def.Name = Name;
        Def.Size = 30;
        Def.FieldKind = TFieldKind::fkCalculated;
        Copy.FieldDefs().Add(Def);
    }
    TValidatedDataFile File(Collection);
    File.SetRawData(BuildRawData(cValidateLogFixtures / "VLOG" / "VLOG.txt"));
    Copy.OnCalcFields = [&File](TDataset& Dataset) { File.CalcErrorFields(Dataset); };
    Copy.Open();
    // AppendRecord values follow the data columns in FieldDefs order: record 1 (Diagnosis), field
    // 2 (Code) and the E04 row.
    Copy.AppendRecord({Variant(1), Variant(2), Variant(Row("E04"))});
    EXPECT_EQ(Copy.FieldByName("RecordName").AsString(), "Diagnosis");
    EXPECT_EQ(Copy.FieldByName("FieldName").AsString(), "Code");
    EXPECT_EQ(Copy.FieldByName("ErrorCode").AsString(), "E04");
    EXPECT_EQ(Copy.FieldByName("Action").AsString(), "RejectByAssociation");

    // Switching computing back on fills the columns of a row that was stored while it was off.
    Errors.SetCalcFieldsEnabled(true);
    Errors.Table().First();
    EXPECT_EQ(Text(Errors, "ErrorCode"), "E04");
    EXPECT_EQ(Text(Errors, "FieldName"), "Code");
}

// Code numbers follow the table's stored order even while its current index sorts by code.
TEST_F(ErrorsDatasetTest, ErrorCodesNumberedInStoredOrderWhateverTheCurrentIndex) {
    TMemTable* Table = Collection.ErrorCodes.get();
    ASSERT_EQ(Table->IndexName(), "PK"); // codes in code order, which is not the stored order
    TErrorCodeList Codes(Table);
    EXPECT_EQ(Codes.Find("E01"), 1);
    // "RE001" matches no code exactly; a code that only starts with it does not count.
    EXPECT_EQ(Codes.Find("re001m"), 6); // ignoring case; "RE001M1" is row 5
    EXPECT_EQ(Codes.Find("RE001"), -1);
    ASSERT_NE(Codes.Item(7), nullptr);
    EXPECT_EQ(Codes.Item(7)->Code, "W01");
    EXPECT_EQ(Codes.Item(8)->Code, "Vdx1"); // the built-in codes follow the collection's own
    // Numbering starts at 1, so 0 and Count()+1 both fall outside and give null.
    EXPECT_EQ(Codes.Item(0), nullptr);
    EXPECT_EQ(Codes.Item(Codes.Count() + 1), nullptr);
    // Building the list leaves the table's current index unchanged.
    EXPECT_EQ(Table->IndexName(), "PK");
}

TEST_F(ErrorsDatasetTest, SortByLineNoLeavesLaterRowsOutOfTheOrder) {
    TErrorsDataset Errors(Collection, nullptr);
    for (const int LineNo : {5, 2, 9, 2})
        Write(Errors, 0, LineNo, 0, 1, "");
    Errors.SortByLineNo();
    // SortByLineNo makes "SortIndex" the table's current index.
    EXPECT_EQ(Errors.Table().IndexName(), "SortIndex");
    EXPECT_EQ(LineOrder(Errors), (std::vector<int>{2, 2, 5, 9}));
    // A row posted after the sort does not appear in the sorted view; LineOrder still yields four
    // lines.
    Write(Errors, 0, 1, 0, 1, "");
    EXPECT_EQ(LineOrder(Errors), (std::vector<int>{2, 2, 5, 9}));
    // Sorting again takes every row in.
    Errors.SortByLineNo();
    EXPECT_EQ(LineOrder(Errors), (std::vector<int>{1, 2, 2, 5, 9}));
}

TEST_F(ErrorsDatasetTest, FilterByIndexesAndRenumberedRecordTypes) {
    TErrorsDataset Errors(Collection, nullptr);
    Write(Errors, 0, 1, 0, 1, "");
    Write(Errors, 1, 2, 0, 1, "");
    Write(Errors, 1, 3, 0, 2, "");
    Write(Errors, 2, 4, 0, 1, "");

    Errors.SetFilter("ErrorCodeIndex=1 and RecordNameIndex=1");
    EXPECT_EQ(LineOrder(Errors), (std::vector<int>{2}));
    Errors.SetFilter("");
    EXPECT_EQ(LineOrder(Errors).size(), 4u);
    // A filter naming an unknown column throws EDatabaseError.
    EXPECT_THROW(Errors.SetFilter("NoSuchColumn=1"), EDatabaseError);

    // Record types numbered by the collection (0, 1, 2) become dataset positions (the first has no records).
    Errors.TranslateRecordNameIndexes({-1, 0, 1});
    Errors.SetFilter("RecordNameIndex=0");
    EXPECT_EQ(LineOrder(Errors), (std::vector<int>{2, 3}));
    Errors.SetFilter("RecordNameIndex=-1");
    EXPECT_EQ(LineOrder(Errors), (std::vector<int>{1}));
}

// The validated file owns its errors dataset and raw data, and releases the pooled data file once
// it is destroyed.
TEST_F(ErrorsDatasetTest, ValidatedFileOwnsItsPartsAndLetsTheDataFileGo) {
    const std::string DataFile = (cValidateLogFixtures / "VLOG" / "VLOG.txt").string();
    TTextFileHandle Held;
    {
        TValidatedDataFile File(Collection);
        EXPECT_FALSE(File.Validated || File.Accepted || File.CriticalLimitReached);
        EXPECT_EQ(File.FileNames.Count(), 0);
        EXPECT_FALSE(File.HasErrors());
        // GetErrors returns the same object each time; it has no raw data until SetRawData.
        TErrorsDataset& Errors = File.GetErrors();
        EXPECT_EQ(&File.GetErrors(), &Errors);
        EXPECT_EQ(Errors.RawData(), nullptr);

        File.FileNames.Add(DataFile);
        File.SetRawData(BuildRawData(DataFile));
        // SetRawData also hands the raw data to the errors dataset.
        EXPECT_EQ(Errors.RawData(), File.RawData());
        Held = FileAccessPool.GetFile(DataFile);
        ASSERT_TRUE(Held);
        EXPECT_GE(FileAccessPool.UserCount(DataFile), 2); // the datasets and this test
        File.SetRawData(BuildRawData(DataFile));          // the earlier raw data is freed here
        // Rows written after the swap compute their names from the new raw data (record 1 gives
        // Diagnosis).
        Write(Errors, 1, 2, 1, 1, "");
        Errors.Table().First();
        EXPECT_EQ(Text(Errors, "RecordName"), "Diagnosis");
    }
    // Once File is gone, the pool counts no users, although Held still holds a handle.
    EXPECT_EQ(FileAccessPool.UserCount(DataFile), 0);
    EXPECT_TRUE(Held); // a holder keeps its reader
}

// The per-line index groups each line's rows in stored order and exposes each row's record, field
// and action.
TEST_F(ErrorsDatasetTest, FindingsByLineHoldEachLinesRowsInStoredOrderWithTheirFacts) {
    TValidatedDataFile File(Collection);
    TErrorsDataset& Errors = File.GetErrors();
    Write(Errors, 0, 7, 3, Row("E01"), "a");
    Write(Errors, 1, 2, -2, Row("w01"), "b");
    Write(Errors, 0, 7, -2, Row("E04"), "c");
    Write(Errors, 1, 2, 1, Row("Vdx1"), "d");
    Write(Errors, 0, 9, 0, -1, "");
    // With a predicate that returns false, Build gives no index, and the file holds none until
    // FindingsByLineOf is called.
    EXPECT_EQ(TFindingsByLine::Build(Errors, [](int) { return false; }), nullptr);
    EXPECT_EQ(File.FindingsByLine(), nullptr);

    TFindingsByLine* Index = FindingsByLineOf(File);
    ASSERT_NE(Index, nullptr);
    // A second call returns the same index rather than building a new one.
    EXPECT_EQ(FindingsByLineOf(File), Index); // built once per file
    struct TFact {
        int Record;
        int Field;
        TValidateAction Action;
        bool operator==(const TFact&) const = default;
    };
    auto Facts = [Index](int LineNo) {
        std::vector<TFact> Result;
        for (const TFindingRef& Ref : Index->Line(LineNo)) {
            EXPECT_EQ(Ref.LineNo, LineNo);
            const TFindingFacts Facts = Index->Facts(Ref.Row);
            Result.push_back({Facts.RecordIndex, Facts.FieldIndex, Facts.Action});
        }
        return Result;
    };
    EXPECT_EQ(Facts(2), (std::vector<TFact>{{1, -1, vaNonCritical}, {1, 1, vaIdentify}}));
    EXPECT_EQ(Facts(7), (std::vector<TFact>{{0, 3, vaReject}, {0, -1, vaRejectByAssociation}}));
    // A row with no code (code row -1) gives vaNoAction.
    EXPECT_EQ(Facts(9), (std::vector<TFact>{{0, 0, vaNoAction}}));
    // Lines with no rows, inside the range (5) or past the last (10), give empty lists.
    EXPECT_TRUE(Facts(5).empty());
    EXPECT_TRUE(Facts(10).empty());
    EXPECT_EQ(Index->Entries().size(), 5u);
    EXPECT_TRUE(IsErrorAction(vaCritical) && IsWarningAction(vaInternal) && !IsErrorAction(vaGood) &&
                !IsWarningAction(vaNoAction));
}
