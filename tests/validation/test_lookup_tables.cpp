// Tests of the lookup tables and the lookup manager: short lists, caches, date-checked lookups, name
// resolution, on small fixtures and on the sample repository's date-checked tables.
#include "validation/unitLookupTables.h"

#include "RuleUtilityTestSupport.h"
#include "foundation/unitFieldDefs.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollections.h"
#include "metadata/unitRawDataCollectionsValdrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

//! The bytes of a file.
std::string FileBytes(const fs::path& File) {
    // Binary mode keeps the bytes exact, so a copy cut or altered from them differs from the table
    // only where the test changes it.
    std::ifstream In(File, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// VALDRIX_TEST_DIR comes from the build; the lookup fixtures sit under fixtures/lookup.
const fs::path cLookupFixtures = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "lookup";

// Turns a calendar date into the day number the lookups compare; an invalid date fails the test
// and yields 0.
double LookupDate(int Year, int Month, int Day) {
    double Days = 0;
    EXPECT_TRUE(TryEncodeDate(Year, Month, Day, Days));
    return Days;
}

// Lookup tests read the performance options from a private file, with the answer cache on or off.
class LookupTest : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of Pattern in place and creates the folder, hence the writable
    // buffer. The global performance options are pointed at a file in that folder, with the old
    // name saved, and the lookup cache is switched on as each test's default.
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "valdrix-lookup-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern;
        SavedOptionsFile = PerformanceOptions().FileName();
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        PerformanceOptions().SetDisableLookupCache(false);
    }
    void TearDown() override {
        // Restoring the saved options file keeps later tests from reading this test's folder; the
        // error_code overload of remove_all keeps a failed cleanup from throwing.
        PerformanceOptions().SetFileName(SavedOptionsFile);
        std::error_code Error;
        fs::remove_all(Folder, Error);
    }
    static fs::path Table(const std::string& Name) {
        return cLookupFixtures / "collection" / (Name + ".xml");
    }

    fs::path Folder;
    std::string SavedOptionsFile;
};

// A collection whose only lookup files are those of the fixture collection folder.
class LookupManagerTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        // Only files matching lookup*.xml in the fixture folder are listed, so the manager can
        // open these and no others.
        Collection.Folder = cLookupFixtures / "collection";
        Collection.AddLookupFiles(Collection.Folder, "lookup*.xml");
    }
    TRawDataCollection Collection{nullptr};
};

} // namespace

TEST_F(LookupTest, ShortListMatchesWholeValuesWithCase) {
    TLookupTable Small(Table("lookupSmall"));
    ASSERT_TRUE(Small.ShortListForm());
    // The short list is the key values joined by commas with a comma at each end; the empty piece
    // before the last comma is one empty code.
    EXPECT_EQ(Small.ValueList(), ",1,2,3,ABC,,");
    EXPECT_EQ(Small.KeyFieldName(), "Code");
    struct {
        const char* Field;
        const char* Value;
        bool Expected;
    } const Cases[] = {
        {"Code", "2", true},
        {"CODE", "ABC", true},
        {"Code", "1,2", false}, // a whole value, never a piece of the list
        {"Code", "2,", false},
        {"Code", " 2", false},
        {"Code", "abc", false},         // the short list keeps case
        {"Description", "three", true}, // another column is searched ignoring case
        {"Description", "Thre", false},
    };
    // Field names match ignoring case ("CODE"), but a short-list value must equal one whole entry
    // exactly, spaces and case included.
    for (const auto& Case : Cases)
        EXPECT_EQ(Small.IsValueInLookup(Case.Field, Case.Value), Case.Expected)
            << Case.Field << " '" << Case.Value << "'";
    // Short-list answers do not go through the cache, so its count stays 0.
    EXPECT_EQ(Small.CacheCount(), 0u);
}

