// Tests of the string list: comma text, look-ups, attached objects and line splitting.
#include "common/Exceptions.h"
#include "common/unitStringList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts its own destruction in the shared counter, so tests can see when, and how often, the list
// frees an object.
struct Tracked {
    explicit Tracked(int& Count) : Freed(Count) {}
    ~Tracked() { ++Freed; }
    int& Freed;
};

struct SplitCase {
    const char* Text;
    std::vector<std::string> Items;
};

TEST(StringListTest, SplitCommaTextFollowsTheCommaTextRules) {
    // Outside quotes, spaces separate items like commas do. Surrounding blanks are trimmed, and an
    // empty item between commas is kept, yet trailing blanks after a final comma add nothing.
    // Double quotes group text, a doubled quote inside them stands for one quote, and an unclosed
    // quote runs to the end. Single quotes are ordinary characters, and bytes above 127 pass
    // through unchanged.
    const SplitCase Cases[] = {
        {"", {}},
        {"a,b c", {"a", "b", "c"}},
        {"  a , b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a , ", {"a"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"a \"\"q\"\", d\"", {"a \"q\", d"}},
        {"\"open", {"open"}},
        {"'x y'", {"'x", "y'"}},
        {"\xE9t\xE9,b", {"\xE9t\xE9", "b"}},
    };
    for (const SplitCase& Case : Cases)
        EXPECT_EQ(TStringList::SplitCommaText(Case.Text), Case.Items) << Case.Text;
}

TEST(StringListTest, CommaTextQuotesOnlyWhatNeedsIt) {
    // Only items holding a space, quote or comma get quoted, and an empty middle item becomes
    // nothing between commas.
    TStringList List{"plain", "a b", "", "x\"y", "c,d"};
    EXPECT_EQ(List.CommaText(), "plain,\"a b\",,\"x\"\"y\",\"c,d\"");
    TStringList Back;
    Back.SetCommaText(List.CommaText());
    EXPECT_EQ(Back.Lines(), List.Lines());

    TStringList OneEmpty{""};
    // A list of just one empty item is written as a pair of quotes, since an empty text would
    // split back into no items at all.
    EXPECT_EQ(OneEmpty.CommaText(), "\"\"");
}

TEST(StringListTest, IndexOfAndValuesIgnoreCaseUnlessToldOtherwise) {
    TStringList List{"Alpha", "beta", "Key=Value=More"};
    EXPECT_EQ(List.IndexOf("ALPHA"), 0);
    EXPECT_EQ(List.IndexOf("gamma"), -1);
    // Values splits at the first '=', so later '=' signs stay in the value.
    EXPECT_EQ(List.Values("key"), "Value=More");
    EXPECT_EQ(List.Names(2), "Key");
    // SetValue replaces the matching entry using the name as passed here. An empty value removes
    // the entry, as the count drop shows.
    List.SetValue("KEY", "x");
    EXPECT_EQ(List[2], "KEY=x");
    List.SetValue("new", "1");
    EXPECT_EQ(List.Count(), 4);
    List.SetValue("new", "");
    EXPECT_EQ(List.Count(), 3);

    List.CaseSensitive = true;
    EXPECT_EQ(List.IndexOf("ALPHA"), -1);
    EXPECT_EQ(List.IndexOf("Alpha"), 0);
}

TEST(StringListTest, OwnedObjectsAreFreedOnceAndBorrowedOnesNever) {
    int Freed = 0;
    Tracked Borrowed(Freed);
    {
        TStringList List;
        // A unique_ptr makes the list own the object, while a raw pointer is only borrowed.
        List.AddObject("owned1", std::make_unique<Tracked>(Freed));
        List.AddObject("borrowed", &Borrowed);
        List.AddObject("owned2", std::make_unique<Tracked>(Freed));
        EXPECT_TRUE(List.OwnsObject(0));
        EXPECT_FALSE(List.OwnsObject(1));
        EXPECT_EQ(List.Objects<Tracked>(1), &Borrowed);

        // Deleting item 0 frees owned1. SetObject on index 1, now owned2, frees owned2. Assign
        // copies without ownership, so Clear frees nothing. Leaving the scope frees the
        // replacement, for a total of 3.
        List.Delete(0);
        EXPECT_EQ(Freed, 1);
        List.SetObject(1, std::make_unique<Tracked>(Freed));
        EXPECT_EQ(Freed, 2);

        TStringList Copy;
        Copy.Assign(List);
        EXPECT_FALSE(Copy.OwnsObject(1));
        Copy.Clear();
        EXPECT_EQ(Freed, 2);
    }
    EXPECT_EQ(Freed, 3);
}

TEST(StringListTest, TextSplitsAtEveryLineBreakKindAndJoinsWithLineBreak) {
    TStringList List;
    // "\r\n", "\n" and "\r" each end a line. A blank line is kept, but a final break adds no empty
    // item.
    List.SetText("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(List.Lines(), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    List.SetText("x\n");
    EXPECT_EQ(List.Count(), 1);
    // Text ends every item with LineBreak, the last item included.
    List.LineBreak = "\n";
    EXPECT_EQ(List.Text(), "x\n");
}

TEST(StringListTest, IndexOutOfRangeRaisesListError) {
    // Strings and Delete accept indexes from 0 to Count-1, while Insert accepts 0 to Count, so
    // Insert(1) appends.
    TStringList List{"a"};
    EXPECT_THROW(List.Strings(1), EListError);
    EXPECT_THROW(List.Delete(-1), EListError);
    EXPECT_THROW(List.Insert(2, "x"), EListError);
    List.Insert(1, "b");
    EXPECT_EQ(List[1], "b");
}

} // namespace
