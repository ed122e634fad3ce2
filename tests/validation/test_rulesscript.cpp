// Tests of the script rules: the rule set read from an edit-rules table with the occurrences of repeated
// fields, the bindings scripts see, "Vdx8" for scripts that do not compile or fail, prerequisites, and the
// rebinding of a reused rule set to a new run's objects.
#include "RuleUtilityTestSupport.h"

#include "foundation/unitMemTable.h"
#include "foundation/unitXMLDataset.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataset.h"
#include "script/ScriptEngine.h"
#include "validation/unitRuleOccurrences.h"
#include "validation/unitRuleUtilityFunctions.h"
#include "validation/unitRulesCache.h"
#include "validation/unitRulesScript.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ruletest;

namespace {

const std::vector<std::string> cScriptLines = {
    "EL0001000120A01B02ZZZ0107201903072019", // 1
    "ML0001  10.5     2",                    // 2
    "EL0002  50.5C03      1508201915082019", // 3
    "EL0001xx    Q99A01A013102201901092019", // 4
    "Nhello K1L0001",                        // 5
    "EL3   000700A01A01A010107201901072019", // 6
};

//! One row of an edit-rules table.
struct TRow {
    // Each member fills the column of the same position in EditRules: Prerequisites goes to
    // PrerequisiteFields, and Major and Minor go to RunOrderMajor and RunOrderMinor. All are text,
    // so a run order such as "x" reaches the rule set as written.
    std::string TargetRecord;
    std::string Fields;
    std::string Script;
    std::string Prerequisites;
    std::string Major;
    std::string Minor;
};

// Builds in memory an edit-rules table with the six columns a rule set reads. Every column but
// Script is text of 500, so run orders are parsed from text when the rule set is built.
std::unique_ptr<TMemTable> EditRules(const std::vector<TRow>& Rows) {
    auto Table = DatasetUtils::CreateMemoryTable();
    for (const char* Name :
         {"TargetRecord", "Fields", "Script", "PrerequisiteFields", "RunOrderMajor", "RunOrderMinor"})
        if (std::string_view(Name) == "Script")
            Table->FieldDefs().Add(Name, ftMemo); // as long as a script gets
        else
            Table->FieldDefs().Add(Name, ftString, 500);
    Table->Open();
    // Values go in the column order defined above, one table row per TRow.
    for (const TRow& R : Rows)
        Table->AppendRecord({Variant(R.TargetRecord), Variant(R.Fields), Variant(R.Script),
                             Variant(R.Prerequisites), Variant(R.Major), Variant(R.Minor)});
    return Table;
}

class RulesScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared for each test because several tests count the entries of this program-wide bank
        // exactly.
        ProcessingMessageBank.Clear();
        // Each test gets its own collection, raw data built from cScriptLines in the scratch
        // folder, and a utility library over both.
        Collection = LoadCollection();
        RawData = BuildRawData(*Collection, Folder.Path() / "data.txt", cScriptLines);
        Library = std::make_unique<TRuleUtilityFunctions>(Collection.get(), RawData.get());
    }

    //! Runs the rules of RecordType over its records as the validator does: "line:code" per finding.
    std::vector<std::string> Run(TRules& Rules, const std::string& RecordType) {
        TRawDataset* Dataset = RawData->FindDataset(RecordType);
        EXPECT_NE(Dataset, nullptr);
        Library->CurrentDataset = Dataset;
        Rules.SetUtilsLibrary(Library.get());
        Rules.SetValidateLog(&Log);
        Rules.SetCurrentDataset(Dataset);
        std::vector<std::string> Found;
        for (Dataset->First(); !Dataset->Eof(); Dataset->Next()) {
            // Only codes logged from Before on belong to the current record; earlier ones already
            // carry their own line.
            const std::size_t Before = Log.Codes.size();
            for (int I = 0; I < Rules.GetCount(); ++I)
                if (Rules.GetItem(I)->GetTargetRecord() == RecordType)
                    Rules.GetItem(I)->Run();
            for (std::size_t C = Before; C < Log.Codes.size(); ++C)
                Found.push_back(std::to_string(Dataset->GetCurrentLineNo()) + ":" + Log.Codes[C]);
        }
        return Found;
    }

    // Holds the data files and, in some tests, the captured processing log.
    TScratchFolder Folder;
    std::unique_ptr<TRawDataCollectionValdrix> Collection;
    std::unique_ptr<TRawDataValdrix> RawData;
    std::unique_ptr<TRuleUtilityFunctions> Library;
    // Collects the codes and messages that scripts log, and holds the fields marked as failed for
    // the prerequisite checks.
    TRecordingValidateLog Log;
};

