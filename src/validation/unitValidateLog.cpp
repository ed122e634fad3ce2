/*
 * Turns the findings of edit rules into rows of the errors dataset and keeps record actions in the
 * validation state. The validator first sets the current context (dataset, record name and index,
 * field, data value, line number), and LogException then writes from that context. Cross-record
 * operations find a record of another type through its dataset's first index under a position
 * guard. They raise its action when it is more severe and write rows through
 * LogExceptionForCurrentRecord. Repeated RejectAllRecords calls are skipped through a cache of
 * finished calls. Duplicate line numbers and prerequisite field positions are kept between records
 * so that later asks cost less.
 */
#include "validation/unitValidateLog.h"

#include "common/Exceptions.h"
#include "common/unitStringList.h"
#include "common/unitTextUtils.h"
#include "common/unitUtility.h"
#include "common/unitUtilityValdrix.h"
#include "foundation/unitLog.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitDatasets.h"
#include "validation/unitValidateState.h"

#include <algorithm>

namespace {

// Fixed texts go to the processing message bank; each missing code or field adds the same text
// again.
const char* const cstrERROR_CODES_NOT_FOUND = "One or more error codes were not found.";
const char* const cstrPREREQUISITES_NOT_FOUND = "One or more prerequisite fields were not found.";
// Closing line written after each procedure-call line in the processing log.
const char* const cstrCOMPLETED = "=Completed";
//! The name of no current field.
const std::string cstrNO_FIELD;

//! Column names of the cache of reject-all calls.
const char* const cstrRECORDNAME_COLUMN = "strRecordName";
// RejectAllCallDone and RememberRejectAllCall address these columns by position 0, 1 and 2, in the
// order CreateRejectAllCache adds them, so that order and the primary index order must stay the
// same.
const char* const cstrERRORCODE_COLUMN = "strErrorCode";
const char* const cstrKEYVALUES_COLUMN = "strKeyValues";

// Gives the text used in the log's result lines, for example "=True" after a call line.
const char* TrueFalseText(bool Value) {
    return Value ? "True" : "False";
}

// Wraps Text in double quotes with no escaping of quotes inside it, so ab becomes "ab"; the
// reserve of two extra characters avoids a second allocation.
std::string Quote(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size() + 2);
    Result += '"';
    Result += Text;
    Result += '"';
    return Result;
}

//! Writes "=Completed" with Flags when it goes, also when an error leaves the operation.
class TCompletedLine {
public:
    // Whether logging was on is captured here, when the caller writes its call line, so the
    // completion line is paired with that call line.
    explicit TCompletedLine(TValdrixLogLineFlags Flags) : FFlags(Flags), FActive(MainLog->Logging()) {}
    ~TCompletedLine() {
        if (!FActive)
            return;
        // A destructor that throws while an exception is already unwinding would end the program
        // through std::terminate, so every failure of the log is swallowed here.
        try {
            MainLog->AddLine(FFlags, cstrCOMPLETED);
        } catch (...) {
            // A log that cannot be written must not hide the operation's own outcome.
        }
    }
    // Copying is deleted so that one scope writes exactly one completion line.
    TCompletedLine(const TCompletedLine&) = delete;
    TCompletedLine& operator=(const TCompletedLine&) = delete;

private:
    TValdrixLogLineFlags FFlags;
    bool FActive;
};

//! Shows a progress title while a debugger is attached, for as long as it lives.
class TDebugProgress {
public:
    // The debugger check is made once, so EndProgress runs only when StartProgress did.
    explicit TDebugProgress(const std::string& Title) : FActive(UtilityFunctions::RunningInIDEEnvironment()) {
        if (FActive)
            ProgressStatus.StartProgress(Title);
    }
    ~TDebugProgress() {
        if (FActive)
            ProgressStatus.EndProgress();
    }
    TDebugProgress(const TDebugProgress&) = delete;
    TDebugProgress& operator=(const TDebugProgress&) = delete;

private:
    bool FActive;
};

// Counts three actions as rejecting; HasPassedValidation uses a narrower set that leaves out
// vaRejectByAssociation.
bool IsRejecting(TValidateAction Action) {
    return Action == vaReject || Action == vaRejectByAssociation || Action == vaCritical;
}

