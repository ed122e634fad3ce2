// Index tables: one engine over rows in memory or in a private file, the line-index layout and the builders.
#include "foundation/unitFixedRowStore.h"
#include "foundation/unitTempFileManager.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataIndexBuilderValdrix.h"
#include "rawdata_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

std::string Column(TMemTable& T, const char* Field) {
    std::string Out;
    for (T.First(); !T.Eof(); T.Next())
        Out += (Out.empty() ? "" : ",") + T.FieldByName(Field).AsString();
    return Out;
}

class WorkTable : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<TMemTable> Make() { return DatasetUtils::CreateWorkTable(GetParam()); }
};

TEST_P(WorkTable, LineIndexLayoutKeepsPositionsBeyondFourGigabytesAndLongLines) {
    auto T = DatasetUtils::CreateLineIndexTable(false, GetParam());
    ASSERT_EQ(T->FieldCount(), 3);
    EXPECT_EQ(T->Fields(0).FieldName(), "FilePos");
    EXPECT_EQ(T->Fields(1).FieldName(), "LineNo");
    EXPECT_EQ(T->Fields(2).FieldName(), "LineSize");
    EXPECT_EQ(DatasetUtils::GetLineIndexFields(false), "FilePos;LineNo");
    EXPECT_EQ(DatasetUtils::GetLineIndexFields(true), "FilePos;LineNo;HierarchyIndex");
    const double Far = 6.0 * 1024 * 1024 * 1024 + 17;
    T->AppendRecord({Far, 1, 70000}); // a line of 70,000 characters keeps its length
    T->First();
    EXPECT_EQ(T->FieldByName("FilePos").AsFloat(), Far);
    EXPECT_EQ(T->FieldByName("LineSize").AsInteger(), 70000);
}

TEST_P(WorkTable, ManyRowsIndexedWithEqualKeysInStoredOrderAndChangedInPlace) {
    // Enough rows to leave the write buffer and the page cache of a disk table many times over.
    auto T = Make();
    T->SetKeepDuplicateKeys(true);
    T->FieldDefs().Add("Key", ftString, 6);
    T->FieldDefs().Add("Seq", ftInteger);
    T->Open();
    const int N = 120000;
    for (int I = 0; I < N; ++I)
        T->AppendRecord({std::to_string(I % 1000), I});
    T->AddIndex("PK", "Key", {ixPrimary, ixUnique}); // duplicate keys are kept, never refused
    T->SetIndexName("PK");
    ASSERT_EQ(T->RecordCount(), N);
    ASSERT_TRUE(T->FindKey({"123"}));
    std::vector<int> Seqs;
    for (int K = 0; K < 3; ++K, T->Next())
        Seqs.push_back(T->FieldByName("Seq").AsInteger());
    EXPECT_EQ(Seqs, (std::vector<int>{123, 1123, 2123}));
    // A row far behind the buffer changes in place and is read back changed.
    T->SetIndexName("");
    T->SetRecNo(5);
    T->Edit();
    T->FieldByName("Seq").SetValue(-5);
    T->Post();
    T->SetRecNo(N - 1);
    T->SetRecNo(5);
    EXPECT_EQ(T->FieldByName("Seq").AsInteger(), -5);
    EXPECT_EQ(T->FieldByName("Key").AsString(), "4");
}

TEST_P(WorkTable, RangesAndKeySearchOnAPrefixOfTheIndex) {
    auto T = Make();
    T->FieldDefs().Add("A", ftString, 3);
    T->FieldDefs().Add("B", ftString, 3);
    T->FieldDefs().Add("N", ftInteger);
    T->Open();
    for (const char* A : {"x", "y", "x", "z", "y"})
        for (const char* B : {"2", "1"})
            T->AppendRecord({A, B, static_cast<int>(T->StoredRowCount())});
    DatasetUtils::AddIndex(T.get(), "AB", "A;B", {});
    DatasetUtils::SetIndexName(T.get(), "AB");
    DatasetUtils::SetRange(T.get(), {"y"}, {"y"});
    EXPECT_EQ(Column(*T, "N"), "3,9,2,8");
    DatasetUtils::CancelRange(T.get());
    EXPECT_TRUE(DatasetUtils::FindKey(T.get(), {"z", "1"}));
    EXPECT_EQ(T->FieldByName("N").AsInteger(), 7);
    EXPECT_FALSE(DatasetUtils::FindKey(T.get(), {"w"}));
}

