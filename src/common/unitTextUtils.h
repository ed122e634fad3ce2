// Small text helpers on 8-bit text: ASCII case folding, comparisons ignoring case, trimming, replacing.
#pragma once

#include <string>
#include <string_view>

//! The character in upper case (ASCII letters only; other bytes unchanged).
constexpr char AsciiUpper(char C) noexcept {
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}
//! The character in lower case (ASCII letters only; other bytes unchanged).
constexpr char AsciiLower(char C) noexcept {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}
//! True for the characters that trimming removes: codes 0 to 32.
constexpr bool IsTrimChar(char C) noexcept {
    return static_cast<unsigned char>(C) <= ' ';
}

//! The text with ASCII letters in upper case.
std::string UpperCaseAscii(std::string_view S);
//! The text with ASCII letters in lower case.
std::string LowerCaseAscii(std::string_view S);
//! Whether the texts are equal ignoring ASCII case.
bool SameText(std::string_view A, std::string_view B) noexcept;
//! Negative, zero or positive as A sorts before, with or after B ignoring ASCII case (then by length).
int CompareText(std::string_view A, std::string_view B) noexcept;
//! Whether S begins with Prefix ignoring ASCII case.
bool StartsText(std::string_view S, std::string_view Prefix) noexcept;
//! Whether S ends with Suffix ignoring ASCII case.
bool EndsText(std::string_view S, std::string_view Suffix) noexcept;

//! True for the white space of a line of text: space, tab, carriage return and line feed.
constexpr bool IsWhiteSpaceChar(char C) noexcept {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}
//! S without leading and trailing spaces, tabs and line breaks (other control characters stay).
std::string_view TrimWhiteSpaceView(std::string_view S) noexcept;
//! S without leading and trailing characters of code 32 or less.
std::string_view TrimView(std::string_view S) noexcept;
//! S without leading characters of code 32 or less.
std::string_view TrimLeftView(std::string_view S) noexcept;
//! S without trailing characters of code 32 or less.
std::string_view TrimRightView(std::string_view S) noexcept;

//! Text with every occurrence of From (not empty) replaced by To, left to right.
std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To);
