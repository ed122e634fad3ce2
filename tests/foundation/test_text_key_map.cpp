// The compact key map answers as a hash map of strings does.
#include "foundation/unitTextKeyMap.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

TEST(TextKeyMap, AnswersAsAMapOfStringsThroughGrowthWithPrefixesBlanksAndZeroBytes) {
    // Keys sit one after another in one buffer: a key that is a prefix or a continuation of its neighbour,
    // the empty key, blanks and zero bytes must stay distinct keys.
    std::vector<std::string> Keys = {
        "ab", "abc", "a", "bc", "", " ", "ab ", std::string("a\0b", 3), std::string(1, '\0'), "AB", "abc"};
    for (int I = 0; I < 5000; ++I) // enough to grow the slot table many times
        Keys.push_back("K" + std::to_string(I % 3700));
    TTextKeyMap First, Counts;
    First.Reserve(100); // room for fewer keys than come: the map grows past it
    std::map<std::string, std::int32_t> FirstExpected, CountsExpected;
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        const bool Added = First.Insert(Keys[I], static_cast<std::int32_t>(I));
        EXPECT_EQ(Added, FirstExpected.emplace(Keys[I], static_cast<std::int32_t>(I)).second) << I;
        ++Counts.ValueOf(Keys[I]);
        ++CountsExpected[Keys[I]];
    }
    EXPECT_EQ(First.Size(), FirstExpected.size());
    EXPECT_EQ(Counts.Size(), CountsExpected.size());
    for (const auto& [Key, Position] : FirstExpected) {
        const std::int32_t* Found = First.Find(Key);
        ASSERT_NE(Found, nullptr) << Key;
        EXPECT_EQ(*Found, Position) << Key;
        ASSERT_NE(Counts.Find(Key), nullptr);
        EXPECT_EQ(*Counts.Find(Key), CountsExpected[Key]) << Key;
    }
    for (const std::string& Missing :
         std::vector<std::string>{"b", "abcd", "  ", "K3700", "k1", std::string("a\0", 2)})
        EXPECT_EQ(First.Find(Missing), nullptr) << Missing;
    TTextKeyMap None;
    EXPECT_TRUE(None.Empty());
    EXPECT_EQ(None.Find(""), nullptr);
}