//! The widest comma text of key values the first index of any record type of Specs can take: every key
//! field quoted, with a separator.
int MaxKeyTextLength(const TRawRecordSpecs* Specs) {
    // Each key field adds its size plus 3 for its two quotes and a separator. For a first index on
    // fields of size 10 and 4 that gives 13 + 7 = 20. Names the spec cannot find add nothing,
    // record types with no index are skipped, and a null Specs gives 0.
    int Length = 0;
    if (Specs == nullptr)
        return Length;
    const TStringList All = Specs->GetAllRecordSpecsList();
    for (int i = 0; i < All.Count(); ++i) {
        const TRawRecordSpec* Spec = All.Objects<TRawRecordSpec>(i);
        if (Spec->Indexes.empty())
            continue;
        int Text = 0;
        for (const std::string& Name : Spec->Indexes.front()->FieldNames)
            if (const TRawFieldSpec* Field = Spec->FindField(Name))
                Text += Field->Size + 3;
        Length = std::max(Length, Text);
    }
    return Length;
}

} // namespace

// Used by FDuplicatesTables, so names that differ only in case share one entry.
bool TValidateLog::TNameLess::operator()(std::string_view A, std::string_view B) const noexcept {
    return CompareText(A, B) < 0;
}

// FFieldName starts at an empty static name so that GetFieldName and LogException can dereference
// it before any SetCurrentField. The disable-rows option is read once here. The reject-all cache
// needs the errors dataset's record specs for its column widths, so it exists only when Errors is
// given.
TValidateLog::TValidateLog(TErrorsDataset* Errors, TRawDataValdrix* RawData, TMemTable* ErrorCodes)
    : TValidateLogAbstract(std::make_unique<TValidationState>()), FErrors(Errors), FErrorCodes(ErrorCodes),
      FFieldName(&cstrNO_FIELD), FRawData(RawData),
      FDisableErrorRows(PerformanceOptions().GetDisableExceptionsLog()), FCodes(ErrorCodes) {
    if (FErrors != nullptr)
        CreateRejectAllCache();
}

TValidateLog::~TValidateLog() = default;

void TValidateLog::CreateRejectAllCache() {
    const TRawDataCollectionValdrix& Collection = FErrors->DataCollection();
    const TRawRecordSpecs* Specs = Collection.RecordSpecs.get();
    // The code column is at least 6 wide, or wider to match the Code field of the error-code table
    // when that field is present.
    int CodeWidth = 6;
    if (FErrorCodes != nullptr)
        if (const int Index = FErrorCodes->FieldDefs().IndexOf("Code"); Index >= 0)
            CodeWidth = std::max(CodeWidth, FErrorCodes->FieldDefs()[Index].Size);
    // The performance option chooses whether the cache lives on disk or in memory.
    FRejectAllCache =
        DatasetUtils::CreateWorkTable(PerformanceOptions().GetRejectAllRecordsCommandsCacheOnDisk());
    FRejectAllCache->SetName("RejectAllCache");
    TFieldDefs& Defs = FRejectAllCache->FieldDefs();
    // The name and key columns have floors of 30 and 50 characters; calls with longer values are
    // kept in FRejectAllLong instead of this table.
    Defs.Add(cstrRECORDNAME_COLUMN, ftString, std::max(30, Specs ? Specs->GetMaxRecordNameLength() : 0));
    Defs.Add(cstrERRORCODE_COLUMN, ftString, CodeWidth);
    Defs.Add(cstrKEYVALUES_COLUMN, ftString, std::max(50, MaxKeyTextLength(Specs)));
    // The unique primary index covers all three columns. It is added before Open and made current
    // after it, so that FindKey in RejectAllCallDone searches on the whole call.
    FRejectAllCache->AddIndex(
        "PK", std::string(cstrRECORDNAME_COLUMN) + ";" + cstrERRORCODE_COLUMN + ";" + cstrKEYVALUES_COLUMN,
        {ixPrimary, ixUnique});
    FRejectAllCache->Open();
    FRejectAllCache->SetIndexName("PK");
}

// ---- what the validator sets ----

void TValidateLog::SetCurrentDataset(TDataset* Dataset) {
    // The additional columns are mapped once per dataset change, so LogException writes them
    // without a field lookup on each finding.
    FCurrentDataset = Dataset;
    MapAdditionalFields(Dataset, FCurrentAdditional);
}

void TValidateLog::SetRecordName(const std::string& Name) {
    FRecordName = Name;
    // The validation state follows the record type so that its field states belong to the record
    // being validated.
    GetValidationState().SetRecordType(Name);
}

// Setting the same object again keeps the duplicates tables. A new object drops them, because
// their line numbers were read from the old raw data.
void TValidateLog::SetRawData(TRawDataValdrix* RawData) {
    if (RawData == FRawData)
        return;
    FRawData = RawData;
    FDuplicatesTables.clear();
}