using TLines = std::vector<std::string>;

// Splits at each newline and always keeps the rest. So "a\nb" gives a and b, "a\n" gives a and an
// empty line, and "" gives one empty line.
TLines TextLinesOf(const std::string& Text) {
    TLines Lines;
    std::size_t Start = 0;
    for (std::size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
        Lines.push_back(Text.substr(Start, End - Start));
    Lines.push_back(Text.substr(Start));
    return Lines;
}

} // namespace

TEST(RuleOccurrences, OnlyWholeFieldReferencesAreRenamed) {
    const struct {
        const char* Line;
        const char* Expected;
    } Cases[] = {
        {"x := CurrentRecord.Diag;", "x := CurrentRecord.Diag3;"},
        {"CurrentRecord.DIAG + CurrentRecord.diag", "CurrentRecord.Diag3 + CurrentRecord.Diag3"},
        {"CurrentRecord.DiagDate", "CurrentRecord.DiagDate"},
        {"CurrentRecord.Diag_2", "CurrentRecord.Diag_2"},
        {"Diag := 'Diag.Diag'", "Diag := 'Diag.Diag3'"},
        {"CurrentRecord.Diag", "CurrentRecord.Diag3"},
        {"", ""},
    };
    // Matching ignores case and needs the whole name after a dot. DiagDate and Diag_2 stay as they
    // are, and in "Diag := 'Diag.Diag'" only the dotted Diag changes, even inside the quotes.
    for (const auto& C : Cases)
        EXPECT_EQ(RenameFieldReferences(C.Line, "Diag", "Diag3"), C.Expected) << C.Line;

    auto Collection = LoadCollection();
    // Episode's diag yields one occurrence each for diag2 and diag3, named in the case given. Each
    // copy renames only whole references, so "b.DiagX" stays.
    const std::vector<TRuleOccurrence> Occurrences =
        ExpandRuleOccurrences(*Collection->RecordSpecs, "Episode", "diag", {"a.diag", "b.DiagX"});
    ASSERT_EQ(Occurrences.size(), 2u);
    EXPECT_EQ(Occurrences[0].TargetField, "diag2");
    EXPECT_EQ(Occurrences[0].RuleLines, (TLines{"a.diag2", "b.DiagX"}));
    EXPECT_EQ(Occurrences[1].TargetField, "diag3");
    // A lower-case record name finds nothing, and so does Amount, which has no further
    // occurrences.
    EXPECT_TRUE(ExpandRuleOccurrences(*Collection->RecordSpecs, "episode", "Diag", {"x"}).empty());
    EXPECT_TRUE(ExpandRuleOccurrences(*Collection->RecordSpecs, "Episode", "Amount", {"x"}).empty());
}

