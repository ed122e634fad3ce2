// The rule-facing log of findings, shared with the rule packages; it owns the validation state.
#pragma once

#include "rules/unitValidateStateAbstract.h"

#include <memory>
#include <string>

class TStringList;

//! What an edit rule reports to and asks of the program; the program implements it, packages call it.
class TValidateLogAbstract {
public:
    //! A log that owns State (never null).
    explicit TValidateLogAbstract(std::unique_ptr<TValidationStateAbstract> State);
    virtual ~TValidateLogAbstract();
    TValidateLogAbstract(const TValidateLogAbstract&) = delete;
    TValidateLogAbstract& operator=(const TValidateLogAbstract&) = delete;

    //! Records a finding with error code Code against the current record and field.
    virtual void LogException(const std::string& Code) = 0;
    //! Writes Text to the processing log.
    virtual void AddMessageToLog(const std::string& Text) = 0;
    //! Whether none of the named fields has been checked and found not valid in the current record.
    virtual bool ArePrerequisiteFieldsValid(const TStringList& Fields) = 0;
    //! Whether the current record repeats the key of an earlier record of its type.
    virtual bool IsDuplicate() = 0;
    //! Whether the current record's action rejects it.
    virtual bool IsRejected() = 0;
    //! Whether the record of RecordName with the key KeyValues (comma text) has a rejecting action.
    virtual bool IsRecordRejected(const std::string& RecordName, const std::string& KeyValues) = 0;
    //! Whether the current record's action is neither vaReject nor vaCritical.
    virtual bool HasPassedValidation() = 0;
    //! Applies Code to the record of RecordName with the key KeyValues.
    virtual void RejectRecord(const std::string& RecordName, const std::string& Code,
                              const std::string& KeyValues) = 0;
    //! RejectRecord that writes no finding when OnlyIfMoreSevere and the action would not change.
    virtual void RejectRecord2(const std::string& RecordName, const std::string& Code,
                               const std::string& KeyValues, bool OnlyIfMoreSevere) = 0;
    //! Applies Code to every record of RecordName with the key KeyValues.
    virtual void RejectAllRecords(const std::string& RecordName, const std::string& Code,
                                  const std::string& KeyValues) = 0;
    //! RejectAllRecords that writes no finding when OnlyIfMoreSevere and the action would not change.
    virtual void RejectAllRecords2(const std::string& RecordName, const std::string& Code,
                                   const std::string& KeyValues, bool OnlyIfMoreSevere) = 0;

    //! The state of the record under validation.
    TValidationStateAbstract& GetValidationState() const { return *FState; }

private:
    std::unique_ptr<TValidationStateAbstract> FState; // owned
};
