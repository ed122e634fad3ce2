/*
 * Checks a collection's definition and gathers the findings as report lines headed WARNING, ERROR
 * or NOTE. The base checker walks the record specs depth first, labelled "1", "1.2" and so on, and
 * for each record compares field sizes with the last position, marks positions to find overlaps,
 * order faults and gaps, and checks lookup tables. The Valdrix checker adds format strings, error
 * codes logged by scripts or named by fields, rule targets, cyclic dependencies and the error-code
 * table. Its CheckConsistency points FReportRules at one rule set for the whole report, so the
 * record checks share it, and clears it on every exit.
 */
#include "validation/unitCollectionConsistency.h"

#include "common/Exceptions.h"
#include "common/unitTextUtils.h"
#include "foundation/unitDataset.h"
#include "foundation/unitFieldDefs.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollections.h"
#include "validation/unitRuleOccurrences.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rules/unitRules.h"
#include "rules/unitValidateAction.h"
#include "validation/unitFieldFormatChecks.h"
#include "validation/unitFormatStringValidator.h"
#include "validation/unitLookupTables.h"
#include "validation/unitRulesCache.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& Text) {
    return "\"" + Text + "\"";
}

// Last position the field covers, in 64 bits so Start + Size cannot overflow an int; Start 5 with
// Size 3 ends at 7, and Size 0 ends before its start.
std::int64_t FieldEnd(const TRawFieldSpec& Field) {
    return static_cast<std::int64_t>(Field.Start) + Field.Size - 1;
}

// "NAME (start to end)" as the overlap lines name a field.
std::string FieldSpan(const TRawFieldSpec& Field) {
    return Field.Name + " (" + std::to_string(Field.Start) + " to " + std::to_string(FieldEnd(Field)) + ")";
}

// "NAME (Item i @ start to end)" as the order lines name a field.
std::string FieldItem(const TRawFieldSpec& Field, int Item) {
    return Field.Name + " (Item " + std::to_string(Item) + " @ " + std::to_string(Field.Start) + " to " +
           std::to_string(FieldEnd(Field)) + ")";
}

// The warning about a field's lookup table and column, if any. Only the collection's own lookup files are
// opened, as in validation; another name is reported as the file it would be in the collection's folder.
void CheckLookup(TStringList& Notes, const TRawDataCollection& Collection, const std::string& Prefix,
                 const TRawFieldSpec& Field) {
    // An empty name from GetLookupFileName stands for a table that is not the collection's own;
    // the error_code form of is_regular_file turns a filesystem failure into "does not exist"
    // instead of an exception.
    fs::path file = Collection.GetLookupFileName(Field.LookupTable);
    std::error_code error;
    if (file.empty() || !fs::is_regular_file(file, error)) {
        if (file.empty()) {
            std::string name = Field.LookupTable;
            // A name without an extension is reported with ".XML" added, so "Codes" is reported as
            // Codes.XML in the collection's folder.
            if (fs::path(name).extension().empty())
                name += ".XML";
            file = Collection.Folder / name;
        }
        Notes.Add("WARNING: " + Prefix + ", " + Field.Name + "; lookup file " + Quoted(file.string()) +
                  " does not exist.");
        return;
    }
    try {
        TXMLDataset table;
        table.Load(file.string());
        // The table is opened when Load left it inactive, before its field definitions are read.
        if (!table.Active())
            table.Open();
        if (table.FieldDefs().IndexOf(Field.LookupField) < 0)
            Notes.Add("WARNING: " + Prefix + ", " + Field.Name + "; field " + Quoted(Field.LookupField) +
                      " does not exist in lookup file " + Quoted(file.string()) + ".");
    } catch (const std::exception& e) {
        // A damaged table is a finding of the report like a missing one, not a reason to stop it.
        Notes.Add("ERROR: " + Prefix + ", " + Field.Name + "; lookup file " + Quoted(file.string()) +
                  " could not be opened - " + Quoted(e.what()));
    }
}

