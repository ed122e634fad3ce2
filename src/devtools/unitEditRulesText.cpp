#include "devtools/unitEditRulesText.h"

#include "common/unitTextUtils.h"
#include "foundation/unitXMLDataset.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

constexpr const char* cstrTARGETRECORD = "TARGETRECORD";
constexpr const char* cstrFIELDS = "FIELDS";
constexpr const char* cstrPREREQUISITEFIELDS = "PREREQUISITEFIELDS";
constexpr const char* cstrRUNORDERMAJOR = "RUNORDERMAJOR";
constexpr const char* cstrRUNORDERMINOR = "RUNORDERMINOR";
constexpr const char* cstrSCRIPT = "SCRIPT";

// The value of a column as text; a table without the column gives "".
std::string ColumnText(TMemTable& Table, const char* Name) {
    TField* Field = Table.FindField(Name);
    return Field ? Field->AsString() : std::string();
}

void SetColumnText(TMemTable& Table, const char* Name, const std::string& Value) {
    if (TField* Field = Table.FindField(Name))
        Field->SetAsString(Value);
}

// The value of "NAME=value" among the attribute lines (names ignoring case); "" when missing.
std::string AttributeValue(const std::vector<std::string>& Attributes, std::string_view Name) {
    for (const std::string& Line : Attributes) {
        std::size_t Eq = Line.find('=');
        if (Eq != std::string::npos && SameText(Line.substr(0, Eq), Name))
            return Line.substr(Eq + 1);
    }
    return {};
}

std::string JoinCrLf(const std::vector<std::string>& Lines) {
    std::string Result;
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        if (I > 0)
            Result += "\r\n";
        Result += Lines[I];
    }
    return Result;
}

void StoreRule(TMemTable& Table, const std::vector<std::string>& Attributes,
               std::vector<std::string> Script) {
    while (!Script.empty() && TrimView(Script.back()).empty())
        Script.pop_back();
    Table.Append();
    SetColumnText(Table, cstrTARGETRECORD,
                  std::string(TrimView(AttributeValue(Attributes, cstrTARGETRECORD))));
    SetColumnText(Table, cstrFIELDS, std::string(TrimView(AttributeValue(Attributes, cstrFIELDS))));
    SetColumnText(Table, cstrPREREQUISITEFIELDS,
                  std::string(TrimView(AttributeValue(Attributes, cstrPREREQUISITEFIELDS))));
    SetColumnText(Table, cstrRUNORDERMAJOR, AttributeValue(Attributes, cstrRUNORDERMAJOR));
    SetColumnText(Table, cstrRUNORDERMINOR, AttributeValue(Attributes, cstrRUNORDERMINOR));
    SetColumnText(Table, cstrSCRIPT, JoinCrLf(Script));
    Table.Post();
}

bool IsMarkerLine(std::string_view Line) {
    return IsRuleOpeningMarker(Line) || IsRuleClosingMarker(Line);
}

// The lines after the script marker at Marker up to the next marker line.
TRuleScriptLines ScriptAfterMarker(const std::vector<std::string>& Lines, int Marker) {
    TRuleScriptLines Rule;
    Rule.MarkerIndex = Marker;
    Rule.FirstIndex = Marker + 1;
    for (std::size_t I = static_cast<std::size_t>(Marker) + 1; I < Lines.size(); ++I) {
        if (Lines[I] == cstrEDIT_RULE_MARKER || IsMarkerLine(Lines[I]))
            break;
        Rule.Lines.push_back(Lines[I]);
    }
    return Rule;
}

} // namespace

std::vector<std::string> SplitScriptLines(std::string_view Text) {
    std::vector<std::string> Lines;
    if (Text.empty())
        return Lines;
    std::string Line;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        char C = Text[I];
        if (C == '\r' || C == '\n') {
            Lines.push_back(std::move(Line));
            Line.clear();
            if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
                ++I;
        } else {
            Line += C;
        }
    }
    Lines.push_back(std::move(Line));
    return Lines;
}

