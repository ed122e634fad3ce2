// Tests of the rule utility library: every operation's answer and its call and result lines, the text and
// number tests, lookups with missing tables, and the questions about other records against the scans the
// dataset itself answers.
#include "RuleUtilityTestSupport.h"

#include "common/unitTextUtils.h"
#include "foundation/unitProcessingMessageBank.h"
#include "rawdata/unitRawDataset.h"
#include "validation/unitFormatStringValidator.h"
#include "validation/unitLookupTables.h"
#include "validation/unitRuleUtilityFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <utility>

using namespace ruletest;

namespace {

// Lines in file order: Episode, Medical (children of Episode) and Note records.
const std::vector<std::string> cUtilityLines = {
    "EL0001000120A01B02ZZZ0107201903072019", // 1
    "ML0001  10.5     2",                    // 2
    "ML0001     5abc   ",                    // 3
    "EL0002  50.5C03      1508201915082019", // 4
    "ML0002   100      ",                    // 5
    "EL0001xx    Q99A01A013102201901092019", // 6
    "Nhello K1L0001",                        // 7
    "EL3   000700A01A01A010107201901072019", // 8
    "N pad  K2L0002",                        // 9
    "Nhello K3L9999",                        // 10
};

// Fixture that gives each test a fresh scratch folder, a collection from LoadCollection, raw data
// built from cUtilityLines in that folder, and a library over both. gtest makes a new instance for
// every TEST_F, so state a test changes, such as an index name, a filter or a replaced library,
// does not reach the next test.
class RuleUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The message bank is a global shared by every test. Clearing it first lets a test count
        // only the messages its own calls left, e.g. the single "lookup tables were not found"
        // message.
        ProcessingMessageBank.Clear();
        Collection = LoadCollection();
        RawData = BuildRawData(*Collection, Folder.Path() / "data.txt", cUtilityLines);
        // The library is given raw pointers to the collection and the raw data; the fixture keeps
        // ownership of both.
        Library = std::make_unique<TRuleUtilityFunctions>(Collection.get(), RawData.get());
    }
    // Finds a record type's dataset by name; a missing name is reported as a test failure labelled
    // with that name.
    TRawDataset& Dataset(const std::string& Name) {
        TRawDataset* Found = RawData->FindDataset(Name);
        EXPECT_NE(Found, nullptr) << Name;
        return *Found;
    }

    // Scratch folder holding data.txt and the log files that TCapturedLog reads back.
    TScratchFolder Folder;
    std::unique_ptr<TRawDataCollectionValdrix> Collection;
    std::unique_ptr<TRawDataValdrix> RawData;
    // Declared last, so it is destroyed first, before the raw data and collection it points to. A
    // test that assigns a new library destroys the old one at that point.
    std::unique_ptr<TRuleUtilityFunctions> Library;
};

// Renders a Variant for comparing answers as text. Null becomes "<null>", an array becomes its
// items joined with "|" (the two fees of a date range give "10.00|12.00"), and anything else
// becomes its AsString.
std::string Text(const Variant& V) {
    if (V.IsNull())
        return "<null>";
    if (V.IsArray()) {
        std::string S;
        for (int I = V.ArrayLowBound(); I <= V.ArrayHighBound(); ++I)
            S += (I ? "|" : "") + V.ArrayItem(I).AsString();
        return S;
    }
    return V.AsString();
}

// One letter per truth value, so several checks can be joined into one string and compared at
// once, e.g. "TFTT".
std::string B(bool Value) {
    return Value ? "T" : "F";
}

} // namespace

