// The validator: runs a collection's rule set over every record of a data file, pass by pass.
#pragma once

#include "common/unitStringList.h"
#include "rules/unitRules.h"
#include "validation/unitFieldFormatChecks.h"
#include "validation/unitValidateLog.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDataset;
class TErrorsDataset;
class TField;
class TRawAllFilesProcessorValdrix;
class TRawFieldSpec;
class TRawDataset;
class TRawRecordSpec;
class TRuleUtilityFunctions;
class TValidatedDataFile;

//! A rule set's rules by record type, taken once per run: the rule queries of a record type then look at
//! that type's own rules only, with the rule set's answers.
class TRulesByRecord {
public:
    //! The rules of Rules (not owned) by their record type.
    explicit TRulesByRecord(const TRules& Rules);

    //! TRules::GetFieldRulesList.
    TRuleList GetFieldRulesList(const std::string& RecordName, const std::string& FieldName,
                                int PassIndex) const;
    //! TRules::GetRecordOnlyRulesList.
    TRuleList GetRecordOnlyRulesList(const std::string& RecordName, int PassIndex) const;

private:
    template <class Match> TRuleList Query(const std::string& RecordName, int PassIndex, Match Matches) const;

    const TRules& FRules;
    // The rules of each record type in the rule set's order; the names compare ignoring case.
    std::vector<std::pair<std::string, TRuleList>> FByRecord;
};

//! One rule of a record type's plan for a pass: the rule, the positions its prerequisite names were found at,
//! and what the pass counted for it, handed to the rule when the pass ends (or the run stops).
struct TRuleStep {
    //! The rule (owned by the rule set).
    TRule* Rule = nullptr;
    //! The positions of the rule's prerequisite names in the validation state.
    TValidateLog::TPrerequisitePositions Prerequisites;
    //! Milliseconds spent in the rule's check, not yet handed to the rule.
    std::uint32_t Ticks = 0;
    //! Completed runs not yet handed to the rule.
    int Runs = 0;
    //! Runs skipped for a failed prerequisite, not yet handed to the rule.
    int Skips = 0;

    //! Adds the counts to the rule and starts them again from 0.
    void CommitCounts() noexcept;
};

//! Runs the steps of the plans as TRule::Run runs a rule, counting into the steps. Rules run one straight
//! after another share a reading of the tick counter: the end of one is the start of the next.
class TRuleRunner {
public:
    //! Runs Step's rule on the current record; Log is the run's validate log.
    void Run(TRuleStep& Step, TValidateLog& Log);
    //! Something else ran, or a record starts: the next rule reads the tick counter itself.
    void Interrupt() noexcept { FHeld = false; }

private:
    bool FHeld = false;      // FLast is the tick count at the end of the rule run last
    std::uint32_t FLast = 0; // that tick count
};

//! The shared objects of one validation: the rule set, the built-in checks, the utility library and the log.
class TValidatorSupportObjects {
public:
    //! Makes the log, the library and the checks for File and hands the log and the library to Rules.
    TValidatorSupportObjects(TValidatedDataFile& File, TRules& Rules);
    //! Frees the checks, the log and the library (the rule set forgets them first).
    ~TValidatorSupportObjects();
    TValidatorSupportObjects(const TValidatorSupportObjects&) = delete;
    TValidatorSupportObjects& operator=(const TValidatorSupportObjects&) = delete;

    //! Makes a new utility library over the file's raw data of now and hands it to the rule set (the raw
    //! data was replaced after a pass that drove the identification).
    void RenewUtilsLibrary();

    //! The rule set (not owned).
    TRules& Rules;
    //! The rule set's rules by record type.
    TRulesByRecord RulesByRecord;
    //! The built-in field checks.
    std::unique_ptr<TFieldFormatChecks> FormatChecks;
    //! The rule utility library.
    std::unique_ptr<TRuleUtilityFunctions> UtilsLibrary;
    //! The validate log.
    std::unique_ptr<TValidateLog> ValidateLog;
    //! Runs the rules of the record types' plans.
    TRuleRunner Runner;

private:
    TValidatedDataFile& FFile;
};