bool IsRuleOpeningMarker(std::string_view Line) noexcept {
    return TrimLeftView(Line).starts_with("{@@1");
}

bool IsRuleClosingMarker(std::string_view Line) noexcept {
    return TrimLeftView(Line).starts_with("@@2");
}

std::vector<std::string> EditRulesText(TMemTable& Table) {
    std::vector<std::string> Lines;
    if (!Table.Active())
        return Lines;
    int Number = 0;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        ++Number;
        Lines.push_back("{@@1: RULE " + std::to_string(Number) + " ATTRIBUTES " + std::string(39, '='));
        Lines.push_back(std::string(cstrTARGETRECORD) + "=" + ColumnText(Table, cstrTARGETRECORD));
        Lines.push_back(std::string(cstrFIELDS) + "=" + ColumnText(Table, cstrFIELDS));
        Lines.push_back(std::string(cstrPREREQUISITEFIELDS) + "=" +
                        ColumnText(Table, cstrPREREQUISITEFIELDS));
        Lines.push_back(std::string(cstrRUNORDERMAJOR) + "=" + ColumnText(Table, cstrRUNORDERMAJOR));
        Lines.push_back(std::string(cstrRUNORDERMINOR) + "=" + ColumnText(Table, cstrRUNORDERMINOR));
        Lines.push_back(" @@2" + std::string(57, '=') + "}");
        Lines.emplace_back();
        Lines.emplace_back(cstrEDIT_RULE_MARKER);
        for (std::string& Line : SplitScriptLines(ColumnText(Table, cstrSCRIPT)))
            Lines.push_back(std::move(Line));
        Lines.emplace_back();
    }
    return Lines;
}

