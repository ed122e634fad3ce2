// Tests of the collection consistency report: field layouts, lookup tables, format strings, error codes and
// rules, on small fixture collections, in-memory record types and the sample repository.
#include "validation/unitCollectionConsistency.h"
#include "validation/unitRuleOccurrences.h"

#include "foundation/unitMemTable.h"
#include "metadata/unitCollectionServices.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rules/unitRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fixture loads every collection under this folder, and the layout tests point a collection's
// Folder at its subfolders.
const fs::path cConsistencyFixtures = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "consistency";

using TLines = std::vector<std::string>;

// Start is a 1-based position and Size a count of characters, so {"A", 1, 5} spans positions 1 to
// 5 and an adjacent field starts at 6.
struct TFieldLayout {
    const char* Name;
    int Start;
    int Size;
};

// Fields are added in list order, and the report's "Item n" in its order warnings is that index,
// so the order of a layout matters as well as its positions.
std::unique_ptr<TRawRecordSpec> Record(const std::vector<TFieldLayout>& Layout) {
    auto spec = std::make_unique<TRawRecordSpec>();
    spec->Name = "Rec";
    for (const TFieldLayout& layout : Layout) {
        auto field = std::make_unique<TRawFieldSpec>();
        field->Name = layout.Name;
        field->Start = layout.Start;
        field->Size = layout.Size;
        spec->AddField(std::move(field));
    }
    return spec;
}

// Every report test decides itself which rule-set provider the program has.
class ConsistencyTest : public ::testing::Test {
protected:
    // RulesProvider is program-wide state; it is cleared so the report builds no rule set unless a
    // test installs one, and TearDown puts it back so later tests see the program's own provider.
    void SetUp() override {
        FSavedProvider = RulesProvider;
        RulesProvider = nullptr;
    }
    void TearDown() override { RulesProvider = FSavedProvider; }

    // The collections of the fixture repository.
    TRawDataCollectionValdrix& Fixture(const std::string& Code) {
        // Each call reloads the whole fixture repository; a load error fails the test but does not
        // stop it, while an unknown code throws.
        FCollections.Load(cConsistencyFixtures);
        for (const std::string& message : FCollections.LoadErrors)
            ADD_FAILURE() << message;
        TRawDataCollectionValdrix* collection = FCollections.FindByCode(Code);
        if (!collection)
            throw std::runtime_error("no fixture collection " + Code);
        return *collection;
    }

    TRawDataCollectionsValdrix FCollections;

private:
    TRulesProviderAbstract* FSavedProvider = nullptr;
};

} // namespace

