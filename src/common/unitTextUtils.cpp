/*
 * Folds ASCII case one byte at a time, leaving every other byte as it is, and builds the
 * comparisons that ignore case on that folding. The trim helpers shrink a view in place without
 * copying, and ReplaceAll rebuilds the text from the pieces between matches.
 */
#include "common/unitTextUtils.h"

#include <algorithm>

std::string UpperCaseAscii(std::string_view S) {
    std::string Result(S);
    for (char& C : Result)
        C = AsciiUpper(C);
    return Result;
}

std::string LowerCaseAscii(std::string_view S) {
    std::string Result(S);
    for (char& C : Result)
        C = AsciiLower(C);
    return Result;
}

bool SameText(std::string_view A, std::string_view B) noexcept {
    // Folding never changes the length, so texts of different lengths are never equal.
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiUpper(A[I]) != AsciiUpper(B[I]))
            return false;
    return true;
}

int CompareText(std::string_view A, std::string_view B) noexcept {
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        // Folding to lower case and comparing unsigned bytes puts '_' before letters, so
        // CompareText("_x", "ax") is -1; when one text is a prefix of the other, the shorter sorts
        // first.
        const auto CA = static_cast<unsigned char>(AsciiLower(A[I]));
        const auto CB = static_cast<unsigned char>(AsciiLower(B[I]));
        if (CA != CB)
            return CA < CB ? -1 : 1;
    }
    if (A.size() != B.size())
        return A.size() < B.size() ? -1 : 1;
    return 0;
}

bool StartsText(std::string_view S, std::string_view Prefix) noexcept {
    return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

bool EndsText(std::string_view S, std::string_view Suffix) noexcept {
    return S.size() >= Suffix.size() && SameText(S.substr(S.size() - Suffix.size()), Suffix);
}

std::string_view TrimLeftView(std::string_view S) noexcept {
    while (!S.empty() && IsTrimChar(S.front()))
        S.remove_prefix(1);
    return S;
}

std::string_view TrimRightView(std::string_view S) noexcept {
    while (!S.empty() && IsTrimChar(S.back()))
        S.remove_suffix(1);
    return S;
}

std::string_view TrimView(std::string_view S) noexcept {
    return TrimRightView(TrimLeftView(S));
}

std::string_view TrimWhiteSpaceView(std::string_view S) noexcept {
    while (!S.empty() && IsWhiteSpaceChar(S.front()))
        S.remove_prefix(1);
    while (!S.empty() && IsWhiteSpaceChar(S.back()))
        S.remove_suffix(1);
    return S;
}

std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To) {
    // An empty From would be found at every position without advancing, so the text comes back
    // unchanged.
    if (From.empty())
        return std::string(Text);
    std::string Result;
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Found = Text.find(From, Start);
        if (Found == std::string_view::npos)
            break;
        Result.append(Text, Start, Found - Start);
        Result += To;
        // The search resumes after each match, so matches never overlap: "aaa" with "aa" replaced
        // by "b" gives "ba".
        Start = Found + From.size();
    }
    Result.append(Text, Start, std::string_view::npos);
    return Result;
}
