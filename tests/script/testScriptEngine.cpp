#include "ScriptHostFixture.h"

#include <gtest/gtest.h>

using Codes = std::vector<std::string>;

namespace {

const char* Rule17 =
    "If Not UtilsLibrary.IsBlank(CurrentRecord.AdditionalDiagnosis) then begin\n"
    " If NOT UtilsLibrary.IsValueInLookup(Copy(CurrentRecord.AdditionalDiagnosis,2,5),\n"
    "         'lookupPrincipalDiagnosis_' + UtilsLibrary.GetValueFromLookup('Diagnosis',\n"
    "       'lookupCodeVersion', 'Code', 'Version'),'Code')  then begin\n"
    "\n"
    "     If NOT UtilsLibrary.IsValueInLookup(Copy(CurrentRecord.AdditionalDiagnosis,2,5),\n"
    "         'lookupPrincipalDiagnosis_' + UtilsLibrary.GetValueFromLookup('Previous_Diagnosis',\n"
    "       'lookupCodeVersion', 'Code', 'Version'), 'Code') then \n"
    "            ValidateLog.LogException('EE037')\n"
    "        else\n"
    "            ValidateLog.LogException('EW037.1');\n"
    "     end\n"
    "else if (Trim(CurrentRecord.AdditionalDiagnosis)=Trim(CurrentRecord.PrincipalDiagnosis)) then\n"
    "           ValidateLog.LogException('EW037')\n"
    "end;";

const char* Rule176 =
    "var varModeOfSep : Variant;\n"
    "var HyphenIndex : Integer;\n"
    "var MRN : String;\n"
    "Begin\n"
    "  HyphenIndex :=ansipos('-',CurrentRecord.ANSNAPID);\n"
    "  MRN :=trim(copy(CurrentRecord.ANSNAPID,1,HyphenIndex-1));\n"
    "  varModeOfSep := UtilsLibrary.GetTrimedValueFromDataset('Episode Record', "
    "'MedicalRecordNumber,SeparationDate', MRN+','+CurrentRecord.SeparationDate, 'ModeOfSeparation');  \n"
    "  If varModeOfSep=false then\n"
    "    ValidateLog.LogException('Vdx9') {Prerequisite Field Failed}\n"
    "  Else If VarIsNull(varModeOfSep) Then\n"
    "    ValidateLog.LogException('Vdx9') {Prerequisite Field Failed}\n"
    "  Else\n"
    "  begin\n"
    "  If NOT UtilsLibrary.IsValueInLookup(CurrentRecord.DischargeFIM,'lookupFIMItem','Code') then\n"
    "       If (CurrentRecord.EpisodeType = 'O') and (NOT "
    "UtilsLibrary.IsValueInList(trim(varModeOfSep),'8,08')) "
    "then\n"
    "          ValidateLog.LogException('AE013');\n"
    "  end;\n"
    "\n"
    "  If (NOT UtilsLibrary.IsBlank(CurrentRecord.DischargeFIM)) and (CurrentRecord.EpisodeType = 'S') then  "
    "\n"
    "     ValidateLog.LogException('AW013');\n"
    "\n"
    "End;";

} // namespace

TEST(ScriptCorpus, Rule17NestedIfsAndDanglingElse) {
    TScriptHost H;
    H.Lookups["Diagnosis"] = Variant("11");
    H.Lookups["Previous_Diagnosis"] = Variant("10");
    struct {
        const char* Additional;
        const char* Principal;
        Codes Expected;
    } Cases[] = {
        {"      ", "X", {}},         // blank: nothing
        {"XBAD00", "X", {"EE037"}},  // in neither version
        {"XOK", "XOK", {"EW037"}},   // found in the current version, equal to the principal
        {"XOK", " XOK ", {"EW037"}}, // compared trimmed
        {"XOK", "Y", {}},            // found, different
    };
    for (const auto& C : Cases) {
        H.Fields["AdditionalDiagnosis"] = C.Additional;
        H.Fields["PrincipalDiagnosis"] = C.Principal;
        EXPECT_EQ(H.Run(Rule17), C.Expected) << C.Additional;
    }
    H.Fields["AdditionalDiagnosis"] = "XBAD00";
    H.Lookups.erase("Diagnosis"); // a null version makes the table name fail to convert
    try {
        H.Run(Rule17);
        FAIL();
    } catch (const EVariantTypeCastError& E) {
        EXPECT_STREQ(E.what(), "Could not convert variant of type (Null) into type (String)");
    }
}

