// Raw datasets over index tables in memory and on disk: fields, orders, searches, filters and derived data.
#include "foundation/unitMemTable.h"
#include "rawdata/unitRawDatasetView.h"
#include "rawdata/unitRawFileProcessorValdrix.h"
#include "rawdata_test_support.h"
#include "test_textfile_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Episodes E with a non-primary INDEX on Key and their D lines with a PRIMARY INDEX on Key; P has none.
const char* const Data = "Hname\n"
                         "EK002v1\n"                                // line 2
                         "DK0020010\n"                              // 3
                         "DK0020020\n"                              // 4: the key of line 3 again
                         "PK002\n"                                  // 5
                         "EK001v2 and more than the record holds\n" // 6
                         "DK0010030\n"                              // 7
                         "EK\"Q\"v3\n"                              // 8: a key with double quotes
                         "DK0020040\n"                              // 9
                         "T004\n";

class RawDataset : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        File = Folder.Write("data.txt", Data);
        Format = MakeEpisodeFormat();
        TRawAllFilesProcessorValdrix P;
        P.FileIndexesOnDisk = P.RawDatasetIndexesOnDisk = GetParam();
        P.StartScan(*Format->Specs, {File}, false);
        while (P.NextLine()) {
        }
        P.FinishScan();
        Raw.reset(static_cast<TRawDataValdrix*>(P.ProvideRawData().release()));
    }
    TRawdatasetValdrix& Dataset(const char* Name) { return *Raw->GetDataset(Name, "Test"); }
    static std::string Walk(TRawDataset& D, const char* Field) {
        std::string Out;
        for (D.First(); !D.Eof(); D.Next())
            Out += (Out.empty() ? "" : ",") + D.FieldByName(Field).AsString();
        return Out;
    }

    TTestFolder Folder;
    std::string File;
    std::unique_ptr<TTinyFormat> Format;
    std::unique_ptr<TRawDataValdrix> Raw;
};

TEST_P(RawDataset, FieldsAreExactlyTheirWidthPaddedAndCut) {
    TRawdatasetValdrix& E = Dataset("E");
    E.First();
    EXPECT_EQ(E.FieldByName("Val").AsString(), "v1 "); // the line ends inside the field: blanks
    EXPECT_EQ(E.FieldView(2), "v1 ");
    EXPECT_EQ(E.FieldByName("LineNo").AsInteger(), 2);
    E.Next();
    EXPECT_EQ(E.FieldByName("Val").AsString(), "v2 "); // nothing beyond the record's length
    EXPECT_EQ(E.FieldByName("LineSize").AsInteger(), 38);
    EXPECT_EQ(E.GetCurrentLineText(), "EK001v2 and more than the record holds");
    EXPECT_EQ(E.GetSpecifiedLineSize(), 8);
}

TEST_P(RawDataset, FileOrderUnlessAnIndexIsChosenAndEqualKeysKeepFileOrder) {
    TRawdatasetValdrix& D = Dataset("D");
    EXPECT_EQ(Walk(D, "LineNo"), "3,4,7,9");
    D.SetIndexName("INDEX0");
    EXPECT_EQ(Walk(D, "LineNo"), "7,3,4,9");
    EXPECT_EQ(D.GetIndexField(0).FieldName(), "Key");
    D.SetRange({"K002"}, {"K002"});
    EXPECT_EQ(Walk(D, "Amt"), "0010,0020,0040");
    EXPECT_EQ(D.RecordCount(), 3);
    D.CancelRange(true);
    EXPECT_TRUE(D.FindKey({"K002"}));
    EXPECT_EQ(D.GetCurrentLineNo(), 3);
    // A bookmark is the line's row in every order.
    TBookmark Mark = D.GetBookmark();
    D.SetIndexName("");
    D.GotoBookmark(Mark);
    EXPECT_EQ(D.GetCurrentLineNo(), 3);
}

