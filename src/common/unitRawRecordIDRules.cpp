/*
 * Times each rule check and stores rule lines under a version counter that subclasses can read to
 * notice edits, and keeps an owning list of rules. IsRecordType brackets ExecuteIsRecordType with
 * two tick reads and adds the difference to TotalTicks.
 */
#include "common/unitRawRecordIDRules.h"

#include <time.h>

namespace {
// Milliseconds of a coarse monotonic clock: the rule is timed once per line, so the read must be cheap.
std::uint32_t TickCount() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &Now);
    // The value is truncated to 32 bits, so it wraps about every 49.7 days, and the unsigned
    // subtraction in IsRecordType still gives the elapsed time across one wrap.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(Now.tv_nsec) / 1000000u);
}
} // namespace

TRawRecordIDRule::~TRawRecordIDRule() = default;

bool TRawRecordIDRule::DoesRuleHaveErrors() {
    return false;
}

void TRawRecordIDRule::Assign(const TRawRecordIDRule& Source) {
    TotalTicks = Source.TotalTicks;
    RunCount = Source.RunCount;
    // Copying through SetRuleLines bumps this rule's version, so a subclass sees the new lines.
    SetRuleLines(Source.FRuleLines);
    FGeneratedRule = Source.FGeneratedRule;
}

bool TRawRecordIDRule::IsRecordType(const std::string& strDataLine) {
    const std::uint32_t start = TickCount();
    const bool result = ExecuteIsRecordType(strDataLine);
    TotalTicks += TickCount() - start;
    ++RunCount;
    return result;
}

void TRawRecordIDRule::AddRuleLine(const std::string& Line) {
    FRuleLines.push_back(Line);
    ++FRuleLinesVersion;
}

void TRawRecordIDRule::SetRuleLines(const std::vector<std::string>& Lines) {
    // When Lines is this rule's own list, the copy is skipped but the version is still bumped.
    if (&Lines != &FRuleLines)
        FRuleLines = Lines;
    ++FRuleLinesVersion;
}

TRawRecordIDRules::~TRawRecordIDRules() {
    Clear();
}

void TRawRecordIDRules::AddRule(std::unique_ptr<TRawRecordIDRule> Rule) {
    // A null rule is ignored.
    if (Rule)
        FRules.push_back(std::move(Rule));
}

int TRawRecordIDRules::IndexOf(const TRawRecordIDRule* Rule) const {
    for (std::size_t i = 0; i < FRules.size(); ++i)
        if (FRules[i].get() == Rule)
            return static_cast<int>(i);
    return -1;
}

TRawRecordIDRule* TRawRecordIDRules::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    return FRules[static_cast<std::size_t>(Index)].get();
}

void TRawRecordIDRules::Clear() {
    // Popping from the back destroys the rules last first.
    while (!FRules.empty())
        FRules.pop_back();
}
