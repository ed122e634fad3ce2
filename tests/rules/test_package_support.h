// A recording log and a dataset of named text fields for the tests of rule packages.
#pragma once

#include "common/unitLogAbstractValdrix.h"
#include "common/unitTextUtils.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"

#include <string>
#include <utility>
#include <vector>

//! A log that keeps every line written while it is logging.
class TRecordingLog : public TLogAbstractValdrix {
public:
    bool Logging() const override { return Open; }
    void OpenLog(bool) override { Open = true; }
    void CloseLog() override { Open = false; }
    void BeginBuffer() override {}
    void EndBuffer() override {}
    void AddCommonLine(TLogLineFlags, const std::string& Text, int) override { Lines.push_back(Text); }
    bool LogFileExists() const override { return false; }
    void ViewLog() override {}
    void AddLine(TValdrixLogLineFlags, const std::string& Text, int) override { Lines.push_back(Text); }

    bool Open = true;               // whether the log is logging
    std::vector<std::string> Lines; // every line written
};

//! One record of named text fields.
class TFieldsRecord : public TCurrentDatasetAbstract {
public:
    explicit TFieldsRecord(std::vector<std::pair<std::string, std::string>> Fields)
        : FFields(std::move(Fields)) {}
    int FieldIndex(const std::string& Name) const override {
        for (std::size_t i = 0; i < FFields.size(); ++i)
            if (SameText(FFields[i].first, Name))
                return static_cast<int>(i);
        return -1;
    }
    const std::string& FieldName(int Index) const override { return FFields.at(Index).first; }
    std::string FieldText(int Index) const override { return FFields.at(Index).second; }
    int FieldByName(const std::string& Name) const override {
        const int index = FieldIndex(Name);
        if (index < 0)
            throw EDatabaseError("Field '" + Name + "' not found");
        return index;
    }
    Variant FieldValue(int Index) const override { return Variant(FFields.at(Index).second); }
    //! Replaces the text of the field Name.
    void Set(const std::string& Name, const std::string& Text) { FFields.at(FieldIndex(Name)).second = Text; }

private:
    std::vector<std::pair<std::string, std::string>> FFields;
};
