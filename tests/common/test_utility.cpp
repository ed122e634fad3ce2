// Tests of the general helpers: lists, quotes, padding, dates, hex, replacing, argument arrays and removal
// lists.
#include "common/unitDateUtils.h"
#include "common/unitUtility.h"
#include "common/unitUtilityValdrix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Adds its Id to the shared Order vector when destroyed, so a test can see the order in which a
// list frees its objects; Order must outlive every Recorder.
struct Recorder {
    Recorder(int Id, std::vector<int>& Order) : FId(Id), FOrder(Order) {}
    ~Recorder() { FOrder.push_back(FId); }
    int FId;
    std::vector<int>& FOrder;
};

TEST(UtilityTest, ClearAndFreeObjectListFreesFromLastToFirst) {
    std::vector<int> Order;
    std::vector<std::unique_ptr<Recorder>> List;
    for (int I = 0; I < 3; ++I)
        List.push_back(std::make_unique<Recorder>(I, Order));
    // For a vector of owned pointers the objects are destroyed from last to first, so ids 0, 1, 2
    // are recorded as 2, 1, 0, and the vector is left empty.
    UtilityFunctions::ClearAndFreeObjectList(&List);
    EXPECT_TRUE(List.empty());
    EXPECT_EQ(Order, (std::vector<int>{2, 1, 0}));

    // A null list of either kind is accepted and does nothing.
    UtilityFunctions::ClearAndFreeObjectList(static_cast<std::vector<std::unique_ptr<Recorder>>*>(nullptr));
    UtilityFunctions::ClearAndFreeObjectList(static_cast<TStringList*>(nullptr));

    Order.clear();
    TStringList Strings;
    Strings.AddObject("a", std::make_unique<Recorder>(0, Order));
    Strings.AddObject("b", std::make_unique<Recorder>(1, Order));
    // A string list frees its objects in the order they were added, recording 0 then 1, unlike the
    // vector above.
    UtilityFunctions::ClearAndFreeObjectList(&Strings);
    EXPECT_TRUE(Strings.Empty());
    EXPECT_EQ(Order, (std::vector<int>{0, 1}));
}

TEST(UtilityTest, CopyAndRemoveQuotesStripsOnePairOfEitherQuote) {
    struct Case {
        const char* Text;
        std::vector<std::string> Items;
    } Cases[] = {
        {"'A1','B2'", {"A1", "B2"}},
        {"\"x y\" , 'z'", {"x y", "z"}},
        {"'", {""}},
        {"\"ab'", {"ab'"}},      // comma text keeps a lone opening double quote's content
        {"'ab\"", {"ab"}},       // a single quote then a double quote: both go
        {"\"\"\"ab'\"", {"ab"}}, // a double quote then a single quote inside a quoted item: both go
        {"\"a  \",b", {"a", "b"}},
        {"", {}},
    };
    // Items are split at commas. Each item loses the spaces around it, one pair of quotes and the
    // spaces just inside those quotes, so the quoted "a  " gives a. Empty text gives no items at
    // all.
    for (const Case& C : Cases)
        EXPECT_EQ(UtilityFunctions::CopyAndRemoveQuotes(C.Text).Lines(), C.Items) << C.Text;
}

TEST(UtilityTest, PadLeftTrimsThenFills) {
    // PadLeft trims first, so " 7 " becomes 7, then fills on the left up to width 2; text already
    // wider than the width comes back unchanged, and empty text becomes all fill.
    EXPECT_EQ(UtilityFunctions::PadLeft(" 7 ", 2, '0'), "07");
    EXPECT_EQ(UtilityFunctions::PadLeft("12345", 2, '0'), "12345");
    EXPECT_EQ(UtilityFunctions::PadLeft("", 3, '*'), "***");
}

TEST(UtilityTest, ConvertStrForNameKeepsIdentifierCharacters) {
    // Only letters, digits and underscores are kept: spaces, brackets and the byte above 127 are
    // dropped.
    EXPECT_EQ(UtilityFunctions::ConvertStrForName("Date of Birth (DOB)_2\xE9"), "DateofBirthDOB_2");
}