TEST_F(LookupTest, LargeTableSearchesIgnoringCaseWithTheCacheOnAndOff) {
    for (const bool Disabled : {false, true}) {
        // The option is set before each table is built, and the table reads it at construction, as
        // CacheDisabled then shows.
        PerformanceOptions().SetDisableLookupCache(Disabled);
        TLookupTable Fees(Table("lookupFees"));
        ASSERT_FALSE(Fees.ShortListForm());
        EXPECT_TRUE(Fees.ValueList().empty());
        EXPECT_EQ(Fees.Dataset().IndexName(), "IDX01");
        EXPECT_EQ(Fees.CacheDisabled(), Disabled);
        for (int Round = 0; Round < 2; ++Round) {
            EXPECT_TRUE(Fees.IsValueInLookup("Code", "bb200"));
            EXPECT_TRUE(Fees.IsValueInLookup("Code", "AA100"));
            EXPECT_FALSE(Fees.IsValueInLookup("Code", "AA10"));
            // One table asked about two columns: each column keeps its own answers.
            EXPECT_FALSE(Fees.IsValueInLookup("Code", "Widget"));
            EXPECT_TRUE(Fees.IsValueInLookup("Description", "Widget"));
            EXPECT_FALSE(Fees.IsValueInLookup("Description", "AA100"));
        }
        // Six distinct column and value pairs are asked each round; with the cache on, the second
        // round adds none, so the count is 6, and with it off nothing is kept.
        EXPECT_EQ(Fees.CacheCount(), Disabled ? 0u : 6u);
        // An unknown column is an error, not a false answer.
        EXPECT_THROW(Fees.IsValueInLookup("NoSuchColumn", "x"), EDatabaseError);
    }
}

TEST_F(LookupTest, CacheStopsOnceMoreValuesThanRowsWereAsked) {
    TLookupTable Codes(Table("lookupNoDates"));
    ASSERT_FALSE(Codes.ShortListForm());
    // I % 10 asks n0001 to n0009, then n0000, which is not a key; the lower-case values are found,
    // since this table ignores case.
    for (int I = 1; I <= 10; ++I)
        EXPECT_TRUE(Codes.IsValueInLookup("Code", "n000" + std::to_string(I % 10)) == (I != 10));
    EXPECT_FALSE(Codes.CacheDisabled());
    EXPECT_EQ(Codes.CacheCount(), 10u);
    // The eleventh distinct value switches the cache off for good and empties it; later answers,
    // found and not found, still come right from the table, uncached.
    EXPECT_TRUE(Codes.IsValueInLookup("Code", "N0010"));
    EXPECT_TRUE(Codes.CacheDisabled());
    EXPECT_EQ(Codes.CacheCount(), 0u);
    EXPECT_TRUE(Codes.IsValueInLookup("Code", "N0001"));
    EXPECT_FALSE(Codes.IsValueInLookup("Code", "N0011"));
    EXPECT_EQ(Codes.CacheCount(), 0u);
}

TEST_F(LookupTest, FirstBlankAnswerOfAColumnIsKept) {
    // The short list holds one empty code: "" is in it, "  " is not, and whichever blank comes first decides.
    TLookupTable EmptyFirst(Table("lookupSmall"));
    // The first blank asked of Code is "", which is in the short list; that answer is then kept
    // for any blank of the column, so "  " and " " are found too, even through IsValueActive.
    EXPECT_TRUE(EmptyFirst.IsValueInLookup("Code", ""));
    EXPECT_TRUE(EmptyFirst.IsValueInLookup("Code", "  "));
    EXPECT_TRUE(EmptyFirst.IsValueActive("Code", " ", 0, dctInRange));
    EXPECT_FALSE(EmptyFirst.IsValueInLookup("Description", "")); // each column has its own blank answer
    // A fresh table asked "  " first keeps false, so "" is then refused as well.
    TLookupTable BlanksFirst(Table("lookupSmall"));
    EXPECT_FALSE(BlanksFirst.IsValueInLookup("Code", "  "));
    EXPECT_FALSE(BlanksFirst.IsValueInLookup("Code", ""));
}

TEST_F(LookupTest, NumberColumnTakesOnlyNumbers) {
    TLookupTable Numbers(Table("lookupNumbers"));
    ASSERT_FALSE(Numbers.ShortListForm());
    EXPECT_TRUE(Numbers.IsValueInLookup("Code", "7"));
    EXPECT_TRUE(Numbers.IsValueInLookup("Code", "20"));
    EXPECT_FALSE(Numbers.IsValueInLookup("Code", "21"));
    // A value that is not a number is simply not found, and GetValue with one yields Null rather
    // than an error.
    EXPECT_FALSE(Numbers.IsValueInLookup("Code", "abc"));
    EXPECT_EQ(Numbers.GetValue("Code", "x7", "Description").Kind(), VariantKind::Null);
}