// A whole number of the edit-rules table; 0 for an empty text.
int RunOrderValue(const std::string& Text) {
    // Trims, then parses all that is left as a decimal int: " +7 " gives 7 and "-3" gives -3,
    // while "12a", a value beyond int, or a lone "+" (not stripped) raise EConvertError.
    const std::string_view trimmed = TrimView(Text);
    if (trimmed.empty())
        return 0;
    const char* first = trimmed.data();
    const char* last = trimmed.data() + trimmed.size();
    if (*first == '+' && last - first > 1)
        ++first;
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last)
        throw EConvertError("'" + std::string(trimmed) + "' is not a valid integer value");
    return value;
}

// A row of the edit-rules table, read for checking only: running it does nothing.
class TEditRuleRow : public TRule {
protected:
    void Execute() override {}
};

} // namespace

// --- TCollectionConsistency
// ---------------------------------------------------------------------------------

TCollectionConsistency::TCollectionConsistency(const TRawDataCollection& Collection)
    : FCollection(Collection) {}

TCollectionConsistency::~TCollectionConsistency() = default;

// Parent "" and position 3 give "3"; parent "2" and position 1 give "2.1".
std::string TCollectionConsistency::RecordLabel(const std::string& ParentLabel, int Position) {
    return ParentLabel.empty() ? std::to_string(Position) : ParentLabel + "." + std::to_string(Position);
}

// Searches an upper-cased copy, so any case of LogException matches; ASCII upper-casing keeps the
// length, so the index found is valid in Line. Returns true once the word is found, even when no
// bracketed code follows, Code then staying empty.
bool TCollectionConsistency::FindLoggedCode(const std::string& Line, std::string& Code) {
    Code.clear();
    const std::string upper = UpperCaseAscii(Line);
    const std::size_t at = upper.find("LOGEXCEPTION");
    if (at == std::string::npos)
        return false;
    const std::size_t open = Line.find('(', at);
    if (open == std::string::npos)
        return true;
    // Example: in LogException('E1') the brackets are 5 apart, so the code is the 2 characters
    // after the opening quote, E1; with at most one character between the brackets Code stays
    // empty.
    const std::size_t close = Line.find(')', open);
    if (close == std::string::npos)
        return true;
    // The quotes of LogException('code') are dropped with the first and last character.
    if (close - open > 2)
        Code = Line.substr(open + 2, close - open - 3);
    return true;
}