//! What is done for one field in one pass.
class TFieldValidatorCheck {
public:
    TFieldValidatorCheck() = default;
    virtual ~TFieldValidatorCheck();
    TFieldValidatorCheck(const TFieldValidatorCheck&) = delete;
    TFieldValidatorCheck& operator=(const TFieldValidatorCheck&) = delete;

    //! The names of the fields that must be valid before the check runs.
    virtual const TStringList& GetPrerequisiteFields() const { return PrerequisiteList; }
    //! Runs the check on the current record.
    virtual void Execute() = 0;
    //! A short name for the log.
    virtual std::string GetCheckName() const = 0;

    //! The prerequisite names this check keeps.
    TStringList PrerequisiteList;
};

//! The built-in format check of a field that has no rule of its own.
class TFieldValidatorCheck_InBuiltFormatCheck : public TFieldValidatorCheck {
public:
    //! The check of FieldSpec (not owned) with the run's objects.
    TFieldValidatorCheck_InBuiltFormatCheck(TValidatorSupportObjects& SupportObjects,
                                            const TRawFieldSpec& FieldSpec)
        : SupportObjects(SupportObjects), FieldSpec(FieldSpec),
          Plan(SupportObjects.FormatChecks->MakePlan(FieldSpec)) {}
    void Execute() override;
    std::string GetCheckName() const override { return "FORMAT CHECK"; }

    //! The run's objects.
    TValidatorSupportObjects& SupportObjects;
    //! The field checked.
    const TRawFieldSpec& FieldSpec;
    //! The field's checks decided once per run, for the path taken while the processing log is closed.
    TFieldCheckPlan Plan;
};

//! A field's one rule of the pass.
class TFieldValidatorCheck_SingleScript : public TFieldValidatorCheck {
public:
    //! Runs Rule (not owned); its prerequisites are copied.
    TFieldValidatorCheck_SingleScript(TRule& Rule, TValidatorSupportObjects& SupportObjects);
    void Execute() override { Rule.Run(); }
    std::string GetCheckName() const override { return "RULE CHECK"; }

    //! The rule run.
    TRule& Rule;
    //! The run's objects.
    TValidatorSupportObjects& SupportObjects;
};

//! A field's several rules of the pass, run in list order.
class TFieldValidatorCheck_SeveralScripts : public TFieldValidatorCheck {
public:
    //! Runs the rules of RuleList (copied; the rules not owned); their prerequisites in rule order.
    TFieldValidatorCheck_SeveralScripts(const TRuleList& RuleList, TValidatorSupportObjects& SupportObjects);
    void Execute() override;
    std::string GetCheckName() const override { return "RULE CHECK"; }

    //! The rules run.
    TRuleList RuleList;
    //! The run's objects.
    TValidatorSupportObjects& SupportObjects;
};

class TFieldValidator;

//! Where planned built-in checks write their findings: the field checked last is made current in the
//! validate log, with its value, only when a finding is written or the record's fields are done.
class TPlannedFieldFindings : public TFieldCheckLog {
public:
    //! Findings written to Log (not owned).
    explicit TPlannedFieldFindings(TValidateLog& Log) noexcept : FLog(Log) {}
    //! Makes the pending field current, then writes the finding.
    void LogException(const std::string& Code) override;
    //! Field (not owned), whose value is Value, is the field checked last and not yet current in the log.
    void SetPending(const TFieldValidator& Field, std::string_view Value) noexcept {
        FPending = &Field;
        FValue = Value;
    }
    //! No field is pending: the general path makes its field current itself.
    void Forget() noexcept { FPending = nullptr; }
    //! Makes the pending field, if any, current in the log with its value.
    void Flush();

private:
    TValidateLog& FLog;
    const TFieldValidator* FPending = nullptr;
    std::string_view FValue;
};

//! The validation of one field of a record type in one pass.
class TFieldValidator {
public:
    //! Chooses the check of FieldSpec for Pass (from 1): its rules, else in pass 1 the built-in check.
    TFieldValidator(const TRawFieldSpec& FieldSpec, int Pass, TValidatorSupportObjects& SupportObjects,
                    const TRawRecordSpec& RecordSpec);
    ~TFieldValidator();
    TFieldValidator(const TFieldValidator&) = delete;
    TFieldValidator& operator=(const TFieldValidator&) = delete;

