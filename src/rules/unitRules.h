// Edit rules (TRule) and a collection's ordered rule set (TRules), shared with the rule packages.
#pragma once

#include "common/Exceptions.h"
#include "common/unitStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDataset;
class TRuleUtilityFunctionsAbstract;
class TValidateLogAbstract;
class TValidationStateAbstract;

//! A rule could not run or a rule set could not be made.
VALDRIX_DECLARE_EXCEPTION(ERuleError, Exception);

//! One edit rule of a data collection: its targets, prerequisites, run order, text and counters; packages
//! derive from it, so its members and the order of its virtual operations must not change lightly.
class TRule {
public:
    //! An empty rule: no targets, run orders 0, no text, counters 0.
    TRule();
    virtual ~TRule();
    TRule(const TRule&) = delete;
    TRule& operator=(const TRule&) = delete;

protected:
    //! The rule's check of the current record.
    virtual void Execute() = 0;

public:
    //! Hands the rule the dataset of the record type being validated.
    virtual void SetCurrentDataset(TDataset* Dataset);
    //! Hands the rule the rule utility library.
    virtual void SetUtilsLibrary(TRuleUtilityFunctionsAbstract* Library);
    //! Hands the rule the validate log.
    virtual void SetValidateLog(TValidateLogAbstract* Log);
    //! Whether the rule's text fails to compile; false for a rule without text to compile.
    virtual bool DoesRuleHaveErrors();
    //! Copies Source's targets, run orders, counters (not SkipCount), prerequisites, references, text and
    //! GeneratedRule.
    virtual void Assign(const TRule& Source);
    //! Forgets the dataset, library and log (their objects are about to go) without handing on nulls.
    virtual void ForgetBindings();

    //! Runs the rule on the current record when its prerequisite fields have not failed, else logs "Vdx9".
    void Run();
    //! Run's check of the current record alone, for a runner that asks the prerequisites, reads the tick
    //! counter and keeps the counters itself, handing them over with AddCounts.
    void ExecuteUncounted() { Execute(); }
    //! Adds what a runner counted for the rule: Ticks to TotalTicks (wrapping), Runs to RunCount and Skips
    //! to SkipCount.
    void AddCounts(std::uint32_t Ticks, int Runs, int Skips) noexcept {
        TotalTicks += Ticks;
        RunCount += Runs;
        SkipCount += Skips;
    }
    //! Logs the built-in finding of a run skipped because a prerequisite field failed (Run's "Vdx9").
    void LogPrerequisitesFailed();

    //! Sets the name of the field the rule belongs to (empty for a record-level or global rule).
    void SetTargetFields(const std::string& Name) { FTargetFields = Name; }
    //! The name of the field the rule belongs to.
    const std::string& GetTargetFields() const { return FTargetFields; }
    //! Sets the name of the record type the rule belongs to (empty for a global rule).
    void SetTargetRecord(const std::string& Name) { FTargetRecord = Name; }
    //! The name of the record type the rule belongs to.
    const std::string& GetTargetRecord() const { return FTargetRecord; }
    //! Sets the pass value.
    void SetRunOrderMajor(int Value) { FRunOrderMajor = Value; }
    //! The pass value: the rule runs in the pass of this value.
    int GetRunOrderMajor() const { return FRunOrderMajor; }
    //! Sets the order within a pass.
    void SetRunOrderMinor(int Value) { FRunOrderMinor = Value; }
    //! The order within a pass (ascending).
    int GetRunOrderMinor() const { return FRunOrderMinor; }
    //! Marks the rule as a copy made for a further occurrence of a repeated field (or not).
    void SetGeneratedRule(bool Value) { FGeneratedRule = Value; }
    //! Whether the rule is a copy made for a further occurrence of a repeated field.
    bool GetGeneratedRule() const { return FGeneratedRule; }

    //! Appends one line to the rule's source text.
    void AddRuleLine(const std::string& Line);
    //! Replaces the rule's source text.
    void SetRuleLines(const std::vector<std::string>& Lines);
    //! The rule's source text, one entry per line.
    const std::vector<std::string>& GetRuleLines() const { return FRuleLines; }

    //! The dataset last handed to the rule, null when none.
    TDataset* GetCurrentDataset() const { return CurrentDataset; }
    //! The rule utility library last handed to the rule, null when none.
    TRuleUtilityFunctionsAbstract* GetUtilsLibrary() const { return UtilsLibrary; }
    //! The validate log last handed to the rule, null when none.
    TValidateLogAbstract* GetValidateLog() const { return ValidateLog; }
    //! The validation state of the validate log, null when the rule has no log.
    TValidationStateAbstract* GetValidateState() const;

    //! Milliseconds spent in Execute over all completed runs (wraps like the tick counter).
    std::uint32_t TotalTicks = 0;
    //! Number of completed Execute calls.
    int RunCount = 0;
    //! Names of the fields that must not have failed before the rule runs.
    TStringList PrerequisiteFields;
    //! Number of runs skipped because a prerequisite field had failed.
    int SkipCount = 0;

protected:
    //! A number that changes whenever the rule's text changes.
    std::uint64_t GetRuleLinesVersion() const { return FRuleLinesVersion; }

