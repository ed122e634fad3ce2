#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"

#include "MetadataTestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
//! A copy of the fixture repository (loading deletes files), with a file beside it that must survive.
class RepositoryTest : public ::testing::Test {
protected:
    // The order is required. outside.txt must exist beside the copied repository before Load runs,
    // so the shared-folder test can show that a removal list naming a path outside its folder
    // leaves this file alone.
    void SetUp() override {
        fs::copy(fs::path(VALDRIX_TEST_DIR) / "repo", Root, fs::copy_options::recursive);
        WriteTextFile(FDir / "outside.txt", "keep me");
        Collections.Load(Root);
    }

    // FDir is declared before Root because members are built in declaration order and Root's
    // initialiser uses FDir. Swapping the two would read an unbuilt folder.
    TTestFolder FDir;
    fs::path Root = FDir / "repo";
    TRawDataCollectionsValdrix Collections;
};

// Codes returns the codes in list order, so tests that compare with it also check the load order.
std::vector<std::string> Codes(const TRawDataCollectionsValdrix& List) {
    std::vector<std::string> codes;
    for (int i = 0; i < List.GetCount(); ++i)
        codes.push_back(List.GetItem(i).Code);
    return codes;
}

bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}
} // namespace

// The fixture repository holds six collection files. Two load, and each of the other four leaves
// one error behind.
TEST_F(RepositoryTest, LoadsGoodCollectionsAndReportsEachBadOne) {
    // The root's collection first, then depth first in name order; the bad ones are dropped.
    EXPECT_EQ(Codes(Collections), (std::vector<std::string>{"XYZ", "TST1920"}));
    // All six collection files are still counted after the load, so a failing collection's file is
    // reported, not deleted.
    EXPECT_EQ(CountCollectionFiles(Root), 6);
    // Each message is keyed by its text up to and including the first ')', for example "Error
    // loading data collection (BAD)". A message without ')' gets the empty key, because npos + 1
    // wraps to 0. A second message for the same collection would overwrite the first rather than
    // add a key.
    std::map<std::string, std::string> errors;
    for (const std::string& message : Collections.LoadErrors)
        errors[message.substr(0, message.find(')') + 1)] = message;
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_TRUE(Contains(errors["Error loading data collection (BAD)"], "\"../x\" is not valid"));
    EXPECT_TRUE(Contains(errors["Error loading data collection (DUP)"],
                         "Error loading error codes table (adding (ee001"));
    EXPECT_TRUE(
        Contains(errors["Error loading data collection (NOREC)"], "No records specifications were loaded."));
    EXPECT_TRUE(Contains(errors["Error loading data collection (NOREC)"], "NORECFileFormat.XML"));
    // The line breaks in the expected message are CR LF pairs, and the text is matched exactly as
    // the loader writes it.
    EXPECT_TRUE(Contains(
        errors["Error loading data collection (MISS)"],
        "Error:\r\n\"Field TargetRecord was not found.\"\r\n\r\noccured while loading the error code "
        "file:\r\n\""));
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(Collections.LoadErrors.front().rfind("Error loading data collection (", 0), 0u);
    EXPECT_TRUE(Contains(Collections.LoadErrors.front(), "): \r\n\r\n"));
}

