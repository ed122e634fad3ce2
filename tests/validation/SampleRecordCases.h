// Case tables over the sample collections: records made from a baseline with some fields changed, validated
// by the headless validator with the rules as scripts and as the compiled package, and the findings of each
// record.
#pragma once

#include "RulesForm.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rules/unitRules.h"
#include "validation/unitRulesScript.h"

#include "ValidateToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace samplecases {

namespace fs = std::filesystem;

inline const fs::path cRepository = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";

using ::TRulesForm;

inline std::string FormName(const ::testing::TestParamInfo<TRulesForm>& Info) {
    return Info.param == TRulesForm::Scripts ? "Scripts" : "Package";
}

//! Field values by field name.
using TFieldPairs = std::vector<std::pair<std::string, std::string>>;

//! The sample collection Code with its edit rules, loaded once.
inline TRawDataCollectionValdrix& Collection(const std::string& Code) {
    static const std::unique_ptr<TRawDataCollectionsValdrix> Collections = [] {
        auto C = std::make_unique<TRawDataCollectionsValdrix>();
        C->Load(cRepository);
        return C;
    }();
    TRawDataCollectionValdrix* Found = Collections->FindByCode(Code);
    if (Found == nullptr)
        throw std::runtime_error(Code + " not loaded");
    Found->LoadEditRules();
    return *Found;
}

//! The record type Name of a collection.
inline const TRawRecordSpec& RecordSpec(const std::string& Code, const std::string& Name) {
    const TRawRecordSpec* Spec = Collection(Code).RecordSpecs->FindRecordSpec(Name);
    if (Spec == nullptr)
        throw std::runtime_error("no record type " + Name + " in " + Code);
    return *Spec;
}

//! Line with each of Values in its field: numbers right-justified, everything else left-justified, blank
//! filled. A value as wide as its field stands as it is; the line is at least as long as the record type.
inline std::string WithValues(const TRawRecordSpec& Spec, std::string Line, const TFieldPairs& Values) {
    Line.resize(std::max<std::size_t>(Line.size(), static_cast<std::size_t>(Spec.RecordLength)), ' ');
    for (const auto& [Name, Value] : Values) {
        const TRawFieldSpec* Field = Spec.FindField(Name);
        if (Field == nullptr)
            throw std::runtime_error("no field " + Name + " in " + Spec.Name);
        const std::size_t Size = static_cast<std::size_t>(Field->Size);
        if (Value.size() > Size)
            throw std::runtime_error(Name + " value too wide: " + Value);
        const std::string Blanks(Size - Value.size(), ' ');
        Line.replace(static_cast<std::size_t>(Field->Start - 1), Size,
                     Field->DataType == fdtNumeric ? Blanks + Value : Value + Blanks);
    }
    return Line;
}

//! A record of Spec made of Values: every other field blank.
inline std::string RecordLine(const TRawRecordSpec& Spec, const TFieldPairs& Values) {
    return WithValues(Spec, std::string(), Values);
}

//! Line lengthened by Change characters ('1' each) or shortened by -Change.
inline std::string Resized(std::string Line, int Change) {
    if (Change > 0)
        Line += std::string(static_cast<std::size_t>(Change), '1');
    else
        Line.resize(Line.size() - static_cast<std::size_t>(-Change));
    return Line;
}

//! The findings of one line as "Field:Code" (a rule on the whole record: "rec:Code"), sorted and joined by
//! blanks.
using TLineFindings = std::map<int, std::string>;

//! Expected written as the case tables write it, for Form: "raise" is the code of a rule that raised, "Vdx8"
//! for a script and "Vdx10" (a field) or "Vdx11" (the record) for the package.
inline std::string Expected(const std::string& Text, TRulesForm Form) {
    std::vector<std::string> Items;
    std::istringstream In(Text);
    for (std::string Item; In >> Item;) {
        const std::size_t Colon = Item.find(':');
        if (Item.substr(Colon + 1) == "raise")
            Item = Item.substr(0, Colon + 1) + (Form == TRulesForm::Scripts      ? "Vdx8"
                                                : Item.substr(0, Colon) == "rec" ? "Vdx11"
                                                                                 : "Vdx10");
        Items.push_back(Item);
    }
    std::sort(Items.begin(), Items.end());
    std::string Result;
    for (const std::string& Item : Items)
        Result += (Result.empty() ? "" : " ") + Item;
    return Result;
}