TEST_F(RulesScriptTest, TheEditRulesTableBecomesRulesWithTheOccurrencesOfRepeatedFields) {
    TRulesCache Cache;
    RegisterScriptRulesFactory(Cache);
    // The registered script maker builds the set from the collection's edit-rules table.
    TRulesOwner Owned = Cache.CreateRules(*Collection, rkScripts, {});
    auto* Rules = dynamic_cast<TRulesScript*>(Owned.get());
    ASSERT_NE(Rules, nullptr);
    // Five rules, in this order: the Diag row, its generated Diag2 and Diag3 copies, the Amount
    // row, and a row with no target field. The Amount rule, with minor 2, comes before the last
    // rule, with minor 1.
    ASSERT_EQ(Rules->GetCount(), 5);
    const struct {
        const char* Field;
        bool Generated;
        const char* FirstLine;
        int Major;
        int Minor;
    } Expected[] = {
        {"Diag", false, "If Not UtilsLibrary.IsValueInLookup(CurrentRecord.Diag, 'lookupDiag', 'Code') Then",
         0, 0},
        {"Diag2", true, "If Not UtilsLibrary.IsValueInLookup(CurrentRecord.Diag2, 'lookupDiag', 'Code') Then",
         0, 0},
        {"Diag3", true, "If Not UtilsLibrary.IsValueInLookup(CurrentRecord.Diag3, 'lookupDiag', 'Code') Then",
         0, 0},
        {"Amount", false, "If UtilsLibrary.StringToInt(CurrentRecord.Amount) > 500 Then", 1, 2},
        {"", false, "If CurrentRecord.NoSuchField = '' Then ValidateLog.LogException('XX001');", 1, 1},
    };
    for (int I = 0; I < 5; ++I) {
        TRule& Rule = *Rules->GetItem(I);
        EXPECT_EQ(Rule.GetTargetRecord(), "Episode");
        EXPECT_EQ(Rule.GetTargetFields(), Expected[I].Field);
        EXPECT_EQ(Rule.GetGeneratedRule(), Expected[I].Generated);
        ASSERT_FALSE(Rule.GetRuleLines().empty());
        EXPECT_EQ(Rule.GetRuleLines()[0], Expected[I].FirstLine);
        EXPECT_EQ(Rule.GetRunOrderMajor(), Expected[I].Major);
        EXPECT_EQ(Rule.GetRunOrderMinor(), Expected[I].Minor);
        // The copies take the Diag row's LinkID prerequisite; the other two rows have none.
        EXPECT_EQ(Rule.PrerequisiteFields.CommaText(), I < 3 ? "LinkID" : "");
    }
    // Two is the number of distinct RunOrderMajor values above, 0 and 1.
    EXPECT_EQ(Rules->GetRunningOrdersCount(), 2);
    // One getter per distinct field name (Note's "linkID" shares Episode's), plus the two line sizes.
    EXPECT_EQ(Rules->Functions()->GetterCount(), 14);
    // Getters are found regardless of case: LINKID reaches LinkID.
    EXPECT_NE(Rules->Functions()->FindGetter("LINKID"), nullptr);
}

