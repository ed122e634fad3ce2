/*
 * Validates a data file's records against rules and built-in field format checks, in one or more
 * passes. TValidationRun drives each pass, either over lines the processor identifies as it reads
 * or over datasets already loaded. For each record it sets the current record type and hands the
 * record to a TRecordValidator, which runs its field validators in prerequisite order and then the
 * record-only rules; file-level rules run after each pass. TValidatorSupportObjects owns the
 * validate log, utility library and format checks that all of these share, and binds them into the
 * rule set. TRuleRunner times rule runs into TRuleStep counters, which are later committed to the
 * rules. When the processing log is closed, fields whose only check is a planned built-in one take
 * a faster path that reads the record's field views and defers log updates through
 * TPlannedFieldFindings.
 */
#include "validation/unitValidate.h"

#include "common/unitTextUtils.h"
#include "foundation/unitLog.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataIndexBuilderValdrix.h"
#include "rawdata/unitRawFileProcessorValdrix.h"
#include "rawdata/unitRawLineDataset.h"
#include "rules/unitRuleTextTests.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFieldFormatChecks.h"
#include "validation/unitRuleUtilityFunctions.h"
#include "validation/unitValidateLog.h"
#include "validation/unitValidatedDataFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

namespace {

// Most processing-log lines below are built only when this is true, so a run with the log closed
// skips building their strings.
bool LogOpen() {
    return MainLog->Logging();
}

// The bare file name shown in progress messages; for example, "in/a.txt" gives "a.txt".
std::string WithoutFolder(const std::string& FileName) {
    return std::filesystem::path(FileName).filename().string();
}

//! Turns an exception of a check or a rule into a finding and error lines.
void LogCheckException(TValidateLog& Log, const char* Code, const char* FixedText,
                       const std::exception& Error, const std::string& SecondLine) {
    // The finding goes to the validate log whether or not the processing log is open; only the
    // text lines depend on it.
    Log.LogException(Code);
    if (!LogOpen())
        return;
    // The first line puts the fixed text between asterisks and quotes the exception text with its
    // surrounding blanks trimmed.
    MainLog->AddLine({clfError, clfCommitBuffer},
                     std::string("*") + FixedText + "*: \"" + std::string(TrimView(Error.what())) + "\"", 2);
    if (!SecondLine.empty())
        MainLog->AddLine({clfError, clfCommitBuffer}, SecondLine);
}

//! The fewest fields a run of blank-passing fields holds: in shorter runs testing the span costs more than it
//! saves.
constexpr std::size_t cMinBlankRun = 4;

//! Past the last character of code above 32 among the Size characters at First; First when there is none.
const char* PastLastVisible(const char* First, std::size_t Size) noexcept {
    // Spaces, the usual padding, are passed over eight at a time.
    constexpr std::uint64_t Spaces = 0x2020202020202020ULL;
    // The scan runs backwards from the end, so only trailing padding is passed over. For example,
    // Size 20 holding "AB" and 18 spaces: two 8-byte words of spaces bring Last to First+4, then
    // the byte loop brings it to First+2.
    const char* Last = First + Size;
    std::uint64_t Word;
    // memcpy loads the 8 bytes whatever their alignment. Any byte other than a space, such as a
    // tab, stops this loop and is left to the byte loop.
    while (Last - First >= 8 && (std::memcpy(&Word, Last - 8, 8), Word == Spaces))
        Last -= 8;
    // Every byte of code 32 or less counts as padding, control characters included; the cast keeps
    // bytes above 127 from comparing as negative.
    while (Last > First && static_cast<unsigned char>(Last[-1]) <= ' ')
        --Last;
    return Last;
}

//! Orders record type names ignoring case.
struct TNameLess {
    // As the comparator of the maps below, it makes names that differ only in case one key, so
    // "HDR" finds an entry stored as "hdr".
    bool operator()(std::string_view A, std::string_view B) const noexcept { return CompareText(A, B) < 0; }
};

} // namespace

// --- TRulesByRecord
// -----------------------------------------------------------------------------------------

TRulesByRecord::TRulesByRecord(const TRules& Rules) : FRules(Rules) {
    // Groups the rules by target record, matching names while ignoring case. Groups keep the order
    // in which record names first appear, and each group keeps its rules in rule-set order. The
    // lookup is linear in the number of distinct record types.
    for (int i = 0; i < Rules.GetCount(); ++i) {
        TRule* Rule = Rules.GetItem(i);
        const std::string& Record = Rule->GetTargetRecord();
        auto Group = std::find_if(FByRecord.begin(), FByRecord.end(),
                                  [&](const auto& Entry) { return SameText(Entry.first, Record); });
        if (Group == FByRecord.end())
            Group = FByRecord.insert(FByRecord.end(), {Record, {}});
        Group->second.push_back(Rule);
    }
}

// The rule set's query over the record type's rules alone: the same rules, in the same order.
template <class Match>
TRuleList TRulesByRecord::Query(const std::string& RecordName, int PassIndex, Match Matches) const {
    TRuleList Result;
    // PassIndex -1 means every pass; any other index outside the running orders gives an empty
    // list instead of reading out of range.
    if (PassIndex != -1 && (PassIndex < 0 || PassIndex >= FRules.GetRunningOrdersCount()))
        return Result;
    const auto Group = std::find_if(FByRecord.begin(), FByRecord.end(),
                                    [&](const auto& Entry) { return SameText(Entry.first, RecordName); });
    if (Group == FByRecord.end())
        return Result;
    // A pass index maps to a major run order; for example, with running orders {10, 20}, PassIndex
    // 1 keeps the rules whose major order is 20.
    const int Order = PassIndex == -1 ? 0 : FRules.GetRunningOrder(PassIndex);
    for (TRule* Rule : Group->second)
        if (Matches(*Rule) && (PassIndex == -1 || Rule->GetRunOrderMajor() == Order))
            Result.push_back(Rule);
    // stable_sort keeps rule-set order among rules with equal minor order, so the result matches
    // the rule set's own query.
    std::stable_sort(Result.begin(), Result.end(), [](const TRule* A, const TRule* B) {
        return A->GetRunOrderMinor() < B->GetRunOrderMinor();
    });
    return Result;
}

// Rules aimed at one field; the whole target-fields text must equal the field name, ignoring case.
TRuleList TRulesByRecord::GetFieldRulesList(const std::string& RecordName, const std::string& FieldName,
                                            int PassIndex) const {
    return Query(RecordName, PassIndex,
                 [&](const TRule& Rule) { return SameText(Rule.GetTargetFields(), FieldName); });
}

// The record's rules with no target fields, which TRecordValidator::Validate runs after all its
// fields.
TRuleList TRulesByRecord::GetRecordOnlyRulesList(const std::string& RecordName, int PassIndex) const {
    return Query(RecordName, PassIndex, [](const TRule& Rule) { return Rule.GetTargetFields().empty(); });
}

// --- TRuleStep, TRuleRunner
// ---------------------------------------------------------------------------------------

void TRuleStep::CommitCounts() noexcept {
    // Counts build up in the step and reach the rule in one AddCounts call. Zeroing them
    // afterwards lets the step be committed again without counting twice, and an all-zero step
    // skips the call.
    if (Ticks == 0 && Runs == 0 && Skips == 0)
        return;
    Rule->AddCounts(Ticks, Runs, Skips);
    Ticks = 0;
    Runs = 0;
    Skips = 0;
}