// Fills one entry per additional column of the errors dataset, in column order, so that entry i
// feeds SetRowAdditional(i). An entry is -1 when the dataset is null, inactive or lacks that
// column's field. With no errors dataset the vector stays empty.
void TValidateLog::MapAdditionalFields(TDataset* Dataset, std::vector<int>& Fields) const {
    Fields.clear();
    if (FErrors == nullptr)
        return;
    for (const TAdditionalErrorColumn& Column : FErrors->AdditionalColumns()) {
        const TField* Field =
            Dataset != nullptr && Dataset->Active() ? Dataset->FindField(Column.Name) : nullptr;
        Fields.push_back(Field == nullptr ? -1 : Field->Index());
    }
}

// Callers call this only with an errors dataset present. Fields of a raw dataset inside its spec
// count are read as text views without a variant. Other fields go through the variant: a string is
// written as a view, and a null or empty value leaves the column unwritten.
void TValidateLog::WriteAdditionalValues(TDataset& Dataset, const std::vector<int>& Fields) {
    auto* Raw = dynamic_cast<TRawDataset*>(&Dataset);
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const int Field = Fields[i];
        if (Field < 0)
            continue;
        if (Raw != nullptr && Field < Raw->SpecFieldCount()) {
            FErrors->SetRowAdditional(i, Raw->FieldView(Field));
            continue;
        }
        const Variant& Value = Dataset.GetFieldValue(Field);
        if (Value.IsString())
            FErrors->SetRowAdditional(i, Value.StringView());
        else if (!Value.IsNull() && !Value.IsEmpty())
            FErrors->SetRowAdditional(i, Value.AsString());
    }
}

// ---- findings ----

int TValidateLog::LookupErrorCode(std::string_view Code, TValidateAction& Action) {
    // Action is reset first so that a code missing from the table answers vaNoAction. Find's
    // result is treated as a row number from 1, so 0 or less means not found.
    Action = vaNoAction;
    const int RowNo = FCodes.Find(Code);
    if (RowNo > 0) {
        Action = FCodes.Item(RowNo)->Action;
        return RowNo;
    }
    if (MainLog->Logging())
        MainLog->AddLine({clfError, clfCommitBuffer},
                         "Error code " + Quote(Code) + " does not exist in error table.");
    ProcessingMessageBank.AddMessage(cstrERROR_CODES_NOT_FOUND);
    return -1;
}

// Writes one finding for the context the validator set last. It sets the record action, counts
// rejecting codes in FCriticalCount and marks the current field as checked and invalid. Then it
// writes an errors row unless rows are disabled. The state and the count change even when no row
// is written.
void TValidateLog::LogException(const std::string& Code) {
    const bool Logging = MainLog->Logging();
    if (Logging)
        MainLog->AddLine({clfPCall, clfCommitBuffer}, "LogException(" + Quote(Code) + ") [N.B. Value of " +
                                                          Quote(*FFieldName) + " = " + Quote(FDataValue) +
                                                          "]");
    TValidateAction Action;
    const int RowNo = LookupErrorCode(Code, Action);
    TValidationStateAbstract& State = GetValidationState();
    State.SetRecordAction(Action);
    if (IsRejecting(Action))
        ++FCriticalCount;
    // This mark is what ArePrerequisiteFieldsValid later reads, so rules depending on this field
    // fail for the rest of the record.
    if (TFieldState* Field = State.GetCurrentField()) {
        Field->Checked = true;
        Field->Valid = false;
    }
    if (!FDisableErrorRows && FErrors != nullptr) {
        FErrors->BeginRow();
        FErrors->SetRowRecordNameIndex(FRecordIndex);
        FErrors->SetRowLineNo(FLineNo);
        FErrors->SetRowFieldNameIndex(FFieldIndex);
        // A code missing from the table still produces a row, with code index -1.
        FErrors->SetRowErrorCodeIndex(RowNo);
        FErrors->SetRowDataValue(FDataValue);
        if (FCurrentDataset != nullptr)
            WriteAdditionalValues(*FCurrentDataset, FCurrentAdditional);
        FErrors->PostRow();
    }
    if (Logging)
        MainLog->AddLine({clfPCompleted, clfDontWrite}, cstrCOMPLETED);
}