TEST_F(RulesScriptTest, FindingsAndVdx8ForScriptsThatDoNotCompileOrFail) {
    Collection->LoadEditRules();
    // The set is built straight from the collection's loaded edit rules, with no cache.
    TRulesScript Rules(Collection->EditRules.get(), *Collection);
    TCapturedLog Captured(Folder.Path());
    EXPECT_EQ(Run(Rules, "Episode"), (TLines{"1:DG001", "1:Vdx8", "3:DG001", "3:DG001", "3:Vdx8", "3:Vdx8",
                                             "4:DG001", "4:Vdx8", "4:Vdx8", "6:AM001", "6:Vdx8"}));
    auto* Broken = dynamic_cast<TRuleScript*>(Rules.GetItem(4));
    ASSERT_NE(Broken, nullptr);
    // A script that failed to compile stays uncompiled and keeps the compiler's message.
    EXPECT_TRUE(Broken->HasCompileError());
    EXPECT_FALSE(Broken->IsCompiled());
    EXPECT_EQ(Broken->CompileErrorMessage(), "Unknown member identifier: 'NoSuchField'");
    // Three notices: the general compile notice, the one naming the rule, and the run-failure
    // notice.
    EXPECT_EQ(ProcessingMessageBank.Messages().Count(), 3);
    EXPECT_EQ(ProcessingMessageBank.Messages().IndexOf("One or more scripts could not be compiled."), 0);
    // The notice names the rule by its row of the table (the occurrences count as their row), and the line.
    EXPECT_EQ(
        ProcessingMessageBank.Messages().IndexOf("Edit rule 3 (Episode) could not be compiled: "
                                                 "\"Unknown member identifier: 'NoSuchField'\" at line 1."),
        1);
    // Item 2, the generated Diag3 copy, reports row 1, the Diag row it came from.
    EXPECT_EQ(dynamic_cast<TRuleScript&>(*Rules.GetItem(2)).TableRow(), 1);
    const int Failed = ProcessingMessageBank.Messages().IndexOf("One or more scripts failed to run.");
    ASSERT_GE(Failed, 0);
    // The run-failure notice is filed under its own topic, which sits at the same index in Topics.
    EXPECT_EQ(ProcessingMessageBank.Topics()[Failed], "After Processing - Script Crash");

    const TLines Lines = Captured.Lines();
    const TLines CompileFailure = {
        "ERROR:*Compilation Failure*: \"Unknown member identifier: 'NoSuchField'\"",
        "ERROR:", "ERROR:", "ERROR:occured while running the following script:",
        "ERROR:If CurrentRecord.NoSuchField = '' Then ValidateLog.LogException('XX001');"};
    int Failures = 0;
    // Every compile-failure header must be followed by exactly the four lines of CompileFailure.
    // min clamps the slice to the lines left, so a header near the end fails the comparison
    // instead of reading past the end.
    for (auto It = Lines.begin(); It != Lines.end(); ++It)
        if (*It == CompileFailure[0]) {
            ++Failures;
            EXPECT_EQ(TLines(It, It + std::min<long>(5, Lines.end() - It)), CompileFailure);
        }
    EXPECT_EQ(Failures, 4); // once per record, from one compile
    const TLines Crash = {"ERROR:*EXCEPTION*: EConvertError:'50.5' is not a valid integer value",
                          "ERROR:", "ERROR:"};
    auto It = std::search(Lines.begin(), Lines.end(), Crash.begin(), Crash.end());
    ASSERT_NE(It, Lines.end());
    // While logging, a rule's text comes before its run, then an empty line.
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "INFOR:ValidateLog.LogException('AM001');"), Lines.end());
}

TEST_F(RulesScriptTest, RulesWhosePrerequisiteFailedAreSkippedWithVdx9) {
    Collection->LoadEditRules();
    TRulesScript Rules(Collection->EditRules.get(), *Collection);
    Log.FailedFields = {"LinkID"};
    const TLines Found = Run(Rules, "Episode");
    EXPECT_EQ(std::count(Found.begin(), Found.end(), "1:Vdx9"), 3);
    EXPECT_EQ(std::count(Found.begin(), Found.end(), "1:DG001"), 0);
    // Rule 0 counts 4 skips, one per Episode record; rule 3 has no prerequisite and counts none.
    EXPECT_EQ(Rules.GetItem(0)->SkipCount, 4);
    EXPECT_EQ(Rules.GetItem(3)->SkipCount, 0);
}