TEST(UtilityTest, MonthAndFinancialYearDates) {
    struct Case {
        int Y, M, D;
        int LastY, LastM, LastD;
        const char* FinYear;
        const char* FinYearOnly;
    } Cases[] = {
        {2020, 1, 15, 2020, 1, 31, "1920", "2020"},   {2020, 1, 1, 2020, 1, 31, "1920", "2020"},
        {2020, 2, 10, 2020, 2, 29, "1920", "2020"},   {2019, 2, 10, 2019, 2, 28, "1819", "2019"},
        {2020, 6, 30, 2020, 6, 30, "1920", "2020"},   {2020, 7, 1, 2020, 7, 31, "2021", "2021"},
        {2019, 8, 15, 2019, 8, 31, "1920", "2020"},   {2000, 7, 1, 2000, 7, 31, "0001", "2001"},
        {1999, 12, 31, 1999, 12, 31, "9900", "2000"},
    };
    for (const Case& C : Cases) {
        // Adding 0.75 puts a time of day on each date, so the checks show that the month end drops
        // the time and the year functions ignore it.
        const double D = EncodeDate(C.Y, C.M, C.D) + 0.75;
        EXPECT_EQ(UtilityFunctions::GetLastDateOfMonth(D), EncodeDate(C.LastY, C.LastM, C.LastD))
            << C.Y << C.M;
        // The financial year runs from July to June, so 1 July 2020 gives "2021" and 30 June 2020
        // gives "1920". The string is the last two digits of the start year followed by those of
        // the end year, so 31 December 1999 gives "9900".
        EXPECT_EQ(UtilityFunctions::GetFinancialYearStr(D), C.FinYear);
        // GetFinancialYearOnly gives the four-digit year in which that financial year ends, 2020
        // for August 2019.
        EXPECT_EQ(UtilityFunctions::GetFinancialYearOnly(D), C.FinYearOnly);
    }
    // March 2020 steps back to the 29th of February, since 2020 is a leap year.
    EXPECT_EQ(UtilityFunctions::GetLastOfPreviousMonth(EncodeDate(2020, 3, 15)), EncodeDate(2020, 2, 29));
    // January steps back across the year boundary into December 2019.
    EXPECT_EQ(UtilityFunctions::GetFirstOfPreviousMonth(EncodeDate(2020, 1, 31)), EncodeDate(2019, 12, 1));
}

TEST(UtilityTest, DateHelpersUseDaysSince1899_12_30) {
    // Dates count days from 30 December 1899, so that day is zero and 1 January 2000 is 36526; an
    // impossible date such as 29 February 2019 throws EConvertError.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_THROW(EncodeDate(2019, 2, 29), EConvertError);
    int H, N, S, MS;
    DecodeTime(36526.0 + EncodeTime(13, 45, 30, 250), H, N, S, MS);
    EXPECT_EQ((std::vector<int>{H, N, S, MS}), (std::vector<int>{13, 45, 30, 250}));
    // A negative date keeps its fraction as a time on its own: minus 1.25 takes 0.25 of a day,
    // which is 6 hours.
    DecodeTime(-1.25, H, N, S, MS);
    EXPECT_EQ(H, 6);
    // Hour 24 is out of range and throws.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(UtilityTest, HexConversions) {
    // Each byte becomes two upper-case hex digits, including the zero byte, which the explicit
    // length of 5 keeps in the string.
    EXPECT_EQ(UtilityFunctions::StrToHex(std::string("\x00\x1F\xAB z", 5)), "001FAB207A");
    const std::string AllBytes = [] {
        std::string S;
        for (int I = 0; I < 256; ++I)
            S += static_cast<char>(I);
        return S;
    }();
    // Every byte value from 0 to 255 survives a round trip through hex and back.
    EXPECT_EQ(UtilityFunctions::HexToStr(UtilityFunctions::StrToHex(AllBytes)), AllBytes);
    // A character that is no upper-case digit keeps that half of the previous pair; odd length keeps the low
    // half.
    EXPECT_EQ(UtilityFunctions::HexToStr("41x2"), "AB");
    // With no earlier pair the kept low half is zero, so 4 followed by the lower-case a gives
    // 0x40.
    EXPECT_EQ(UtilityFunctions::HexToStr("4a"), std::string("\x40", 1));
    // The 41 makes A; the lone 5 becomes a high half and keeps the low half 1 of that pair, giving
    // 0x51, which is Q.
    EXPECT_EQ(UtilityFunctions::HexToStr("415"), "AQ");
}

