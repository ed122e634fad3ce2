// Raw datasets as details of a master, restricted to one hierarchy label, and their refusals: circular links,
// key fields that are not there, and moves that need the whole line index while it is still being built.
#include "foundation/unitDataSource.h"
#include "foundation/unitMemTable.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataset.h"
#include "rawdata_test_support.h"
#include "test_textfile_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Masters: Key (1-4) and Name (5). Details: Key (1-4) and Val (5-7), with the hierarchy label of each line.
const char* const MasterData = "K001a\nK002b\nK003c\n";
const char* const DetailData = "K002x01\n"  // line 1, label 1
                               "K001x02\n"  // 2, label 2
                               "K002x03\n"  // 3, label 1
                               "K000x04\n"; // 4, label 1
const std::vector<std::string> DetailLabels{"1", "2", "1", "1"};

// A line-index table of Text in memory: one row per line, with the hierarchy labels when given.
std::unique_ptr<TMemTable> LineIndexOf(const std::string& Text, const std::vector<std::string>& Labels) {
    auto Table = DatasetUtils::CreateLineIndexTable(!Labels.empty(), false);
    std::size_t Start = 0;
    for (std::int32_t LineNo = 1; Start < Text.size(); ++LineNo) {
        const std::size_t End = Text.find('\n', Start);
        std::vector<Variant> Row{Variant(static_cast<double>(Start)), Variant(LineNo)};
        if (!Labels.empty())
            Row.push_back(Variant(Labels[static_cast<std::size_t>(LineNo - 1)]));
        Row.push_back(Variant(static_cast<std::int32_t>(End - Start)));
        Table->AppendRecord(Row);
        Start = End + 1;
    }
    return Table;
}

std::string Walk(TRawDataset& D, const char* Field) {
    std::string Out;
    for (D.First(); !D.Eof(); D.Next())
        Out += (Out.empty() ? "" : ",") + D.FieldByName(Field).AsString();
    return Out;
}

std::string MessageOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EDatabaseError& E) {
        return E.what();
    }
    return "(no error)";
}

class RawDatasetLinks : public ::testing::Test {
protected:
    void SetUp() override {
        Format = std::make_unique<TTinyFormat>();
        MasterSpec = Format->Record("M", 0, false, {{"Key", 1, 4}, {"Name", 5, 1}});
        DetailSpec = Format->Record("D", 0, false, {{"Key", 1, 4}, {"Val", 5, 3}});
        Prepare(Master, MasterSpec.get(), Folder.Write("masters.txt", MasterData), MasterData, {});
        Prepare(Detail, DetailSpec.get(), Folder.Write("details.txt", DetailData), DetailData, DetailLabels);
    }
    static void Prepare(TRawDataset& D, const TRawRecordSpec* Spec, const std::string& File,
                        const std::string& Text, const std::vector<std::string>& Labels) {
        D.SetFileName(File);
        D.SetRecordSpec(Spec);
        D.IndexesOnDisk = false;
        D.SetLineIndex(LineIndexOf(Text, Labels));
    }
    void OpenByKey() {
        Master.Open();
        Detail.Open();
        Detail.AddIndex("BYKEY", "Key");
        Detail.SetIndexName("BYKEY");
    }

    TTestFolder Folder;
    std::unique_ptr<TTinyFormat> Format;
    std::unique_ptr<TRawRecordSpec> MasterSpec;
    std::unique_ptr<TRawRecordSpec> DetailSpec;
    TRawDataset Master;
    TRawDataset Detail;
};