void TRuleRunner::Run(TRuleStep& Step, TValidateLog& Log) {
    TRule& Rule = *Step.Rule;
    // The flag is read and cleared before anything else, so any return or exception below leaves
    // the next run to read the counter afresh.
    const bool Held = FHeld;
    FHeld = false;
    // A rule bound to another log (or none) runs as the rule set runs it.
    if (Rule.GetValidateLog() != &Log) {
        // A rule run this way is neither timed nor counted in the step.
        Rule.Run();
        return;
    }
    // A rule without prerequisites has nothing to ask while the processing log is closed.
    if ((Rule.PrerequisiteFields.Count() != 0 || MainLog->Logging()) &&
        !Log.ArePrerequisiteFieldsValid(Rule.PrerequisiteFields, Step.Prerequisites)) {
        // The skip reaches the rule when the step's counts are committed.
        ++Step.Skips;
        Rule.LogPrerequisitesFailed();
        return;
    }
    const std::uint32_t Start = Held ? FLast : RuleTickCount();
    // A check that raises counts nothing, and the next rule reads the counter itself.
    Rule.ExecuteUncounted();
    FLast = RuleTickCount();
    FHeld = true;
    // The end tick becomes the next rule's start while FHeld stays set, so consecutive rules read
    // the counter once each.
    Step.Ticks += FLast - Start;
    ++Step.Runs;
}

// --- TValidatorSupportObjects
// --------------------------------------------------------------------------------------

TValidatorSupportObjects::TValidatorSupportObjects(TValidatedDataFile& File, TRules& Rules)
    : Rules(Rules), RulesByRecord(Rules), FFile(File) {
    TRawDataCollectionValdrix& Collection = File.DataCollection();
    // A cached rule set may still hold the addresses of the objects of an earlier run.
    Rules.ForgetBindings();
    // The validate log writes findings into the file's errors and reads its raw data. It and the
    // utility library are bound into the rule set; the format checks are reached only through this
    // object.
    ValidateLog =
        std::make_unique<TValidateLog>(&File.GetErrors(), File.RawData(), Collection.ErrorCodes.get());
    Rules.SetValidateLog(ValidateLog.get());
    UtilsLibrary = std::make_unique<TRuleUtilityFunctions>(&Collection, File.RawData());
    Rules.SetUtilsLibrary(UtilsLibrary.get());
    FormatChecks = std::make_unique<TFieldFormatChecks>(&Collection);
}

// The body runs before the owned members are destroyed, so the cached rule set never holds
// addresses of freed objects.
TValidatorSupportObjects::~TValidatorSupportObjects() {
    Rules.ForgetBindings();
}

// Called after the file's raw data is replaced, so that the library and the log read the new raw
// data. The current record name and the lookup-missing state carry over, keeping the record
// context.
void TValidatorSupportObjects::RenewUtilsLibrary() {
    auto Library = std::make_unique<TRuleUtilityFunctions>(&FFile.DataCollection(), FFile.RawData());
    Library->CurrentRecordName = UtilsLibrary->CurrentRecordName;
    Library->LookupTableNotFound = UtilsLibrary->LookupTableNotFound;
    // Both objects are alive here, so the rule set sees a new address.
    Rules.SetUtilsLibrary(Library.get());
    // The old library is freed only here, after the rule set already points at the new one.
    UtilsLibrary = std::move(Library);
    ValidateLog->SetRawData(FFile.RawData());
}

// --- checks
// --------------------------------------------------------------------------------------------------

TFieldValidatorCheck::~TFieldValidatorCheck() = default;

// State may be null, for example before the field states exist; the check still runs and reports
// to the log.
void TFieldValidatorCheck_InBuiltFormatCheck::Execute() {
    TValidateLog& Log = *SupportObjects.ValidateLog;
    TFieldState* State = Log.GetValidationState().GetCurrentField();
    if (State)
        State->Checked = true;
    // The result is kept in the field's state when there is one.
    const bool Valid = SupportObjects.FormatChecks->CheckField(
        FieldSpec, Log.GetDataValue(), Log, SupportObjects.UtilsLibrary->FieldCheckLookups());
    if (State)
        State->Valid = Valid;
}

// The rule's prerequisite names are copied into this check's own list, which field ordering reads.
TFieldValidatorCheck_SingleScript::TFieldValidatorCheck_SingleScript(TRule& Rule,
                                                                     TValidatorSupportObjects& SupportObjects)
    : Rule(Rule), SupportObjects(SupportObjects) {
    for (const std::string& Name : Rule.PrerequisiteFields.Lines())
        PrerequisiteList.Add(Name);
}

// The prerequisites of every rule in the list, gathered in rule order.
TFieldValidatorCheck_SeveralScripts::TFieldValidatorCheck_SeveralScripts(
    const TRuleList& RuleList, TValidatorSupportObjects& SupportObjects)
    : RuleList(RuleList), SupportObjects(SupportObjects) {
    for (const TRule* Rule : RuleList)
        for (const std::string& Name : Rule->PrerequisiteFields.Lines())
            PrerequisiteList.Add(Name);
}

// Rules run in the order of the list, which the query sorted by minor run order.
void TFieldValidatorCheck_SeveralScripts::Execute() {
    for (TRule* Rule : RuleList)
        Rule->Run();
}

// --- TFieldValidator
// -----------------------------------------------------------------------------------------

TFieldValidator::TFieldValidator(const TRawFieldSpec& FieldSpec, int Pass,
                                 TValidatorSupportObjects& SupportObjects, const TRawRecordSpec& RecordSpec)
    : FieldSpec(FieldSpec), SupportObjects(SupportObjects) {
    // Pass is 1-based here and goes to the rule query as Pass - 1, a 0-based running-order index.
    FieldIndex = RecordSpec.IndexOfField(FieldSpec.Name);
    FieldName = FieldSpec.Name;
    RuleList = SupportObjects.RulesByRecord.GetFieldRulesList(RecordSpec.Name, FieldSpec.Name, Pass - 1);
    // Fields with rules get a script check. Only a field with no rules on pass 1 gets the built-in
    // format check. A field without rules on a later pass keeps Check null, so the validator is
    // inactive and BuildLists drops it.
    if (RuleList.size() == 1)
        Check = std::make_unique<TFieldValidatorCheck_SingleScript>(*RuleList.front(), SupportObjects);
    else if (RuleList.size() > 1)
        Check = std::make_unique<TFieldValidatorCheck_SeveralScripts>(RuleList, SupportObjects);
    else if (Pass == 1) {
        auto BuiltIn = std::make_unique<TFieldValidatorCheck_InBuiltFormatCheck>(SupportObjects, FieldSpec);
        // Only a plan that is not General can be run directly on a value by CheckPlanned, which
        // makes the validator Planned. A field that is not mandatory then lets a blank value pass
        // without running the plan.
        if (!BuiltIn->Plan.General) {
            FPlanned = BuiltIn.get();
            FBlankPasses = !BuiltIn->Plan.Mandatory;
        }
        Check = std::move(BuiltIn);
    }
    Active = Check != nullptr;
}

TFieldValidator::~TFieldValidator() = default;