TEST(UtilityTest, RemoveTrailingSpacesRightTrimsEveryLine) {
    TStringList List{" a  ", "b\t", ""};
    // Spaces and tabs at the end of each line are removed; leading spaces and empty lines stay.
    UtilityFunctions::RemoveTrailingSpaces(List);
    EXPECT_EQ(List.Lines(), (std::vector<std::string>{" a", "b", ""}));
}

TEST(UtilityTest, MultiStringReplaceAppliesPairsInOrder) {
    // Matching is case-sensitive unless rfIgnoreCase is given, so without it only the lower-case x
    // is replaced.
    EXPECT_EQ(MultiStringReplace("aXbxc", {"x"}, {"-"}, {rfReplaceAll, rfIgnoreCase}), "a-b-c");
    EXPECT_EQ(MultiStringReplace("aXbxc", {"x"}, {"-"}, {rfReplaceAll}), "aXb-c");
    // Without rfReplaceAll only the first match of each pattern is replaced.
    EXPECT_EQ(MultiStringReplace("xxx", {"x"}, {"y"}, {}), "yxx");
    // Pairs run in order, each on the result of the one before, so a becomes b and then both b
    // become c.
    EXPECT_EQ(MultiStringReplace("ab", {"a", "b"}, {"b", "c"}, {rfReplaceAll}), "cc");
    // Inserted text is not searched again, so replacing a with aa doubles each a once instead of
    // looping.
    EXPECT_EQ(MultiStringReplace("aa", {"a"}, {"aa"}, {rfReplaceAll}), "aaaa");
    try {
        // The two pattern arrays must have the same length, or EMultiStringReplaceError is thrown
        // with this exact message.
        MultiStringReplace("a", {"a", "b"}, {"c"}, {});
        FAIL() << "unequal arrays were accepted";
    } catch (const EMultiStringReplaceError& E) {
        EXPECT_STREQ(
            E.what(),
            "The Number of OldPatterns does not Equal the Number of NewPatterns in MultiStringReplace");
    }
}

TEST(UtilityTest, RemoveIllegalFolderCharsAndGetIntMonth) {
    // Slash, backslash, question mark, angle brackets, colon, asterisk, bar and double quote are
    // removed; dots stay.
    EXPECT_EQ(RemoveIllegalFolderChars("a/b?c<d>e\\f:g*h|i\"j.k"), "abcdefghij.k");
    // Only three-letter month names match, in any case; an unknown name or a full month name gives
    // 0.
    EXPECT_EQ(GetIntMonth("dec"), 12);
    EXPECT_EQ(GetIntMonth("Jan"), 1);
    EXPECT_EQ(GetIntMonth("xyz"), 0);
    EXPECT_EQ(GetIntMonth("January"), 0);
}

TEST(UtilityTest, CountAndPercentText) {
    struct Case {
        std::int64_t Count, Total;
        const char* Text;
    } Cases[] = {
        {0, 10, "0"},
        {5, 0, "0"},
        {1234, 5000, "1,234 (24.7%)"},
        {1, 16, "1 (6.3%)"},  // 6.25 rounds half up
        {1, 400, "1 (0.3%)"}, // 0.25 rounds half up
        {493, 2000, "493 (24.7%)"},
        {2, 3, "2 (66.7%)"},
        {999999, 1000000, "999,999 (100.0%)"},
        {1234567, 1234567, "1,234,567 (100.0%)"},
        {30000, 200, "30,000 (15,000.0%)"},
    };
    // A zero count or a zero total gives just "0". Otherwise the count gets thousand separators
    // and the percentage one decimal place, so 1234 of 5000 is 24.68 percent, shown as 24.7, and
    // 999999 of a million rounds up to 100.0.
    for (const Case& C : Cases)
        EXPECT_EQ(UtilityFunctionsValdrix::CountAndPercentText(C.Count, C.Total), C.Text)
            << C.Count << "/" << C.Total;
}

TEST(UtilityTest, RaiseDatasetNotLoadedNamesDatasetAndCaller) {
    try {
        // The raised error is of the base Exception class; its message starts with the dataset and
        // the caller and ends with a note about the script files.
        UtilityFunctionsValdrix::RaiseDatasetNotLoaded("Episode", "ValidateLog.IsDuplicate");
    } catch (const Exception& E) {
        const std::string Message = E.what();
        EXPECT_STREQ(E.ClassName(), "Exception");
        EXPECT_EQ(
            Message.rfind("Dataset (Episode) not fully loaded for ValidateLog.IsDuplicate. This error", 0),
            0u);
        EXPECT_NE(Message.find("records). \r\n\r\nThere are two fixes."), std::string::npos);
        EXPECT_EQ(Message.substr(Message.size() - 21), "in the script files. ");
    }
}

