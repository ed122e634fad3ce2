// The acceptance rules of a collection.
#include "validation/unitAcceptance.h"

#include "common/unitTextUtils.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "script/ScriptEngine.h"
#include "script/ScriptLexer.h"
#include "validation/unitResults.h"
#include "validation/unitValidatedDataFile.h"

namespace {

// Puts a line break between lines and none after the last, so script positions count lines as the
// vector does; no lines give an empty text.
std::string JoinLines(const std::vector<std::string>& Lines) {
    std::string Text;
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        if (I > 0)
            Text += '\n';
        Text += Lines[I];
    }
    return Text;
}

// Where the first statement of a rule starts (line and column from 1); false when it has none.
struct TStatementStart {
    bool Found = false;
    int Line = 0;
    int Col = 0;
};

// Lexes the whole rule and skips each leading "var" keyword with the declarations after it; the
// first token left starts the first statement. Example: in "var a, b: Integer; a := 1;" the scan
// passes var, then a (followed by a comma) up to and past the semicolon, and stops at the second
// a, whose line and column are returned. Lexed tells the caller whether the lexer succeeded.
TStatementStart FindFirstStatement(const std::vector<std::string>& RuleLines, bool& Lexed) {
    TStatementStart Start;
    std::vector<TToken> Tokens;
    TLexError Error;
    Lexed = TokenizeScript(JoinLines(RuleLines), Tokens, Error);
    if (!Lexed) {
        // The engine reports the lexical fault when it compiles; "Begin" goes where the text test puts it.
        for (std::size_t L = 0; L < RuleLines.size(); ++L)
            if (!StartsText(RuleLines[L], "VAR"))
                return {true, static_cast<int>(L) + 1, 1};
        return Start;
    }
    auto KindAt = [&Tokens](std::size_t I) {
        return I < Tokens.size() ? Tokens[I].Kind : TTokenKind::EndOfText;
    };
    std::size_t I = 0;
    while (KindAt(I) == TTokenKind::kwVar) {
        ++I;
        // Declarations: names separated by commas, a colon, the type, up to the semicolon.
        while (KindAt(I) == TTokenKind::Identifier &&
               (KindAt(I + 1) == TTokenKind::Comma || KindAt(I + 1) == TTokenKind::Colon)) {
            // The first token here is the identifier, so the scan always advances; a missing
            // semicolon runs it to the end of text, leaving no statement.
            while (KindAt(I) != TTokenKind::Semicolon && KindAt(I) != TTokenKind::EndOfText)
                ++I;
            if (KindAt(I) == TTokenKind::Semicolon)
                ++I;
        }
    }
    if (KindAt(I) != TTokenKind::EndOfText)
        Start = {true, Tokens[I].Line, Tokens[I].Col};
    return Start;
}

} // namespace

std::string TAcceptanceRuleSource::Text() const {
    return JoinLines(Lines);
}

int TAcceptanceRuleSource::RuleLine(int ScriptLine) const noexcept {
    if (ScriptLine <= 1 || ScriptLine == BeginLine || ScriptLine >= static_cast<int>(Lines.size()))
        return 0;
    return ScriptLine < BeginLine ? ScriptLine - 1 : ScriptLine - 2;
}