// The field, and whether a direct view can be read, are looked up once and cached until the
// validate log's current dataset changes.
std::string_view TFieldValidator::CurrentValue() {
    TDataset* Dataset = SupportObjects.ValidateLog->GetCurrentDataset();
    if (Dataset != FDataset) {
        FDataset = Dataset;
        FField = Dataset ? Dataset->FindField(FieldName) : nullptr;
        FReader = 0;
        if (FField) {
            // Reader 1 or 2 reads a view straight from a raw or raw-line dataset when the field's
            // index lies within its spec fields; reader 0 falls back to the field's string value.
            // For example, a field at index 5 of a raw dataset with 3 spec fields is read through
            // AsString.
            if (auto* Raw = dynamic_cast<TRawDataset*>(Dataset);
                Raw && FField->Index() < Raw->SpecFieldCount())
                FReader = 1;
            else if (auto* Line = dynamic_cast<TRawLineDataset*>(Dataset);
                     Line && FField->Index() < Line->SpecFieldCount())
                FReader = 2;
            FSpecField = FField->Index();
        }
    }
    // A dataset that lacks the field yields an empty value.
    if (!FField)
        return {};
    switch (FReader) {
    case 1:
        return static_cast<TRawDataset*>(FDataset)->FieldView(FSpecField);
    case 2:
        return static_cast<TRawLineDataset*>(FDataset)->FieldView(FSpecField);
    default:
        // FScratch owns the string, so the returned view stays valid until the next call.
        FScratch = FField->AsString();
        return FScratch;
    }
}

void TFieldValidator::Validate() {
    TValidateLog& Log = *SupportObjects.ValidateLog;
    // The log keeps the name by reference: the field spec's name lives as long as the collection.
    Log.SetCurrentField(FieldIndex, FieldSpec.Name);
    // The value is in the log before the check or any rule runs, so rules and findings see it.
    Log.SetDataValue(CurrentValue());
    const bool Logging = LogOpen();
    if (Logging) {
        MainLog->BeginBuffer();
        MainLog->AddLine({clfPCall}, "FieldValidator.Validate [N.B. NameOfCheck=\"" + Check->GetCheckName() +
                                         "\", CurrentField=\"" + Log.GetFieldName() +
                                         "\", CurrentFieldValue=\"" + Log.GetDataValue() + "\"]");
        MainLog->AddLine({clfDontWrite, clfValueEntry}, "F=" + FieldName);
    }
    try {
        // StepCount is 0 for a built-in check. A field with rules runs them one step at a time
        // through the runner, so each run is timed into its own step.
        if (StepCount == 0)
            Check->Execute();
        else
            for (std::size_t i = 0; i < StepCount; ++i)
                SupportObjects.Runner.Run(Steps[i], Log);
    } catch (const std::exception& Error) {
        // An exception from the check becomes a finding, and the record goes on to its next field.
        LogCheckException(Log, TValidator::cstrFIELD_EXCEPTION_CODE,
                          "Software exception occur while validating field.", Error,
                          "occured while validating the following field: \"" + FieldName + "\"");
    }
    if (Logging) {
        MainLog->AddLine({clfPCompleted}, "=Completed");
        MainLog->AddLine({clfInfo}, "");
        MainLog->EndBuffer();
    }
}

inline void TFieldValidator::CheckPlannedValue(TPlannedFieldFindings& Findings, TFieldState& State,
                                               std::string_view Value) {
    // The field and its value are only made pending here; the log's current field changes when a
    // finding needs it or on Flush, so fields that pass save those log updates.
    Findings.SetPending(*this, Value);
    State.Checked = true;
    // For example, a field that is not mandatory and holds "   " is valid without running the
    // plan; a mandatory field always runs it.
    if (FBlankPasses && RuleText::IsBlank(Value)) {
        State.Valid = true;
        return;
    }
    try {
        State.Valid = TFieldFormatChecks::CheckPlanned(FPlanned->Plan, Value, Findings,
                                                       SupportObjects.UtilsLibrary->FieldCheckLookups());
    } catch (const std::exception& Error) {
        // Flushing first makes the exception finding land on this field and its value.
        Findings.Flush();
        LogCheckException(*SupportObjects.ValidateLog, TValidator::cstrFIELD_EXCEPTION_CODE,
                          "Software exception occur while validating field.", Error,
                          "occured while validating the following field: \"" + FieldName + "\"");
    }
}

// Mirrors Validate with the built-in check: the field's state is named and marked checked, the plan runs,
// and the state takes its answer. The log's current field is set through Findings before any finding.
void TFieldValidator::ValidatePlanned(TPlannedFieldFindings& Findings,
                                      const std::vector<std::string_view>* Views) {
    TValidateLog& Log = *SupportObjects.ValidateLog;
    TFieldState* State = Log.GetValidationState().NameFieldByReference(FieldIndex, FieldSpec.Name);
    if (!State) {
        // The first record of the run makes the field states: the general path does it.
        Findings.Forget();
        Validate();
        return;
    }
    // The record's views serve a field read from the same raw dataset, as CurrentValue would read it.
    const std::string_view Value = Views && FReader == 1 && FDataset == Log.GetCurrentDataset()
                                       ? (*Views)[static_cast<std::size_t>(FSpecField)]
                                       : CurrentValue();
    CheckPlannedValue(Findings, *State, Value);
}

// ValidatePlanned with the record's views at hand; the built-in check finds a value of characters of code 32
// or less blank, and a blank value of a field that is not mandatory passes it without a finding.
inline void TFieldValidator::ValidateViewed(TPlannedFieldFindings& Findings,
                                            const std::vector<std::string_view>& Views,
                                            const TDataset* Dataset, TValidationStateAbstract& States) {
    TFieldState* State;
    // The fast path needs the cache made for this very dataset and an existing field state. State
    // is assigned only once the first two tests pass; any miss falls back to ValidatePlanned,
    // which may refresh the cache.
    if (FReader != 1 || FDataset != Dataset ||
        !(State = States.NameFieldByReference(FieldIndex, FieldSpec.Name))) {
        ValidatePlanned(Findings, &Views);
        return;
    }
    const std::string_view Value = Views[static_cast<std::size_t>(FSpecField)];
    CheckPlannedValue(Findings, *State, Value);
}

// Flushing first sends the exception to the pending field and its value.
void TPlannedFieldFindings::LogException(const std::string& Code) {
    Flush();
    FLog.LogException(Code);
}

// Only the last pending field is applied, and nothing is done when none is pending.
void TPlannedFieldFindings::Flush() {
    if (!FPending)
        return;
    FLog.SetCurrentField(FPending->FieldIndex, FPending->FieldSpec.Name);
    FLog.SetDataValue(FValue);
    // Cleared so that a second Flush does not set the same field again.
    FPending = nullptr;
}

// --- TRecordValidator
// ----------------------------------------------------------------------------------------

const std::vector<std::string_view>* TRecordValidator::RecordViews() {
    // The dynamic_cast is made once per change of dataset. A dataset that is not raw gives null,
    // which turns the views path off for the record.
    TDataset* Dataset = SupportObjects.ValidateLog->GetCurrentDataset();
    if (Dataset != FViewsDataset) {
        FViewsDataset = Dataset;
        FViewsRaw = dynamic_cast<TRawDataset*>(Dataset);
    }
    return FViewsRaw ? FViewsRaw->FieldViews() : nullptr;
}