TEST(UtilityTest, StringListsBecomeArgumentsAndVariants) {
    TStringList Six{"1", "2", "3", "4", "5", "6"};
    // Each string becomes one argument entry of type vtAnsiString, in list order.
    TVarRecArray Args = UtilityFunctions::ConvertStringListToArrayOfConst(Six);
    ASSERT_EQ(Args.size(), 6u);
    EXPECT_EQ(Args[5].VType, vtAnsiString);
    EXPECT_EQ(Args[5].VString, "6");

    // An empty list gives an empty variant and one item gives a plain variant that is not an
    // array. More items give a zero-based array, 0 to 5 for six.
    EXPECT_TRUE(UtilityFunctions::ConvertStringListToVariantArray(TStringList()).IsEmpty());
    Variant One = UtilityFunctions::ConvertStringListToVariantArray(TStringList{"A"});
    EXPECT_TRUE(One.Identical(Variant("A")));
    Variant Many = UtilityFunctions::ConvertStringListToVariantArray(Six);
    ASSERT_TRUE(Many.IsArray());
    EXPECT_EQ(Many.ArrayLowBound(), 0);
    EXPECT_EQ(Many.ArrayHighBound(), 5);
    EXPECT_TRUE(Many.ArrayItem(5).Identical(Variant("6")));
}

TEST(UtilityTest, VariantArrayToStrJoinsAndNests) {
    Variant V = Variant::ArrayOf({Variant(1), Variant("a"), Variant::ArrayOf({Variant(2.5), Variant(true)})});
    // Nested arrays are written in brackets, and a true boolean is written as True.
    EXPECT_EQ(UtilityFunctions::VariantArrayToStr(V), "1, a, (2.5, True)");
    // The separator goes only after text: an empty first element leaves no leading ", ".
    EXPECT_EQ(UtilityFunctions::VariantArrayToStr(Variant::ArrayOf({Variant(""), Variant("b")})), "b");
    // A Null element cannot be turned into text and throws EVariantTypeCastError.
    EXPECT_THROW(UtilityFunctions::VariantArrayToStr(Variant::ArrayOf({Variant::Null()})),
                 EVariantTypeCastError);
}

TEST(UtilityTest, ArgumentArraysAndVariantsConvertBothWays) {
    int Target = 0;
    TVarRecArray Args = {
        TVarRec::Integer(7),      TVarRec::Boolean(true),         TVarRec::Char('c'),
        TVarRec::Extended(1.5),   TVarRec::String(vtString, "s"), TVarRec::String(vtPChar, "p"),
        TVarRec::String("a"),     TVarRec::Currency(2.25),        TVarRec::FromVariant(Variant::Null()),
        TVarRec::Pointer(nullptr)};
    // Each entry kind gives the matching variant: a character becomes a one-character string, a
    // Null variant stays Null, and a null pointer becomes the 64-bit integer 0.
    Variant V = UtilityFunctions::ConvertArrayOfConstToVariant(Args);
    ASSERT_EQ(V.ArrayCount(), 10);
    const Variant Expected[] = {Variant(7),   Variant(true), Variant("c"),  Variant(1.5),    Variant("s"),
                                Variant("p"), Variant("a"),  Variant(2.25), Variant::Null(), Variant(0LL)};
    for (int I = 0; I < 10; ++I)
        EXPECT_TRUE(V.ArrayItem(I).Identical(Expected[I])) << I << ": " << V.ArrayItem(I).DebugText();

    try {
        // An object entry has no variant form and throws an Exception with the message invalid
        // data type.
        UtilityFunctions::ConvertArrayOfConstToVariant({TVarRec::Pointer(&Target, vtObject)});
        FAIL() << "an object entry was accepted";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "invalid data type");
    }

    // Converting back wraps each array item in an entry of type vtVariant rather than restoring
    // the original kinds; an empty array gives no entries.
    TVarRecArray Back = UtilityFunctions::ConvertVariantToArrayOfConst(V);
    ASSERT_EQ(Back.size(), 10u);
    for (int I = 0; I < 10; ++I) {
        EXPECT_EQ(Back[static_cast<std::size_t>(I)].VType, vtVariant);
        EXPECT_TRUE(Back[static_cast<std::size_t>(I)].VVariant.Identical(Expected[I]));
    }
    EXPECT_TRUE(
        UtilityFunctions::ConvertVariantToArrayOfConst(Variant::ArrayOf(std::vector<Variant>{})).empty());
}