// FindByCode takes "tst1920" for TST1920, and the collection's mixed-case file names on disk are
// still found and read.
TEST_F(RepositoryTest, ReadsTheCollectionThroughMixedCaseNames) {
    TRawDataCollectionValdrix* tst = Collections.FindByCode("tst1920");
    ASSERT_NE(tst, nullptr);
    EXPECT_EQ(tst->Description, "Test collection TST1920");
    EXPECT_EQ(tst->VersionString, "1.0.0");
    EXPECT_EQ(tst->SpecificationsDocumentFileName, "TST1920Specifications.pdf");
    EXPECT_FALSE(tst->PrescanFile);
    EXPECT_EQ(tst->AcceptanceIndicatorRule.Count(), 3);
    EXPECT_EQ(tst->AcceptanceMessageRule.Lines(), std::vector<std::string>{"Result := 'File accepted';"});
    ASSERT_TRUE(tst->RecordSpecs);
    EXPECT_EQ(tst->RecordSpecs->GetItem(0).Name, "Header");
    ASSERT_TRUE(tst->EditRules);
    EXPECT_EQ(tst->EditRules->RecordCount(), 1);
    // A stored option wins over the default passed in, and an option the file does not hold
    // returns that default.
    EXPECT_EQ(tst->ReadOption("CustomisedErrorDetailReport", "N"), "Y");
    EXPECT_EQ(tst->ReadOption("ValidationReportAggRecords", "dflt"), "dflt");
    // Reading never creates a file.
    EXPECT_FALSE(fs::exists(Root / "TST/TST1920/TST1920COLLECTION.XML"));

    const TRawDataCollectionValdrix* xyz = Collections.FindByCode("XYZ");
    ASSERT_NE(xyz, nullptr);
    EXPECT_TRUE(xyz->SharedFolders.empty());
    EXPECT_TRUE(xyz->PrescanFile);
    // For XYZ the test expects an empty string back, not the default "N" that was passed in.
    EXPECT_EQ(xyz->ReadOption("CustomisedErrorDetailReport", "N"), "");
}

// The table holds the built-in codes plus the file's own. The file's Vdx1 replaces the built-in
// code of that name rather than adding a second row, which gives 4 file codes + 12 other built-in
// codes = 16. XYZ, with no file, has the 13 built-in codes.
TEST_F(RepositoryTest, ErrorCodesCarryTheBuiltInCodesOnce) {
    TRawDataCollectionValdrix& tst = *Collections.FindByCode("TST1920");
    ASSERT_TRUE(tst.ErrorCodes);
    EXPECT_EQ(tst.ErrorCodes->RecordCount(), 4 + 12); // "Vdx1" is the file's
    EXPECT_EQ(tst.ErrorCodes->IndexName(), "PK");
    struct Case {
        const char* Code;
        bool Found;
        const char* Action;
        const char* Description;
    };
    // Lookup ignores letter case: "vdx1" and "rec1" are found. The file's text for Vdx1 replaces
    // the built-in description. An unknown code returns false, an empty action and the "**
    // Unidentified Code" description.
    const Case cases[] = {
        {"EW002", true, "NonCritical", "Odd episode"},
        {"vdx1", true, "Critical", "Our own text for a blank mandatory field"},
        {"VDX9", true, "Identify", "Prerequisite fields failed, so field was not checked."},
        {"rec1", true, "Identify", "Record length is not the same as the specifications"},
        {"XX999", false, "", "** Unidentified Code"},
    };
    for (const Case& c : cases) {
        std::string action, description;
        EXPECT_EQ(tst.FindErrorCode(c.Code, action, description), c.Found) << c.Code;
        EXPECT_EQ(action, c.Action) << c.Code;
        EXPECT_EQ(description, c.Description) << c.Code;
    }
    // Locate matches the code exactly as stored. EE003 from the file carries vaNoAction and is not
    // internal, while the built-in Vdx12 is internal.
    ASSERT_TRUE(tst.ErrorCodes->Locate("Code", Variant(std::string("EE003")), {}));
    EXPECT_EQ(tst.ErrorCodes->FieldByName("ActionEnum").AsInteger(), vaNoAction);
    EXPECT_FALSE(tst.ErrorCodes->FieldByName("Internal").AsBoolean());
    ASSERT_TRUE(tst.ErrorCodes->Locate("Code", Variant(std::string("Vdx12")), {}));
    EXPECT_EQ(tst.ErrorCodes->FieldByName("ActionEnum").AsInteger(), vaIdentify);
    EXPECT_TRUE(tst.ErrorCodes->FieldByName("Internal").AsBoolean());
    // Warnings follow the load order. XYZ, which loads first, reports its missing error-code file,
    // and TST1920's warning names EE003.
    ASSERT_EQ(Collections.LoadWarnings.size(), 2u);
    EXPECT_TRUE(Contains(Collections.LoadWarnings[1], "EE003")) << Collections.LoadWarnings[1];

    // Without an error-code file the built-in codes are still there, and the load says the file is missing.
    const TRawDataCollectionValdrix& xyz = *Collections.FindByCode("XYZ");
    ASSERT_TRUE(xyz.ErrorCodes);
    EXPECT_EQ(xyz.ErrorCodes->RecordCount(), 13);
    EXPECT_TRUE(Contains(Collections.LoadWarnings[0], "XYZErrorCodes.xml"));
}