// Calls every library operation once from a table of cases. Each case fixes the answer as text and
// the exact log lines the call must add, so both the result and the trace format are pinned for
// each operation.
TEST_F(RuleUtilityTest, EveryOperationAnswersAndWritesItsCallAndResultLines) {
    TRuleUtilityFunctions& L = *Library;
    // Run performs the call and returns its answer as text, Answer is that text, and Lines lists
    // the log lines the call must add once format-string and lookup-table lines are removed.
    struct TCase {
        // Turns the answer into text: truth values through B, whole numbers through
        // std::to_string, dates and floats through the support's text helpers, and Variants
        // through Text.
        std::function<std::string()> Run;
        std::string Answer;
        // Lines use the logged names and formats, which do not always match the method.
        // IsPositiveFloatNotZero logs as IsPositivefloatValueNotZero, StringToFloat logs as
        // StrToFloat with the value printed as "    2.50", and a true IsTrimedValueInDataset is
        // logged as -1.
        std::vector<std::string> Lines;
    };
    // Builds the two lines of a plain call: the call line, and a result line that repeats the call
    // text followed by the result. For example, IsBlank gives "FCALL:IsBlank(\"  \")" and
    // "FRSLT:IsBlank(\"  \")=True".
    auto Pair = [](const std::string& Call, const std::string& Result) {
        return std::vector<std::string>{"FCALL:" + Call, "FRSLT:" + Call + Result};
    };
    // For operations that convert dates inside, each entry of Dates is "text formatted", split at
    // column 8. Each entry adds a nested StringToDate call and result pair between the outer call
    // line and the outer result line, so "01082019 01/08/2019" gives the inner result
    // "=01/08/2019".
    auto Dated = [](const std::string& Call, std::vector<std::string> Dates, const std::string& Result) {
        std::vector<std::string> Lines{"FCALL:" + Call};
        for (const std::string& D : Dates) {
            const std::string Inner = "StringToDate(" + D.substr(0, 8) + ", DDMMCCYY)";
            Lines.push_back("FCALL:" + Inner);
            Lines.push_back("FRSLT:" + Inner + "=" + D.substr(9));
        }
        // The outer result line comes last, after every nested conversion, in the order the dates
        // were listed.
        Lines.push_back("FRSLT:" + Call + Result);
        return Lines;
    };
    const std::vector<TCase> Cases = {
        {[&] { return B(L.IsBlank("  ")); }, "T", Pair("IsBlank(\"  \")", "=True")},
        {[&] { return B(L.IsValueLeftJustifiedBlankFilled(" AB ")); }, "F",
         Pair("IsValueLeftJustifiedBlankFilled(\" AB \")", "=False")},
        {[&] { return B(L.IsValueLeftJustifiedZeroFilled("AB00")); }, "T",
         Pair("IsValueLeftJustifiedZeroFilled(\"AB00\")", "=True")},
        {[&] { return B(L.IsValueRightJustifiedZeroFilled("00 12")); }, "F",
         Pair("IsValueRightJustifiedZeroFilled(\"00 12\")", "=False")},
        {[&] { return B(L.IsFloat("1,5")); }, "F", Pair("IsFloat(\"1,5\")", "=False")},
        {[&] { return B(L.IsInteger(" 12 ")); }, "T", Pair("IsInteger(\" 12 \")", "=True")},
        {[&] { return B(L.IsPositiveInteger("0")); }, "T", Pair("IsPositiveInteger(\"0\")", "=True")},
        {[&] { return B(L.IsPositiveIntegerNotZero("0")); }, "F",
         Pair("IsPositiveIntegerNotZero(\"0\")", "=False")},
        {[&] { return B(L.IsPositiveFloat("2.5")); }, "T", Pair("IsPositiveFloat(\"2.5\")", "=True")},
        {[&] { return B(L.IsPositiveFloatNotZero("0.0")); }, "F",
         Pair("IsPositivefloatValueNotZero(\"0.0\")", "=False")},
        {[&] { return B(L.IsValueInLookup("A01 ", "lookupDiag", "Code")); }, "T",
         Pair("IsValueInLookup(\"A01 \", \"lookupDiag\", \"Code\")", "=True")},
        {[&] {
             // AA100 is active in lookupFees on 1 August 2019, so the answer is True, and one
             // nested date conversion is logged.
             return B(L.IsValueInLookupAndCheckDateActive("AA100", "lookupFees", "Code", "01082019",
                                                          "DDMMCCYY", dctInRange));
         },
         "T",
         Dated("IsValueInLookupAndCheckDateActive(\"AA100\", \"lookupFees\", \"Code\", \"01082019\", "
               "\"DDMMCCYY\")",
               {"01082019 01/08/2019"}, "=True")},
        {[&] {
             // ZZ900 is not active across 1 to 30 June 2019, so the answer is False. Both ends are
             // converted, giving two nested StringToDate pairs, start first.
             return B(L.IsValueInLookupAndCheckDateRangeActive("ZZ900", "lookupFees", "Code", "01062019",
                                                               "30062019", "DDMMCCYY", dctInRange));
         },
         "F",
         Dated("IsValueInLookupAndCheckDateRangeActive(\"ZZ900\", \"lookupFees\", \"Code\", \"01062019\", "
               "\"30062019\", \"DDMMCCYY\")",
               {"01062019 01/06/2019", "30062019 30/06/2019"}, "=False")},
        {[&] { return DateTimeToText(L.StringToDate("01072019", "DDMMCCYY")); }, "01/07/2019",
         Pair("StringToDate(01072019, DDMMCCYY)", "=01/07/2019")},
        {[&] { return std::to_string(L.StringToInt(" 42")); }, "42", Pair("StringToInt(\" 42\")", "=42")},
        {[&] { return std::to_string(L.StringToIntDefault("  ", 7)); }, "7",
         Pair("StringToIntDefault(\"  \", 7)", "=7")},
        {[&] { return std::to_string(L.StringToInt64("9000000000")); }, "9000000000",
         Pair("StringToInt64(\"9000000000\")", "=9000000000")},
        {[&] { return std::to_string(L.StringToInt64Default("x", -3)); }, "-3",
         Pair("StringToInt64Default(\"x\", -3)", "=-3")},
        {[&] { return FloatToText(L.StringToFloat("2.5")); }, "2.5",
         Pair("StrToFloat(\"2.5\")", "=    2.50")},
        {[&] { return FloatToText(L.StringToFloatDefault("x", 1.5)); }, "1.5",
         Pair("StrToFloatDefault(\"x\",     1.50)", "    1.50")},
        {[&] { return B(L.IsFormatted("2359", "HHNN")); }, "T",
         Pair("IsFormatted(\"2359\", \"HHNN\")", "=True")},
        {[&] { return std::to_string(L.CalculateLOS("03072019", "01072019", "DDMMCCYY")); }, "2",
         Pair("CalculateLOS(\"03072019\", \"01072019\", \"DDMMCCYY\")", "=2")},
        {[&] { return Text(L.GetValueFromLookup("b02", "lookupDiag", "Code", "Description")); },
         "Second diagnosis of a longer lookup table",
         Pair("GetValueFromLookup(\"b02\", \"lookupDiag\", \"Code\", \"Description\")",
              "=Second diagnosis of a longer lookup table")},
        {[&] {
             // Answers the Fee of the AA100 row active on 1 August, 12.00. The logged name is
             // GetValueFromLookupAndDateActive, without "Check".
             return Text(L.GetValueFromLookupAndCheckDateActive("AA100", "lookupFees", "Code", "Fee",
                                                                "01082019", "DDMMCCYY", dctInRange));
         },
         "12.00",
         Dated("GetValueFromLookupAndDateActive(\"AA100\", \"lookupFees\", \"Code\", \"Fee\", \"01082019\", "
               "\"DDMMCCYY\")",
               {"01082019 01/08/2019"}, "=12.00")},
        {[&] {
             // The range from 1 June to 1 August covers two Fee rows for AA100, so the answer is
             // an array. Text joins it as "10.00|12.00", while the result line lists it as "10.00,
             // 12.00".
             return Text(L.GetValueFromLookupAndCheckDateRangeActive(
                 "AA100", "lookupFees", "Code", "Fee", "01062019", "01082019", "DDMMCCYY", dctInRange));
         },
         "10.00|12.00",
         Dated("GetValueFromLookupAndDateRangeActive(\"AA100\", \"lookupFees\", \"Code\", \"Fee\", "
               "\"01062019\", "
               "\"01082019\", \"DDMMCCYY\")",
               {"01062019 01/06/2019", "01082019 01/08/2019"}, "=10.00, 12.00")},
        {[&] { return Text(L.CalcSummary("Medical", "Benefit;Extra", "'L0001'")); },
         "17.5",
         {"FCALL:CalcSummary(\"Medical\", \"Benefit;Extra\", \"'L0001'\")", "INFOR:10.5", "INFOR:2",
          "INFOR:5", "INFOR:abc   ", "FRSLT:CalcSummary(\"Medical\", \"Benefit;Extra\", \"'L0001'\")=18"}},
        {[&] { return std::to_string(L.CalcRecordCount("Episode")); }, "4",
         Pair("CalcRecordCount(\"Episode\")", "=4")},
        {[&] { return B(L.IsTrimedValueInDataset("Note", "Text", "hello")); }, "T",
         Pair("IsTrimedValueInDataset(\"Note\", \"Text\", \"hello\")", "=-1")},
        {[&] { return Text(L.GetTrimedValueFromDataset("Note", "Text,Kind", "hello,K3", "Kind,linkID")); },
         "K3,L9999",
         Pair("GetTrimedValueFromDataset(\"Note\", \"Text,Kind\", \"hello,K3\",\"Kind,linkID\")",
              "=K3,L9999")},
        {[&] { return B(L.IsValueInDataset("Episode", "LinkID", "L0002", "Amount")); }, "T",
         Pair("IsValueInDataset(\"Episode\", \"LinkID\", \"L0002\", \"Amount\")", "=True")},
        {[&] { return Text(L.GetValueFromDataset("Episode", "LinkID", "L0001", "Amount;AdmDate")); },
         "000120|01072019",
         Pair("GetValueFromDataset(\"Episode\", \"LinkID\", \"L0001\", \"Amount;AdmDate\")",
              "=000120, 01072019")},
        {[&] { return std::to_string(L.GetCountFromDataset("Episode", "LinkID", "L0001")); }, "2",
         Pair("GetCountFromDataset(\"Episode\", \"LinkID\", \"L0001\")", "=2")},
        {[&] { return B(L.IsValueInList("a", "A,B")); }, "T", Pair("IsValueInList(\"a\", \"A,B\")", "=True")},
        {[&] { return B(L.DoesRecordExist("Medical", "\"L0002\"")); }, "T",
         Pair("DoesRecordExist(\"Medical\", \"\"L0002\"\")", "=True")},
        {[&] { return std::to_string(L.GetDatasetCount("Note")); }, "3",
         Pair("GetDatasetCount(\"Note\")", "=3")},
        {[&] { return L.GetValueFromFirstRecInDataset("Note", "Text"); }, "hello ",
         Pair("GetValueFromFirstRecInDataset(\"Note\", \"Text\")", "=\"hello \"")},
    };
    // Pins the number of cases, so a case added to or dropped from the table is noticed; the loop
    // below would pass with any count.
    ASSERT_EQ(Cases.size(), 36u);
    // The capture begins after the cases are built and before any of them runs, so every line it
    // reads comes from a case.
    TCapturedLog Log(Folder.Path());
    for (std::size_t I = 0; I < Cases.size(); ++I) {
        // Lines already written are counted first, so only the lines added by this case's call are
        // compared.
        const std::size_t Before = Log.Lines().size();
        EXPECT_EQ(Cases[I].Run(), Cases[I].Answer) << "case " << I;
        const std::vector<std::string> All = Log.Lines();
        // Lines of the format strings and lookup tables themselves are theirs to pin down.
        std::vector<std::string> Written;
        // The count is cast to the iterator's signed difference type before it offsets begin().
        for (auto It = All.begin() + static_cast<long>(Before); It != All.end(); ++It)
            if (It->find("TFormatStringValidator.Validate") == std::string::npos &&
                It->find("Loading Lookup Table") == std::string::npos)
                Written.push_back(*It);
        EXPECT_EQ(Written, Cases[I].Lines) << "case " << I;
    }
}