TEST(UtilityTest, GetUserLoginReadsTheEnvironment) {
    // The old value is saved and restored afterwards so later tests see the environment unchanged;
    // with no old value the variable is removed.
    const char* Saved = std::getenv("USERNAME");
    const std::string SavedValue = Saved ? Saved : "";
    setenv("USERNAME", "tester", 1);
    EXPECT_EQ(UtilityFunctions::GetUserLogin(), "tester");
    if (Saved)
        setenv("USERNAME", SavedValue.c_str(), 1);
    else
        unsetenv("USERNAME");
}

// Each test gets a new folder from mkdtemp under the temporary folder. Folder lies inside Root so
// that files outside the processed folder can be checked, and TearDown removes Root with
// everything in it.
class RemovalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Template = (fs::temp_directory_path() / "valdrix-removals-XXXXXX").string();
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        Root = Template;
        Folder = Root / "Collection";
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Root); }
    void Touch(const fs::path& P) { std::ofstream(P) << "x"; }
    // Names of the entries directly inside Folder, used to see what is left after processing.
    std::set<std::string> Names() {
        std::set<std::string> Result;
        for (const auto& Entry : fs::directory_iterator(Folder))
            Result.insert(Entry.path().filename().string());
        return Result;
    }
    fs::path Root, Folder;
};

TEST_F(RemovalsTest, DeletesOnlyNamedPlainFilesInsideTheFolder) {
    for (const char* Name :
         {"lookupA.xml", "lookupA.DAT", "lookupAB.xml", "LOOKUPB.XML", "keep.xml", ".hidden"})
        Touch(Folder / Name);
    Touch(Root / "outside.txt");
    fs::create_directory(Folder / "lookupC.d");
    fs::create_symlink(Root / "outside.txt", Folder / "lookupD.xml");
    // The list mixes CRLF and LF line endings and holds blank and space-only lines. It also names
    // a path that climbs out of the folder, an absolute path, a wildcard, a directory, a symbolic
    // link and a file that does not exist.
    std::ofstream(Folder / "REMOVELOOKUPS.TXT") << "lookupA\r\nlookupb.xml\r\n../outside.txt\r\n\r\n   \r\n"
                                                   "lookupD.xml\nlookupC\nmissing.xml\n*\n/etc/passwd\n";

    // Returns the names of the files it deleted.
    std::vector<std::string> Removed = UtilityFunctions::ProcessMetadataRemovals(Folder);

    // A name without an extension removes every plain file with that base name: lookupA.xml and
    // lookupA.DAT go, but lookupAB.xml stays. Matching ignores case, so lookupb.xml removes
    // LOOKUPB.XML.
    EXPECT_EQ(std::set<std::string>(Removed.begin(), Removed.end()),
              (std::set<std::string>{"lookupA.xml", "lookupA.DAT", "LOOKUPB.XML"}));
    // The link, the directory, the wildcard and the paths outside the folder remove nothing, and
    // the list file itself stays.
    EXPECT_EQ(Names(), (std::set<std::string>{"lookupAB.xml", "keep.xml", ".hidden", "lookupC.d",
                                              "lookupD.xml", "REMOVELOOKUPS.TXT"}));
    EXPECT_TRUE(fs::exists(Root / "outside.txt"));
}

TEST_F(RemovalsTest, NoListOrMissingFolderDoesNothing) {
    Touch(Folder / "lookupA.xml");
    // Without the list file nothing is removed, and a folder that does not exist gives an empty
    // result.
    EXPECT_TRUE(UtilityFunctions::ProcessMetadataRemovals(Folder).empty());
    EXPECT_TRUE(UtilityFunctions::ProcessMetadataRemovals(Root / "absent").empty());
    EXPECT_TRUE(fs::exists(Folder / "lookupA.xml"));
}

} // namespace