// SharedFolders keeps the folder names as written in the settings, while SharedFolderPaths
// resolves them against the repository root in the same order. fs::equivalent also requires both
// paths to exist.
TEST_F(RepositoryTest, SharedFoldersLookupsAndRemovals) {
    const TRawDataCollectionValdrix& tst = *Collections.FindByCode("TST1920");
    EXPECT_EQ(tst.SharedFolders, (std::vector<std::string>{"TST/SharedTST", "Shared"}));
    ASSERT_EQ(tst.SharedFolderPaths.size(), 2u);
    EXPECT_TRUE(fs::equivalent(tst.SharedFolderPaths[0], Root / "TST/SharedTST"));
    EXPECT_TRUE(fs::equivalent(tst.SharedFolderPaths[1], Root / "Shared"));

    // The removal list deleted its bare name only; what it names outside its folder is untouched.
    EXPECT_FALSE(fs::exists(Root / "TST/SharedTST/lookupOld.xml"));
    // The removal list's entry that points outside its folder did not delete the file beside the
    // repository.
    EXPECT_EQ(ReadTextFile(FDir / "outside.txt"), "keep me");

    // Tables are listed with their on-disk spelling: those of the collection's own folder first,
    // then each shared folder in the order of SharedFolders.
    EXPECT_EQ(tst.GetLookupFiles().Lines(), (std::vector<std::string>{"LOOKUPADMISSIONTYPE", "lookupSex",
                                                                      "lookupState", "lookupCodeVersion"}));
    EXPECT_GT(tst.GetLookupFiles().Objects<TLookupFileData>(0)->FileDate, 40000.0);
    struct Case {
        const char* Name;
        fs::path Expected; // empty: not one of the collection's lookup tables
    };
    // Names match without regard to case, with or without the extension, and resolve to the file
    // as spelled on disk. A name carrying path parts is refused even where it would reach an
    // existing file. A deleted table gives nothing, and so does the error-code file, which is not
    // a lookup table.
    const Case cases[] = {
        {"lookupAdmissionType", Root / "TST/TST1920/LOOKUPADMISSIONTYPE.XML"},
        {"LOOKUPSEX.XML", Root / "TST/TST1920/lookupSex.xml"},
        {"lookupState", Root / "TST/SharedTST/lookupState.xml"},
        {"lookupCodeVersion", Root / "Shared/lookupCodeVersion.xml"},
        {"lookupOld", {}},
        {"../TST1920/lookupSex", {}},
        {"lookupSex/../../../outside", {}},
        {"TST1920ErrorCodes", {}},
    };
    for (const Case& c : cases) {
        const fs::path found = tst.GetLookupFileName(c.Name);
        // An empty Expected means no path must come back. Otherwise fs::equivalent also proves the
        // returned file exists.
        if (c.Expected.empty())
            EXPECT_TRUE(found.empty()) << c.Name << " -> " << found;
        else
            EXPECT_TRUE(!found.empty() && fs::equivalent(found, c.Expected)) << c.Name << " -> " << found;
    }
}

// Within one folder a .DAT table is chosen over the XML of the same name. A .dat in a shared
// folder does not displace the XML in the collection's own folder, because the own folder is
// searched first.
TEST_F(RepositoryTest, ADotDatTableWinsInItsOwnFolder) {
    TRawDataCollectionValdrix& tst = *Collections.FindByCode("TST1920");
    WriteTextFile(Root / "TST/TST1920/lookupsex.DAT", "binary");
    EXPECT_EQ(tst.GetLookupFileName("lookupSex").filename(), "lookupsex.DAT");
    WriteTextFile(Root / "TST/SharedTST/lookupAdmissionType.dat", "binary");
    EXPECT_EQ(tst.GetLookupFileName("lookupAdmissionType").filename(), "LOOKUPADMISSIONTYPE.XML");
}