namespace {

// One rule of the editor text: its attribute lines and its script lines.
struct TTextRule {
    std::vector<std::string> Attributes;
    std::vector<std::string> Script;
    int Number = 0;     // the number its header carries; 0 without a header
    int HeaderLine = 0; // the 1-based line of its header; 0 without a header
};

constexpr std::array<const char*, 5> cAttributeNames = {cstrTARGETRECORD, cstrFIELDS, cstrPREREQUISITEFIELDS,
                                                        cstrRUNORDERMAJOR, cstrRUNORDERMINOR};

std::string LineName(std::size_t Index) {
    return "Line " + std::to_string(Index + 1) + ": ";
}

// The refusal of a script marker at Index (from 0) that has no rule header of its own.
EEditRulesTextError HeaderlessMarker(std::size_t Index) {
    return EEditRulesTextError(
        LineName(Index) + "\"" + cstrEDIT_RULE_MARKER +
        "\" has no rule header (\"{@@1: RULE ...\") before it. The rule headers must be "
        "mended before the edit rules can be saved.");
}

// The refusal of a line at Index that begins like a marker line but is none of those the editor writes.
EEditRulesTextError NotAMarkerLine(std::size_t Index) {
    return EEditRulesTextError(LineName(Index) +
                               "a line that begins with \"{@@\" or \"@@\" must be one of the marker lines "
                               "\"{@@1: RULE n ATTRIBUTES ===\", \" @@2===}\" and \"" +
                               cstrEDIT_RULE_MARKER +
                               "\". It must be mended before the edit rules can be saved.");
}

// The rule a refusal names (one with a header): its number and the line of its header.
std::string RuleName(const TTextRule& Rule) {
    return "rule " + std::to_string(Rule.Number) + " (line " + std::to_string(Rule.HeaderLine) + ")";
}

// The refusal of a non-blank line at Index that belongs to no rule; Rule is the rule whose attributes it
// follows, none before the first rule.
EEditRulesTextError LineOfNoRule(std::size_t Index, const TTextRule* Rule) {
    const std::string Where = Rule ? "it follows the attributes of " + RuleName(*Rule) + " without a \"" +
                                         cstrEDIT_RULE_MARKER + "\" line before it"
                                   : std::string("it comes before the first rule");
    return EEditRulesTextError(
        LineName(Index) + "the line belongs to no rule: " + Where +
        ". It must be moved into a rule or deleted before the edit rules can be saved.");
}

// The refusal of a line at Index of Rule's attribute block that gives none of the attributes, or one again.
EEditRulesTextError NotAnAttribute(std::size_t Index, const TTextRule& Rule, bool Again) {
    std::string Names;
    for (const char* Name : cAttributeNames)
        Names += (Names.empty() ? "" : ", ") + std::string(Name);
    return EEditRulesTextError(LineName(Index) +
                               (Again ? "the attribute is given a second time in " + RuleName(Rule)
                                      : "the line in the attributes of " + RuleName(Rule) +
                                            " gives none of " + Names + " (NAME=value)") +
                               ". It must be mended before the edit rules can be saved.");
}

// The header "{@@1: RULE n ATTRIBUTES" with its run of equals signs, as the editor writes it (blanks around
// it and the length of the run aside); Number receives n.
bool IsWrittenHeader(std::string_view Line, int& Number) {
    std::string_view Rest = TrimView(Line);
    constexpr std::string_view Head = "{@@1: RULE ";
    if (!Rest.starts_with(Head))
        return false;
    Rest.remove_prefix(Head.size());
    std::size_t Digits = 0;
    while (Digits < Rest.size() && Digits < 9 && Rest[Digits] >= '0' && Rest[Digits] <= '9')
        ++Digits;
    if (Digits == 0)
        return false;
    Number = std::stoi(std::string(Rest.substr(0, Digits)));
    Rest.remove_prefix(Digits);
    constexpr std::string_view Tail = " ATTRIBUTES";
    if (!Rest.starts_with(Tail))
        return false;
    Rest = TrimLeftView(Rest.substr(Tail.size()));
    return Rest.find_first_not_of('=') == std::string_view::npos;
}

// The closing line " @@2===}" as the editor writes it (blanks around it and the length of the run aside).
bool IsWrittenClosing(std::string_view Line) {
    std::string_view Rest = TrimView(Line);
    if (!Rest.starts_with("@@2") || !Rest.ends_with('}') || Rest.size() < 4)
        return false;
    Rest = Rest.substr(3, Rest.size() - 4);
    return Rest.find_first_not_of('=') == std::string_view::npos;
}

bool LooksLikeMarker(std::string_view Line) {
    const std::string_view Rest = TrimLeftView(Line);
    return Rest.starts_with("{@@") || Rest.starts_with("@@");
}

// Refuses the last of the attribute lines Given of Rule, at Index, unless it is blank or gives an attribute
// not given before.
void CheckAttributeLine(const std::vector<std::string>& Given, std::size_t Index, const TTextRule& Rule) {
    const std::string& Line = Given.back();
    if (TrimView(Line).empty())
        return;
    const std::size_t Eq = Line.find('=');
    const std::string_view Name =
        Eq == std::string::npos ? std::string_view() : std::string_view(Line).substr(0, Eq);
    bool Known = false;
    for (const char* Attribute : cAttributeNames)
        Known = Known || SameText(Name, Attribute);
    if (!Known)
        throw NotAnAttribute(Index, Rule, false);
    for (std::size_t I = 0; I + 1 < Given.size(); ++I) {
        const std::size_t Other = Given[I].find('=');
        if (Other != std::string::npos && SameText(std::string_view(Given[I]).substr(0, Other), Name))
            throw NotAnAttribute(Index, Rule, true);
    }
}

// The rules of the editor text in text order. A script marker without a rule header of its own is refused
// where it would join two rules: after another rule's script marker, or before the first header. Strict
// reading refuses, besides, whatever would be dropped or misread: a marker-like line that is none of the
// editor's marker lines, a non-blank line outside every rule and an attribute line that gives no attribute.
std::vector<TTextRule> ParseEditRulesText(const std::vector<std::string>& Lines, bool Strict) {
    std::vector<TTextRule> Rules;
    bool InAttributes = false, InScript = false, FirstRule = true;
    std::optional<std::size_t> Marker; // the script marker of the rule being read
    TTextRule Rule;
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        const std::string& Line = Lines[I];
        if (Line == cstrEDIT_RULE_MARKER) {
            if (Marker)
                throw HeaderlessMarker(I);
            Marker = I;
            InScript = true;
            InAttributes = false;
        } else if (IsRuleOpeningMarker(Line)) {
            int Number = 0;
            if (Strict && !IsWrittenHeader(Line, Number))
                throw NotAMarkerLine(I);
            if (FirstRule && Marker)
                throw HeaderlessMarker(*Marker);
            Marker.reset();
            InAttributes = true;
            InScript = false;
            if (FirstRule)
                FirstRule = false;
            else
                Rules.push_back(std::exchange(Rule, {}));
            Rule.Number = Number;
            Rule.HeaderLine = static_cast<int>(I) + 1;
        } else if (IsRuleClosingMarker(Line)) {
            if (Strict && !IsWrittenClosing(Line))
                throw NotAMarkerLine(I);
            InAttributes = InScript = false;
        } else if (Strict && LooksLikeMarker(Line)) {
            throw NotAMarkerLine(I);
        } else if (InAttributes) {
            Rule.Attributes.push_back(Line);
            if (Strict)
                CheckAttributeLine(Rule.Attributes, I, Rule);
        } else if (InScript) {
            Rule.Script.push_back(Line);
        } else if (Strict && !TrimView(Line).empty()) {
            throw LineOfNoRule(I, FirstRule ? nullptr : &Rule);
        }
    }
    if (!Rule.Attributes.empty() || !Rule.Script.empty())
        Rules.push_back(std::move(Rule));
    return Rules;
}

} // namespace