TEST_F(LookupTest, DateCheckedMembershipAtADate) {
    TLookupTable Fees(Table("lookupFees"));
    struct {
        const char* Code;
        double At;
        TDateActiveCheckType Check;
        bool Expected;
    } const Cases[] = {
        // AA100 has three periods spread over the file: 2019 H1, 2019 H2, open from 2020.
        {"AA100", LookupDate(2019, 3, 1), dctInRange, true},
        {"aa100", LookupDate(2019, 12, 31), dctInRange, true},
        {"AA100", LookupDate(2018, 12, 31), dctInRange, false},
        {"AA100", LookupDate(2030, 1, 1), dctInRange, true},
        {"AA100", LookupDate(2018, 12, 31), dctBeforeEndDate, true},
        {"AA100", LookupDate(2018, 12, 31), dctFromStartDate, false},
        {"CC300", LookupDate(2019, 6, 30), dctInRange, false}, // start only
        {"CC300", LookupDate(2019, 7, 1), dctInRange, true},
        {"CC300", LookupDate(2019, 7, 1), dctFromStartDate, true},
        {"CC300", LookupDate(2019, 7, 1), dctBeforeEndDate, false},
        {"DD400", LookupDate(2019, 6, 30), dctInRange, true}, // end only
        {"DD400", LookupDate(2019, 7, 1), dctInRange, false},
        {"DD400", LookupDate(2000, 1, 1), dctFromStartDate, false},
        {"DD400", LookupDate(2000, 1, 1), dctBeforeEndDate, true},
        {"Bb200", LookupDate(2019, 7, 1), dctInRange, false}, // neither date: never in force
        {"ZZ999", LookupDate(2019, 7, 1), dctInRange, false},
    };
    // Key matching ignores case here too ("aa100"); dctBeforeEndDate tests only the end date and
    // dctFromStartDate only the start date, as the AA100 cases at 31 December 2018 show.
    for (const auto& Case : Cases)
        EXPECT_EQ(Fees.IsValueActive("Code", Case.Code, Case.At, Case.Check), Case.Expected)
            << Case.Code << " check " << Case.Check;
}

TEST_F(LookupTest, DateCheckedMembershipOverARange) {
    TLookupTable Fees(Table("lookupFees"));
    struct {
        const char* Code;
        double From, To;
        TDateActiveCheckType Check;
        bool Expected;
    } const Cases[] = {
        {"AA100", LookupDate(2018, 1, 1), LookupDate(2018, 12, 31), dctInRange, false},
        {"AA100", LookupDate(2018, 12, 1), LookupDate(2019, 1, 1), dctInRange, true},
        {"CC300", LookupDate(2019, 1, 1), LookupDate(2019, 6, 30), dctInRange, false},
        {"CC300", LookupDate(2019, 1, 1), LookupDate(2019, 7, 1), dctInRange, true},
        {"CC300", LookupDate(2019, 1, 1), LookupDate(2019, 7, 1), dctFromStartDate, true},
        {"DD400", LookupDate(2019, 6, 30), LookupDate(2019, 12, 1), dctInRange, true},
        {"DD400", LookupDate(2019, 7, 1), LookupDate(2019, 12, 1), dctBeforeEndDate, false},
        {"DD400", LookupDate(2019, 7, 1), LookupDate(2019, 12, 1), dctFromStartDate, false},
        {"Bb200", LookupDate(1900, 1, 1), LookupDate(2100, 1, 1), dctInRange, false},
    };
    // A range counts when it overlaps a period, ends included: CC300 starts on 1 July 2019, so a
    // range ending 30 June misses it and one ending 1 July hits it; DD400 ends 30 June, so a range
    // from that day hits.
    for (const auto& Case : Cases)
        EXPECT_EQ(Fees.IsValueActiveInRange("Code", Case.Code, Case.From, Case.To, Case.Check), Case.Expected)
            << Case.Code << " check " << Case.Check;
    // A period wholly inside the range counts under dctInRange.
    TLookupTable Fees2(Table("lookupFees"));
    EXPECT_TRUE(Fees2.IsValueActiveInRange("Code", "AA100", LookupDate(2019, 2, 1), LookupDate(2019, 3, 1),
                                           dctInRange));
}

TEST_F(LookupTest, DateChecksOnTablesWithoutPeriodsOrShortLists) {
    TLookupTable Codes(Table("lookupNoDates"));
    // A table without periods answers false to a date check, but GetValueActive on it throws, as
    // does an unknown column.
    EXPECT_FALSE(Codes.IsValueActive("Code", "N0001", LookupDate(2019, 1, 1), dctInRange));
    EXPECT_THROW(Codes.GetValueActive("Code", "N0001", "Description", LookupDate(2019, 1, 1), dctInRange),
                 EDatabaseError);
    EXPECT_THROW(Codes.IsValueActive("Nope", "N0001", LookupDate(2019, 1, 1), dctInRange), EDatabaseError);
    // A short list answers for its first column without looking at dates.
    TLookupTable Small(Table("lookupSmall"));
    EXPECT_TRUE(Small.IsValueActive("Code", "1", LookupDate(2019, 1, 1), dctInRange));
    // The short list's other column is not answered this way and gives false.
    EXPECT_FALSE(Small.IsValueActive("Description", "One", LookupDate(2019, 1, 1), dctInRange));
}

