// Scripts run interpreted and compiled to C++ (one unit built at test time and loaded) must agree exactly.
#include "ScriptCorpus.h"
#include "ScriptHostFixture.h"
#include "ScriptOperatorText.h"
#include "VariantSemanticsTable.h"
#include "script/ScriptEmitter.h"
#include "script/ScriptLexer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// Declared for posix_spawn, so the compiler child gets this process's environment.
extern char** environ;

namespace {

using TSetup = std::function<void(TScriptHostState&)>;
using TRunCompiled = void (*)(int Script, TScriptHostState* Host, const char* Function, const Variant* Args,
                              Variant* Result);

// One run: a script, the function called (empty: the main block), its arguments and the host's state.
struct TRun {
    std::string Label;
    // Index of the script in both TDifferential::Hosts and the compiled unit's switch; runs of the
    // same source share it.
    int Script;
    // The script function to call, in any case; empty runs the main block.
    std::string Function;
    std::vector<Variant> Args;
    // Fills the host state before a run; it is applied once to the interpreted host and once to
    // the compiled state, so both start alike.
    TSetup Setup;
};

// Hostile texts for string literals: quotes, backslashes, trigraphs, comment and raw-string markers,
// octal-looking runs after escapes, line breaks, NUL and every byte.
std::vector<std::string> HostileTexts() {
    // Adjacent literals keep escapes apart from what follows: "\0" "7" is NUL then '7', where
    // "\07" would be one octal escape, and "\x01" "23" keeps the hex escape from taking the
    // digits. The explicit length keeps the NUL, where the literal alone would end.
    std::vector<std::string> Texts = {"",
                                      "\"",
                                      "\\",
                                      "\\\"",
                                      "\"); system(\"rm -rf /\"); (\"",
                                      "?\?=?\?/?\?'?\?(?\?)?\?!?\?<?\?>?\?-",
                                      "*/ /* // R\"x(",
                                      ")x\" )\"",
                                      std::string("\0"
                                                  "7",
                                                  2),
                                      std::string("\x01"
                                                  "23\x7F"
                                                  "8",
                                                  5),
                                      "line\nbreak\r\ttab",
                                      "\xE9t\xE9 \xFF\x80"};
    // All 256 byte values in order, NUL included.
    std::string All;
    for (int C = 0; C < 256; ++C)
        All += static_cast<char>(C);
    Texts.push_back(All);
    return Texts;
}

// A script literal for a value, or empty when the value has none.
std::string PascalLiteral(const Variant& V) {
    // Gives the literal a script would write, so folded runs can put operands straight into the
    // source.
    switch (V.Kind()) {
    case VariantKind::Unassigned:
        return "Unassigned";
    case VariantKind::Null:
        return "Null";
    case VariantKind::Boolean:
        return V.BooleanValue() ? "True" : "False";
    case VariantKind::Integer:
        // The minimum Integer is written as a subtraction, the form the tables use, so no literal
        // outside the 32-bit range appears.
        if (V.IntegerValue() == -2147483647 - 1)
            return "(-2147483647 - 1)";
        // Negative numbers are bracketed so they stay one operand after any operator, e.g. 1 -
        // (-2) rather than 1 - -2.
        return V.IntegerValue() < 0 ? "(" + std::to_string(V.IntegerValue()) + ")"
                                    : std::to_string(V.IntegerValue());
    case VariantKind::Double: {
        char Buffer[64];
        // %.17g keeps enough digits to give the same double back, e.g. 0.05 prints as
        // 0.050000000000000003.
        std::snprintf(Buffer, sizeof Buffer, "%.17g", V.DoubleValue());
        std::string Text = Buffer;
        // A whole value such as 3 would print as 3 and read as an Integer; appending .0 keeps it a
        // real literal, 3.0.
        if (Text.find_first_of(".e") == std::string::npos)
            Text += ".0";
        return V.DoubleValue() < 0 ? "(" + Text + ")" : Text;
    }
    // Printable ASCII goes inside quotes with each quote doubled; every other byte becomes a #code
    // outside them, quotes opening and closing as the kind changes, e.g. a, line feed, b gives
    // 'a'#10'b'.
    case VariantKind::String: {
        std::string Text;
        bool Open = false;
        for (unsigned char C : V.StringView()) {
            if (C >= 0x20 && C < 0x7F) {
                if (!Open)
                    Text += '\'';
                Open = true;
                Text += C == '\'' ? "''" : std::string(1, static_cast<char>(C));
            } else {
                if (Open)
                    Text += '\'';
                Open = false;
                Text += "#" + std::to_string(C);
            }
        }
        if (Open)
            Text += '\'';
        // An empty text produced no part, so it is written as ''.
        return Text.empty() ? "''" : Text;
    }
    // Other kinds, such as arrays and dates, get no literal; the empty answer makes AddCorpus skip
    // the folded run.
    default:
        return {};
    }
}

// The outcome of one run: the result or the exception, then what the host saw.
std::string Describe(const std::string& Result, const TScriptHostState& H) {
    // Everything the host saw goes into one string, store entries in key order, so one comparison
    // checks the result, the logged codes, the order of utility calls and the stored values
    // together.
    std::string Text = Result + " | logged:";
    for (const auto& L : H.Logged)
        Text += " " + L;
    Text += " | calls:";
    for (const auto& C : H.Calls)
        Text += " " + C;
    Text += " | store:";
    for (const auto& [Key, Value] : H.Store)
        Text += " " + Key + "=" + Value.DebugText();
    return Text;
}

// Describe runs after Run returns or throws, so effects made before an exception are still
// compared. Runtime exceptions give "!", class and message, the format of the operator table's
// Expected; any other std::exception is reported as EScriptError with its what().
template <typename TRunIt> std::string Outcome(TScriptHostState& H, TRunIt&& Run) {
    try {
        return Describe(Run(), H);
    } catch (const Exception& E) {
        return Describe(std::string("!") + E.ClassName() + ": " + E.Message(), H);
    } catch (const std::exception& E) {
        return Describe(std::string("!EScriptError: ") + E.what(), H);
    }
}

// Runs the compiler on an argument list and waits for it; false with its output in Log when it fails.
bool RunCompiler(const std::vector<std::string>& Arguments, const std::filesystem::path& Output,
                 std::string& Log) {
    // Argv points into the strings of Arguments, which outlive the spawn; posix_spawn takes char*
    // const[], hence the const_cast, and needs a null pointer at the end.
    std::vector<char*> Argv;
    for (const auto& A : Arguments)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // stdout goes to Output, created or truncated with mode 0600, and then stderr is made a copy
    // of it; the order matters because dup2 copies whatever descriptor 1 is at that point.
    posix_spawn_file_actions_addopen(&Actions, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    pid_t Pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the compiler; it
    // returns an error number instead of setting errno.
    int Error = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
        Log = "cannot start " + Arguments[0];
        return false;
    }
    int Status = 0;
    // waitpid is retried while a signal interrupts it.
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    // The output is read whether or not the compiler succeeded, so a failed build reports its
    // messages.
    std::ifstream In(Output);
    std::stringstream Text;
    Text << In.rdbuf();
    Log = Text.str();
    // Only a normal exit with status 0 counts; a compiler killed by a signal fails.
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// The generated unit: one class per script, a table of hostile literals and the entry the test calls.
class TCompiledUnit {
public:
    // Each script becomes struct TScript<Index> on TCompiledBase with a global instance
    // Script<Index>; the emitter prefix S<Index>_ keeps names of different scripts apart in one
    // unit. The instance lives as long as the library, so its members persist from one call to the
    // next.
    int Add(TScriptEngine& Engine) {
        int Index = static_cast<int>(FScripts.size());
        std::string Class = "TScript" + std::to_string(Index);
        TScriptEmitter E(Engine, "S" + std::to_string(Index) + "_");
        FCode += "struct " + Class + " : TCompiledBase {\n" + E.MemberDeclarations() + "void Main();\n};\n";
        FCode += "void " + Class + "::Main() {\n" + E.MainBody() + "}\n" + E.FunctionDefinitions(Class);
        FCode += Class + " Script" + std::to_string(Index) + ";\n";
        // The dispatch case points all three host pointers at the run's state, then compares
        // Function with each script function's lower-case name, which is why callers lowercase
        // Function; a function of two parameters gets Args[0], Args[1].
        std::string Dispatch = "    case " + std::to_string(Index) + ": {\n        auto& S = Script" +
                               std::to_string(Index) +
                               ";\n        S.CurrentRecord = S.ValidateLog = S.UtilsLibrary = H;\n";
        for (const auto& F : Engine.Program()->Functions) {
            Dispatch +=
                "        if (std::string_view(Function) == " + CppStringLiteral(ScriptLowerName(F->Name)) +
                ") {\n            *Result = S." + E.FunctionName(F->Name) + "(";
            for (std::size_t i = 0; i < F->Params.size(); ++i)
                Dispatch += (i ? ", " : "") + std::string("Args[") + std::to_string(i) + "]";
            Dispatch += ");\n            return;\n        }\n";
        }
        // An empty Function matches no name and falls through to Main, as does a name that is not
        // one of the script's functions.
        Dispatch += "        S.Main();\n        return;\n    }\n";
        FScripts.push_back(Dispatch);
        return Index;
    }

    // The prelude declares TCompiledBase with the three host pointers that scripts reach as
    // CurrentRecord, ValidateLog and UtilsLibrary.
    std::string Text(const std::vector<std::string>& Literals) const {
        std::string Unit =
            "#include \"ScriptHostState.h\"\n#include \"script/runtime/ScriptRtl.h\"\n\n"
            "struct TCompiledBase {\n    TScriptHostState* CurrentRecord = nullptr;\n"
            "    TScriptHostState* ValidateLog = nullptr;\n    TScriptHostState* UtilsLibrary = "
            "nullptr;\n};\n\n" +
            FCode + "\nextern \"C\" const char* const HostileLiterals[] = {\n";
        // The tables are extern "C" so dlsym finds them by plain name; extern is needed because a
        // const at namespace scope otherwise has internal linkage.
        for (const auto& L : Literals)
            Unit += "    " + CppStringLiteral(L) + ",\n";
        Unit += "};\nextern \"C\" const unsigned long HostileSizes[] = {\n";
        // sizeof of the literal minus its terminator is the byte length with embedded NULs, which
        // strlen would cut short.
        for (const auto& L : Literals)
            Unit += "    sizeof(" + CppStringLiteral(L) + ") - 1,\n";
        // RunCompiled first sets Result to Unassigned, which is what a main run leaves, and an
        // unknown Script index leaves it so.
        Unit += "};\n\nextern \"C\" void RunCompiled(int Script, TScriptHostState* H, const char* Function, "
                "const "
                "Variant* Args, Variant* Result) {\n    *Result = Variant();\n    switch (Script) {\n";
        for (const auto& D : FScripts)
            Unit += D;
        return Unit + "    }\n}\n";
    }

private:
    // Class definitions of every script added so far.
    std::string FCode;
    // One switch case per script, in order of script number.
    std::vector<std::string> FScripts;
};

// The table of runs: scripts of the shared corpora and scripts for each language feature.
class TDifferential {
public:
    // Indexed by script number in step with Unit, because Script adds to both together.
    std::vector<std::unique_ptr<TScriptHost>> Hosts; // one engine per script, kept compiled
    std::vector<TRun> Runs;
    TCompiledUnit Unit;

    // Sources are deduplicated by text, so all runs of one source share one engine and one
    // compiled class.
    int Script(const std::string& Source) {
        auto It = FIndex.find(Source);
        if (It != FIndex.end())
            return It->second;
        auto Host = std::make_unique<TScriptHost>();
        Host->Engine.SetSource(Source);
        // Unit.Add returns the count of scripts already added, which equals Hosts.size() before
        // the push, keeping both indexes equal.
        int Index = Unit.Add(Host->Engine);
        Hosts.push_back(std::move(Host));
        FIndex[Source] = Index;
        return Index;
    }
    void Add(const std::string& Label, const std::string& Source, std::string Function = {},
             std::vector<Variant> Args = {}, TSetup Setup = {}) {
        Runs.push_back({Label, Script(Source), std::move(Function), std::move(Args), std::move(Setup)});
    }

private:
    std::map<std::string, int> FIndex;
};

// Each operator case runs with its operands as arguments and, when both have a literal, again with
// them written into the source, so a constant the compiler folds must give the same answer.
void AddCorpus(TDifferential& D) {
    // The operator table: operands as arguments, and as literals that the compiler folds.
    for (const TOperatorCase& C : OperatorCases()) {
        std::string Op = OperatorText(C.Op);
        D.Add("operator " + Op + " " + C.Left.DebugText() + ", " + C.Right.DebugText(),
              "function F(a, b : Variant) : Variant; begin Result := a " + Op + " b; end;", "F",
              {C.Left, C.Right});
        std::string L = PascalLiteral(C.Left), R = PascalLiteral(C.Right);
        if (!L.empty() && !R.empty())
            D.Add("folded " + L + " " + Op + " " + R,
                  "function F : Variant; begin Result := " + L + " " + Op + " " + R + "; end;", "F");
    }
    // not and unary minus on nine values, among them the minimum Integer, texts and an array.
    for (const Variant& V :
         {Variant(true), Variant(1), Variant::Null(), Variant("True"), Variant(-2147483647 - 1), Variant("2"),
          Variant("x"), Variant(2.5), Variant::ArrayOf({1})})
        for (const char* Op : {"not", "-"})
            D.Add(std::string("unary ") + Op + " " + V.DebugText(),
                  std::string("function F(a : Variant) : Variant; begin Result := ") + Op + " a; end;", "F",
                  {V});
    for (const TExpressionCase& C : ExpressionCases)
        D.Add(std::string("expression ") + C.Expression,
              std::string("function F : Variant; begin Result := ") + C.Expression + "; end;", "F");
    for (const TVerbatimCase& C : VerbatimCases)
        D.Add(std::string("shape ") + C.Source, C.Source, {}, {}, [&C](TScriptHostState& H) {
            H.Fields["RecordText"] = "12345";
            H.Fields["Postcode"] = "  ";
            H.Fields["HospitalType"] = C.HospitalType;
            H.Fields["EpisodeType"] = "S";
            H.Fields["SeparationDate"] = "01012020";
        });
    for (const TRuntimeErrorCase& C : RuntimeErrorCases)
        D.Add(std::string("error ") + C.Source, C.Source);
    // Rule 17 runs six times: three additional diagnoses, each with and without a Diagnosis lookup
    // entry.
    for (const char* Additional : {"      ", "XBAD00", "XOK"})
        for (bool WithVersion : {true, false})
            D.Add(std::string("rule 17 ") + Additional, Rule17, {}, {}, [=](TScriptHostState& H) {
                H.Fields["AdditionalDiagnosis"] = Additional;
                H.Fields["PrincipalDiagnosis"] = " XOK ";
                if (WithVersion)
                    H.Lookups["Diagnosis"] = Variant("11");
                H.Lookups["Previous_Diagnosis"] = Variant("10");
            });
    // Ten runs of rule 176, five lookup answers by two episode types; when Mode is empty no entry
    // is stored and GetValueFromLookup gives Null for that key.
    for (const Variant& Mode : {Variant("5 "), Variant("0"), Variant(" 8"), Variant(), Variant::Null()})
        for (const char* Episode : {"O", "S"})
            D.Add("rule 176 " + Mode.DebugText() + Episode, Rule176, {}, {}, [=](TScriptHostState& H) {
                H.Fields["ANSNAPID"] = " M1 -7";
                H.Fields["SeparationDate"] = "01012020";
                H.Fields["DischargeFIM"] = "BAD";
                H.Fields["EpisodeType"] = Episode;
                if (!Mode.IsEmpty())
                    H.Lookups["M1,01012020"] = Mode;
            });
    // Globals keep their values between function calls and start anew with each main run.
    for (const char* Function : {"Run", "Run", "", "Run"})
        D.Add(std::string("statements ") + Function, StatementsProgram, Function);
}

void AddFeatures(TDifferential& D) {
    const char* Jumps = "function F(n : Integer) : String;\n"
                        "var i : Integer;\n"
                        "begin\n"
                        "  Result := '';\n"
                        "  for i := 1 to 5 do begin\n"
                        "    try\n"
                        "      try\n"
                        "        if i = n then exit;\n"
                        "        if i = 2 then continue;\n"
                        "        if i = 4 then break;\n"
                        "        Result := Result + IntToStr(i);\n"
                        "        if i = n + 10 then Result := Result + IntToStr(1 div 0);\n"
                        "      finally\n"
                        "        Result := Result + 'f';\n"
                        "        if n = 7 then exit;\n"
                        "      end;\n"
                        "    finally\n"
                        "      Result := Result + 'g';\n"
                        "    end;\n"
                        "    Result := Result + ';';\n"
                        "  end;\n"
                        "  Result := Result + 'end';\n"
                        "end;";
    // With 0 nothing exits or raises: continue at i = 2 and break at i = 4 still run both finally
    // blocks but skip the ';'. 2 exits at i = 2, 7 exits from the inner finally at i = 1, and -9
    // makes n + 10 equal 1, so the first iteration raises through both finally blocks.
    for (int N : {0, 1, 2, 3, 7, -9})
        D.Add("jumps through finally " + std::to_string(N), Jumps, "F", {Variant(N)});
    const char* Handlers = "function F(n : Integer) : String;\n"
                           "var i : Integer;\n"
                           "begin\n"
                           "  i := 0;\n"
                           "  repeat\n"
                           "    i := i + 1;\n"
                           "    try\n"
                           "      if i = n then Result := Result + IntToStr(10 div (i - n));\n"
                           "      if i mod 2 = 0 then continue;\n"
                           "      Result := Result + IntToStr(i);\n"
                           "    except\n"
                           "      Result := Result + 'x';\n"
                           "      if n = 3 then break;\n"
                           "    end;\n"
                           "  until i >= 5;\n"
                           "  try\n"
                           "    try\n"
                           "      if n = 4 then Result := Result + StrToInt('4a');\n"
                           "    finally\n"
                           "      Result := Result + 'F';\n"
                           "      while n = 4 do begin ValidateLog.LogException(Result); break; end;\n"
                           "    end;\n"
                           "  except\n"
                           "    Result := Result + 'E';\n"
                           "  end;\n"
                           "end;";
    // With 3, 10 div 0 raises at i = 3 and the handler adds 'x' and breaks; with 4 the loop raises
    // at i = 4 and goes on, and StrToInt('4a') then passes the finally, which adds 'F' and logs,
    // before the outer except adds 'E'.
    for (int N : {0, 3, 4})
        D.Add("repeat, except and finally " + std::to_string(N), Handlers, "F", {Variant(N)});
    // The finally logs 'f' whether or not the block raised; the last LogException runs only when
    // nothing was raised.
    D.Add("exception leaves finally",
          "begin try ValidateLog.LogException('a'); ValidateLog.LogException(Copy(Null, 1, 1)); finally "
          "ValidateLog.LogException('f'); end; ValidateLog.LogException('not reached'); end;");
    const char* Cases = "function F(v : Variant) : String;\n"
                        "begin\n"
                        "  case v of\n"
                        "    1, 3: Result := 'odd';\n"
                        "    4..6, 10: Result := 'mid';\n"
                        "    'a': Result := 'text';\n"
                        "  else\n"
                        "    Result := 'other';\n"
                        "  end;\n"
                        "end;";
    // A listed number, a range member, a matching text, no match, Null, another text and a real
    // between range bounds.
    for (const Variant& V : {Variant(1), Variant(5), Variant(10), Variant("a"), Variant(7), Variant::Null(),
                             Variant("b"), Variant(4.5)})
        D.Add("case " + V.DebugText(), Cases, "F", {V});
    // Covers a for variable changed inside its own loop, Dec and Inc, Delete, Insert and a
    // character write on a string, and DecodeDate and VarClear writing through var parameters.
    D.Add("loops and var parameters",
          "function F : String;\n"
          "var i, j : Integer; s : String; d : TDateTime; y, m, dd : Variant; v : Variant;\n"
          "begin\n"
          "  for i := 5 downto 1 do begin if i = 4 then continue; s := s + IntToStr(i); i := i - 1; end;\n"
          "  j := 3; while true do begin Dec(j); if j < 0 then break; end;\n"
          "  Inc(j, 10); s := s + '/' + IntToStr(j);\n"
          "  s := s + 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 1);\n"
          "  s[1] := 'Q';\n"
          "  d := EncodeDate(2020, 2, 29); DecodeDate(d, y, m, dd);\n"
          "  v := VarArrayOf([1, 2]); VarClear(v);\n"
          "  Result := s + '|' + IntToStr(y) + IntToStr(m) + IntToStr(dd) + '|' + s[2] + "
          "IntToStr(VarType(v));\n"
          "end;",
          "F");
    // A later argument that changes a variable does not change what an earlier one read.
    D.Add("evaluation order",
          "var g : Integer;\n"
          "function Bump : Integer; begin g := g + 10; Result := g; end;\n"
          "function F : String;\n"
          "var a : Variant;\n"
          "begin\n"
          "  g := 1;\n"
          "  ValidateLog.LogException(IntToStr(g + Bump) + ',' + IntToStr(g));\n"
          "  a := VarArrayOf([0, 0, 0]);\n"
          "  g := 1;\n"
          "  a[g - 10] := Bump;\n"
          "  ValidateLog.LogException(IntToStr(a[1]) + ',' + IntToStr(Max(g, Bump - 30)));\n"
          "  Result := IntToStr(g);\n"
          "end;",
          "F");
    // Calls is part of the outcome, so whether IsBlank and IsInteger run at all is compared, not
    // only the value; here a is False and b is empty.
    D.Add("short circuits on Variants",
          "function F(a, b : Variant) : String;\n"
          "begin\n"
          "  Result := VarToStr(a and UtilsLibrary.IsBlank(b)) + ',' + VarToStr(a or "
          "UtilsLibrary.IsInteger(b));\n"
          "  if (a = True) and (b = '') then Result := Result + ',both';\n"
          "end;",
          "F", {Variant(false), Variant("")});
    // The same expressions with True, an integer and Null on the left and b a single space.
    for (const Variant& A : {Variant(true), Variant(6), Variant::Null()})
        D.Add("short circuits " + A.DebugText(),
              "function F(a, b : Variant) : String;\n"
              "begin\n"
              "  Result := VarToStr(a and UtilsLibrary.IsBlank(b)) + ',' + VarToStr(a or "
              "UtilsLibrary.IsInteger(b));\n"
              "end;",
              "F", {A, Variant(" ")});
    // Store is the writable indexed property of the host state; the second line writes one element
    // of the array under 'k'. IsDuplicate is always false, so the exit runs and 'not reached' must
    // never be logged.
    D.Add(
        "host properties, element writes, object chains",
        "begin\n"
        "  CurrentRecord.Store['k'] := VarArrayOf([1, 'two']);\n"
        "  CurrentRecord.Store['k'][1] := CurrentRecord.Postcode;\n"
        "  CurrentRecord.Log.LogException(CurrentRecord.Store['k'][1] + IntToStr(CurrentRecord._LineSize));\n"
        "  if not ValidateLog.IsDuplicate then exit;\n"
        "  ValidateLog.LogException('not reached');\n"
        "end;",
        {}, {}, [](TScriptHostState& H) {
            H.Fields["Postcode"] = "2000";
            H.Fields["RecordText"] = "abc";
        });
    // Names that are C++ keywords or differ only in case must still compile and resolve alike;
    // Class gets 1 + 2 + ... + 7 = 28 and returns 56.
    D.Add("keywords of C++ as names and names differing in case",
          "var int, new, template, operator, std, x_, x__y : Integer;\n"
          "function class(this : Integer) : Integer; begin CLASS := THIS * 2; end;\n"
          "function F : Integer;\n"
          "begin\n"
          "  INT := 1; New := 2; Template := 3; operator := 4; STD := 5; X_ := 6; x__Y := 7;\n"
          "  Result := Class(int + new + template + OPERATOR + std + x_ + X__y);\n"
          "end;",
          "F");
    // i wraps from 2147483647 to -2147483648, as in the operator table; the final i := s converts
    // '12'.
    D.Add("integer variables wrap and convert",
          "function F(s : String) : String;\n"
          "var i : Integer; b : Boolean; d : Double; l : Int64;\n"
          "begin\n"
          "  i := 2147483647; i := i + 1; l := i; l := l * 2; d := i; b := 'true';\n"
          "  Result := IntToStr(i) + ' ' + IntToStr(l) + ' ' + FloatToStr(d) + ' ' + VarToStr(b);\n"
          "  i := s;\n"
          "end;",
          "F", {Variant("12")});
    // '1x' is no integer, so assigning it to the Integer Result must raise the same way in both
    // forms.
    D.Add("integer variables reject text", "function F(s : String) : Integer; begin Result := s; end;", "F",
          {Variant("1x")});
    // A field read passed as a view in place: another read after it in the same call overwrites the host's
    // read buffer, so only a read followed by constants may be viewed.
    D.Add("field views",
          "function F(v : Variant) : String;\n"
          "begin\n"
          "  Result := VarToStr(UtilsLibrary.IsValueInLookup(CurrentRecord.Postcode, 'lookupA', 'Code'));\n"
          "  Result := Result + VarToStr(UtilsLibrary.IsValueInLookup(CurrentRecord.Postcode, "
          "CurrentRecord.HospitalType, v));\n"
          "  Result := Result + VarToStr(UtilsLibrary.IsValueInLookup(CurrentRecord.Postcode, v, "
          "CurrentRecord.HospitalType));\n"
          "  Result := Result + VarToStr(UtilsLibrary.IsInteger(CurrentRecord.HospitalType));\n"
          "  Result := Result + VarToStr(CurrentRecord.Postcode = 'OK') + VarToStr(CurrentRecord.Postcode < "
          "'O');\n"
          "  Result := Result + VarToStr(CurrentRecord.Postcode <= 'OK') + "
          "VarToStr(CurrentRecord.HospitalType >= "
          "'70');\n"
          "end;",
          "F", {Variant("Code")}, [](TScriptHostState& H) {
              // IsValueInLookup puts each argument pair in Calls, so a view overwritten by a later
              // read would show in the outcome.
              H.Fields["Postcode"] = "OK";
              H.Fields["HospitalType"] = "7";
          });
    // Trim and Copy of a field read cut from the read in place, at the ends of the text and out of range.
    const char* Parts =
        "function F : String;\n"
        "begin\n"
        "  Result := Trim(CurrentRecord.Postcode) + '|' + TrimLeft(CurrentRecord.Postcode) + '|' +\n"
        "    TrimRight(CurrentRecord.Postcode) + '|' + Copy(CurrentRecord.Postcode, 0, 2) + '|' +\n"
        "    Copy(CurrentRecord.Postcode, 2, 100) + '|' + Copy(CurrentRecord.Postcode, 6, 1) + '|' +\n"
        "    Copy(CurrentRecord.Postcode, 1, 0) + '|' + Copy(Trim(CurrentRecord.Postcode), 2, 2) + '|';\n"
        "  Result := Result + VarToStr(Trim(CurrentRecord.Postcode) = 'A B') +\n"
        "    VarToStr(Copy(TrimLeft(CurrentRecord.Postcode), 1, 1) < 'B') +\n"
        "    VarToStr(UtilsLibrary.IsInteger(Trim(CurrentRecord.HospitalType))) +\n"
        "    VarToStr(UtilsLibrary.IsBlank(Copy(CurrentRecord.HospitalType, 3, 2)));\n"
        "end;";
    // Padding with a tab, control and high bytes, an empty text, digits and an unpadded text, each
    // used for both fields.
    for (const char* Text : {" A B\t", "", "\x01x\x80 ", "  12  ", "A B"})
        D.Add(std::string("field parts '") + Text + "'", Parts, "F", {}, [Text](TScriptHostState& H) {
            H.Fields["Postcode"] = Text;
            H.Fields["HospitalType"] = Text;
        });
    // Typed paths: host results as bool and integer, Boolean and Integer variables mixing with Variants,
    // the 32-bit wrap and conversions at their limits.
    const char* Typed =
        "function F(v : Variant; s : String) : String;\n"
        "var i, j : Integer; b, c : Boolean; t : String;\n"
        "begin\n"
        "  i := UtilsLibrary.CalcRecordCount('x');\n"
        "  j := i * 10737419; Result := IntToStr(j) + ';';\n"
        "  j := (-2147483647 - 1) - i + CurrentRecord._LineSize; Result := Result + IntToStr(j) + ';';\n"
        "  j := j - 2147483647; Result := Result + IntToStr(j) + ';';\n"
        "  b := UtilsLibrary.IsBlank(s) or (v = 1);\n"
        "  c := not b and (Trim(s) <> CurrentRecord.Postcode);\n"
        "  if b <> c then Result := Result + 'ne;';\n"
        "  try i := v; Result := Result + IntToStr(i) + ';'; except Result := Result + 'xi;'; end;\n"
        "  try b := v; Result := Result + VarToStr(b) + ';'; except Result := Result + 'xb;'; end;\n"
        "  try j := s; Result := Result + IntToStr(j + 1) + ';'; except Result := Result + 'xs;'; end;\n"
        "  t := i; Result := Result + t + ';';\n"
        "  try if v and b then Result := Result + 'and;'; except Result := Result + 'xa;'; end;\n"
        "  try if VarIsNull(v) or (i > v) then Result := Result + 'gt;'; except Result := Result + 'xg;'; "
        "end;\n"
        "  try Result := Result + VarToStr(j = s) + ';'; except Result := Result + 'xe;'; end;\n"
        "  Result := Result + VarToStr(c = b) + VarToStr(not UtilsLibrary.IsInteger(s)) + VarToStr(t < s);\n"
        "  if not VarIsEmpty(v) and UtilsLibrary.IsInteger(t) then Inc(i, 2147483647);\n"
        "  Result := Result + ';' + IntToStr(i) + VarToStr(CurrentRecord._LineSize = i);\n"
        "end;";
    // Ten values by seven texts give 70 runs; the first step is 200 * 10737419 = 2147483800 with
    // CalcRecordCount's 200, which wraps by 2^32 to -2147483496.
    for (const Variant& V :
         {Variant(1), Variant("12"), Variant(2.5), Variant(3.5), Variant(true), Variant::Null(), Variant("x"),
          Variant(static_cast<long long>(4294967297LL)), Variant(-2147483647 - 1), Variant()})
        for (const char* S : {" 12", "2147483647", "2147483648", "", "$1F", "1e3", "-0"})
            D.Add("typed " + V.DebugText() + " '" + S + "'", Typed, "F", {V, Variant(S)},
                  [](TScriptHostState& H) {
                      H.Fields["RecordText"] = "12345";
                      H.Fields["Postcode"] = "12";
                  });
    const char* Held = "function F(v : Variant) : String;\n"
                       "var i : Integer; b : Boolean;\n"
                       "begin\n"
                       "  for i := 2147483646 to 2147483647 do Result := Result + IntToStr(i) + ',';\n"
                       "  Inc(i); Result := Result + IntToStr(i) + ';';\n"
                       "  Dec(i, v); b := i < 0; Result := Result + IntToStr(i) + VarToStr(b) + ';';\n"
                       "  b := v; i := b; Result := Result + IntToStr(i - 1);\n"
                       "end;";
    // The for loop ends at the top Integer, so the Inc after it wraps; v then feeds Dec and the
    // path from Boolean to Integer.
    for (const Variant& V : {Variant(1), Variant("7"), Variant::Null(), Variant(2.5), Variant("x")})
        D.Add("held as scalars " + V.DebugText(), Held, "F", {V});
    // Recursion with no end must stop with the same error in both forms; the build passes
    // -Wno-infinite-recursion for this function.
    D.Add("recursion is bounded", "function F(n : Integer) : Integer; begin Result := F(n + 1); end;", "F",
          {Variant(1)});
    // Exit(5) leaves at once, so Result is 5 and never 6.
    D.Add("exit with a value", "function F : Integer; begin Exit(5); Result := 6; end;", "F");
    D.Add("procedure",
          "procedure P(s : String); begin ValidateLog.LogException(s); exit; end; begin P('x'); end;");
    // One case arm per hostile text: run i returns text i through PascalLiteral, the interpreter
    // and the C++ literal the emitter writes.
    std::string Hostile = "function F(i : Integer) : String; begin case i of\n";
    std::vector<std::string> Texts = HostileTexts();
    for (std::size_t i = 0; i < Texts.size(); ++i)
        Hostile += "  " + std::to_string(i) + ": Result := " + PascalLiteral(Variant(Texts[i])) + ";\n";
    Hostile += "end; end;";
    for (std::size_t i = 0; i < Texts.size(); ++i)
        D.Add("hostile literal " + std::to_string(i), Hostile, "F", {Variant(static_cast<int>(i))});
}

std::string RunInterpreted(TScriptHost& Host, const TRun& Run) {
    // TScriptHost is a TScriptHostState; only that part is reset, keeping the engine and its
    // program, so nothing of the last run reaches Describe.
    static_cast<TScriptHostState&>(Host) = TScriptHostState();
    if (Run.Setup)
        Run.Setup(Host);
    return Outcome(Host, [&]() -> std::string {
        if (Run.Function.empty()) {
            Host.Engine.RunMain();
            return "main";
        }
        return Host.Engine.CallFunction(Run.Function, Run.Args).DebugText();
    });
}

std::string RunCompiled(TRunCompiled Entry, const TRun& Run) {
    TScriptHostState State;
    if (Run.Setup)
        Run.Setup(State);
    // The compiled dispatch compares lower-case names; a main run answers "main" just as the
    // interpreted side does.
    std::string Lower = ScriptLowerName(Run.Function);
    return Outcome(State, [&]() -> std::string {
        Variant Result;
        Entry(Run.Script, &State, Lower.c_str(), Run.Args.data(), &Result);
        return Run.Function.empty() ? "main" : Result.DebugText();
    });
}

// A temporary folder removed at the end.
struct TTempFolder {
    std::filesystem::path Path;
    TTempFolder() {
        // mkdtemp replaces XXXXXX in place, in a buffer std::string::data lets it write; on
        // failure Path stays empty, which the test asserts.
        std::string Pattern = (std::filesystem::temp_directory_path() / "valdrix-emit-XXXXXX").string();
        if (mkdtemp(Pattern.data()))
            Path = Pattern;
    }
    ~TTempFolder() {
        // The error_code overload keeps a failed removal from throwing in a destructor.
        std::error_code Ignored;
        if (!Path.empty())
            std::filesystem::remove_all(Path, Ignored);
    }
};

} // namespace

TEST(ScriptEmitter, InterpretedAndCompiledScriptsAgree) {
    TDifferential D;
    AddCorpus(D);
    AddFeatures(D);
    std::vector<std::string> Texts = HostileTexts();

    TTempFolder Folder;
    ASSERT_FALSE(Folder.Path.empty());
    std::filesystem::path Source = Folder.Path / "unitCompiledScripts.cpp",
                          Library = Folder.Path / "compiled.so";
    // The temporary stream is flushed and closed at the end of this statement, before the compiler
    // reads the file.
    std::ofstream(Source) << D.Unit.Text(Texts);
    std::string RuntimeDir = std::filesystem::path(VALDRIX_RUNTIME_FILE).parent_path().string();
    std::string Log;
    // -fwrapv makes signed overflow wrap in the generated code, and -Werror fails the build on any
    // warning except unused parameters and infinite recursion. --no-undefined turns a symbol
    // missing from the runtime file into a link error, and the rpath adds the runtime directory to
    // the loader's search.
    std::vector<std::string> Arguments{VALDRIX_TEST_CXX,
                                       "-std=c++20",
                                       "-O0",
                                       "-fPIC",
                                       "-shared",
                                       "-fwrapv",
                                       "-Wall",
                                       "-Wextra",
                                       "-Werror",
                                       "-Wno-unused-parameter",
                                       "-Wno-infinite-recursion",
                                       "-I" VALDRIX_SOURCE_DIR "/src",
                                       "-I" VALDRIX_TEST_DIR,
                                       Source.string(),
                                       "-o",
                                       Library.string(),
                                       VALDRIX_RUNTIME_FILE,
                                       "-Wl,--no-undefined",
                                       "-Wl,-rpath," + RuntimeDir};
    // A sanitized build instruments the translated scripts too.
    std::istringstream Sanitize(VALDRIX_TEST_CXX_SANITIZE);
    // The sanitizer flags are split at whitespace and appended after the rest.
    for (std::string Flag; Sanitize >> Flag;)
        Arguments.push_back(Flag);
    ASSERT_TRUE(RunCompiler(Arguments, Folder.Path / "compiler.txt", Log)) << Log;

    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // library's symbols out of the global namespace.
    void* Handle = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Handle, nullptr) << dlerror();
    auto Entry = reinterpret_cast<TRunCompiled>(dlsym(Handle, "RunCompiled"));
    // For an array symbol dlsym gives the address of its first element, so it serves as the array
    // itself.
    auto Literals = static_cast<const char* const*>(dlsym(Handle, "HostileLiterals"));
    auto Sizes = static_cast<const unsigned long*>(dlsym(Handle, "HostileSizes"));
    ASSERT_TRUE(Entry && Literals && Sizes);

