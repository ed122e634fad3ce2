// Tests of the comparative frequency counts: the difference text, the file's name and where it may be looked
// for, and the counts read from the sample collection's file.
#include "validation/unitPreviousFrequencyDataset.h"

#include "foundation/unitXMLDataset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Folder of the sample collection under the source tree given by VALDRIX_SOURCE_DIR; it holds the
// comparative counts file for "Episode Record", which the copy further down also reads.
const fs::path cSampleCollection = fs::path(VALDRIX_SOURCE_DIR) / "MetaData" / "Brelm" / "BrelmFD1920";

} // namespace

// Each case expects the difference between the counts as a percent of the current count, rounded
// half to even and right-aligned in three columns before " %": 80 against 100 gives 20/80 = 25,
// and 2000000000 against 1 gives 99.99999995, shown as 100. A zero or negative count on either
// side gives "*NEW*".
TEST(PreviousFrequency, DifferenceTexts) {
    struct {
        std::int64_t Current, Previous;
        const char* Text;
    } const Cases[] = {
        {80, 100, " 25 %"},  {100, 80, " 20 %"}, {8, 9, " 12 %"},          // 12.5 to the even 12
        {8, 11, " 38 %"},    {5, 0, "*NEW*"},    {0, 5, "*NEW*"},          // 37.5 to the even 38
        {1, 200, "19900 %"}, {7, 7, "  0 %"},    {3, 2, " 33 %"},          // 33.33
        {3, 1, " 67 %"},     {-1, 4, "*NEW*"},   {2000000000, 1, "100 %"}, // 99.99999995
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FrequencyDifferenceText(Case.Current, Case.Previous), Case.Text)
            << Case.Current << " " << Case.Previous;
}

TEST(PreviousFrequency, SampleCountsReadWithFieldsInFileOrderAndExactFieldNames) {
    TPreviousFrequencyDataset Counts(cSampleCollection, "Episode Record");
    ASSERT_TRUE(Counts.Loaded());
    EXPECT_EQ(Counts.FieldNames(), (std::vector<std::string>{"Sex", "CareType", "ModeOfSeparation"}));
    EXPECT_TRUE(Counts.HasField("Sex"));
    EXPECT_FALSE(Counts.HasField("SEX"));
    // " 2 " finds the stored count of 7, so spaces around the value are not part of the lookup,
    // while the field name must match exactly ("sex" finds nothing).
    EXPECT_EQ(Counts.Frequency("Sex", " 2 "), 7);
    EXPECT_EQ(Counts.Frequency("Sex", "7"), std::nullopt);
    EXPECT_EQ(Counts.Frequency("sex", "2"), std::nullopt);
    // Counts of a field come back in the file's order, so the third is the value "3".
    const auto Sex = Counts.FieldCounts("Sex");
    ASSERT_EQ(Sex.size(), 3u);
    EXPECT_EQ(Sex[2].Value, "3");
    EXPECT_EQ(Sex[2].Frequency, 1);
    EXPECT_TRUE(Counts.Dataset().Active());

    // The sample collection has no comparative file for "Medical Record", so nothing loads and the
    // field list stays empty.
    TPreviousFrequencyDataset None(cSampleCollection, "Medical Record");
    EXPECT_FALSE(None.Loaded());
    EXPECT_TRUE(None.FieldNames().empty());
}

TEST(PreviousFrequency, FileFoundIgnoringCaseButNeverOutsideTheFolder) {
    std::string Pattern = (fs::temp_directory_path() / "valdrix-freq-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const fs::path Folder = fs::path(Pattern) / "collection";
    fs::create_directories(Folder);
    // The upper-case copy must still be found in the folder, and the copy one level up under the
    // name "x" lets the checks below see that "../x" does not reach it.
    fs::copy_file(cSampleCollection / "Comparative_Episode Record_FrequencyCounts.xml",
                  Folder / "COMPARATIVE_EPISODE RECORD_FREQUENCYCOUNTS.XML");
    fs::copy_file(cSampleCollection / "Comparative_Episode Record_FrequencyCounts.xml",
                  fs::path(Pattern) / "Comparative_x_FrequencyCounts.xml");
    EXPECT_TRUE(TPreviousFrequencyDataset(Folder, "Episode Record").Loaded());
    // Names that hold a separator, are empty, are a dot folder or are absolute never give a file.
    for (const char* Name : {"../x", "..\\x", ".", "..", "a/b", "", "/Episode Record"})
        EXPECT_FALSE(FindComparativeCountsFile(Folder, Name).has_value()) << Name;
    EXPECT_EQ(ComparativeCountsFileName("Episode Record"), "Comparative_Episode Record_FrequencyCounts.xml");
    fs::remove_all(Pattern);
}
