// The split of a Mondrel file that covers several months into month files beside it.
#include "batch_test_support.h"

#include "submission/unitMondrelFileUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace BatchTest;
using uploadtest::ReadAll;
using uploadtest::WriteDataFile;

// Folder links the helpers: Split sets it to data/split under the fixture root and Written lists
// it, so Written only means something after Split, or the test itself, has assigned Folder.
class SplitTest : public ::testing::Test {
protected:
    TBatchFixture F;
    //! Validates Text as a Mondrel file in a folder of its own and splits it.
    bool Split(const std::string& Text, std::vector<std::string>& Messages) {
        // Every Split call in one test writes into this same folder, so month files from an
        // earlier call stay unless the test removes the folder. The up-to-date tests rely on that;
        // the refusal loop clears the folder after each case.
        Folder = F.Folders.Root / "data" / "split";
        WriteDataFile(Folder / "in.txt", Text);
        // Validation must come first, because the utils object finds the file to split through
        // F.System, which holds the file just validated.
        F.Validate(Folder / "in.txt", "Mondrel1920");
        TMondrelFileUtils Utils;
        Utils.ValidationSystem = &F.System;
        // Across these tests the result is false when month files were made and true when the file
        // was left as it is, as for a one-month file or another collection.
        return Utils.SplitMultiMonthFile(Messages);
    }
    //! The names in the split folder but the data file.
    std::vector<std::string> Written() const {
        std::vector<std::string> Names;
        // Only in.txt is skipped, so anything else in the folder is reported, including links,
        // FIFOs or folders that carry a month file's name.
        for (const auto& Entry : fs::directory_iterator(Folder))
            if (Entry.path().filename() != "in.txt")
                Names.push_back(Entry.path().filename().string());
        // Sorted because directory_iterator gives no order and the tests compare whole vectors.
        std::sort(Names.begin(), Names.end());
        return Names;
    }
    //! The header line of a month file of provider 12345678.
    static std::string Header(const std::string& Count, const std::string& From, const std::string& To) {
        // Count is the four-digit record count, and From and To are ddmmyyyy dates; the rest is
        // joined as it stands. The line ends in CR LF, as every record line of a month file does.
        return "12345678ABC0000000101082019" + Count + "NN" + From + To + "V1  12  \r\n";
    }
    fs::path Folder;
};

// Worked example: the period 01072019 to 30092019 gives one file per month, named by the month and
// the last digit of the year: 07 and 9 give "079", then "089" and "099".
TEST_F(SplitTest, AFileOfThreeMonthsGivesThreeMonthFilesAndAMonthWithoutEpisodesGetsItsHeader) {
    // The episodes are not in month order: 1 Jul, 1 Sep, 31 Jul, 30 Sep. Each month file keeps
    // them in file order, so July gets episodes 1 then 3 and September gets 2 then 4.
    const std::vector<std::string> Episodes{MondrelEpisode(1, "01072019"), MondrelEpisode(2, "01092019"),
                                            MondrelEpisode(3, "31072019"), MondrelEpisode(4, "30092019")};
    std::vector<std::string> Messages;
    EXPECT_FALSE(Split(MondrelText("12345678", "01072019", "30092019", Episodes), Messages));
    // Path is the prefix that all the month files share; appending "079" and so on gives each full
    // name.
    const std::string Path = (Folder / "12345678_Split.").string();
    // The notice comes first, then one "File Created" line per month in calendar order.
    EXPECT_EQ(Messages,
              (std::vector<std::string>{
                  "There was more than one months data in the file. The file has been split into 2 or "
                  "more files. Please validate individual files.",
                  "File Created: " + Path + "079", "File Created: " + Path + "089",
                  "File Created: " + Path + "099"}));
    EXPECT_EQ(ReadAll(Path + "079"),
              Header("0002", "01072019", "31072019") + Episodes[0] + "\r\n" + Episodes[2] + "\r\n")
        << "the last day of a month belongs to it";
    // August has no episode, yet it still gets a header with count 0000 and the whole month as its
    // period.
    EXPECT_EQ(ReadAll(Path + "089"), Header("0000", "01082019", "31082019"));
    EXPECT_EQ(ReadAll(Path + "099"),
              Header("0002", "01092019", "30092019") + Episodes[1] + "\r\n" + Episodes[3] + "\r\n");
}

TEST_F(SplitTest, OneMonthAndOtherCollectionsAreNotSplit) {
    std::vector<std::string> Messages;
    // With only one month in its period, the file gives true, no message and no month file.
    EXPECT_TRUE(Split(MondrelJuly(), Messages));
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(Written().empty());
    // The Brelm sample belongs to another collection. SplitMultiMonthFile also returns true for
    // it.
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    TMondrelFileUtils Utils;
    Utils.ValidationSystem = &F.System;
    EXPECT_TRUE(Utils.SplitMultiMonthFile(Messages));
}

