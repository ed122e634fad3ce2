// Tests of the memory table: cursor, fields, editing, indexes, keys, ranges, locate, filters and bookmarks.
#include "foundation/unitFixedRowStore.h"
#include "foundation/unitMemTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// A table of Code (String 6), Name (String 20), Qty (Integer), open and holding the rows given, in Store when
// one is given.
std::unique_ptr<TMemTable> MakeTable(const std::vector<std::vector<Variant>>& Rows,
                                     std::unique_ptr<TRowStore> Store = nullptr) {
    auto T = Store ? std::make_unique<TMemTable>(std::move(Store)) : std::make_unique<TMemTable>();
    T->FieldDefs().Add("Code", ftString, 6);
    T->FieldDefs().Add("Name", ftString, 20);
    T->FieldDefs().Add("Qty", ftInteger);
    T->Open();
    for (const auto& Row : Rows)
        T->AppendRecord(Row);
    return T;
}

std::string Column(TDataset& T, const char* Field) {
    std::string Out;
    for (T.First(); !T.Eof(); T.Next())
        Out += (Out.empty() ? "" : ",") + T.FieldByName(Field).AsString();
    return Out;
}

std::string ColumnBackwards(TDataset& T, const char* Field) {
    std::string Out;
    for (T.Last(); !T.Bof(); T.Prior())
        Out += (Out.empty() ? "" : ",") + T.FieldByName(Field).AsString();
    return Out;
}

} // namespace

TEST(MemTable, CursorWalksBothWaysAndNumbersRecords) {
    auto T = MakeTable({{"A", "one", 1}, {"B", "two", 2}, {"C", "three", 3}});
    EXPECT_EQ(Column(*T, "Code"), "A,B,C");
    EXPECT_EQ(ColumnBackwards(*T, "Code"), "C,B,A");
    EXPECT_EQ(T->RecordCount(), 3);
    T->SetRecNo(2);
    EXPECT_EQ(T->FieldByName("code").AsString(), "B");
    EXPECT_EQ(T->RecNo(), 2);
    T->SetRecNo(7); // out of range: nothing moves
    EXPECT_EQ(T->RecNo(), 2);
    EXPECT_EQ(T->MoveBy(5), 1);
    EXPECT_TRUE(T->Eof());

    auto Empty = MakeTable({});
    EXPECT_TRUE(Empty->Eof() && Empty->Bof());
    EXPECT_EQ(Empty->RecNo(), 0);
    EXPECT_TRUE(Empty->FieldByName("Qty").IsNull());
}

TEST(MemTable, FieldValuesAreConvertedNullAndCheckedByName) {
    auto T = MakeTable({});
    T->Append();
    T->FieldByName("CODE").SetValue("ABCDEFGHI"); // cut to the field's size
    T->FieldByName("Qty").SetValue("42");
    T->Post();
    EXPECT_EQ(T->FieldByName("Code").AsString(), "ABCDEF");
    EXPECT_EQ(T->FieldByName("Qty").Value().Kind(), VariantKind::Integer);
    EXPECT_EQ(T->FieldByName("Qty").AsInteger(), 42);
    EXPECT_TRUE(T->FieldByName("Name").IsNull());
    EXPECT_EQ(T->FieldByName("Name").AsString(), "");
    EXPECT_EQ(T->FindField("Missing"), nullptr);
    EXPECT_THROW(T->FieldByName("Missing"), EDatabaseError);
    EXPECT_THROW(T->FieldByName("Name").SetValue("x"), EDatabaseError); // not editing
    EXPECT_THROW(T->FieldDefs().Add("code", ftInteger), EDatabaseError);
}

TEST(MemTable, EditCancelDeleteAndBookmarks) {
    auto T = MakeTable({{"A", "", 1}, {"B", "", 2}, {"C", "", 3}, {"D", "", 4}});
    T->Locate("Code", Variant("C"));
    TBookmark C = T->GetBookmark();
    T->Edit();
    T->FieldByName("Qty").SetValue(30);
    T->Cancel();
    EXPECT_EQ(T->FieldByName("Qty").AsInteger(), 3);
    T->First();
    T->Next();
    T->Delete(); // B goes; the cursor stands on C
    EXPECT_EQ(T->FieldByName("Code").AsString(), "C");
    T->Last();
    T->Delete(); // D goes; the cursor goes back to C
    EXPECT_EQ(T->FieldByName("Code").AsString(), "C");
    T->First();
    T->GotoBookmark(C);
    EXPECT_EQ(T->FieldByName("Code").AsString(), "C");
    T->Delete();
    EXPECT_FALSE(T->BookmarkValid(C));
    EXPECT_THROW(T->GotoBookmark(C), EDatabaseError);
    EXPECT_EQ(Column(*T, "Code"), "A");
}

