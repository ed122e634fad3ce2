// The acceptance rules of a collection: the verdict and the message for a validated file.
#pragma once

#include "common/Exceptions.h"
#include "script/runtime/Variant.h"

#include <functional>
#include <string>
#include <vector>

class TRawDataCollectionValdrix;
class TResultsSummaries;
class TValidatedDataFile;

//! An acceptance rule that cannot be run as written.
VALDRIX_DECLARE_EXCEPTION(EAcceptanceRuleError, Exception);

//! The kind of an acceptance rule: the indicator gives a Boolean, the message a string.
enum class TAcceptanceRuleKind { Indicator, Message };

//! The script made of an acceptance rule's lines: the function head, the declarations, "Begin" before the
//! first statement, the statements and "End;".
struct TAcceptanceRuleSource {
    //! The lines of the script.
    std::vector<std::string> Lines;
    //! The script line (from 1) that holds the inserted "Begin".
    int BeginLine = 0;
    //! The script's text, lines joined by line breaks.
    std::string Text() const;
    //! The rule line (from 1) of script line ScriptLine (from 1); 0 for the head, "Begin" and "End;".
    int RuleLine(int ScriptLine) const noexcept;
};

//! Wraps the lines of an acceptance rule as the function "AcceptanceRule". "Begin" goes before the first
//! statement, found with the script lexer after the leading "var" sections, so that a statement line that
//! merely starts with the letters "var" stays a statement; a line holding both declarations and the first
//! statement is split there. Raises EAcceptanceRuleError for a rule with declarations and no statement.
TAcceptanceRuleSource BuildAcceptanceRuleSource(const std::vector<std::string>& RuleLines,
                                                TAcceptanceRuleKind Kind);
//! True when the rule's lines hold no token at all (no lines, blanks or comments): such a rule is absent.
bool IsAcceptanceRuleEmpty(const std::vector<std::string>& RuleLines);
//! Compiles Source as RunAcceptanceRule runs it (with a results object of zero counts registered), compile
//! errors going to OnCompileError (script lines and columns from 1); false when it does not compile.
bool CompileAcceptanceRule(
    const TAcceptanceRuleSource& Source,
    const std::function<void(const std::string& Message, int Line, int Col)>& OnCompileError);
//! Runs one acceptance rule over the counts of Summaries (null: every count 0) and gives the function's
//! result; Unassigned for an empty rule. Compile and run-time errors of the script pass on.
Variant RunAcceptanceRule(const std::vector<std::string>& RuleLines, TAcceptanceRuleKind Kind,
                          TResultsSummaries* Summaries);

//! Runs a collection's acceptance rules over the counts of a validated file.
class TAcceptanceInfo {
public:
    //! The rules of Collection over Summaries (the validated file's; null: every count 0); neither owned.
    TAcceptanceInfo(const TRawDataCollectionValdrix& Collection, TResultsSummaries* Summaries);
    //! The rules of File's collection over File's summaries (not owned).
    explicit TAcceptanceInfo(const TValidatedDataFile& File);

    //! The indicator rule's verdict; false when the collection has no indicator rule. A rule that does not
    //! compile, raises, or has declarations only raises out of here.
    bool IsAccepted() const;
    //! The message rule's text; empty when the collection has no message rule. Failures as for IsAccepted.
    std::string GetAcceptanceMessage() const;

private:
    const TRawDataCollectionValdrix& FCollection;
    TResultsSummaries* FSummaries; // not owned
};
