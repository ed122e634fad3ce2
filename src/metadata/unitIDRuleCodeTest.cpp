#include "metadata/unitIDRuleCodeTest.h"

#include <algorithm>
#include <regex>

std::optional<TIDRuleCodeTest> TIDRuleCodeTest::Recognise(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines)
        Text.append(Line).push_back('\n');
    // Identifiers and key words ignore case in the script language; the literal is taken as written. No
    // comment, no second statement, no quote inside the literal: anything else is left to the engine.
    static const std::regex Shape(
        R"(^\s*function\s+IdRule\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*:\s*string\s*\)\s*:\s*Boolean\s*;)"
        R"(\s*begin\s+Result\s*:=\s*Copy\s*\(\s*\1\s*,\s*([0-9]{1,6})\s*,\s*([0-9]{1,6})\s*\)\s*=\s*)"
        R"('([^'\r\n]*)'\s*;?\s*end\s*;?\s*$)",
        std::regex::ECMAScript | std::regex::icase);
    std::smatch Match;
    if (!std::regex_match(Text, Match, Shape))
        return std::nullopt;
    TIDRuleCodeTest Test;
    // Copy takes a start below 1 as 1.
    Test.From = std::max<std::size_t>(1, std::stoul(Match[2].str()));
    Test.Count = std::stoul(Match[3].str());
    Test.Literal = Match[4].str();
    return Test;
}