TEST(MemTable, IndexesOrderByTheirOptions) {
    auto T = MakeTable({{"b", "x", 2}, {"A", "y", 1}, {"a", "x", 3}, {"B", "y", 0}, {"c", "x", 5}});
    struct Case {
        const char* Fields;
        TIndexOptions Options;
        const char* DescFields;
        const char* Order; // Qty in index order
    } Cases[] = {
        {"Code", {}, "", "1,0,3,2,5"},                  // bytes: upper case first
        {"Code", {ixCaseInsensitive}, "", "1,3,2,0,5"}, // ties keep the stored order
        {"Code", {ixDescending, ixCaseInsensitive}, "", "5,2,0,1,3"},
        {"Name;Qty", {}, "Qty", "5,3,2,1,0"}, // Name ascending, Qty descending
        {"Name;Qty:D", {}, "", "5,3,2,1,0"},
    };
    int N = 0;
    for (const Case& C : Cases) {
        std::string Name = "I" + std::to_string(N++);
        T->AddIndex(Name, C.Fields, C.Options, C.DescFields);
        T->SetIndexName(Name);
        EXPECT_EQ(Column(*T, "Qty"), C.Order) << C.Fields;
    }
    T->SetIndexName("");
    EXPECT_EQ(Column(*T, "Qty"), "2,1,3,0,5");
    EXPECT_THROW(T->SetIndexName("Nope"), EDatabaseError);
}

