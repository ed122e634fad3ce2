// Script texts and their expected outcomes, shared by the engine tests and the tests of compiled scripts.
#pragma once

#include <string>
#include <vector>

//! A nested if with a dangling else and versioned lookups.
inline const char* const Rule17 =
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

//! Variant kind tests, leading var lines and a trimmed lookup value.
inline const char* const Rule176 =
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

//! A rule shape run on a record whose HospitalType varies: the codes it logs.
struct TVerbatimCase {
    // Rule text run as the engine's main block. In the first case _LineSize is the length of the
    // RecordText field and _SpecifiedLineSize is always 10, so FiH01 is logged when RecordText is
    // not ten characters long.
    const char* Source;                //!< the rule text
    // The HospitalType value set before the run. With "X": IsBlank("X") is false and
    // IsInteger("X") is false, so the sixth case enters the inner block, HospitalType = '1' is
    // false and EE010 is logged, not EW010.
    const char* HospitalType;          //!< the field value
    // Codes in the order the rule logged them. In the third case EE059.0 is logged, then exit
    // stops the rule before the HospitalType '3' test can reach EE059.1, so the list holds a
    // single code.
    std::vector<std::string> Expected; //!< codes logged
};

//! Bare statement lists, "end Else", exit, leading var lines each with its own "var", a final statement
//! without its semicolon, comments after a statement.
inline const TVerbatimCase VerbatimCases[] = {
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

//! An expression and the DebugText of its value.
struct TExpressionCase {
    // A Pascal expression. In "not 1 = 2", not binds tighter than =, so bitwise not 1 gives -2 and
    // -2 = 2 is false. "5 and 3 or 8" is (5 and 3) or 8 = 1 or 8 = 9. 2147483647 + 1 wraps round
    // to -2147483648.
    const char* Expression; //!< Pascal expression
    // The value's type and then its value in parentheses. "-2 * 3 + 10 div 3 mod 2" is -6 + (3 mod
    // 2) = -5. The Copy line gives 'AB' (start 0 acts as 1) + 'B' + '' (start past the end) + ''
    // (negative count) = 'ABB'. Round(2.5) + Round(3.5) is 2 + 4 = 6.
    const char* Expected;   //!< DebugText of the value
};

//! Precedence, operators, literals and library routines.
inline const TExpressionCase ExpressionCases[] = {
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

//! A script that fails at run time: the exception's class and message and the failing position.
struct TRuntimeErrorCase {
    // Script text. Its lines are separated by newlines, and Line counts them from the first line.
    const char* Source;  //!< the script
    // Integer division by zero raises EDivByZero, while dividing 1 by the Double d, which was
    // never assigned and evaluates to zero, raises EZeroDivide instead.
    const char* Class;   //!< exception class name
    // The message text in full, including any quoted value, as in "'12a' is not a valid integer
    // value".
    const char* Message; //!< exception message
    // Line of the failing operation: in the first case "i := 10 div i;" is the third line.
    int Line;            //!< 1-based line
    // Column of the failing token, counting leading spaces. In "i := 10 div i;" div starts at
    // column 9; in "  i := StrToInt('12a');" StrToInt starts at column 8; in "v := v[1];" the
    // indexed v is at column 6; the Null concatenation reports column 1, where its statement
    // starts.
    int Col;             //!< 1-based column
};

//! Run-time failures of the run time's operations and routines.
inline const TRuntimeErrorCase RuntimeErrorCases[] = {
    {"var i : Integer;\ni := 0;\ni := 10 div i;", "EDivByZero", "Division by zero", 3, 9},
    {"var d : Double;\nd := 1 / d;", "EZeroDivide", "Floating point division by zero", 2, 8},
    {"var s : String;\ns := 'x' + Null;", "EVariantTypeCastError",
     "Could not convert variant of type (Null) into type (String)", 2, 1},
    {"var i : Integer;\n  i := StrToInt('12a');", "EConvertError", "'12a' is not a valid integer value", 2,
     8},
    {"var v : Variant;\nv := false;\nv := v[1];", "EVariantInvalidOpError", "Variant is not an array", 3, 6},
    {"var i : Integer;\ni := Round(Null);", "EVariantTypeCastError",
     "Could not convert variant of type (Null) into type (Double)", 2, 6},
    {"var v : Variant;\nv := VarArrayOf([1]);\nv := v[1];", "EVariantBadIndexError",
     "Variant or safe array index out of bounds", 3, 6},
};

//! Constants, globals, recursion, every loop, case, element assignment and try/except; Run gives one text.
inline const char* const StatementsProgram =
    "const Limit = 10;\n"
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
    "end;\n";