// Uncovered positions run up to the larger of the size total and the last field's end: "a gap" has
// 5+3=8 and ends at 10, so 6 and 7 are reported, while "one shared position" has 5+6=11 and ends
// at 10, so 11 is reported. Repeated lines are part of the expected output.
TEST(ConsistencyLayout, OverlapsGapsOrderAndSizes) {
    struct {
        const char* Title;
        std::vector<TFieldLayout> Layout;
        TLines Expected;
    } const cases[] = {
        {"adjacent fields", {{"A", 1, 5}, {"B", 6, 5}}, {}},
        {"one shared position",
         {{"A", 1, 5}, {"B", 5, 6}},
         {"WARNING: 1: Rec; record size descrepancy - size of fields = 11, last field goes to 10",
          "ERROR: 1: Rec, B (5 to 10); overlaps A (1 to 5)",
          "WARNING: 1: Rec; Position 11 not covered by any field"}},
        {"two shared positions, out of order",
         {{"A", 1, 5}, {"B", 4, 7}},
         {"WARNING: 1: Rec; record size descrepancy - size of fields = 12, last field goes to 10",
          "ERROR: 1: Rec, B (4 to 10); overlaps A (1 to 5)",
          "ERROR: 1: Rec, B (4 to 10); overlaps A (1 to 5)",
          "WARNING: 1: Rec, B (Item 1 @ 4 to 10); occurs before A (Item 0 @ 1 to 5)",
          "WARNING: 1: Rec; Position 11 not covered by any field",
          "WARNING: 1: Rec; Position 12 not covered by any field"}},
        {"a gap",
         {{"A", 1, 5}, {"B", 8, 3}},
         {"WARNING: 1: Rec; record size descrepancy - size of fields = 8, last field goes to 10",
          "WARNING: 1: Rec; Position 6 not covered by any field",
          "WARNING: 1: Rec; Position 7 not covered by any field"}},
        {"same start",
         {{"A", 1, 3}, {"B", 1, 3}},
         {"WARNING: 1: Rec; record size descrepancy - size of fields = 6, last field goes to 3",
          "ERROR: 1: Rec, B (1 to 3); starts at same point as A (1 to 3)",
          "ERROR: 1: Rec, B (1 to 3); starts at same point as A (1 to 3)",
          "ERROR: 1: Rec, B (1 to 3); starts at same point as A (1 to 3)",
          "WARNING: 1: Rec, B (Item 1 @ 1 to 3); occurs before A (Item 0 @ 1 to 3)",
          "WARNING: 1: Rec; Position 4 not covered by any field",
          "WARNING: 1: Rec; Position 5 not covered by any field",
          "WARNING: 1: Rec; Position 6 not covered by any field"}},
        {"a field before position 1",
         {{"A", -1, 4}, {"B", 2, 2}},
         {"WARNING: 1: Rec; record size descrepancy - size of fields = 6, last field goes to 3",
          "ERROR: 1: Rec, B (2 to 3); overlaps A (-1 to 2)",
          "WARNING: 1: Rec; Position 4 not covered by any field",
          "WARNING: 1: Rec; Position 5 not covered by any field",
          "WARNING: 1: Rec; Position 6 not covered by any field"}},
        {"no fields", {}, {}},
    };
    // A bare collection with no folder or specs is enough for CheckRecordSpec, which here reports
    // on the spec it is handed.
    TRawDataCollection collection(nullptr);
    TCollectionConsistency report(collection);
    for (const auto& c : cases) {
        TStringList notes;
        // The third argument is the label that follows the level in each note, as in "WARNING: 1:
        // Rec".
        report.CheckRecordSpec(notes, *Record(c.Layout), "1");
        EXPECT_EQ(notes.Lines(), c.Expected) << c.Title;
    }
}

TEST(ConsistencyLayout, RepeatedFieldOccurrencesTakePart) {
    // DIAG repeats at 3-4 and 5-6; X at 6 collides with the generated DIAG2, which ends at, not after, X's
    // start. Only the source field's lookup table is looked for.
    auto spec = Record({{"Id", 1, 2}, {"DIAG", 3, 2}});
    spec->GetField(1).LookupTable = "lookupNone";
    auto occurrence = std::make_unique<TRawFieldSpec>();
    // Assign copies DIAG's size and lookup table, so DIAG2 spans 5 to 6 and the sizes total
    // 2+2+2+1=7; with RepeatOf set, the missing lookup is reported once, under DIAG only.
    occurrence->Assign(spec->GetField(1));
    occurrence->Name = "DIAG2";
    occurrence->Start = 5;
    occurrence->RepeatOf = &spec->GetField(1);
    spec->AddField(std::move(occurrence));
    auto x = std::make_unique<TRawFieldSpec>();
    x->Name = "X";
    x->Start = 6;
    x->Size = 1;
    spec->AddField(std::move(x));

    TRawDataCollection collection(nullptr);
    TCollectionConsistency report(collection);
    TStringList notes;
    report.CheckRecordSpec(notes, *spec, "3");
    EXPECT_EQ(notes.Lines(),
              (TLines{"WARNING: 3: Rec; record size descrepancy - size of fields = 7, last field goes to 6",
                      R"(WARNING: 3: Rec, DIAG; lookup file "lookupNone.XML" does not exist.)",
                      "ERROR: 3: Rec, X (6 to 6); overlaps DIAG2 (5 to 6)",
                      "WARNING: 3: Rec; Position 7 not covered by any field"}));
}

// Only files matching lookup*.xml in the collection's own folder are registered, so a table path
// reaching into a sibling folder is reported as missing even though the file is there.
TEST(ConsistencyLayout, OnlyTheCollectionsOwnLookupFilesAreOpened) {
    TRawDataCollection collection(nullptr);
    collection.Folder = cConsistencyFixtures / "Faulty";
    collection.AddLookupFiles(collection.Folder, "lookup*.xml");
    // B names a table that exists beside the collection's folder, not in it.
    auto spec = Record({{"A", 1, 1}, {"B", 2, 1}});
    spec->GetField(0).LookupTable = "lookupBroken";
    spec->GetField(1).LookupTable = "../Clean/lookupSex";
    for (int i = 0; i < 2; ++i)
        spec->GetField(i).LookupField = "Code";
    TStringList notes;
    TCollectionConsistency(collection).CheckRecordSpec(notes, *spec, "1");
    ASSERT_EQ(notes.Count(), 2);
    const std::string damaged = R"(ERROR: 1: Rec, A; lookup file ")" +
                                (collection.Folder / "lookupBroken.xml").string() +
                                R"(" could not be opened - ")";
    // Only the prefix is compared because the rest of the line is the message of the failed open.
    EXPECT_EQ(notes[0].substr(0, damaged.size()), damaged) << notes[0];
    EXPECT_EQ(notes[1], R"(WARNING: 1: Rec, B; lookup file ")" +
                            (collection.Folder / "../Clean/lookupSex.XML").string() + R"(" does not exist.)");
}