    // Every hostile text comes back byte for byte from its escaped literal.
    for (std::size_t i = 0; i < Texts.size(); ++i)
        EXPECT_EQ(std::string(Literals[i], Sizes[i]), Texts[i]) << "literal " << i;

    int Raised = 0;
    // Each run goes through both forms: interpreted on its script's shared host, compiled on a
    // fresh state.
    for (const TRun& Run : D.Runs) {
        std::string Interpreted = RunInterpreted(*D.Hosts[static_cast<std::size_t>(Run.Script)], Run);
        std::string Compiled = RunCompiled(Entry, Run);
        EXPECT_EQ(Compiled, Interpreted) << Run.Label;
        // A leading '!' marks a raised exception.
        Raised += Interpreted[0] == '!';
    }
    EXPECT_GT(Raised, 20); // the table reaches the error paths, not only the results
    dlclose(Handle);
}

TEST(ScriptEmitter, EscapesEveryByteOutsidePrintableAscii) {
    // Quotes, backslashes and '?' are escaped, the last against trigraphs.
    EXPECT_EQ(CppStringLiteral("a\"b\\c?"), "\"a\\\"b\\\\c\\?\"");
    // Bytes outside printable ASCII become three-digit octal escapes, so a following digit cannot
    // extend them: NUL then '1' is \0001, line feed \012, 0xE9 \351, 0x7F \177.
    EXPECT_EQ(CppStringLiteral(std::string("\0"
                                           "1\n\xE9\x7F ~",
                                           7)),
              "\"\\0001\\012\\351\\177 ~\"");
    for (const std::string& Text : HostileTexts()) {
        std::string Literal = CppStringLiteral(Text);
        // Between the enclosing quotes every character must be printable; a backslash and the
        // character after it go together, so any unescaped quote fails.
        for (std::size_t i = 1; i + 1 < Literal.size(); ++i) {
            auto C = static_cast<unsigned char>(Literal[i]);
            ASSERT_TRUE(C >= 0x20 && C <= 0x7E) << Literal;
            if (C == '\\')
                ++i; // an escape: the next character is part of it
            else
                ASSERT_NE(C, '"') << Literal;
        }
    }
}