// Finds runs of consecutive validators whose values lie back to back in one buffer, so that
// ValidateLeading can test a whole span for trailing blanks in one scan. The record type's views,
// dataset and needed state count are kept so Validate can tell when the runs still fit.
void TRecordValidator::MakeBlankRuns(const std::vector<std::string_view>& Views, const TDataset* Dataset,
                                     const TValidationStateAbstract& States) {
    FRunsViews = &Views;
    FRunsDataset = Dataset;
    FRunsStates = 0;
    FBlankRuns.assign(FieldValidators.size(), 0);
    // A field joins only if it is planned, lets blanks pass, reads views of this dataset at a
    // valid index, has a field state, and has a view that is not empty.
    auto Joins = [&](std::size_t At) {
        const TFieldValidator& Validator = *FieldValidators[At];
        return Validator.Planned() && Validator.BlankPasses() && Validator.ReadsViewsOf(Dataset) &&
               Validator.ViewIndex() < Views.size() && Validator.FieldIndex >= 0 &&
               !Validator.FieldSpec.Name.empty() && Validator.FieldIndex < States.GetFieldStateCount() &&
               !Views[Validator.ViewIndex()].empty();
    };
    for (std::size_t Start = 0; Start < FieldValidators.size();) {
        if (!Joins(Start)) {
            ++Start;
            continue;
        }
        std::size_t End = Start + 1;
        while (End < FieldValidators.size() && Joins(End)) {
            const std::string_view Before = Views[FieldValidators[End - 1]->ViewIndex()];
            // The next view must start exactly where the previous one ends; for example, bytes
            // 0..4 and 4..9 join, while a gap or a reversed order ends the run.
            if (Views[FieldValidators[End]->ViewIndex()].data() != Before.data() + Before.size())
                break;
            ++End;
        }
        // Runs shorter than cMinBlankRun keep 0 and are checked field by field; a longer run's
        // length is stored at its first validator.
        if (End - Start >= cMinBlankRun) {
            FBlankRuns[Start] = End - Start;
            // The highest field index a run touches, plus one, is the field-state count that
            // Validate requires before it uses the runs.
            for (std::size_t I = Start; I < End; ++I)
                FRunsStates = std::max(FRunsStates, FieldValidators[I]->FieldIndex + 1);
        }
        Start = End;
    }
}

TRecordValidator::TRecordValidator(const TRawRecordSpec& RecordSpec, TValidatorSupportObjects& SupportObjects)
    : RecordSpec(RecordSpec), RecordName(RecordSpec.Name), SupportObjects(SupportObjects) {}

TRecordValidator::~TRecordValidator() = default;

// Rules differ by pass, so a change of pass marks the lists stale; they are rebuilt at the next
// Validate.
void TRecordValidator::SetPass(int Value) {
    if (Value == Pass)
        return;
    Pass = Value;
    NeedsRebuild = true;
}

// A depth-first search: true when following prerequisite names from Name reaches FieldName.
// Visited stops a validator from being expanded twice, so a cycle that does not involve FieldName
// cannot recurse without end.
bool TRecordValidator::LeadsTo(const std::string& Name, const std::string& FieldName,
                               std::vector<bool>& Visited) const {
    for (std::size_t i = 0; i < FieldValidators.size(); ++i) {
        if (Visited[i] || !SameText(FieldValidators[i]->FieldName, Name))
            continue;
        Visited[i] = true;
        for (const std::string& Prerequisite : FieldValidators[i]->Check->GetPrerequisiteFields().Lines())
            if (SameText(Prerequisite, FieldName) || LeadsTo(Prerequisite, FieldName, Visited))
                return true;
    }
    return false;
}

// Levels are raised until none change. Each field with prerequisites gets one more than the
// highest level among them. For example, if A has no prerequisites and is at level 0, B needing A
// gets 1 and C needing B gets 2; the stable sort then gives A, B, C, with equal levels keeping
// spec order.
void TRecordValidator::SortByPrerequisites() {
    const std::size_t Count = FieldValidators.size();
    bool Changed = true;
    bool Cycle = false;
    while (Changed && !Cycle) {
        Changed = false;
        for (std::size_t i = 0; i < Count && !Cycle; ++i) {
            TFieldValidator& Validator = *FieldValidators[i];
            const TStringList& Prerequisites = Validator.Check->GetPrerequisiteFields();
            if (Prerequisites.Count() == 0)
                continue;
            int Highest = 0;
            for (const std::string& Prerequisite : Prerequisites.Lines()) {
                std::vector<bool> Visited(Count, false);
                // A prerequisite that leads back to this field is a cycle. It is reported, and
                // leveling stops with the levels reached so far.
                if (LeadsTo(Prerequisite, Validator.FieldName, Visited)) {
                    if (LogOpen())
                        MainLog->AddLine({clfError, clfCommitBuffer},
                                         "Cyclic prerequisite dependency between \"" + Validator.FieldName +
                                             "\" and \"" + Prerequisite + "\"");
                    ProcessingMessageBank.AddMessage(TValidator::cstrCYCLIC_MESSAGE);
                    Cycle = true;
                    break;
                }
                // A prerequisite that names no active field adds nothing to the level.
                for (const auto& Other : FieldValidators)
                    if (SameText(Other->FieldName, Prerequisite))
                        Highest = std::max(Highest, Other->Level);
            }
            if (Cycle)
                break;
            if (Validator.Level != Highest + 1) {
                Validator.Level = Highest + 1;
                Changed = true;
            }
        }
    }
    // stable_sort keeps spec order among fields of equal level.
    std::stable_sort(FieldValidators.begin(), FieldValidators.end(),
                     [](const auto& A, const auto& B) { return A->Level < B->Level; });
}

void TRecordValidator::CommitCounts() noexcept {
    for (TRuleStep& Step : FSteps)
        Step.CommitCounts();
}

void TRecordValidator::BuildLists() {
    // The old steps' counts go to their rules before the steps, and the validators pointing into
    // them, are discarded.
    CommitCounts();
    FSteps.clear();
    FRecordSteps = nullptr;
    FBlankRuns.clear();
    FRunsViews = nullptr;
    FRunsDataset = nullptr;
    FieldValidators.clear();
    RecordRules.clear();
    // One validator is made per spec field, and inactive ones are dropped.
    for (const auto& Field : RecordSpec.Fields) {
        auto Validator = std::make_unique<TFieldValidator>(*Field, Pass, SupportObjects, RecordSpec);
        if (Validator->Active)
            FieldValidators.push_back(std::move(Validator));
    }
    SortByPrerequisites();
    // Reading every field of a record at once costs a few instructions per field and saves far more per field
    // read from it; it is read only until the first rule, which may move the dataset.
    std::size_t Leading = 0;
    // Leading counts the planned validators before the first one that runs rules or the general
    // check.
    while (Leading < FieldValidators.size() && FieldValidators[Leading]->Planned())
        ++Leading;
    // Views pay off only when at least one field in eight is a leading planned field. For example,
    // 3 of 30 gives 24 >= 30, which is false, so views are off; 4 of 30 gives 32 >= 30.
    FUseViews = Leading * 8 >= RecordSpec.Fields.size();
    FLeading = Leading;
    if (LogOpen())
        for (const auto& Validator : FieldValidators) {
            std::string Line = Validator->FieldName + " - " + Validator->Check->GetCheckName();
            const TStringList& Prerequisites = Validator->Check->GetPrerequisiteFields();
            if (Prerequisites.Count() > 0)
                Line += "- Prerequisites: " + Prerequisites.CommaText();
            MainLog->AddLine({clfInfo, clfIgnoreBuffering}, Line);
        }
    NeedsRebuild = false;
    RecordRules = SupportObjects.RulesByRecord.GetRecordOnlyRulesList(RecordName, Pass - 1);
    // The plan: one step per rule run, the fields' in validation order, then the record's.
    std::size_t Count = RecordRules.size();
    for (const auto& Validator : FieldValidators)
        Count += Validator->RuleList.size();
    // FSteps is sized once, before any pointer into it is taken; a later resize would leave Steps
    // and FRecordSteps dangling.
    FSteps.resize(Count);
    std::size_t Next = 0;
    for (const auto& Validator : FieldValidators) {
        // Each validator points at its own slice of FSteps. For example, fields with 2 rules and 1
        // rule plus one record rule give slices [0,2) and [2,3), with the record steps at 3.
        Validator->Steps = Validator->RuleList.empty() ? nullptr : &FSteps[Next];
        Validator->StepCount = Validator->RuleList.size();
        for (TRule* Rule : Validator->RuleList)
            FSteps[Next++].Rule = Rule;
    }
    FRecordSteps = RecordRules.empty() ? nullptr : &FSteps[Next];
    for (TRule* Rule : RecordRules)
        FSteps[Next++].Rule = Rule;
}