void ReadEditRulesText(const std::vector<std::string>& Lines, TMemTable& Table) {
    const std::vector<TTextRule> Rules = ParseEditRulesText(Lines, false);
    if (!Table.Active())
        Table.Open();
    Table.EmptyTable();
    for (const TTextRule& Rule : Rules)
        StoreRule(Table, Rule.Attributes, Rule.Script);
    Table.First();
}

int EditRulesTextRuleCount(const std::vector<std::string>& Lines) {
    return static_cast<int>(ParseEditRulesText(Lines, false).size());
}

std::vector<TEditRulesTextRule> EditRulesTextRules(const std::vector<std::string>& Lines) {
    std::vector<TEditRulesTextRule> Result;
    for (const TTextRule& Rule : ParseEditRulesText(Lines, true)) {
        TEditRulesTextRule& Read = Result.emplace_back();
        Read.Number = Rule.Number;
        Read.TargetRecord = std::string(TrimView(AttributeValue(Rule.Attributes, cstrTARGETRECORD)));
        Read.Fields = std::string(TrimView(AttributeValue(Rule.Attributes, cstrFIELDS)));
        Read.HasScript = std::any_of(Rule.Script.begin(), Rule.Script.end(),
                                     [](const std::string& Line) { return !TrimView(Line).empty(); });
    }
    return Result;
}

std::vector<TRuleScriptLines> CollectRuleScripts(const std::vector<std::string>& Lines) {
    std::vector<TRuleScriptLines> Rules;
    TRuleScriptLines Pending;
    bool Collecting = false;
    auto Flush = [&] {
        if (!Pending.Lines.empty())
            Rules.push_back(Pending);
        Pending.Lines.clear();
    };
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        if (Lines[I] == cstrEDIT_RULE_MARKER) {
            Flush();
            Collecting = true;
            Pending.MarkerIndex = static_cast<int>(I);
            Pending.FirstIndex = static_cast<int>(I) + 1;
        } else if (IsMarkerLine(Lines[I])) {
            Collecting = false;
            Flush();
        } else if (Collecting) {
            Pending.Lines.push_back(Lines[I]);
        }
    }
    Flush();
    return Rules;
}