TEST(ScriptEmitter, IdentifiersArePrefixedNumberedAndFoldCase) {
    // The prefix, kind letter, number and an underscore come before the lower-case name; runs of
    // underscores are collapsed and ones at the ends dropped, so __x__Y_ gives x_y.
    EXPECT_EQ(CppScriptIdentifier("R12_", 'L', 3, "intEpisode"), "R12_L3_intepisode");
    EXPECT_EQ(CppScriptIdentifier("", 'G', 0, "class"), "G0_class");
    EXPECT_EQ(CppScriptIdentifier("S_", 'F', 1, "__x__Y_"), "S_F1_x_y");
    TScriptHost H;
    H.Engine.SetSource(
        "var Total : Integer; function Run : Integer; begin TOTAL := 1; Result := total; end;");
    TScriptEmitter E(H.Engine, "P");
    // Script names resolve in any case, and an unknown name gives an empty string.
    EXPECT_EQ(E.FunctionName("RUN"), "PF0_run");
    EXPECT_EQ(E.FunctionName("Missing"), "");
    // A global is initialised where it is declared and assigned in function bodies under the same
    // prefixed name.
    EXPECT_NE(E.MemberDeclarations().find("Variant PG0_total = "), std::string::npos);
    EXPECT_NE(E.FunctionDefinitions("TRule1").find("    PG0_total = "), std::string::npos);
    // A prefix starting with a digit or holding a double underscore is refused.
    EXPECT_THROW(TScriptEmitter(H.Engine, "9x"), EScriptEmitError);
    EXPECT_THROW(TScriptEmitter(H.Engine, "a__b"), EScriptEmitError);
}

