// Helpers of the raw-layer tests: a tiny file format built in code and identification by first letter.
#pragma once

#include "common/unitRawRecordIDRules.h"
#include "metadata/unitRawDataSpecs.h"

#include <memory>
#include <string>
#include <vector>

//! Identifies a line by its first character.
class TFirstLetterRule : public TRawRecordIDRule {
public:
    explicit TFirstLetterRule(char Letter) : FLetter(Letter) {}
    bool ExecuteIsRecordType(const std::string& Line) override { return !Line.empty() && Line[0] == FLetter; }

private:
    char FLetter;
};

//! A file format built in code; it owns the identification rules of its record types.
struct TTinyFormat {
    std::unique_ptr<TRawRecordSpecs> Specs = std::make_unique<TRawRecordSpecs>();
    std::vector<std::unique_ptr<TRawRecordIDRule>> Rules;

    //! A record type identified by Letter (no rule when Letter is 0) with fields given as {name, start,
    //! size}.
    std::unique_ptr<TRawRecordSpec> Record(const std::string& Name, char Letter, bool OccursOnce,
                                           const std::vector<std::tuple<std::string, int, int>>& Fields) {
        auto Spec = std::make_unique<TRawRecordSpec>(Specs.get());
        Spec->Name = Name;
        Spec->OccursOnce = OccursOnce;
        for (const auto& [FieldName, Start, Size] : Fields) {
            auto Field = std::make_unique<TRawFieldSpec>();
            Field->Name = FieldName;
            Field->Start = Start;
            Field->Size = Size;
            Field->RecordName = Name;
            Spec->AddField(std::move(Field));
        }
        if (Letter) {
            Rules.push_back(std::make_unique<TFirstLetterRule>(Letter));
            Spec->IdentificationRule = Rules.back().get();
        }
        return Spec;
    }
    //! Adds an INDEX over Fields to Spec.
    static void Index(TRawRecordSpec& Spec, std::vector<std::string> Fields, bool Primary) {
        auto Index = std::make_unique<TRawRecordIndex>();
        Index->FieldNames = std::move(Fields);
        Index->Primary = Primary;
        Spec.Indexes.push_back(std::move(Index));
    }
    //! Adds Child under Parent.
    static TRawRecordSpec& Child(TRawRecordSpec& Parent, std::unique_ptr<TRawRecordSpec> Child) {
        if (!Parent.ChildSpecs)
            Parent.ChildSpecs = std::make_unique<TRawRecordSpecs>();
        return Parent.ChildSpecs->Add(std::move(Child));
    }
};

//! The format H (once), E with children D and P, T (once): E has a non-primary INDEX on Key, D a PRIMARY
//! INDEX on Key, P none.
inline std::unique_ptr<TTinyFormat> MakeEpisodeFormat() {
    auto F = std::make_unique<TTinyFormat>();
    F->Specs->Add(F->Record("H", 'H', true, {{"Rec", 1, 1}, {"Name", 2, 5}}));
    auto E = F->Record("E", 'E', false, {{"Rec", 1, 1}, {"Key", 2, 4}, {"Val", 6, 3}});
    TTinyFormat::Index(*E, {"Key"}, false);
    auto D = F->Record("D", 'D', false, {{"Rec", 1, 1}, {"Key", 2, 4}, {"Amt", 6, 4}});
    TTinyFormat::Index(*D, {"Key"}, true);
    TTinyFormat::Child(*E, std::move(D));
    TTinyFormat::Child(*E, F->Record("P", 'P', false, {{"Rec", 1, 1}, {"Key", 2, 4}}));
    F->Specs->Add(std::move(E));
    F->Specs->Add(F->Record("T", 'T', true, {{"Rec", 1, 1}, {"Count", 2, 3}}));
    return F;
}