TRuleScriptLines RuleScriptAt(const std::vector<std::string>& Lines, int Index) {
    // A rule begins at its opening marker, or at a script marker that follows another rule's script.
    int Start = -1, Marker = -1;
    for (int I = 0; I < static_cast<int>(Lines.size()) && I <= Index; ++I) {
        if (IsRuleOpeningMarker(Lines[static_cast<std::size_t>(I)])) {
            Start = I;
            Marker = -1;
        } else if (Lines[static_cast<std::size_t>(I)] == cstrEDIT_RULE_MARKER) {
            if (Marker >= 0 || Start < 0)
                Start = I;
            Marker = I;
        }
    }
    if (Start < 0 || Index < 0)
        return {};
    if (Marker < 0) {
        // The caret is in the attribute block: the rule's script marker follows, before the next rule.
        for (int I = Index + 1; I < static_cast<int>(Lines.size()); ++I) {
            const std::string& Line = Lines[static_cast<std::size_t>(I)];
            if (Line == cstrEDIT_RULE_MARKER) {
                Marker = I;
                break;
            }
            if (IsRuleOpeningMarker(Line))
                break;
        }
        if (Marker < 0)
            return {};
    }
    TRuleScriptLines Rule = ScriptAfterMarker(Lines, Marker);
    if (Rule.Lines.empty())
        return {};
    return Rule;
}

TEditorErrorInfo MapRuleCompileError(const std::string& Message, int Row, int Col, int MarkerIndex,
                                     int SourceLineCount, const std::vector<std::string>& Lines) {
    TEditorErrorInfo Info;
    if (Message == "Syntax error") {
        Info.Line = MarkerIndex + 1;
        Info.Column = -1;
        Info.Length = SourceLineCount;
        return Info;
    }
    Info.Line = Row + MarkerIndex + 1;
    Info.Column = Col - 1;
    Info.Length = -1;
    static constexpr std::array<std::string_view, 3> cNamedBeginnings = {
        "Unknown member method: ", "Too many parameters for method ", "Unknown member identifier: "};
    for (std::string_view Beginning : cNamedBeginnings) {
        if (!std::string_view(Message).starts_with(Beginning))
            continue;
        std::size_t NameStart = Beginning.size() + 1;
        std::size_t NameEnd = Message.find('\'', NameStart);
        std::string Name =
            Message.substr(std::min(NameStart, Message.size()),
                           NameEnd == std::string::npos ? std::string::npos : NameEnd - NameStart);
        std::size_t LineIndex = static_cast<std::size_t>(Info.Line - 1);
        std::size_t Found =
            LineIndex < Lines.size() && !Name.empty() ? Lines[LineIndex].find(Name) : std::string::npos;
        if (Found == std::string::npos) {
            Info.Column = -1;
        } else {
            Info.Column = static_cast<int>(Found);
            Info.Length = static_cast<int>(Name.size());
        }
    }
    return Info;
}

std::string RuleCompileErrorText(const std::string& Message, int Row, int MarkerIndex) {
    return std::to_string(Row + MarkerIndex + 1) + ": " + Message;
}

std::unique_ptr<TXMLDataset> CreateEmptyEditRulesTable(const std::filesystem::path& Folder,
                                                       const std::string& Code) {
    auto Table = std::make_unique<TXMLDataset>();
    Table->FieldDefs().Add("TargetRecord", TFieldType::ftString, 50);
    Table->FieldDefs().Add("Fields", TFieldType::ftString, 50);
    Table->FieldDefs().Add("Script", TFieldType::ftMemo);
    Table->FieldDefs().Add("PrerequisiteFields", TFieldType::ftMemo);
    Table->FieldDefs().Add("RunOrderMajor", TFieldType::ftString, 10);
    Table->FieldDefs().Add("RunOrderMinor", TFieldType::ftString, 10);
    Table->SetFileName((Folder / (Code + "EditRules.xml")).string());
    Table->Open();
    return Table;
}
