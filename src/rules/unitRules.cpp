/*
 * Runs single edit rules and manages an owned, ordered set of them. TRule::Run checks the
 * prerequisite fields against the validate log, then times Execute with a coarse millisecond clock
 * and counts runs and skips. TRules hands the dataset, utility library and log to every rule only
 * when the value changes, so ForgetBindings must clear them before objects at reused addresses are
 * handed again. Queries filter rules by target and pass, then order them by RunOrderMinor;
 * WalkPrerequisites does a depth-first search through field prerequisites to find cycles.
 */
#include "rules/unitRules.h"

#include "common/unitTextUtils.h"
#include "rules/unitValidateLogAbstract.h"

#include <algorithm>
#include <cstdint>
#include <time.h>

namespace {
//! The built-in code of a rule skipped because a prerequisite field failed.
const std::string cstrPREREQUISITES_FAILED_CODE = "Vdx9";

} // namespace

// Milliseconds of a coarse monotonic clock: a rule is timed once per record, so the read must be cheap.
std::uint32_t RuleTickCount() noexcept {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &Now);
    // The millisecond count is truncated to 32 bits, so it wraps about every 49.7 days of uptime.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(Now.tv_nsec) / 1000000u);
}

// --- TRule
// ---------------------------------------------------------------------------------------------------

TRule::TRule() = default;

TRule::~TRule() = default;

void TRule::SetCurrentDataset(TDataset* Dataset) {
    CurrentDataset = Dataset;
}

void TRule::SetUtilsLibrary(TRuleUtilityFunctionsAbstract* Library) {
    UtilsLibrary = Library;
}

void TRule::SetValidateLog(TValidateLogAbstract* Log) {
    ValidateLog = Log;
}

bool TRule::DoesRuleHaveErrors() {
    return false;
}

// The self-check guards the PrerequisiteFields clear below, which would otherwise empty the list
// before copying it; SkipCount is deliberately left as it is.
void TRule::Assign(const TRule& Source) {
    if (&Source == this)
        return;
    FTargetFields = Source.FTargetFields;
    FTargetRecord = Source.FTargetRecord;
    FRunOrderMajor = Source.FRunOrderMajor;
    FRunOrderMinor = Source.FRunOrderMinor;
    TotalTicks = Source.TotalTicks;
    RunCount = Source.RunCount;
    PrerequisiteFields.Clear();
    PrerequisiteFields.AddStrings(Source.PrerequisiteFields);
    CurrentDataset = Source.CurrentDataset;
    UtilsLibrary = Source.UtilsLibrary;
    ValidateLog = Source.ValidateLog;
    SetRuleLines(Source.FRuleLines);
    FGeneratedRule = Source.FGeneratedRule;
}

void TRule::Run() {
    // A missing log throws before anything is counted, since both the prerequisite check and the
    // skip finding need it.
    if (!ValidateLog)
        throw ERuleError("The rule of \"" + FTargetRecord + "\" \"" + FTargetFields +
                         "\" was run without a validate log.");
    // A skipped run is neither timed nor added to RunCount, only to SkipCount.
    if (!ValidateLog->ArePrerequisiteFieldsValid(PrerequisiteFields)) {
        ++SkipCount;
        LogPrerequisitesFailed();
        return;
    }
    const std::uint32_t start = RuleTickCount();
    // If Execute throws, the statements below do not run, so TotalTicks and RunCount leave out the
    // failed run.
    Execute();
    // Unsigned subtraction keeps the elapsed time right across a wrap: a start of 4294967290 and
    // an end of 5 give 11.
    TotalTicks += RuleTickCount() - start;
    ++RunCount;
}

void TRule::LogPrerequisitesFailed() {
    ValidateLog->LogException(cstrPREREQUISITES_FAILED_CODE);
}

void TRule::AddRuleLine(const std::string& Line) {
    FRuleLines.push_back(Line);
    ++FRuleLinesVersion;
}

void TRule::SetRuleLines(const std::vector<std::string>& Lines) {
    // The version is bumped even when Lines is the rule's own vector, so handing the rule its own
    // text still counts as a change.
    if (&Lines != &FRuleLines)
        FRuleLines = Lines;
    ++FRuleLinesVersion;
}

TValidationStateAbstract* TRule::GetValidateState() const {
    return ValidateLog ? &ValidateLog->GetValidationState() : nullptr;
}

void TRule::ForgetBindings() {
    CurrentDataset = nullptr;
    UtilsLibrary = nullptr;
    ValidateLog = nullptr;
}

// --- TRules
// --------------------------------------------------------------------------------------------------

TRules::~TRules() {
    Clear();
}

void TRules::SetCurrentDataset(TDataset* Dataset) {
    // Because of this identity check, a new object at the address of the last one is not handed on
    // unless ForgetBindings cleared the field first.
    if (Dataset == CurrentDataset)
        return;
    CurrentDataset = Dataset;
    for (const auto& rule : FRules)
        rule->SetCurrentDataset(Dataset);
}

void TRules::SetUtilsLibrary(TRuleUtilityFunctionsAbstract* Library) {
    if (Library == UtilsLibrary)
        return;
    UtilsLibrary = Library;
    for (const auto& rule : FRules)
        rule->SetUtilsLibrary(Library);
}