TEST(ScriptCorpus, Rule176VariantKindTestsAndVarLines) {
    TScriptHost H;
    H.Fields["ANSNAPID"] = " M1 -7";
    H.Fields["SeparationDate"] = "01012020";
    H.Fields["DischargeFIM"] = "BAD";
    H.Fields["EpisodeType"] = "O";
    H.Lookups["M1,01012020"] = Variant("5 ");
    EXPECT_EQ(H.Run(Rule176), Codes{"AE013"});
    EXPECT_EQ(H.Calls.front(), "GetTrimedValueFromDataset(M1,01012020)");
    H.Lookups["M1,01012020"] = Variant("0"); // '0' is a text, not False
    EXPECT_EQ(H.Run(Rule176), Codes{"AE013"});
    H.Lookups["M1,01012020"] = Variant(" 8");
    EXPECT_EQ(H.Run(Rule176), Codes{});
    H.Lookups.erase("M1,01012020"); // not found: False
    EXPECT_EQ(H.Run(Rule176), Codes{"Vdx9"});
    H.Lookups["M1,01012020"] = Variant::Null();
    H.Fields["EpisodeType"] = "S";
    EXPECT_EQ(H.Run(Rule176), (Codes{"Vdx9", "AW013"}));
}

TEST(ScriptCorpus, VerbatimShapesRun) {
    // Bare statement lists, "end Else", exit, leading var lines each with its own "var", a final statement
    // without its semicolon, comments after a statement.
    struct {
        const char* Source;
        const char* HospitalType;
        Codes Expected;
    } Cases[] = {
        {"If CurrentRecord._LineSize <> CurrentRecord._SpecifiedLineSize Then\n"
         "   ValidateLog.LogException('FiH01');",
         "1",
         {"FiH01"}},
        {"If UtilsLibrary.IsBlank(CurrentRecord.Postcode) then begin\n"
         "  If (UtilsLibrary.IsBlank(CurrentRecord.HospitalType)) OR\n"
         "     (UtilsLibrary.IsInteger(CurrentRecord.HospitalType) = false) then\n"
         "    ValidateLog.LogException('EE044')\n"
         "end Else\n"
         "  If NOT UtilsLibrary.IsInteger(CurrentRecord.Postcode) then\n"
         "        ValidateLog.LogException('EE044');",
         "A",
         {"EE044"}},
        {"If Not UtilsLibrary.IsInteger(CurrentRecord.Postcode) then begin\n"
         "    ValidateLog.LogException('EE059.0');\n"
         "    exit;\n"
         "end;\n"
         "If ((CurrentRecord.HospitalType = '3') OR (CurrentRecord.HospitalType = '4')) then\n"
         "    If (StrToInt(CurrentRecord.Postcode) <> 0) then\n"
         "       ValidateLog.LogException('EE059.1');",
         "3",
         {"EE059.0"}},
        {"var intEpisode : Integer;\n"
         "            var intNonunpt : Integer;\n"
         "          Begin\n"
         "            intEpisode :=UtilsLibrary.CalcRecordCount('Episode Record');\n"
         "            intNonunpt :=UtilsLibrary.GetCountFromDataset('Episode "
         "Record','HospitalType,UnplannedTheatre','2,2');\n"
         "            If (intEpisode>100) and (intNonunpt=intEpisode) then\n"
         "            ValidateLog.LogException('EW209');  \n"
         "            End;",
         "1",
         {"EW209"}},
        {"          var intEpisode : Integer;\n"
         "          var intNonunpt : Integer;\n"
         "          Begin\n"
         "            intEpisode :=UtilsLibrary.CalcRecordCount('Episode Record');\n"
         "            intNonunpt :=UtilsLibrary.GetCountFromDataset('Episode "
         "Record','HospitalType,UnplannedTheatre','2,1');\n"
         "            If intNonunpt>(intEpisode*0.05) then\n"
         "            ValidateLog.LogException('EW202');\n"
         "            End;",
         "1",
         {"EW202"}},
        {"If NOT UtilsLibrary.IsBlank(CurrentRecord.HospitalType) then\n"
         "  If NOT UtilsLibrary.IsInteger(CurrentRecord.HospitalType) then\n"
         "  begin\n"
         "     if CurrentRecord.HospitalType = '1' then\n"
         "        ValidateLog.LogException('EW010')\n"
         "     else\n"
         "        ValidateLog.LogException('EE010');\n"
         "  End;",
         "X",
         {"EE010"}},
        {"If NOT UtilsLibrary.IsValueInLookup(CurrentRecord.HospitalType,'lookupFIMItem','Code') then\n"
         "       If CurrentRecord.EpisodeType = 'O' then\n"
         "       ValidateLog.LogException('AE012');\n"
         "\n"
         "If (NOT UtilsLibrary.IsBlank(CurrentRecord.HospitalType)) and (CurrentRecord.EpisodeType = 'S') "
         "then\n"
         "   ValidateLog.LogException('AW012');",
         "X",
         {"AW012"}},
        {"If Not UtilsLibrary.IsBlank(CurrentRecord.HospitalType) then\n"
         "  If Not UtilsLibrary.IsValueInLookupAndCheckDateRangeActive(\n"
         "             CurrentRecord.HospitalType,\n"
         "             'lookupMBSItem', 'Code',\n"
         "             CurrentRecord.SeparationDate, CurrentRecord.SeparationDate, 'DDMMCCYY',\n"
         "             dctInRange) then\n"
         "begin\n"
         "  ValidateLog.LogException('EE040');\n"
         "end;",
         "X",
         {"EE040"}},
        {"If NOT UtilsLibrary.IsBlank(CurrentRecord.HospitalType) then\n"
         "   ValidateLog.LogException('AE018') // no semicolon at the end\n",
         "X",
         {"AE018"}},
        {"Begin\n  ValidateLog.LogException('A');\n  ;\nEnd.", "X", {"A"}},
        {"if not ValidateLog.IsDuplicate then ValidateLog.LogException('D');", "X", {"D"}},
    };
    for (const auto& C : Cases) {
        TScriptHost H;
        H.Fields["RecordText"] = "12345";
        H.Fields["Postcode"] = "  ";
        H.Fields["HospitalType"] = C.HospitalType;
        H.Fields["EpisodeType"] = "S";
        H.Fields["SeparationDate"] = "01012020";
        EXPECT_EQ(H.Run(C.Source), C.Expected) << C.Source;
    }
}

