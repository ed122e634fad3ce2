// Tests of the performance options: keys and defaults, stored values, reset and where the file lives.
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitXMLFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own empty folder from mkdtemp and points the options at the options file name
// inside it, so no test touches a shared options file. The file itself does not exist until the
// first read.
class PerformanceOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "perfopts-XXXXXX").string();
        // A fatal assertion in SetUp ends the test before Folder and the file name are set, and
        // the test body is skipped.
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern;
        Options.SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
    }
    // Removes the scratch folder together with the options file the test left in it. This overload
    // of remove_all throws on failure.
    void TearDown() override { fs::remove_all(Folder); }

    fs::path Folder;
    TPerformanceOptions Options;
};

using P = TPerformanceOptions;

// One row per yes/no option holds the key it is stored under and member-function pointers to its
// getter and setter. The loops can then call every option alike as (Options.*Get)() and
// (Options.*Set)(v).
struct BooleanOption {
    const char* Key;
    bool (P::*Get)() const;
    void (P::*Set)(bool);
};

// Lists the 14 yes/no options. With the three integer options, CACHERULESOBJECT and TEMPFILEPATH,
// they make up the 19 keys of the option list checked below.
const BooleanOption BooleanOptions[] = {
    {"DISABLE_EXCEPTIONS_LOG", &P::GetDisableExceptionsLog, &P::SetDisableExceptionsLog},
    {"DISABLELOOKUPCACHE", &P::GetDisableLookupCache, &P::SetDisableLookupCache},
    {"ALWAYS_USE_XML_SCRIPTS", &P::GetAlwaysUseXMLScripts, &P::SetAlwaysUseXMLScripts},
    {"HIERARCHYINDEX_ONDISK", &P::GetHierarchyIndexOnDisk, &P::SetHierarchyIndexOnDisk},
    {"FILEINDEXES_ONDISK", &P::GetFileIndexesOnDisk, &P::SetFileIndexesOnDisk},
    {"RAWDATASET_INDEXES_ONDISK", &P::GetRawDatasetIndexesOnDisk, &P::SetRawDatasetIndexesOnDisk},
    {"RAWDATASET_ADDEDFIELDS_ONDISK", &P::GetRawDatasetAddedFieldsOnDisk, &P::SetRawDatasetAddedFieldsOnDisk},
    {"ERRORS_ONDISK", &P::GetErrorsOnDisk, &P::SetErrorsOnDisk},
    {"REJECTALLRECORDS_COMMANDS_CACHE_ONDISK", &P::GetRejectAllRecordsCommandsCacheOnDisk,
     &P::SetRejectAllRecordsCommandsCacheOnDisk},
    {"REPORTERRORSUMMARY_SUPPORTTABLE_ONDISK", &P::GetReportErrorSummarySupportTableOnDisk,
     &P::SetReportErrorSummarySupportTableOnDisk},
    {"REPORTERRORDETAIL_SUPPORTTABLE_ONDISK", &P::GetReportErrorDetailSupportTableOnDisk,
     &P::SetReportErrorDetailSupportTableOnDisk},
    {"REPORTVALIDATIONSUMMARY_SUPPORTTABLE_ONDISK", &P::GetReportValidationSummarySupportTableOnDisk,
     &P::SetReportValidationSummarySupportTableOnDisk},
    {"FIELDSTATISTICSSUMMARY_ONDISK", &P::GetFieldStatisticsSummaryOnDisk,
     &P::SetFieldStatisticsSummaryOnDisk},
    {"ERRORSUMMARY_ONDISK", &P::GetErrorSummaryOnDisk, &P::SetErrorSummaryOnDisk},
};

// Has the same shape as BooleanOption, but for the options read and written as int.
struct IntegerOption {
    const char* Key;
    int (P::*Get)() const;
    void (P::*Set)(int);
};

const IntegerOption IntegerOptions[] = {
    {"ERRORDETAIL_GRIDMODE_TRIGGER", &P::GetErrorDetailGridModeTrigger, &P::SetErrorDetailGridModeTrigger},
    {"ERRORDETAILREPORT_MAXRECORDS", &P::GetErrorDetailReportMaxRecords, &P::SetErrorDetailReportMaxRecords},
    {"CRITICALEXCEPTIONLIMIT", &P::GetCriticalExceptionLimit, &P::SetCriticalExceptionLimit},
};

// Looks the key up in the option list and returns its default text. The fallback "missing" equals
// none of the defaults the tests expect, so a key dropped from the list fails the comparison.
std::string DefaultOf(const std::string& Key) {
    for (const TPerformanceOptionInfo& Each : TPerformanceOptions::GetOptionList())
        if (Each.Key == Key)
            return Each.Default;
    return "missing";
}

} // namespace

