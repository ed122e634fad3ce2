/*
 * Tests the file access pool, which hands out shared reader handles keyed by a file's real path
 * and counts the holders of each path. GetFile opens a reader or returns the one already pooled
 * for that path, and gives an empty handle for a missing file. ReleaseFile drops a path's entry
 * without closing readers still held, so a later GetFile opens a new reader. The last test uses
 * the global FileAccessPool and shows that the reader closes when its last handle goes away.
 */
#include "rawdata/unitFileAccessPool.h"
#include "test_textfile_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string FirstLine(TTextFile& Reader) {
    std::string_view Line;
    Reader.ReadLineAt(0, Line);
    return std::string(Line);
}

} // namespace

TEST(FileAccessPool, OneReaderPerRealPathCountingItsHolders) {
    TTestFolder Folder;
    std::string FileName = Folder.Write("data.txt", "data\r\n");
    std::filesystem::create_symlink(FileName, Folder.File("link.txt"));
    TFileAccessPool Pool;

    TTextFileHandle First = Pool.GetFile(FileName);
    ASSERT_TRUE(First);
    EXPECT_TRUE(First->IsOpen());
    EXPECT_EQ(First->AccessMode(), 0);
    TTextFileHandle Again = Pool.GetFile(FileName);
    TTextFileHandle Dotted = Pool.GetFile(Folder.File("./data.txt"));
    TTextFileHandle Linked = Pool.GetFile(Folder.File("link.txt"));
    EXPECT_EQ(Again, First);
    EXPECT_EQ(Linked, First);
    EXPECT_EQ(Pool.Count(), 1);
    // Four holders (First, Again, Dotted and Linked): the dotted path and the symlink resolve to
    // the same real path as FileName.
    EXPECT_EQ(Pool.UserCount(FileName), 4);
    EXPECT_EQ(Dotted, First);
}

TEST(FileAccessPool, NamesThatDifferInCaseAreDifferentFiles) {
    TTestFolder Folder;
    // Both files exist side by side only on a case-sensitive file system, and each must get its
    // own reader with its own content.
    std::string Upper = Folder.Write("Data.txt", "upper\r\n");
    std::string Lower = Folder.Write("data.txt", "lower\r\n");
    TFileAccessPool Pool;
    TTextFileHandle A = Pool.GetFile(Upper);
    TTextFileHandle B = Pool.GetFile(Lower);
    ASSERT_TRUE(A && B);
    EXPECT_NE(A, B);
    EXPECT_EQ(FirstLine(*A), "upper");
    EXPECT_EQ(FirstLine(*B), "lower");
}

TEST(FileAccessPool, AMissingFileGivesNoReaderAndPoolsNothing) {
    TTestFolder Folder;
    TFileAccessPool Pool;
    EXPECT_FALSE(Pool.GetFile(Folder.File("missing.txt")));
    EXPECT_FALSE(Pool.GetFile(""));
    EXPECT_EQ(Pool.Count(), 0);
    EXPECT_THROW(Pool.GetFile(Folder.File("")), EInOutError);
    EXPECT_EQ(Pool.Count(), 0);
}

TEST(FileAccessPool, ReleasingNeverFreesAReaderInUse) {
    TTestFolder Folder;
    std::string FileName = Folder.Write("data.txt", "old\r\nsecond\r\n");
    TFileAccessPool Pool;
    TTextFileHandle Shown = Pool.GetFile(FileName);
    std::string Line;
    Shown->ReadLn(Line);

    // Releasing removes the entry and its count but leaves Shown readable from where it stopped;
    // releasing a path never pooled is harmless.
    Pool.ReleaseFile(FileName);
    Pool.ReleaseFile(Folder.File("never-pooled.txt"));
    Shown->ReadLn(Line);
    EXPECT_EQ(Line, "second");
    EXPECT_EQ(Pool.UserCount(FileName), 0);

    // The file is replaced by a rename, so the next GetFile opens a new reader on the new content
    // while Shown still reads the old one.
    std::filesystem::rename(Folder.Write("data.new", "new\r\n"), FileName);
    TTextFileHandle Fresh = Pool.GetFile(FileName);
    EXPECT_NE(Fresh, Shown);
    EXPECT_EQ(FirstLine(*Fresh), "new");
    EXPECT_EQ(FirstLine(*Shown), "old");
}

TEST(FileAccessPool, TheLastHolderClosesTheReader) {
    TTestFolder Folder;
    std::string FileName = Folder.Write("data.txt", "one\r\n");
    std::weak_ptr<TTextFile> Watch;
    {
        TTextFileHandle Reader = FileAccessPool.GetFile(FileName);
        Watch = Reader;
        EXPECT_EQ(FileAccessPool.UserCount(FileName), 1);
        // A reader handed out by the pool refuses a change of access mode.
        EXPECT_THROW(Reader->SetAccessMode(1), Exception);
    }
    // The pool keeps no strong reference, so leaving the scope frees the reader and its count
    // drops to 0.
    EXPECT_TRUE(Watch.expired());
    EXPECT_EQ(FileAccessPool.UserCount(FileName), 0);
}
