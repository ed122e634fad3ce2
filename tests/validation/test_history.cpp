// Tests of the opened-file history: the five most recent files, refreshing an entry, keeping the order in the
// file, dropping entries whose file or collection is gone, and starting afresh from a damaged file.
#include "test_system_support.h"

#include "foundation/unitXMLDataset.h"
#include "validation/unitFileHistory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class HistoryTest : public ::testing::Test {
protected:
    // Folders is declared before HistoryFile, so it is built first and its Root already exists
    // when this initializer reads it; swapping the two members would break that.
    HistoryTest() : HistoryFile((Folders.Root / "OpenedFileHistory.XML").string()) {}

    //! Makes a data file called Name in the temporary folder and returns its full name.
    std::string DataFile(const std::string& Name) {
        // Writing "01\n" only makes the file exist on disk; a second call with the same name
        // rewrites it and returns the same full name, which is how a listed file is opened again.
        const fs::path File = Folders.Root / Name;
        std::ofstream(File) << "01\n";
        return File.string();
    }
    //! The file names of the entries, most recent first, with their collections.
    static std::vector<std::string> Entries(TFileHistoryList& History) {
        std::vector<std::string> Result;
        for (int I = 0; I < History.GetCount(); ++I) {
            TFileHistoryItem* Item = History.GetItem(I);
            // Only the bare file name is kept, so the expected lists do not depend on the
            // temporary folder's path.
            Result.push_back(fs::path(Item->GetFileName()).filename().string() + ":" +
                             Item->GetDataCollection());
        }
        return Result;
    }

    TSystemTestFolders Folders;
    const std::string HistoryFile;
};

} // namespace

TEST_F(HistoryTest, KeepsTheFiveMostRecentFilesEachOnceMostRecentFirst) {
    TFileHistoryList History;
    History.SetFileName(HistoryFile);
    int Changes = 0;
    // Seven changes are expected, each raising HistoryChanged once with the list as Sender: five
    // new files, the refresh of "a" and the sixth file.
    History.HistoryChanged.Add(TNotifyEvent("count", this, [&](void* Sender) {
        EXPECT_EQ(Sender, &History);
        ++Changes;
    }));
    for (const char* Name : {"a", "b", "c", "d", "e"})
        History.AddFile(DataFile(Name), "FD");
    // Opening a listed file refreshes its entry; a sixth file then drops the oldest, which is now "b".
    History.AddFile(DataFile("a"), "HF");
    History.AddFile(DataFile("f"), "FD");
    EXPECT_EQ(Changes, 7);
    const std::vector<std::string> Expected{"f:FD", "a:HF", "e:FD", "d:FD", "c:FD"};
    EXPECT_EQ(Entries(History), Expected);
    // Indices outside 0..4 give nullptr rather than an error.
    EXPECT_EQ(History.GetItem(5), nullptr);
    EXPECT_EQ(History.GetItem(-1), nullptr);

    // The file keeps the entries and their order, even for files opened within the same second.
    TFileHistoryList Reloaded;
    Reloaded.SetFileName(HistoryFile);
    EXPECT_EQ(Entries(Reloaded), Expected);
    // Five records in the table show that the refreshed "a" and the dropped "b" left no extra rows
    // behind.
    EXPECT_EQ(Reloaded.Table().RecordCount(), 5);
}