// Calls made while the log's file is closed leave nothing behind: not in the file, and not held to be written
// when the file opens again.
TEST_F(RuleUtilityTest, NothingIsWrittenWhileTheLogIsNotLogging) {
    // The capture is made before closing, so any line written after this point, including one held
    // back and written on reopening, would appear in Lines.
    TCapturedLog Log(Folder.Path());
    MainLog->CloseLog();
    // Logging has to read false once the log is closed; otherwise the calls below would not
    // exercise the closed state.
    ASSERT_FALSE(MainLog->Logging());
    Library->IsBlank("x");
    // When logging, CalcSummary writes one INFOR line for each field text it reads, so this call
    // would leave several lines rather than one.
    Library->CalcSummary("Medical", "Benefit", "L0001");
    // The log is reopened before reading, so lines held for a later write would surface now.
    MainLog->OpenLog(true);
    EXPECT_TRUE(Log.Lines().empty());
}

// Compiled rules make the text tests and whole-number readings in place while the log is closed: the same
// answers as the library for every text, and while the log is open the library's own calls and lines.
TEST_F(RuleUtilityTest, CallsMadeInPlaceAnswerAndLogAsTheLibrary) {
    // Both paths below go through the abstract interface, which is the type RuleCalls takes.
    TRuleUtilityFunctionsAbstract* Lib = Library.get();
    // Condenses one text's results into a single string. It has four flags (blank, integer,
    // non-negative integer, non-zero positive integer), then the defaulting read with -7, "|", and
    // the strict read. ThroughCalls selects RuleCalls; otherwise the library's own methods are
    // used.
    auto Answers = [&](std::string_view V, bool ThroughCalls) {
        // Runs one read and turns an EConvertError into "!" followed by its message, so a throw is
        // compared like any other answer. For example, StringToInt of "12a" must raise on both
        // paths with the same message.
        auto Int = [](auto Read) {
            try {
                return std::to_string(Read());
            } catch (const EConvertError& E) {
                return std::string("!") + E.what();
            }
        };
        if (ThroughCalls)
            return B(RuleCalls::IsBlank(Lib, V)) + B(RuleCalls::IsInteger(Lib, V)) +
                   B(RuleCalls::IsPositiveInteger(Lib, V)) + B(RuleCalls::IsPositiveIntegerNotZero(Lib, V)) +
                   Int([&] { return RuleCalls::StringToIntDefault(Lib, V, -7); }) + "|" +
                   Int([&] { return RuleCalls::StringToInt(Lib, V); });
        return B(Lib->IsBlank(V)) + B(Lib->IsInteger(V)) + B(Lib->IsPositiveInteger(V)) +
               B(Lib->IsPositiveIntegerNotZero(V)) + Int([&] { return Lib->StringToIntDefault(V, -7); }) +
               "|" + Int([&] { return Lib->StringToInt(V); });
    };
    // The texts cover blanks and control characters, signs alone, a signed zero, hex-like and
    // exponent forms, both 32-bit edges and one past each, a high byte, long leading zeros, and
    // more digits than 64 bits hold. The high byte is written as two adjacent literals because
    // "\x801" would be read as one hex escape that swallows the 1.
    const char* Texts[] = {"",
                           "   ",
                           "\t\x01 ",
                           " 12 ",
                           "0",
                           "-0",
                           "+5",
                           "-1",
                           "12a",
                           "1 2",
                           "$1F",
                           "1e3",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           ("\x80"
                            "1"),
                           "00000000000000000000012",
                           "99999999999999999999",
                           "-"};
    // With the log closed, compiled calls are expected to take the in-place path; the next
    // assertion confirms this before the answers are compared.
    MainLog->CloseLog();
    ASSERT_TRUE(Lib->CallsMadeInPlace());
    // Every text must give identical flags, defaulting read and strict read, or the same error
    // message, on both paths.
    for (const char* T : Texts)
        EXPECT_EQ(Answers(T, true), Answers(T, false)) << "'" << T << "'";

    // Once the capture is in place the log is logging, and compiled calls are expected to go
    // through the library instead.
    TCapturedLog Log(Folder.Path());
    ASSERT_FALSE(Lib->CallsMadeInPlace());
    // A padded valid number, a non-number and one past the 32-bit maximum cover a plain answer, a
    // defaulted one and the strict read's error.
    for (const char* T : {" 12 ", "x", "2147483648"}) {
        const std::size_t Before = Log.Lines().size();
        // The direct call runs first, so its lines are sliced off before the RuleCalls run adds
        // its own.
        const std::string Direct = Answers(T, false);
        const std::vector<std::string> Lines = Log.Lines();
        const std::vector<std::string> LibraryLines(Lines.begin() + static_cast<long>(Before), Lines.end());
        EXPECT_EQ(Answers(T, true), Direct) << "'" << T << "'";
        const std::vector<std::string> All = Log.Lines();
        // The lines added by the RuleCalls run must equal, one for one, those the direct library
        // calls wrote.
        EXPECT_EQ(std::vector<std::string>(All.begin() + static_cast<long>(Lines.size()), All.end()),
                  LibraryLines)
            << "'" << T << "'";
    }
}