TEST_F(RawDatasetLinks, ADetailShowsTheRecordsOfTheMastersCurrentKeyUntilTheLinkEnds) {
    OpenByKey();
    {
        TDataSource Source(&Master);
        Detail.SetMasterFields("Key");
        Detail.SetMasterSource(&Source);
        EXPECT_EQ(Walk(Detail, "Val"), "x02"); // K001
        Master.Next();
        EXPECT_EQ(Walk(Detail, "Val"), "x01,x03");
        Master.Next();
        EXPECT_EQ(Detail.RecordCount(), 0); // K003 has no details
        Master.First();
        EXPECT_EQ(Walk(Detail, "Val"), "x02");

        std::vector<TField*> MasterList, DetailList;
        Detail.ListLinkFields(MasterList, DetailList);
        ASSERT_EQ(MasterList.size(), 1u);
        ASSERT_EQ(DetailList.size(), 1u);
        EXPECT_EQ(&MasterList[0]->Dataset(), &Master);
        EXPECT_EQ(&DetailList[0]->Dataset(), &Detail);

        // Choosing the index again keeps the restriction; the file order has no key to restrict.
        Detail.AddIndex("BYVAL", "Val");
        Detail.SetIndexName("BYVAL");
        Detail.SetIndexName("BYKEY");
        EXPECT_EQ(Walk(Detail, "Val"), "x02");
        EXPECT_EQ(MessageOf([&] { Detail.SetIndexName(""); }), "No index currently active");
        Detail.SetIndexName("BYKEY");

        // Closing the master frees the detail; opening it again restricts it to the master's first key.
        Master.Close();
        EXPECT_EQ(Walk(Detail, "Val"), "x04,x02,x01,x03");
        Master.Open();
        EXPECT_EQ(Walk(Detail, "Val"), "x02");
        Source.SetEnabled(false);
        EXPECT_EQ(Detail.RecordCount(), 4);
        Source.SetEnabled(true);
        EXPECT_EQ(Detail.RecordCount(), 1);
    }
    // The source went: the detail follows nothing and shows every record.
    EXPECT_EQ(Detail.MasterSource(), nullptr);
    EXPECT_EQ(Detail.RecordCount(), 4);
    Master.Next();
    EXPECT_EQ(Detail.RecordCount(), 4);
}

TEST_F(RawDatasetLinks, ADetailOpenedAfterItsMasterIsRestrictedAtOnceAndLetGoWhenTheSourceIsCleared) {
    Detail.AddIndex("BYKEY", "Key");
    Detail.SetIndexName("BYKEY");
    Master.Open();
    Master.Next();
    TDataSource Source(&Master);
    Detail.SetMasterFields("Key");
    Detail.SetMasterSource(&Source);
    Detail.Open();
    EXPECT_EQ(Walk(Detail, "LineNo"), "1,3");
    Detail.SetMasterFields("");
    EXPECT_EQ(Detail.RecordCount(), 4);
    Detail.SetMasterFields("Key");
    EXPECT_EQ(Detail.RecordCount(), 2);
    Detail.SetMasterSource(nullptr);
    EXPECT_EQ(Detail.RecordCount(), 4);
    // More master fields than the index has key fields.
    Detail.SetMasterFields("Key;Name");
    EXPECT_EQ(MessageOf([&] { Detail.SetMasterSource(&Source); }), "Field index out of range");
}

// Index tables are built from the file order's rows whatever order the dataset is in, and the current index
// stays what it was when other definitions come and go.
TEST_F(RawDatasetLinks, IndexesBuiltAtTheOpeningOrUnderAnotherIndexSortByTheirOwnKeys) {
    Detail.AddIndex("BYVAL", "Val");
    Detail.SetIndexName("BYVAL");
    Detail.Open();
    EXPECT_EQ(Walk(Detail, "Val"), "x01,x02,x03,x04");
    Detail.AddIndex("BYKEY", "Key");
    Detail.SetIndexName("BYKEY");
    EXPECT_EQ(Walk(Detail, "Val"), "x04,x02,x01,x03");
    EXPECT_EQ(Detail.Lookup("LineNo", Variant(3), "Val").AsString(), "x03"); // adds LINENOINDEX
    Detail.DeleteIndex("BYVAL");
    EXPECT_EQ(Detail.GetIndexField(0).FieldName(), "Key");
    EXPECT_TRUE(Detail.Locate("Key", Variant("K002")));
    EXPECT_EQ(Detail.GetCurrentLineNo(), 1);
}

