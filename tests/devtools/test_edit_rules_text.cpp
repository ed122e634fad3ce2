// The edit-rules table as editor text and back: the blocks written, the rules read back in text order with
// the marker test that leaves script comments alone, Run's rule scripts and where an engine error lies.
#include "devtools_test_support.h"

#include "devtools/unitEditRulesText.h"
#include "foundation/unitXMLDataset.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Appends and posts one rule row. Every row built here gets the same Fields "Sex" and
// PrerequisiteFields "Age,Sex", so only the target record, the run order and the script differ
// between rules.
void AddRule(TMemTable& Table, const std::string& Record, const std::string& Major, const std::string& Minor,
             const std::string& Script) {
    Table.Append();
    Table.FieldByName("TargetRecord").SetAsString(Record);
    Table.FieldByName("Fields").SetAsString("Sex");
    Table.FieldByName("PrerequisiteFields").SetAsString("Age,Sex");
    Table.FieldByName("RunOrderMajor").SetAsString(Major);
    Table.FieldByName("RunOrderMinor").SetAsString(Minor);
    Table.FieldByName("Script").SetAsString(Script);
    Table.Post();
}

// Collects Column's text for each row from First to Eof, so the result follows the table's row
// order. The cursor is left past the last row.
std::vector<std::string> Rows(TMemTable& Table, const char* Column) {
    std::vector<std::string> Values;
    for (Table.First(); !Table.Eof(); Table.Next())
        Values.push_back(Table.FieldByName(Column).AsString());
    return Values;
}

// A table of three one-line rules in Folder: A; on Episode, B; on Header, C; on Trailer.
std::unique_ptr<TXMLDataset> ThreeRuleTable(const std::filesystem::path& Folder) {
    auto Table = CreateEmptyEditRulesTable(Folder, "XX");
    AddRule(*Table, "Episode", "1", "1", "A;");
    AddRule(*Table, "Header", "1", "2", "B;");
    AddRule(*Table, "Trailer", "1", "3", "C;");
    return Table;
}

} // namespace

TEST(EditRulesText, WritesEveryRowAsAttributeBlockMarkerScriptAndEmptyLine) {
    TTempFolder Dir;
    auto Table = CreateEmptyEditRulesTable(Dir.Path(), "XX");
    // The CRLF inside this script is what splits it into the two editor lines "If A Then" and "
    // B;".
    AddRule(*Table, "Episode", "1", "2", "If A Then\r\n  B;");
    AddRule(*Table, "Header", "", "3", "C;");
    // Each rule becomes a header naming its 1-based number, one upper-case NAME=value line per
    // attribute in a fixed order, a closing line, an empty line, the marker, the script split at
    // its line breaks, and an empty line. Rule 1's two-line script gives 12 lines and rule 2's
    // one-line script gives 11, 23 in all. An empty value is still written, as "RUNORDERMAJOR=".
    const std::vector<std::string> Expected = {
        "{@@1: RULE 1 ATTRIBUTES =======================================",
        "TARGETRECORD=Episode",
        "FIELDS=Sex",
        "PREREQUISITEFIELDS=Age,Sex",
        "RUNORDERMAJOR=1",
        "RUNORDERMINOR=2",
        " @@2=========================================================}",
        "",
        "{@@3 EDIT RULE}",
        "If A Then",
        "  B;",
        "",
        "{@@1: RULE 2 ATTRIBUTES =======================================",
        "TARGETRECORD=Header",
        "FIELDS=Sex",
        "PREREQUISITEFIELDS=Age,Sex",
        "RUNORDERMAJOR=",
        "RUNORDERMINOR=3",
        " @@2=========================================================}",
        "",
        "{@@3 EDIT RULE}",
        "C;",
        ""};
    EXPECT_EQ(EditRulesText(*Table), Expected);
}