TEST(ScriptEngine, IdentificationRuleFunction) {
    TScriptEngine E;
    E.SetSource("function IdRule(strRecord : string) : Boolean;\n"
                "begin\n  Result := (Copy(strRecord, 1, 2) = 'EP') and (Length(strRecord) > 3);\nend;");
    int Index = E.FindFunction("idrule");
    ASSERT_GE(Index, 0);
    Variant Line("EP123");
    EXPECT_TRUE(E.CallFunction(Index, std::span<const Variant>(&Line, 1)).BooleanValue());
    Variant Other("FH123");
    Variant R = E.CallFunction("IdRule", std::span<const Variant>(&Other, 1));
    EXPECT_TRUE(R.IsBoolean());
    EXPECT_FALSE(R.BooleanValue());
    // A text without IdRule compiles, but the call fails with a run-time error.
    E.SetSource("var x : Integer;");
    std::string Seen;
    E.OnRuntimeError = [&](const std::string& Class, const std::string& Message, int, int) {
        Seen = Class + ":" + Message;
    };
    EXPECT_THROW(E.CallFunction("IdRule", std::span<const Variant>(&Line, 1)), EScriptError);
    EXPECT_EQ(Seen, "EScriptError:Function 'IdRule' not found");
}

TEST(ScriptEngine, AcceptanceRuleWithIndexedPropertiesAndArrays) {
    struct TCounts {
        int Total = 200;
        int ByAction[8] = {150, 0, 30, 0, 0, 0, 20, 0};
    } Counts;
    TScriptEngine E;
    TScriptClass& Record = E.DefineClass("TRecordResults");
    TScriptClass& Results = E.DefineClass("TResults");
    auto Sum = [](TCounts* C, const Variant& Actions) {
        int Total = 0;
        for (int i = Actions.ArrayLowBound(); i <= Actions.ArrayHighBound(); ++i)
            Total += C->ByAction[Actions.ArrayItem(i).AsInteger()];
        return Total;
    };
    Results.AddProperty("RecordsByActions", 1, VariantKind::Integer,
                        [&](TScriptEngine&, void* Self, std::span<Variant> I) {
                            return Variant(Sum(static_cast<TCounts*>(Self), I[0]));
                        });
    Results.AddProperty("PCRecordsByActions", 1, VariantKind::Double,
                        [&](TScriptEngine&, void* Self, std::span<Variant> I) {
                            auto* C = static_cast<TCounts*>(Self);
                            return Variant(Sum(C, I[0]) * 100.0 / C->Total);
                        });
    Record.AddProperty("TotalRecords", 0, VariantKind::Integer,
                       [](TScriptEngine&, void* Self, std::span<Variant>) {
                           return Variant(static_cast<TCounts*>(Self)->Total);
                       });
    Results.AddObjectProperty(
        "ResultsByRecord", 1, &Record,
        [](TScriptEngine&, void* Self, std::span<Variant>) { return Variant::Object(Self, nullptr); });
    for (int i = 1; i <= 7; ++i) {
        static const char* Names[] = {"",           "vaNoAction",   "vaReject",
                                      "vaIdentify", "vaInternal",   "vaRejectByAssociation",
                                      "vaCritical", "vaNonCritical"};
        E.AddConstant(Names[i], Variant(i));
    }
    E.AddObject("Results", &Results, &Counts);
    E.SetSource("Function AcceptanceRule : Boolean;\n"
                "VAR fltPC : Double;\n"
                "Begin\n"
                "fltPC := Results.PCRecordsByActions[[vaReject, vaCritical]];\n"
                "AcceptanceRule := fltPC < 30;\n"
                "End;");
    EXPECT_TRUE(E.CallFunction("AcceptanceRule").BooleanValue());
    E.SetSource("Function AcceptanceRule : String;\n"
                "Begin\n"
                "Result := IntToStr(Results.RecordsByActions([vaReject, vaReject])) + ' of ' +\n"
                "  IntToStr(Results.ResultsByRecord['Episode Record'].TotalRecords);\n"
                "End;");
    EXPECT_EQ(E.CallFunction("AcceptanceRule").AsString(), "60 of 200");
}

