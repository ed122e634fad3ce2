/*
 * Converts between Windows-1252 bytes and UTF-8, using a 32-entry table for the bytes 0x80-0x9F
 * and the identity for every other byte. Decoding looks up each byte and writes it as one to three
 * UTF-8 bytes. Encoding checks each UTF-8 sequence, builds its code point and maps it back to a
 * byte by a range check or a linear search of the same table.
 */
#include "foundation/unitTextCodec.h"

#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> cHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char Byte) {
    if (Byte >= 0x80 && Byte <= 0x9F)
        return cHighControls[Byte - 0x80];
    return Byte;
}

void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        // Two bytes carry 11 bits: U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

char ByteOf(char32_t C) {
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF))
        return static_cast<char>(C);
    for (std::size_t i = 0; i < cHighControls.size(); ++i)
        if (cHighControls[i] == C)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

std::string Win1252ToUtf8(std::string_view Bytes) {
    std::string Out;
    Out.reserve(Bytes.size());
    for (char Ch : Bytes)
        AppendUtf8(Out, CodePointOf(static_cast<unsigned char>(Ch)));
    return Out;
}

std::string Utf8ToWin1252(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    std::size_t i = 0;
    while (i < Text.size()) {
        const auto Lead = static_cast<unsigned char>(Text[i]);
        int Extra = 0;
        char32_t C = 0;
        if (Lead < 0x80) {
            C = Lead;
        } else if ((Lead & 0xE0) == 0xC0 && Lead >= 0xC2) {
            Extra = 1;
            C = Lead & 0x1F;
        } else if ((Lead & 0xF0) == 0xE0) {
            Extra = 2;
            C = Lead & 0x0F;
        } else if ((Lead & 0xF8) == 0xF0 && Lead <= 0xF4) {
            Extra = 3;
            C = Lead & 0x07;
        } else {
            Out += '?';
            ++i;
            continue;
        }
        // The whole sequence must lie inside Text; a sequence cut off at the end fails here.
        bool Valid = i + static_cast<std::size_t>(Extra) < Text.size();
        for (int k = 1; Valid && k <= Extra; ++k) {
            const auto Next = static_cast<unsigned char>(Text[i + k]);
            if ((Next & 0xC0) != 0x80)
                Valid = false;
            else
                C = (C << 6) | (Next & 0x3F);
        }
        const bool Overlong = (Extra == 2 && C < 0x800) || (Extra == 3 && C < 0x10000);
        if (!Valid || Overlong || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
            Out += '?';
            ++i;
            continue;
        }
        // A valid four-byte character never fits the code page and comes out as a single '?'.
        Out += ByteOf(C);
        i += Extra + 1;
    }
    return Out;
}
