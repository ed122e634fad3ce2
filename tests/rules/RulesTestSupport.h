// A rule and a validate log for tests of the shared rule classes.
#pragma once

#include "common/unitStringList.h"
#include "rules/unitRules.h"
#include "rules/unitValidateLogAbstract.h"

#include <functional>
#include <string>
#include <vector>

//! A rule whose check is a function (nothing when none).
class TTestRule : public TRule {
public:
    TTestRule(const std::string& Record, const std::string& Field, int Major = 0, int Minor = 0,
              const std::string& Prerequisites = std::string()) {
        SetTargetRecord(Record);
        SetTargetFields(Field);
        SetRunOrderMajor(Major);
        SetRunOrderMinor(Minor);
        PrerequisiteFields.SetCommaText(Prerequisites);
    }
    std::function<void()> OnExecute;
    int Executed = 0;
    std::vector<void*> DatasetsSeen; // every dataset handed to the rule, in order

    void SetCurrentDataset(TDataset* Dataset) override {
        TRule::SetCurrentDataset(Dataset);
        DatasetsSeen.push_back(Dataset);
    }

protected:
    void Execute() override {
        ++Executed;
        if (OnExecute)
            OnExecute();
    }
};

//! A validate log that answers prerequisites from its state and records the codes logged.
class TTestValidateLog : public TValidateLogAbstract {
public:
    TTestValidateLog() : TValidateLogAbstract(std::make_unique<TValidationStateAbstract>()) {}

    void LogException(const std::string& Code) override {
        Codes.push_back(Code + "@" + GetValidationState().GetCurrentFieldName());
        if (TFieldState* field = GetValidationState().GetCurrentField()) {
            field->Checked = true;
            field->Valid = false;
        }
    }
    void AddMessageToLog(const std::string&) override {}
    bool ArePrerequisiteFieldsValid(const TStringList& Fields) override {
        for (const std::string& name : Fields.Lines())
            if (const TFieldState* state = GetValidationState().GetPrerequisiteField(name))
                if (state->Checked && !state->Valid)
                    return false;
        return true;
    }
    bool IsDuplicate() override { return false; }
    bool IsRejected() override { return false; }
    bool IsRecordRejected(const std::string&, const std::string&) override { return false; }
    bool HasPassedValidation() override { return true; }
    void RejectRecord(const std::string&, const std::string&, const std::string&) override {}
    void RejectRecord2(const std::string&, const std::string&, const std::string&, bool) override {}
    void RejectAllRecords(const std::string&, const std::string&, const std::string&) override {}
    void RejectAllRecords2(const std::string&, const std::string&, const std::string&, bool) override {}

    std::vector<std::string> Codes; // "code@current field" per LogException
};