TEST_F(LookupTest, ValueLookups) {
    TLookupTable Fees(Table("lookupFees"));
    EXPECT_EQ(Fees.GetValue("Code", "cc300", "Description").AsString(), "Start only");
    // Several result fields, separated by ";", come back as an array in the order asked.
    EXPECT_TRUE(Fees.GetValue("Code", "FF600", "Description;Code")
                    .Identical(Variant::ArrayOf({Variant("Widget"), Variant("FF600")})));
    // An absent key gives Null, while an unknown result field throws.
    EXPECT_TRUE(Fees.GetValue("Code", "XX", "Description").IsNull());
    EXPECT_THROW(Fees.GetValue("Code", "CC300", "Nope"), EDatabaseError);

    EXPECT_EQ(
        Fees.GetValueActive("Code", "AA100", "Description", LookupDate(2019, 8, 1), dctInRange).AsString(),
        "Second period");
    EXPECT_TRUE(
        Fees.GetValueActive("Code", "AA100", "Description", LookupDate(2018, 8, 1), dctInRange).IsNull());

    // Every period in force over the range, in the file's order for one key.
    const Variant Both = Fees.GetValueActiveInRange(
        "Code", "AA100", "MinBenefit;MaxBenefit", LookupDate(2019, 6, 1), LookupDate(2019, 8, 1), dctInRange);
    EXPECT_TRUE(Both.Identical(Variant::ArrayOf({Variant::ArrayOf({Variant(10.0), Variant(20.0)}),
                                                 Variant::ArrayOf({Variant(11.0), Variant(21.0)})})))
        << Both.DebugText();
    const Variant One = Fees.GetValueActiveInRange("Code", "AA100", "Description", LookupDate(2020, 6, 1),
                                                   LookupDate(2020, 8, 1), dctInRange);
    EXPECT_TRUE(One.Identical(Variant::ArrayOf({Variant("Open period")}))) << One.DebugText();
    EXPECT_TRUE(Fees.GetValueActiveInRange("Code", "AA100", "Description", LookupDate(2010, 1, 1),
                                           LookupDate(2010, 2, 1), dctInRange)
                    .IsNull());
}

TEST_F(LookupTest, FileThatCannotBeOpened) {
    std::vector<std::pair<TProgressKind, std::string>> Reports;
    // The handler collects each progress text; it is cleared before the asserts, since an early
    // return would otherwise leave it writing to the destroyed Reports.
    ProgressStatus.OnProgress = [&](TProgressKind Kind, const std::string& Msg, float, bool) {
        Reports.emplace_back(Kind, Msg);
    };
    ProcessingMessageBank.Clear();
    const fs::path Missing = Folder / "lookupGone.xml";
    try {
        TLookupTable Gone(Missing);
        ADD_FAILURE() << "opened a missing file";
    } catch (const ELookupTableCantOpen& Error) {
        EXPECT_EQ(Error.Message(), "Unable to open table: \"" + Missing.string() + "\"");
    }
    ProgressStatus.OnProgress = nullptr;
    // A failed load leaves two bank messages: a general one first, then one naming the file and
    // the reason.
    ASSERT_EQ(ProcessingMessageBank.Count(), 2);
    EXPECT_EQ(ProcessingMessageBank.Messages()[0], "One or more lookup tables could not be loaded.");
    EXPECT_EQ(ProcessingMessageBank.Messages()[1],
              "The lookup table \"" + Missing.string() +
                  "\" could not be loaded: the file could not be opened");
    ASSERT_EQ(Reports.size(), 2u);
    // The progress text names the table by its file name without folder or extension.
    EXPECT_EQ(Reports[0].second, "Loading Lookup Table \"lookupGone\"");
    EXPECT_EQ(Reports[1].second, ""); // the status text is cleared on failure too
    ProcessingMessageBank.Clear();
}