// Writes a finding for whatever record Dataset stands on, not for the validator's current record.
// It sets no field name index or data value and leaves the validation state and FCriticalCount
// alone. The additional columns are mapped into scratch storage on each call because Dataset
// differs from call to call.
void TValidateLog::LogExceptionForCurrentRecord(TRawdatasetValdrix& Dataset, int RowNo,
                                                const std::string& Code) {
    const std::string RecordName = Dataset.GetRecordName();
    const std::int32_t LineNo = Dataset.GetCurrentLineNo();
    const bool Logging = MainLog->Logging();
    if (Logging)
        MainLog->AddLine({clfPCall, clfCommitBuffer},
                         "LogExceptionForCurrentRecord(RecordName:" + Quote(RecordName) + ", LineNumber:" +
                             std::to_string(LineNo) + ", ErrorCodeIndex:" + std::to_string(RowNo) +
                             ", HierarchyPosition: " + Quote(Dataset.GetHierarchyIndex()) + ", ErrorCode" +
                             Quote(Code) + ")");
    if (FErrors != nullptr) {
        FErrors->BeginRow();
        // The record index is found by name among the raw data's datasets, or is -1 when no raw
        // data is set.
        FErrors->SetRowRecordNameIndex(FRawData ? FRawData->Datasets().IndexOf(RecordName) : -1);
        FErrors->SetRowLineNo(LineNo);
        FErrors->SetRowErrorCodeIndex(RowNo);
        MapAdditionalFields(&Dataset, FScratchAdditional);
        WriteAdditionalValues(Dataset, FScratchAdditional);
        FErrors->PostRow();
    }
    if (Logging)
        MainLog->AddLine({clfPCompleted, clfDontWrite}, cstrCOMPLETED);
}

// Writes the text only to the processing log; nothing reaches the errors dataset or the message
// bank, and nothing is written when logging is off.
void TValidateLog::AddMessageToLog(const std::string& Text) {
    if (!MainLog->Logging())
        return;
    MainLog->AddLine({clfPCall, clfCommitBuffer}, "AddMessageToLog(" + Quote(Text) + ")");
    MainLog->AddLine({clfInfo, clfCommitBuffer}, Text);
    MainLog->AddLine({clfPCompleted, clfDontWrite}, cstrCOMPLETED);
}

// ---- questions about the current record ----

TValidateLog::TPrerequisitePositions& TValidateLog::KnownPositions(const TStringList& Fields,
                                                                   std::size_t Count) {
    // Fibonacci hashing spreads list addresses that share their low bits.
    const auto Bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&Fields));
    // Shifting the 64-bit product right by 54 leaves its top 10 bits, a slot from 0 to 1023 that
    // matches the 1 << 10 slots. Two lists landing on one slot take it from each other and only
    // lose their kept positions, since List is compared below.
    TPrerequisitePositions& Known = FPrerequisitePositions[(Bits * 0x9E3779B97F4A7C15ULL) >> 54];
    const std::uint64_t Epoch = GetValidationState().PrerequisiteEpoch();
    // Another list, an older epoch or a different name count resets every entry to position -1.
    if (Known.List != &Fields || Known.Epoch != Epoch || Known.Entries.size() != Count) {
        Known.List = &Fields;
        Known.Epoch = Epoch;
        Known.Entries.assign(Count, {});
    }
    return Known;
}

// The state GetPrerequisiteField gives for Name, the Index-th name of Known's list: the position it gave
// before for the same text while the state's epoch stands, as long as the state there holds no name or the
// very name it held then (so the same answer).
TFieldState* TValidateLog::PrerequisiteField(TPrerequisitePositions& Known, const std::string& Name,
                                             std::size_t Index) {
    TValidationStateAbstract& State = GetValidationState();
    TPrerequisitePositions::TEntry& Entry = Known.Entries[Index];
    // A kept position is tried only when this entry was filled for the same name text.
    if (Entry.Position >= 0 && Entry.Name == Name) {
        TFieldState* Field = State.GetFieldState(Entry.Position);
        // A caller's name does not change while a state shows it; a kept one may change in place.
        if (Field->Name.empty() || (!Field->ViewsKeptName() && Field->Name.data() == Entry.StateName.data() &&
                                    Field->Name.size() == Entry.StateName.size()))
            return Field;
    }
    int Position;
    // The lookup itself can move the state's epoch, which is why the epoch is compared right after
    // it returns.
    TFieldState* Field = State.GetPrerequisiteField(Name, Position);
    if (State.PrerequisiteEpoch() != Known.Epoch) {
        // The index changed: every position found before may be another now.
        Known.Epoch = State.PrerequisiteEpoch();
        for (TPrerequisitePositions::TEntry& Other : Known.Entries)
            Other.Position = -1;
    }
    // The entry is kept even when nothing was found; StateName is then empty.
    Entry.Name = Name;
    Entry.Position = Position;
    Entry.StateName = Field ? Field->Name : std::string_view();
    return Field;
}