// A single field covering its whole record leaves the base report empty; the "No errors found!"
// line appears only in the Valdrix report below.
TEST(ConsistencyLayout, BaseReportOfAGoodFormatIsEmpty) {
    TRawDataCollection collection(nullptr);
    collection.RecordSpecs = std::make_unique<TRawRecordSpecs>();
    collection.RecordSpecs->Add(Record({{"A", 1, 2}}));
    EXPECT_TRUE(TCollectionConsistency(collection).CheckConsistency().Empty());
}

// The cases show FindLoggedCode matching the call name without regard to case, taking only the
// first call on a line, and dropping the first and last character inside the parentheses whatever
// they are: "( 'x1' )" gives "'x1'" and "(strCode)" gives "trCod". It resets the code even when it
// returns false.
TEST(ConsistencyCodes, LoggedCodeIsTheTextInsideTheParentheses) {
    struct {
        const char* Line;
        bool Logs;
        const char* Code;
    } const cases[] = {
        {"  ValidateLog.LogException('AB12');", true, "AB12"},
        {"validatelog.logexception ( 'x1' ) ;", true, "'x1'"},
        {"ValidateLog.LogException(strCode);", true, "trCod"},
        {"LogException('A1'); LogException('B2');", true, "A1"},
        {"ValidateLog.LogException(", true, ""},
        {"ValidateLog.LogException()", true, ""},
        {"if x then LogError('A1');", false, ""},
    };
    for (const auto& c : cases) {
        std::string code = "?";
        EXPECT_EQ(TCollectionConsistency::FindLoggedCode(c.Line, code), c.Logs) << c.Line;
        EXPECT_EQ(code, c.Code) << c.Line;
    }
}