TEST_F(RulesScriptTest, ScriptsReachTheRecordTheLogAndTheLibrary) {
    const struct {
        const char* Record;
        const char* Script;
        TLines Expected;
    } Cases[] = {
        // A field the record type does not have reads as the empty text.
        {"Note", "If CurrentRecord.Amount = '' Then ValidateLog.LogException('EMPTY');", {"5:EMPTY"}},
        // Truth values are 1 or 0 and work with "not".
        {"Episode",
         "If UtilsLibrary.IsBlank(CurrentRecord.Diag2) = 1 Then ValidateLog.LogException('ONE');\n"
         "If Not UtilsLibrary.IsBlank(CurrentRecord.Diag3) Then ValidateLog.LogException('NOT');",
         {"1:NOT", "3:ONE", "4:NOT", "6:NOT"}},
        {"Episode",
         "If UtilsLibrary.StringToFloatDefault(CurrentRecord.Amount, 7.5) = 7.5 Then "
         "ValidateLog.LogException('DEF');",
         {"4:DEF"}},
        // A field name with a blank is reached without it.
        {"Episode", "If CurrentRecord.SepDate = '15082019' Then ValidateLog.LogException('SEP');", {"3:SEP"}},
        {"Episode",
         "ValidateLog.LogException(IntToStr(CurrentRecord._LineSize - CurrentRecord._SpecifiedLineSize));",
         {"1:0", "3:0", "4:0", "6:0"}},
        {"Note", "ValidateLog.LogException(IntToStr(CurrentRecord._SpecifiedLineSize));", {"5:14"}},
        {"Episode",
         "If CurrentDataset.FieldByName('LinkID').Value = 'L0002' Then ValidateLog.LogException('DS');",
         {"3:DS"}},
        // Raw data are read-only to scripts.
        {"Note", "CurrentDataset.FieldByName('Text').Value := 'x';", {"5:Vdx8"}},
        // A rule that never ends is stopped by its statement budget.
        {"Episode", "While CurrentRecord.LinkID <> '' Do ;", {"1:Vdx8", "3:Vdx8", "4:Vdx8", "6:Vdx8"}},
        {"Episode",
         "If UtilsLibrary.IsValueInLookupAndCheckDateActive('AA100', 'lookupFees', 'Code', "
         "CurrentRecord.AdmDate, "
         "'DDMMCCYY', dctFromStartDate) Then ValidateLog.LogException(CurrentRecord.AdmDate);",
         {"1:01072019", "3:15082019", "4:Vdx8", "6:01072019"}},
        {"Episode",
         "If UtilsLibrary.CalcSummary('Medical', 'Benefit', CurrentRecord.LinkID) > 10 Then\n"
         "  ValidateLog.LogException('SUM');",
         {"1:SUM", "4:SUM"}},
        {"Episode",
         "ValidateLog.LogException(UtilsLibrary.GetValueFromFirstRecInDataset('Note', 'Kind'));",
         {"1:K1", "3:K1", "4:K1", "6:K1"}},
    };
    // The default limits are saved, MaxStatements is set to 100,000 so the endless While case
    // stops, and the limits are put back after the loop.
    const TScriptRunLimits Limits = ScriptDefaultRunLimits();
    ScriptDefaultRunLimits().MaxStatements = 100000;
    for (const auto& C : Cases) {
        // Each case is a one-row table for its record type, with no fields, prerequisites or run
        // order.
        TRulesScript Rules(EditRules({{C.Record, "", C.Script, "", "", ""}}).get(), *Collection);
        Log.Codes.clear();
        EXPECT_EQ(Run(Rules, C.Record), C.Expected) << C.Script;
    }
    ScriptDefaultRunLimits() = Limits;
    TRulesScript Rejects(
        EditRules({{"Note", "",
                    "ValidateLog.RejectRecord2('Medical', 'RJ', CurrentRecord.linkID, 1);\n"
                    "ValidateLog.RejectAllRecords2('Medical', 'RA', CurrentRecord.linkID, 0);",
                    "", "", ""}})
            .get(),
        *Collection);
    Run(Rejects, "Note");
    EXPECT_EQ(Log.Messages,
              (TLines{"RejectRecord2 Medical RJ L0001 1", "RejectAllRecords2 Medical RA L0001 0"}));
}