TEST_F(RawDatasetLinks, ALinkThatWouldCloseACircleIsRefused) {
    TRawDataset Third;
    TDataSource MasterSource(&Master), DetailSource(&Detail), ThirdSource(&Third);
    Detail.SetMasterSource(&MasterSource);
    Third.SetMasterSource(&DetailSource);
    Master.SetName("Episodes");
    struct Case {
        const char* Name;
        std::function<void()> Link;
        const char* Message;
    };
    const std::vector<Case> Cases{
        {"itself", [&] { Master.SetMasterSource(&MasterSource); },
         "Episodes: Circular datalinks are not allowed"},
        {"its detail", [&] { Master.SetMasterSource(&DetailSource); },
         "Episodes: Circular datalinks are not allowed"},
        {"its detail's detail", [&] { Master.SetMasterSource(&ThirdSource); },
         "Episodes: Circular datalinks are not allowed"},
        {"a source given a detail", [&] { MasterSource.SetDataSet(&Third); },
         "Circular datalinks are not allowed"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(MessageOf(C.Link), C.Message);
    }
    EXPECT_EQ(Master.MasterSource(), nullptr);
    EXPECT_EQ(MasterSource.DataSet(), &Master);
    // A chain that does not come back is allowed.
    TRawDataset Other;
    TDataSource OtherSource(&Other);
    Master.SetMasterSource(&OtherSource);
    EXPECT_EQ(Master.MasterSource(), &OtherSource);
}

TEST_F(RawDatasetLinks, TheHierarchyFilterHoldsInEveryOrderRangeSearchAndDerivedTable) {
    OpenByKey();
    Detail.SetIndexName("");
    Detail.First();
    Detail.Next(); // line 2, label 2
    Detail.SetHierarchyFilter("1");
    EXPECT_EQ(Detail.HierarchyFilter(), "1");
    EXPECT_EQ(Detail.GetCurrentLineNo(), 1); // the current record is not shown: the first one is
    EXPECT_EQ(Walk(Detail, "LineNo"), "1,3,4");
    EXPECT_EQ(Detail.RecordCount(), 3);
    Detail.Last();
    EXPECT_EQ(Detail.GetCurrentLineNo(), 4);
    EXPECT_EQ(Detail.RecNo(), 3);
    EXPECT_EQ(Detail.GetHierarchyIndex(), "1");

    Detail.SetIndexName("BYKEY");
    EXPECT_EQ(Walk(Detail, "Val"), "x04,x01,x03");
    EXPECT_FALSE(Detail.FindKey({"K001"}));
    EXPECT_TRUE(Detail.FindKey({"K002"}));
    EXPECT_EQ(Detail.GetCurrentLineNo(), 1);
    Detail.FindNearest({"K001"});
    EXPECT_EQ(Detail.GetCurrentLineNo(), 1);
    EXPECT_FALSE(Detail.Locate("Val", Variant("x02")));
    EXPECT_TRUE(Detail.Lookup("Key", Variant("K001"), "Val").IsNull());
    EXPECT_EQ(Walk(*Detail.CreateSubset({"K002"}), "LineNo"), "1,3");
    auto Duplicates = Detail.BuildDuplicatesTable();
    EXPECT_EQ(Duplicates->RecordCount(), 1);
    {
        auto Iterator = Detail.CreateIterator(false);
        std::string Seen;
        for (Iterator->First(); !Iterator->Eof(); Iterator->Next())
            Seen += Detail.FieldByName("Val").AsString();
        EXPECT_EQ(Seen, "x04x01x03");
    }
    Detail.SetRange({"K002"}, {"K002"});
    EXPECT_EQ(Walk(Detail, "Val"), "x01,x03");
    Detail.CancelRange(true);
    EXPECT_EQ(Detail.RecordCount(), 3);

    // Taking the filter away keeps the current record and shows every record again.
    Detail.Last();
    Detail.SetHierarchyFilter("");
    EXPECT_EQ(Detail.GetCurrentLineNo(), 3);
    EXPECT_EQ(Walk(Detail, "Val"), "x04,x02,x01,x03");

    // With the master link the two restrictions combine.
    TDataSource Source(&Master);
    Detail.SetMasterFields("Key");
    Detail.SetMasterSource(&Source);
    Master.Next(); // K002: lines 1 and 3
    Detail.SetHierarchyFilter("2");
    EXPECT_EQ(Detail.RecordCount(), 0);
    Master.First(); // K001: line 2
    EXPECT_EQ(Walk(Detail, "LineNo"), "2");

    // Lines without hierarchy labels cannot be filtered by them.
    EXPECT_EQ(MessageOf([&] { Master.SetHierarchyFilter("1"); }), "Field 'HierarchyIndex' not found");
}

TEST_F(RawDatasetLinks, IndexFieldsAreRefusedWithoutAnIndexOutOfRangeAndWhenTheFieldIsMissing) {
    // An imported index over a field the record type does not have.
    auto Odd = std::make_unique<TMemTable>();
    DatasetUtils::AddLineIndexFieldDefs(Odd.get(), false);
    Odd->FieldDefs().Add("Nope", ftString, 4);
    Odd->Open();
    Detail.ImportIndex("ODD", std::move(Odd));
    Detail.Open();
    Detail.AddIndex("BYKEY", "Key");
    struct Case {
        const char* Index;
        int Position;
        const char* Message;
    };
    for (const Case& C :
         {Case{"", 0, "No index currently active"}, Case{"BYKEY", 1, "Field index out of range"},
          Case{"BYKEY", -1, "Field index out of range"},
          Case{"ODD", 0, "Cannot access index field 'Nope'"}}) {
        SCOPED_TRACE(C.Message);
        Detail.SetIndexName(C.Index);
        EXPECT_EQ(MessageOf([&] { Detail.GetIndexField(C.Position); }), C.Message);
    }
    Detail.SetIndexName("BYKEY");
    EXPECT_EQ(Detail.GetIndexField(0).FieldName(), "Key");
}

// Opened with no tables, a dataset starts a line index of its own that is not complete until it is marked
// so; here its rows are added by hand as the reading would add them.
TEST_F(RawDatasetLinks, MovesThatNeedTheWholeLineIndexAreRefusedWhileItIsBeingBuilt) {
    TRawDataset Building;
    Building.SetFileName(Folder.File("details.txt"));
    Building.SetRecordSpec(DetailSpec.get());
    Building.LineIndexOnDisk = false;
    Building.IndexesOnDisk = false;
    Building.Open();
    ASSERT_FALSE(Building.IndexComplete());
    std::unique_ptr<TMemTable> Lines = LineIndexOf(DetailData, {});
    for (Lines->First(); !Lines->Eof(); Lines->Next())
        Building.LineIndex()->AppendRecord({Lines->FieldByName("FilePos").Value(),
                                            Lines->FieldByName("LineNo").Value(),
                                            Lines->FieldByName("LineSize").Value()});
    Building.AddIndex("BYKEY", "Key");
    Building.First();
    Building.Next();
    EXPECT_EQ(Building.GetCurrentLineNo(), 2); // reading forward goes on
    const TBookmark Mark = Building.GetBookmark();
    struct Case {
        const char* Message;
        std::function<void()> Action;
    };
    const std::vector<Case> Cases{
        {"TRawDataset.GetRecord - File Index not fully built!", [&] { Building.Prior(); }},
        {"TRawDataset.InternalGotoBookmark - File Index not fully built!",
         [&] { Building.GotoBookmark(Mark); }},
        {"TRawDataset.BookmarkValid - File Index not fully built!", [&] { Building.BookmarkValid(Mark); }},
        {"TRawDataset.InternalLast - File Index not fully built!", [&] { Building.Last(); }},
        {"TRawDataset.SetRecNo - File Index not fully built!", [&] { Building.SetRecNo(1); }},
        {"TRawDataset.SetHierarchyFilter - File Index not fully built!",
         [&] { Building.SetHierarchyFilter("1"); }},
        {"TRawDataset.SetCurrentIndex - File Index not fully built!",
         [&] { Building.SetIndexName("BYKEY"); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Message);
        EXPECT_EQ(MessageOf(C.Action), C.Message);
    }
    // Once the index is complete every one of them works.
    Building.MarkIndexComplete();
    Building.SetIndexName("");
    Building.First();
    Building.Next();
    Building.Prior();
    EXPECT_EQ(Building.GetCurrentLineNo(), 1);
    EXPECT_TRUE(Building.BookmarkValid(Mark));
    Building.GotoBookmark(Mark);
    Building.Last();
    EXPECT_EQ(Building.GetCurrentLineNo(), 4);
    Building.SetRecNo(3);
    EXPECT_EQ(Building.GetCurrentLineNo(), 3);
    Building.SetIndexName("BYKEY");
    EXPECT_EQ(Walk(Building, "LineNo"), "4,2,1,3");
}

TEST(RawDatasetOpening, WithoutARecordTypeTheOpeningIsRefused) {
    TTestFolder Folder;
    TRawDataset D;
    D.SetFileName(Folder.Write("data.txt", "x\n"));
    EXPECT_EQ(MessageOf([&] { D.Open(); }), "TRawDataset.InternalOpen - File Format not supplied!");
    EXPECT_FALSE(D.Active());
}

} // namespace