TEST_F(LookupTest, ADamagedTableIsLoggedNamedWithItsErrorAndReadOnce) {
    struct Case {
        const char* Name;
        std::function<fs::path(const fs::path& Folder)> Make; // writes the damaged table, gives its file
        const char* Reason;
    };
    const Case Cases[] = {
        {"truncated XML",
         [](const fs::path& Folder) {
             const std::string Whole = FileBytes(Table("lookupFees"));
             const fs::path File = Folder / "lookupCut.xml";
             // Half the fixture's bytes cut the XML off mid-document, so it cannot be well formed.
             std::ofstream(File, std::ios::binary) << Whole.substr(0, Whole.size() / 2);
             return File;
         },
         "XML is not well formed"},
        {"DAT with a bad checksum",
         [](const fs::path& Folder) {
             TXMLDataset Source;
             Source.Load(Table("lookupFees").string());
             const fs::path File = Folder / "lookupCut.DAT";
             Source.SetFileName(File.string());
             Source.Save();
             std::string Bytes = FileBytes(File);
             // Flipping one bit of the middle byte of a saved .DAT makes its content disagree with
             // its checksum; the reason must mention the checksum.
             Bytes[Bytes.size() / 2] ^= 0x20;
             std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
             return File;
         },
         "checksum"},
        // Something else in place of a table is a table that cannot be opened, and is never opened.
        {"FIFO",
         [](const fs::path& Folder) {
             const fs::path File = Folder / "lookupCut.xml";
             // A named pipe with mode 0600; opening one to read can wait for a writer, so the
             // table must refuse it by its kind.
             EXPECT_EQ(::mkfifo(File.c_str(), 0600), 0);
             return File;
         },
         "\" is not a regular file."},
        {"folder",
         [](const fs::path& Folder) {
             fs::create_directory(Folder / "lookupCut.xml");
             return Folder / "lookupCut.xml";
         },
         "\" is a folder, not a file."},
        {"link to /dev/zero",
         [](const fs::path& Folder) {
             // A link to a device is refused as not a regular file, so the endless zeros behind it
             // are never read.
             fs::create_symlink("/dev/zero", Folder / "lookupCut.DAT");
             return Folder / "lookupCut.DAT";
         },
         "\" is not a regular file."},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case starts from an empty tables folder, so a file left by the previous case is
        // never listed.
        const fs::path Tables = Folder / "tables";
        fs::remove_all(Tables);
        fs::create_directories(Tables);
        const fs::path File = C.Make(Tables);
        TRawDataCollection Collection(nullptr);
        Collection.Folder = Tables;
        // lookup*.* lists both .xml and .DAT files, while the manager is asked by the name without
        // extension.
        Collection.AddLookupFiles(Tables, "lookup*.*");
        ProcessingMessageBank.Clear();
        // Log captures the log lines written during this case; they are counted below.
        ruletest::TCapturedLog Log(Folder);
        TLookupManager Manager(Collection);
        const std::string Unable = "Unable to open table: \"" + File.string() + "\"";
        for (int Use = 0; Use < 3; ++Use) {
            try {
                Manager.IsValueInLookup(nullptr, "AA100", "lookupCut", "Code");
                ADD_FAILURE() << "a damaged table answered";
            } catch (const ELookupTableCantOpen& Error) {
                EXPECT_EQ(Error.Message(), Unable);
            }
            // Read once: later uses fail at once, even when the file has gone meanwhile.
            fs::remove(File);
        }
        // A damaged table is not a missing one, so TableNotFound stays false.
        EXPECT_FALSE(Manager.TableNotFound());
        ASSERT_EQ(ProcessingMessageBank.Count(), 2);
        EXPECT_EQ(ProcessingMessageBank.Messages()[0], "One or more lookup tables could not be loaded.");
        const std::string Named = "The lookup table \"" + File.string() + "\" could not be loaded: ";
        EXPECT_EQ(ProcessingMessageBank.Messages()[1].substr(0, Named.size()), Named);
        EXPECT_NE(ProcessingMessageBank.Messages()[1].find(C.Reason), std::string::npos)
            << ProcessingMessageBank.Messages()[1];
        const std::vector<std::string> Lines = Log.Lines();
        // Exactly one log line ends with the "Unable to open" text across three uses, so the
        // failure is logged once.
        EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                                [&](const std::string& Line) {
                                    return Line.size() >= Unable.size() &&
                                           Line.compare(Line.size() - Unable.size(), Unable.size(), Unable) ==
                                               0;
                                }),
                  1)
            << testing::PrintToString(Lines);
    }
    ProcessingMessageBank.Clear();
}