TEST_F(HistoryTest, DropsEntriesWhoseFileOrCollectionIsGone) {
    const std::string Kept = DataFile("kept");
    const std::string Deleted = DataFile("deleted");
    const std::string Retired = DataFile("retired");
    {
        TFileHistoryList History;
        History.SetFileName(HistoryFile);
        History.AddFile(Kept, "FD");
        History.AddFile(Deleted, "FD");
        History.AddFile(Retired, "OLD");
    }
    fs::remove(Deleted);
    std::set<std::string> Known{"FD", "OLD"};
    {
        TFileHistoryList History;
        // The check is set before SetFileName so that loading already applies it: "deleted" is
        // dropped because its file is gone, while "OLD" is still known and "retired" stays.
        History.CollectionExists = [&](const std::string& Code) { return Known.count(Code) > 0; };
        History.SetFileName(HistoryFile);
        EXPECT_EQ(Entries(History), (std::vector<std::string>{"retired:OLD", "kept:FD"}));
        // Forgetting "OLD" and calling Refresh drops "retired" from the list already loaded.
        Known.erase("OLD");
        History.Refresh();
        EXPECT_EQ(Entries(History), std::vector<std::string>{"kept:FD"});
    }
    // The purged entries are gone from the file too.
    TXMLDataset Table;
    Table.Load(HistoryFile);
    EXPECT_EQ(Table.RecordCount(), 1);
}

TEST_F(HistoryTest, ADamagedHistoryFileIsMovedAsideWithANoticeAndTheHistoryStartsEmpty) {
    const std::string Valid = DataFile("valid");
    // Each WriteText call returns a writer that overwrites the history file with Text when its
    // case runs.
    const auto WriteText = [&](const std::string& Text) {
        return [this, Text] { std::ofstream(HistoryFile, std::ios::trunc) << Text; };
    };
    std::string Deep;
    for (int I = 0; I < 200000; ++I)
        Deep += "<Table>\n";
    const std::vector<std::pair<std::string, std::function<void()>>> Cases{
        {"cut short", WriteText("<?xml version=\"1.0\"?><Table><Rows><Row")},
        {"not XML", WriteText("not xml at all")},
        {"nested 200,000 deep", WriteText(Deep)},
        {"a table of another shape",
         [this] {
             TXMLDataset Other;
             Other.FieldDefs().Add("FileName", ftString, 255);
             Other.FieldDefs().Add("OpenedDate", ftString, 20);
             Other.SetFileName(HistoryFile);
             Other.Open();
             Other.AppendRecord({Variant(std::string("x")), Variant(std::string("yesterday"))});
             Other.Save();
         }},
    };
    const std::string Aside = HistoryFile + ".damaged";
    // An older file already sits at the aside name; each case checks that it is replaced by the
    // newly damaged bytes, and later cases find the previous case's copy there.
    std::ofstream(Aside) << "an older damaged file";
    for (const auto& [Name, Write] : Cases) {
        Write();
        std::ifstream In(HistoryFile, std::ios::binary);
        // The damaged bytes are read before loading, since loading moves the file away.
        const std::string Damaged((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        std::vector<std::string> Notices;
        TFileHistoryList History;
        History.OnDamagedFile = [&](const std::string& Notice) { Notices.push_back(Notice); };
        History.SetFileName(HistoryFile);
        EXPECT_EQ(History.GetCount(), 0) << Name;
        EXPECT_FALSE(fs::exists(HistoryFile)) << Name;
        std::ifstream AsideIn(Aside, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(AsideIn)), std::istreambuf_iterator<char>()),
                  Damaged)
            << Name;
        ASSERT_EQ(Notices.size(), 1u) << Name;
        EXPECT_EQ(Notices[0].rfind("The file \"" + HistoryFile + "\" could not be read: ", 0), 0u)
            << Notices[0];
        EXPECT_NE(Notices[0].find("It was moved aside as \"" + Aside +
                                  "\"; the program goes on with an empty history."),
                  std::string::npos)
            << Notices[0];
        // After recovery the list writes a fresh file; reloading it gives the new entry and raises
        // no second notice.
        History.AddFile(Valid, "FD");
        TFileHistoryList Reloaded;
        Reloaded.OnDamagedFile = [&](const std::string& Notice) { Notices.push_back(Notice); };
        Reloaded.SetFileName(HistoryFile);
        EXPECT_EQ(Entries(Reloaded), std::vector<std::string>{"valid:FD"}) << Name;
        EXPECT_EQ(Notices.size(), 1u) << Name;
    }
}