TEST_F(RuleUtilityTest, TextAndNumberTests) {
    using TTest = bool (TRuleUtilityFunctions::*)(std::string_view);
    // Notable cases: tab and CR count as blank, and an all-blank text counts as left-justified
    // blank-filled. IsPositiveInteger accepts 0 while the NotZero form does not. IsInteger stops
    // at 32 bits: 2147483647 and -2147483648 pass, 2147483648 fails. A comma is not read as a
    // decimal point.
    const struct {
        TTest Test;
        const char* Value;
        bool Expected;
    } Cases[] = {
        {&TRuleUtilityFunctions::IsBlank, "   ", true},
        {&TRuleUtilityFunctions::IsBlank, "\t\r", true},
        {&TRuleUtilityFunctions::IsBlank, "0", false},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedBlankFilled, "AB  ", true},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedBlankFilled, " AB ", false},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedBlankFilled, "    ", true},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedZeroFilled, "AB00", true},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedZeroFilled, "AB 0", false},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedZeroFilled, "AB  ", false},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedZeroFilled, "0000", true},
        {&TRuleUtilityFunctions::IsValueLeftJustifiedZeroFilled, "", false},
        {&TRuleUtilityFunctions::IsValueRightJustifiedZeroFilled, "000123", true},
        {&TRuleUtilityFunctions::IsValueRightJustifiedZeroFilled, "  123", false},
        {&TRuleUtilityFunctions::IsValueRightJustifiedZeroFilled, "00 123", false},
        {&TRuleUtilityFunctions::IsValueRightJustifiedZeroFilled, "123 ", false},
        {&TRuleUtilityFunctions::IsValueRightJustifiedZeroFilled, "0000", true},
        {&TRuleUtilityFunctions::IsFloat, " 1.5 ", true},
        {&TRuleUtilityFunctions::IsFloat, "1,5", false},
        {&TRuleUtilityFunctions::IsFloat, "", false},
        {&TRuleUtilityFunctions::IsFloat, "-2e3", true},
        {&TRuleUtilityFunctions::IsInteger, " 12 ", true},
        {&TRuleUtilityFunctions::IsInteger, "", false},
        {&TRuleUtilityFunctions::IsInteger, "1.0", false},
        {&TRuleUtilityFunctions::IsInteger, "$1F", false},
        {&TRuleUtilityFunctions::IsInteger, "2147483647", true},
        {&TRuleUtilityFunctions::IsInteger, "2147483648", false},
        {&TRuleUtilityFunctions::IsInteger, "-2147483648", true},
        {&TRuleUtilityFunctions::IsPositiveInteger, "0", true},
        {&TRuleUtilityFunctions::IsPositiveInteger, "-1", false},
        {&TRuleUtilityFunctions::IsPositiveIntegerNotZero, "0", false},
        {&TRuleUtilityFunctions::IsPositiveIntegerNotZero, "+7", true},
        {&TRuleUtilityFunctions::IsPositiveFloat, " 0 ", true},
        {&TRuleUtilityFunctions::IsPositiveFloat, "-0.5", false},
        {&TRuleUtilityFunctions::IsPositiveFloatNotZero, "0.01", true},
        {&TRuleUtilityFunctions::IsPositiveFloatNotZero, "0", false},
    };
    // Each case calls its member through the library pointer with ->*, so one loop covers all ten
    // tests.
    for (const auto& C : Cases)
        EXPECT_EQ((Library.get()->*C.Test)(C.Value), C.Expected) << "'" << C.Value << "'";

    // "08" matches the listed "08" exactly; "8 " keeps its blank and so matches neither entry.
    EXPECT_TRUE(Library->IsValueInList("08", "8,08"));
    EXPECT_FALSE(Library->IsValueInList("8 ", "8,08"));
    // "a b" matches the quoted entry "A B", so list quotes are removed and letter case is ignored.
    EXPECT_TRUE(Library->IsValueInList("a b", "x,\"A B\""));
    EXPECT_EQ(Library->StringToIntDefault("  ", 7), 7);
    // Integers at the edges of 32 bits, signs alone, and more digits than 64 bits hold.
    const struct {
        const char* Value;
        // The default passed below is 7, so 7 marks a text that is not a 32-bit whole number.
        // -2147483649 and 2147483648 are one past each end, and 999999999999999999 fits in 64 bits
        // but not in 32, so it too gives 7.
        std::int32_t Expected;
    } Integers[] = {
        {" 000081936 ", 81936},
        {"-2147483648", -2147483648},
        {"-2147483649", 7},
        {"2147483648", 7},
        {"+", 7},
        {"-", 7},
        {"-0", 0},
        {"- 5", 7},
        {"0000000000000000000042", 42},
        {"99999999999999999999", 7},
        {"999999999999999999", 7},
        {"12 3", 7},
    };
    // Any mismatch is reported with the text in quotes so that padding is visible.
    for (const auto& C : Integers)
        EXPECT_EQ(Library->StringToIntDefault(C.Value, 7), C.Expected) << "'" << C.Value << "'";
    // 99999999999 is beyond 32 bits but is read in full at 64 bits.
    EXPECT_EQ(Library->StringToInt64Default("99999999999", 0), 99999999999LL);
    // Blanks around a float are ignored, so " 3.25 " reads as 3.25 rather than the default.
    EXPECT_DOUBLE_EQ(Library->StringToFloatDefault(" 3.25 ", 0), 3.25);
}

TEST_F(RuleUtilityTest, WholeNumbersAreReadUpToTheirLimitsAndNoFurther) {
    // 9223372036854775807 is the int64 maximum and reads; one more, or 9999999999999999999, gives
    // -7. A "+" with leading zeros still reads the maximum, and 29 characters of zeros ending in
    // 12 read as 12, so the digit count alone never refuses a text.
    const struct {
        const char* Value;
        std::int64_t Expected; // Default (-7) when the text is no 64-bit whole number
    } Cases[] = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", -7},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", -7},
        {"+0009223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"00000000000000000000000000012", 12},
        {"999999999999999999", 999999999999999999LL},
        {"9999999999999999999", -7},
        {"99999999999999999999", -7},
        {"123456789012345678x", -7},
        {"1234567890123456789x", -7},
        {"-", -7},
        {"+", -7},
        {"--1", -7},
        {"1 2", -7},
        {"\x80", -7},
        {" \t-42 ", -42},
    };
    // Each text is read with default -7, so any refusal shows as -7.
    for (const auto& C : Cases)
        EXPECT_EQ(Library->StringToInt64Default(C.Value, -7), C.Expected) << "'" << C.Value << "'";
    // The 32-bit read accepts its exact maximum.
    EXPECT_EQ(Library->StringToIntDefault("2147483647", 0), 2147483647);
    EXPECT_EQ(Library->StringToIntDefault("-2147483649", 5), 5);
    // 4294967296 is 2^32, which gives the default 5 rather than wrapping to 0.
    EXPECT_EQ(Library->StringToIntDefault("4294967296", 5), 5);
}

TEST_F(RuleUtilityTest, ConversionsRaiseTheConversionError) {
    // The strict reads raise EConvertError where the defaulting reads return their default; an
    // empty text is refused too.
    EXPECT_THROW(Library->StringToInt(""), EConvertError);
    EXPECT_THROW(Library->StringToInt("12a"), EConvertError);
    EXPECT_THROW(Library->StringToInt64("1.5"), EConvertError);
    EXPECT_THROW(Library->StringToFloat("abc"), EConvertError);
    try {
        // 31 February does not exist; the message quotes the text as given.
        Library->StringToDate("31022019", "DDMMCCYY");
        FAIL() << "no error";
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), "'31022019' is not a valid date.");
    }
    // "3107201" has only seven digits, so it is no DDMMCCYY date, and the stay cannot be
    // calculated.
    EXPECT_THROW(Library->CalculateLOS("01072019", "3107201", "DDMMCCYY"), EConvertError);
    // The text "1234" is refused under the format "N" with a conversion error.
    EXPECT_THROW(Library->StringToDate("1234", "N"), EConvertError);
    // "QQ" fails while the format itself is parsed, which raises a different exception from a text
    // that fails a valid format.
    EXPECT_THROW(Library->IsFormatted("1", "QQ"), EFormatStringError);
    // A same-day stay counts as 1. Together with the next line, both a zero-day and a one-day
    // difference give 1.
    EXPECT_EQ(Library->CalculateLOS("01072019", "01072019", "DDMMCCYY"), 1);
    EXPECT_EQ(Library->CalculateLOS("01012020", "31122019", "DDMMCCYY"), 1);
    // Swapping the two dates gives the same length, so the order of the arguments does not matter.
    EXPECT_EQ(Library->CalculateLOS("01072019", "01082019", "DDMMCCYY"),
              Library->CalculateLOS("01082019", "01072019", "DDMMCCYY"));
    // The refused "QQ" adds no validator, and DDMMCCYY, used several times in this test, counts
    // once.
    EXPECT_EQ(Library->FormatValidators().Count(), 2u); // "DDMMCCYY" and "N", each parsed once
}

TEST_F(RuleUtilityTest, AMissingLookupTableIsReportedNotRaised) {
    TCapturedLog Log(Folder.Path());
    // A missing table answers False and sets the library's flag instead of raising.
    EXPECT_FALSE(Library->IsValueInLookup("A01", "lookupNope", "Code"));
    EXPECT_TRUE(Library->LookupTableNotFound);
    const Variant Value = Library->GetValueFromLookup("A01", "lookupNope", "Code", "Description");
    // The value read from a missing table is an empty string Variant, not null.
    EXPECT_TRUE(Value.Identical(Variant(""))) << Value.DebugText();
    // "3102" is no DDMMCCYY date, so this call raises a conversion error that is not swallowed as
    // the missing table is.
    EXPECT_THROW(Library->IsValueInLookupAndCheckDateActive("A01", "lookupNope", "Code", "3102", "DDMMCCYY",
                                                            dctInRange),
                 EConvertError);
    EXPECT_TRUE(Library->IsValueInLookup("A01", "lookupDiag", "Code"));
    EXPECT_TRUE(Library->LookupTableNotFound); // never reset
    // Several misses leave a single message in the bank.
    ASSERT_EQ(ProcessingMessageBank.Messages().Count(), 1);
    EXPECT_EQ(ProcessingMessageBank.Messages()[0], "One or more lookup tables were not found.");
    // Exactly two lines read "ERROR:Lookup table not found" across the calls above.
    int Errors = 0;
    for (const std::string& Line : Log.Lines())
        Errors += Line == "ERROR:Lookup table not found";
    EXPECT_EQ(Errors, 2);
    // Z99 is absent from lookupDiag, and the field-check lookups also report the missing-table
    // flag as set.
    EXPECT_FALSE(Library->FieldCheckLookups().IsValueInLookup("Z99", "lookupDiag", "Code"));
    EXPECT_TRUE(Library->FieldCheckLookups().GetLookupTableNotFound());
}