    //! Validates the field of the current record.
    void Validate();
    //! Whether the field's check is built in with a plan, so that ValidatePlanned may take it.
    bool Planned() const noexcept { return FPlanned != nullptr; }
    //! Validate for a planned field while the processing log is closed: the same findings and field state,
    //! but the log's current field and value are set only through Findings (when a finding is written or
    //! the record's fields are done). No name is looked up and nothing is copied for a value that passes.
    //! Views holds the layout fields of the record being validated when its dataset is a raw dataset (null
    //! otherwise): the field's value is taken from it.
    void ValidatePlanned(TPlannedFieldFindings& Findings, const std::vector<std::string_view>* Views);
    //! ValidatePlanned for a record whose layout fields Views (not null) holds, read from Dataset (the log's
    //! current dataset); States is the log's validation state. A blank value of a field that may be blank
    //! is answered here, without a call.
    void ValidateViewed(TPlannedFieldFindings& Findings, const std::vector<std::string_view>& Views,
                        const TDataset* Dataset, TValidationStateAbstract& States);

    //! Whether the field is planned and its blank value passes the built-in check without a finding.
    bool BlankPasses() const noexcept { return FBlankPasses; }
    //! Whether the field's value is read from the layout field views of Dataset, at ViewIndex.
    bool ReadsViewsOf(const TDataset* Dataset) const noexcept { return FReader == 1 && FDataset == Dataset; }
    //! The field's position among the layout field views of its record.
    std::size_t ViewIndex() const noexcept { return static_cast<std::size_t>(FSpecField); }

    //! The field.
    const TRawFieldSpec& FieldSpec;
    //! The run's objects.
    TValidatorSupportObjects& SupportObjects;
    //! A check was made.
    bool Active = false;
    //! What is done for the field in this pass; null when nothing.
    std::unique_ptr<TFieldValidatorCheck> Check;
    //! The field's position in its record type.
    int FieldIndex = -1;
    //! The field's name.
    std::string FieldName;
    //! A level in prerequisite order (0: no prerequisites).
    int Level = 0;
    //! The field's rules of the pass, in run order.
    TRuleList RuleList;
    //! Their steps in the record validator's plan; null when the field's check is built in.
    TRuleStep* Steps = nullptr;
    //! Number of Steps.
    std::size_t StepCount = 0;

private:
    std::string_view CurrentValue();
    //! Runs the plan on Value for the named State: Value becomes pending in Findings, the state is marked
    //! checked and takes the answer; a blank value of a field that is not mandatory passes without the plan.
    void CheckPlannedValue(TPlannedFieldFindings& Findings, TFieldState& State, std::string_view Value);

    TFieldValidatorCheck_InBuiltFormatCheck* FPlanned = nullptr; // Check when it may take the planned path

    TDataset* FDataset = nullptr; // the dataset the field below belongs to
    TField* FField = nullptr;     // the dataset's field of this name, null when it has none
    int FSpecField = -1;          // the field's spec position in FDataset when it reads lines directly
    int FReader = 0;              // 0: generic field, 1: raw dataset, 2: line dataset
    std::string FScratch;         // the value of a generic field
    bool FBlankPasses = false;    // planned, and a blank value passes the built-in check without a finding
};

//! The validation of one record type: its field validators and record-level rules of the current pass.
class TRecordValidator {
public:
    //! A validator of RecordSpec (not owned) whose lists are built at its first record.
    TRecordValidator(const TRawRecordSpec& RecordSpec, TValidatorSupportObjects& SupportObjects);
    ~TRecordValidator();
    TRecordValidator(const TRecordValidator&) = delete;
    TRecordValidator& operator=(const TRecordValidator&) = delete;

    //! Uses the checks of Pass (from 1) from the next record on.
    void SetPass(int Pass);
    //! Validates the current record.
    void Validate();
    //! Hands what the plan counted to the rules.
    void CommitCounts() noexcept;