// When logging is on, the logging overload answers using its own slot table instead of Known. An
// empty list is valid.
bool TValidateLog::ArePrerequisiteFieldsValid(const TStringList& Fields, TPrerequisitePositions& Known) {
    // The general form writes the processing log's lines.
    if (MainLog->Logging())
        return ArePrerequisiteFieldsValid(Fields);
    const auto Count = static_cast<std::size_t>(Fields.Count());
    if (Count == 0)
        return true;
    TValidationStateAbstract& State = GetValidationState();
    const std::uint64_t Epoch = State.PrerequisiteEpoch();
    // A new list or name count refills Known. A changed epoch keeps the names but drops every
    // position, so each name is looked up again.
    if (Known.List != &Fields || Known.Entries.size() != Count) {
        Known.List = &Fields;
        Known.Epoch = Epoch;
        Known.Entries.assign(Count, {});
    } else if (Known.Epoch != Epoch) {
        Known.Epoch = Epoch;
        for (TPrerequisitePositions::TEntry& Entry : Known.Entries)
            Entry.Position = -1;
    }
    for (std::size_t i = 0; i < Count; ++i) {
        // The list does not change while Known serves it, so a kept position is the answer for the list's
        // name: it answers as PrerequisiteField's does, without comparing the names.
        const TPrerequisitePositions::TEntry& Entry = Known.Entries[i];
        const TFieldState* Field = nullptr;
        // The epoch is read again on each pass because a PrerequisiteField call for an earlier
        // name in this loop can move it.
        if (Entry.Position >= 0 && Known.Epoch == State.PrerequisiteEpoch()) {
            Field = State.GetFieldState(Entry.Position);
            if (!Field->Name.empty() &&
                (Field->ViewsKeptName() || Field->Name.data() != Entry.StateName.data() ||
                 Field->Name.size() != Entry.StateName.size()))
                Field = nullptr;
        }
        if (Field == nullptr) {
            Field = PrerequisiteField(Known, Fields[static_cast<int>(i)], i);
            if (Field == nullptr) {
                // A name with no field state adds a message and is passed over, not counted as
                // invalid. This overload writes no log line for it because logging is off here.
                ProcessingMessageBank.AddMessage(cstrPREREQUISITES_NOT_FOUND);
                continue;
            }
        }
        // A field fails only when it was checked and found invalid; a field not checked yet counts
        // as valid. The first failure ends the search.
        if (Field->Checked && !Field->Valid)
            return false;
    }
    return true;
}

// Writes its lines into a log buffer. The lines for errors and a false result carry
// clfCommitBuffer. EndBuffer is also called before an exception is rethrown, so the buffer is
// always closed.
bool TValidateLog::ArePrerequisiteFieldsValid(const TStringList& Fields) {
    const bool Logging = MainLog->Logging();
    if (Logging) {
        MainLog->BeginBuffer();
        MainLog->AddLine({clfFCall},
                         "TValidateLog.ArePrerequisiteFieldsValid(" + Quote(Fields.CommaText()) + ")");
    }
    bool Result = true;
    try {
        const auto Count = static_cast<std::size_t>(Fields.Count());
        // Known is null only for an empty list, and then the loop body never runs.
        TPrerequisitePositions* Known = Count > 0 ? &KnownPositions(Fields, Count) : nullptr;
        // The loop stops after the first invalid field because Result is part of its condition.
        for (int i = 0; i < Fields.Count() && Result; ++i) {
            const std::string& Name = Fields[i];
            if (const TFieldState* Field = PrerequisiteField(*Known, Name, static_cast<std::size_t>(i))) {
                if (Logging)
                    MainLog->AddLine({clfInfo}, "Field state for " + Quote(Name) +
                                                    " - Checked=" + TrueFalseText(Field->Checked) +
                                                    ", Valid=" + TrueFalseText(Field->Valid));
                if (Field->Checked && !Field->Valid)
                    Result = false;
            } else {
                if (Logging)
                    MainLog->AddLine({clfError, clfCommitBuffer},
                                     "Prerequisite field " + Quote(Name) + " not found.");
                ProcessingMessageBank.AddMessage(cstrPREREQUISITES_NOT_FOUND);
            }
        }
    } catch (...) {
        if (Logging)
            MainLog->EndBuffer();
        throw;
    }
    if (Logging) {
        if (Result)
            MainLog->AddLine({clfFResult}, "=True");
        else
            MainLog->AddLine({clfFResult, clfCommitBuffer}, "=False");
        MainLog->AddLine({clfInfo}, "");
        MainLog->EndBuffer();
    }
    return Result;
}

bool TValidateLog::IsRejected() {
    const bool Logging = MainLog->Logging();
    if (Logging)
        MainLog->AddLine({clfFCall}, "IsRejected");
    const bool Result = IsRejecting(GetValidationState().GetRecordAction());
    if (Logging)
        MainLog->AddLine({clfFResult}, std::string("=") + TrueFalseText(Result));
    return Result;
}