TEST(EditRulesText, RoundTripThroughTheFileKeepsInnerLinesDropsTrailingOnesAndKeepsCData) {
    TTempFolder Dir;
    auto Table = CreateEmptyEditRulesTable(Dir.Path(), "XX");
    // The dataset's comment list is set before the read and the save, so the reload can show that
    // it survives both.
    Table->Comments() = {"A comment kept"};
    // "]]>" would close an XML CDATA section, so this script has to reach the saved file and come
    // back unchanged.
    AddRule(*Table, "Episode", "1", "1", "S := 'x]]>y';");
    // The inner blank line is kept, while the trailing blank line and the spaces-only line are
    // dropped, so this reloads as "A;\r\n\r\nB;".
    AddRule(*Table, "Header", "", "2", "A;\r\n\r\nB;\r\n\r\n  ");
    std::vector<std::string> Text = EditRulesText(*Table);
    // Puts one more empty line before the text's final empty line, that is after rule 2's script;
    // it must be dropped with the other trailing lines.
    Text.insert(Text.end() - 1, "");
    // The read replaces the table's rows rather than adding to them: the reload holds two rows,
    // not four.
    ReadEditRulesText(Text, *Table);
    Table->Save();

    TXMLDataset Reloaded;
    Reloaded.Load(Table->FileName());
    EXPECT_EQ(Rows(Reloaded, "Script"), (std::vector<std::string>{"S := 'x]]>y';", "A;\r\n\r\nB;"}));
    EXPECT_EQ(Rows(Reloaded, "RunOrderMajor"), (std::vector<std::string>{"1", ""}));
    EXPECT_EQ(Rows(Reloaded, "PrerequisiteFields"), (std::vector<std::string>{"Age,Sex", "Age,Sex"}));
    EXPECT_EQ(Reloaded.Comments(), std::vector<std::string>{"A comment kept"});
    // The Script column is still a memo field after the read, the save and the load.
    EXPECT_EQ(Reloaded.FieldByName("Script").DataType(), TFieldType::ftMemo);
}

TEST(EditRulesText, ReadingBackFollowsTextOrderTrimsAttributesAndLeavesMarkerLikeCommentsInTheScript) {
    TTempFolder Dir;
    auto Table = CreateEmptyEditRulesTable(Dir.Path(), "XX");
    // This reader does not refuse text before the first header or text between a closing line and
    // the next marker, and neither reaches the table.
    const std::vector<std::string> Text = {"ignored before any rule",
                                           "  {@@1: RULE 1 ATTRIBUTES ===",
                                           "targetrecord=  Episode  ",
                                           "RUNORDERMINOR= 7",
                                           "  @@2===}",
                                           "text between blocks is dropped",
                                           "{@@3 EDIT RULE}",
                                           "{ see @@1 and @@2 }",
                                           "A; // @@2 too",
                                           "{@@1: RULE 2 ATTRIBUTES ===",
                                           "TARGETRECORD=Header",
                                           "RUNORDERMINOR=1",
                                           " @@2===}",
                                           "{@@3 EDIT RULE}",
                                           "B;"};
    ReadEditRulesText(Text, *Table);
    // TargetRecord "  Episode  " loses its spaces, while RunOrderMinor keeps the leading space of
    // " 7". Fields, given in neither block, comes out empty.
    EXPECT_EQ(Rows(*Table, "TargetRecord"), (std::vector<std::string>{"Episode", "Header"}));
    EXPECT_EQ(Rows(*Table, "RunOrderMinor"), (std::vector<std::string>{" 7", "1"}));
    EXPECT_EQ(Rows(*Table, "Fields"), (std::vector<std::string>{"", ""}));
    // Script lines that mention "@@1" or "@@2" only after other text stay in the script, joined
    // with CRLF.
    EXPECT_EQ(Rows(*Table, "Script"),
              (std::vector<std::string>{"{ see @@1 and @@2 }\r\nA; // @@2 too", "B;"}));
}