TEST(ScriptEngine, CompileErrorMessagesAndPositions) {
    struct {
        const char* Source;
        const char* Message;
        int Line;
        int Col;
    } Cases[] = {
        {"If CurrentRecord.NoSuchField = '1' then\n  ValidateLog.LogException('X');",
         "Unknown member identifier: 'NoSuchField'", 1, 18},
        {"\n  ValidateLog.LogExceptio('X');", "Unknown member method: 'LogExceptio'", 2, 15},
        {"ValidateLog.LogException('X', 'Y');", "Too many parameters for method 'LogException'", 1, 13},
        {"If UtilsLibrary.IsBlank() then exit;", "Not enough parameters for method 'IsBlank'", 1, 17},
        {"x := Copy('a', 1, 2, 3);", "Undeclared identifier: 'x'", 1, 1},
        {"if Copy('a', 1, 2, 3) = '' then exit;", "Too many parameters for method 'Copy'", 1, 4},
        {"If (a = '1' then", "Syntax error", 1, 13},
        {"If a = '1' then exit;", "Undeclared identifier: 'a'", 1, 4},
        {"If ('a' = '1' then", "Syntax error", 1, 15},
        {"begin\n  ValidateLog.LogException('X')\n  ValidateLog.LogException('Y');\nend;", "Syntax error", 3,
         3},
        {"If true then 'unterminated", "Syntax error", 1, 14},
        {"{ never closed", "Syntax error", 1, 1},
        {"var i : Integer;\nbreak;", "BREAK or CONTINUE outside of loop", 2, 1},
        {"var i : TNoSuchType;", "Unknown type: 'TNoSuchType'", 1, 5},
        {"CurrentRecord.Postcode := '1';", "Cannot assign to a read-only property", 1, 15},
        {"begin end; end;", "Syntax error", 1, 12},
    };
    for (const auto& C : Cases) {
        TScriptHost H;
        std::string Message;
        int Line = -1, Col = -1;
        H.Engine.OnCompileError = [&](const std::string& M, int L, int Co, bool& Raise) {
            Message = M;
            Line = L;
            Col = Co;
            Raise = false;
        };
        H.Engine.SetSource(C.Source);
        EXPECT_FALSE(H.Engine.Compile()) << C.Source;
        EXPECT_EQ(Message, C.Message) << C.Source;
        EXPECT_EQ(Line, C.Line) << C.Source;
        EXPECT_EQ(Col, C.Col) << C.Source;
    }
}