TEST_F(RulesScriptTest, ARuleThatRanOutOfStatementsIsNotRunAgainInThatValidation) {
    // The budget is looked at every 65,536 statements: a run that spends a budget of 200,000 asks 3 times.
    struct TRestoreLimits {
        // Restores the limits on every way out of the test, including an ASSERT that ends it
        // early.
        TScriptRunLimits Saved = ScriptDefaultRunLimits();
        ~TRestoreLimits() { ScriptDefaultRunLimits() = Saved; }
    } Restore;
    int Looks = 0;
    ScriptDefaultRunLimits().MaxStatements = 200000;
    // Counts each look at the budget and never cancels, so only MaxStatements stops the loop.
    ScriptDefaultRunLimits().Cancelled = [&Looks] {
        ++Looks;
        return false;
    };
    TRulesScript Rules(EditRules({{"Episode", "LinkID", "While CurrentRecord.LinkID <> '' Do ;", "", "", ""},
                                  {"Episode", "", "ValidateLog.LogException('OK');", "", "", ""}})
                           .get(),
                       *Collection);
    // Item 0 is the endless rule; its record, target field and script name it in the notice below.
    auto* Endless = dynamic_cast<TRuleScript*>(Rules.GetItem(0));
    ASSERT_NE(Endless, nullptr);

    // Every record gets the failure; only the first spends the budget, and the other rule still runs.
    EXPECT_EQ(Run(Rules, "Episode"),
              (TLines{"1:Vdx8", "1:OK", "3:Vdx8", "3:OK", "4:Vdx8", "4:OK", "6:Vdx8", "6:OK"}));
    EXPECT_EQ(Looks, 3);
    EXPECT_TRUE(Endless->IsOutOfStatements());
    // Two notices: the general run failure and one naming the stopped rule.
    ASSERT_EQ(ProcessingMessageBank.Count(), 2);
    EXPECT_EQ(ProcessingMessageBank.Messages()[0], TRuleScript::cstrRUN_FAILED_MESSAGE);
    EXPECT_EQ(ProcessingMessageBank.Messages()[1],
              "The edit rule of \"Episode\" field \"LinkID\" (While CurrentRecord.LinkID <> '' Do ;) was "
              "stopped after running too many statements (an endless loop?); it was not run again in this "
              "validation.");

    // The next validation of the reused rule set tries the rule again, once.
    Rules.ForgetBindings();
    // ForgetBindings clears the out-of-statements mark. The rule then spends its budget once more,
    // on the first record only, which gives 3 looks again.
    EXPECT_FALSE(Endless->IsOutOfStatements());
    Looks = 0;
    EXPECT_EQ(Run(Rules, "Episode").size(), 8u);
    EXPECT_EQ(Looks, 3);
}

TEST_F(RulesScriptTest, AReusedRuleSetReadsTheNewRunsObjects) {
    TRulesScript Rules(EditRules({{"Episode", "LinkID",
                                   "ValidateLog.LogException(CurrentRecord.LinkID + "
                                   "IntToStr(UtilsLibrary.CalcRecordCount('Episode')));",
                                   "", "", ""}})
                           .get(),
                       *Collection);
    EXPECT_EQ(Run(Rules, "Episode"), (TLines{"1:L00014", "3:L00024", "4:L00014", "6:L3   4"}));
    auto* Rule = dynamic_cast<TRuleScript*>(Rules.GetItem(0));
    ASSERT_TRUE(Rule->IsCompiled());

    // The next run: the old objects go, the cached rule set forgets them and is handed the new ones.
    Rules.ForgetBindings();
    // After ForgetBindings the functions hold no dataset, so the old raw data can be freed.
    EXPECT_EQ(Rules.Functions()->BoundDataset(), nullptr);
    // Library was made over RawData's pointer, so it is freed first and then rebuilt over the new
    // raw data.
    Library.reset();
    RawData.reset();
    RawData =
        BuildRawData(*Collection, Folder.Path() / "second.txt",
                     {"EL0007000120A01B02ZZZ0107201903072019", "EL0008000120A01B02ZZZ0107201903072019"});
    Library = std::make_unique<TRuleUtilityFunctions>(Collection.get(), RawData.get());
    TRecordingValidateLog SecondLog;
    TRawDataset* Dataset = RawData->FindDataset("Episode");
    // Binds as Run does, but runs the one rule directly over the two new Episode records.
    Rules.SetUtilsLibrary(Library.get());
    Rules.SetValidateLog(&SecondLog);
    Rules.SetCurrentDataset(Dataset);
    for (Dataset->First(); !Dataset->Eof(); Dataset->Next())
        Rule->Run();
    // The rule stays compiled through the rebinding and reads the new objects: L0007 and L0008,
    // each with a count of 2.
    EXPECT_TRUE(Rule->IsCompiled());
    EXPECT_EQ(SecondLog.Codes, (TLines{"L00072", "L00082"}));
    // The first run's log keeps its four codes.
    EXPECT_TRUE(Log.Codes.size() == 4);
}