void TCollectionConsistency::CheckRecordSpec(TStringList& Notes, const TRawRecordSpec& RecordSpec,
                                             const std::string& Label) {
    const std::string prefix = Label + ": " + RecordSpec.Name;
    const int count = RecordSpec.GetFieldCount();

    // Sum of sizes against the furthest end: fields at 1 size 5 and 8 size 5 sum to 10 but reach
    // 12, so a warning is added; contiguous fields from position 1 give equal values.
    std::int64_t total = 0;
    std::int64_t last = 0;
    for (int i = 0; i < count; ++i) {
        const TRawFieldSpec& field = RecordSpec.GetField(i);
        total += field.Size;
        last = std::max(last, FieldEnd(field));
    }
    if (last != total)
        Notes.Add("WARNING: " + prefix + "; record size descrepancy - size of fields = " +
                  std::to_string(total) + ", last field goes to " + std::to_string(last));

    // Positions exist from 1 to the longest line a record type may describe; others are never marked.
    const std::int64_t length = std::min<std::int64_t>(std::max(total, last), cintMAX_RECORD_LENGTH);
    // Index 0 is never used; a negative length gives a one-entry vector, so no position is
    // checked.
    std::vector<bool> marked(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)) + 1, false);

    for (int i = 0; i < count; ++i) {
        const TRawFieldSpec& field = RecordSpec.GetField(i);
        const bool source = field.RepeatOf == nullptr;
        // Repeat copies (RepeatOf set) skip the lookup and type checks, so only source fields
        // report them; a lookup name holding '[' is never opened.
        if (source && !field.LookupTable.empty() && field.LookupTable.find('[') == std::string::npos)
            CheckLookup(Notes, FCollection, prefix, field);
        if (source && field.DataType != fdtAlphaNumeric && !field.LookupTable.empty())
            Notes.Add("WARNING: " + prefix + ", " + field.Name +
                      "; non alpha-numeric data type specified for a field with a lookup table " +
                      Quoted(field.LookupTable) + ".");

        const std::int64_t end = FieldEnd(field);
        // Positions below 1 or past the capped length are not marked. A position already marked is
        // a collision: every earlier field that starts at the same point, straddles this field's
        // start, or starts inside this field is reported. Example: A at 1 to 5, B at 3 to 6; at
        // position 3, A starts before 3 and ends at or after it, so B overlaps A.
        for (std::int64_t position = std::max<std::int64_t>(field.Start, 1);
             position <= std::min(end, length); ++position) {
            if (!marked[static_cast<std::size_t>(position)]) {
                marked[static_cast<std::size_t>(position)] = true;
                continue;
            }
            for (int j = i - 1; j >= 0; --j) {
                const TRawFieldSpec& other = RecordSpec.GetField(j);
                if (other.Start == field.Start)
                    Notes.Add("ERROR: " + prefix + ", " + FieldSpan(field) + "; starts at same point as " +
                              FieldSpan(other));
                else if ((other.Start < field.Start && FieldEnd(other) >= field.Start) ||
                         (other.Start > field.Start && other.Start <= end))
                    Notes.Add("ERROR: " + prefix + ", " + FieldSpan(field) + "; overlaps " +
                              FieldSpan(other));
            }
        }

        // Order check against the field listed just before: a field at 10 to 12 followed by one
        // starting at 5 is reported as out of order.
        if (i > 0) {
            const TRawFieldSpec& previous = RecordSpec.GetField(i - 1);
            if (FieldEnd(previous) > field.Start)
                Notes.Add("WARNING: " + prefix + ", " + FieldItem(field, i) + "; occurs before " +
                          FieldItem(previous, i - 1));
        }
    }

    // Each position from 1 to the capped length that no field marked gets its own warning.
    for (std::int64_t position = 1; position <= length; ++position)
        if (!marked[static_cast<std::size_t>(position)])
            Notes.Add("WARNING: " + prefix + "; Position " + std::to_string(position) +
                      " not covered by any field");
}

void TCollectionConsistency::CheckRecordSpecs(TStringList& Notes, const TRawRecordSpecs& Specs,
                                              const std::string& ParentLabel) {
    // Depth first: each spec is checked, then its children with labels under its own, before the
    // next sibling.
    for (int i = 0; i < Specs.GetCount(); ++i) {
        const TRawRecordSpec& spec = Specs.GetItem(i);
        const std::string label = RecordLabel(ParentLabel, i + 1);
        CheckRecordSpec(Notes, spec, label);
        if (spec.ChildSpecs)
            CheckRecordSpecs(Notes, *spec.ChildSpecs, label);
    }
}

TStringList TCollectionConsistency::CheckConsistency() {
    TStringList notes;
    if (FCollection.RecordSpecs)
        CheckRecordSpecs(notes, *FCollection.RecordSpecs, "");
    return notes;
}

// --- TCollectionConsistencyValdrix
// --------------------------------------------------------------------------