TEST(ScriptEmitter, WhatCompiledRulesCannotExpressIsAnErrorWithItsPosition) {
    TScriptHost H;
    // NoForm is registered on the host's registry here, and the emitter reports that it has no C++
    // form at the line and column of the call: two spaces and UtilsLibrary. fill 15 columns, so
    // NoForm starts at 16.
    H.Registry->DefineClass("TRuleUtilityFunctions").AddMethod("NoForm", 0, [](TScriptEngine&, void*, auto) {
        return Variant();
    });
    struct {
        const char* Source;
        const char* Message;
    } Cases[] = {
        {"ValidateLog.LogException('x');\n  UtilsLibrary.NoForm;",
         "Line 2, column 16: Method 'NoForm' has no C++ form"},
        {"var v : TValidateLog;\nv := ValidateLog;",
         "Line 1, column 5: Variables of host classes are not supported"},
        {"CurrentRecord.Postcode := 'x';", "Cannot assign"}, // refused already by the resolver
    };
    for (const auto& C : Cases) {
        H.Engine.SetSource(C.Source);
        try {
            // Constructing the emitter is where the refusal must come; reaching the next line is a
            // failure.
            TScriptEmitter E(H.Engine, "R_");
            ADD_FAILURE() << C.Source;
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find(C.Message), std::string::npos) << E.Message();
        }
    }
}