TEST_F(PerformanceOptionsTest, NineteenKeysWithTheirDefaults) {
    const auto& List = TPerformanceOptions::GetOptionList();
    ASSERT_EQ(List.size(), 19u);
    // The two tables cover every key except CACHERULESOBJECT and TEMPFILEPATH, so 14 + 3 + 2 must
    // equal 19. An option added to the list without a table row breaks this check.
    EXPECT_EQ(std::size(BooleanOptions) + std::size(IntegerOptions) + 2,
              List.size()); // + CACHERULESOBJECT, TEMPFILEPATH
    EXPECT_EQ(DefaultOf("CRITICALEXCEPTIONLIMIT"), "700000");
    EXPECT_EQ(DefaultOf("ERRORDETAIL_GRIDMODE_TRIGGER"), "700000");
    EXPECT_EQ(DefaultOf("ERRORDETAILREPORT_MAXRECORDS"), "100000");
    for (const char* On : {"HIERARCHYINDEX_ONDISK", "FILEINDEXES_ONDISK", "RAWDATASET_INDEXES_ONDISK",
                           "RAWDATASET_ADDEDFIELDS_ONDISK", "ERRORS_ONDISK", "CACHERULESOBJECT"})
        EXPECT_EQ(DefaultOf(On), "1") << On;
    EXPECT_EQ(DefaultOf("TEMPFILEPATH"), "");

    // The first read creates the file with an empty root and gives the default.
    EXPECT_FALSE(fs::exists(Options.FileName()));
    // The first read is what creates the file, and it still returns the list default 700000.
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 700000);
    // The newly created file has a root with no children, so the default is not stored in it.
    EXPECT_EQ(TXMLFile(Options.FileName()).Root().Count(), 0);
    for (const BooleanOption& Each : BooleanOptions)
        EXPECT_EQ((Options.*Each.Get)(), DefaultOf(Each.Key) == "1") << Each.Key;
    EXPECT_TRUE(Options.GetCacheRulesObject());
    EXPECT_EQ(Options.GetTempFilePath(), "");
    // GetBuildHierarchyIndex and GetStoreAdditionalErrorFields have no row in the tables. Only
    // their results under the default settings are fixed here.
    EXPECT_FALSE(Options.GetBuildHierarchyIndex());
    EXPECT_TRUE(Options.GetStoreAdditionalErrorFields());
}

TEST_F(PerformanceOptionsTest, EverySetterWritesItsOwnKey) {
    for (const BooleanOption& Each : BooleanOptions) {
        // Each option is set to the opposite of its default, so a correct read can only come from
        // what the setter stored.
        const bool Flipped = DefaultOf(Each.Key) != "1";
        (Options.*Each.Set)(Flipped);
        // Yes/no values are stored as "1" or "0". The "?" fallback would come back if the setter
        // wrote under another key.
        EXPECT_EQ(Options.ReadOption(Each.Key, "?"), Flipped ? "1" : "0") << Each.Key;
        EXPECT_EQ((Options.*Each.Get)(), Flipped) << Each.Key;
    }
    // Value starts at 11 and is pre-incremented, so the three integer options get 12, 13 and 14.
    // Distinct values show a getter or setter that is paired with another option's key.
    int Value = 11;
    for (const IntegerOption& Each : IntegerOptions) {
        (Options.*Each.Set)(++Value);
        EXPECT_EQ(Options.ReadOption(Each.Key, "?"), std::to_string(Value)) << Each.Key;
        EXPECT_EQ((Options.*Each.Get)(), Value) << Each.Key;
    }
    // The double space in the path checks that the text is stored and read back unchanged, spaces
    // included.
    Options.SetTempFilePath("/var/tmp/my  temp");
    EXPECT_EQ(Options.GetTempFilePath(), "/var/tmp/my  temp");
    EXPECT_EQ(Options.ReadOption("TEMPFILEPATH", "?"), "/var/tmp/my  temp");
}