// Save and SaveFileFormat write into the mixed-case files they were loaded from, so no upper-case
// file appears beside them. The reload below then shows that the changed values were written. The
// rule text's leading and inner double spaces must come back unchanged.
TEST_F(RepositoryTest, SaveWritesBackIntoTheExistingFile) {
    TRawDataCollectionValdrix& tst = *Collections.FindByCode("TST1920");
    tst.Description = "Changed  description";
    tst.PrescanFile = true;
    tst.AcceptanceMessageRule.SetText("  Result := 'A  B';");
    tst.Save();
    tst.SaveFileFormat();
    EXPECT_FALSE(fs::exists(Root / "TST/TST1920/TST1920COLLECTION.XML"));
    EXPECT_FALSE(fs::exists(Root / "TST/TST1920/TST1920FileFormat.XML"));

    TRawDataCollectionsValdrix again;
    again.Load(Root);
    const TRawDataCollectionValdrix* reloaded = again.FindByCode("TST1920");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_TRUE(reloaded->PrescanFile);
    EXPECT_EQ(reloaded->AcceptanceMessageRule.Lines(), tst.AcceptanceMessageRule.Lines());
    EXPECT_EQ(reloaded->RecordSpecs->GetItem(0).Name, "Header");
    // The reload yields the same codes in the same order, so saving neither lost nor added a
    // collection.
    EXPECT_EQ(Codes(again), Codes(Collections));

    // A collection whose settings file is named otherwise than its code saves into that file.
    Collections.FindByCode("XYZ")->Save();
    // The collection-file count stays at six, so XYZ's save created no file named after its code.
    EXPECT_FALSE(fs::exists(Root / "XYZCOLLECTION.XML"));
    EXPECT_EQ(CountCollectionFiles(Root), 6);
}

// "loop" points back at the temporary folder and "again" at TST. If either link were followed, the
// search would never end or would count TST1920 twice; the count of one and the single loaded code
// show that neither is.
TEST(RawDataCollections, FolderLinksAreNotFollowed) {
    TTestFolder dir;
    fs::copy(fs::path(VALDRIX_TEST_DIR) / "repo" / "TST", dir / "TST", fs::copy_options::recursive);
    fs::create_directory_symlink(dir.Path(), dir / "TST" / "loop");
    fs::create_directory_symlink(dir / "TST", dir / "again");
    EXPECT_EQ(CountCollectionFiles(dir.Path()), 1);
    TRawDataCollectionsValdrix collections;
    collections.Load(dir.Path());
    EXPECT_EQ(Codes(collections), std::vector<std::string>{"TST1920"});
}

