// Record identification rules: one record type's test of a data line, and the owning list of such rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

//! Decides whether a line of a data file is a record of one record type; shared with the ID-rule packages.
class TRawRecordIDRule {
public:
    TRawRecordIDRule() = default;
    virtual ~TRawRecordIDRule();
    TRawRecordIDRule(const TRawRecordIDRule&) = delete;
    TRawRecordIDRule& operator=(const TRawRecordIDRule&) = delete;

    //! The check itself: whether strDataLine is a record of this rule's type.
    virtual bool ExecuteIsRecordType(const std::string& strDataLine) = 0;
    //! Whether the rule's text fails to compile; false for a rule without text to compile.
    virtual bool DoesRuleHaveErrors();
    //! Copies the counters, the rule lines and GeneratedRule of Source (not RecordName).
    virtual void Assign(const TRawRecordIDRule& Source);

    //! Runs ExecuteIsRecordType, adding its time to TotalTicks and one to RunCount.
    bool IsRecordType(const std::string& strDataLine);
    //! Appends one line to the rule's source text.
    void AddRuleLine(const std::string& Line);
    //! Replaces the whole source text.
    void SetRuleLines(const std::vector<std::string>& Lines);
    //! The rule's source text, one entry per line.
    const std::vector<std::string>& GetRuleLines() const { return FRuleLines; }
    //! Marks the rule as generated (or not).
    void SetGeneratedRule(bool Value) { FGeneratedRule = Value; }
    //! Whether the rule was generated.
    bool GetGeneratedRule() const { return FGeneratedRule; }
    //! Sets the name of the record type the rule identifies.
    void SetRecordName(const std::string& Name) { FRecordName = Name; }
    //! The name of the record type the rule identifies.
    const std::string& GetRecordName() const { return FRecordName; }

    //! Milliseconds spent in ExecuteIsRecordType over all calls (wraps like the tick counter).
    std::uint32_t TotalTicks = 0;
    //! Number of calls of IsRecordType.
    int RunCount = 0;

protected:
    //! A number that changes whenever the rule lines change.
    std::uint64_t GetRuleLinesVersion() const { return FRuleLinesVersion; }

private:
    std::vector<std::string> FRuleLines; // the rule's source text
    std::uint64_t FRuleLinesVersion = 0; // bumped on every change of FRuleLines
    bool FGeneratedRule = false;         // made by a generator rather than read from a file
    std::string FRecordName;             // record type identified
};

//! An owning list of identification rules, in the order they were added.
class TRawRecordIDRules {
public:
    TRawRecordIDRules() = default;
    virtual ~TRawRecordIDRules();
    TRawRecordIDRules(const TRawRecordIDRules&) = delete;
    TRawRecordIDRules& operator=(const TRawRecordIDRules&) = delete;

    //! Appends a rule; the list owns it from then on.
    void AddRule(std::unique_ptr<TRawRecordIDRule> Rule);
    //! Position of Rule in the list, -1 when absent.
    int IndexOf(const TRawRecordIDRule* Rule) const;
    //! Number of rules.
    int GetCount() const { return static_cast<int>(FRules.size()); }
    //! The rule at Index, or nullptr when Index is out of range.
    TRawRecordIDRule* GetItem(int Index) const;
    //! Frees every rule, last first.
    void Clear();

private:
    std::vector<std::unique_ptr<TRawRecordIDRule>> FRules; // owned rules in order of addition
};