TEST_P(WorkTable, EmptyTextIsNotNullAndNullSortsFirst) {
    auto T = Make();
    T->FieldDefs().Add("S", ftString, 4);
    T->Open();
    T->AppendRecord({"b"});
    T->AppendRecord({Variant::Null()});
    T->AppendRecord({""});
    T->AddIndex("S", "S");
    T->SetIndexName("S");
    T->First();
    EXPECT_TRUE(T->FieldByName("S").IsNull());
    T->Next();
    EXPECT_FALSE(T->FieldByName("S").IsNull());
    EXPECT_EQ(T->FieldByName("S").AsString(), "");
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, WorkTable, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Disk" : "Memory"; });

TEST(DiskTable, ItsFileIsGoneFromTheTemporaryFolderAtOnce) {
    auto Count = [] {
        int N = 0;
        for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(TempFileManager().Folder()))
            ++N;
        return N;
    };
    auto T = DatasetUtils::CreateLineIndexTable(false, true);
    int Before = Count();
    auto U = DatasetUtils::CreateLineIndexTable(false, true);
    U->AppendRecord({0.0, 1, 1});
    EXPECT_EQ(Count(), Before);
}

TEST(DiskTable, RowsReadWhileAppendingGiveTheirValuesAfterLaterFlushes) {
    // A row read from the file caches its page; when that page ended inside the unwritten rows, the rows
    // written to it by a later flush must still be read as they are (an errors table is read while it grows).
    auto T = DatasetUtils::CreateTempTable();
    T->FieldDefs().Add("Seq", ftInteger);
    T->Open();
    const auto BufferRows = static_cast<int>(TDiskRowStore::WriteBufferBytes / T->RowLayout()->RowSize());
    auto SeqOfRow = [&](int Row) {
        T->SetRecNo(Row + 1);
        return T->FieldByName("Seq").AsInteger();
    };
    int Appended = 0;
    for (int Flush = 1; Flush <= 4; ++Flush) {
        while (Appended <= Flush * BufferRows)
            T->AppendRecord({Appended++});
        // Every row written so far, the last ones of each flush included.
        for (int Row = 0; Row < Appended; ++Row)
            ASSERT_EQ(SeqOfRow(Row), Row) << "flush " << Flush;
    }
}

// A walk in row order (an index being built, a pass over the records) reads each page once and goes on in the
// page it came from, so that a table that is only walked holds one page; reads out of order still fill the
// cache, and every row reads back as written either way.
TEST(DiskTable, AWalkInRowOrderHoldsOnePageWhileOtherReadsFillTheCache) {
    auto Store = std::make_unique<TDiskRowStore>();
    TDiskRowStore& Disk = *Store;
    TMemTable T(std::move(Store));
    T.FieldDefs().Add("Seq", ftInteger);
    T.FieldDefs().Add("Pad", ftString, 200);
    T.Open();
    const auto RowsPerPage = static_cast<int>(TDiskRowStore::PageBytes / T.RowLayout()->RowSize());
    const int Rows = RowsPerPage * (TDiskRowStore::CachePages + 8);
    for (int Row = 0; Row < Rows; ++Row)
        T.AppendRecord({Row, "p"});
    auto SeqOfRow = [&](int Row) {
        T.SetRecNo(Row + 1);
        return T.FieldByName("Seq").AsInteger();
    };
    for (int Row = 0; Row < Rows; ++Row)
        ASSERT_EQ(SeqOfRow(Row), Row);
    EXPECT_LE(Disk.PagesHeld(), 2);
    for (int Row = Rows - 1; Row >= 0; --Row)
        ASSERT_EQ(SeqOfRow(Row), Row);
    EXPECT_EQ(Disk.PagesHeld(), TDiskRowStore::CachePages);
    for (int Row = 0; Row < Rows; Row += RowsPerPage / 2)
        ASSERT_EQ(SeqOfRow(Row), Row);
}

TEST(DiskTable, MemoFieldsAreHeldInMemoryInstead) {
    auto T = DatasetUtils::CreateTempTable();
    T->FieldDefs().Add("Text", ftMemo);
    T->Open();
    T->AppendRecord({std::string(5000, 'm')});
    T->First();
    EXPECT_EQ(T->FieldByName("Text").AsString().size(), 5000u);
}

