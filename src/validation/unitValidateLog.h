// The program's validate log: turns findings into rows of the errors dataset and raises record actions.
#pragma once

#include "common/Exceptions.h"
#include "rules/unitValidateLogAbstract.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFieldFormatChecks.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class TDataset;
class TFieldState;
class TMemTable;
class TRawDataset;
class TRawDataValdrix;
class TRawdatasetValdrix;

//! An edit rule asked the validate log for something it cannot do (no index, too many key values).
VALDRIX_DECLARE_EXCEPTION(EValidateLogError, Exception);

//! The validate log of one validation run: the current record and field as the validator sets them, the
//! findings written to the errors dataset, record actions raised, and the cross-record questions and reject
//! operations of the edit rules.
class TValidateLog : public TValidateLogAbstract, public TFieldCheckLog {
public:
    //! The positions found for one list of prerequisite names (a rule's list, asked for every record).
    struct TPrerequisitePositions {
        const TStringList* List = nullptr; // the list asking, not owned; null when the slot is free
        std::uint64_t Epoch = 0;           // the validation state's prerequisite epoch of the positions
        //! One name's answer: its text, the position found and the name its state held then.
        struct TEntry {
            std::string Name;
            int Position = -1;
            std::string_view StateName;
        };
        std::vector<TEntry> Entries;
    };

    //! A log writing into Errors, reading RawData and looking codes up in ErrorCodes (none owned; each may
    //! be null for a log that only registers script names).
    TValidateLog(TErrorsDataset* Errors, TRawDataValdrix* RawData, TMemTable* ErrorCodes);
    ~TValidateLog() override;

    // ---- the operations of the rules ----
    void LogException(const std::string& Code) override;
    void AddMessageToLog(const std::string& Text) override;
    bool ArePrerequisiteFieldsValid(const TStringList& Fields) override;
    //! ArePrerequisiteFieldsValid with the positions of Fields' names kept in Known by the caller, who keeps
    //! one for each list it asks with; Fields must not change while Known serves it.
    bool ArePrerequisiteFieldsValid(const TStringList& Fields, TPrerequisitePositions& Known);
    bool IsDuplicate() override;
    bool IsRejected() override;
    bool IsRecordRejected(const std::string& RecordName, const std::string& KeyValues) override;
    bool HasPassedValidation() override;
    void RejectRecord(const std::string& RecordName, const std::string& Code,
                      const std::string& KeyValues) override;
    void RejectRecord2(const std::string& RecordName, const std::string& Code, const std::string& KeyValues,
                       bool OnlyIfMoreSevere) override;
    void RejectAllRecords(const std::string& RecordName, const std::string& Code,
                          const std::string& KeyValues) override;
    void RejectAllRecords2(const std::string& RecordName, const std::string& Code,
                           const std::string& KeyValues, bool OnlyIfMoreSevere) override;

    // ---- what the validator sets ----
    //! Makes the field at Index named Name current (-1 and '' for none), here and in the validation state.
    //! Name is kept by reference: it must stay alive and unchanged while it is the current field's name.
    void SetCurrentField(int Index, const std::string& Name) {
        FFieldName = &Name;
        FFieldIndex = Index;
        GetValidationState().SetCurrentFieldByReference(Index, Name);
    }
    //! The dataset of the record type being validated (not owned; null for an unidentified line).
    void SetCurrentDataset(TDataset* Dataset);
    //! The name of the record type being validated; the validation state follows it.
    void SetRecordName(const std::string& Name);
    //! The position of the record type being validated among the raw data's datasets.
    void SetRecordIndex(int Index) noexcept { FRecordIndex = Index; }
    //! The value of the current field ("Multiple" while rules run over a whole record).
    void SetDataValue(std::string_view Value) {
        // A value that fits the text kept, and is not a part of it, is copied in place: the general
        // assignment costs more than the copy of a field's value.
        const auto Kept = reinterpret_cast<std::uintptr_t>(FDataValue.data());
        const auto From = reinterpret_cast<std::uintptr_t>(Value.data());
        if (Value.size() <= FDataValue.capacity() &&
            (From + Value.size() <= Kept || From >= Kept + FDataValue.capacity() + 1)) {
            FDataValue.resize(Value.size());
            if (!Value.empty())
                std::memcpy(FDataValue.data(), Value.data(), Value.size());
        } else
            FDataValue.assign(Value);
    }
    //! The line number of the current record.
    void SetLineNo(std::int32_t LineNo) noexcept { FLineNo = LineNo; }
    //! Reads another raw data object from now on (the one built after a pass that drove identification);
    //! the duplicates tables of the earlier one are dropped.
    void SetRawData(TRawDataValdrix* RawData);