//! The rule set a report checks: the collection's own when the program can make its kind of rule set, else
//! the rows of its edit-rules table.
class TCollectionConsistencyValdrix::TRuleSet {
public:
    // Cached: the program's cached set may serve (when the performance options allow it).
    TRuleSet(TRawDataCollectionValdrix& Collection, bool Cached) {
        // Three sources, in order: the edit-rules table when the program cannot make this kind of
        // rule set; the collection's cached set when Cached and the performance options allow it
        // (borrowed, not owned); otherwise a fresh set from CreateRules, owned in FMade.
        if (!CanMakeRules(Collection)) {
            FRead = ReadEditRules(Collection);
            FRules = FRead.get();
        } else if (Cached && PerformanceOptions().GetCacheRulesObject()) {
            FRules = &Collection.GetCachedRules();
        } else {
            FMade = Collection.CreateRules();
            FRules = FMade.get();
        }
    }
    TRules& Rules() const { return *FRules; }

private:
    static bool CanMakeRules(const TRawDataCollectionValdrix& Collection) {
        // No provider means no set can be made; the rules cache makes only kinds it has a factory
        // for, and any other provider is taken to make every kind.
        if (!RulesProvider)
            return false;
        if (RulesProvider == &RulesCache())
            return RulesCache().HasRulesFactory(Collection.GetRulesKind());
        return true;
    }

    TRulesOwner FMade;             // a set made by the program's provider
    std::unique_ptr<TRules> FRead; // a set read from the edit-rules table
    TRules* FRules = nullptr;      // the set in use (one of the two, or the cached one)
};

TCollectionConsistencyValdrix::TCollectionConsistencyValdrix(TRawDataCollectionValdrix& Collection)
    : TCollectionConsistency(Collection), FCollectionValdrix(Collection) {}

TCollectionConsistencyValdrix::~TCollectionConsistencyValdrix() = default;

// Reads the edit-rules table into a set of rows that do nothing when run; a missing table gives an
// empty set. The table's cursor is saved and restored around the scan when the bookmark is still
// valid. A run-order cell that is not a whole number raises EConvertError out of the read.
std::unique_ptr<TRules> TCollectionConsistencyValdrix::ReadEditRules(TRawDataCollectionValdrix& Collection) {
    auto rules = std::make_unique<TRules>();
    Collection.LoadEditRules();
    TXMLDataset* table = Collection.EditRules.get();
    if (!table)
        return rules;
    if (!table->Active())
        table->Open();
    TField& targetRecord = table->FieldByName("TargetRecord");
    TField& fields = table->FieldByName("Fields");
    TField& script = table->FieldByName("Script");
    TField& prerequisites = table->FieldByName("PrerequisiteFields");
    TField& major = table->FieldByName("RunOrderMajor");
    TField& minor = table->FieldByName("RunOrderMinor");

    const TBookmark position = table->GetBookmark();
    for (table->First(); !table->Eof(); table->Next()) {
        auto rule = std::make_unique<TEditRuleRow>();
        // The target record is trimmed; fields and script are taken as stored, the script split
        // into lines and the prerequisites read as comma text.
        rule->SetTargetRecord(std::string(TrimView(targetRecord.AsString())));
        rule->SetTargetFields(fields.AsString());
        TStringList lines;
        lines.SetText(script.AsString());
        rule->SetRuleLines(lines.Lines());
        rule->PrerequisiteFields.SetCommaText(prerequisites.AsString());
        rule->SetRunOrderMajor(RunOrderValue(major.AsString()));
        rule->SetRunOrderMinor(RunOrderValue(minor.AsString()));

        // Further occurrences of a repeated target field get copies of the rule.
        std::vector<std::unique_ptr<TRule>> occurrences;
        if (Collection.RecordSpecs)
            for (TRuleOccurrence& each :
                 ExpandRuleOccurrences(*Collection.RecordSpecs, rule->GetTargetRecord(),
                                       rule->GetTargetFields(), rule->GetRuleLines())) {
                auto occurrence = std::make_unique<TEditRuleRow>();
                // Each copy starts as the source rule, then takes its own target field and lines
                // and is flagged as generated.
                occurrence->Assign(*rule);
                occurrence->SetGeneratedRule(true);
                occurrence->SetTargetFields(each.TargetField);
                occurrence->SetRuleLines(std::move(each.RuleLines));
                occurrences.push_back(std::move(occurrence));
            }
        // The source rule is added before its generated copies, so each copy follows the row it
        // came from.
        rules->AddRule(std::move(rule));
        for (auto& occurrence : occurrences)
            rules->AddRule(std::move(occurrence));
    }
    if (position != NoBookmark && table->BookmarkValid(position))
        table->GotoBookmark(position);
    return rules;
}

