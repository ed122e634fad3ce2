// The split of a Mondrel file that covers several months into month files beside it.
#include "batch_test_support.h"

#include "submission/unitMondrelFileUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace BatchTest;
using uploadtest::ReadAll;
using uploadtest::WriteDataFile;

class SplitTest : public ::testing::Test {
protected:
    TBatchFixture F;
    //! Validates Text as a Mondrel file in a folder of its own and splits it.
    bool Split(const std::string& Text, std::vector<std::string>& Messages) {
        Folder = F.Folders.Root / "data" / "split";
        WriteDataFile(Folder / "in.txt", Text);
        F.Validate(Folder / "in.txt", "Mondrel1920");
        TMondrelFileUtils Utils;
        Utils.ValidationSystem = &F.System;
        return Utils.SplitMultiMonthFile(Messages);
    }
    //! The names in the split folder but the data file.
    std::vector<std::string> Written() const {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Folder))
            if (Entry.path().filename() != "in.txt")
                Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }
    //! The header line of a month file of provider 12345678.
    static std::string Header(const std::string& Count, const std::string& From, const std::string& To) {
        return "12345678ABC0000000101082019" + Count + "NN" + From + To + "V1  12  \r\n";
    }
    fs::path Folder;
};

TEST_F(SplitTest, AFileOfThreeMonthsGivesThreeMonthFilesAndAMonthWithoutEpisodesGetsItsHeader) {
    const std::vector<std::string> Episodes{MondrelEpisode(1, "01072019"), MondrelEpisode(2, "01092019"),
                                            MondrelEpisode(3, "31072019"), MondrelEpisode(4, "30092019")};
    std::vector<std::string> Messages;
    EXPECT_FALSE(Split(MondrelText("12345678", "01072019", "30092019", Episodes), Messages));
    const std::string Path = (Folder / "12345678_Split.").string();
    EXPECT_EQ(Messages,
              (std::vector<std::string>{
                  "There was more than one months data in the file. The file has been split into 2 or "
                  "more files. Please validate individual files.",
                  "File Created: " + Path + "079", "File Created: " + Path + "089",
                  "File Created: " + Path + "099"}));
    EXPECT_EQ(ReadAll(Path + "079"),
              Header("0002", "01072019", "31072019") + Episodes[0] + "\r\n" + Episodes[2] + "\r\n")
        << "the last day of a month belongs to it";
    EXPECT_EQ(ReadAll(Path + "089"), Header("0000", "01082019", "31082019"));
    EXPECT_EQ(ReadAll(Path + "099"),
              Header("0002", "01092019", "30092019") + Episodes[1] + "\r\n" + Episodes[3] + "\r\n");
}

TEST_F(SplitTest, OneMonthAndOtherCollectionsAreNotSplit) {
    std::vector<std::string> Messages;
    EXPECT_TRUE(Split(MondrelJuly(), Messages));
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(Written().empty());
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    TMondrelFileUtils Utils;
    Utils.ValidationSystem = &F.System;
    EXPECT_TRUE(Utils.SplitMultiMonthFile(Messages));
}

TEST_F(SplitTest, APeriodFromTheFifteenthGivesTheRestOfThatMonthThenWholeMonths) {
    std::vector<std::string> Messages;
    EXPECT_FALSE(
        Split(MondrelText("12345678", "15072019", "14082019", {MondrelEpisode(1, "14082019")}), Messages));
    EXPECT_EQ(Written(), (std::vector<std::string>{"12345678_Split.079", "12345678_Split.089"}));
    EXPECT_EQ(ReadAll(Folder / "12345678_Split.079"), Header("0000", "15072019", "31072019"));
    EXPECT_EQ(ReadAll(Folder / "12345678_Split.089"),
              Header("0001", "01082019", "31082019") + MondrelEpisode(1, "14082019") + "\r\n");
}

TEST_F(SplitTest, RefusalsWriteNoFileOfTheMonthInHand) {
    std::vector<std::string> Messages;
    // A provider with folder characters stays in the data file's folder.
    EXPECT_FALSE(Split(MondrelText("../../ab", "01072019", "31082019", {}), Messages));
    EXPECT_EQ(Written(), (std::vector<std::string>{"....ab_Split.079", "....ab_Split.089"}));
    fs::remove_all(Folder);

    try {
        Split(MondrelText("12345678", "01072019", "31082019", {MondrelEpisode(1, "31022019")}), Messages);
        ADD_FAILURE() << "a bad date raises";
    } catch (const EConvertError& Error) {
        EXPECT_EQ(Error.Message(), "'31022019' is not a valid date.");
    }
    EXPECT_TRUE(Written().empty());
    fs::remove_all(Folder);

    std::vector<std::string> Many(10000, MondrelEpisode(1, "02082019"));
    try {
        Split(MondrelText("12345678", "01072019", "31082019", Many), Messages);
        ADD_FAILURE() << "more than 9999 episodes in a month raise";
    } catch (const Exception& Error) {
        EXPECT_EQ(Error.Message(), "Month 08/2019 has 10000 episodes; NumberOfRecords holds at most 9999.");
    }
    EXPECT_EQ(Written(), std::vector<std::string>{"12345678_Split.079"}) << "the month before stays";
}

} // namespace