    //! The dataset of the record type being validated.
    TDataset* GetCurrentDataset() const noexcept { return FCurrentDataset; }
    //! The name of the record type being validated.
    const std::string& GetRecordName() const noexcept { return FRecordName; }
    //! The value of the current field.
    const std::string& GetDataValue() const noexcept { return FDataValue; }
    //! The line number of the current record.
    std::int32_t GetLineNo() const noexcept { return FLineNo; }
    //! The name of the current field; '' when none.
    const std::string& GetFieldName() const noexcept { return *FFieldName; }
    //! Findings so far whose code's action is vaReject, vaRejectByAssociation or vaCritical.
    std::int32_t GetCriticalCount() const noexcept { return FCriticalCount; }
    //! The errors dataset written to; null for none.
    TErrorsDataset* GetErrors() const noexcept { return FErrors; }
    //! True when findings write no rows (performance option DISABLE_EXCEPTIONS_LOG).
    bool GetDisableErrorRows() const noexcept { return FDisableErrorRows; }

    //! The row number (from 1) of Code in the error-code table and its action; -1 and vaNoAction for a
    //! code the table lacks, which is reported to the processing log and the message bank.
    int LookupErrorCode(std::string_view Code, TValidateAction& Action);
    //! Writes a finding of code Code (row number RowNo) for the record on which Dataset stands.
    void LogExceptionForCurrentRecord(TRawdatasetValdrix& Dataset, int RowNo, const std::string& Code);

private:
    //! One record type's duplicate keys: the line numbers of every record but the first of each key,
    //! ascending.
    struct TDuplicates {
        std::vector<std::int32_t> Lines;
    };
    //! Orders record type names ignoring case.
    struct TNameLess {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const noexcept;
    };
    using TRejectAllCall = std::tuple<std::string, std::string, std::string>;
    //! The slot of Fields (Count names) with positions of the state's epoch, taken over when another list or
    //! an older epoch held it.
    TPrerequisitePositions& KnownPositions(const TStringList& Fields, std::size_t Count);
    TFieldState* PrerequisiteField(TPrerequisitePositions& Known, const std::string& Name, std::size_t Index);

    void DoRejectRecord(const std::string& RecordName, const std::string& Code, const std::string& KeyValues,
                        bool OnlyIfMoreSevere);
    void DoRejectAllRecords(const std::string& RecordName, const std::string& Code,
                            const std::string& KeyValues, bool OnlyIfMoreSevere);
    void ApplyReject(TRawdatasetValdrix& Dataset, TValidateAction Action, int RowNo, const std::string& Code,
                     bool OnlyIfMoreSevere);
    TRawdatasetValdrix* GetDataset(const std::string& RecordName, const std::string& CallerName) const;
    static void SelectFirstIndex(TRawDataset& Dataset, const std::string& RecordName, const char* Operation);
    bool KeyUsable(TRawDataset& Dataset, const std::string& RecordName, const std::string& KeyValues,
                   std::vector<Variant>& Key) const;
    void RecordNotFound(const std::string& RecordName, const std::string& KeyValues) const;
    void CreateRejectAllCache();
    bool RejectAllCallDone(const TRejectAllCall& Call);
    void RememberRejectAllCall(TRejectAllCall Call);
    void WriteAdditionalValues(TDataset& Dataset, const std::vector<int>& Fields);
    void MapAdditionalFields(TDataset* Dataset, std::vector<int>& Fields) const;

    std::int32_t FCriticalCount = 0;
    TDataset* FCurrentDataset = nullptr; // not owned
    TErrorsDataset* FErrors = nullptr;   // not owned
    TMemTable* FErrorCodes = nullptr;    // not owned
    std::string FRecordName;
    int FRecordIndex = -1;
    std::string FDataValue;
    const std::string* FFieldName; // the name given to SetCurrentField, not owned
    int FFieldIndex = -1;
    std::int32_t FLineNo = 0;
    TRawDataValdrix* FRawData = nullptr;        // not owned
    std::unique_ptr<TMemTable> FRejectAllCache; // calls carried out whose values fit its columns
    std::set<TRejectAllCall> FRejectAllLong;    // calls carried out whose values do not fit them
    std::map<std::string, TDuplicates, TNameLess> FDuplicatesTables;
    bool FDisableErrorRows = false;
    TErrorCodeList FCodes;               // the error-code table numbered as the errors dataset has it
    std::vector<int> FCurrentAdditional; // per additional column: its field in FCurrentDataset, or -1
    std::vector<int> FScratchAdditional; // the same for another dataset
    std::vector<Variant> FScratchKey;    // key values of a cache search
    // Positions of prerequisite names by the address of the list asking, one slot per address bits.
    std::vector<TPrerequisitePositions> FPrerequisitePositions =
        std::vector<TPrerequisitePositions>(std::size_t{1} << 10);
};