TEST_F(PerformanceOptionsTest, StoredTextIsReadAsDecimalIntegers) {
    struct Case {
        const char* Stored;
        int Integer;
        bool Boolean;
    };
    // The integer reading accepts a sign ("-5", "+7"). The yes/no reading of the same text is true
    // for "1000", "-5" and "+7", but false for "0" and "256", as the expected column records.
    const Case Cases[] = {
        {"1000", 1000, true}, {"0", 0, false}, {"-5", -5, true}, {"+7", 7, true}, {"256", 256, false}};
    for (const Case& Each : Cases) {
        // Each text is written raw under both keys, so the same stored text is read once as an
        // integer and once as a yes/no value.
        Options.WriteOption("CRITICALEXCEPTIONLIMIT", Each.Stored);
        Options.WriteOption("ERRORS_ONDISK", Each.Stored);
        EXPECT_EQ(Options.GetCriticalExceptionLimit(), Each.Integer) << Each.Stored;
        EXPECT_EQ(Options.GetErrorsOnDisk(), Each.Boolean) << Each.Stored;
    }
    // The error names the value, the option and the file.
    for (const char* Bad : {"True", "", "12x", "99999999999"}) {
        // Text that is not a plain decimal int is rejected with EConvertError instead of returning
        // a value. The cases are a word, an empty string, trailing letters, and a number out of
        // int range.
        Options.WriteOption("CRITICALEXCEPTIONLIMIT", Bad);
        try {
            Options.GetCriticalExceptionLimit();
            // ADD_FAILURE records the miss and lets the loop go on to the next bad text.
            ADD_FAILURE() << "no error for " << Bad;
        } catch (const EConvertError& Error) {
            EXPECT_EQ(Error.Message(), "'" + std::string(Bad) + "' is not a valid integer value (option " +
                                           "CRITICALEXCEPTIONLIMIT in \"" + Options.FileName() + "\")");
        }
    }
}

TEST_F(PerformanceOptionsTest, ResetBringsBackTheDefaults) {
    Options.SetCriticalExceptionLimit(5);
    Options.SetErrorsOnDisk(false);
    // Reset deletes the file, so the next read recreates it and sees the defaults again.
    Options.Reset();
    EXPECT_FALSE(fs::exists(Options.FileName()));
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 700000);
    EXPECT_TRUE(Options.GetErrorsOnDisk());
    EXPECT_TRUE(fs::exists(Options.FileName()));
    Options.Reset();
    Options.Reset(); // nothing to delete is no error
}

TEST_F(PerformanceOptionsTest, AFileThatCannotBeCreatedGivesDefaultsAndFailsWrites) {
    // The parent folder "missing" is never created, so the file cannot be created. Reads fall back
    // to defaults and writes throw EFCreateError.
    Options.SetFileName((Folder / "missing" / TPerformanceOptions::OptionsFileName).string());
    EXPECT_EQ(Options.GetErrorDetailReportMaxRecords(), 100000);
    EXPECT_THROW(Options.SetErrorDetailReportMaxRecords(1), EFCreateError);
}

TEST_F(PerformanceOptionsTest, TheFileLivesBesideTheProgramElseInTheUsersDataFolder) {
    // XDG_DATA_HOME is saved and pointed into the scratch folder, so the fallback location lands
    // under Folder. It is restored at the end of the test.
    const char* Old = std::getenv("XDG_DATA_HOME");
    const std::string Saved = Old == nullptr ? "" : Old;
    ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
    // Built without a file name, its FileName follows the current program folder each time it is
    // asked, as the two checks below show.
    TPerformanceOptions Default;

    FilesAndFolderUtils::SetProgramFolder(Folder.string());
    EXPECT_EQ(Default.FileName(), (Folder / TPerformanceOptions::OptionsFileName).string());

    // When the program folder does not exist, the file moves to Valdrix2 under XDG_DATA_HOME.
    FilesAndFolderUtils::SetProgramFolder((Folder / "not-there").string());
    const fs::path Fallback = Folder / "data" / "Valdrix2" / TPerformanceOptions::OptionsFileName;
    EXPECT_EQ(Default.FileName(), Fallback.string());
    // The first write creates the fallback file, and with it the data folders that did not exist
    // yet.
    Default.SetDisableLookupCache(true);
    EXPECT_TRUE(fs::exists(Fallback));

    // Clears the program folder so later tests do not see this scratch path.
    FilesAndFolderUtils::SetProgramFolder("");
    if (Saved.empty())
        ::unsetenv("XDG_DATA_HOME");
    else
        ::setenv("XDG_DATA_HOME", Saved.c_str(), 1);
}

TEST_F(PerformanceOptionsTest, ReadsSeeWhatAnotherWriterChangedInTheFile) {
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 700000);
    // A second object works on the same file. Reads on either object go back to the file, so each
    // sees the other's writes.
    TPerformanceOptions Other(Options.FileName());
    Other.SetCriticalExceptionLimit(5);
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 5);
    // A reset through one object deletes the file, and the other object's next read gets the
    // default again.
    Other.Reset();
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 700000);
    Options.SetCriticalExceptionLimit(1234567);
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 1234567);
    EXPECT_EQ(Other.GetCriticalExceptionLimit(), 1234567);
}
