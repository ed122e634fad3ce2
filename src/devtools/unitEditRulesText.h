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