    //! The record type.
    const TRawRecordSpec& RecordSpec;
    //! The fields that have a check in the current pass, in validation order.
    std::vector<std::unique_ptr<TFieldValidator>> FieldValidators;
    //! The record-level rules of the current pass.
    TRuleList RecordRules;
    //! The pass the lists were built for.
    int Pass = 0;
    //! The record type's name.
    std::string RecordName;
    //! The run's objects.
    TValidatorSupportObjects& SupportObjects;
    //! The lists must be built before the next record.
    bool NeedsRebuild = true;

private:
    const std::vector<std::string_view>* RecordViews();
    std::size_t ValidateLeading(TPlannedFieldFindings& Findings, const std::vector<std::string_view>& Views,
                                const TDataset* Dataset, TValidationStateAbstract& States, bool UseRuns);
    void MakeBlankRuns(const std::vector<std::string_view>& Views, const TDataset* Dataset,
                       const TValidationStateAbstract& States);
    void BuildLists();
    void SortByPrerequisites();
    bool LeadsTo(const std::string& Name, const std::string& FieldName, std::vector<bool>& Visited) const;

    std::vector<TRuleStep> FSteps;     // the pass's rules, the fields' in field order, then the record's
    TRuleStep* FRecordSteps = nullptr; // the record-level rules' steps in FSteps, RecordRules.size() of them
    bool FUseViews = false;            // the fields read before the first rule pay for reading them all
    std::size_t FLeading = 0;          // the planned field validators before the first one that is not
    TDataset* FViewsDataset = nullptr; // the dataset FViewsRaw was found for
    TRawDataset* FViewsRaw = nullptr;  // that dataset when it is a raw dataset, else null
    // Runs of field validators, one after another, whose fields' spans follow one another in the line, are
    // read from FRunsViews and pass a blank value: a blank span passes them all. FBlankRuns[i] is the length
    // of the run that starts at validator i (0 for none); made after a record of FRunsDataset was validated.
    std::vector<std::size_t> FBlankRuns;
    const std::vector<std::string_view>* FRunsViews = nullptr; // the views the runs were made for
    const TDataset* FRunsDataset = nullptr;                    // the dataset the runs were made for
    int FRunsStates = 0; // the field states the runs' fields need (their highest position + 1)
};

//! Runs a rule set over every record of a validated file, one pass per running order.
class TValidator {
public:
    TValidator() = default;
    TValidator(const TValidator&) = delete;
    TValidator& operator=(const TValidator&) = delete;

    //! Validates File with Rules; Processor is the file's identification pass, finished or driven from here.
    void Validate(TValidatedDataFile& File, TRawAllFilesProcessorValdrix& Processor, TRules& Rules);

    //! The errors dataset of the file validated last (not owned).
    TErrorsDataset* Errors = nullptr;
    //! Records validated, over all passes.
    std::int32_t ValidatedCount = 0;
    //! Records the first pass validated, by record type name: what a stopped validation has checked.
    std::map<std::string, std::int32_t> CheckedByRecordType;
    //! Validation stopped because the critical findings reached the limit.
    bool LimitReached = false;
    //! Validation stopped because the user cancelled it.
    bool Cancelled = false;
    //! The limit of critical findings the last validation ran under; 0 or less for none.
    std::int32_t CriticalLimit = 0;

    //! The finding of an exception in a field check.
    static constexpr const char* cstrFIELD_EXCEPTION_CODE = "Vdx10";
    //! The finding of an exception in a record-level rule.
    static constexpr const char* cstrRECORD_EXCEPTION_CODE = "Vdx11";
    //! The finding of an exception in a rule over the whole file.
    static constexpr const char* cstrFILE_EXCEPTION_CODE = "Vdx12";
    //! The message banked for rules that never ran.
    static constexpr const char* cstrRULES_NOT_RUN_MESSAGE = "One or more scripts exist, but were not run.";
    //! The message banked for fields whose prerequisites form a cycle.
    static constexpr const char* cstrCYCLIC_MESSAGE = "One or more fields had cyclic dependencies.";
};
