// The comparative frequency counts check: the scan of the gathered tables and the fields they name that the
// collection's file format lacks.
#include "devtools_test_support.h"

#include "devtools/unitFrequencyCountsCheck.h"
#include "metadata/unitRawDataCollectionsValdrix.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Builds a gathered table as XML text with one String field of size 40 named by Column, then one
// row per name in the order given. Passing a Column other than "FieldName" gives a table that
// lacks the field the check reads.
std::string CountsTable(const std::vector<std::string>& Names, const std::string& Column = "FieldName") {
    std::string Text = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<table>\n  <fields>\n    <" +
                       Column + " type=\"String\" size=\"40\"></" + Column +
                       ">\n  </fields>\n  <indexes>\n  </indexes>\n"
                       "  <rows>\n";
    for (const std::string& Name : Names)
        Text += "    <row><" + Column + ">" + Name + "</" + Column + "></row>\n";
    return Text + "  </rows>\n</table>\n";
}

// Each test gets a fresh temporary folder holding a copy of the PKG fixture collection under
// MetaData, loaded and looked up before the test body runs.
class FrequencyCountsCheck : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Dir / "MetaData");
        fs::copy(fs::path(VALDRIX_TEST_DIR) / "fixtures" / "PKG", Dir / "MetaData" / "PKG");
        Collections.Load(Dir / "MetaData");
        Collection = Collections.FindByCode("PKG");
        // An ASSERT in SetUp stops the test here when PKG is not among the loaded collections, so
        // the test bodies never dereference a null Collection.
        ASSERT_NE(Collection, nullptr);
        // The metadata path is passed with a trailing slash, as CheckFrequencyCounts is called
        // with it.
        Metadata = (Dir / "MetaData").string() + "/";
        // Root drops that slash and appends the sibling folder, so report lines can be compared
        // literally. For example, "/tmp/x/MetaData/" gives "/tmp/x/MetaData/../Comparative
        // Frequency Counts".
        Root = Metadata.substr(0, Metadata.size() - 1) + "/../Comparative Frequency Counts";
    }
    // Writes a gathered table into the sub-folder Folder of the root ("" for the root itself).
    void Gather(const std::string& Folder, const std::vector<std::string>& Names,
                const std::string& Name = "Comparative_PKG_FrequencyCounts.xml") {
        // Target is the folder next to MetaData, the same place Root names through "..".
        const fs::path Target = Dir / "Comparative Frequency Counts" / Folder;
        fs::create_directories(Target);
        WriteFile(Target / Name, CountsTable(Names));
    }

    TTempFolder Dir;
    TRawDataCollectionsValdrix Collections;
    TRawDataCollection* Collection = nullptr;
    std::string Metadata;
    std::string Root;
};
} // namespace

// With no table anywhere under the root, the report is one line naming the root it searched,
// followed by the completion marker.
TEST_F(FrequencyCountsCheck, WithoutTablesSaysWhereItLooked) {
    EXPECT_EQ(FrequencyCountsRoot("/data/MetaData/"), "/data/MetaData/../Comparative Frequency Counts");
    EXPECT_EQ(CheckFrequencyCounts(*Collection, Metadata),
              (std::vector<std::string>{"No files found in " + Root, "<File Check Completed>"}));
}

TEST_F(FrequencyCountsCheck, ListsUnknownFieldsInNameOrderOfTheFolders) {
    // Made in the opposite order of the names: the report follows the names.
    Gather("2018-19", {"RecordId", "X"});
    // "Sex" is known to PKG and gives no line, while "sex" differs only in case and is reported.
    Gather("2017-18", {"Sex", "sex", "PostCode"});
    // The file name differs from the expected one only in case and sits one level deeper. Y is
    // still reported, under "2017-18", so names match ignoring case and sub-folders are searched.
    Gather("2017-18/deeper", {"Y"}, "COMPARATIVE_pkg_FREQUENCYCOUNTS.XML");
    // A table in the root itself reports an empty folder name, "()".
    Gather("", {"Z"});
    // A table named for another collection code is not read, so W never appears.
    Gather("2016-17", {"W"}, "Comparative_OTHER_FrequencyCounts.xml");
    fs::create_directories(Dir / "elsewhere");
    WriteFile(Dir / "elsewhere" / "Comparative_PKG_FrequencyCounts.xml", CountsTable({"V"}));
    // The 2015-16 entry is a directory link to a folder outside the root. V is absent from
    // Expected, so tables reached through the link are not reported.
    fs::create_directory_symlink(Dir / "elsewhere", Dir / "Comparative Frequency Counts" / "2015-16");
    const std::vector<std::string> Expected{
        "Field Z not found in PKG recordspecs ()",
        "Field sex not found in PKG recordspecs (2017-18)",      // the case differs
        "Field PostCode not found in PKG recordspecs (2017-18)", // only in a child record type
        "Field Y not found in PKG recordspecs (2017-18)",
        "Field X not found in PKG recordspecs (2018-19)",
        "<File Check Completed>"};
    // RecordId and Sex produce no lines because PKG knows them. The folders come out as root,
    // 2017-18 (its deeper table after its own), then 2018-19.
    EXPECT_EQ(CheckFrequencyCounts(*Collection, Metadata), Expected);
}

TEST_F(FrequencyCountsCheck, ATableWithoutFieldNameIsAnErrorNamingIt) {
    Gather("2018-19", {"Sex"});
    const fs::path Bad =
        Dir / "Comparative Frequency Counts" / "2019-20" / "Comparative_PKG_FrequencyCounts.xml";
    fs::create_directories(Bad.parent_path());
    // The 2019-20 table names its column "Field", so it has no FieldName column.
    WriteFile(Bad, CountsTable({"Sex"}, "Field"));
    // The error must carry the table's path relative to the root. Reaching ADD_FAILURE means
    // nothing was thrown, even though the valid 2018-19 table was also present.
    try {
        CheckFrequencyCounts(*Collection, Metadata);
        ADD_FAILURE() << "no error";
    } catch (const Exception& Error) {
        EXPECT_NE(std::string(Error.what()).find("2019-20/Comparative_PKG_FrequencyCounts.xml"),
                  std::string::npos)
            << Error.what();
    }
}
