// The edit-rules table as one editor text and back, the rules' scripts as Run and the debugger collect them,
// and where an engine error of a rule lies in that text.
#pragma once

#include "common/Exceptions.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMemTable;
class TXMLDataset;

//! Raised for an editor text whose rule headers cannot all be read; it names the line.
VALDRIX_DECLARE_EXCEPTION(EEditRulesTextError, Exception);

//! The line that opens a rule's script in the editor text.
inline constexpr const char* cstrEDIT_RULE_MARKER = "{@@3 EDIT RULE}";

//! Text split at CR LF, LF or CR; an empty text gives no line.
std::vector<std::string> SplitScriptLines(std::string_view Text);
//! True when the line, less its leading blanks, begins with "{@@1" (the attribute block of a rule opens).
bool IsRuleOpeningMarker(std::string_view Line) noexcept;
//! True when the line, less its leading blanks, begins with "@@2" (the attribute block closes).
bool IsRuleClosingMarker(std::string_view Line) noexcept;

//! The editor text of the table: per row its attribute block, the script marker, the script and an empty
//! line.
std::vector<std::string> EditRulesText(TMemTable& Table);
//! Replaces the table's rows by the rules of the editor text, in text order; definitions and comments stay.
//! A script marker without a rule header of its own that would join two rules (one after another rule's
//! marker, or one before the first header) raises EEditRulesTextError and leaves the table as it was.
void ReadEditRulesText(const std::vector<std::string>& Lines, TMemTable& Table);
//! The number of rules ReadEditRulesText would store; raises as it does.
int EditRulesTextRuleCount(const std::vector<std::string>& Lines);

//! One rule of the editor text as Save reads it.
struct TEditRulesTextRule {
    int Number = 0;           //!< the number of its header ("{@@1: RULE 3 ATTRIBUTES ...": 3); 0 without one
    std::string TargetRecord; //!< its TARGETRECORD, trimmed
    std::string Fields;       //!< its FIELDS, trimmed
    bool HasScript = false;   //!< whether one of its script lines is not blank
};
//! The rules ReadEditRulesText would store, in text order, once nothing of the text would be dropped or
//! misread. Raises as ReadEditRulesText does, and EEditRulesTextError naming the first line that begins
//! (after blanks) with "{@@" or "@@" and is none of the marker lines the editor writes (the header
//! "{@@1: RULE n ATTRIBUTES ===" and the closing " @@2===}", blanks around them and the length of their run
//! of equals signs aside, and the script marker exactly), the first non-blank line outside every rule's
//! attribute block and script, or an attribute line that gives none of the five attributes, or one again.
std::vector<TEditRulesTextRule> EditRulesTextRules(const std::vector<std::string>& Lines);

//! One rule's script as Run compiles it.
struct TRuleScriptLines {
    int MarkerIndex = -1; //!< the index of the rule's script marker line (-1: text before any marker)
    int FirstIndex = 0;   //!< the index of the first collected line
    std::vector<std::string> Lines; //!< the collected lines (never empty)
};
//! The scripts of the editor text as Run compiles them, in text order; rules without script lines are left
//! out.
std::vector<TRuleScriptLines> CollectRuleScripts(const std::vector<std::string>& Lines);
//! The rule whose attribute block or script holds the line at Index (from 0): its script lines as Run
//! collects them; none (MarkerIndex -1, no lines) when the line is outside every rule or the rule has no
//! script.
TRuleScriptLines RuleScriptAt(const std::vector<std::string>& Lines, int Index);

//! Where a reported compile error lies in the editor text.
struct TEditorErrorInfo {
    int Line = 0;    //!< 1-based line of the editor text
    int Column = -1; //!< 0-based column; -1 when none
    int Length = -1; //!< characters to mark; -1 when none (a syntax error: the rule's line count)
};
//! The error an engine reported at Row, Col (both from 1) of a rule compiled from the lines after
//! MarkerIndex, with SourceLineCount lines, placed in the editor text Lines.
TEditorErrorInfo MapRuleCompileError(const std::string& Message, int Row, int Col, int MarkerIndex,
                                     int SourceLineCount, const std::vector<std::string>& Lines);
//! The listed text of that error: the editor line number (Row + MarkerIndex + 1), ": " and the message.
std::string RuleCompileErrorText(const std::string& Message, int Row, int MarkerIndex);

//! An empty edit-rules table with the six columns of the sample tables, bound to
//! <Folder>/<Code>EditRules.xml.
std::unique_ptr<TXMLDataset> CreateEmptyEditRulesTable(const std::filesystem::path& Folder,
                                                       const std::string& Code);