// Returns FLeading, the number of validators handled here, so Validate goes on from the first
// field after them.
inline std::size_t TRecordValidator::ValidateLeading(TPlannedFieldFindings& Findings,
                                                     const std::vector<std::string_view>& Views,
                                                     const TDataset* Dataset,
                                                     TValidationStateAbstract& States, bool UseRuns) {
    TRuleRunner& Runner = SupportObjects.Runner;
    if (!UseRuns) {
        for (std::size_t I = 0; I < FLeading; ++I) {
            FieldValidators[I]->ValidateViewed(Findings, Views, Dataset, States);
            Runner.Interrupt();
        }
        return FLeading;
    }
    for (std::size_t I = 0; I < FLeading; ++I) {
        // The blank tail of a run's span passes each field within it as the field's own check would.
        if (const std::size_t Run = FBlankRuns[I]; Run > 1) {
            const std::string_view First = Views[FieldValidators[I]->ViewIndex()];
            const std::string_view Last = Views[FieldValidators[I + Run - 1]->ViewIndex()];
            // One scan over the whole span finds where its visible text ends. For example, with
            // five 4-byte fields whose last visible byte is byte 5, the first two fields are
            // checked and the other three pass.
            const char* const Visible = PastLastVisible(
                First.data(), static_cast<std::size_t>(Last.data() + Last.size() - First.data()));
            std::size_t Blank = I;
            while (Blank < I + Run && Views[FieldValidators[Blank]->ViewIndex()].data() < Visible)
                ++Blank;
            for (std::size_t Field = I; Field < Blank; ++Field) {
                FieldValidators[Field]->ValidateViewed(Findings, Views, Dataset, States);
                Runner.Interrupt();
            }
            // These fields hold only bytes of code 32 or less and are not mandatory, so they pass
            // just as CheckPlannedValue would pass them, without a finding.
            for (std::size_t Field = Blank; Field < I + Run; ++Field) {
                const TFieldValidator& Passed = *FieldValidators[Field];
                TFieldState* State = States.NameFieldByReference(Passed.FieldIndex, Passed.FieldSpec.Name);
                State->Checked = true;
                State->Valid = true;
            }
            if (Blank < I + Run) {
                // The run's last field becomes pending with its value, as if it had been checked
                // last, so a later Flush leaves the log as the field-by-field path would.
                Findings.SetPending(*FieldValidators[I + Run - 1], Last);
                Runner.Interrupt();
            }
            I += Run - 1;
            continue;
        }
        FieldValidators[I]->ValidateViewed(Findings, Views, Dataset, States);
        Runner.Interrupt();
    }
    return FLeading;
}

void TRecordValidator::Validate() {
    const bool Logging = LogOpen();
    if (Logging) {
        MainLog->BeginBuffer();
        MainLog->AddLine({clfPCall}, "TRecordValidator.Validate [N.B. RecordName=\"" + RecordName + "\"]");
    }
    // The lists are built on the first record after a change of pass.
    if (NeedsRebuild)
        BuildLists();
    TRuleRunner& Runner = SupportObjects.Runner;
    Runner.Interrupt();
    if (Logging) {
        for (const auto& Validator : FieldValidators) {
            Validator->Validate();
            if (Validator->StepCount == 0)
                Runner.Interrupt();
        }
    } else {
        // The planned path writes no processing log lines; the general path writes them all.
        TPlannedFieldFindings Findings(*SupportObjects.ValidateLog);
        // A rule may move the dataset to another record: after one, each field is read as the general path
        // reads it.
        const std::vector<std::string_view>* const Views = FUseViews ? RecordViews() : nullptr;
        TValidationStateAbstract& States = SupportObjects.ValidateLog->GetValidationState();
        const TDataset* Dataset = SupportObjects.ValidateLog->GetCurrentDataset();
        // Runs made for these views and this dataset can be used again. UseRuns also requires
        // enough field states for the highest field that a run touches.
        const bool RunsMade = Views && Views == FRunsViews && Dataset == FRunsDataset;
        const bool UseRuns = RunsMade && FRunsStates > 0 && States.GetFieldStateCount() >= FRunsStates;
        // The leading planned fields read the record's views; the fields after them as the general path does.
        std::size_t I = Views ? ValidateLeading(Findings, *Views, Dataset, States, UseRuns) : 0;
        for (; I < FieldValidators.size(); ++I) {
            TFieldValidator& Validator = *FieldValidators[I];
            if (Validator.Planned()) {
                Validator.ValidatePlanned(Findings, nullptr);
                Runner.Interrupt();
            } else {
                Findings.Forget();
                Validator.Validate();
                if (Validator.StepCount == 0)
                    Runner.Interrupt();
            }
        }
        // After the fields, the log shows the last one current with its value, as the general path leaves it.
        Findings.Flush();
        // The runs are made once the record type's fields have found where they read their values.
        if (Views && !RunsMade)
            MakeBlankRuns(*Views, Dataset, States);
    }
    if (Logging)
        MainLog->AddLine({clfDontWrite, clfValueEntry}, "F=");
    // Record-only rules run after every field, with no current field and the value "Multiple".
    if (!RecordRules.empty()) {
        TValidateLog& Log = *SupportObjects.ValidateLog;
        // The log keeps the name by reference, so it needs an empty name that outlives the call.
        static const std::string NoField;
        Log.SetCurrentField(-1, NoField);
        Log.SetDataValue("Multiple");
        for (std::size_t i = 0; i < RecordRules.size(); ++i) {
            if (Logging) {
                MainLog->BeginBuffer();
                MainLog->AddLine({clfInfo}, "Record Level Rule Check:");
            }
            try {
                // Each record rule has its own step, taken from FRecordSteps in RecordRules order.
                Runner.Run(FRecordSteps[i], Log);
            } catch (const std::exception& Error) {
                LogCheckException(Log, TValidator::cstrRECORD_EXCEPTION_CODE,
                                  "Software exception occur while validating record.", Error,
                                  "occured while validating the following record: \"" + RecordName + "\"");
            }
            if (Logging) {
                MainLog->AddLine({clfInfo}, "");
                MainLog->EndBuffer();
            }
        }
    }
    if (Logging) {
        MainLog->AddLine({clfPCompleted}, "=Completed");
        MainLog->AddLine({clfInfo}, "");
        MainLog->EndBuffer();
    }
}

// --- TValidator
// ----------------------------------------------------------------------------------------------

namespace {

//! One validation: the state that the passes share.
class TValidationRun {
public:
    // Only references are taken here; Prepare builds the support objects and validators once Run
    // starts.
    TValidationRun(TValidator& Owner, TValidatedDataFile& File, TRawAllFilesProcessorValdrix& Processor,
                   TRules& Rules)
        : FOwner(Owner), FFile(File), FProcessor(Processor), FRules(Rules),
          FSpecs(*File.DataCollection().RecordSpecs) {}

    void Run();

private:
    void Prepare();
    void VisitDatasets();
    void VisitLines();
    bool VisitOne(std::int32_t LineSize, TRawdatasetValdrix* Dataset);
    void ValidateRecord(TRawdatasetValdrix* Dataset);
    void StoreFirstPassAction(TValidateAction Action, TRawdatasetValdrix* Dataset);
    void FinishDrivenPass();
    void RunFileRules();
    void WritePassStatus();
    void ReportRules();
    void CleanUp() noexcept;
    void CommitRuleCounts() noexcept;
    void SetRecordType(const std::string& Name, int Index, TDataset* Dataset);
    void ReportProgress(std::int32_t LineSize);
    bool Cancelled() const { return ProgressStatus.Cancelled; }

