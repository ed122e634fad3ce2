// Helpers of the rule utility and script rule tests: the fixture collection, raw data built from lines, the
// processing log captured in a file, and a validate log that records what rules report.
#pragma once

#include "foundation/unitLog.h"
#include "foundation/unitProcessingMessageBank.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataIndexBuilderValdrix.h"
#include "rules/unitValidateLogAbstract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ruletest {

namespace fs = std::filesystem;

//! The fixture collection "RS".
inline const fs::path cCollectionFolder = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "rulesscript" / "RS";

//! A fresh private folder, removed at the end.
class TScratchFolder {
public:
    TScratchFolder() {
        std::string Pattern = (fs::temp_directory_path() / "valdrix-ruleutil-XXXXXX").string();
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    ~TScratchFolder() {
        std::error_code Ignored;
        fs::remove_all(FPath, Ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

//! The fixture collection, loaded once per test.
inline std::unique_ptr<TRawDataCollectionValdrix> LoadCollection() {
    auto Collection = std::make_unique<TRawDataCollectionValdrix>(nullptr);
    Collection->Load("RS", cCollectionFolder);
    return Collection;
}

//! The record type of a fixture line: E Episode, M Medical, N Note.
inline std::string RecordTypeOf(const std::string& Line) {
    switch (Line.empty() ? ' ' : Line[0]) {
    case 'E':
        return "Episode";
    case 'M':
        return "Medical";
    case 'N':
        return "Note";
    default:
        return "";
    }
}

//! The raw data of Lines written to FileName, typed by their first character, indexes in memory.
inline std::unique_ptr<TRawDataValdrix> BuildRawData(const TRawDataCollection& Collection,
                                                     const fs::path& FileName,
                                                     const std::vector<std::string>& Lines) {
    {
        std::ofstream Out(FileName, std::ios::binary);
        for (const std::string& Line : Lines)
            Out << Line << "\r\n";
    }
    TRawDataIndexBuilderValdrix Builder;
    Builder.LineIndexesOnDisk = false;
    Builder.FieldIndexesOnDisk = false;
    Builder.HierarchyOnDisk = false;
    Builder.BuildHierarchyIndex = false;
    Builder.PrepareIndexes(*Collection.RecordSpecs, {FileName.string()});
    std::int64_t Pos = 0;
    std::int32_t LineNo = 0;
    for (const std::string& Line : Lines) {
        ++LineNo;
        if (TRawDatasetIndexes* Indexes = Builder.FindIndexes(RecordTypeOf(Line))) {
            Indexes->FileName = FileName.string();
            const auto Size = static_cast<std::int32_t>(Line.size());
            Indexes->AppendLineIndexRow(Pos, LineNo, "", Size);
            Indexes->AppendLine(LineNo, Size, Line, "", Pos);
        }
        Pos += static_cast<std::int64_t>(Line.size()) + 2;
    }
    auto RawData = std::make_unique<TRawDataValdrix>();
    RawData->SetLineIndexesOnDisk(false);
    RawData->SetIndexesOnDisk(false);
    RawData->Build(*Collection.RecordSpecs, Builder);
    RawData->MarkIndexesComplete();
    return RawData;
}

//! The processing log written to a file for the life of the object.
class TCapturedLog {
public:
    explicit TCapturedLog(const fs::path& Folder) : FFile((Folder / "ProcessingLog.Txt").string()) {
        MainLog->SetFileName(FFile);
        MainLog->SetEnabled(true);
        MainLog->OpenLog(false);
    }
    ~TCapturedLog() {
        MainLog->CloseLog();
        MainLog->SetEnabled(false);
    }
    TCapturedLog(const TCapturedLog&) = delete;
    TCapturedLog& operator=(const TCapturedLog&) = delete;

    //! The lines written so far, each as "PREFIX:" followed by the text without its indentation.
    std::vector<std::string> Lines() {
        MainLog->CloseLog();
        std::vector<std::string> Result;
        std::ifstream In(FFile, std::ios::binary);
        std::string Line;
        while (std::getline(In, Line)) {
            const std::size_t Colon = Line.find(':');
            if (Colon != std::string::npos && Colon == 5) {
                std::size_t Body = Colon + 1;
                while (Body < Line.size() && Line[Body] == ' ')
                    ++Body;
                Line = Line.substr(0, Colon + 1) + Line.substr(Body);
            }
            Result.push_back(Line);
        }
        MainLog->OpenLog(true);
        return Result;
    }

private:
    std::string FFile;
};

//! A validate log that records the codes rules report; prerequisites fail when listed in FailedFields.
class TRecordingValidateLog : public TValidateLogAbstract {
public:
    TRecordingValidateLog() : TValidateLogAbstract(std::make_unique<TValidationStateAbstract>()) {}
    void LogException(const std::string& Code) override { Codes.push_back(Code); }
    void AddMessageToLog(const std::string& Text) override { Messages.push_back(Text); }
    bool ArePrerequisiteFieldsValid(const TStringList& Fields) override {
        for (int I = 0; I < Fields.Count(); ++I)
            for (const std::string& Failed : FailedFields)
                if (Fields[I] == Failed)
                    return false;
        return true;
    }
    bool IsDuplicate() override { return false; }
    bool IsRejected() override { return false; }
    bool IsRecordRejected(const std::string&, const std::string&) override { return false; }
    bool HasPassedValidation() override { return true; }
    void RejectRecord(const std::string& RecordName, const std::string& Code,
                      const std::string& Key) override {
        Messages.push_back("RejectRecord " + RecordName + " " + Code + " " + Key);
    }
    void RejectRecord2(const std::string& RecordName, const std::string& Code, const std::string& Key,
                       bool OnlyIfMoreSevere) override {
        Messages.push_back("RejectRecord2 " + RecordName + " " + Code + " " + Key +
                           (OnlyIfMoreSevere ? " 1" : " 0"));
    }
    void RejectAllRecords(const std::string& RecordName, const std::string& Code,
                          const std::string& Key) override {
        Messages.push_back("RejectAllRecords " + RecordName + " " + Code + " " + Key);
    }
    void RejectAllRecords2(const std::string& RecordName, const std::string& Code, const std::string& Key,
                           bool OnlyIfMoreSevere) override {
        Messages.push_back("RejectAllRecords2 " + RecordName + " " + Code + " " + Key +
                           (OnlyIfMoreSevere ? " 1" : " 0"));
    }

    std::vector<std::string> Codes;        //!< codes logged, in order
    std::vector<std::string> Messages;     //!< messages and reject calls, in order
    std::vector<std::string> FailedFields; //!< prerequisite fields that count as failed
};

} // namespace ruletest