TEST_F(SplitTest, APeriodFromTheFifteenthGivesTheRestOfThatMonthThenWholeMonthsUpToPeriodTo) {
    const std::vector<std::string> Episodes{MondrelEpisode(1, "15072019"), MondrelEpisode(2, "14082019"),
                                            MondrelEpisode(3, "10092019")};
    std::vector<std::string> Messages;
    // The period starts on the fifteenth and ends on the tenth, so only the middle month is whole.
    EXPECT_FALSE(Split(MondrelText("12345678", "15072019", "10092019", Episodes), Messages));
    EXPECT_EQ(Written(),
              (std::vector<std::string>{"12345678_Split.079", "12345678_Split.089", "12345678_Split.099"}));
    // July's header runs from the period's first day, 15072019, not from the 1st, and ends on the
    // month's last day.
    EXPECT_EQ(ReadAll(Folder / "12345678_Split.079"),
              Header("0001", "15072019", "31072019") + Episodes[0] + "\r\n");
    // August lies wholly inside the period, so its header covers the whole month.
    EXPECT_EQ(ReadAll(Folder / "12345678_Split.089"),
              Header("0001", "01082019", "31082019") + Episodes[1] + "\r\n");
    EXPECT_EQ(ReadAll(Folder / "12345678_Split.099"),
              Header("0001", "01092019", "10092019") + Episodes[2] + "\r\n")
        << "the last month ends with the period";
}

//! The message of the exception that Call raises, or "" when it raises none.
template <class TCall> std::string Raised(TCall Call) {
    // Only the project's Exception type is caught, so any other exception escapes and gtest fails
    // the test. A call that returns normally gives "", and the cases compare against that.
    try {
        Call();
    } catch (const Exception& Error) {
        return Error.Message();
    }
    return "";
}

TEST_F(SplitTest, RefusalsWriteNothingAndSayWhy) {
    // A provider with folder characters stays in the data file's folder.
    std::vector<std::string> Messages;
    // Worked example: the provider "../../ab" gives the prefix "....ab". The slashes are dropped
    // and the dots kept, so both month files are created inside Folder. The split still goes ahead
    // and returns false.
    EXPECT_FALSE(Split(MondrelText("../../ab", "01072019", "31082019", {}), Messages));
    EXPECT_EQ(Written(), (std::vector<std::string>{"....ab_Split.079", "....ab_Split.089"}));
    // Cleared so that each refusal below starts from an empty folder, where an empty Written()
    // shows that nothing was written.
    fs::remove_all(Folder);

    // Ten thousand copies of one August episode: one more than the 9999 that a four-digit
    // NumberOfRecords can hold.
    const std::vector<std::string> Many(10000, MondrelEpisode(1, "02082019"));
    // Name labels the trace, Text is the whole data file and Refusal is the exact exception
    // message expected.
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Refusal;
    } const Cases[] = {
        {"episodes outside the period or without a date",
         MondrelText("12345678", "15072019", "10092019",
                     {MondrelEpisode(1, "03072019"), MondrelEpisode(2, "20072019"),
                      MondrelEpisode(3, "31022019"), MondrelEpisode(4, "11092019")}),
         "The file was not split: 3 episodes fall in no month of its period 15/07/2019 to 10/09/2019:\n"
         "line 2 (separated 03/07/2019)\nline 4 (separation date '31022019' is not a valid date)\n"
         "line 5 (separated 11/09/2019)"},
        {"month file names that repeat ten years on",
         MondrelText("12345678", "01072019", "31072029", {MondrelEpisode(1, "02072019")}),
         "The file was not split: the period 01/07/2019 to 31/07/2029 gives the month file name "
         "12345678_Split.079 to more than one month (month files are named by the month and the last digit "
         "of "
         "the year)."},
        {"a month of more episodes than the count holds",
         MondrelText("12345678", "01072019", "31082019", Many),
         "Month 08/2019 has 10000 episodes; NumberOfRecords holds at most 9999. The file was not split."},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Messages.clear();
        // Split's return value is ignored here: a refusal must arrive as an exception carrying the
        // exact text.
        EXPECT_EQ(Raised([&] { Split(Case.Text, Messages); }), Case.Refusal);
        // Nothing is written for any refusal, so every check runs before the first month file is
        // created.
        EXPECT_TRUE(Written().empty());
        fs::remove_all(Folder);
    }

    // Ten years less a month are 120 distinct month files.
    EXPECT_FALSE(Split(MondrelText("12345678", "01072019", "30062029", {}), Messages));
    // Worked example: July 2019 to June 2029 is 6 + 9 × 12 + 6 = 120 months, whose names run from
    // 079 to 069 without repeating. One more month would reach July 2029 and repeat 079, as in the
    // refusal above.
    EXPECT_EQ(Written().size(), 120u);
}

