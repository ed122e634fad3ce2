// Runs tables of rule cases through the headless validator, with a collection's rules as scripts and as its
// compiled package, and compares the findings on every line with the findings each case expects.
#pragma once

#include "RecordLines.h"
#include "RulesForm.h"
#include "ValidateToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

//! One case: its records (the header aside), the findings expected on each of them, and changes to the
//! header. A case with header changes gets a file of its own; the others share one file.
struct TRuleCase {
    //! What the case shows.
    std::string Title;
    //! The records after the header, in order.
    std::vector<TCaseRecord> Records;
    //! The findings expected on each line of the case, in order, as "Field:Code" items separated by blanks:
    //! "rec" for a rule on the whole record, "Field*:Code" for every occurrence of a repeated field, and the
    //! code "raise" for a rule that raises (Vdx8 as a script, Vdx10 or Vdx11 from the package). Missing
    //! items: none.
    std::vector<std::string> Expected;
    //! Changes to the header's baseline.
    TFieldValues Header = {};
    //! The findings expected on the header.
    std::string HeaderExpected = "";
};

//! One finding: line, field (empty for a rule on the whole record) and code.
struct TLineFinding {
    int Line = 0;
    std::string Field;
    std::string Code;
    auto operator<=>(const TLineFinding&) const = default;
};

//! Validates case files against one collection with the headless validator, in one of the two forms.
class TRuleCaseRunner : protected TValidateToolRun {
public:
    TRuleCaseRunner(std::string Code, TRulesForm Form, std::filesystem::path Repository,
                    TCaseFileLayout Layout)
        : FCode(std::move(Code)), FForm(Form), FRepository(std::move(Repository)),
          FLayout(std::move(Layout)) {}

    //! The findings of the validator on Text, sorted; the run must complete. Repository: the metadata to use;
    //! when empty, the sources' repository for scripts and the one beside the program (with the packages)
    //! else.
    std::vector<TLineFinding> Validate(const std::string& Text,
                                       const std::filesystem::path& Repository = {}) {
        const std::filesystem::path DataFile = Folder / "case.txt";
        std::ofstream(DataFile, std::ios::binary) << Text;
        std::vector<std::string> Arguments;
        if (!Repository.empty())
            Arguments = {"--metadata", Repository.string()};
        else if (FForm == TRulesForm::Scripts)
            Arguments = {"--metadata", FRepository.string()};
        if (FForm == TRulesForm::Scripts)
            Arguments.push_back("--scripts");
        Arguments.insert(Arguments.end(), {"--collection", FCode, DataFile.string()});
        const int Status = RunTool(Arguments);
        EXPECT_EQ(Status, 0) << Err;
        std::vector<TLineFinding> Found;
        std::stringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);) {
            std::vector<std::string> Parts;
            std::stringstream Items(Line);
            for (std::string Item; std::getline(Items, Item, '\t');)
                Parts.push_back(Item);
            if (Parts.size() == 6 && Parts[0] == "FINDING")
                Found.push_back({std::stoi(Parts[1]), Parts[3], Parts[4]});
        }
        std::sort(Found.begin(), Found.end());
        return Found;
    }

    //! The findings Items ("Field:Code ...") stand for on Line, in this form.
    std::vector<TLineFinding> Expand(int Line, const std::string& Items) const {
        std::vector<TLineFinding> Result;
        std::istringstream In(Items);
        for (std::string Item; In >> Item;) {
            const std::size_t Colon = Item.rfind(':');
            std::string Field = Item.substr(0, Colon);
            std::string Code = Item.substr(Colon + 1);
            if (Field == "rec")
                Field.clear();
            if (Code == "raise")
                Code = FForm == TRulesForm::Scripts ? "Vdx8" : Field.empty() ? "Vdx11" : "Vdx10";
            if (!Field.empty() && Field.back() == '*') {
                Field.pop_back();
                const TRawFieldSpec* Spec = nullptr;
                const TStringList Records = FLayout.Specs->GetAllRecordSpecsList();
                for (const std::string& Record : Records.Lines())
                    if (const TRawRecordSpec* R = FLayout.Specs->FindRecordSpec(Record);
                        R && R->FindField(Field))
                        Spec = R->FindField(Field);
                const int Count = Spec && Spec->Repetition > 1 ? Spec->Repetition : 1;
                for (int K = 1; K <= Count; ++K)
                    Result.push_back({Line, K == 1 ? Field : GetRepetitionFieldName(Field, K), Code});
            } else {
                Result.push_back({Line, Field, Code});
            }
        }
        return Result;
    }

    //! Runs the cases (those without header changes in one file, each other one in a file of its own) and
    //! reports every case whose lines get other findings than it expects, and any finding on another line.
    void Check(const std::vector<TRuleCase>& Cases, const std::filesystem::path& Repository = {}) {
        std::vector<const TRuleCase*> Shared;
        for (const TRuleCase& Case : Cases)
            if (Case.Header.empty() && Case.HeaderExpected.empty())
                Shared.push_back(&Case);
            else
                CheckFile({&Case}, Case.Header, Case.HeaderExpected, Repository);
        if (!Shared.empty())
            CheckFile(Shared, {}, "", Repository);
    }

private:
    static std::string Describe(const std::vector<TLineFinding>& Findings) {
        std::string Text;
        for (const TLineFinding& F : Findings)
            Text += (F.Field.empty() ? "rec" : F.Field) + ":" + F.Code + " ";
        return Text;
    }

    void CheckFile(const std::vector<const TRuleCase*>& Cases, const TFieldValues& Header,
                   const std::string& HeaderExpected, const std::filesystem::path& Repository) {
        std::vector<std::vector<TCaseRecord>> Records;
        for (const TRuleCase* Case : Cases)
            Records.push_back(Case->Records);
        const TCaseFile File = MakeCaseFile(FLayout, Records, Header);
        std::map<int, std::vector<TLineFinding>> Found;
        for (const TLineFinding& F : Validate(File.Text(), Repository))
            Found[F.Line].push_back(F);
        auto Compare = [&](const std::string& Title, const std::vector<int>& Lines,
                           const std::vector<std::string>& Expected) {
            std::vector<TLineFinding> Want, Got;
            for (std::size_t I = 0; I < Lines.size(); ++I) {
                if (I < Expected.size())
                    for (TLineFinding& F : Expand(Lines[I], Expected[I]))
                        Want.push_back(F);
                for (const TLineFinding& F : Found[Lines[I]])
                    Got.push_back(F);
                Found.erase(Lines[I]);
            }
            std::sort(Want.begin(), Want.end());
            std::sort(Got.begin(), Got.end());
            std::vector<TLineFinding> Missing, Extra;
            std::set_difference(Want.begin(), Want.end(), Got.begin(), Got.end(),
                                std::back_inserter(Missing));
            std::set_difference(Got.begin(), Got.end(), Want.begin(), Want.end(), std::back_inserter(Extra));
            EXPECT_TRUE(Missing.empty() && Extra.empty())
                << Title << "\n  missing: " << Describe(Missing) << "\n  unexpected: " << Describe(Extra);
        };
        if (File.HeaderLine)
            Compare("header", {File.HeaderLine}, {HeaderExpected});
        for (std::size_t C = 0; C < Cases.size(); ++C)
            Compare(Cases[C]->Title, File.CaseLines[C], Cases[C]->Expected);
        for (const auto& [Line, Findings] : Found)
            ADD_FAILURE() << "line " << Line << " outside every case: " << Describe(Findings);
    }

    std::string FCode;
    TRulesForm FForm;
    std::filesystem::path FRepository;
    TCaseFileLayout FLayout;
};