TEST(MemTable, FindKeyOverSeveralFieldsAndRanges) {
    auto T = std::make_unique<TMemTable>();
    for (const char* F : {"K1", "K2", "K3", "K4", "K5", "K6"})
        T->FieldDefs().Add(F, ftInteger);
    T->FieldDefs().Add("V", ftString, 10);
    T->AddIndex("PK", "K1;K2;K3;K4;K5;K6");
    T->Open();
    for (int I = 0; I < 64; ++I)
        T->AppendRecord(
            {I >> 5 & 1, I >> 4 & 1, I >> 3 & 1, I >> 2 & 1, I >> 1 & 1, I & 1, std::to_string(I)});
    T->SetIndexName("PK");
    EXPECT_TRUE(T->FindKey({1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(T->FieldByName("V").AsString(), "45");
    EXPECT_TRUE(T->FindKey({0, 1})); // a leading part of the key
    EXPECT_EQ(T->FieldByName("V").AsString(), "16");
    EXPECT_FALSE(T->FindKey({2}));
    EXPECT_EQ(T->FieldByName("V").AsString(), "16"); // not found: the cursor stays
    EXPECT_THROW(T->FindKey({0, 0, 0, 0, 0, 0, 0}), EDatabaseError);

    T->SetRange({0, 1}, {1, 0}); // from 0,1,... to 1,0,...: rows 16..47
    EXPECT_EQ(T->RecordCount(), 32);
    EXPECT_EQ(T->FieldByName("V").AsString(), "16");
    T->Last();
    EXPECT_EQ(T->FieldByName("V").AsString(), "47");
    EXPECT_FALSE(T->FindKey({1, 1})); // outside the range
    T->CancelRange();
    EXPECT_EQ(T->RecordCount(), 64);

    T->SetRangeStart();
    T->FieldByName("K1").SetValue(1);
    T->SetRangeEnd();
    T->FieldByName("K1").SetValue(1);
    T->FieldByName("K2").SetValue(0);
    T->ApplyRange();
    EXPECT_EQ(T->RecordCount(), 16);
    T->CancelRange();
    T->SetKey();
    T->FieldByName("K1").SetValue(1);
    T->FieldByName("K2").SetValue(1);
    EXPECT_TRUE(T->GotoKey());
    EXPECT_EQ(T->FieldByName("V").AsString(), "48");
}

TEST(MemTable, UniqueAndNonMaintainedIndexes) {
    auto T = MakeTable({{"A", "", 1}, {"B", "", 2}});
    T->AddIndex("PK", "Code", {ixPrimary});
    T->AddIndex("Snapshot", "Qty", {ixNonMaintained});
    T->SetIndexName("PK");
    EXPECT_THROW(T->AppendRecord({"A", "", 9}), EDatabaseError);
    T->Cancel();
    T->AppendRecord({"C", "", 0});
    EXPECT_EQ(Column(*T, "Code"), "A,B,C");
    T->SetIndexName("Snapshot"); // rows added after the index was built are not in it
    EXPECT_EQ(Column(*T, "Code"), "A,B");
    EXPECT_THROW(T->AddIndex("Dup", "Name", {ixUnique}), EDatabaseError); // two Null names
    EXPECT_EQ(T->IndexDefs().IndexOf("Dup"), -1);
}

TEST(MemTable, MaintainedIndexStaysSortedThroughManyChanges) {
    // Enough rows to split the index's blocks many times, interleaving searches with insertions.
    TMemTable T;
    T.FieldDefs().Add("Key", ftInteger);
    T.FieldDefs().Add("Seq", ftInteger);
    T.AddIndex("K", "Key");
    T.Open();
    T.SetIndexName("K");
    std::mt19937 Rng(7);
    std::vector<int> Keys;
    for (int I = 0; I < 20000; ++I) {
        int K = static_cast<int>(Rng() % 5000);
        if (I % 3 == 0 && T.FindKey({K}))
            continue;
        T.AppendRecord({K, I});
        Keys.push_back(K);
    }
    // Change every tenth row's key and delete every seventh row, visiting the rows by bookmark.
    T.SetIndexName("");
    std::vector<TBookmark> Marks;
    for (T.First(); !T.Eof(); T.Next())
        Marks.push_back(T.GetBookmark());
    T.SetIndexName("K");
    for (std::size_t I = 0; I < Marks.size(); ++I) {
        if (I % 7 != 0 && I % 10 != 0)
            continue;
        T.GotoBookmark(Marks[I]);
        int Old = T.FieldByName("Key").AsInteger();
        auto It = std::find(Keys.begin(), Keys.end(), Old);
        if (I % 7 == 0) {
            Keys.erase(It);
            T.Delete();
        } else {
            *It = Old + 7;
            T.Edit();
            T.FieldByName("Key").SetValue(Old + 7);
            T.Post();
            EXPECT_EQ(T.GetBookmark(), Marks[I]); // the cursor follows the changed row
        }
    }
    std::sort(Keys.begin(), Keys.end());
    std::vector<int> Seen;
    for (T.First(); !T.Eof(); T.Next())
        Seen.push_back(T.FieldByName("Key").AsInteger());
    EXPECT_EQ(Seen, Keys);
    EXPECT_EQ(T.RecordCount(), static_cast<int>(Keys.size()));
}

TEST(MemTable, LocateAndLookup) {
    auto T = MakeTable({{"x1", "Alpha", 1}, {"x2", "beta", 2}, {"x3", "BETA", 3}, {"y1", "Gamma", 4}});
    struct Case {
        const char* Index; // current index, "" for none
        const char* Fields;
        Variant Values;
        TLocateOptions Options;
        int Qty; // found row, 0 for none
    } Cases[] = {
        {"", "Name", Variant("BETA"), {}, 3},
        {"", "Name", Variant("BETA"), {loCaseInsensitive}, 2},
        {"", "Name", Variant("gam"), {loCaseInsensitive, loPartialKey}, 4},
        {"", "Code;Qty", Variant::ArrayOf({"x3", 3}), {}, 3},
        {"", "Code;Qty", Variant::ArrayOf({"x3", 2}), {}, 0},
        {"NameCI", "Name", Variant("beta"), {}, 2},
        {"NameCI", "Name", Variant("BETA"), {}, 3},
        {"NameCI", "Name", Variant("BeTa"), {loCaseInsensitive}, 2},
        {"NameCS", "Name", Variant("beta"), {loCaseInsensitive}, 3}, // index order: BETA before beta
        {"NameCS", "Name", Variant("Be"), {loPartialKey}, 0},
    };
    T->AddIndex("NameCI", "Name", {ixCaseInsensitive});
    T->AddIndex("NameCS", "Name");
    for (const Case& C : Cases) {
        T->SetIndexName(C.Index);
        T->First();
        bool Found = T->Locate(C.Fields, C.Values, C.Options);
        EXPECT_EQ(Found, C.Qty != 0) << C.Index << " " << C.Fields << " " << C.Values.DebugText();
        if (Found) {
            EXPECT_EQ(T->FieldByName("Qty").AsInteger(), C.Qty) << C.Index << " " << C.Values.DebugText();
        }
    }
    T->SetIndexName("");
    T->Last();
    T->Next(); // at the end
    Variant R = T->Lookup("Code", Variant("x2"), "Name;Qty");
    ASSERT_TRUE(R.IsArray());
    EXPECT_EQ(R.ArrayItem(0).AsString(), "beta");
    EXPECT_EQ(R.ArrayItem(1).AsInteger(), 2);
    EXPECT_TRUE(T->Eof()); // the cursor did not move
    EXPECT_EQ(T->FieldByName("Code").AsString(), "y1");
    EXPECT_TRUE(T->Lookup("Code", Variant("zz"), "Name").IsNull());
    EXPECT_THROW(T->Locate("Code;Qty", Variant("x1")), EDatabaseError);
}

// Index searches on fixed-width rows compare the key with the row's bytes; every answer must be the one the
// general row store gives: texts by bytes or ignoring case, descending keys, partial keys, blank and missing
// values, and keys of another type than the column.
TEST(MemTable, KeySearchesAnswerAlikeOnFixedAndGeneralRows) {
    const std::vector<std::vector<Variant>> Rows = {
        {"x1", "Alpha", 1}, {"x2", "beta", 2},          {"x3", "BETA", 3},  {"y1", "Gamma", 4},
        {"y2", "", 5},      {"y3", Variant::Null(), 6}, {"10", "beta2", 7}, {"9", "Bet", 8}};
    struct Search {
        const char* Index;
        char Kind; // K FindKey, N FindNearest, L Locate, P Locate with a partial key, R a range
        std::vector<Variant> Key;
    };
    const std::vector<Search> Searches = {
        {"NameCS", 'K', {"beta"}},
        {"NameCS", 'K', {"BETA"}},
        {"NameCI", 'K', {"BeTa"}},
        {"NameCI", 'K', {""}},
        {"NameCI", 'K', {Variant::Null()}},
        {"NameCI", 'N', {"be"}},
        {"NameCS", 'N', {"B"}},
        {"NameCI", 'N', {"zz"}},
        {"NameDesc", 'K', {"gamma"}},
        {"NameDesc", 'N', {"BETA"}},
        {"NameCI", 'P', {"bet"}},
        {"NameCS", 'P', {"Be"}},
        {"CodeQty", 'K', {"y1", 4}},
        {"CodeQty", 'K', {10}},
        {"CodeQty", 'N', {"x"}},
        {"CodeQty", 'R', {"x2"}},
        {"NameCI", 'R', {"beta"}},
    };
    auto Answers = [&](std::unique_ptr<TRowStore> Store) {
        auto T = MakeTable(Rows, std::move(Store));
        T->AddIndex("NameCS", "Name");
        T->AddIndex("NameCI", "Name", {ixCaseInsensitive});
        T->AddIndex("NameDesc", "Name", {ixDescending, ixCaseInsensitive});
        T->AddIndex("CodeQty", "Code;Qty");
        std::vector<std::string> Out;
        for (const Search& S : Searches) {
            T->SetIndexName(S.Index);
            T->First();
            // One search for a key's presence, or for its rows, answers as the two bounds do, in and out of a
            // range.
            auto ExistsAsBoundsSay = [&] {
                EXPECT_EQ(T->ViewKeyExists(S.Key),
                          T->ViewKeyBound(S.Key, false) < T->ViewKeyBound(S.Key, true))
                    << S.Index << " " << S.Kind;
                std::size_t First = 99, Last = 99;
                T->ViewKeyRange(S.Key, First, Last);
                EXPECT_EQ(First, T->ViewKeyBound(S.Key, false)) << S.Index << " " << S.Kind;
                EXPECT_EQ(Last, T->ViewKeyBound(S.Key, true)) << S.Index << " " << S.Kind;
            };
            ExistsAsBoundsSay();
            std::string Answer;
            switch (S.Kind) {
            case 'K':
                Answer = T->FindKey(S.Key) ? T->FieldByName("Qty").AsString() : "-";
                break;
            case 'N':
                T->FindNearest(S.Key);
                Answer = T->FieldByName("Qty").AsString();
                break;
            case 'P':
                Answer = T->Locate("Name", S.Key, {loPartialKey}) ? T->FieldByName("Qty").AsString() : "-";
                break;
            default:
                T->SetRange(S.Key, S.Key);
                Answer = Column(*T, "Qty");
                ExistsAsBoundsSay();
                T->SetRange({"x"}, {"y"});
                ExistsAsBoundsSay();
                T->CancelRange();
            }
            Out.push_back(std::string(S.Index) + " " + S.Kind + " " + Answer);
        }
        return Out;
    };
    const std::vector<std::string> General = Answers(std::make_unique<TMemoryRowStore>());
    EXPECT_EQ(Answers(std::make_unique<TMemoryFixedRowStore>()), General);
    // The reference answers themselves, for a few searches.
    EXPECT_EQ(General[0], "NameCS K 2");
    EXPECT_EQ(General[2], "NameCI K 2");
    EXPECT_EQ(General[10], "NameCI P 2"); // a case-sensitive prefix in stored order
    EXPECT_EQ(General[11], "NameCS P 8"); // through the index
    EXPECT_EQ(General[16], "NameCI R 2,3");
}

// Fixed-width rows already in key order are indexed without a sort; the order and the refusal of equal keys
// in a unique index must be those of the general row store, whose index is always sorted.
TEST(MemTable, IndexesOfRowsAlreadyInOrderAnswerAsSortedOnes) {
    struct Case {
        std::vector<Variant> Names; // in stored order
        TIndexOptions Options;
    };
    const std::vector<Case> Cases = {
        {{Variant::Null(), "", "a", "a", "b"}, {}},       // in order, ties kept in stored order
        {{"a", "B", "b", "c"}, {ixCaseInsensitive}},      // in order only ignoring case
        {{"a", "B", "b", "c"}, {}},                       // by bytes "B" comes first: sorted
        {{"c", "b", "b", "a"}, {ixDescending}},           // in descending order
        {{"a", "b", "b"}, {ixUnique}},                    // equal keys in order: refused
        {{"a", "B", "b"}, {ixUnique, ixCaseInsensitive}}, // equal ignoring case: refused
        {{"a", "B", "c"}, {ixUnique}},                    // distinct: kept
    };
    auto Order = [](std::unique_ptr<TRowStore> Store, const Case& C) {
        TMemTable T(std::move(Store));
        T.FieldDefs().Add("Name", ftString, 4);
        T.FieldDefs().Add("Seq", ftInteger);
        T.Open();
        for (std::size_t I = 0; I < C.Names.size(); ++I)
            T.AppendRecord({C.Names[I], static_cast<int>(I)});
        try {
            T.AddIndex("I", "Name", C.Options);
        } catch (const EDatabaseError& E) {
            return std::string("refused: ") + E.what();
        }
        T.SetIndexName("I");
        return Column(T, "Seq");
    };
    for (std::size_t I = 0; I < Cases.size(); ++I)
        EXPECT_EQ(Order(std::make_unique<TMemoryFixedRowStore>(), Cases[I]),
                  Order(std::make_unique<TMemoryRowStore>(), Cases[I]))
            << "case " << I;
    EXPECT_EQ(Order(std::make_unique<TMemoryFixedRowStore>(), Cases[2]), "1,0,2,3");
    EXPECT_NE(Order(std::make_unique<TMemoryFixedRowStore>(), Cases[4]).find("refused"), std::string::npos);
}

TEST(MemTable, FilterCalculatedFieldsAndModifiedFlag) {
    TMemTable T;
    T.FieldDefs().Add("Qty", ftInteger);
    TFieldDef Twice;
    Twice.Name = "Twice";
    Twice.DataType = ftInteger;
    Twice.FieldKind = TFieldKind::fkCalculated;
    T.FieldDefs().Add(Twice);
    int Calcs = 0;
    T.OnCalcFields = [&](TDataset& D) {
        ++Calcs;
        D.FieldByName("Twice").SetValue(D.FieldByName("Qty").AsInteger() * 2);
    };
    T.AddIndex("Q", "Qty");
    T.Open();
    EXPECT_FALSE(T.IsDataModified()); // opening and indexing change nothing
    for (int I = 1; I <= 6; ++I)
        T.AppendRecord({I});
    EXPECT_TRUE(T.IsDataModified());
    T.ClearDataModified();
    T.AddIndex("Q2", "Qty", {ixDescending});
    EXPECT_FALSE(T.IsDataModified());

    T.OnFilterRecord = [](TDataset& D) { return D.FieldByName("Qty").AsInteger() % 2 == 0; };
    T.SetFiltered(true);
    EXPECT_EQ(Column(T, "Twice"), "4,8,12");
    EXPECT_EQ(T.RecordCount(), 3);
    T.SetRecNo(2);
    EXPECT_EQ(T.FieldByName("Qty").AsInteger(), 4);
    EXPECT_EQ(T.RecNo(), 2);
    T.SetIndexName("Q");
    EXPECT_FALSE(T.FindKey({3})); // filtered out
    EXPECT_FALSE(T.Locate("Qty", Variant(5)));
    T.SetFiltered(false);
    Calcs = 0;
    T.First();
    T.FieldByName("Qty").AsInteger();
    EXPECT_EQ(Calcs, 0); // computed only when a calculated field is read
    EXPECT_EQ(T.FieldByName("Twice").AsInteger(), 2);
    EXPECT_EQ(T.FieldByName("Twice").AsInteger(), 2);
    EXPECT_EQ(Calcs, 1);
    EXPECT_THROW(T.FieldByName("Twice").SetValue(1), EDatabaseError);
    EXPECT_THROW(T.AddIndex("Bad", "Twice"), EDatabaseError);
}

TEST(FieldDefs, IsoDatesReadAndWrite) {
    double D;
    ASSERT_TRUE(TryParseISODateTime("2019-07-01", D));
    EXPECT_EQ(D, 43647);
    EXPECT_EQ(FormatISODate(D), "2019-07-01");
    ASSERT_TRUE(TryParseISODateTime("1899-12-29T06:00:00", D));
    EXPECT_DOUBLE_EQ(D, -1.25);
    EXPECT_EQ(FormatISODateTime(D), "1899-12-29T06:00:00");
    EXPECT_EQ(FormatISODateTime(43647.999999), "2019-07-02T00:00:00");
    for (const char* Bad : {"2019-02-29", "2019-13-01", "19-07-01", "2019-07-01T25:00", "2019-07-01x"})
        EXPECT_FALSE(TryParseISODateTime(Bad, D)) << Bad;
}

TEST(FieldDefs, CompareTextLatin1MatchesAByteByByteComparisonIgnoringCase) {
    auto Reference = [](std::string_view A, std::string_view B) {
        for (std::size_t I = 0; I < std::min(A.size(), B.size()); ++I) {
            unsigned char CA = LowerLatin1(static_cast<unsigned char>(A[I]));
            unsigned char CB = LowerLatin1(static_cast<unsigned char>(B[I]));
            if (CA != CB)
                return CA < CB ? -1 : 1;
        }
        return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
    };
    const std::string Letters = "aAbBzZ09 \xC0\xE0\xD7\xF7\xDE\xFE";
    std::mt19937 Random(7);
    for (int Round = 0; Round < 20000; ++Round) {
        std::string A;
        for (std::size_t N = Random() % 24; N > 0; --N)
            A += Letters[Random() % Letters.size()];
        std::string B = A;
        // Mostly the same text with a change of case, a different letter or a different length somewhere.
        if (!B.empty() && Random() % 4 != 0) {
            std::size_t At = Random() % B.size();
            B[At] = Letters[Random() % Letters.size()];
        }
        if (Random() % 5 == 0)
            B += Letters[Random() % Letters.size()];
        EXPECT_EQ(CompareTextLatin1(A, B), Reference(A, B)) << A << " | " << B;
        EXPECT_EQ(SameTextLatin1(A, B), Reference(A, B) == 0) << A << " | " << B;
    }
    EXPECT_EQ(CompareTextLatin1("ABCDEFGHIJKLmnop", "abcdefghijklMNOQ"), -1);
    EXPECT_EQ(CompareTextLatin1("abcdefgh\xC9", "ABCDEFGH\xE9"), 0);
}
