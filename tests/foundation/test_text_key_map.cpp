// The compact key map answers as a hash map of strings does, and under another key policy as that policy
// compares.
#include "foundation/unitTextKeyMap.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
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

namespace {

//! Keys compared ignoring ASCII case, hashed alike when so equal.
struct TCaselessKeys {
    static std::uint32_t Hash(std::string_view Key) noexcept {
        std::uint32_t Hash = 0;
        for (const char C : Key)
            Hash = Hash * 31 + static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(C)));
        return Hash;
    }
    static bool Same(std::string_view Held, std::string_view Key) noexcept {
        return Held.size() == Key.size() &&
               std::equal(Held.begin(), Held.end(), Key.begin(), [](char A, char B) {
                   return std::tolower(static_cast<unsigned char>(A)) ==
                          std::tolower(static_cast<unsigned char>(B));
               });
    }
};

struct TRows {
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
};

} // namespace

TEST(TextKeyMap, KeysTheKeyPolicyCallsTheSameAreOneKeyThroughGrowth) {
    TTextKeyTable<TCaselessKeys, TRows> Map; // not reserved: grows from its first key
    for (std::uint32_t I = 0; I < 300; ++I)
        EXPECT_TRUE(Map.Insert("Key" + std::to_string(I), {I, 1}));
    EXPECT_FALSE(Map.Insert("KEY7", {999, 1}));
    ++Map.ValueOf("kEy42").Count;
    EXPECT_EQ(Map.ValueOf("new").Count, 0u);
    EXPECT_EQ(Map.Size(), 301u);
    for (const auto& [Key, First, Count] : {std::tuple{"key7", 7u, 1u}, std::tuple{"KEY42", 42u, 2u},
                                            std::tuple{"Key299", 299u, 1u}, std::tuple{"NEW", 0u, 0u}}) {
        const TRows* Found = Map.Find(Key);
        ASSERT_NE(Found, nullptr) << Key;
        EXPECT_EQ(Found->First, First) << Key;
        EXPECT_EQ(Found->Count, Count) << Key;
    }
    for (const char* Missing : {"Key300", "Key", "Key7 ", "ey7"})
        EXPECT_EQ(Map.Find(Missing), nullptr) << Missing;
}