    TValidator& FOwner;
    TValidatedDataFile& FFile;
    TRawAllFilesProcessorValdrix& FProcessor;
    TRules& FRules;
    const TRawRecordSpecs& FSpecs;
    // Owned support objects, which every record validator refers to; CleanUp resets them last.
    std::unique_ptr<TValidatorSupportObjects> FSupport;
    std::vector<std::unique_ptr<TRecordValidator>> FValidators;
    // Non-owning pointers into FValidators, keyed by record name while ignoring case.
    std::map<std::string, TRecordValidator*, TNameLess> FByName;
    // Each record spec's position in the spec list, used as the record index on the line-driven
    // pass.
    std::map<std::string, int, TNameLess> FSpecPositions;
    // Spec names in list order, compared with the dataset order of the raw data provided after a
    // driven pass.
    std::vector<std::string> FSpecNames;
    std::unique_ptr<TProgressRegulatorItemsPerInterval> FRegulator;
    // The critical-finding limit; 0 or less sets no limit.
    int FLimit = 0;
    int FPass = 0;
    // At least 1; it sets the title and the progress total.
    int FPasses = 1;
    // True only on a pass that reads lines from the processor, which can only be the first pass.
    bool FDriven = false;
    bool FCancelled = false;
    int FBuffersAtStart = 0;
    TRecordValidator* FCurrentValidator = nullptr;
    std::int32_t* FCheckedOfType = nullptr; // the first-pass count of the current record type
    TDataset* FCurrentDataset = nullptr;
    // The file bytes times the number of passes; this is the progress denominator.
    std::int64_t FByteTotal = 0;
    std::int64_t FBytes = 0;
    std::int32_t FProcessed = 0;
    int FLastPercent = -1;
};

void TValidationRun::Prepare() {
    FOwner.Errors = &FFile.GetErrors();
    FOwner.ValidatedCount = 0;
    FOwner.CheckedByRecordType.clear();
    FOwner.LimitReached = false;
    FOwner.Cancelled = false;
    FSupport = std::make_unique<TValidatorSupportObjects>(FFile, FRules);
    FLimit = PerformanceOptions().GetCriticalExceptionLimit();
    FOwner.CriticalLimit = FLimit;
    // One record validator is made per spec and kept for the whole run.
    const TStringList All = FSpecs.GetAllRecordSpecsList();
    for (int i = 0; i < All.Count(); ++i) {
        const TRawRecordSpec* Spec = All.Objects<TRawRecordSpec>(i);
        FSpecNames.push_back(Spec->Name);
        FSpecPositions.emplace(Spec->Name, i);
        FValidators.push_back(std::make_unique<TRecordValidator>(*Spec, *FSupport));
        FByName.emplace(Spec->Name, FValidators.back().get());
    }
    // The errors' calculated fields stay off until CleanUp turns them back on.
    FOwner.Errors->SetCalcFieldsEnabled(false);
    FRegulator = std::make_unique<TProgressRegulatorItemsPerInterval>();
    FPasses = std::max(1, FRules.GetRunningOrdersCount());
    std::int64_t FileBytes = 0;
    for (const std::string& Name : FFile.FileNames.Lines()) {
        std::error_code Error;
        // With the error_code form, a file that cannot be measured adds nothing instead of
        // throwing.
        const auto Size = std::filesystem::file_size(Name, Error);
        if (!Error)
            FileBytes += static_cast<std::int64_t>(Size);
    }
    // For example, files of 1000 and 500 bytes with 3 passes give 4500.
    FByteTotal = FileBytes * FPasses;
    ProgressStatus.StartProgress("");
}

void TValidationRun::Run() {
    // CleanUp closes any buffers above this count that an exception left open.
    FBuffersAtStart = MainLog->BufferCount();
    try {
        Prepare();
        // If the processor has not finished, the first pass reads lines as they are identified.
        FDriven = !FProcessor.Finished();
        const bool HasDatasets = FFile.RawData() && FFile.RawData()->Datasets().GetCount() > 0;
        // With neither lines to read nor datasets, no pass runs and only the rule report follows.
        const bool AnyPass = FDriven || HasDatasets;
        if (AnyPass) {
            if (LogOpen())
                MainLog->BeginBuffer();
            // Passes go on until cancellation, the critical limit, or the last running order; with
            // no running orders, the first pass is the only one.
            for (FPass = 1;; ++FPass) {
                if (FPasses == 1)
                    ProgressStatus.SetProgressMessage("@NewTitle=Validating ...");
                else
                    ProgressStatus.SetProgressMessage("@NewTitle=Validating (Pass " + std::to_string(FPass) +
                                                      " of " + std::to_string(FPasses) + ")");
                for (const auto& Validator : FValidators)
                    Validator->SetPass(FPass);
                if (LogOpen())
                    MainLog->AddLine({clfInfo}, "Starting pass no. " + std::to_string(FPass));
                if (FDriven)
                    VisitLines();
                else
                    VisitDatasets();
                // Step counts reach the rules at the end of each pass, before the rule report
                // reads them.
                CommitRuleCounts();
                // After a driven pass the processor's raw data is taken over, so later passes walk
                // its datasets.
                if (FDriven)
                    FinishDrivenPass();
                RunFileRules();
                WritePassStatus();
                if (FCancelled || FOwner.LimitReached)
                    break;
                FDriven = false;
                if (FPass >= FRules.GetRunningOrdersCount())
                    break;
            }
            if (LogOpen()) {
                MainLog->AddLine({clfInfo}, "");
                MainLog->EndBuffer();
            }
        }
        ReportRules();
    } catch (...) {
        CleanUp();
        throw;
    }
    CleanUp();
}

// The log, the utility library and the rule set all switch to the record type and dataset
// together.
void TValidationRun::SetRecordType(const std::string& Name, int Index, TDataset* Dataset) {
    TValidateLog& Log = *FSupport->ValidateLog;
    Log.SetRecordName(Name);
    Log.SetRecordIndex(Index);
    FSupport->UtilsLibrary->CurrentRecordName = Name;
    const auto Found = FByName.find(Name);
    // A record type with no spec has no validator; its records count toward progress but are not
    // validated.
    FCurrentValidator = Found == FByName.end() ? nullptr : Found->second;
    FCheckedOfType = &FOwner.CheckedByRecordType[Name];
    FCurrentDataset = Dataset;
    FSupport->UtilsLibrary->CurrentDataset = Dataset;
    Log.SetCurrentDataset(Dataset);
    FRules.SetCurrentDataset(Dataset);
}

void TValidationRun::ReportProgress(std::int32_t LineSize) {
    FRegulator->IncItemCount();
    ++FProcessed;
    // Each line adds its size plus 2, which FByteTotal does not include, so the ratio can pass
    // 1000 and is clamped.
    FBytes += static_cast<std::int64_t>(LineSize) + 2;
    // An empty data file has nothing to measure against: it shows as done.
    long PerMille = 1000;
    if (FByteTotal > 0)
        PerMille = std::lround(static_cast<double>(FBytes) / static_cast<double>(FByteTotal) * 1000.0);
    PerMille = std::clamp(PerMille, 0L, 1000L);
    const int Percent = static_cast<int>(PerMille / 10);
    const bool Due = FRegulator->IsDue();
    // The message is refreshed only when the regulator's interval is due or the whole percent
    // changes.
    if (!Due && Percent == FLastPercent)
        return;
    if (Due)
        FRegulator->Reset();
    FLastPercent = Percent;
    ProgressStatus.UpdateProgress(std::to_string(FProcessed) + " records processed (" +
                                      std::to_string(FRegulator->ItemsPerInterval) + " recs/sec), " +
                                      std::to_string(FOwner.Errors->Table().RecordCount()) + " exceptions",
                                  static_cast<float>(PerMille) / 10.0f);
}

// Steps 4 to 10 of one line or record; false when the visit ends here.
bool TValidationRun::VisitOne(std::int32_t LineSize, TRawdatasetValdrix* Dataset) {
    TValidateLog& Log = *FSupport->ValidateLog;
    if (Cancelled()) {
        FCancelled = true;
        return false;
    }
    if (LogOpen()) {
        char Number[16];
        // %.10d zero-pads the line number to ten digits; for example, 42 becomes 0000000042.
        std::snprintf(Number, sizeof Number, "%.10d", static_cast<int>(Log.GetLineNo()));
        MainLog->AddLine({clfInfo}, std::string("Validating Line: ") + Number + " : " + Log.GetRecordName());
        MainLog->AddLine({clfDontWrite, clfValueEntry, clfValueBookmark},
                         "L=" + std::to_string(Log.GetLineNo()));
    }
    ReportProgress(LineSize);
    if (FCurrentValidator && FCurrentDataset) {
        ValidateRecord(Dataset);
        ++FOwner.ValidatedCount;
        // Counts per record type come from the first pass only, so later passes do not count a
        // record twice.
        if (FPass == 1)
            ++*FCheckedOfType;
        // For example, with a limit of 100, the record that brings the critical count to 100 ends
        // the pass and the run.
        if (FLimit > 0 && Log.GetCriticalCount() >= FLimit) {
            FOwner.LimitReached = true;
            return false;
        }
    }
    // Subsets that the rules made for this record are cleared before the next record.
    if (FFile.RawData())
        FFile.RawData()->Subsets().Clear();
    return true;
}

void TValidationRun::VisitDatasets() {
    TRawDatasets& Datasets = FFile.RawData()->Datasets();
    bool Going = true;
    // Datasets are walked in order, and each one's position is its record index.
    for (int d = 0; d < Datasets.GetCount() && Going; ++d) {
        TRawDataset* Dataset = Datasets.GetItem(d);
        auto* Valdrix = dynamic_cast<TRawdatasetValdrix*>(Dataset);
        // A dataset without LineSize adds only the fixed 2 bytes per record to progress.
        TField* LineSizeField = Dataset->FindField("LineSize");
        Dataset->First();
        bool First = true;
        while (Going && !Dataset->Eof()) {
            if (LogOpen())
                MainLog->BeginBuffer();
            if (Cancelled()) {
                FCancelled = true;
                Going = false;
            } else {
                // The record context is set once per dataset, at its first record.
                if (First) {
                    ProgressStatus.SetProgressMessage("@ValidationFile=" +
                                                      WithoutFolder(Dataset->FileName()));
                    FRegulator->Reset();
                    SetRecordType(Dataset->GetRecordName(), d, Dataset);
                    First = false;
                }
                const std::int32_t LineSize = LineSizeField ? LineSizeField->AsInteger() : 0;
                FSupport->ValidateLog->SetLineNo(Dataset->GetCurrentLineNo());
                const TBookmark Record = Dataset->GetBookmark();
                Going = VisitOne(LineSize, Valdrix);
                if (Going) {
                    // Rules read other records of this dataset; the walk goes on from this one.
                    if (Dataset->GetBookmark() != Record)
                        Dataset->GotoBookmark(Record);
                    Dataset->Next();
                }
            }
            if (LogOpen()) {
                MainLog->AddLine({clfInfo}, "");
                MainLog->EndBuffer();
            }
        }
    }
}

void TValidationRun::VisitLines() {
    // The first NextLine reads the first line; empty input runs no iteration.
    bool Have = FProcessor.NextLine();
    bool First = true;
    std::string LastName;
    TDataset* LastLine = nullptr;
    bool Going = Have;
    while (Going) {
        if (LogOpen())
            MainLog->BeginBuffer();
        if (Cancelled()) {
            FCancelled = true;
            Going = false;
        } else {
            const std::string& Name = FProcessor.CurrentRecordName();
            TDataset* Line = FProcessor.CurrentLine();
            // The context changes only when the record name or the line dataset changes, so a
            // stretch of one record type skips SetRecordType.
            if (First || Name != LastName || Line != LastLine) {
                ProgressStatus.SetProgressMessage("@ValidationFile=" +
                                                  WithoutFolder(FProcessor.GetCurrentFileName()));
                const auto Position = FSpecPositions.find(Name);
                // -1 when no spec has this name.
                SetRecordType(Name, Position == FSpecPositions.end() ? -1 : Position->second, Line);
                LastName = Name;
                LastLine = Line;
                First = false;
            }
            FSupport->ValidateLog->SetLineNo(FProcessor.CurrentLineNo());
            // NextLine is called only while the visit goes on; false from it ends the pass.
            Going = VisitOne(FProcessor.CurrentLineSize(), nullptr) && FProcessor.NextLine();
        }
        if (LogOpen()) {
            MainLog->AddLine({clfInfo}, "");
            MainLog->EndBuffer();
        }
    }
    if (ProgressStatus.Cancelled)
        FCancelled = true;
}

void TValidationRun::StoreFirstPassAction(TValidateAction Action, TRawdatasetValdrix* Dataset) {
    // A reject operation may already have stored a worse action for this record; it is kept.
    TValidateAction Stored = vaNoAction;
    if (Dataset)
        Stored = Dataset->GetRecordAction();
    else if (auto* Indexes = dynamic_cast<TRawDatasetIndexesValdrix*>(FProcessor.CurrentIndexes()))
        Stored = GetLineAction(Indexes->Actions(), FProcessor.CurrentLineNo());
    if (Stored != vaNoAction && IsMoreSevereAction(Stored, Action))
        Action = Stored;
    if (Dataset)
        Dataset->SetRecordAction(Action);
    else
        FProcessor.SetCurrentLineAction(Action);
    if (LogOpen())
        MainLog->AddLine({clfInfo}, std::string("Record validation result=\"") + cstrACTIONS[Action] + "\"");
    ProgressStatus.SetProgressMessage("@IncAction=" + std::to_string(static_cast<int>(Action)));
}

void TValidationRun::ValidateRecord(TRawdatasetValdrix* Dataset) {
    TValidationStateAbstract& State = FSupport->ValidateLog->GetValidationState();
    State.reset();
    TValidateAction Previous = vaNoAction;
    // The first pass starts each record as good. Later passes start from the action stored
    // earlier, and a result less severe than it is never stored.
    if (FPass == 1) {
        State.ForceAction(vaGood);
    } else {
        Previous = Dataset ? Dataset->GetRecordAction() : vaNoAction;
        State.ForceAction(Previous);
    }
    FCurrentValidator->Validate();
    TValidateAction Result = State.GetRecordAction();
    if (FPass == 1) {
        StoreFirstPassAction(Result, Dataset);
        return;
    }
    if (Dataset) {
        const TValidateAction Stored = Dataset->GetRecordAction();
        if (IsMoreSevereAction(Stored, Result))
            Result = Stored;
    }
    // A result that is not more severe stores and reports nothing.
    if (!IsMoreSevereAction(Result, Previous))
        return;
    if (LogOpen())
        MainLog->AddLine({clfInfo}, std::string("Record validation upgraded from \"") +
                                        cstrACTIONS[Previous] + "\" to \"" + cstrACTIONS[Result] + "\"");
    // The Dec and Inc messages are sent as a pair around storing the new action.
    ProgressStatus.SetProgressMessage("@DecAction=" + std::to_string(static_cast<int>(Previous)));
    if (Dataset)
        Dataset->SetRecordAction(Result);
    ProgressStatus.SetProgressMessage("@IncAction=" + std::to_string(static_cast<int>(Result)));
}

void TValidationRun::FinishDrivenPass() {
    // The scan is finished before its raw data is taken.
    FProcessor.FinishScan();
    std::unique_ptr<TRawData> Provided = FProcessor.ProvideRawData();
    auto* Raw = dynamic_cast<TRawDataValdrix*>(Provided.get());
    if (!Raw)
        throw Exception("The identification pass did not provide the raw data of a validated file.");
    // Ownership leaves Provided only after the cast has succeeded; on a failed cast, Provided
    // still frees the object as the exception leaves.
    Provided.release();
    FFile.SetRawData(std::unique_ptr<TRawDataValdrix>(Raw));
    // The utility library and the log are renewed to read the new raw data.
    FSupport->RenewUtilsLibrary();
    // The findings of this pass carry record-spec positions; the errors table wants dataset positions.
    const TRawDatasets& Datasets = Raw->Datasets();
    std::vector<int> NewIndexes(FSpecNames.size());
    bool Differ = false;
    for (std::size_t i = 0; i < FSpecNames.size(); ++i) {
        NewIndexes[i] = Datasets.IndexOf(FSpecNames[i]);
        // For example, specs [A, B] against datasets [B, A] give [1, 0], which differs, so the
        // errors are translated; the same order skips the translation.
        Differ = Differ || NewIndexes[i] != static_cast<int>(i);
    }
    if (Differ)
        FOwner.Errors->TranslateRecordNameIndexes(NewIndexes);
}

void TValidationRun::RunFileRules() {
    TValidateLog& Log = *FSupport->ValidateLog;
    // This pass's file-level rules run once, after every record, each in its own log buffer.
    for (TRule* Rule : FRules.GetNoRecordRulesList(FPass - 1)) {
        // Cancellation or the limit stops the list before the next rule.
        if (Cancelled())
            FCancelled = true;
        if (FCancelled || FOwner.LimitReached)
            break;
        const bool Logging = LogOpen();
        if (Logging) {
            MainLog->BeginBuffer();
            MainLog->AddLine({clfInfo}, "Global level rule check:");
        }
        try {
            Rule->Run();
        } catch (const std::exception& Error) {
            LogCheckException(Log, TValidator::cstrFILE_EXCEPTION_CODE,
                              "Software exception occur while validating file.", Error, "");
        }
        if (Logging) {
            MainLog->AddLine({clfInfo}, "");
            MainLog->EndBuffer();
        }
    }
}

void TValidationRun::WritePassStatus() {
    if (LogOpen()) {
        const TValdrixLogLineFlags Flags{clfInfo, clfIgnoreBuffering};
        MainLog->AddLine(Flags, "Status at end of pass " + std::to_string(FPass) + ":");
        MainLog->AddLine(Flags, "  Records Processed: " + std::to_string(FProcessed) + ":");
        MainLog->AddLine(
            Flags, "  Entries in error table: " + std::to_string(FOwner.Errors->Table().RecordCount()) + ":");
        MainLog->AddLine(Flags, "  Critical Exception Count: " +
                                    std::to_string(FSupport->ValidateLog->GetCriticalCount()) + ":");
    }
    // After the driven pass, the unidentified lines and line counts are taken from the processor.
    if (FDriven) {
        FFile.SetUnidentifiedLines(FProcessor.DetachUnidentifiedLines());
        FFile.MaxUnidentifiedLineLength = FProcessor.MaxUnidentifiedLineLength();
        FFile.LineCount = FProcessor.LinesRead();
    }
}

void TValidationRun::ReportRules() {
    if (!LogOpen())
        return;
    const TValdrixLogLineFlags Debug{clfInfo, clfDebug};
    MainLog->AddLine(Debug, "");
    MainLog->AddLine(Debug, "Total Rule Run Times:");
    for (int i = 0; i < FRules.GetCount(); ++i) {
        // TotalTicks is divided by 1000 and rounded; for example, 2600 ticks prints as 3.
        const double Seconds = std::nearbyint(static_cast<double>(FRules.GetItem(i)->TotalTicks) / 1000.0);
        MainLog->AddLine(Debug, "Rule " + std::to_string(i) + ", " +
                                    std::to_string(static_cast<long long>(Seconds)) + " second(s)");
    }
    // After a run that stopped early, rules of records never reached would look not run, so the
    // list is left out.
    if (FCancelled || FOwner.LimitReached)
        return;
    MainLog->BeginBuffer();
    try {
        MainLog->AddLine({clfInfo}, "");
        MainLog->AddLine({clfInfo}, "Rules that haven't been run:");
        const TRawDataValdrix* Raw = FFile.RawData();
        for (int i = 0; i < FRules.GetCount(); ++i) {
            const TRule& Rule = *FRules.GetItem(i);
            // A rule that ran or was skipped has had its chance.
            if (Rule.RunCount != 0 || Rule.SkipCount != 0)
                continue;
            // A rule of a record type that has no records in this file had nothing to run on.
            if (FSpecs.FindRecordSpec(Rule.GetTargetRecord()) &&
                (!Raw || Raw->Datasets().IndexOf(Rule.GetTargetRecord()) < 0))
                continue;
            ProcessingMessageBank.AddMessage(TValidator::cstrRULES_NOT_RUN_MESSAGE);
            const TValdrixLogLineFlags Commit{clfInfo, clfCommitBuffer};
            MainLog->AddLine(Commit, "Rule " + std::to_string(i) + ":");
            for (const std::string& Line : Rule.GetRuleLines())
                MainLog->AddLine(Commit, Line);
            MainLog->AddLine({clfInfo}, "");
        }
    } catch (...) {
        // The buffer opened above is closed on an exception too.
        MainLog->EndBuffer();
        throw;
    }
    MainLog->EndBuffer();
}

void TValidationRun::CommitRuleCounts() noexcept {
    for (const auto& Validator : FValidators)
        Validator->CommitCounts();
}

void TValidationRun::CleanUp() noexcept {
    if (Cancelled())
        FCancelled = true;
    FOwner.Cancelled = FCancelled;
    try {
        // Closes the buffers opened during the run and left open.
        while (MainLog->BufferCount() > FBuffersAtStart)
            MainLog->EndBuffer();
        if (FOwner.Errors)
            FOwner.Errors->SetCalcFieldsEnabled(true);
        if (FCancelled && LogOpen())
            MainLog->AddLine({clfInfo}, "Operation cancelled by user");
        // A stopped run marks the raw data's indexes complete.
        if ((FCancelled || FOwner.LimitReached) && FFile.RawData())
            FFile.RawData()->MarkIndexesComplete();
    } catch (...) {
        // The clean-up must not hide the way the validation ended.
    }
    // Counts are committed before the validators holding the steps are destroyed, and the
    // validators go before the support objects they refer to.
    FRegulator.reset();
    CommitRuleCounts();
    FByName.clear();
    FValidators.clear();
    FSupport.reset();
}

} // namespace

// Each call builds a new run, so the only run state that survives is what the run writes to this
// validator.
void TValidator::Validate(TValidatedDataFile& File, TRawAllFilesProcessorValdrix& Processor, TRules& Rules) {
    TValidationRun(*this, File, Processor, Rules).Run();
}
