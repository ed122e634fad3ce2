#include "foundation/unitTextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, EveryByteSurvivesTheRoundTrip) {
    std::string All;
    for (int b = 0; b < 256; ++b)
        All += static_cast<char>(b);
    EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(All)), All);
}

TEST(TextCodec, CodePageCharactersAndUnmappableText) {
    struct Case {
        std::string Bytes;
        std::string Utf8;
    };
    const Case Cases[] = {
        {"Caf\xE9", "Caf\xC3\xA9"},                                   // Latin-1 range
        {"\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"}, // euro sign and curly quotes
        {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},                             // S caron, Y diaeresis
    };
    for (const auto& c : Cases) {
        EXPECT_EQ(Win1252ToUtf8(c.Bytes), c.Utf8);
        EXPECT_EQ(Utf8ToWin1252(c.Utf8), c.Bytes);
    }
    EXPECT_EQ(Utf8ToWin1252("\xE4\xB8\xAD!"), "?!"); // a character outside the code page
    EXPECT_EQ(Utf8ToWin1252("a\xC3"), "a?");         // cut sequence
    EXPECT_EQ(Utf8ToWin1252("\xC0\xAF\xFF"), "???"); // overlong and invalid bytes
}