bool TValidateLog::HasPassedValidation() {
    const bool Logging = MainLog->Logging();
    if (Logging)
        MainLog->AddLine({clfFCall}, "HasPassedValidation");
    const TValidateAction Action = GetValidationState().GetRecordAction();
    // Only vaReject and vaCritical fail, so a record rejected by association still passes here
    // while IsRejected answers true for it.
    const bool Result = Action != vaReject && Action != vaCritical;
    if (Logging)
        MainLog->AddLine({clfFResult}, std::string("=") + TrueFalseText(Result));
    return Result;
}

// Needs the current dataset to be a raw dataset whose index is complete. When the current dataset
// is not a raw dataset and the raw data is fully loaded and scanned, the answer is false. Every
// other case without a usable dataset goes to RaiseDatasetNotLoaded.
bool TValidateLog::IsDuplicate() {
    const bool Logging = MainLog->Logging();
    if (Logging)
        MainLog->AddLine({clfFCall}, "IsDuplicate");
    auto* Dataset = dynamic_cast<TRawDataset*>(FCurrentDataset);
    const bool Built = FRawData != nullptr && FRawData->Datasets().Loaded() && !FRawData->ScanUnfinished();
    if (Dataset == nullptr || !Dataset->IndexComplete()) {
        if (Dataset == nullptr && Built) {
            if (Logging)
                MainLog->AddLine({clfFResult}, "=False");
            return false;
        }
        UtilityFunctionsValdrix::RaiseDatasetNotLoaded(FRecordName, "ValidateLog.IsDuplicate");
    }

    const std::string RecordName = Dataset->GetRecordName();
    auto It = FDuplicatesTables.find(RecordName);
    if (It == FDuplicatesTables.end()) {
        TRawDataset::PositionGuard Position(*Dataset);
        TControlsDisabled Controls(*Dataset);
        SelectFirstIndex(*Dataset, RecordName, "IsDuplicate");
        TDebugProgress Progress("Executing Command: IsDuplicate");
        // Only the repeats' line numbers are asked for; a table of their fields would hold every field of
        // every repeat, which a file whose keys repeat throughout cannot afford.
        TDuplicates Duplicates;
        Duplicates.Lines = Dataset->DuplicateLineNumbers();
        It = FDuplicatesTables.emplace(RecordName, std::move(Duplicates)).first;
    }
    const std::vector<std::int32_t>& Lines = It->second.Lines;
    const bool Result = std::binary_search(Lines.begin(), Lines.end(), FLineNo);
    if (Logging)
        MainLog->AddLine({clfFResult}, std::string("=") + TrueFalseText(Result));
    return Result;
}

// ---- other records ----

TRawdatasetValdrix* TValidateLog::GetDataset(const std::string& RecordName,
                                             const std::string& CallerName) const {
    // With no raw data the name is reported as not loaded. Otherwise the dataset is returned as
    // found, and each caller checks it for null.
    if (FRawData == nullptr)
        UtilityFunctionsValdrix::RaiseDatasetNotLoaded(RecordName, CallerName);
    return FRawData->GetDataset(RecordName, CallerName);
}

// The first index definition becomes current. A dataset with no index, or whose index has no
// fields, ends the operation with EValidateLogError.
void TValidateLog::SelectFirstIndex(TRawDataset& Dataset, const std::string& RecordName,
                                    const char* Operation) {
    if (Dataset.IndexDefs().Count() > 0)
        Dataset.SetIndexName(Dataset.IndexDefs()[0].Name);
    if (Dataset.IndexFieldCount() == 0)
        throw EValidateLogError("Index not set for " + RecordName + ".  Reported by " + Operation + ".");
}

// An empty list of values is reported as record not found and answers false. More values than
// index fields throws. Fewer values are accepted and passed on as a key on the leading index
// fields, so 2 values against a 3-field index is allowed.
bool TValidateLog::KeyUsable(TRawDataset& Dataset, const std::string& RecordName,
                             const std::string& KeyValues, std::vector<Variant>& Key) const {
    const TStringList Values = UtilityFunctions::CopyAndRemoveQuotes(KeyValues);
    if (Values.Count() == 0) {
        RecordNotFound(RecordName, KeyValues);
        return false;
    }
    if (Values.Count() > Dataset.IndexFieldCount())
        throw EValidateLogError(std::to_string(Values.Count()) +
                                " key values were given for the record type " + RecordName +
                                ", whose index has " + std::to_string(Dataset.IndexFieldCount()) +
                                " fields (key " + Quote(KeyValues) + ").");
    Key.clear();
    for (int i = 0; i < Values.Count(); ++i)
        Key.emplace_back(Values[i]);
    return true;
}