TEST_P(RawDataset, LocateAndLookupByKeyByLineNumberAndByAnyField) {
    TRawdatasetValdrix& E = Dataset("E");
    E.SetIndexName("INDEX0");
    EXPECT_TRUE(E.Locate("Key", Variant("K001")));
    EXPECT_EQ(E.GetCurrentLineNo(), 6);
    // By line number: an index over LineNo is made once, and the chosen index stays.
    EXPECT_EQ(E.Lookup("LineNo", Variant(8), "Key").AsString(), "K\"Q\"");
    EXPECT_EQ(E.IndexDefs().IndexOf("LINENOINDEX"), 1);
    EXPECT_EQ(E.Lookup("LineNo", Variant(2), "Val").AsString(), "v1 ");
    EXPECT_EQ(E.IndexDefs().Count(), 2);
    EXPECT_EQ(E.IndexName(), "INDEX0");
    EXPECT_EQ(E.GetCurrentLineNo(), 6);
    // A field no table carries: compared record by record; a quote in the value is only a character.
    EXPECT_EQ(E.Lookup("Val", Variant("v3 "), "Key").AsString(), "K\"Q\"");
    Variant Both = E.Lookup("Key;Val", Variant::ArrayOf({Variant("K\"Q\""), Variant("v3 ")}), "LineNo;Rec");
    ASSERT_TRUE(Both.IsArray());
    EXPECT_EQ(Both.ArrayItem(0).AsInteger(), 8);
    EXPECT_TRUE(E.Lookup("Val", Variant("v9 "), "Key").IsNull());
    EXPECT_THROW(E.Lookup("Key;Val", Variant("K001"), "Rec"), ERawDatasetError);
}

TEST_P(RawDataset, FiltersByTextAndByActionAndLocateFindsALaterPassingMatch) {
    TRawdatasetValdrix& D = Dataset("D");
    D.SetFilter("Key = 'K002' and Amt <> '0020'");
    D.SetFiltered(true);
    EXPECT_EQ(Walk(D, "LineNo"), "3,9");
    EXPECT_EQ(D.RecordCount(), 2);
    EXPECT_TRUE(D.Locate("Key", Variant("K002"))); // line 4 matches the key but not the filter
    EXPECT_EQ(D.GetCurrentLineNo(), 3);
    D.SetFilter("Amt = '0040'");
    EXPECT_TRUE(D.Locate("Key", Variant("K002")));
    EXPECT_EQ(D.GetCurrentLineNo(), 9);
    // The Action field can be filtered on, and the filtered count follows a changed action.
    D.SetFilter("Action = 2");
    EXPECT_EQ(D.RecordCount(), 0);
    D.SetFiltered(false);
    D.First();
    D.Next();
    D.SetRecordAction(vaReject);
    D.SetFiltered(true);
    EXPECT_EQ(Walk(D, "LineNo"), "4");
    D.SetFiltered(false);
    EXPECT_EQ(Walk(D, "Action"), "1,2,1,1");
}

TEST_P(RawDataset, SubsetsDuplicatesIteratorAndTheSavedPosition) {
    TRawdatasetValdrix& D = Dataset("D");
    D.SetIndexName("INDEX0");
    auto Subset = D.CreateSubset({"K002"});
    EXPECT_EQ(Walk(*Subset, "LineNo"), "3,4,9");
    // A subset has the record type's own fields (not the parent's Action) and reads through the parent's
    // reader; opened again later, it finds the file for itself.
    EXPECT_EQ(Subset->FindField("Action"), nullptr);
    EXPECT_EQ(Walk(*Subset, "Amt"), "0010,0020,0040");
    Subset->Close();
    Subset->Open();
    EXPECT_EQ(Walk(*Subset, "Amt"), "0010,0020,0040");
    EXPECT_EQ(D.CreateSubset({"K404"})->RecordCount(), 0);

    auto Duplicates = D.BuildDuplicatesTable();
    std::string Lines;
    for (Duplicates->First(); !Duplicates->Eof(); Duplicates->Next())
        Lines +=
            Duplicates->FieldByName("LineNo").AsString() + Duplicates->FieldByName("Amt").AsString() + ";";
    EXPECT_EQ(Lines, "40020;90040;");
    // The line numbers alone, as the duplicate check asks for them; none where no key repeats.
    EXPECT_EQ(D.DuplicateLineNumbers(), (std::vector<std::int32_t>{4, 9}));
    TRawdatasetValdrix& E = Dataset("E");
    E.SetIndexName(E.IndexDefs()[0].Name);
    EXPECT_TRUE(E.DuplicateLineNumbers().empty());

    D.FindKey({"K002"});
    {
        auto It = D.CreateIterator(false);
        std::string Seen;
        for (It->First(); !It->Eof(); It->Next())
            Seen += D.FieldByName("LineNo").AsString();
        EXPECT_EQ(Seen, "7349");
    }
    EXPECT_EQ(D.GetCurrentLineNo(), 3);

    D.SetRange({"K002"}, {"K002"});
    D.Next();
    {
        TRawDataset::PositionGuard Guard(D);
        D.SetIndexName("");
        D.CancelRange(true);
        D.Last();
    }
    EXPECT_EQ(D.IndexName(), "INDEX0");
    EXPECT_TRUE(D.RangeActive());
    EXPECT_EQ(D.GetCurrentLineNo(), 4);
}