TEST_F(LookupManagerTest, ResolvesNamesAndReportsMissingTables) {
    TLookupManager Manager(Collection);
    // Table names match ignoring case.
    EXPECT_TRUE(Manager.IsValueInLookup(nullptr, "2", "LOOKUPSMALL", "Code"));
    EXPECT_FALSE(Manager.TableNotFound());
    // A name outside the listed files gives false and sets TableNotFound; GetValue and
    // GetValueActiveInRange on it give an empty string rather than Null.
    EXPECT_FALSE(Manager.IsValueInLookup(nullptr, "2", "lookupMissing", "Code"));
    EXPECT_TRUE(Manager.TableNotFound());
    EXPECT_TRUE(
        Manager.GetValue(nullptr, "2", "lookupMissing", "Code", "Description").Identical(Variant("")));
    EXPECT_TRUE(
        Manager.GetValueActiveInRange(nullptr, "2", "lookupMissing", "Code", "Description", 0, 1, dctInRange)
            .Identical(Variant("")));
    EXPECT_EQ(Manager.GetValue(nullptr, "3", "lookupSmall", "Code", "Description").AsString(), "Three");
    // A later successful lookup clears TableNotFound again.
    EXPECT_FALSE(Manager.TableNotFound());
    EXPECT_TRUE(
        Manager.IsValueActive(nullptr, "aa100", "lookupFees", "Code", LookupDate(2019, 1, 1), dctInRange));
    // Only lookupSmall and lookupFees were opened; the missing name adds no table, and asking by
    // another case returns the same table.
    EXPECT_EQ(Manager.TableCount(), 2u);
    EXPECT_EQ(Manager.GetLookupTable(nullptr, "lookupsmall"), Manager.GetLookupTable(nullptr, "lookupSmall"));
}

TEST_F(LookupManagerTest, NamesFromTheCurrentRecord) {
    TMemTable Record;
    Record.FieldDefs().Add("Version", ftString, 20);
    Record.Open();
    Record.AppendRecord({"2"});
    TLookupManager Manager(Collection);
    // "[version]" is replaced by the current record's Version value, the field matched ignoring
    // case; with no record, an unknown field or no closing bracket the name stays as written.
    EXPECT_EQ(TLookupManager::ExpandLookupName(&Record, "lookupVer_[version]"), "lookupVer_2");
    EXPECT_EQ(TLookupManager::ExpandLookupName(nullptr, "lookupVer_[Version]"), "lookupVer_[Version]");
    EXPECT_EQ(TLookupManager::ExpandLookupName(&Record, "lookupVer_[Nope]"), "lookupVer_[Nope]");
    EXPECT_EQ(TLookupManager::ExpandLookupName(&Record, "lookupVer_[Version"), "lookupVer_[Version");
    EXPECT_TRUE(Manager.IsValueInLookup(&Record, "V2", "lookupVer_[Version]", "Code"));
    // Without a record the bracketed name is looked up as it stands and is not found.
    EXPECT_FALSE(Manager.IsValueInLookup(nullptr, "V2", "lookupVer_[Version]", "Code"));
    EXPECT_TRUE(Manager.TableNotFound());

    // A value of the data never leads outside the collection's own lookup files.
    for (const char* Hostile : {"../outside/lookupSecret", "..", "x/../../outside/lookupSecret",
                                "..\\outside\\lookupSecret", "/etc/passwd"}) {
        // The record's value is set to each path-like name; neither a name built from the record
        // nor one given directly reaches a file, and each attempt reports the table as not found.
        Record.Edit();
        Record.Fields(0).SetAsString(Hostile);
        Record.Post();
        EXPECT_FALSE(Manager.IsValueInLookup(&Record, "S1", "[Version]", "Code")) << Hostile;
        EXPECT_TRUE(Manager.TableNotFound()) << Hostile;
        EXPECT_FALSE(Manager.IsValueInLookup(nullptr, "S1", Hostile, "Code")) << Hostile;
    }
    // A name holding a NUL byte is refused; the string constructor with length 8 keeps that byte.
    EXPECT_FALSE(TLookupManager::IsSafeLookupName(std::string("lookup\0x", 8)));
    EXPECT_TRUE(TLookupManager::IsSafeLookupName("lookupVer_2"));
}

TEST_F(LookupManagerTest, UnlistedTableInTheFolderIsNotOpened) {
    // A file that appears after the collection listed its lookups is not one of them.
    const fs::path Late = Folder / "lookupLate.xml";
    fs::copy_file(Table("lookupSmall"), Late);
    // Pointing the collection at the temporary folder after its files were listed does not add
    // lookupLate; the manager opens only listed files.
    Collection.Folder = Folder;
    TLookupManager Manager(Collection);
    EXPECT_FALSE(Manager.IsValueInLookup(nullptr, "1", "lookupLate", "Code"));
    EXPECT_TRUE(Manager.TableNotFound());
}