TEST(EditRulesText, AScriptMarkerWithoutItsRuleHeaderIsRefusedNamingTheLineAndTheTableStays) {
    TTempFolder Dir;
    auto Table = ThreeRuleTable(Dir.Path());
    // Each one-line rule of ThreeRuleTable writes 11 lines, so rule 1 takes indices 0-10, rule 2
    // takes 11-21 and rule 3 takes 22-32.
    const std::vector<std::string> Text = EditRulesText(*Table);
    EXPECT_EQ(EditRulesTextRuleCount(Text), 3);
    struct TCase {
        const char* Damage;
        std::function<void(std::vector<std::string>&)> Edit;
        std::string Line;
    };
    // Rule 2's block spans lines 11 to 21 (from 0): its opening header at 11, closing at 17, marker at 19.
    const std::vector<TCase> Cases = {
        {"rule 2's closing header deleted and its opening one overwritten",
         [](std::vector<std::string>& L) {
             L.erase(L.begin() + 17);
             L[11] = "xyz";
         },
         "Line 19:"},
        {"rule 2's opening header overwritten", [](std::vector<std::string>& L) { L[11] = "{ rule two }"; },
         "Line 20:"},
        {"a script before the first header",
         [](std::vector<std::string>& L) {
             L.insert(L.begin(), {cstrEDIT_RULE_MARKER, "Z;"});
         },
         "Line 1:"},
    };
    for (const TCase& Case : Cases) {
        // Each case damages a fresh copy of the untouched text, so no case carries over into the
        // next.
        std::vector<std::string> Damaged = Text;
        Case.Edit(Damaged);
        try {
            ReadEditRulesText(Damaged, *Table);
            // Reached only when the read did not throw, which every case here must do.
            ADD_FAILURE() << "read: " << Case.Damage;
        } catch (const EEditRulesTextError& E) {
            EXPECT_TRUE(
                std::string(E.what()).starts_with(Case.Line + " \"{@@3 EDIT RULE}\" has no rule header"))
                << Case.Damage << ": " << E.what();
        }
        // After each refused read the table still holds its three scripts, so nothing is written
        // unless the whole text is accepted.
        EXPECT_EQ(Rows(*Table, "Script"), (std::vector<std::string>{"A;", "B;", "C;"})) << Case.Damage;
    }

    // A whole rule deleted reads as one rule fewer.
    std::vector<std::string> Fewer = Text;
    // Removes indices 11 to 21, which is rule 2's whole block from its header to its trailing
    // empty line, leaving two complete rules.
    Fewer.erase(Fewer.begin() + 11, Fewer.begin() + 22);
    EXPECT_EQ(EditRulesTextRuleCount(Fewer), 2);
}