TEST_P(RawDataset, SubsetViewsHoldTheSubsetsRecordsAndTexts) {
    // Every field text of every record of a view equals the subset dataset's, on a chosen index and over the
    // first index in file order; lines shorter and longer than the record, a key of none, and quotes.
    auto Texts = [](TRawDataset& Subset) {
        std::vector<std::string> Out;
        for (Subset.First(); !Subset.Eof(); Subset.Next())
            for (int F = 0; F < Subset.FieldCount(); ++F)
                Out.push_back(Subset.Fields(F).FieldName() + "=" + Subset.Fields(F).AsString());
        return Out;
    };
    auto ViewTexts = [](TRawDatasetView& View, TRawDataset& Subset) {
        std::vector<std::string> Out;
        for (std::size_t P = 0; P < static_cast<std::size_t>(View.RecordCount()); ++P)
            for (int F = 0; F < Subset.FieldCount(); ++F) {
                const std::string& Name = Subset.Fields(F).FieldName();
                EXPECT_EQ(View.FindField(Name), F) << Name;
                Out.push_back(Name + "=" + std::string(View.FieldText(P, View.FindField(Name))));
            }
        return Out;
    };
    for (const char* Name : {"D", "E"})
        for (const char* Key : {"K002", "K001", "\"Q\"", "K404"}) {
            SCOPED_TRACE(std::string(Name) + " " + Key);
            TRawdatasetValdrix& D = Dataset(Name);
            D.SetIndexName("");
            TMemTable* First = D.FirstIndexTableInPlace();
            ASSERT_NE(First, nullptr);
            auto Over = D.CreateSubsetViewOver(*First, {Variant(Key)});
            ASSERT_NE(Over, nullptr);
            auto OverSubset = D.CreateSubsetOver(*First, {Variant(Key)});
            EXPECT_EQ(Over->RecordCount(), OverSubset->RecordCount());
            EXPECT_EQ(ViewTexts(*Over, *OverSubset), Texts(*OverSubset));

            D.SetIndexName("INDEX0");
            auto View = D.CreateSubsetView({Variant(Key)});
            ASSERT_NE(View, nullptr);
            auto Subset = D.CreateSubset({Variant(Key)});
            EXPECT_EQ(View->RecordCount(), Subset->RecordCount());
            EXPECT_EQ(ViewTexts(*View, *Subset), Texts(*Subset));
            // A view has the subset's fields only: not the parent's Action.
            EXPECT_EQ(View->FindField("Action"), -1);
            EXPECT_EQ(View->FindField("lineno"), View->FindField("LineNo"));
            EXPECT_EQ(std::string(View->FieldText(0, -1)), "");
        }
    // Texts read in any order give the same answers.
    TRawdatasetValdrix& D = Dataset("D");
    D.SetIndexName("INDEX0");
    auto View = D.CreateSubsetView({Variant("K002")});
    ASSERT_EQ(View->RecordCount(), 3);
    EXPECT_EQ(View->FieldText(2, 2), "0040");
    EXPECT_EQ(View->FieldText(0, 2), "0010");
    EXPECT_EQ(View->FieldText(2, 3), "9");
    EXPECT_EQ(View->FieldText(1, 2), "0020");
}