//! Validates Lines (written to a file in Run's folder) against the collection Code in Form; the findings by
//! line.
inline TLineFindings Validate(TValidateToolRun& Run, const std::string& Code, TRulesForm Form,
                              const std::vector<std::string>& Lines,
                              const std::string& FileName = "data.txt") {
    const fs::path DataFile = Run.Folder / FileName;
    {
        std::ofstream Out(DataFile, std::ios::binary);
        for (const std::string& Line : Lines)
            Out << Line << "\n";
    }
    std::vector<std::string> Arguments;
    // Scripts: the repository of the sources; package: the repository beside the program.
    if (Form == TRulesForm::Scripts)
        Arguments = {"--metadata", cRepository.string(), "--scripts"};
    Arguments.insert(Arguments.end(), {"--collection", Code, DataFile.string()});
    EXPECT_EQ(Run.RunTool(Arguments), 0) << Run.Err;
    std::map<int, std::vector<std::string>> Found;
    std::istringstream Out(Run.Out);
    for (std::string Line; std::getline(Out, Line);) {
        std::vector<std::string> Parts;
        std::istringstream Items(Line);
        for (std::string Item; std::getline(Items, Item, '\t');)
            Parts.push_back(Item);
        if (Parts.size() == 6 && Parts[0] == "FINDING")
            Found[std::stoi(Parts[1])].push_back((Parts[3].empty() ? "rec" : Parts[3]) + ":" + Parts[4]);
    }
    TLineFindings Result;
    for (auto& [LineNo, Items] : Found) {
        std::sort(Items.begin(), Items.end());
        std::string Text;
        for (const std::string& Item : Items)
            Text += (Text.empty() ? "" : " ") + Item;
        Result[LineNo] = Text;
    }
    return Result;
}

//! The rules of the collection Code from the First-th on (from 0): each targets TargetRecord, rule I the
//! fields Targets[I], with no prerequisite fields, all in one pass.
inline void ExpectSingleRecordRules(const std::string& Code, int First, const std::string& TargetRecord,
                                    const std::vector<std::string>& Targets) {
    TRawDataCollectionValdrix& Rules = Collection(Code);
    const TRulesScript Script(Rules.EditRules.get(), Rules);
    ASSERT_EQ(Script.GetCount(), static_cast<int>(Targets.size()));
    EXPECT_EQ(Script.GetRunningOrdersCount(), 1);
    for (int I = First; I < Script.GetCount(); ++I) {
        const TRule& Rule = *Script.GetItem(I);
        SCOPED_TRACE("rule " + std::to_string(I + 1));
        EXPECT_EQ(Rule.GetTargetRecord(), TargetRecord);
        EXPECT_EQ(Rule.GetTargetFields(), Targets[static_cast<std::size_t>(I)]);
        EXPECT_EQ(Rule.PrerequisiteFields.Count(), 0);
        EXPECT_EQ(Rule.GetRunOrderMajor(), 0);
        EXPECT_EQ(Rule.GetRunOrderMinor(), 0);
    }
}

//! A change of a baseline record and its findings, written as Expected reads them.
struct TRecordCase {
    const char* Title;
    TFieldPairs Changes;
    int LengthChange;
    const char* Expected;
};

//! The line of each case: Baseline, a record of Spec, with the case's changes.
inline std::vector<std::string> CaseLines(const TRawRecordSpec& Spec, const std::string& Baseline,
                                          const std::vector<TRecordCase>& Cases) {
    std::vector<std::string> Lines;
    for (const TRecordCase& Case : Cases)
        Lines.push_back(Resized(WithValues(Spec, Baseline, Case.Changes), Case.LengthChange));
    return Lines;
}

//! Each case's findings in Found, the first case on line FirstLine.
inline void ExpectCaseFindings(const TLineFindings& Found, const std::vector<TRecordCase>& Cases,
                               int FirstLine, TRulesForm Form) {
    for (std::size_t I = 0; I < Cases.size(); ++I) {
        const auto Line = Found.find(static_cast<int>(I) + FirstLine);
        EXPECT_EQ(Line == Found.end() ? "" : Line->second, Expected(Cases[I].Expected, Form))
            << Cases[I].Title;
    }
}

//! Whether rule A is rule B: the same lines (B's with each of Renames applied once, left to right over each
//! line), target record, target fields, prerequisite fields and run orders. Empty when they are, else what
//! differs.
inline std::string SameRule(const TRule& A, const TRule& B,
                            const std::vector<std::pair<std::string, std::string>>& Renames = {}) {
    std::vector<std::string> Lines = B.GetRuleLines();
    for (std::string& Line : Lines) {
        std::string Renamed;
        for (std::size_t At = 0; At < Line.size();) {
            bool Matched = false;
            for (const auto& [From, To] : Renames) {
                if (Line.compare(At, From.size(), From) != 0)
                    continue;
                // A whole code: not the start of a longer one.
                const std::size_t End = At + From.size();
                if (End == Line.size() ||
                    (!std::isalnum(static_cast<unsigned char>(Line[End])) && Line[End] != '.')) {
                    Renamed += To;
                    At += From.size();
                    Matched = true;
                    break;
                }
            }
            if (!Matched)
                Renamed += Line[At++];
        }
        Line = Renamed;
    }
    std::string Differs;
    if (A.GetRuleLines() != Lines)
        Differs += " lines";
    if (A.GetTargetRecord() != B.GetTargetRecord())
        Differs += " target record";
    if (A.GetTargetFields() != B.GetTargetFields())
        Differs += " target fields";
    if (A.PrerequisiteFields.Lines() != B.PrerequisiteFields.Lines())
        Differs += " prerequisite fields";
    if (A.GetRunOrderMajor() != B.GetRunOrderMajor() || A.GetRunOrderMinor() != B.GetRunOrderMinor())
        Differs += " run orders";
    return Differs;
}

} // namespace samplecases