TEST_F(LookupTest, SampleRepositoryDateCheckedTables) {
    TRawDataCollectionsValdrix Collections;
    // The collection metadata comes from the source tree's MetaData folder; VALDRIX_SOURCE_DIR is
    // set by the build.
    Collections.Load(fs::path(VALDRIX_SOURCE_DIR) / "MetaData");
    TRawDataCollection* FD = Collections.FindByCode("BrelmFD1920");
    ASSERT_NE(FD, nullptr);
    TLookupManager Manager(*FD);

    // Every lookup file the collection lists loads.
    for (int I = 0; I < FD->LookupFiles.Count(); ++I) {
        // Each listed name resolves to an open table with at least one row.
        TLookupTable* Table = Manager.GetLookupTable(nullptr, FD->LookupFiles[I]);
        ASSERT_NE(Table, nullptr) << FD->LookupFiles[I];
        EXPECT_GT(Table->Dataset().RecordCount(), 0) << FD->LookupFiles[I];
    }

    // An MBS item amended on 1 November 2019, and one that ended on 30 June 2019.
    EXPECT_TRUE(Manager.IsValueActive(nullptr, "14636", "lookupMBSItem", "Code", LookupDate(2019, 10, 31),
                                      dctInRange));
    EXPECT_EQ(Manager
                  .GetValueActive(nullptr, "14636", "lookupMBSItem", "Code", "Description",
                                  LookupDate(2019, 11, 1), dctInRange)
                  .AsString(),
              "Therapeutic procedure - sample item (amended)");
    EXPECT_FALSE(
        Manager.IsValueActive(nullptr, "13644", "lookupMBSItem", "Code", LookupDate(2019, 7, 1), dctInRange));
    // 13644 ended before 1 July 2019: not in force then, but still in the table and still past its
    // start date.
    EXPECT_TRUE(Manager.IsValueInLookup(nullptr, "13644", "lookupMBSItem", "Code"));
    EXPECT_TRUE(Manager.IsValueActive(nullptr, "13644", "lookupMBSItem", "Code", LookupDate(2019, 7, 1),
                                      dctFromStartDate));

    // A prosthesis ended 31 July 2019; another begins 1 February 2020.
    EXPECT_TRUE(Manager.IsValueActiveInRange(nullptr, "EN547", "lookupProsItem", "Code",
                                             LookupDate(2019, 7, 1), LookupDate(2019, 8, 15), dctInRange));
    EXPECT_FALSE(Manager.IsValueActive(nullptr, "EN547", "lookupProsItem", "Code", LookupDate(2019, 8, 1),
                                       dctInRange));
    EXPECT_FALSE(Manager.IsValueActive(nullptr, "GS635", "lookupProsItem", "Code", LookupDate(2020, 1, 31),
                                       dctInRange));

    // An episode over two fee periods gets both periods' benefits.
    const Variant Fees =
        Manager.GetValueActiveInRange(nullptr, "CA149", "lookupProsFees", "Code", "MinBenefit;MaxBenefit",
                                      LookupDate(2019, 7, 20), LookupDate(2019, 8, 10), dctInRange);
    // An episode crossing the fee change returns one pair per period, in the file's order.
    EXPECT_TRUE(Fees.Identical(Variant::ArrayOf({Variant::ArrayOf({Variant(6713.0), Variant(9230.62)}),
                                                 Variant::ArrayOf({Variant(6850.0), Variant(9419.0)})})))
        << Fees.DebugText();
    // EXPECT_NEAR allows for the double read from the table.
    EXPECT_NEAR(Manager
                    .GetValueActive(nullptr, "13100", "lookupMBSFees", "Code", "ScheduleFee",
                                    LookupDate(2019, 7, 1), dctInRange)
                    .AsDouble(),
                863.52, 1e-9);
    EXPECT_FALSE(Manager.TableNotFound());
}