TEST_F(SplitTest, AnExistingMonthFileStopsTheSplitBeforeAnythingIsWritten) {
    // The folder is made by hand because the month files must exist before Split runs.
    Folder = F.Folders.Root / "data" / "split";
    fs::create_directories(Folder);
    WriteDataFile(Folder / "12345678_Split.089", "an earlier month file\r\n");
    // A link to a missing file still counts as an existing month file: the refusal names it,
    // although fs::exists would report false for it.
    fs::create_symlink(Folder / "nowhere", Folder / "12345678_Split.099");
    std::vector<std::string> Messages;
    // The two files are named in month order, each by its full path and separated by a newline.
    EXPECT_EQ(Raised([&] {
                  Split(MondrelText("12345678", "01072019", "30092019", {MondrelEpisode(1, "02082019")}),
                        Messages);
              }),
              "The file was not split: month files of its period already exist and are not replaced:\n" +
                  (Folder / "12345678_Split.089").string() + "\n" + (Folder / "12345678_Split.099").string());
    // July's file was free, yet it was not created: the existing files are found before anything
    // is written.
    EXPECT_EQ(Written(), (std::vector<std::string>{"12345678_Split.089", "12345678_Split.099"}));
    EXPECT_EQ(ReadAll(Folder / "12345678_Split.089"), "an earlier month file\r\n");
}

// Validating a file again that was split before finds its month files as the split writes them: that is no
// refusal; a month file that is missing is written again and the others are left alone. When every month file
// is up to date nothing is written, and nothing is said of a split.
TEST_F(SplitTest, ASplitDoneBeforeIsUpToDateAndOnlyMissingMonthFilesAreWritten) {
    // The two episodes fall in July and September, so August's file holds only its header.
    const std::string Text = MondrelText("12345678", "01072019", "30092019",
                                         {MondrelEpisode(1, "02072019"), MondrelEpisode(2, "02092019")});
    std::vector<std::string> Messages;
    ASSERT_FALSE(Split(Text, Messages));
    const std::string Path = (Folder / "12345678_Split.").string();
    // Comparing inode numbers shows whether a file was replaced by a new one. The same inode and
    // the same content mean the month file was left where it was.
    const auto Inode = [](const std::string& Name) {
        struct stat Info {};
        EXPECT_EQ(::stat(Name.c_str(), &Info), 0) << Name;
        return Info.st_ino;
    };
    const ino_t July = Inode(Path + "079");
    const std::string August = ReadAll(Path + "089");
    // August's file is removed, so the second run finds one month file missing and two that match.
    fs::remove(Path + "089");
    Messages.clear();
    EXPECT_FALSE(Split(Text, Messages));
    // The notice appears again because this run created a file.
    EXPECT_EQ(Messages,
              (std::vector<std::string>{
                  "There was more than one months data in the file. The file has been split into 2 or "
                  "more files. Please validate individual files.",
                  "File Up To Date: " + Path + "079", "File Created: " + Path + "089",
                  "File Up To Date: " + Path + "099"}));
    EXPECT_EQ(Inode(Path + "079"), July) << "a month file that is up to date is not written again";
    // The rewritten August file matches the first run byte for byte.
    EXPECT_EQ(ReadAll(Path + "089"), August);

    const ino_t AugustAgain = Inode(Path + "089"), September = Inode(Path + "099");
    Messages.clear();
    EXPECT_FALSE(Split(Text, Messages));
    // When nothing is created, there is no notice, only the three up-to-date lines.
    EXPECT_EQ(Messages, (std::vector<std::string>{"File Up To Date: " + Path + "079",
                                                  "File Up To Date: " + Path + "089",
                                                  "File Up To Date: " + Path + "099"}));
    EXPECT_EQ(Inode(Path + "079"), July);
    EXPECT_EQ(Inode(Path + "089"), AugustAgain);
    EXPECT_EQ(Inode(Path + "099"), September);
}

