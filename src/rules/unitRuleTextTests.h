// The text tests and whole-number readings of the rule utility library, shared by the library and by the
// compiled rules that make them in place while the library's calls are not logged.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace RuleText {

//! S without characters of code 32 or less at either end.
inline std::string_view Trimmed(std::string_view S) noexcept {
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ')
        S.remove_prefix(1);
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ')
        S.remove_suffix(1);
    return S;
}

//! Whether S without surrounding blanks is empty: no character of code above 32.
inline bool IsBlank(std::string_view S) noexcept {
    // Spaces, the usual padding, are passed over eight at a time.
    constexpr std::uint64_t Spaces = 0x2020202020202020ULL;
    const char* First = S.data();
    const char* const Last = First + S.size();
    std::uint64_t Word;
    while (Last - First >= 8 && (std::memcpy(&Word, First, 8), Word == Spaces))
        First += 8;
    for (; First < Last; ++First)
        if (static_cast<unsigned char>(*First) > ' ')
            return false;
    return true;
}

//! An optional sign followed by decimal digits, as a 64-bit integer; false when it is none or too large.
inline bool ParseInteger(std::string_view Text, std::int64_t& Value) noexcept {
    std::size_t I = 0;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
        Negative = Text[I++] == '-';
    if (I >= Text.size())
        return false;
    std::uint64_t Magnitude = 0;
    const std::uint64_t Limit = Negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    // Eighteen digits never pass the limit; only the digits after them are checked against it.
    const std::size_t Unchecked = std::min(Text.size(), I + 18);
    for (; I < Unchecked; ++I) {
        const auto Digit = static_cast<std::uint64_t>(static_cast<unsigned char>(Text[I]) - '0');
        if (Digit > 9)
            return false;
        Magnitude = Magnitude * 10 + Digit;
    }
    for (; I < Text.size(); ++I) {
        const auto Digit = static_cast<std::uint64_t>(static_cast<unsigned char>(Text[I]) - '0');
        if (Digit > 9)
            return false;
        if (Magnitude > Limit / 10 || (Magnitude == Limit / 10 && Digit > Limit % 10))
            return false;
        Magnitude = Magnitude * 10 + Digit;
    }
    Value = Negative ? static_cast<std::int64_t>(0 - Magnitude) : static_cast<std::int64_t>(Magnitude);
    return true;
}

//! Whether the eight bytes at P are all decimal digits, their number in Value: the digits are read in one
//! word, checked and combined in pairs, fours and eights.
inline bool EightDigits(const char* P, std::uint64_t& Value) noexcept {
    static_assert(std::endian::native == std::endian::little, "the first digit is the word's lowest byte");
    std::uint64_t Word;
    std::memcpy(&Word, P, 8);
    // A byte is a digit when its high half is 3 and stays 3 with 6 added (no carry leaves a byte whose high
    // half is 3).
    if (((Word & 0xF0F0F0F0F0F0F0F0) | (((Word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
        0x3333333333333333)
        return false;
    Word -= 0x3030303030303030;
    Word = Word * 10 + (Word >> 8);
    Word = (((Word & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((Word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
    Value = Word;
    return true;
}

//! Text without surrounding blanks as an optional sign and decimal digits within 32 bits; false otherwise.
inline bool ParseInt32(std::string_view Text, std::int32_t& Value) noexcept {
    const std::string_view Digits = Trimmed(Text);
    std::size_t I = 0;
    bool Negative = false;
    if (I < Digits.size() && (Digits[I] == '+' || Digits[I] == '-'))
        Negative = Digits[I++] == '-';
    const std::size_t Count = Digits.size() - I;
    // Up to 18 digits cannot overflow 64 bits, so no digit needs a check of its own; longer texts (leading
    // zeros) take the general reading.
    if (Count == 0 || Count > 18) {
        std::int64_t Wide = 0;
        if (!ParseInteger(Digits, Wide) || Wide < std::numeric_limits<std::int32_t>::min() ||
            Wide > std::numeric_limits<std::int32_t>::max())
            return false;
        Value = static_cast<std::int32_t>(Wide);
        return true;
    }
    std::uint64_t Magnitude = 0;
    for (; Digits.size() - I >= 8; I += 8) {
        std::uint64_t Eight = 0;
        if (!EightDigits(Digits.data() + I, Eight))
            return false;
        Magnitude = Magnitude * 100000000 + Eight;
    }
    for (; I < Digits.size(); ++I) {
        const auto Digit = static_cast<unsigned>(static_cast<unsigned char>(Digits[I])) - '0';
        if (Digit > 9)
            return false;
        Magnitude = Magnitude * 10 + Digit;
    }
    if (Magnitude > (Negative ? std::uint64_t{2147483648} : std::uint64_t{2147483647}))
        return false;
    Value = Negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(Magnitude))
                     : static_cast<std::int32_t>(Magnitude);
    return true;
}

} // namespace RuleText
