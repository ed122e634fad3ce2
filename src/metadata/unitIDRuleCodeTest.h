// Identification rules that only compare the record code at a fixed place of the line, tested as bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

//! The rule text "function IdRule(s : string) : Boolean; begin Result := Copy(s, a, n) = '<literal>'; end;",
//! recognised so that the line is tested by comparing bytes instead of running the script. The answer is the
//! script's for every line: the bytes from position a (from 1), at most n of them and fewer at the line's
//! end, compared case-sensitively with the literal.
struct TIDRuleCodeTest {
    //! Position of the first byte compared, from 1.
    std::size_t From = 1;
    //! Most bytes compared.
    std::size_t Count = 0;
    //! The text the bytes must equal.
    std::string Literal;

    //! The test the rule text Lines is, when it has exactly that shape (any spacing and line breaks, key
    //! words in any case); nothing for every other text, which the script engine runs.
    static std::optional<TIDRuleCodeTest> Recognise(const std::vector<std::string>& Lines);

    //! What Copy(Line, From, Count) = Literal gives in the script.
    bool Matches(std::string_view Line) const noexcept {
        const std::string_view Part = From <= Line.size() ? Line.substr(From - 1, Count) : std::string_view();
        return Part == Literal;
    }
};