void TRules::SetValidateLog(TValidateLogAbstract* Log) {
    if (Log == ValidateLog)
        return;
    ValidateLog = Log;
    for (const auto& rule : FRules)
        rule->SetValidateLog(Log);
}

void TRules::AddRule(std::unique_ptr<TRule> Rule) {
    if (!Rule)
        return;
    // Passes keep first-appearance order, not numeric order: majors 2, 1, 2 give passes [2, 1].
    const int order = Rule->GetRunOrderMajor();
    if (std::find(FRunningOrders.begin(), FRunningOrders.end(), order) == FRunningOrders.end())
        FRunningOrders.push_back(order);
    FRules.push_back(std::move(Rule));
}

void TRules::Clear() {
    // Popping from the back frees rules last first; FRunningOrders is not reset, so stale passes
    // remain.
    while (!FRules.empty())
        FRules.pop_back();
}

TRule* TRules::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    return FRules[static_cast<std::size_t>(Index)].get();
}

int TRules::IndexOf(const TRule* Rule) const {
    for (std::size_t i = 0; i < FRules.size(); ++i)
        if (FRules[i].get() == Rule)
            return static_cast<int>(i);
    return -1;
}

int TRules::GetRunningOrder(int PassIndex) const {
    if (PassIndex < 0 || PassIndex >= GetRunningOrdersCount())
        return 0;
    return FRunningOrders[static_cast<std::size_t>(PassIndex)];
}

template <class Match> TRuleList TRules::Query(int PassIndex, Match Matches) const {
    TRuleList result;
    // A pass the set does not have holds no rules.
    if (PassIndex != -1 && (PassIndex < 0 || PassIndex >= GetRunningOrdersCount()))
        return result;
    for (const auto& rule : FRules)
        if (Matches(*rule) && (PassIndex == -1 || rule->GetRunOrderMajor() ==
                                                      FRunningOrders[static_cast<std::size_t>(PassIndex)]))
            result.push_back(rule.get());
    // A stable sort keeps rules with equal RunOrderMinor in the order they were added.
    std::stable_sort(result.begin(), result.end(), [](const TRule* A, const TRule* B) {
        return A->GetRunOrderMinor() < B->GetRunOrderMinor();
    });
    return result;
}

TRuleList TRules::GetFieldRulesList(const std::string& RecordName, const std::string& FieldName,
                                    int PassIndex) const {
    return Query(PassIndex, [&](const TRule& Rule) {
        return SameText(Rule.GetTargetRecord(), RecordName) && SameText(Rule.GetTargetFields(), FieldName);
    });
}

TRuleList TRules::GetRecordOnlyRulesList(const std::string& RecordName, int PassIndex) const {
    return Query(PassIndex, [&](const TRule& Rule) {
        return SameText(Rule.GetTargetRecord(), RecordName) && Rule.GetTargetFields().empty();
    });
}

TRuleList TRules::GetNoRecordRulesList(int PassIndex) const {
    return Query(PassIndex, [](const TRule& Rule) { return Rule.GetTargetRecord().empty(); });
}

TRuleList TRules::GetMultiFieldRulesList(const std::string&, int) const {
    return {};
}

bool TRules::WalkPrerequisites(const std::string& RecordName, const std::string& StartField,
                               const std::string& FieldName, TStringList& Path) const {
    // A field already on the path closes a loop that does not pass through the start field; it is
    // added between asterisks to mark where the loop closes.
    if (Path.IndexOf(FieldName) >= 0) {
        Path.Add("*" + FieldName + "*");
        return true;
    }
    // Prerequisites are collected across every pass, so a cycle is found even when its rules run
    // in different passes.
    const TRuleList rules = GetFieldRulesList(RecordName, FieldName, -1);
    Path.Add(FieldName);
    for (const TRule* rule : rules)
        for (const std::string& prerequisite : rule->PrerequisiteFields.Lines()) {
            // Reaching the start field means the chain leads back to the rule's own field. For
            // example, A requiring B and B requiring A leaves the path A, B.
            if (SameText(prerequisite, StartField))
                return true;
            if (WalkPrerequisites(RecordName, StartField, prerequisite, Path))
                return true;
        }
    // Backtracking removes this field so that sibling branches start from a clean path.
    Path.Delete(Path.Count() - 1);
    return false;
}

TStringList TRules::QACheckForCyclicReferences() const {
    TStringList result;
    TStringList path;
    for (const auto& rule : FRules) {
        // Each rule's search starts with an empty path, so one cycle can be reported once for
        // every rule on it.
        path.Clear();
        if (WalkPrerequisites(rule->GetTargetRecord(), rule->GetTargetFields(), rule->GetTargetFields(),
                              path))
            result.Add(path.CommaText());
    }
    return result;
}

void TRules::ForgetBindings() {
    CurrentDataset = nullptr;
    UtilsLibrary = nullptr;
    ValidateLog = nullptr;
    // Each rule forgets its bindings too; otherwise its own setters would later skip an object at
    // an equal address.
    for (const auto& rule : FRules)
        rule->ForgetBindings();
}