// Text keys are answered from a map of the column's keys built on first use; a filtered table keeps the
// index search. Both must give every answer alike: case, Latin-1 letters, keys that differ past eight bytes,
// prefixes, blanks, short lists asked by another column, and the rows of one key spelt in several cases
// with their periods.
TEST_F(LookupTest, KeyMapAnswersAsTheIndexSearch) {
    struct {
        const char* Table;
        const char* Field;
        const char* Value;
    } const Cases[] = {
        {"lookupKeys", "Code", "aa100"},
        {"lookupKeys", "Code", "AA100"},
        {"lookupKeys", "Code", "aA100"},
        {"lookupKeys", "Code", "AA10"},
        {"lookupKeys", "Code", "AA1000"},
        {"lookupKeys", "Code", "AA100 "},
        {"lookupKeys", "Code", " AA100"},
        {"lookupKeys", "Code", "AA"},
        {"lookupKeys", "Code", "caf\xE9"},
        {"lookupKeys", "Code", "CAF\xC9"},
        {"lookupKeys", "Code", "CAFE"},
        {"lookupKeys", "Code", "longcode001a"},
        {"lookupKeys", "Code", "LONGCODE001b"},
        {"lookupKeys", "Code", "LONGCODE001C"},
        {"lookupKeys", "Code", "  "},
        {"lookupKeys", "Code", ""},
        {"lookupKeys", "Code", "ZZ"},
        {"lookupKeys", "Description", "widget"},
        {"lookupKeys", "Description", "Widget "},
        {"lookupKeys", "Description", "upper"},
        {"lookupKeys", "Description", ""},
        {"lookupKeys", "Nope", "AA100"},
        {"lookupSmall", "Code", "1,2"},
        {"lookupSmall", "Code", "abc"},
        {"lookupSmall", "Description", "three"},
        {"lookupSmall", "Description", "THREE "},
        {"lookupSmall", "Description", ""},
        {"lookupFees", "Code", "aa100"},
        {"lookupFees", "Code", "bB200"},
        {"lookupFees", "Description", "FILLER"},
    };
    // Three dates and three checks: every dated question is asked at each pairing, and ranges span
    // the first two or all three dates.
    const double Dates[] = {LookupDate(2019, 3, 1), LookupDate(2019, 8, 1), LookupDate(2021, 1, 1)};
    const TDateActiveCheckType Checks[] = {dctInRange, dctFromStartDate, dctBeforeEndDate};
    // Every answer the table gives for Field and Value, errors included, as one text.
    const auto Answers = [&](TLookupTable& Table, const char* Field, const char* Value) {
        std::string Text;
        const auto Ask = [&](const auto& Question) {
            try {
                Text += Question() + "|";
            } catch (const Exception& Error) {
                Text += "!" + Error.Message() + "|";
            }
        };
        const auto Yes = [](bool B) { return std::string(B ? "T" : "F"); };
        Ask([&] { return Yes(Table.IsValueInLookup(Field, Value)); });
        for (const TDateActiveCheckType Check : Checks) {
            for (const double At : Dates) {
                Ask([&] { return Yes(Table.IsValueActive(Field, Value, At, Check)); });
                Ask([&] { return Table.GetValueActive(Field, Value, "Description", At, Check).DebugText(); });
            }
            Ask([&] { return Yes(Table.IsValueActiveInRange(Field, Value, Dates[0], Dates[1], Check)); });
            Ask([&] {
                return Table
                    .GetValueActiveInRange(Field, Value, "Code;Description", Dates[0], Dates[2], Check)
                    .DebugText();
            });
        }
        Ask([&] { return Table.GetValue(Field, Value, "Description;Code").DebugText(); });
        Ask([&] { return Table.GetValue(Field, Value, "Nope").DebugText(); });
        return Text;
    };
    for (const bool Disabled : {false, true}) {
        PerformanceOptions().SetDisableLookupCache(Disabled);
        // Fast uses the key map, General the index search because its dataset is filtered; one
        // table per fixture is built on first use and kept for all its cases, so earlier answers
        // and cache state build up alike in both.
        std::map<std::string, std::unique_ptr<TLookupTable>> Fast, General;
        for (const auto& Case : Cases) {
            auto& F = Fast[Case.Table];
            auto& G = General[Case.Table];
            if (!F) {
                F = std::make_unique<TLookupTable>(Table(Case.Table));
                G = std::make_unique<TLookupTable>(Table(Case.Table));
                G->Dataset().SetFiltered(true); // a filter without a filter event keeps every row
            }
            EXPECT_EQ(Answers(*F, Case.Field, Case.Value), Answers(*G, Case.Field, Case.Value))
                << Case.Table << " " << Case.Field << " '" << Case.Value << "'";
        }
        // A few answers spelt out, so that both paths cannot be wrong alike.
        TLookupTable& Keys = *Fast["lookupKeys"];
        EXPECT_TRUE(Keys.IsValueInLookup("Code", "CAF\xE9"));
        EXPECT_TRUE(Keys.IsValueInLookup("Code", "LONGCODE001A"));
        EXPECT_FALSE(Keys.IsValueInLookup("Code", "AA10 "));
        // The rows of one key spelt in three cases all match, in file order: Lower, Upper, Mixed.
        EXPECT_EQ(Keys.GetValueActiveInRange("Code", "aA100", "Description", LookupDate(2019, 1, 1),
                                             LookupDate(2020, 6, 1), dctInRange)
                      .DebugText(),
                  Variant::ArrayOf({Variant("Lower"), Variant("Upper"), Variant("Mixed")}).DebugText());
        // Searching by Description ignoring case with dctFromStartDate returns the Code of the row
        // in force.
        EXPECT_EQ(
            Keys.GetValueActive("Description", "WIDGET", "Code", LookupDate(2019, 3, 1), dctFromStartDate)
                .AsString(),
            "CAF\xC9");
    }
}