TEST(ScriptEngine, FailedCompileIsRememberedUntilTheTextChanges) {
    TScriptHost H;
    int Reports = 0;
    H.Engine.OnCompileError = [&](const std::string&, int, int, bool&) { ++Reports; };
    H.Engine.SetSource("If then");
    EXPECT_THROW(H.Engine.RunMain(), EScriptCompileError);
    EXPECT_THROW(H.Engine.RunMain(), EScriptCompileError);
    EXPECT_EQ(Reports, 2); // reported at every run, from the remembered failure
    EXPECT_EQ(H.Engine.Program(), nullptr);
    H.Engine.SetSource("ValidateLog.LogException('OK')");
    H.Engine.RunMain();
    EXPECT_EQ(H.Logged, Codes{"OK"});
}

TEST(ScriptEngine, NamedObjectsRebindWithoutCompilingAgain) {
    TScriptHost First, Second;
    First.Engine.SetSource("ValidateLog.LogException(CurrentRecord.Postcode)");
    First.Fields["Postcode"] = "1111";
    Second.Fields["Postcode"] = "2222";
    First.Engine.RunMain();
    const TScriptProgram* Compiled = First.Engine.Program();
    First.Engine.AddObject("CurrentRecord", First.Registry->FindClass("TCurrentRecord"), &Second);
    First.Engine.AddObject("ValidateLog", First.Registry->FindClass("TValidateLog"), &Second);
    First.Engine.RunMain();
    EXPECT_EQ(First.Engine.Program(), Compiled);
    EXPECT_EQ(First.Logged, Codes{"1111"});
    EXPECT_EQ(Second.Logged, Codes{"2222"});
}

TEST(ScriptEngine, RuntimeErrorEventGivesClassMessageAndPosition) {
    struct {
        const char* Source;
        const char* Class;
        const char* Message;
        int Line;
        int Col;
    } Cases[] = {
        {"var i : Integer;\ni := 0;\ni := 10 div i;", "EDivByZero", "Division by zero", 3, 9},
        {"var d : Double;\nd := 1 / d;", "EZeroDivide", "Floating point division by zero", 2, 8},
        {"var s : String;\ns := 'x' + Null;", "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (String)", 2, 1},
        {"var i : Integer;\n  i := StrToInt('12a');", "EConvertError", "'12a' is not a valid integer value",
         2, 8},
        {"var v : Variant;\nv := false;\nv := v[1];", "EVariantInvalidOpError", "Variant is not an array", 3,
         6},
        {"var i : Integer;\ni := Round(Null);", "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (Double)", 2, 6},
        {"var v : Variant;\nv := VarArrayOf([1]);\nv := v[1];", "EVariantBadIndexError",
         "Variant or safe array index out of bounds", 3, 6},
    };
    for (const auto& C : Cases) {
        TScriptEngine E;
        std::string Class, Message;
        int Line = 0, Col = 0;
        E.OnRuntimeError = [&](const std::string& Cl, const std::string& M, int L, int Co) {
            Class = Cl;
            Message = M;
            Line = L;
            Col = Co;
        };
        E.SetSource(C.Source);
        EXPECT_THROW(E.RunMain(), Exception) << C.Source;
        EXPECT_EQ(Class, C.Class) << C.Source;
        EXPECT_EQ(Message, C.Message) << C.Source;
        EXPECT_EQ(Line, C.Line) << C.Source;
        EXPECT_EQ(Col, C.Col) << C.Source;
    }
}

