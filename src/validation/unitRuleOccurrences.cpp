/*
 * Copies a rule for each further occurrence of a repeated field. ExpandRuleOccurrences finds the
 * field's repetition count in the record specs, and for occurrences 2..n RenameFieldReferences
 * rewrites the rule's ".Field" references in one left-to-right scan.
 */
#include "validation/unitRuleOccurrences.h"

#include "common/unitTextUtils.h"
#include "metadata/unitRawDataSpecs.h"

namespace {

bool IsIdentifierChar(char C) noexcept {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}

} // namespace

std::string RenameFieldReferences(std::string_view Line, std::string_view FieldName,
                                  std::string_view OccurrenceName) {
    std::string Result;
    Result.reserve(Line.size());
    std::size_t I = 0;
    while (I < Line.size()) {
        // End is just past the candidate name. For ".Diag+1" with FieldName Diag, End is 5, and
        // '+' does not continue an identifier, so the text is renamed. ".Diagnosis" stays as it is
        // because 'n' does. The text before the dot is not examined.
        const std::size_t End = I + 1 + FieldName.size();
        if (Line[I] == '.' && !FieldName.empty() && End <= Line.size() &&
            SameText(Line.substr(I + 1, FieldName.size()), FieldName) &&
            (End == Line.size() || !IsIdentifierChar(Line[End]))) {
            Result += '.';
            Result += OccurrenceName;
            I = End;
        } else {
            Result += Line[I++];
        }
    }
    return Result;
}

std::vector<TRuleOccurrence> ExpandRuleOccurrences(const TRawRecordSpecs& RecordSpecs,
                                                   const std::string& TargetRecord,
                                                   const std::string& TargetField,
                                                   const std::vector<std::string>& RuleLines) {
    std::vector<TRuleOccurrence> Result;
    const TRawRecordSpec* Record = RecordSpecs.FindRecordSpec(TargetRecord);
    const TRawFieldSpec* Field = Record ? Record->FindField(TargetField) : nullptr;
    if (!Field || Field->Repetition <= 1)
        return Result;
    // The first occurrence keeps the original rule, so copies start at 2.
    for (int K = 2; K <= Field->Repetition; ++K) {
        TRuleOccurrence Occurrence;
        Occurrence.TargetField = GetRepetitionFieldName(TargetField, K);
        Occurrence.RuleLines.reserve(RuleLines.size());
        for (const std::string& Line : RuleLines)
            Occurrence.RuleLines.push_back(RenameFieldReferences(Line, TargetField, Occurrence.TargetField));
        Result.push_back(std::move(Occurrence));
    }
    return Result;
}