TAcceptanceRuleSource BuildAcceptanceRuleSource(const std::vector<std::string>& RuleLines,
                                                TAcceptanceRuleKind Kind) {
    bool Lexed = false;
    const TStatementStart Start = FindFirstStatement(RuleLines, Lexed);
    // Only a rule the lexer read, with tokens but no statement, is refused; an empty rule and one
    // the lexer rejects are still wrapped.
    if (!Start.Found && Lexed && !IsAcceptanceRuleEmpty(RuleLines))
        throw EAcceptanceRuleError("The acceptance rule declares variables but has no statement.");

    TAcceptanceRuleSource Source;
    Source.Lines.push_back(Kind == TAcceptanceRuleKind::Indicator ? "Function AcceptanceRule : Boolean;"
                                                                  : "Function AcceptanceRule : String;");
    auto AddBegin = [&Source] {
        Source.Lines.push_back("Begin");
        Source.BeginLine = static_cast<int>(Source.Lines.size());
    };
    for (std::size_t L = 0; L < RuleLines.size(); ++L) {
        const std::string& Line = RuleLines[L];
        if (!Start.Found || static_cast<int>(L) + 1 != Start.Line) {
            Source.Lines.push_back(Line);
            continue;
        }
        // Columns count from 1; the offset is clamped to the line's length so substr cannot run
        // past it.
        const std::size_t Offset = std::min(Line.size(), static_cast<std::size_t>(Start.Col - 1));
        // Only blanks before the statement: "Begin" goes on its own line above the whole line.
        if (TrimView(std::string_view(Line).substr(0, Offset)).empty()) {
            AddBegin();
            Source.Lines.push_back(Line);
        } else {
            // Declarations and the first statement share the line: the statement keeps its column.
            Source.Lines.push_back(Line.substr(0, Offset));
            AddBegin();
            Source.Lines.push_back(std::string(Offset, ' ') + Line.substr(Offset));
        }
    }
    // No statement found (an empty rule, or a lexer failure where every line starts with "VAR"):
    // "Begin" goes right before "End;".
    if (!Start.Found)
        AddBegin();
    Source.Lines.push_back("End;");
    return Source;
}

bool IsAcceptanceRuleEmpty(const std::vector<std::string>& RuleLines) {
    std::vector<TToken> Tokens;
    TLexError Error;
    // Text the lexer rejects counts as not empty, so the rule is still built and the engine
    // reports the fault.
    if (!TokenizeScript(JoinLines(RuleLines), Tokens, Error))
        return false;
    return Tokens.empty() || Tokens.front().Kind == TTokenKind::EndOfText;
}

bool CompileAcceptanceRule(
    const TAcceptanceRuleSource& Source,
    const std::function<void(const std::string& Message, int Line, int Col)>& OnCompileError) {
    // A results object with no summaries is registered, so the rule compiles against the names
    // RunAcceptanceRule offers; each compile error goes to OnCompileError when one is given, with
    // Raise cleared, and the outcome is Compile's result.
    TResults Results(nullptr);
    TScriptEngine Engine;
    Results.RegisterClasses(Engine);
    Results.RegisterObjects(Engine);
    Engine.OnCompileError = [&](const std::string& Message, int Line, int Col, bool& Raise) {
        if (OnCompileError)
            OnCompileError(Message, Line, Col);
        Raise = false;
    };
    Engine.SetSourceLines(Source.Lines);
    return Engine.Compile();
}

Variant RunAcceptanceRule(const std::vector<std::string>& RuleLines, TAcceptanceRuleKind Kind,
                          TResultsSummaries* Summaries) {
    // The emptiness test comes first, so an absent rule gives an empty Variant without being built
    // or compiled.
    if (IsAcceptanceRuleEmpty(RuleLines))
        return Variant();
    const TAcceptanceRuleSource Source = BuildAcceptanceRuleSource(RuleLines, Kind);
    TResults Results(Summaries);
    TScriptEngine Engine;
    Results.RegisterClasses(Engine);
    Results.RegisterObjects(Engine);
    Engine.SetSourceLines(Source.Lines);
    // The function name must match the head written by BuildAcceptanceRuleSource.
    return Engine.CallFunction("AcceptanceRule");
}

TAcceptanceInfo::TAcceptanceInfo(const TRawDataCollectionValdrix& Collection, TResultsSummaries* Summaries)
    : FCollection(Collection), FSummaries(Summaries) {}

TAcceptanceInfo::TAcceptanceInfo(const TValidatedDataFile& File)
    : TAcceptanceInfo(File.DataCollection(), File.Summaries()) {}

bool TAcceptanceInfo::IsAccepted() const {
    const Variant Result = RunAcceptanceRule(FCollection.AcceptanceIndicatorRule.Lines(),
                                             TAcceptanceRuleKind::Indicator, FSummaries);
    return !Result.IsEmpty() && Result.AsBoolean();
}

std::string TAcceptanceInfo::GetAcceptanceMessage() const {
    const Variant Result = RunAcceptanceRule(FCollection.AcceptanceMessageRule.Lines(),
                                             TAcceptanceRuleKind::Message, FSummaries);
    return Result.IsEmpty() ? std::string() : Result.AsString();
}