// Only whole identifiers equal to the old name, in any case, are renamed, and they take the new
// name's spelling: DiagDate and Diag_1 stay as they are.
TEST(ConsistencyRules, OccurrenceCopiesRenameWholeFieldReferencesOnly) {
    const TLines lines = {"if CurrentRecord.Diag = CurrentRecord.DiagDate then", "  x := CurrentRecord.DIAG;",
                          "Diag := .diag+.Diag_1"};
    const TLines expected = {"if CurrentRecord.Diag3 = CurrentRecord.DiagDate then",
                             "  x := CurrentRecord.Diag3;", "Diag := .Diag3+.Diag_1"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(RenameFieldReferences(lines[i], "Diag", "Diag3"), expected[i]);
}

TEST_F(ConsistencyTest, EveryKindOfFindingInOneCollection) {
    TRawDataCollectionValdrix& collection = Fixture("CONS");
    TCollectionConsistencyValdrix report(collection);
    TLines lines = report.CheckConsistency().Lines();
    const std::string folder = collection.Folder.string();
    // The fixture folder's absolute path is replaced with "<folder>" so the expected lines hold
    // wherever the tests run.
    for (std::string& line : lines)
        if (const std::size_t at = line.find(folder); at != std::string::npos)
            line.replace(at, folder.size(), "<folder>");

    // Per-record findings come first, each group labelled by the record's number, then script
    // target errors, the cycle list with one dependency chain per line after its heading, and the
    // collection-wide error-code findings last.
    const TLines expected = {
        R"(ERROR: 1: Header, HdrBad; format "QQQQ" incorrect - "Unknown format string part QQQQ in QQQQ")",
        "NOTE: 1: Header, HdrBad; no error or warning code exists.",
        R"(WARNING: 1: Header, HdrCode; error "ZZ9" in ExceptionCodeForFailedFormat does not exist in error table.)",
        R"(WARNING: 1: Header; error "NOPE1" in scripts does not exist in error table.)",
        R"(WARNING: 2.1: Detail, Care; lookup file "<folder>/lookupMissing.XML" does not exist.)",
        R"(WARNING: 2.1: Detail, Kind; field "Nope" does not exist in lookup file "<folder>/lookupSex.xml".)",
        R"(WARNING: 2.1: Detail, Amount; non alpha-numeric data type specified for a field with a lookup table "lookupSex".)",
        "ERROR: 2.1: Detail, Extra (15 to 17); overlaps Diag2 (14 to 16)",
        "ERROR: 2.1: Detail, Extra (15 to 17); overlaps Diag2 (14 to 16)",
        "WARNING: 2.1: Detail, Extra (Item 8 @ 15 to 17); occurs before Diag2 (Item 7 @ 14 to 16)",
        "WARNING: 2.1: Detail; Position 18 not covered by any field",
        "WARNING: 2.1: Detail; Position 19 not covered by any field",
        R"(WARNING: 2.1: Detail, Sex; error "SX2" in scripts has unknown/invalid action (Rejected).)",
        "NOTE: 2.1: Detail, Kind; no error or warning code exists.",
        "NOTE: 2.1: Detail, Amount; no error or warning code exists.",
        "NOTE: 2.1: Detail, Dyn; no error or warning code exists.",
        R"(WARNING: 2.1: Detail, Diag; error "DG1" in scripts does not exist in error table.)",
        "ERROR: unknown target field in scripts (Nosuch in record Detail).",
        "ERROR: unknown target record type in scripts (header).",
        "ERROR: the following fields have cyclic dependencies.",
        "Sex,Care",
        "Care,SEX",
        "Diag,Diag2,*Diag2*",
        "Diag2",
        R"(WARNING: error "GL1" in scripts has unknown/invalid action (NoAction).)",
        R"(WARNING: error "trCod" in scripts does not exist in error table.)",
        R"(ERROR: error "GL1" in scripts has unknown action (NoAction).)",
        R"(ERROR: error "SX2" in scripts has unknown action (Rejected).)",
        R"(ERROR: error "TR1" in scripts has unknown target record (Footer).)",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ConsistencyTest, CleanCollectionHasNoFindings) {
    TCollectionConsistencyValdrix report(Fixture("OK"));
    EXPECT_EQ(report.CheckConsistency().Lines(), TLines{"No errors found!"});
}

// The "OK" fixture logs EP1 from its scripts and EP2 as a field's failed-format code, so with no
// error table both are reported and nothing else.
TEST_F(ConsistencyTest, WithoutErrorCodeTableEveryLoggedCodeIsMissing) {
    TRawDataCollectionValdrix& collection = Fixture("OK");
    collection.ErrorCodes.reset();
    TCollectionConsistencyValdrix report(collection);
    EXPECT_EQ(
        report.CheckConsistency().Lines(),
        (TLines{
            R"(WARNING: 1: Episode, Sex; error "EP1" in scripts does not exist in error table.)",
            R"(WARNING: 1: Episode, Admitted; error "EP2" in ExceptionCodeForFailedFormat does not exist in error table.)"}));
}

namespace {

// A rule whose text compiles (Broken false) or does not.
class TTestRule : public TRule {
public:
    // Broken alone decides what DoesRuleHaveErrors answers, so the report's compile check is
    // driven without any rule text being parsed.
    explicit TTestRule(bool Broken) : FBroken(Broken) {}
    bool DoesRuleHaveErrors() override { return FBroken; }

protected:
    // Execute is empty because the report only inspects rules and never runs them.
    void Execute() override {}

private:
    bool FBroken;
};

// Make allocates with new, through a released unique_ptr, so this deleter frees with delete to
// match.
void FreeRules(TRules* Rules) {
    delete Rules;
}

// Makes rule sets of a good record rule and a broken field rule, and counts what it was asked.
class TTestRulesProvider : public TRulesProviderAbstract {
public:
    // Each call builds a new rule set that the caller owns; Created counts the calls.
    TRulesOwner CreateRules(TRawDataCollectionValdrix&, TRulesKind, const fs::path&) override {
        ++Created;
        return TRulesOwner(Make().release(), TRulesDeleter{&FreeRules});
    }
    // The first call builds the cached set, and later calls return that same set until
    // ClearRulesCache drops it.
    TRules& GetCachedRules(TRawDataCollectionValdrix&, TRulesKind, const fs::path&) override {
        ++CachedAsked;
        if (!Cached)
            Cached = Make();
        return *Cached;
    }
    void ClearRulesCache() override { Cached.reset(); }

    int Created = 0;
    int CachedAsked = 0;
    std::unique_ptr<TRules> Cached;

private:
    // The second rule's line lacks its closing parenthesis, so the logged code found is "", and it
    // is that rule the report names as "rule 1", counting from zero; the good rule's EP1 is in the
    // fixture's error table and raises nothing.
    static std::unique_ptr<TRules> Make() {
        auto rules = std::make_unique<TRules>();
        auto good = std::make_unique<TTestRule>(false);
        good->SetTargetRecord("Episode");
        good->AddRuleLine("ValidateLog.LogException('EP1');");
        rules->AddRule(std::move(good));
        auto broken = std::make_unique<TTestRule>(true);
        broken->SetTargetRecord("Episode");
        broken->SetTargetFields("Sex");
        broken->AddRuleLine("ValidateLog.LogException('EP9';");
        rules->AddRule(std::move(broken));
        return rules;
    }
};

} // namespace

// The report reads the rule set once, through CreateRules, and never through the cache, as the
// counters below check.
TEST_F(ConsistencyTest, ChecksTheRuleSetThatTheProgramMakes) {
    TTestRulesProvider provider;
    RulesProvider = &provider;
    TCollectionConsistencyValdrix report(Fixture("OK"));
    EXPECT_EQ(
        report.CheckConsistency().Lines(),
        (TLines{R"(WARNING: 1: Episode, Sex; error "" in scripts does not exist in error table.)",
                "WARNING: rule 1 has errors.  Use the rule editor to find the exact error and position."}));
    // One rule set serves the whole report.
    EXPECT_EQ(provider.Created, 1);
    EXPECT_EQ(provider.CachedAsked, 0);
}

// A report is never empty, since a clean one still holds "No errors found!"; BrelmFD1920 may have
// warnings, though none about the error table or a rule.
TEST_F(ConsistencyTest, SampleCollectionsHaveNoErrors) {
    // Code of the collection, and whether its report may hold warnings.
    const std::pair<const char*, bool> cases[] = {{"BrelmFD1920", true}, {"BrelmHF1920", false}};
    FCollections.Load(fs::path(VALDRIX_SOURCE_DIR) / "MetaData");
    for (const auto& [code, warningsAllowed] : cases) {
        SCOPED_TRACE(code);
        TRawDataCollectionValdrix* collection = FCollections.FindByCode(code);
        ASSERT_NE(collection, nullptr);
        const TStringList report = TCollectionConsistencyValdrix(*collection).CheckConsistency();
        ASSERT_FALSE(report.Empty());
        for (const std::string& line : report.Lines()) {
            // rfind with position 0 matches only at the start, so this checks that the line does
            // not begin with "ERROR:".
            EXPECT_NE(line.rfind("ERROR:", 0), 0u) << line;
            if (!warningsAllowed) {
                EXPECT_NE(line.rfind("WARNING:", 0), 0u) << line;
            }
            // Every code the rules log is in the error table, and every rule compiles.
            if (line.rfind("WARNING:", 0) == 0) {
                EXPECT_EQ(line.find("error table"), std::string::npos) << line;
                EXPECT_EQ(line.find("rule "), std::string::npos) << line;
            }
        }
    }
}

// The report on the other sample collections has neither an ERROR nor a WARNING line: their layouts are
// contiguous, their lookups exist and every code their rules log is in their error tables.
TEST_F(ConsistencyTest, OtherSampleCollectionsHaveNoErrorsOrWarnings) {
    FCollections.Load(fs::path(VALDRIX_SOURCE_DIR) / "MetaData");
    // These four collections must give neither an ERROR nor a WARNING line, so any new finding in
    // their layouts, lookups or rule codes fails this test.
    for (const char* code : {"BrelmFD1718", "BrelmHF1819", "Brelm2FD1920", "Gantrel1718"}) {
        SCOPED_TRACE(code);
        TRawDataCollectionValdrix* collection = FCollections.FindByCode(code);
        ASSERT_NE(collection, nullptr);
        const TStringList report = TCollectionConsistencyValdrix(*collection).CheckConsistency();
        ASSERT_FALSE(report.Empty());
        for (const std::string& line : report.Lines()) {
            EXPECT_NE(line.rfind("ERROR:", 0), 0u) << line;
            EXPECT_NE(line.rfind("WARNING:", 0), 0u) << line;
        }
    }
}