TEST_F(RulesScriptTest, CompileChecksAndTableErrors) {
    // Only the compile check is used here, so no dataset is bound.
    TRuleScripterFunctions Functions(Collection.get());
    TRuleScript Rule(Functions, Collection.get());
    const struct {
        const char* Script;
        bool HasErrors;
    } Cases[] = {
        {"If UtilsLibrary.IsBlank(CurrentRecord.LinkID) Then ValidateLog.LogException('X');", false},
        {"var x : Variant;\nx := CurrentDataset.FieldByName('LinkID').Value;", false},
        {"If CurrentRecord.NoSuchField = '' Then Exit;", true},
        {"If UtilsLibrary.GetDatasetCount('Episode') > 0 Then Exit;", true},
        {"If ValidateLog.ArePrerequisiteFieldsValid('LinkID') Then Exit;", true},
        {"If (", true},
    };
    // References to NoSuchField, UtilsLibrary.GetDatasetCount and
    // ValidateLog.ArePrerequisiteFieldsValid count as errors, as the unclosed parenthesis does.
    for (const auto& C : Cases) {
        Rule.SetRuleLines(TextLinesOf(C.Script));
        EXPECT_EQ(Rule.DoesRuleHaveErrors(), C.HasErrors) << C.Script;
    }
    // A run order of "x" is no number, so building the set throws EConvertError.
    EXPECT_THROW(TRulesScript(EditRules({{"Episode", "", "Exit;", "", "x", ""}}).get(), *Collection),
                 EConvertError);
    auto Missing = DatasetUtils::CreateMemoryTable();
    Missing->FieldDefs().Add("TargetRecord", ftString, 10);
    Missing->Open();
    Missing->AppendRecord({Variant("Episode")});
    // A table with only TargetRecord makes the constructor throw EDatabaseError, while a null
    // table gives an empty set.
    EXPECT_THROW(TRulesScript(Missing.get(), *Collection), EDatabaseError);
    EXPECT_EQ(TRulesScript(nullptr, *Collection).GetCount(), 0);
}

// An edit rule with an expression of 50,000 terms does not compile: the rule gives Vdx8 and the log names
// the failure; the program goes on.
TEST_F(RulesScriptTest, AnEditRuleWithAnOperatorChainTooLongFailsToCompileAsTooComplex) {
    // 50,001 terms joined by 50,000 plus signs.
    std::string Chain = "1";
    for (int I = 0; I < 50000; ++I)
        Chain += "+1";
    TRulesScript Rules(
        EditRules({{"Episode", "", "var X : Variant;\nX := " + Chain + ";", "", "", ""}}).get(), *Collection);
    TCapturedLog Captured(Folder.Path());
    EXPECT_EQ(Run(Rules, "Episode"), (TLines{"1:Vdx8", "3:Vdx8", "4:Vdx8", "6:Vdx8"}));
    auto* Rule = dynamic_cast<TRuleScript*>(Rules.GetItem(0));
    ASSERT_NE(Rule, nullptr);
    EXPECT_TRUE(Rule->HasCompileError());
    EXPECT_EQ(Rule->CompileErrorMessage(), "Expression too complex");
    EXPECT_EQ(Rule->CompileErrorLine(), 2);
    const TLines Lines = Captured.Lines();
    EXPECT_NE(
        std::find(Lines.begin(), Lines.end(), "ERROR:*Compilation Failure*: \"Expression too complex\""),
        Lines.end());
}

TEST_F(RulesScriptTest, FieldReadsGiveTheFieldsValueWithAndWithoutTheCursorsLineAtHand) {
    TRuleScripterFunctions Functions(Collection.get());
    // For each type and record, every specified field's getter must read exactly the field's text,
    // both with and without FieldView(0) called first.
    for (const char* Type : {"Episode", "Medical", "Note"}) {
        TRawDataset* Dataset = RawData->FindDataset(Type);
        ASSERT_NE(Dataset, nullptr) << Type;
        Functions.BindDataset(Dataset);
        for (Dataset->First(); !Dataset->Eof(); Dataset->Next())
            for (bool LineAtHand : {false, true}) {
                if (LineAtHand)
                    Dataset->FieldView(0); // as the field checks leave it
                for (int I = 0; I < Dataset->SpecFieldCount(); ++I) {
                    TField& Field = Dataset->Fields(I);
                    const TFieldGetterAbstract* Getter = Functions.FindGetter(Field.FieldName());
                    ASSERT_NE(Getter, nullptr) << Field.FieldName();
                    const Variant Read = Getter->Read();
                    EXPECT_TRUE(Read.Identical(Variant(Field.AsString())))
                        << Type << " line " << Dataset->GetCurrentLineNo() << " " << Field.FieldName() << ": "
                        << Read.DebugText();
                }
            }
        // Drops the binding before the next type is bound.
        Functions.ForgetDataset();
    }
}