    //! The dataset of the record type being validated.
    TDataset* CurrentDataset = nullptr;
    //! The rule utility library.
    TRuleUtilityFunctionsAbstract* UtilsLibrary = nullptr;
    //! The validate log.
    TValidateLogAbstract* ValidateLog = nullptr;

private:
    std::string FTargetFields;           // field the rule belongs to
    std::string FTargetRecord;           // record type the rule belongs to
    int FRunOrderMajor = 0;              // pass value
    int FRunOrderMinor = 0;              // order within the pass
    std::vector<std::string> FRuleLines; // source text
    std::uint64_t FRuleLinesVersion = 0; // bumped on every change of FRuleLines
    bool FGeneratedRule = false;         // copy for a further occurrence of a repeated field
};

//! The millisecond tick counter rules are timed with (a coarse monotonic clock; it wraps).
std::uint32_t RuleTickCount() noexcept;

//! Rules in the order a query gives them; the rule set keeps owning them.
using TRuleList = std::vector<TRule*>;

//! A data collection's rule set: owns its rules in order of addition and knows the passes they run in;
//! packages add to it, so its members and the order of its virtual operations must not change lightly.
class TRules {
public:
    TRules() = default;
    //! Frees every rule.
    virtual ~TRules();
    TRules(const TRules&) = delete;
    TRules& operator=(const TRules&) = delete;

    //! Hands Dataset to every rule when it differs from the one handed last.
    virtual void SetCurrentDataset(TDataset* Dataset);
    //! Hands Library to every rule when it differs from the one handed last.
    virtual void SetUtilsLibrary(TRuleUtilityFunctionsAbstract* Library);
    //! Hands Log to every rule when it differs from the one handed last.
    virtual void SetValidateLog(TValidateLogAbstract* Log);
    //! Forgets the dataset, library and log in the set and in every rule, so that the next setters hand
    //! their objects to every rule even at the addresses of the old ones.
    virtual void ForgetBindings();

    //! Appends Rule (owned from now on) and notes its RunOrderMajor as a pass when new.
    void AddRule(std::unique_ptr<TRule> Rule);
    //! Frees every rule, last first; the passes stay.
    void Clear();
    //! Number of rules.
    int GetCount() const { return static_cast<int>(FRules.size()); }
    //! The rule at Index, null when Index is out of range.
    TRule* GetItem(int Index) const;
    //! Position of Rule, -1 when absent.
    int IndexOf(const TRule* Rule) const;
    //! Number of passes: the distinct RunOrderMajor values.
    int GetRunningOrdersCount() const { return static_cast<int>(FRunningOrders.size()); }
    //! The RunOrderMajor of pass PassIndex (from 0) in order of first appearance; 0 when out of range.
    int GetRunningOrder(int PassIndex) const;

    //! The rules of field FieldName of RecordName in pass PassIndex (-1: every pass), by RunOrderMinor.
    TRuleList GetFieldRulesList(const std::string& RecordName, const std::string& FieldName,
                                int PassIndex) const;
    //! The record-level rules of RecordName in pass PassIndex (-1: every pass), by RunOrderMinor.
    TRuleList GetRecordOnlyRulesList(const std::string& RecordName, int PassIndex) const;
    //! The rules over the whole file in pass PassIndex (-1: every pass), by RunOrderMinor.
    TRuleList GetNoRecordRulesList(int PassIndex) const;
    //! Rules over several fields of a record type: there are none.
    TRuleList GetMultiFieldRulesList(const std::string& RecordName, int PassIndex) const;
    //! One comma text per rule whose chain of field prerequisites leads back to its field or into a loop.
    TStringList QACheckForCyclicReferences() const;

    //! The dataset handed last, null when none.
    TDataset* GetCurrentDataset() const { return CurrentDataset; }
    //! The library handed last, null when none.
    TRuleUtilityFunctionsAbstract* GetUtilsLibrary() const { return UtilsLibrary; }
    //! The log handed last, null when none.
    TValidateLogAbstract* GetValidateLog() const { return ValidateLog; }

protected:
    //! The dataset handed last.
    TDataset* CurrentDataset = nullptr;
    //! The library handed last.
    TRuleUtilityFunctionsAbstract* UtilsLibrary = nullptr;
    //! The log handed last.
    TValidateLogAbstract* ValidateLog = nullptr;

private:
    template <class Match> TRuleList Query(int PassIndex, Match Matches) const;
    bool WalkPrerequisites(const std::string& RecordName, const std::string& StartField,
                           const std::string& FieldName, TStringList& Path) const;

    std::vector<std::unique_ptr<TRule>> FRules; // owned, in order of addition
    std::vector<int> FRunningOrders;            // distinct RunOrderMajor values in order of first appearance
};