TEST_P(RawDataset, FieldViewsFollowTheCursorThroughEveryMoveAndChangeOfOrder) {
    // Each step runs after the cursor's line was read; the fields' views must then give the line the cursor
    // is on now, as the file holds it.
    TRawdatasetValdrix& D = Dataset("D");
    auto Views = [&] {
        return std::string(D.FieldView(0)) + std::string(D.FieldView(1)) + std::string(D.FieldView(2));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> Steps = {
        {"First", [&] { D.First(); }},
        {"Next", [&] { D.Next(); }},
        {"Prior", [&] { D.Prior(); }},
        {"Last", [&] { D.Last(); }},
        {"RecNo", [&] { D.SetRecNo(2); }},
        {"Index", [&] { D.SetIndexName("INDEX0"); }},
        {"Range", [&] { D.SetRange({"K002"}, {"K002"}); }},
        {"Next in range", [&] { D.Next(); }},
        {"Range lifted in place", [&] { D.CancelRange(false); }},
        {"FindKey", [&] { D.FindKey({"K001"}); }},
        {"Key set",
         [&] {
             (void)Views();
             D.SetKey();
             EXPECT_EQ(D.ReadyLineSlot()->Line, nullptr); // the fields show the key buffer
             D.GotoKey();
         }},
        {"Locate", [&] { D.Locate("Amt", Variant("0040")); }},
        {"Iterator",
         [&] {
             TRawDatasetIterator Walk(D, false);
             for (Walk.First(); !Walk.Eof(); Walk.Next())
                 (void)D.FieldView(2);
         }},
        {"Another row read", [&] { (void)D.GetValueAt(0, 2); }},
        {"Filter",
         [&] {
             D.SetFilter("Amt = '0020'");
             D.SetFiltered(true);
         }},
        {"Filter off", [&] { D.SetFiltered(false); }},
        {"File order", [&] { D.SetIndexName(""); }},
        {"Past the end",
         [&] {
             D.Last();
             D.Next();
         }},
        {"Reopened",
         [&] {
             D.Close();
             D.Open();
         }},
    };
    // The line the dataset keeps at hand for compiled rules is the cursor's line whenever it is given.
    auto Kept = [&] {
        const TLayoutLineSlot* Slot = D.ReadyLineSlot();
        return Slot->Line ? std::string(Slot->Line, Slot->Size) : std::string("<none>");
    };
    D.First();
    (void)Views();
    EXPECT_EQ(Kept(), "DK0020010");
    for (const auto& [Name, Step] : Steps) {
        (void)Views();
        Step();
        const std::string KeptNow = Kept();
        EXPECT_EQ(Views(), D.GetCurrentLineText()) << Name;
        if (KeptNow != "<none>") {
            EXPECT_EQ(KeptNow.substr(0, D.GetCurrentLineText().size()), D.GetCurrentLineText()) << Name;
        }
    }
}

TEST_P(RawDataset, ADatasetBuiltIndexSortsIgnoringCaseAndDescending) {
    TRawdatasetValdrix& D = Dataset("D");
    D.AddIndex("GRIDINDEX", "Amt", {}, "Amt");
    D.SetIndexName("GRIDINDEX");
    EXPECT_EQ(Walk(D, "Amt"), "0040,0030,0020,0010");
    EXPECT_EQ(D.GetValueAt(1, D.FieldByName("LineNo").Index()).AsInteger(), 7);
}

TEST_P(RawDataset, RecordTypesAreFoundIgnoringCaseAndMissingOnesHaveNoDataset) {
    EXPECT_EQ(Raw->GetDataset("d", "Test"), &Dataset("D"));
    TTinyFormat F;
    EXPECT_EQ(Raw->FindDataset("Nothing"), nullptr);
    EXPECT_EQ(Raw->Datasets().IndexOf("p"), 3);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, RawDataset, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Disk" : "Memory"; });

TEST(RawDatasetOpen, MissingFileOrFormatAndImportedTablesWithoutLineFields) {
    auto F = MakeEpisodeFormat();
    TRawDataset D;
    D.SetRecordSpec(&F->Specs->GetItem(0));
    D.SetFileName("/nonexistent/data.txt");
    try {
        D.Open();
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "TRawDataset.InternalOpen - \"/nonexistent/data.txt\" does not exist!");
    }
    auto Table = std::make_unique<TMemTable>();
    Table->FieldDefs().Add("LineNo", ftInteger);
    Table->FieldDefs().Add("LineSize", ftInteger);
    Table->Open();
    try {
        D.ImportIndex("X", std::move(Table));
        FAIL();
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "Failed to import index.  FilePos field not present");
    }
}

} // namespace
