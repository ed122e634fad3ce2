// The occurrences of a rule on a repeated field: one copy per further occurrence, its field references
// renamed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TRawRecordSpecs;

//! One further occurrence of a rule: the occurrence's field name and the rule text that reads it.
struct TRuleOccurrence {
    std::string TargetField;            //!< the occurrence's field name ("Diag2")
    std::vector<std::string> RuleLines; //!< the rule text with the field's references renamed
};

//! Line with every "." followed by the whole identifier FieldName (ignoring case) turned into "." followed by
//! OccurrenceName; a longer identifier that begins with FieldName is left alone.
std::string RenameFieldReferences(std::string_view Line, std::string_view FieldName,
                                  std::string_view OccurrenceName);

//! The occurrences 2..n of a rule whose target field repeats n times in its record type (found by exact name
//! in the record tree, the field ignoring case); none when either is missing or the field does not repeat.
//! Script rules and generated packages both make their occurrence rules with this, in this order.
std::vector<TRuleOccurrence> ExpandRuleOccurrences(const TRawRecordSpecs& RecordSpecs,
                                                   const std::string& TargetRecord,
                                                   const std::string& TargetField,
                                                   const std::vector<std::string>& RuleLines);