// The message bank gets one text per record type, so misses of different types stay apart.
void TValidateLog::RecordNotFound(const std::string& RecordName, const std::string& KeyValues) const {
    if (MainLog->Logging())
        MainLog->AddLine({clfError, clfCommitBuffer},
                         "Record not found (Record=" + Quote(RecordName) + " Key=" + Quote(KeyValues) + ")");
    ProcessingMessageBank.AddMessage("One or more " + Quote(RecordName) + " records could not be found.");
}

// Answers false when the dataset is missing, the key is unusable or no record matches; otherwise
// the found record's action decides.
bool TValidateLog::IsRecordRejected(const std::string& RecordName, const std::string& KeyValues) {
    const bool Logging = MainLog->Logging();
    if (Logging)
        MainLog->AddLine({clfFCall}, "IsRecordRejected(" + Quote(RecordName) + ", " + Quote(KeyValues) + ")");
    bool Result = false;
    if (TRawdatasetValdrix* Dataset = GetDataset(RecordName, "ValidateLog.IsRecordRejected")) {
        TRawDataset::PositionGuard Position(*Dataset);
        TControlsDisabled Controls(*Dataset);
        SelectFirstIndex(*Dataset, RecordName, "IsRecordRejected");
        std::vector<Variant> Key;
        if (KeyUsable(*Dataset, RecordName, KeyValues, Key)) {
            if (Dataset->FindKey(Key))
                Result = IsRejecting(Dataset->GetRecordAction());
            else
                RecordNotFound(RecordName, KeyValues);
        }
    }
    if (Logging)
        MainLog->AddLine({clfFResult}, std::string("=") + TrueFalseText(Result));
    return Result;
}

void TValidateLog::ApplyReject(TRawdatasetValdrix& Dataset, TValidateAction Action, int RowNo,
                               const std::string& Code, bool OnlyIfMoreSevere) {
    // The action is raised only when IsMoreSevereAction says so, and that case always writes a
    // row. With OnlyIfMoreSevere set, an action that is not more severe writes nothing.
    if (IsMoreSevereAction(Action, Dataset.GetRecordAction())) {
        Dataset.SetRecordAction(Action);
        LogExceptionForCurrentRecord(Dataset, RowNo, Code);
    } else if (!OnlyIfMoreSevere)
        LogExceptionForCurrentRecord(Dataset, RowNo, Code);
}

void TValidateLog::RejectRecord(const std::string& RecordName, const std::string& Code,
                                const std::string& KeyValues) {
    if (MainLog->Logging())
        MainLog->AddLine({clfPCall}, "RejectRecord(" + Quote(RecordName) + ", " + Quote(Code) + ", " +
                                         Quote(KeyValues) + ")");
    // The guard writes the completion line even when DoRejectRecord throws, for example on
    // EValidateLogError from a bad index or key.
    TCompletedLine Completed({clfPCompleted});
    DoRejectRecord(RecordName, Code, KeyValues, false);
}

void TValidateLog::RejectRecord2(const std::string& RecordName, const std::string& Code,
                                 const std::string& KeyValues, bool OnlyIfMoreSevere) {
    if (MainLog->Logging())
        MainLog->AddLine({clfPCall}, "RejectRecord2(" + Quote(RecordName) + ", " + Quote(Code) + ", " +
                                         Quote(KeyValues) + ", " + Quote(TrueFalseText(OnlyIfMoreSevere)) +
                                         ")");
    TCompletedLine Completed({clfPCompleted});
    DoRejectRecord(RecordName, Code, KeyValues, OnlyIfMoreSevere);
}

void TValidateLog::DoRejectRecord(const std::string& RecordName, const std::string& Code,
                                  const std::string& KeyValues, bool OnlyIfMoreSevere) {
    TValidateAction Action;
    // The code is looked up before the dataset, so a missing code is reported even when the record
    // type is absent.
    const int RowNo = LookupErrorCode(Code, Action);
    TRawdatasetValdrix* Dataset = GetDataset(RecordName, "ValidateLog.RejectRecord");
    if (Dataset == nullptr)
        return;
    TRawDataset::PositionGuard Position(*Dataset);
    TControlsDisabled Controls(*Dataset);
    SelectFirstIndex(*Dataset, RecordName, "RejectRecord");
    std::vector<Variant> Key;
    if (!KeyUsable(*Dataset, RecordName, KeyValues, Key))
        return;
    // FindKey rejects only the first record matching the key; RejectAllRecords covers all matches.
    if (Dataset->FindKey(Key))
        ApplyReject(*Dataset, Action, RowNo, Code, OnlyIfMoreSevere);
    else
        RecordNotFound(RecordName, KeyValues);
}

