// Tests of the SHA-256 digests: the standard's test vectors, fed whole and in pieces.
#include "foundation/unitDigest.h"

#include <gtest/gtest.h>

#include <string>

TEST(Digest, GivesTheStandardsDigestsHoweverTheTextIsFed) {
    const std::string Million(1000000, 'a');
    const struct {
        std::string Text;
        const char* Expected;
    } Cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Sha256Hex(C.Text), C.Expected) << C.Text.size();
        // The same text in pieces of 1, 63 and 100 bytes.
        for (const std::size_t Piece : {std::size_t{1}, std::size_t{63}, std::size_t{100}}) {
            if (C.Text.size() > 100000 && Piece == 1)
                continue;
            TSha256 Digest;
            for (std::size_t At = 0; At < C.Text.size(); At += Piece)
                Digest.Add(std::string_view(C.Text).substr(At, Piece));
            EXPECT_EQ(Digest.HexDigest(), C.Expected) << C.Text.size() << " in pieces of " << Piece;
        }
    }
}

TEST(Digest, FieldsCannotRunIntoEachOther) {
    TSha256 A, B;
    A.AddField("ab");
    A.AddField("c");
    B.AddField("a");
    B.AddField("bc");
    EXPECT_NE(A.HexDigest(), B.HexDigest());
}