TEST(EditRulesText, SaveReadsTheWholeTextOrRefusesTheFirstLineItWouldDropOrMisread) {
    TTempFolder Dir;
    auto Table = ThreeRuleTable(Dir.Path());
    const std::vector<std::string> Text = EditRulesText(*Table);
    using TEdit = std::function<void(std::vector<std::string>&)>;
    // Builds an edit that overwrites one line of the copy. Index is 0-based, while refusals count
    // lines from 1.
    const auto Set = [](std::size_t Index, std::string Line) -> TEdit {
        return [Index, Line](std::vector<std::string>& L) { L[Index] = Line; };
    };
    // Rule 3's block: header at 22 (line 23), attributes 23 to 27, closing 28, empty 29, marker 30,
    // script 31.
    const std::string NoMarker = "a line that begins with \"{@@\" or \"@@\" must be one of the marker lines";
    struct TCase {
        const char* Damage;
        TEdit Edit;
        std::string Refusal; // how the refusal begins; empty: read whole
    };
    const std::vector<TCase> Cases = {
        {"rule 3's script marker deleted", [](std::vector<std::string>& L) { L.erase(L.begin() + 30); },
         "Line 31: the line belongs to no rule: it follows the attributes of rule 3 (line 23) without a "
         "\"{@@3 EDIT RULE}\" line before it."},
        {"script marker mistyped", Set(30, "{@@3 EDIT RUL}"), "Line 31: " + NoMarker},
        {"script marker cut short", Set(30, "@@3"), "Line 31: " + NoMarker},
        {"script marker indented", Set(30, "  {@@3 EDIT RULE}"), "Line 31: " + NoMarker},
        {"a comment that begins like a marker", Set(31, "{@@ C is the last rule }"), "Line 32: " + NoMarker},
        {"header joined with its first attribute", Set(22, Text[22] + "TARGETRECORD=Trailer"),
         "Line 23: " + NoMarker},
        {"header without its number", Set(22, "{@@1: RULE ATTRIBUTES ==="), "Line 23: " + NoMarker},
        {"closing line with text after it", Set(28, " @@2====} x"), "Line 29: " + NoMarker},
        {"a line before the first rule",
         [](std::vector<std::string>& L) { L.insert(L.begin(), "rules of XX"); },
         "Line 1: the line belongs to no rule: it comes before the first rule."},
        {"a line between rule 3's attributes and its marker", Set(29, "C2;"),
         "Line 30: the line belongs to no rule: it follows the attributes of rule 3 (line 23)"},
        {"an attribute misspelt", Set(23, "TARGETRECORDS=Trailer"),
         "Line 24: the line in the attributes of rule 3 (line 23) gives none of TARGETRECORD, FIELDS, "
         "PREREQUISITEFIELDS, RUNORDERMAJOR, RUNORDERMINOR (NAME=value)."},
        {"an attribute given twice", Set(24, "targetrecord=Header"),
         "Line 25: the attribute is given a second time in rule 3 (line 23)."},
        {"untouched", [](std::vector<std::string>&) {}, ""},
        {"blank lines between attributes and marker, short header and closing",
         [](std::vector<std::string>& L) {
             // A header may be indented and may lack its trailing run of "=", and a closing line
             // may be just "@@2}".
             L[22] = "  {@@1: RULE 3 ATTRIBUTES";
             L[28] = "@@2}";
             // Spaces-only and empty lines between the closing line and the marker are accepted,
             // where "C2;" in the same place is refused.
             L[29] = "   ";
             L.insert(L.begin() + 29, "");
         },
         ""},
    };
    for (const TCase& Case : Cases) {
        std::vector<std::string> Edited = Text;
        Case.Edit(Edited);
        try {
            const std::vector<TEditRulesTextRule> Rules = EditRulesTextRules(Edited);
            // A read that succeeds must belong to a case with no expected refusal. Rule 3 must
            // then still come back whole, with its number, record, fields and script.
            EXPECT_EQ(Case.Refusal, "") << Case.Damage << ": read whole";
            ASSERT_EQ(Rules.size(), 3u) << Case.Damage;
            EXPECT_EQ(Rules[2].Number, 3) << Case.Damage;
            EXPECT_EQ(Rules[2].TargetRecord, "Trailer") << Case.Damage;
            EXPECT_EQ(Rules[2].Fields, "Sex") << Case.Damage;
            EXPECT_TRUE(Rules[2].HasScript) << Case.Damage;
        } catch (const EEditRulesTextError& E) {
            // A throw is right only when a refusal was expected and the message starts with it.
            EXPECT_TRUE(!Case.Refusal.empty() && std::string(E.what()).starts_with(Case.Refusal))
                << Case.Damage << ": " << E.what();
        }
    }

    // A script of blank lines only is no script; a text without any header is one rule without a number.
    std::vector<std::string> Emptied = Text;
    // Rule 3's only script line becomes spaces, leaving nothing but blank lines after its marker.
    Emptied[31] = "  ";
    EXPECT_FALSE(EditRulesTextRules(Emptied)[2].HasScript);
    // Here a marker with no header before it reads as one rule with Number 0, where
    // ReadEditRulesText refuses the same text.
    const std::vector<TEditRulesTextRule> Headless = EditRulesTextRules({cstrEDIT_RULE_MARKER, "Z;"});
    ASSERT_EQ(Headless.size(), 1u);
    EXPECT_EQ(Headless[0].Number, 0);
    EXPECT_TRUE(Headless[0].HasScript);
}

TEST(EditRulesText, SplitsScriptsAtEveryLineBreakKind) {
    struct TCase {
        std::string Text;
        std::vector<std::string> Lines;
    };
    // An empty script gives no lines, and "\r\n", "\n" and "\r" each end a line. A CRLF at the end
    // leaves a final empty line. In "a\n\r\nb" the LF and the CRLF are two breaks, giving "a", ""
    // and "b".
    const std::vector<TCase> Cases = {{"", {}},
                                      {"a", {"a"}},
                                      {"a\r\nb", {"a", "b"}},
                                      {"a\nb\rc", {"a", "b", "c"}},
                                      {"a\r\n", {"a", ""}},
                                      {"a\n\r\nb", {"a", "", "b"}}};
    for (const TCase& Case : Cases)
        EXPECT_EQ(SplitScriptLines(Case.Text), Case.Lines) << Case.Text;
}