// Something put in place of a collection file, the collection's own file and its file format among them, is
// never taken for a missing file, and is never opened: a FIFO without a writer would hold the load for ever,
// a link to /dev/zero would never end. A link to nothing is named itself, not the path it points to.
TEST(RawDataCollections, SomethingElseInPlaceOfACollectionFileIsNamedAndNeverTakenForAbsence) {
    // Put creates the odd entry at the given path. Reason is the tail of the message expected to
    // name it.
    struct TKind {
        const char* Name;
        std::function<void(const fs::path& Entry)> Put;
        const char* Reason;
    };
    // The dangling link targets Entry plus ".gone", which is never created.
    const TKind Kinds[] = {
        {"FIFO", [](const fs::path& Entry) { ASSERT_EQ(::mkfifo(Entry.c_str(), 0600), 0); },
         "\" is not a regular file."},
        {"folder", [](const fs::path& Entry) { fs::create_directory(Entry); }, "\" is a folder, not a file."},
        {"link to /dev/zero", [](const fs::path& Entry) { fs::create_symlink("/dev/zero", Entry); },
         "\" is not a regular file."},
        {"link to nothing",
         [](const fs::path& Entry) { fs::create_symlink(Entry.string() + ".gone", Entry); },
         "\" is a link to a missing file."},
    };
    enum TOutcome { oLoadFails, oOptionsKeepTheirDefaults, oLookupTableListed };
    // The file names use varied letter case, so the loader has to find each one by
    // case-insensitive matching. Only a broken options file lets the load go on; a lookup-table
    // entry is still listed.
    const std::pair<const char*, TOutcome> Files[] = {
        {"tst1920collection.xml", oLoadFails},
        {"Tst1920FileFormat.xml", oLoadFails},
        {"TST1920EditRules.xml", oLoadFails},
        {"TST1920ERRORCODES.XML", oLoadFails},
        {"TST1920EditRules.so", oLoadFails},
        {"Tst1920FileFormatIDRules.so", oLoadFails},
        {"TST1920Options.XML", oOptionsKeepTheirDefaults},
        {"lookupSex.xml", oLookupTableListed},
    };
    for (const TKind& Kind : Kinds)
        for (const auto& [File, Outcome] : Files) {
            // Each combination gets a fresh copy of TST, so no combination sees another's entry.
            SCOPED_TRACE(std::string(Kind.Name) + " as " + File);
            TTestFolder dir;
            fs::copy(fs::path(VALDRIX_TEST_DIR) / "repo" / "TST", dir / "TST", fs::copy_options::recursive);
            const fs::path Entry = dir / "TST" / "TST1920" / File;
            // The original file is removed first, because Put needs the path to be free.
            fs::remove(Entry);
            Kind.Put(Entry);
            // The bank is emptied so that the count of one further down counts only this load's
            // notice.
            ProcessingMessageBank.Clear();
            EXPECT_EQ(CountCollectionFiles(dir.Path()), 1);
            TRawDataCollectionsValdrix collections;
            collections.Load(dir.Path());
            // The code in the error is lower-case in every combination, including the one where
            // the collection file itself is replaced.
            if (Outcome == oLoadFails) {
                EXPECT_TRUE(Codes(collections).empty());
                const std::string Error = collections.LoadErrors.empty() ? "" : collections.LoadErrors[0];
                EXPECT_EQ(collections.LoadErrors.size(), 1u);
                EXPECT_TRUE(Contains(Error, "Error loading data collection (tst1920)"));
                EXPECT_TRUE(Contains(Error, Entry.string())) << Error;
                EXPECT_TRUE(Contains(Error, Kind.Reason)) << Error;
                continue;
            }
            EXPECT_EQ(Codes(collections), std::vector<std::string>{"TST1920"});
            const TRawDataCollectionValdrix* tst = collections.FindByCode("TST1920");
            // A missing collection has already failed the Codes check, so the remaining checks are
            // skipped rather than dereferencing null.
            if (!tst)
                continue;
            if (Outcome == oOptionsKeepTheirDefaults) {
                // With its options file unread, ReadOption returns an empty string, not the "N"
                // passed in.
                EXPECT_EQ(tst->ReadOption("CustomisedErrorDetailReport", "N"), "");
                EXPECT_EQ(ProcessingMessageBank.Count(), 1);
                const std::string Notice =
                    ProcessingMessageBank.Count() > 0 ? ProcessingMessageBank.Messages()[0] : "";
                EXPECT_TRUE(
                    Contains(Notice, "The options file of the data collection TST1920 was not read: "))
                    << Notice;
                EXPECT_TRUE(Contains(Notice, Entry.string())) << Notice;
                EXPECT_TRUE(Contains(Notice, Kind.Reason)) << Notice;
                EXPECT_TRUE(Contains(Notice, "Its options keep their defaults.")) << Notice;
            } else {
                // The path returned is the entry itself, compared exactly, not the target of a
                // link.
                EXPECT_EQ(tst->GetLookupFileName("lookupSex"), Entry);
            }
        }
    // Empties the bank so tests run after this one do not inherit its notices.
    ProcessingMessageBank.Clear();
}

// Letters, digits, '_' and '-' are accepted. Empty codes, path separators, spaces and dots are
// refused, and so is a 65-character code.
TEST(RawDataCollections, CodesAreCheckedAndActionsConverted) {
    for (const char* code : {"BrelmFD1920", "A_b-9"})
        EXPECT_TRUE(TRawDataCollection::IsValidCode(code)) << code;
    for (const char* code : {"", "../x", "a/b", "a b", "a.b", "a\\b"})
        EXPECT_FALSE(TRawDataCollection::IsValidCode(code)) << code;
    EXPECT_FALSE(TRawDataCollection::IsValidCode(std::string(65, 'a')));

    // Conversion is exact and case-sensitive. Lower-case, padded or empty names all give
    // vaNoAction, the same as "NoAction" itself.
    EXPECT_EQ(ConvertActionStr("Reject"), vaReject);
    EXPECT_EQ(ConvertActionStr("RejectByAssociation"), vaRejectByAssociation);
    for (const char* name : {"reject", " Reject", "", "NoAction"})
        EXPECT_EQ(ConvertActionStr(name), vaNoAction) << name;
    EXPECT_FALSE(IsMoreSevereAction(vaIdentify, vaNonCritical));
    EXPECT_TRUE(IsMoreSevereAction(vaRejectByAssociation, vaNonCritical));
    EXPECT_FALSE(IsMoreSevereAction(vaGood, vaNoAction));
}