TEST(DatasetUtils, CopyDatasetMatchesFieldsByPosition) {
    auto A = DatasetUtils::CreateMemoryTable();
    A->FieldDefs().Add("X", ftInteger);
    A->FieldDefs().Add("Y", ftString, 2);
    A->Open();
    A->AppendRecord({1, "a"});
    A->AppendRecord({2, "b"});
    auto B = DatasetUtils::CreateTempTable();
    B->FieldDefs().Add("P", ftInteger);
    B->FieldDefs().Add("Q", ftString, 2);
    B->Open();
    A->SetRecNo(2);
    DatasetUtils::CopyDataset(B.get(), A.get());
    EXPECT_EQ(Column(*B, "Q"), "a,b");
    EXPECT_EQ(A->RecNo(), 2);
    EXPECT_TRUE(DatasetUtils::AllFieldsExist({"X", "y"}, A.get()));
    EXPECT_FALSE(DatasetUtils::AllFieldsExist({"X", "Z"}, A.get()));
}

// ---- builders ----

TEST(FieldIndexBuilder, TableLayoutsKeysCutAndTrimmedAndDuplicatesKept) {
    auto F = MakeEpisodeFormat();
    TRawRecordSpec& E = F->Specs->GetItem(1);
    TRawRecordSpec& D = E.ChildSpecs->GetItem(0);
    TFieldIndexBuilder Primary(*D.Indexes[0], false, D);
    Primary.OnDisk = true;
    ASSERT_TRUE(Primary.Prepare());
    TFieldIndexBuilder Plain(*E.Indexes[0], false, E);
    Plain.OnDisk = false;
    ASSERT_TRUE(Plain.Prepare());
    std::vector<std::string> Names;
    for (int I = 0; I < Primary.Table()->FieldCount(); ++I)
        Names.push_back(Primary.Table()->Fields(I).FieldName());
    EXPECT_EQ(Names, (std::vector<std::string>{"Key", "FilePos", "LineNo", "LineSize"}));
    Names.clear();
    for (int I = 0; I < Plain.Table()->FieldCount(); ++I)
        Names.push_back(Plain.Table()->Fields(I).FieldName());
    EXPECT_EQ(Names, (std::vector<std::string>{"FilePos", "LineNo", "LineSize", "Key"}));

    Primary.AppendLine(1, 9, "DB2  0001", "", 0);
    Primary.AppendLine(2, 3, "DA1", "", 10);       // the key field ends beyond the line
    Primary.AppendLine(3, 9, "DB2  0002", "", 20); // a duplicate primary key
    Primary.AppendLine(4, 1, "D", "", 30);         // no characters of the key at all
    auto Table = Primary.TakeTable();
    ASSERT_EQ(Table->IndexName(), "PK");
    std::string Keys;
    for (Table->First(); !Table->Eof(); Table->Next())
        Keys += "[" + Table->FieldByName("Key").AsString() + "]" + Table->FieldByName("LineNo").AsString();
    EXPECT_EQ(Keys, "[]4[A1]2[B2]1[B2]3");
}

TEST(FieldIndexBuilder, AnIndexOnAMissingFieldIsLeftOutAndTheLineIndexServes) {
    TTinyFormat F;
    auto R = F.Record("R", 'R', false, {{"Rec", 1, 1}});
    TTinyFormat::Index(*R, {"Nope"}, true);
    TRawDatasetIndexes Indexes(*R, false, true);
    Indexes.Prepare();
    EXPECT_FALSE(Indexes.HasFieldIndexes());
    EXPECT_EQ(Indexes.TakeIndexTable(0), nullptr);
    EXPECT_EQ(Indexes.TakeIndexTable(7), nullptr);
    Indexes.AppendLineIndexRow(0, 1, "", 5);
    EXPECT_EQ(Indexes.RecordCount(), 1);
}

TEST(RawDatasetIndexesValdrix, LineActionsAreByLineNumberAndUnsetReadsNoAction) {
    TValidateActionArray Actions;
    SetLineAction(Actions, 5, vaReject);
    EXPECT_GE(Actions.size(), 6u);
    EXPECT_EQ(GetLineAction(Actions, 5), vaReject);
    EXPECT_EQ(GetLineAction(Actions, 4), vaNoAction);
    EXPECT_EQ(GetLineAction(Actions, 1000000), vaNoAction);
    EXPECT_EQ(GetLineAction(Actions, -1), vaNoAction);
    SetLineAction(Actions, 3000000, vaGood);
    EXPECT_EQ(GetLineAction(Actions, 3000000), vaGood);
    EXPECT_EQ(GetLineAction(Actions, 5), vaReject);
}

} // namespace