TEST(EditRulesText, RunCollectsEachRulesScriptAndTheDebuggerFindsTheRuleAtTheCaret) {
    const std::vector<std::string> Text = {"{@@1: RULE 1 ATTRIBUTES ===", // 0
                                           "TARGETRECORD=A",              // 1
                                           " @@2===}",                    // 2
                                           "",                            // 3
                                           "{@@3 EDIT RULE}",             // 4
                                           "A;",                          // 5
                                           "{ @@1 in a comment }",        // 6
                                           "",                            // 7
                                           "{@@1: RULE 2 ATTRIBUTES ===", // 8
                                           " @@2===}",                    // 9
                                           "{@@3 EDIT RULE}",             // 10
                                           "{@@1: RULE 3 ATTRIBUTES ===", // 11
                                           " @@2===}",                    // 12
                                           "{@@3 EDIT RULE}",             // 13
                                           "C;",                          // 14
                                           "D;"};                         // 15
    // A marker's lines run up to the next header, so rule 1 keeps the comment starting "{ @@1" and
    // the empty index 7. Rule 2's marker at index 10 is followed directly by a header and yields
    // no entry, which leaves two rules.
    const std::vector<TRuleScriptLines> Rules = CollectRuleScripts(Text);
    ASSERT_EQ(Rules.size(), 2u);
    EXPECT_EQ(Rules[0].MarkerIndex, 4);
    EXPECT_EQ(Rules[0].Lines, (std::vector<std::string>{"A;", "{ @@1 in a comment }", ""}));
    EXPECT_EQ(Rules[1].MarkerIndex, 13);
    EXPECT_EQ(Rules[1].Lines, (std::vector<std::string>{"C;", "D;"}));

    struct TCase {
        int Caret;
        int Marker;
    };
    // A caret anywhere in a rule's header, attributes or script maps to that rule's marker: carets
    // 0 and 1 give 4, and 11 and 15 give 13. Carets in rule 2, which has no script, and a caret of
    // -1 give -1.
    for (TCase Case : {TCase{0, 4}, TCase{1, 4}, TCase{5, 4}, TCase{7, 4}, TCase{8, -1}, TCase{10, -1},
                       TCase{11, 13}, TCase{15, 13}, TCase{-1, -1}})
        EXPECT_EQ(RuleScriptAt(Text, Case.Caret).MarkerIndex, Case.Marker) << Case.Caret;
}

TEST(EditRulesText, MapsEngineErrorsToEditorLinesColumnsAndMarks) {
    const std::vector<std::string> Text = {"{@@3 EDIT RULE}", "x", "{@@3 EDIT RULE}", "If A Then",
                                           "  CurrentRecord.NoSuchField := 1;"};
    struct TCase {
        std::string Message;
        int Row, Col;
        TEditorErrorInfo Info;
    };
    // For 'NoSuchField' the column is its 0-based offset 16 in "  CurrentRecord.NoSuchField := 1;"
    // (two spaces, 13 letters and a dot), and the length is its 11 letters. The line is 5, the
    // 1-based place of index 4. A name such as 'Gone' that does not appear in that line gives -1
    // for both column and length.
    const std::vector<TCase> Cases = {{"Unknown member identifier: 'NoSuchField'", 2, 16, {5, 16, 11}},
                                      {"Unknown member method: 'Gone'", 2, 16, {5, -1, -1}},
                                      {"Undeclared identifier: 'A'", 1, 4, {4, 3, -1}},
                                      {"Syntax error", 2, 3, {3, -1, 2}}};
    for (const TCase& Case : Cases) {
        TEditorErrorInfo Info = MapRuleCompileError(Case.Message, Case.Row, Case.Col, 2, 2, Text);
        EXPECT_EQ(Info.Line, Case.Info.Line) << Case.Message;
        EXPECT_EQ(Info.Column, Case.Info.Column) << Case.Message;
        EXPECT_EQ(Info.Length, Case.Info.Length) << Case.Message;
    }
    EXPECT_EQ(RuleCompileErrorText("Syntax error", 2, 2), "5: Syntax error");
}
