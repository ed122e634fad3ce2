#include "devtools/unitEditRulesText.h"

#include "common/unitTextUtils.h"
#include "foundation/unitXMLDataset.h"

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
};

// The refusal of a script marker at Index (from 0) that has no rule header of its own.
EEditRulesTextError HeaderlessMarker(std::size_t Index) {
    return EEditRulesTextError(
        "Line " + std::to_string(Index + 1) + ": \"" + cstrEDIT_RULE_MARKER +
        "\" has no rule header (\"{@@1: RULE ...\") before it. The rule headers must be "
        "mended before the edit rules can be saved.");
}

// The rules of the editor text in text order. A script marker without a rule header of its own is refused
// where it would join two rules: after another rule's script marker, or before the first header.
std::vector<TTextRule> ParseEditRulesText(const std::vector<std::string>& Lines) {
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
            if (FirstRule && Marker)
                throw HeaderlessMarker(*Marker);
            Marker.reset();
            InAttributes = true;
            InScript = false;
            if (FirstRule)
                FirstRule = false;
            else
                Rules.push_back(std::exchange(Rule, {}));
        } else if (IsRuleClosingMarker(Line)) {
            InAttributes = InScript = false;
        } else if (InAttributes) {
            Rule.Attributes.push_back(Line);
        } else if (InScript) {
            Rule.Script.push_back(Line);
        }
    }
    if (!Rule.Attributes.empty() || !Rule.Script.empty())
        Rules.push_back(std::move(Rule));
    return Rules;
}

} // namespace

void ReadEditRulesText(const std::vector<std::string>& Lines, TMemTable& Table) {
    const std::vector<TTextRule> Rules = ParseEditRulesText(Lines);
    if (!Table.Active())
        Table.Open();
    Table.EmptyTable();
    for (const TTextRule& Rule : Rules)
        StoreRule(Table, Rule.Attributes, Rule.Script);
    Table.First();
}

int EditRulesTextRuleCount(const std::vector<std::string>& Lines) {
    return static_cast<int>(ParseEditRulesText(Lines).size());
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