// A month file that is not exactly what the split would write, or not a regular file at all, stops the split
// before anything is written and is the only file named.
TEST_F(SplitTest, AMonthFileThatDiffersStopsTheSplitAndIsNamedAlone) {
    // The single episode falls in August.
    const std::string Text = MondrelText("12345678", "01072019", "30092019", {MondrelEpisode(1, "02082019")});
    std::vector<std::string> Messages;
    ASSERT_FALSE(Split(Text, Messages));
    const fs::path August = Folder / "12345678_Split.089", September = Folder / "12345678_Split.099";
    const fs::path Copy = F.Folders.Root / "data" / "copy";
    const std::string AugustText = ReadAll(August);
    std::string Flipped = AugustText;
    // The last two bytes are the CR LF of the last line. Flipping the low bit of the byte before
    // them changes one character of the record and keeps the size.
    Flipped[Flipped.size() - 3] ^= 1;
    struct TCase {
        const char* Name;
        // Each Make turns August's month file into one form that must be refused. July's file
        // stays as the first split wrote it, so it is up to date and not named.
        std::function<void()> Make;
    } const Cases[] = {
        {"one byte other", [&] { WriteDataFile(August, Flipped); }},
        {"a line more", [&] { WriteDataFile(August, AugustText + "E\r\n"); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(August.c_str(), 0600), 0); }},
        {"a link to a copy",
         [&] {
             WriteDataFile(Copy, AugustText);
             // The link's target has exactly the right bytes, yet a link is still refused.
             fs::create_symlink(Copy, August);
         }},
        {"a folder", [&] { fs::create_directory(August); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // remove_all also deletes a folder or link left by the previous case. Removing September
        // makes the check below depend on this run alone.
        fs::remove_all(August);
        fs::remove(September);
        Case.Make();
        Messages.clear();
        EXPECT_EQ(Raised([&] { Split(Text, Messages); }),
                  "The file was not split: month files of its period already exist and are not replaced:\n" +
                      August.string());
        // September's name was free, and it was still not written.
        EXPECT_FALSE(fs::exists(September)) << "nothing is written";
    }
}

TEST_F(SplitTest, AWriteThatFailsNamesTheMonthFilesWrittenBeforeIt) {
    // Forty August episodes make August's file too large for the limit set below, while July's
    // header-only file fits.
    std::vector<std::string> Episodes(40, MondrelEpisode(1, "02082019"));
    Folder = F.Folders.Root / "data" / "split";
    WriteDataFile(Folder / "in.txt", MondrelText("12345678", "01072019", "30092019", Episodes));
    F.Validate(Folder / "in.txt", "Mondrel1920");
    TMondrelFileUtils Utils;
    Utils.ValidationSystem = &F.System;
    std::vector<std::string> Messages;
    // Files may grow to 1,000 bytes: July's header fits, August's 40 episodes do not.
    struct TFileSizeLimit {
        rlimit Old{};
        // This member is initialised before the constructor body runs, so SIGXFSZ is already
        // ignored when the limit drops. A write past the limit then fails with an error instead of
        // killing the process.
        void (*OldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        TFileSizeLimit() {
            getrlimit(RLIMIT_FSIZE, &Old);
            rlimit Small = Old;
            Small.rlim_cur = 1000;
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
        }
        // The destructor puts back both the old limit and the old handler.
        ~TFileSizeLimit() {
            setrlimit(RLIMIT_FSIZE, &Old);
            std::signal(SIGXFSZ, OldHandler);
        }
    };
    // The block confines the 1,000-byte limit to the split call, so the test's later file writes
    // are not bound by it.
    std::string Error;
    {
        TFileSizeLimit Limit;
        Error = Raised([&] { Utils.SplitMultiMonthFile(Messages); });
    }
    const std::string July = (Folder / "12345678_Split.079").string();
    // The error names August's file, the one whose write failed.
    EXPECT_NE(Error.find("12345678_Split.089"), std::string::npos) << Error;
    // The error ends with the list of month files that were written and kept, which here is July's
    // alone.
    EXPECT_TRUE(Error.ends_with("\nThe split stopped; these month files were written before the error and "
                                "stay:\nFile Created: " +
                                July))
        << Error;
    // Neither a partial August file nor a September file is left.
    EXPECT_EQ(Written(), std::vector<std::string>{"12345678_Split.079"});
}

TEST_F(SplitTest, TheMessagesCountTheUnidentifiedLinesLeftOut) {
    std::vector<std::string> Messages;
    // The two lines that are no Mondrel record are left out of every month file and counted in the
    // last message.
    EXPECT_FALSE(Split(MondrelText("12345678", "01072019", "31082019",
                                   {MondrelEpisode(1, "02072019"), "not a record", "nor this"}),
                       Messages));
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.back(), "2 unidentified lines were left out of the month files.");
}

} // namespace
