// Test support of the validator and the validation run: the VAL fixture collection, rule sets written as C++
// rules and served through the rules cache, private options and folders, and readers of a run's results.
#pragma once

#include "foundation/unitDataset.h"
#include "foundation/unitLog.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitStartup.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFileHistory.h"
#include "validation/unitProcessFile.h"
#include "validation/unitRulesCache.h"
#include "validation/unitRulesScript.h"
#include "validation/unitValidateLog.h"
#include "validation/unitValidatedDataFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace valtest {

namespace fs = std::filesystem;

inline const fs::path cValidatorFixtures = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "validator";

//! An edit rule whose check is a C++ function.
class TTestRule : public TRule {
public:
    //! What the rule does on the current record.
    std::function<void(TTestRule&)> Body;
    //! The validate log of the run.
    TValidateLog& Log() const { return dynamic_cast<TValidateLog&>(*GetValidateLog()); }

protected:
    void Execute() override {
        if (Body)
            Body(*this);
    }
};

//! How one test rule is made.
struct TRuleRecipe {
    std::string Record;  //!< target record ('' for the whole file)
    std::string Field;   //!< target field ('' for a record-level rule)
    int Major = 0;       //!< running order
    int Minor = 0;       //!< order within the pass
    std::string Prereqs; //!< prerequisite fields as comma text
    std::function<void(TTestRule&)> Body;
};

//! The VAL collection validated with rule sets made from recipes, through TProcessFile.
class TValidatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "valdrix-validator-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern;
        SavedOptionsFile = PerformanceOptions().FileName();
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        PerformanceOptions().SetFileIndexesOnDisk(false);
        ProcessingMessageBank.Clear();
        ProgressStatus.Cancelled = false;
        ProgressStatus.OnProgress = [this](TProgressKind Kind, const std::string& Message, float, bool) {
            if (Kind == pkProgress && !Message.empty() && Message[0] == '@')
                Commands.push_back(Message);
            if (OnCommand)
                OnCommand(Message);
        };
        InstallRulesCache().Clear();
        RulesCache().RegisterRulesFactory(rkScripts, [this](TRawDataCollectionValdrix&, const fs::path&) {
            auto Rules = std::make_unique<TRules>();
            for (const TRuleRecipe& Recipe : Recipes) {
                auto Rule = std::make_unique<TTestRule>();
                Rule->SetTargetRecord(Recipe.Record);
                Rule->SetTargetFields(Recipe.Field);
                Rule->SetRunOrderMajor(Recipe.Major);
                Rule->SetRunOrderMinor(Recipe.Minor);
                Rule->PrerequisiteFields.SetCommaText(Recipe.Prereqs);
                Rule->AddRuleLine("{ " + Recipe.Record + "." + Recipe.Field + " }");
                Rule->Body = Recipe.Body;
                Rules->AddRule(std::move(Rule));
            }
            return Rules;
        });
        Collection.Load("VAL", cValidatorFixtures / "VAL");
    }
    void TearDown() override {
        RulesCache().Clear();
        RegisterScriptRulesFactory(RulesCache());
        ProgressStatus.OnProgress = nullptr;
        ProgressStatus.Cancelled = false;
        StopLog();
        ProcessingMessageBank.Clear();
        PerformanceOptions().SetFileName(SavedOptionsFile);
        std::error_code Error;
        fs::remove_all(Folder, Error);
    }

    //! A rule that notes "Name:line" in Trace and then does Then (when given).
    std::function<void(TTestRule&)> Note(const std::string& Name, std::function<void(TTestRule&)> Then = {}) {
        return [this, Name, Then](TTestRule& Rule) {
            Trace.push_back(Name + ":" + std::to_string(Rule.Log().GetLineNo()));
            if (Then)
                Then(Rule);
        };
    }

    //! Validates the fixture data file Name with the recipes; Prescan chooses the identification mode.
    TValidatedDataFileOwner Validate(const std::string& Name, bool Prescan = true) {
        Collection.PrescanFile = Prescan;
        TProcessFile Run;
        Run.History = &History;
        Run.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
        return Run.ProcessFile((cValidatorFixtures / "VAL" / Name).string(), Collection);
    }

    //! The findings as "line record field code", in the table's order.
    static std::vector<std::string> Findings(TValidatedDataFile& File) {
        std::vector<std::string> Rows;
        TMemTable& Table = File.GetErrors().Table();
        for (Table.First(); !Table.Eof(); Table.Next())
            Rows.push_back(Table.FieldByName("LineNo").AsString() + " " +
                           Table.FieldByName("RecordName").AsString() + " " +
                           Table.FieldByName("FieldName").AsString() + " " +
                           Table.FieldByName("ErrorCode").AsString());
        return Rows;
    }

    //! The stored action of every record by line number.
    static std::map<int, std::string> Actions(TValidatedDataFile& File) {
        std::map<int, std::string> Result;
        TRawDatasets& Datasets = File.RawData()->Datasets();
        for (int i = 0; i < Datasets.GetCount(); ++i) {
            auto& Dataset = dynamic_cast<TRawdatasetValdrix&>(*Datasets.GetItem(i));
            for (Dataset.First(); !Dataset.Eof(); Dataset.Next())
                Result[Dataset.GetCurrentLineNo()] = cstrACTIONS[Dataset.GetRecordAction()];
        }
        return Result;
    }

    //! Opens the processing log of the next runs (numbered files in the private temporary folder).
    void StartLog() { SetUpProcessingLogs(Folder.string(), "Y"); }
    //! The text of the processing log of the last run.
    static std::string LogText() {
        std::ifstream In(MainLog->FileName(), std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }
    static void StopLog() {
        ShutDownProcessingLogs();
        MainLog->SetEnabled(false);
    }
    //! True when the message bank holds Message.
    static bool Banked(const std::string& Message) {
        return ProcessingMessageBank.Messages().IndexOf(Message) >= 0;
    }

    fs::path Folder;
    std::string SavedOptionsFile;
    TRawDataCollectionValdrix Collection{nullptr};
    TFileHistoryList History;
    std::vector<TRuleRecipe> Recipes;
    std::vector<std::string> Trace;
    std::vector<std::string> Commands;
    std::function<void(const std::string&)> OnCommand;
};

} // namespace valtest
