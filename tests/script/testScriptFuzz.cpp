// Generated-input test of the front end: mangled scripts give a compile error or compile, never a crash or
// hang.
#include "ScriptHostFixture.h"

#include <gtest/gtest.h>

#include <random>

// Each of 20,000 rounds takes a seed, applies one to four random edits, compiles the result and
// counts it as compiled or failed by what Compile returns; any crash or hang ends the test run
// itself.
TEST(ScriptFuzz, MangledScriptsOnlyEverFailToCompile) {
    // The seeds cover nested calls with string concatenation, variant arrays with for, case and
    // break, a function with while and repeat, and character literals, hex literals, doubled
    // quotes and all three comment styles.
    const std::vector<std::string> Seeds = {
        "If Not UtilsLibrary.IsBlank(CurrentRecord.Postcode) then begin\n"
        "  If NOT UtilsLibrary.IsValueInLookup(Copy(CurrentRecord.Postcode,2,5),\n"
        "     'lookupX_' + UtilsLibrary.GetValueFromLookup('D', 'lookupCodeVersion', 'Code', "
        "'Version'),'Code') then\n"
        "    ValidateLog.LogException('EE037')\n  else ValidateLog.LogException('EW037.1');\nend;",
        "var v : Variant;\nvar i : Integer;\nBegin\n  v := VarArrayOf([1, 'a', 2.5]);\n"
        "  for i := VarArrayLowBound(v, 1) to VarArrayHighBound(v, 1) do\n"
        "    if VarIsNull(v[i]) then break else i := i;\n  case i of 1..2: exit; else ; end;\nEnd;",
        "function IdRule(strRecord : string) : Boolean;\nbegin\n  Result := Copy(strRecord, 1, 2) = 'EP';\n"
        "  while (Length(strRecord) > 3) and not Result do repeat Result := true until Result;\nend;",
        "const K = 3 * (2 + 1) div 2 mod 7;\nvar s : String;\ns := #65'b''c'#$41 + (* c *) { c } // c\n  "
        "'x';",
    };
    // A fixed seed makes every run apply the same edits, so a failing input can be reproduced.
    std::mt19937 Random(12345);
    // Inserted pieces are mostly tokens that open or close nesting (brackets, quotes, comment
    // markers) and keywords, so edits tend to unbalance structure, not just corrupt characters.
    const std::string Pieces[] = {"begin", "end",      ";",  "(", ")",  "[",  "]",    "'",    "{",
                                  "}",     "(*",       "*)", ".", ":=", "if", "then", "else", "not",
                                  "var",   "function", "#",  "$", "..", ",",  "=",    "\n"};
    TScriptHost H;
    int Compiled = 0, Failed = 0;
    // Every reported error must carry a message and a 1-based line and column; Raise is cleared on
    // each one.
    H.Engine.OnCompileError = [&](const std::string& Message, int Line, int Col, bool& Raise) {
        EXPECT_FALSE(Message.empty());
        EXPECT_GE(Line, 1);
        EXPECT_GE(Col, 1);
        Raise = false;
    };
    for (int Round = 0; Round < 20000; ++Round) {
        std::string Text = Seeds[Random() % Seeds.size()];
        int Edits = 1 + static_cast<int>(Random() % 4);
        // The loop stops once an erase or truncation empties the text, since At is taken modulo
        // Text.size().
        for (int e = 0; e < Edits && !Text.empty(); ++e) {
            std::size_t At = Random() % Text.size();
            switch (Random() % 4) {
            case 0:
                // std::string::erase clamps the count at the end of the string, so erasing near
                // the end cannot overrun.
                Text.erase(At, 1 + Random() % 8);
                break;
            case 1:
                Text.insert(At, Pieces[Random() % std::size(Pieces)]);
                break;
            case 2:
                // Any byte from 0 to 255 may be written, including NUL and bytes above 127.
                Text[At] = static_cast<char>(Random() % 256);
                break;
            default:
                Text = Text.substr(0, At);
                break;
            }
        }
        H.Engine.SetSource(Text);
        (H.Engine.Compile() ? Compiled : Failed)++;
    }
    // Both counters must move: no failures would mean the edits never broke a script, and no
    // successes would mean no edited script still compiled.
    EXPECT_GT(Failed, 0);
    EXPECT_GT(Compiled, 0);
}