void TValidateLog::RejectAllRecords(const std::string& RecordName, const std::string& Code,
                                    const std::string& KeyValues) {
    if (MainLog->Logging())
        MainLog->AddLine({clfPCall}, "RejectAllRecords(" + RecordName + ", " + Code + ", " + KeyValues + ")");
    TCompletedLine Completed({clfPCompleted});
    // Equivalent to RejectAllRecords2 with OnlyIfMoreSevere false.
    DoRejectAllRecords(RecordName, Code, KeyValues, false);
}

void TValidateLog::RejectAllRecords2(const std::string& RecordName, const std::string& Code,
                                     const std::string& KeyValues, bool OnlyIfMoreSevere) {
    if (MainLog->Logging())
        MainLog->AddLine({clfPCall},
                         "RejectAllRecords2(" + RecordName + ", " + Code + ", " + KeyValues + ")");
    TCompletedLine Completed({clfPCompleted});
    DoRejectAllRecords(RecordName, Code, KeyValues, OnlyIfMoreSevere);
}

bool TValidateLog::RejectAllCallDone(const TRejectAllCall& Call) {
    // The set of long calls is searched first. Without a cache, as when no errors dataset was
    // given, that set is the only record of finished calls.
    if (FRejectAllLong.count(Call) > 0)
        return true;
    if (!FRejectAllCache)
        return false;
    const auto& [RecordName, Code, KeyValues] = Call;
    // One scratch vector is reused for each search instead of building a new one per call.
    FScratchKey.clear();
    FScratchKey.emplace_back(RecordName);
    FScratchKey.emplace_back(Code);
    FScratchKey.emplace_back(KeyValues);
    // A value wider than its column can only be in the set of long calls.
    for (int i = 0; i < 3; ++i)
        if (FScratchKey[static_cast<std::size_t>(i)].StringView().size() >
            static_cast<std::size_t>(FRejectAllCache->Fields(i).Size()))
            return false;
    return FRejectAllCache->FindKey(FScratchKey);
}

void TValidateLog::RememberRejectAllCall(TRejectAllCall Call) {
    const auto& [RecordName, Code, KeyValues] = Call;
    // The width test matches the one in RejectAllCallDone, so each call is stored in exactly the
    // place where that function searches for it.
    const bool Fits = FRejectAllCache &&
                      RecordName.size() <= std::size_t(FRejectAllCache->Fields(0).Size()) &&
                      Code.size() <= std::size_t(FRejectAllCache->Fields(1).Size()) &&
                      KeyValues.size() <= std::size_t(FRejectAllCache->Fields(2).Size());
    if (!Fits) {
        FRejectAllLong.insert(std::move(Call));
        return;
    }
    std::vector<Variant> Values{Variant(RecordName), Variant(Code), Variant(KeyValues)};
    FRejectAllCache->AppendRowValues(Values);
}

void TValidateLog::DoRejectAllRecords(const std::string& RecordName, const std::string& Code,
                                      const std::string& KeyValues, bool OnlyIfMoreSevere) {
    TDebugProgress Progress("Executing Command: RejectAllRecords(" + RecordName + ", " + Code + ", " +
                            KeyValues + ")");
    TRejectAllCall Call(RecordName, Code, KeyValues);
    // A repeat of a finished call returns before any lookup, dataset search or row is done.
    if (RejectAllCallDone(Call)) {
        if (MainLog->Logging() && MainLog->Information().Contains(liDebug))
            MainLog->AddLine({clfInfo}, "Note: Duplicate RejectAllRecords Call");
        return;
    }
    TRawdatasetValdrix* Dataset = GetDataset(RecordName, "ValidateLog.RejectAllRecords");
    if (Dataset == nullptr) {
        // A record type with no dataset is remembered as well, so repeats of the call skip the
        // dataset lookup.
        RememberRejectAllCall(std::move(Call));
        return;
    }
    TValidateAction Action;
    const int RowNo = LookupErrorCode(Code, Action);
    {
        TRawDataset::PositionGuard Position(*Dataset);
        TControlsDisabled Controls(*Dataset);
        SelectFirstIndex(*Dataset, RecordName, "RejectAllRecords");
        std::vector<Variant> Key;
        // A key that cannot be used returns before SetRange and is not remembered, so a repeat of
        // it is tried again.
        if (!KeyUsable(*Dataset, RecordName, KeyValues, Key))
            return;
        // The same values as both ends of the range select the records whose index fields match
        // Key, and ApplyReject is applied to each in index order.
        Dataset->SetRange(Key, Key);
        for (Dataset->First(); !Dataset->Eof(); Dataset->Next())
            ApplyReject(*Dataset, Action, RowNo, Code, OnlyIfMoreSevere);
        // The range is cancelled inside the block, before the position and controls guards end.
        Dataset->CancelRange(false);
    }
    // Only a call carried out to its end is a call that a repeat may skip.
    RememberRejectAllCall(std::move(Call));
}