void TCollectionConsistencyValdrix::CheckCodes(TStringList& Notes, const std::vector<TRule*>& Rules,
                                               const std::string& Prefix) const {
    // Each line of each rule is searched for LogException; a code missing from the error table, or
    // whose action converts to vaNoAction, is warned about. Prefix is put before the text as
    // given, so callers pass "" or one ending in "; ".
    for (const TRule* rule : Rules)
        for (const std::string& line : rule->GetRuleLines()) {
            std::string code;
            if (!FindLoggedCode(line, code))
                continue;
            std::string action, description;
            if (!FCollectionValdrix.FindErrorCode(code, action, description))
                Notes.Add("WARNING: " + Prefix + "error " + Quoted(code) +
                          " in scripts does not exist in error table.");
            else if (ConvertActionStr(action) == vaNoAction)
                Notes.Add("WARNING: " + Prefix + "error " + Quoted(code) +
                          " in scripts has unknown/invalid action (" + action + ").");
        }
}

void TCollectionConsistencyValdrix::CheckRecordSpec(TStringList& Notes, const TRawRecordSpec& RecordSpec,
                                                    const std::string& Label) {
    TCollectionConsistency::CheckRecordSpec(Notes, RecordSpec, Label);
    const std::string prefix = Label + ": " + RecordSpec.Name;

    // Outside CheckConsistency no report set is shared, so each record builds its own, and the
    // cached set may serve.
    std::unique_ptr<TRuleSet> own;
    if (!FReportRules)
        own = std::make_unique<TRuleSet>(FCollectionValdrix, true);
    const TRules& rules = FReportRules ? *FReportRules : own->Rules();

    for (int i = 0; i < RecordSpec.GetFieldCount(); ++i) {
        const TRawFieldSpec& field = RecordSpec.GetField(i);
        if (field.RepeatOf)
            continue;
        if (!field.Format.empty()) {
            try {
                // Constructing the validator is the check: any exception it raises becomes an
                // ERROR note carrying its message.
                TFormatStringValidator validator(field.Format);
            } catch (const std::exception& e) {
                Notes.Add("ERROR: " + prefix + ", " + field.Name + "; format " + Quoted(field.Format) +
                          " incorrect - " + Quoted(e.what()));
            }
        }
        if (!field.ExceptionCodeForFailedFormat.empty()) {
            std::string action, description;
            if (!FCollectionValdrix.FindErrorCode(field.ExceptionCodeForFailedFormat, action, description))
                Notes.Add("WARNING: " + prefix + ", " + field.Name + "; error " +
                          Quoted(field.ExceptionCodeForFailedFormat) +
                          " in ExceptionCodeForFailedFormat does not exist in error table.");
        }
        // A field with no rules earns a note only when it has no failed-format code yet its format
        // checks give a script; otherwise the codes logged by its rules are checked.
        const TRuleList fieldRules = rules.GetFieldRulesList(RecordSpec.Name, field.Name, -1);
        if (fieldRules.empty()) {
            if (field.ExceptionCodeForFailedFormat.empty() &&
                !TFieldFormatChecks::GetScriptText(field).empty())
                Notes.Add("NOTE: " + prefix + ", " + field.Name + "; no error or warning code exists.");
        } else
            CheckCodes(Notes, fieldRules, prefix + ", " + field.Name + "; ");
    }
    // Rules that target the record but no field are checked last.
    CheckCodes(Notes, rules.GetRecordOnlyRulesList(RecordSpec.Name, -1), prefix + "; ");
}