namespace {
//! Records what a collection asks of the rules layer.
class TRecordingRulesProvider : public TRulesProviderAbstract {
public:
    TRulesOwner CreateRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                            const fs::path& PackageFileName) override {
        Asked.push_back(Collection.Code +
                        (Kind == rkPackage ? " package " + PackageFileName.filename().string() : " scripts"));
        return {};
    }
    TRules& GetCachedRules(TRawDataCollectionValdrix&, TRulesKind, const fs::path&) override {
        throw EDataCollectionError("not used here");
    }
    void ClearRulesCache() override { ++Clears; }

    std::vector<std::string> Asked;
    int Clears = 0;
};

//! User options in memory.
class TMemoryUserOptions : public TUserOptionsAbstract {
public:
    // Returns the stored value when the name is present, and otherwise the default.
    std::string ReadUserOption(const std::string& Name, const std::string& Default) override {
        const auto found = Values.find(Name);
        return found == Values.end() ? Default : found->second;
    }
    void WriteUserOption(const std::string& Name, const std::string& Value) override { Values[Name] = Value; }
    std::map<std::string, std::string> Values;
};
} // namespace

// The performance options are pointed at a file in the temporary folder, so turning on
// AlwaysUseXMLScripts does not change the shared options. The previous file name is put back
// afterwards.
TEST_F(RepositoryTest, RuleSetKindFollowsThePackageAndTheScriptsOption) {
    TRecordingRulesProvider provider;
    RulesProvider = &provider;
    TPerformanceOptions& options = PerformanceOptions();
    const std::string previousOptions = options.FileName();
    options.SetFileName((FDir / "Valdrix2PerformanceOptions.xml").string());
    {
        TRawDataCollectionValdrix& tst = *Collections.FindByCode("TST1920");
        // First there is no package, so scripts are asked for. The lower-case package file written
        // next is found and preferred. Once AlwaysUseXMLScripts is on, scripts are asked for again
        // although the package is still there.
        tst.CreateRules();
        WriteTextFile(Root / "TST/TST1920/tst1920editrules.so", "package");
        tst.CreateRules();
        options.SetAlwaysUseXMLScripts(true);
        tst.CreateRules();
        EXPECT_EQ(provider.Asked,
                  (std::vector<std::string>{"TST1920 scripts", "TST1920 package tst1920editrules.so",
                                            "TST1920 scripts"}));
        // Removing the collection clears the rules cache once. The block ends here so the
        // reference to the removed collection is not used again.
        Collections.Remove(&tst);
        EXPECT_EQ(provider.Clears, 1);
    }
    options.SetFileName(previousOptions);
    RulesProvider = nullptr;
    // With no rules provider installed, CreateRules throws EDataCollectionError.
    EXPECT_THROW(Collections.FindByCode("XYZ")->CreateRules(), EDataCollectionError);
}

// The flag is kept under the key "<code>_Enabled". With no value the collection is enabled, and
// the lower-case "y" reads as disabled. SetCollectionEnabled writes "Y" or "N".
TEST_F(RepositoryTest, EnabledFlagIsTheUserOptionOfTheCode) {
    TMemoryUserOptions userOptions;
    UserOptions = &userOptions;
    const TRawDataCollectionValdrix& tst = *Collections.FindByCode("TST1920");
    EXPECT_TRUE(tst.IsCollectionEnabled());
    userOptions.Values["TST1920_Enabled"] = "y";
    EXPECT_FALSE(tst.IsCollectionEnabled());
    tst.SetCollectionEnabled(true);
    EXPECT_EQ(userOptions.Values["TST1920_Enabled"], "Y");
    tst.SetCollectionEnabled(false);
    EXPECT_EQ(userOptions.Values["TST1920_Enabled"], "N");
    UserOptions = nullptr;
}