// IsBlank and the whole-number tests and readings answer as the library does, made in place while the
// processing log is closed and through the library while it is open; a text that is no whole number fails
// StringToInt with the library's error.
TEST_F(RulesScriptTest, TextTestsAndWholeNumberReadingsAnswerAsTheLibraryWithTheLogClosedAndOpen) {
    // Edge texts: blanks, signs, padding, the 32-bit limits and one past each, leading zeros, a
    // number too long for 32 bits, and a lone minus.
    const char* Texts[] = {"",
                           "   ",
                           " 12 ",
                           "+5",
                           "-0",
                           "-1",
                           "12a",
                           "1 2",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           "00000000000000000000012",
                           "99999999999999999999",
                           "-"};
    // For each text, four tests each log 1 or 0, then StringToIntDefault with -7, then
    // StringToInt. StringToInt comes last, so its Vdx8 on failure follows all the other answers.
    auto Script = [](const std::string& T) {
        std::string S;
        for (const char* Test : {"IsBlank", "IsInteger", "IsPositiveInteger", "IsPositiveIntegerNotZero"})
            S += std::string("If UtilsLibrary.") + Test + "('" + T +
                 "') Then ValidateLog.LogException('1') Else ValidateLog.LogException('0');\n";
        return S + "ValidateLog.LogException(IntToStr(UtilsLibrary.StringToIntDefault('" + T + "', -7)));\n" +
               "ValidateLog.LogException(IntToStr(UtilsLibrary.StringToInt('" + T + "')));";
    };
    // The same answers asked of the library directly, with a thrown EConvertError expected as
    // Vdx8.
    auto Expected = [&](std::string_view T) {
        auto Line = [](const std::string& Text) { return "5:" + Text; };
        TLines Lines;
        for (bool Answer : {Library->IsBlank(T), Library->IsInteger(T), Library->IsPositiveInteger(T),
                            Library->IsPositiveIntegerNotZero(T)})
            Lines.push_back(Line(Answer ? "1" : "0"));
        Lines.push_back(Line(std::to_string(Library->StringToIntDefault(T, -7))));
        try {
            Lines.push_back(Line(std::to_string(Library->StringToInt(T))));
        } catch (const EConvertError&) {
            Lines.push_back(Line("Vdx8"));
        }
        return Lines;
    };
    auto RunAll = [&] {
        for (const char* T : Texts) {
            const TLines Answers = Expected(T);
            TRulesScript Rules(EditRules({{"Note", "", Script(T), "", "", ""}}).get(), *Collection);
            Log.Codes.clear();
            EXPECT_EQ(Run(Rules, "Note"), Answers) << "'" << T << "'";
        }
    };
    // With the processing log closed, the calls are made in place. Opening a captured log sends
    // them through the library, and both rounds must match Expected.
    MainLog->CloseLog();
    ASSERT_TRUE(Library->CallsMadeInPlace());
    RunAll();
    TCapturedLog Captured(Folder.Path());
    ASSERT_FALSE(Library->CallsMadeInPlace());
    RunAll();
    const TLines Lines = Captured.Lines();
    // Both failures must be logged: 12a is no whole number, and 2147483648 is one past the 32-bit
    // maximum.
    for (const char* Failure : {"ERROR:*EXCEPTION*: EConvertError:'12a' is not a valid integer value",
                                "ERROR:*EXCEPTION*: EConvertError:'2147483648' is not a valid integer value"})
        EXPECT_NE(std::find(Lines.begin(), Lines.end(), Failure), Lines.end()) << Failure;
}