TEST(ScriptEngine, ShortCircuitAndPrecedence) {
    TScriptHost H;
    H.Fields["Postcode"] = "";
    // and/or stop at the first deciding Boolean, left to right.
    EXPECT_EQ(H.Run("if (1 = 2) and UtilsLibrary.IsBlank('') then ValidateLog.LogException('A');\n"
                    "if (1 = 1) or UtilsLibrary.IsInteger('') then ValidateLog.LogException('B');\n"
                    "if (1 = 1) and UtilsLibrary.IsBlank('x') then ValidateLog.LogException('C');"),
              Codes{"B"});
    EXPECT_EQ(H.Calls, Codes{"IsBlank"});
    // Pascal precedence: 'and' binds before '=', so the C reading is refused: two comparisons in a row.
    EXPECT_THROW(H.Run("if CurrentRecord.Postcode = '1' and CurrentRecord.Postcode = '2' then exit;"),
                 EScriptCompileError);
    // Without the second comparison it parses as Postcode = ('1' and Postcode), which fails on texts.
    H.Fields["Postcode"] = "x";
    EXPECT_THROW(H.Run("if CurrentRecord.Postcode = '1' and CurrentRecord.Postcode then exit;"),
                 EVariantTypeCastError);
    struct {
        const char* Expression;
        const char* Expected;
    } Cases[] = {
        {"1 + 2 * 3", "Integer(7)"},
        {"-2 * 3 + 10 div 3 mod 2", "Integer(-5)"},
        {"not 1 = 2", "Boolean(False)"}, // (not 1) = 2 → -2 = 2
        {"not (1 = 2)", "Boolean(True)"},
        {"not UtilsLibrary.IsBlank('x')", "Boolean(True)"},
        {"UtilsLibrary.IsBlank('') = 1", "Boolean(True)"},
        {"5 and 3 or 8", "Integer(9)"},
        {"2147483647 + 1", "Integer(-2147483648)"},
        {"7 / 2", "Double(3.5)"},
        {"'a' + 'b' + #65#$42", "String('abAB')"},
        {"'it''s'", "String('it's')"},
        {"3 in [1, 2, 3]", "Boolean(True)"},
        {"'abc'[2]", "String('b')"},
        {"Round(2.5) + Round(3.5)", "Int64(6)"},
        {"Copy('ABCDEF', 0, 2) + Copy('AB', 2, 10) + Copy('AB', 3, 1) + Copy('AB', 1, -1)", "String('ABB')"},
        {"Trim(#9' x '#13) + '|'", "String('x|')"},
        {"EncodeDate(2007, 7, 1) - EncodeDate(2007, 6, 30)", "Double(1)"},
        {"EncodeDate(2007, 6, 30) < EncodeDate(2007, 7, 1)", "Boolean(True)"},
    };
    for (const auto& C : Cases) {
        TScriptEngine E;
        TScriptHost Host;
        Host.Engine.SetSource(std::string("function F : Variant; begin Result := ") + C.Expression +
                              "; end;");
        EXPECT_EQ(Host.Engine.CallFunction("F").DebugText(), C.Expected) << C.Expression;
    }
}

TEST(ScriptEngine, StatementsLoopsAndFunctions) {
    TScriptEngine E;
    E.SetSource("const Limit = 10;\n"
                "var Total : Integer;\n"
                "function Fact(n : Integer) : Int64;\n"
                "begin\n  if n <= 1 then Exit(1);\n  Result := n * Fact(n - 1);\nend;\n"
                "function Run : String;\n"
                "var i, j : Integer; s : String; v : Variant;\n"
                "begin\n"
                "  for i := 1 to Limit do begin\n"
                "    if i mod 2 = 0 then continue;\n"
                "    if i > 7 then break;\n"
                "    Total := Total + i;\n"
                "  end;\n"
                "  for i := 3 downto 1 do s := s + IntToStr(i);\n"
                "  j := 0;\n"
                "  while j < 3 do Inc(j);\n"
                "  repeat Dec(j, 2) until j < 0;\n"
                "  case j of\n    0: s := s + 'zero';\n    -2..-1: s := s + 'neg';\n  else s := s + "
                "'other';\n  end;\n"
                "  v := VarArrayOf([1, VarArrayOf(['a', 'b'])]);\n"
                "  v[1][0] := 'z';\n"
                "  try\n    j := 1 div 0;\n  except\n    s := s + '!';\n  end;\n"
                "  Result := IntToStr(Total) + s + v[1][0] + IntToStr(Fact(20));\n"
                "end;\n");
    EXPECT_EQ(E.CallFunction("Run").AsString(), "16321neg!z2432902008176640000");
    // Globals keep their value between calls of functions and restart with each main run.
    EXPECT_EQ(E.CallFunction("Run").AsString().substr(0, 2), "32");
    E.RunMain();
    EXPECT_EQ(E.CallFunction("Run").AsString().substr(0, 2), "16");
}

TEST(ScriptEngine, RecursionIsBoundedAndDeepNestingIsAnError) {
    TScriptEngine E;
    E.OnRuntimeError = nullptr;
    E.SetSource("function F(n : Integer) : Integer; begin Result := F(n + 1); end;");
    EXPECT_THROW(E.CallFunction("F", std::vector<Variant>{Variant(1)}), EScriptError);
    std::string Deep(5000, '(');
    E.SetSource("var i : Integer; i := " + Deep + "1" + std::string(5000, ')') + ";");
    EXPECT_THROW(E.Compile(), EScriptCompileError);
}