TEST_F(RuleUtilityTest, AFieldsLookupResolvedOnceAnswersAsTheNamedLookupOfEachLibrary) {
    // Starts with no table; the first call that finds lookupDiag stores it in Resolved.Table.
    TFieldLookup Resolved;
    const char* const Values[] = {"A01", "Z99", "a01", "", "A01", "Z99"}; // trimmed, as the checks give them
    // Every value, including the repeats, the lower-case "a01" and the empty text, must answer as
    // the library's named lookup does.
    for (const char* Value : Values)
        EXPECT_EQ(Library->FieldCheckLookups().IsValueInFieldLookup(Value, "lookupDiag", "Code", Resolved),
                  Library->IsValueInLookup(Value, "lookupDiag", "Code"))
            << "'" << Value << "'";
    ASSERT_NE(Resolved.Table, nullptr);
    // The stored table is the same object the lookup manager hands out for that name.
    EXPECT_EQ(Resolved.Table, Library->LookupManager()->GetLookupTable(nullptr, "lookupDiag"));

    // A missing table is asked by name every time, and reported.
    TFieldLookup Missing;
    // Asked twice, a missing table never fills in Missing.Table, so each ask looks it up by name
    // again.
    for (int I = 0; I < 2; ++I)
        EXPECT_FALSE(Library->FieldCheckLookups().IsValueInFieldLookup("A01", "lookupNope", "Code", Missing));
    EXPECT_EQ(Missing.Table, nullptr);
    EXPECT_TRUE(Library->FieldCheckLookups().GetLookupTableNotFound());

    // A library made after the first is gone resolves the field again, with its own tables.
    Library = std::make_unique<TRuleUtilityFunctions>(Collection.get(), RawData.get());
    // Resolved still holds the destroyed library's table pointer. These calls must answer from the
    // new library's tables (A01 True, Z99 False) and leave Resolved pointing at the new table.
    EXPECT_TRUE(Library->FieldCheckLookups().IsValueInFieldLookup("A01", "lookupDiag", "Code", Resolved));
    EXPECT_FALSE(Library->FieldCheckLookups().IsValueInFieldLookup("Z99", "lookupDiag", "Code", Resolved));
    EXPECT_EQ(Resolved.Table, Library->LookupManager()->GetLookupTable(nullptr, "lookupDiag"));
}

// A compiled rule's lookup keeps the table and column it found for its place in the code; the same place may
// ask by other names (a name made from values), find no table, or be logged, and answers as the library.
TEST_F(RuleUtilityTest, ALookupResolvedForItsPlaceAnswersAsTheNamedLookup) {
    TRuleUtilityFunctionsAbstract* Lib = Library.get();
    // The names are kept as strings so that Asks can point at them, letting one place switch
    // between lookupDiag, lookupFees, lookupNope and back.
    const std::string Diag = "lookupDiag", Fees = "lookupFees", Nope = "lookupNope", Code = "Code";
    // Asks include a value with surrounding blanks, AA100 asked in both tables, an empty value and
    // a missing table, all through one place.
    const struct {
        const char* Value;
        const std::string* Table;
    } Asks[] = {{"A01", &Diag},   {" A01 ", &Diag}, {"Z99", &Diag}, {"AA100", &Fees}, {"A01", &Fees},
                {"AA100", &Diag}, {"", &Diag},      {"A01", &Nope}, {"A01", &Diag},   {"AA100", &Fees}};
    // Every ask passes through this one lambda, so RULE_CALL_SITE names the same place each time,
    // whatever table is asked.
    auto AskAtOnePlace = [&](std::string_view Value, const std::string& Table) {
        return RuleCalls::IsValueInLookup(Lib, Value, Table, Code, RULE_CALL_SITE);
    };
    // The log is closed, so the place answers without writing lines.
    MainLog->CloseLog();
    // A second pass repeats every ask, so it runs with whatever the place kept from the first
    // pass.
    for (int Pass = 0; Pass < 2; ++Pass)
        for (const auto& Ask : Asks)
            EXPECT_EQ(AskAtOnePlace(Ask.Value, *Ask.Table),
                      Library->IsValueInLookup(Ask.Value, *Ask.Table, Code))
                << "'" << Ask.Value << "' in " << *Ask.Table;
    // lookupNope is missed four times (once at the place and once directly, on each pass), yet
    // only one message is left.
    EXPECT_EQ(ProcessingMessageBank.Messages().Count(), 1);

    // Logged, a place resolved before writes the library's own lines, the missing table's error too.
    ASSERT_TRUE(AskAtOnePlace("A01", Diag));
    // From here the log is open, and the place already resolved above must still write the
    // library's lines.
    TCapturedLog Log(Folder.Path());
    for (const auto& Ask : Asks) {
        const std::size_t Before = Log.Lines().size();
        // The direct call runs first, so its lines are sliced off before the place's call adds its
        // own.
        const bool Direct = Library->IsValueInLookup(Ask.Value, *Ask.Table, Code);
        const std::vector<std::string> Lines = Log.Lines();
        EXPECT_EQ(AskAtOnePlace(Ask.Value, *Ask.Table), Direct);
        const std::vector<std::string> All = Log.Lines();
        // The place's lines must equal the library's for each ask, including the error line of the
        // missing table.
        EXPECT_EQ(std::vector<std::string>(All.begin() + static_cast<long>(Lines.size()), All.end()),
                  std::vector<std::string>(Lines.begin() + static_cast<long>(Before), Lines.end()))
            << "'" << Ask.Value << "' in " << *Ask.Table;
    }
}