void TCollectionConsistencyValdrix::CheckRules(TStringList& Notes, const TRules& Rules) const {
    const TRawRecordSpecs* specs = FCollectionValdrix.RecordSpecs.get();
    for (int i = 0; i < Rules.GetCount(); ++i) {
        TRule& rule = *Rules.GetItem(i);
        // A rule's target record must exist, and a non-empty target-field text must name, as a
        // whole, a field of that record. The rule number in the warning counts from 0.
        if (!rule.GetTargetRecord().empty()) {
            const TRawRecordSpec* spec = specs ? specs->FindRecordSpec(rule.GetTargetRecord()) : nullptr;
            if (!spec)
                Notes.Add("ERROR: unknown target record type in scripts (" + rule.GetTargetRecord() + ").");
            else if (!rule.GetTargetFields().empty() && !spec->FindField(rule.GetTargetFields()))
                Notes.Add("ERROR: unknown target field in scripts (" + rule.GetTargetFields() +
                          " in record " + rule.GetTargetRecord() + ").");
        }
        if (rule.DoesRuleHaveErrors())
            Notes.Add("WARNING: rule " + std::to_string(i) +
                      " has errors.  Use the rule editor to find the exact error and position.");
    }

    // Cyclic references are listed under one heading line; then the codes of rules bound to no
    // record are checked.
    const TStringList cycles = Rules.QACheckForCyclicReferences();
    if (!cycles.Empty()) {
        Notes.Add("ERROR: the following fields have cyclic dependencies.");
        Notes.AddStrings(cycles);
    }
    CheckCodes(Notes, Rules.GetNoRecordRulesList(-1), "");
}

void TCollectionConsistencyValdrix::CheckErrorCodeTable(TStringList& Notes) const {
    TMemTable* table = FCollectionValdrix.ErrorCodes.get();
    if (!table)
        return;
    const TRawRecordSpecs* specs = FCollectionValdrix.RecordSpecs.get();
    // Rows are scanned in PK index order; internal codes are skipped, and with no record specs
    // every other code reports an unknown target. The cursor is left on the first row.
    table->SetIndexName("PK");
    TField& code = table->FieldByName("Code");
    TField& action = table->FieldByName("Action");
    TField& targetRecord = table->FieldByName("TargetRecord");
    TField& internal = table->FieldByName("Internal");
    for (table->First(); !table->Eof(); table->Next()) {
        if (internal.AsBoolean())
            continue;
        const std::string target = targetRecord.AsString();
        if (!specs || !specs->FindRecordSpec(target))
            Notes.Add("ERROR: error " + Quoted(code.AsString()) + " in scripts has unknown target record (" +
                      target + ").");
        if (ConvertActionStr(action.AsString()) == vaNoAction)
            Notes.Add("ERROR: error " + Quoted(code.AsString()) + " in scripts has unknown action (" +
                      action.AsString() + ").");
    }
    table->First();
}

TStringList TCollectionConsistencyValdrix::CheckConsistency() {
    // One rule set serves the whole report; the field checks share it with the checks of the set itself.
    TRuleSet rules(FCollectionValdrix, false);
    FReportRules = &rules.Rules();
    TStringList notes;
    // Base checks run first, then the rule set, then the error table; notes is replaced by the
    // base result before the others append.
    try {
        notes = TCollectionConsistency::CheckConsistency();
        CheckRules(notes, rules.Rules());
        CheckErrorCodeTable(notes);
    } catch (...) {
        // FReportRules points into rules, which dies with this call, so it is cleared on the way
        // out whether the checks finish or raise.
        FReportRules = nullptr;
        throw;
    }
    FReportRules = nullptr;
    if (notes.Empty())
        notes.Add("No errors found!");
    return notes;
}