TEST_F(RuleUtilityTest, KeyCountsMustMatchValueCounts) {
    // "Text,Kind" is two keys against one value, "Text" is one key against two values "a,b", and
    // "" is no value against one key.
    const struct {
        std::function<void()> Run;
        const char* Message;
    } Cases[] = {
        {[&] { Library->IsTrimedValueInDataset("Note", "Text,Kind", "a"); },
         "Number of key fields not consistent of number of values for IsTrimedValueInDataset"},
        {[&] { Library->GetTrimedValueFromDataset("Note", "Text", "a,b", "Kind"); },
         "Number of key fields not consistent of number of values for GetTrimedValueFromDataset"},
        {[&] { Library->GetCountFromDataset("Note", "Text", ""); },
         "Number of key fields not consistent of number of values for GetCountFromDataset"},
    };
    // Each call must raise, and its message must name the operation.
    for (const auto& C : Cases) {
        try {
            C.Run();
            ADD_FAILURE() << "no error: " << C.Message;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

TEST_F(RuleUtilityTest, TrimmedSearchesFindTheFirstMatchingRecord) {
    // "L3" finds the record stored as "L3   " because the field is trimmed before comparing.
    EXPECT_TRUE(Library->IsTrimedValueInDataset("Episode", "LinkID", "L3"));
    EXPECT_TRUE(Library->IsTrimedValueInDataset("Episode", "LinkID,Diag", "L0001,Q99"));
    // L0002's Episode has Diag C03, so the pair has no record.
    EXPECT_FALSE(Library->IsTrimedValueInDataset("Episode", "LinkID,Diag", "L0002,Q99"));
    // A quoted text with a leading blank finds nothing, while bare "pad" matches the field " pad
    // " once the field is trimmed.
    EXPECT_FALSE(Library->IsTrimedValueInDataset("Note", "Text", "\" pad\""));
    EXPECT_TRUE(Library->IsTrimedValueInDataset("Note", "Text", "pad"));
    // An empty key list matches nothing, and a missing record type answers False instead of
    // raising.
    EXPECT_FALSE(Library->IsTrimedValueInDataset("Note", "", ""));
    EXPECT_FALSE(Library->IsTrimedValueInDataset("Nothing", "Text", "pad"));
    // Two result fields come back joined by a comma, in the order they are named.
    EXPECT_EQ(Text(Library->GetTrimedValueFromDataset("Episode", "LinkID", "L0001", "Diag3,Amount")),
              "ZZZ,000120");
    // Result texts are not trimmed: a blank field is a text of its width.
    EXPECT_EQ(Text(Library->GetTrimedValueFromDataset("Episode", "LinkID", "L0002", "Diag2,Diag")),
              "   ,C03");
    // No matching record, an empty result list and a missing record type all give Variant(false),
    // not null.
    for (const Variant& None : {Library->GetTrimedValueFromDataset("Episode", "LinkID", "L0009", "Diag"),
                                Library->GetTrimedValueFromDataset("Episode", "LinkID", "L0002", ""),
                                Library->GetTrimedValueFromDataset("Nothing", "LinkID", "L0002", "Diag")})
        EXPECT_TRUE(None.Identical(Variant(false))) << None.DebugText();
    // The action changes during a run: it is compared record by record, never from an index.
    EXPECT_FALSE(Library->IsTrimedValueInDataset("Episode", "Action", "9"));
    // One index per record type and key, built once for the run.
    for (const char* Text : {"hello", "pad", "none", "hello"})
        Library->IsTrimedValueInDataset("Note", "Text", Text);
    // The Note searches above, repeats included, have already built the index for Note and Text.
    const std::size_t Built = Library->DatasetIndexCount();
    // A Get on the same record type and key must reuse that index, leaving the count unchanged.
    Library->GetTrimedValueFromDataset("Note", "Text", "pad", "Kind");
    EXPECT_EQ(Library->DatasetIndexCount(), Built);
}

TEST_F(RuleUtilityTest, ValueLookupsAnswerAsTheDatasetLookupDoes) {
    // The cases include a padded key "L3   ", a wildcard-like "L000*", "700" against the stored
    // "000700", the LineNo field, a result named "linkID" in other letter case, and a Benefit "
    // 100" with its leading blanks.
    const struct {
        const char* Record;
        const char* Keys;
        const char* Value;
        const char* Results;
    } Cases[] = {
        {"Episode", "LinkID", "L0001", "Amount"},  {"Episode", "LinkID", "L3", "Amount;Diag2"},
        {"Episode", "LinkID", "L3   ", "Amount"},  {"Episode", "LinkID", "L000*", "Amount"},
        {"Episode", "Amount", "000700", "LinkID"}, {"Episode", "Amount", "700", "LinkID"},
        {"Episode", "LineNo", "6", "Amount"},      {"Note", "Text", "hello", "Kind"},
        {"Note", "Text", "hello ", "Kind;linkID"}, {"Note", "Kind", "K2", "Text"},
        {"Medical", "LinkID", "L0002", "Benefit"}, {"Medical", "Benefit", "   100", "LinkID"},
    };
    int Found = 0;
    for (const auto& C : Cases) {
        // The answer expected is the dataset's own Lookup, with the single value wrapped in a
        // one-element array.
        const Variant Expected =
            Dataset(C.Record).Lookup(C.Keys, Variant::ArrayOf({Variant(C.Value)}), C.Results);
        const Variant Got = Library->GetValueFromDataset(C.Record, C.Keys, C.Value, C.Results);
        EXPECT_TRUE(Got.Identical(Expected)) << C.Record << " " << C.Keys << "='" << C.Value
                                             << "': " << Got.DebugText() << " / " << Expected.DebugText();
        // IsValueInDataset must be True exactly when the dataset's Lookup found a record.
        EXPECT_EQ(Library->IsValueInDataset(C.Record, C.Keys, C.Value, C.Results), !Expected.IsNull());
        Found += !Expected.IsNull();
    }
    // At least seven of the twelve cases find a record, so agreement cannot come only from both
    // sides answering null.
    EXPECT_GE(Found, 7);
    // A key read from a line keeps its trailing blanks; it finds the record whose key the index table keeps
    // without them.
    const Variant Padded = Library->GetValueFromDataset("Episode", "LinkID", "L3   ", "Amount");
    // The trailing blanks of "L3   " still find the record, with the same Amount as "L3".
    EXPECT_FALSE(Padded.IsNull());
    EXPECT_TRUE(Padded.Identical(Library->GetValueFromDataset("Episode", "LinkID", "L3", "Amount")));
    // The first record without a key; no dataset: False, and not "in" the dataset.
    EXPECT_EQ(Text(Library->GetValueFromDataset("Note", "", "", "Kind")), "K1");
    // A missing record type gives Variant(false) and is not "in" the dataset.
    EXPECT_TRUE(
        Library->GetValueFromDataset("Nothing", "LinkID", "L0001", "Amount").Identical(Variant(false)));
    EXPECT_FALSE(Library->IsValueInDataset("Nothing", "LinkID", "L0001", "Amount"));
    // An unknown key field raises EDatabaseError instead of answering False.
    EXPECT_THROW(Library->GetValueFromDataset("Episode", "NoField", "1", "Amount"), EDatabaseError);
    // A list naming a missing field raises every time it is asked.
    for (int Time = 0; Time < 2; ++Time)
        EXPECT_THROW(Library->GetValueFromDataset("Episode", "LinkID", "L3", "Amount;Nope"), EDatabaseError);
}

TEST_F(RuleUtilityTest, ValueLookupsFollowTheDatasetsOrderWhenTheSameQuestionIsAskedAgain) {
    // Positions are those of the order walked: after a change of order the same question finds its record in
    // the new order, and in the old one again after it.
    TRawDataset& Episode = Dataset("Episode");
    // The first index definition's name is used to switch the Episode dataset out of file order.
    const std::string FirstIndex = Episode.IndexDefs()[0].Name;
    // Alternating file order and the first index twice means each switch back repeats earlier
    // questions after a change of order.
    for (const std::string& Index : {std::string(), FirstIndex, std::string(), FirstIndex}) {
        Episode.SetIndexName(Index);
        for (const char* Key : {"L0002", "L3", "L0001"}) {
            const Variant Expected =
                Episode.Lookup("LinkID", Variant::ArrayOf({Variant(Key)}), "Amount;AdmDate");
            const Variant Got = Library->GetValueFromDataset("Episode", "LinkID", Key, "Amount;AdmDate");
            EXPECT_TRUE(Got.Identical(Expected))
                << "'" << Index << "' " << Key << ": " << Got.DebugText() << " / " << Expected.DebugText();
        }
    }
    // The dataset is returned to file order.
    Episode.SetIndexName("");
}

TEST_F(RuleUtilityTest, CountsEqualTheFilterAndLeaveTheDatasetAsItWas) {
    // The cases include two keys, the padded "L3   ", a quoted value containing an apostrophe, a
    // wildcard-like "L00*", the Action field and a Medical key.
    const struct {
        const char* Record;
        const char* Fields;
        const char* Values;
    } Cases[] = {
        {"Episode", "LinkID", "L0001"}, {"Episode", "LinkID,Diag", "L0001,A01"},
        {"Episode", "LinkID", "L3"},    {"Episode", "LinkID", "L3   "},
        {"Episode", "Diag2", "A01"},    {"Note", "Text", "hello "},
        {"Note", "Text", "\"it's\""},   {"Episode", "LinkID", "L00*"},
        {"Episode", "Action", "1"},     {"Medical", "LinkID", "L0001"},
    };
    for (const auto& C : Cases) {
        TRawDataset& D = Dataset(C.Record);
        // The dataset is placed on its second record, so a count that moved the cursor would show
        // in RecNo.
        D.First();
        D.Next();
        const int RecNo = D.RecNo();
        const std::int32_t Count = Library->GetCountFromDataset(C.Record, C.Fields, C.Values);
        // The count must leave no filter switched on and the cursor where it was.
        EXPECT_FALSE(D.Filtered());
        EXPECT_EQ(D.RecNo(), RecNo);
        std::string Filter;
        // The same comma texts are split for the filter, so each field is paired with its value by
        // position.
        const auto Names = TStringList::SplitCommaText(C.Fields);
        const auto Values = TStringList::SplitCommaText(C.Values);
        for (std::size_t I = 0; I < Names.size(); ++I)
            Filter += (I ? " and " : "") + Names[I] + "='" + ReplaceAll(Values[I], "'", "''") + "'";
        D.SetFilter(Filter);
        D.SetFiltered(true);
        // The library's count must equal the records the equivalent filter leaves.
        EXPECT_EQ(Count, D.RecordCount()) << C.Record << ": " << Filter;
        D.SetFiltered(false);
    }
    EXPECT_EQ(Library->GetCountFromDataset("Episode", "LinkID", "L0001"), 2);
    // No keys count nothing, and a missing record type counts 0 instead of raising.
    EXPECT_EQ(Library->GetCountFromDataset("Episode", "", ""), 0);
    EXPECT_EQ(Library->GetCountFromDataset("Nothing", "LinkID", "L0001"), 0);
}

TEST_F(RuleUtilityTest, RecordExistenceAndSummariesUseTheFirstIndex) {
    // "L3" is found through the first index even though the stored key is "L3   ".
    EXPECT_TRUE(Library->DoesRecordExist("Episode", "L3"));
    EXPECT_FALSE(Library->DoesRecordExist("Episode", "'L0009'"));
    EXPECT_FALSE(Library->DoesRecordExist("Nothing", "L0001"));
    // Each key text answers for itself, asked again, after another or of another record type.
    EXPECT_TRUE(Library->DoesRecordExist("Episode", "L3"));
    EXPECT_FALSE(Library->DoesRecordExist("Medical", "L3"));
    EXPECT_TRUE(Library->DoesRecordExist("Medical", "L0002"));
    // Note has no index, so both DoesRecordExist and CalcSummary raise with the caller named in
    // the message.
    try {
        Library->DoesRecordExist("Note", "hello");
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Index not set for Note.  Reported by DoesRecordExist.");
    }
    try {
        Library->CalcSummary("Note", "Kind", "hello");
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Index not set for Note.  Reported by CalcSummary.");
    }

    TRawDataset& Medical = Dataset("Medical");
    // The dataset is moved to its second record in file order, so any change of position or order
    // by the summary would show.
    Medical.First();
    Medical.Next();
    const int RecNo = Medical.RecNo();
    const std::string IndexName = Medical.IndexName();
    // 10.5 and 5 from Benefit plus 2 from Extra give 17.5; the "abc   " Extra is skipped.
    EXPECT_DOUBLE_EQ(Library->CalcSummary("Medical", "Benefit;Extra", "L0001").AsDouble(), 17.5);
    EXPECT_EQ(Medical.RecNo(), RecNo);
    EXPECT_EQ(Medical.IndexName(), IndexName);
    EXPECT_FALSE(Medical.RangeActive());
    // The summary made one subset for Medical and L0001.
    EXPECT_EQ(RawData->Subsets().Count(), 1);
    // The same record type and key text reuse the subset, whatever the summary fields.
    EXPECT_DOUBLE_EQ(Library->CalcSummary("Medical", "Extra", "L0001").AsDouble(), 2);
    EXPECT_EQ(RawData->Subsets().Count(), 1);
    // A key with no records and a missing record type both give the integer Variant(0).
    EXPECT_TRUE(Library->CalcSummary("Medical", "Benefit", "L0009").Identical(Variant(0)));
    EXPECT_TRUE(Library->CalcSummary("Nothing", "Benefit", "L0001").Identical(Variant(0)));
    try {
        // An unknown summary field raises, and the message names the field and the caller.
        Library->CalcSummary("Medical", "Nope", "L0001");
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Could not find summary field(s) - Nope.  Reported by CalcSummary.");
    }
}

TEST_F(RuleUtilityTest, KeyTextsAreReadAlikeInEveryQuoting) {
    // A key in double quotes as rules write it, and the texts around that form that are read otherwise.
    const struct {
        const char* Text;
        bool Exists;
    } Cases[] = {
        {"\"L3\"", true},    {"L3", true},         {"'L3'", true},       {"\"'L3'\"", true},
        {"\"L3  \"", true},  {"\"L3\" ", true},    {" \"L3\"", true},    {"\" L3\"", false},
        {"\"'L3\"", false},  {"\"\"", false},      {"\"'\"", false},     {"\"L\"\"3\"", false},
        {"\"L0002\"", true}, {"\"l0002\"", false}, {"\"L0009\"", false}, {"\"L3\"\t", true},
    };
    // Each text must give the stated existence for Episode.
    for (const auto& C : Cases)
        EXPECT_EQ(Library->DoesRecordExist("Episode", C.Text), C.Exists) << C.Text;
}

TEST_F(RuleUtilityTest, SummariesAreAlikeAndLeaveTheDatasetAsItWasInEveryOrderAndPosition) {
    // In file order the subset comes from the first index without switching the dataset to it; on an index,
    // with a range or with a filter the dataset switches and comes back. Either way the sum is the same and
    // the dataset keeps its order, range, filter and record.
    TRawDataset& Medical = Dataset("Medical");
    // The first index definition's name, used both for switching and for the range below.
    const std::string FirstIndex = Medical.IndexDefs()[0].Name;
    const struct {
        const char* Name;
        std::function<void()> Set;
    } Cases[] = {
        {"file order, second record",
         [&] {
             Medical.First();
             Medical.Next();
         }},
        {"file order, first record", [&] { Medical.First(); }},
        {"file order, past the end",
         [&] {
             Medical.Last();
             Medical.Next();
         }},
        {"first index",
         [&] {
             // The dataset is put on the first index with the cursor on its last record.
             Medical.SetIndexName(FirstIndex);
             Medical.Last();
         }},
        {"first index with a range",
         [&] {
             // The range keeps only the two L0001 records; Next moves to the second of them.
             Medical.SetIndexName(FirstIndex);
             Medical.SetRange({Variant("L0001")}, {Variant("L0001")});
             Medical.Next();
         }},
        {"filtered",
         [&] {
             // This filter keeps only L0002's Medical line, so neither L0001 record is visible,
             // yet the sum must still be 17.5.
             Medical.SetFilter("Benefit = '   100'");
             Medical.SetFiltered(true);
         }},
    };
    for (const auto& C : Cases) {
        // Each setup starts from file order with no filter, so states do not carry over between
        // cases.
        Medical.SetFiltered(false);
        Medical.SetIndexName("");
        C.Set();
        // Subsets are forgotten, so the summary builds its subset under the state just set up.
        RawData->Subsets().Clear();
        // Line, order, range and filter are recorded so they can be checked after the summary.
        const std::int32_t LineNo = Medical.GetCurrentLineNo();
        const std::string Index = Medical.IndexName();
        const bool Range = Medical.RangeActive();
        const bool Filtered = Medical.Filtered();
        // The sum must be the same, 17.5, whatever the order, range, filter or position.
        EXPECT_DOUBLE_EQ(Library->CalcSummary("Medical", "Benefit;Extra", "L0001").AsDouble(), 17.5)
            << C.Name;
        EXPECT_EQ(Medical.GetCurrentLineNo(), LineNo) << C.Name;
        EXPECT_FALSE(Medical.Eof()) << C.Name;
        EXPECT_EQ(Medical.IndexName(), Index) << C.Name;
        EXPECT_EQ(Medical.RangeActive(), Range) << C.Name;
        EXPECT_EQ(Medical.Filtered(), Filtered) << C.Name;
    }
}

TEST(RuleUtilitySummaries, SumsOverManyRecordsOfAKeyEqualTheSumOfTheRecordsAndAreNotMadeAgain) {
    // Medical records of a few keys throughout the file, as when months are joined: L0001 many times, L0002
    // fewer, L0003 three times; texts that are blank or not numbers are skipped.
    const char* const Benefits[] = {"  10.5", "     2", "      ", "abc   ", " -3.25", "   100"};
    const char* const Extras[] = {"     1", "  0.75", "x     ", "      "};
    std::vector<std::string> Lines;
    std::map<std::string, std::pair<double, bool>> Benefit, Both; // per key: the sum, and whether any value
    // Medical records per key, used to predict the INFOR lines written while logging.
    std::map<std::string, int> Records;
    // Mirrors the summary's reading. An all-blank text is skipped; otherwise strtod must use the
    // whole text. "  10.5" gives 10.5, while "abc   " and "x     " stop early and are skipped.
    auto Add = [](std::pair<double, bool>& Sum, const std::string& Text) {
        if (Text.find_first_not_of(' ') == std::string::npos)
            return;
        char* End = nullptr;
        const double Number = std::strtod(Text.c_str(), &End);
        if (End && *End == '\0') {
            Sum.first += Number;
            Sum.second = true;
        }
    };
    // I%40==7 selects L0003 at I = 7, 47 and 87. The other multiples of 3 give L0002 (39 records,
    // since 87 is taken). The rest give L0001 (78 records).
    for (int I = 0; I < 120; ++I) {
        const std::string Key = I % 40 == 7 ? "L0003" : (I % 3 == 0 ? "L0002" : "L0001");
        const std::string B = Benefits[I % 6], X = Extras[I % 4];
        Lines.push_back("E" + Key + "000120A01B02ZZZ0107201903072019");
        Lines.push_back("M" + Key + B + X);
        ++Records[Key];
        Add(Benefit[Key], B);
        Add(Both[Key], B);
        Add(Both[Key], X);
    }
    TScratchFolder Folder;
    auto Collection = LoadCollection();
    auto RawData = BuildRawData(*Collection, Folder.Path() / "data.txt", Lines);
    TRuleUtilityFunctions Library(Collection.get(), RawData.get());
    // Without any number the expected sum is the integer Variant(0); otherwise it is the double
    // sum.
    auto Expected = [](const std::pair<double, bool>& Sum) {
        return Sum.second ? Variant(Sum.first) : Variant(0);
    };
    // Every Episode asks, as the validator does, with its subsets forgotten after each record.
    for (int I = 0; I < 120; ++I) {
        // The key is read back from columns 1 to 5 of Episode I's line.
        const std::string Key = Lines[static_cast<std::size_t>(2 * I)].substr(1, 5);
        // Bare, double-quoted and single-quoted keys must give the same sums.
        for (const std::string& Text : {Key, "\"" + Key + "\"", "'" + Key + "'"}) {
            // Subsets are forgotten before every ask, as after each record the validator checks.
            RawData->Subsets().Clear();
            const Variant One = Library.CalcSummary("Medical", "Benefit", Text);
            EXPECT_TRUE(One.Identical(Expected(Benefit[Key]))) << Text << ": " << One.AsString();
            const Variant Two = Library.CalcSummary("Medical", "Benefit;Extra", Text);
            EXPECT_TRUE(Two.Identical(Expected(Both[Key]))) << Text << ": " << Two.AsString();
        }
        // A key of many records is summed once for the run: asked again, no subset is made for it.
        RawData->Subsets().Clear();
        // Asked again after the subsets were cleared.
        Library.CalcSummary("Medical", "Benefit", Key);
        // Only L0003, with its three records, makes a subset again; L0001 and L0002 make none.
        EXPECT_EQ(RawData->Subsets().Count(), Key == "L0003" ? 1 : 0) << Key;
    }
    RawData->Subsets().Clear();
    // A key with no records gives the integer Variant(0), and an unknown field raises.
    EXPECT_TRUE(Library.CalcSummary("Medical", "Benefit", "L0009").Identical(Variant(0)));
    EXPECT_THROW(Library.CalcSummary("Medical", "Nope", "L0001"), Exception);

    // While logging, every record's texts are written each time, also for a key summed before.
    TCapturedLog Captured(Folder.Path());
    // Two asks for L0001, each after its subsets were cleared.
    for (int Ask = 0; Ask < 2; ++Ask) {
        RawData->Subsets().Clear();
        Library.CalcSummary("Medical", "Benefit", "L0001");
    }
    // Each ask writes one INFOR line per L0001 record, so 2 × 78 = 156 lines.
    int Texts = 0;
    for (const std::string& Line : Captured.Lines())
        Texts += Line.rfind("INFOR:", 0) == 0;
    EXPECT_EQ(Texts, 2 * Records["L0001"]);
}

TEST_F(RuleUtilityTest, DatasetOperationsRefuseWhileTheDatasetsAreIncomplete) {
    // Marks the scan as unfinished, so every dataset operation below must refuse.
    RawData->SetScanUnfinished(true);
    // IsValueInDataset and GetValueFromDataset both report DoGetValueFromDataset as the caller;
    // the rest report their own names.
    const struct {
        std::function<void()> Run;
        const char* Caller;
    } Cases[] = {
        {[&] { Library->CalcRecordCount("Episode"); }, "CalcRecordCount"},
        {[&] { Library->GetDatasetCount("Episode"); }, "GetDatasetCount"},
        {[&] { Library->IsTrimedValueInDataset("Episode", "LinkID", "L3"); }, "IsTrimedValueInDataset"},
        {[&] { Library->GetTrimedValueFromDataset("Episode", "LinkID", "L3", "Amount"); },
         "GetTrimedValueFromDataset"},
        {[&] { Library->IsValueInDataset("Episode", "LinkID", "L3", "Amount"); }, "DoGetValueFromDataset"},
        {[&] { Library->GetValueFromDataset("Episode", "LinkID", "L3", "Amount"); }, "DoGetValueFromDataset"},
        {[&] { Library->GetCountFromDataset("Episode", "LinkID", "L3"); }, "GetCountFromDataset"},
        {[&] { Library->DoesRecordExist("Episode", "L3"); }, "DoesRecordExist"},
        {[&] { Library->CalcSummary("Medical", "Benefit", "L3"); }, "CalcSummary"},
        {[&] { Library->GetValueFromFirstRecInDataset("Episode", "LinkID"); },
         "GetValueFromFirstRecInDataset"},
    };
    // Each operation must raise instead of answering from partial data.
    for (const auto& C : Cases) {
        try {
            C.Run();
            ADD_FAILURE() << "no error: " << C.Caller;
        } catch (const Exception& E) {
            // The message has to contain "not fully loaded for" followed by the reporting caller
            // and a full stop.
            EXPECT_NE(E.Message().find(std::string("not fully loaded for ") + C.Caller + "."),
                      std::string::npos)
                << E.Message();
        }
    }
}
