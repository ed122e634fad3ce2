// Tests of the private temporary folder, unique temporary files and the program folders.
#include "TestTempFolder.h"
#include "foundation/unitDatTable.h"
#include "foundation/unitECXMLParser.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitLog.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitTempFileManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Points TMPDIR at a fresh folder of the test's own for the test's duration.
class TempFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "tempfiles-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Base = Pattern;
        const char* Old = std::getenv("TMPDIR");
        OldTmpDir = Old == nullptr ? "" : Old;
        ::setenv("TMPDIR", Base.c_str(), 1);
        Parent = Base / ("Valdrix2-" + std::to_string(::geteuid()));
    }
    void TearDown() override {
        if (OldTmpDir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", OldTmpDir.c_str(), 1);
        fs::remove_all(Base);
    }
    static unsigned Mode(const fs::path& Path) {
        struct stat Info {};
        ::lstat(Path.c_str(), &Info);
        return Info.st_mode & 0777;
    }

    fs::path Base;
    fs::path Parent;
    std::string OldTmpDir;
};

} // namespace

// Each manager is expected to get its own process folder under Parent, and within it a separate
// folder, so two managers in one process never share files.
TEST_F(TempFilesTest, EachManagerHasAPrivateFolderOfItsOwn) {
    TTempFileManager First;
    TTempFileManager Second;
    const fs::path Folder = First.Folder();
    // Folder() ends in a slash, so fs::path(Folder) has an empty last part and parent_path() gives
    // the folder itself. That is why two parent_path() steps below reach Parent.
    EXPECT_EQ(First.Folder().back(), '/');
    EXPECT_EQ(Folder.parent_path().parent_path(), Parent);
    // rfind(prefix, 0) == 0 checks that the folder name starts with the process number and a dash.
    // For example, process 4242 needs a name that starts with "4242-".
    EXPECT_EQ(Folder.parent_path().filename().string().rfind(std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_NE(First.Folder(), Second.Folder());
    // Both the per-user parent and the process folder must allow only their owner, with mode
    // exactly 0700.
    EXPECT_EQ(Mode(Parent), 0700u);
    EXPECT_EQ(Mode(Folder.parent_path()), 0700u);

    // Two calls with the same extension must give two names. Each must be an existing empty file
    // in the manager's folder that keeps the requested extension.
    const std::string A = First.GetTempFileName(".log");
    const std::string B = First.GetTempFileName(".log");
    EXPECT_NE(A, B);
    EXPECT_EQ(fs::path(A).parent_path(), Folder.parent_path());
    EXPECT_EQ(fs::path(A).extension(), ".log");
    EXPECT_EQ(FilesAndFolderUtils::GetFileSize(A), 0);

    // Clearing removes this manager's files, keeps its sub-folders and leaves the other manager alone.
    const std::string Other = Second.GetTempFileName(".tmp");
    // A sub-folder made by hand inside the manager's folder checks that ClearFolder removes only
    // plain files.
    fs::create_directory(Folder / "sub");
    First.ClearFolder();
    EXPECT_FALSE(fs::exists(A));
    EXPECT_TRUE(fs::exists(Folder / "sub"));
    EXPECT_TRUE(fs::exists(Other));
}

// The manager's constructor sweeps Parent. A folder named after a process number that is not
// running goes. A running process's folder stays, and so does a name that is not a process number
// at all.
TEST_F(TempFilesTest, StartRemovesOnlyFoldersOfProcessesThatNoLongerRun) {
    fs::create_directories(Parent);
    ::chmod(Parent.c_str(), 0700);
    // 999999999 is expected to match no running process, so its folder counts as left behind.
    const fs::path Stale = Parent / "999999999-OLD123";
    // getppid names the process that started the test, which is surely still running, so this
    // folder must survive the sweep.
    const fs::path Running = Parent / (std::to_string(::getppid()) + "-RUN123");
    const fs::path Foreign = Parent / "not-a-process";
    for (const fs::path& Each : {Stale, Running, Foreign})
        fs::create_directories(Each / "inner");
    {
        // The sweep happens during construction, so the checks below run while Manager is still
        // alive.
        TTempFileManager Manager;
        EXPECT_FALSE(fs::exists(Stale));
        EXPECT_TRUE(fs::exists(Running));
        EXPECT_TRUE(fs::exists(Foreign));
        EXPECT_TRUE(fs::exists(Manager.Folder()));
    }
    // Once Manager is destroyed its own folder is removed too. That leaves Running and Foreign,
    // which gives two entries.
    EXPECT_EQ(std::distance(fs::directory_iterator(Parent), {}), 2); // its own folder went with it
}

// Parent is made a directory link to another folder. The manager must refuse it with EInOutError
// and create nothing through the link, so the target stays empty.
TEST_F(TempFilesTest, RefusesAParentFolderThatIsALink) {
    fs::create_directory(Base / "elsewhere");
    fs::create_directory_symlink(Base / "elsewhere", Parent);
    EXPECT_THROW(TTempFileManager(), EInOutError);
    EXPECT_TRUE(fs::is_empty(Base / "elsewhere"));
}

// Moving the temporary path to a user-chosen folder puts a per-user folder named like Parent under
// it. Files the user already had there are left alone.
TEST_F(TempFilesTest, ConfiguredFolderHoldsAPrivateFolderAndKeepsTheUsersFiles) {
    const fs::path Chosen = Base / "chosen" / "deeper";
    fs::create_directories(Chosen);
    std::ofstream(Chosen / "users-own.txt") << "keep";
    {
        TTempFileManager Manager;
        const std::string Before = Manager.Folder();
        // After the call, the private folder sits under Chosen / "Valdrix2-<uid>" rather than
        // under TMPDIR.
        Manager.SetTempFilePath(Chosen.string());
        EXPECT_EQ(Manager.TempFilePath(), Chosen.string());
        EXPECT_EQ(fs::path(Manager.Folder()).parent_path().parent_path(), Chosen / Parent.filename());
        EXPECT_TRUE(fs::exists(Before)); // the previous folder is not emptied
        const std::string Current = Manager.Folder();
        // Setting the same path a second time must not make a new folder, so Folder() stays equal
        // to Current.
        Manager.SetTempFilePath(Chosen.string());
        EXPECT_EQ(Manager.Folder(), Current);
        // A file is created and then cleared, so that at scope end only the manager's own traces
        // need removing.
        Manager.GetTempFileName(".db");
        Manager.ClearFolder();
    }
    // The user's file survives and the per-user folder under Chosen is left empty. That shows the
    // manager removed only what it made.
    EXPECT_TRUE(fs::exists(Chosen / "users-own.txt"));
    EXPECT_TRUE(fs::is_empty(Chosen / Parent.filename()));
}

// A missing target folder and an extension that climbs out of the folder with "/../" are both
// refused with EFCreateError.
TEST_F(TempFilesTest, UniqueFilesGiveUpWithAnErrorWhenTheFolderIsMissing) {
    EXPECT_THROW(FilesAndFolderUtils::CreateUniqueFile((Base / "missing").string(), ".tmp"), EFCreateError);
    EXPECT_THROW(FilesAndFolderUtils::CreateUniqueFile(Base.string(), "/../x"), EFCreateError);
}

TEST(FilesAndFolders, SizesCopiesAndFolders) {
    // A missing file reports a size of -1 rather than throwing.
    EXPECT_EQ(FilesAndFolderUtils::GetFileSize("/no/such/file"), -1);
    const std::string Name =
        FilesAndFolderUtils::CreateUniqueFile(fs::temp_directory_path().string(), ".txt");
    EXPECT_EQ(FilesAndFolderUtils::GetFileSize(Name), 0);
    std::ofstream(Name) << "12345";
    EXPECT_EQ(FilesAndFolderUtils::GetFileSize(Name), 5);
    const std::string Copy = Name + ".copy";
    // The copy target starts longer than the source, 14 bytes against 5. A size of 5 afterwards
    // shows CopyFile replaces the whole file instead of writing over its start.
    std::ofstream(Copy) << "old and longer";
    EXPECT_TRUE(FilesAndFolderUtils::CopyFile(Name, Copy));
    EXPECT_EQ(FilesAndFolderUtils::GetFileSize(Copy), 5);
    // A missing source makes CopyFile return false rather than throw.
    EXPECT_FALSE(FilesAndFolderUtils::CopyFile("/no/such/file", Copy));
    fs::remove(Name);
    fs::remove(Copy);

    // GetTempFolder("") must end in a separator, since plain concatenation with "Sub" has to equal
    // the sub-folder form.
    EXPECT_EQ(FilesAndFolderUtils::GetTempFolder("Sub"), FilesAndFolderUtils::GetTempFolder("") + "Sub");
    // Both expectations depend on the build: the test binary's name and the build directory given
    // by VALDRIX_BINARY_DIR.
    EXPECT_EQ(FilesAndFolderUtils::GetProgramName(), "test_foundation");
    EXPECT_EQ(FilesAndFolderUtils::GetProgramFolder(), std::string(VALDRIX_BINARY_DIR) + "/bin/");
}

// An absolute XDG_DATA_HOME is used as is, and its trailing slash does not double. A relative one
// is ignored in favour of HOME/.local/share, which is checked only when HOME is absolute.
TEST(FilesAndFolders, UserDataFolderFollowsXdgDataHome) {
    const char* Old = std::getenv("XDG_DATA_HOME");
    const std::string Saved = Old == nullptr ? "" : Old;
    ::setenv("XDG_DATA_HOME", "/data/home/", 1);
    EXPECT_EQ(FilesAndFolderUtils::GetLocalAppDataFolder(), "/data/home/Valdrix2");
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    const std::string Home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    if (!Home.empty() && Home[0] == '/') {
        EXPECT_EQ(FilesAndFolderUtils::GetLocalAppDataFolder(),
                  (fs::path(Home) / ".local/share/Valdrix2").string());
    }
    if (Saved.empty())
        ::unsetenv("XDG_DATA_HOME");
    else
        ::setenv("XDG_DATA_HOME", Saved.c_str(), 1);
}

// Umask 022 would leave new folders at 0755, so finding 0700 shows CreateUserDataFolder sets the
// mode itself. The environment and umask are put back before the folder is removed.
TEST(FilesAndFolders, TheUsersDataFolderIsPrivate) {
    const char* Old = std::getenv("XDG_DATA_HOME");
    const std::string Saved = Old == nullptr ? "" : Old;
    std::string Pattern = (fs::temp_directory_path() / "userdata-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const fs::path Root = Pattern;
    const auto ModeOf = [](const fs::path& Path) {
        struct stat Info {};
        EXPECT_EQ(::stat(Path.c_str(), &Info), 0) << Path;
        // The mask keeps the setuid, setgid and sticky bits, so any extra bit fails the 0700
        // comparison.
        return Info.st_mode & 07777;
    };
    const mode_t SavedMask = ::umask(022);
    // Made with its missing parents.
    ::setenv("XDG_DATA_HOME", (Root / "new" / "share").c_str(), 1);
    // None of Root/new, new/share or Valdrix2 exist yet. The call must create all three and return
    // the full path of the last.
    EXPECT_EQ(FilesAndFolderUtils::CreateUserDataFolder(), (Root / "new" / "share" / "Valdrix2").string());
    for (const fs::path& Made : {Root / "new", Root / "new" / "share", Root / "new" / "share" / "Valdrix2"})
        EXPECT_EQ(ModeOf(Made), 0700u) << Made;
    // A folder made before by others' rules loses the rights of others; its parent is left as it is.
    ::setenv("XDG_DATA_HOME", (Root / "old").c_str(), 1);
    // This folder already exists with mode 0755. Only the Valdrix2 folder is narrowed to 0700; its
    // parent keeps 0755.
    fs::create_directories(Root / "old" / "Valdrix2");
    ::chmod((Root / "old").c_str(), 0755);
    ::chmod((Root / "old" / "Valdrix2").c_str(), 0755);
    FilesAndFolderUtils::CreateUserDataFolder();
    EXPECT_EQ(ModeOf(Root / "old" / "Valdrix2"), 0700u);
    EXPECT_EQ(ModeOf(Root / "old"), 0755u);
    // A folder that cannot be made says why.
    std::ofstream(Root / "file") << "x";
    ::setenv("XDG_DATA_HOME", (Root / "file").c_str(), 1);
    // XDG_DATA_HOME names a regular file, so no folder can be made beneath it and the call throws
    // EFCreateError.
    EXPECT_THROW(FilesAndFolderUtils::CreateUserDataFolder(), EFCreateError);
    ::umask(SavedMask);
    if (Saved.empty())
        ::unsetenv("XDG_DATA_HOME");
    else
        ::setenv("XDG_DATA_HOME", Saved.c_str(), 1);
    fs::remove_all(Root);
}

// Each case sets the beside-file's mode (or leaves it absent), the program folder's mode and
// whether a copy exists in the data folder. A child then checks which path GetFileBesideProgram
// picks. Writing uses the program folder only when the file there is writable, or is absent in a
// writable folder. A copy already in the data folder wins for writing. Reading prefers an existing
// beside-file.
TEST(FilesAndFolders, AFileToWriteBesideTheProgramGoesThereOnlyWhenThisUserMayWriteIt) {
    // Made where the ordinary user the child becomes can reach it.
    std::string Pattern = (valdrix_test::TempFolderBase() / "valdrix-beside-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const fs::path Root = Pattern, Program = Root / "program", Data = Root / "data";
    fs::create_directories(Program);
    fs::create_directories(Data);
    // Root is opened to 0755 so that the ordinary user the child becomes can walk into program and
    // data.
    fs::permissions(Root, fs::perms(0755));
    const std::string Beside = (Program / "ProcessedLog.Txt").string();
    const std::string Fallback = (Data / "Valdrix2" / "ProcessedLog.Txt").string();
    struct Case {
        int FileMode;   // -1: no file
        int FolderMode; // of the program's folder
        bool ForWriting;
        std::string Expected;
        bool InDataFolder = false; // the file exists in the user's data folder
    };
    // For example, {-1, 0555, true, Fallback}: no file exists and the folder cannot be written, so
    // writing falls back to the data folder. {0444, 0555, false, Beside} reads the existing file
    // where it is.
    const Case Cases[] = {
        {0444, 0755, true, Fallback}, // made by another account, or read-only
        {0666, 0555, true, Beside},        {-1, 0777, true, Beside},
        {-1, 0555, true, Fallback},        {0444, 0555, false, Beside},      // read as it stands
        {-1, 0777, false, Fallback, true}, {-1, 0777, true, Fallback, true}, // written where it was found
        {0444, 0777, false, Beside, true},
    };
    fs::create_directories(Data / "Valdrix2");
    for (const Case& C : Cases) {
        // The folder is made writable first, so the previous case's read-only mode cannot stop the
        // removal and recreation below.
        fs::permissions(Program, fs::perms(0777));
        fs::remove(Beside);
        fs::remove(Fallback);
        if (C.InDataFolder)
            std::ofstream(Fallback) << "x";
        if (C.FileMode >= 0) {
            std::ofstream(Beside) << "x";
            fs::permissions(Beside, fs::perms(C.FileMode));
        }
        fs::permissions(Program, fs::perms(C.FolderMode));
        // Asked in a child that, when run by root, becomes an ordinary user, for whom permissions count.
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            // Root passes every permission check, so the child gives up its rights before asking.
            // It exits with code 2 if it cannot drop them.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            ::setenv("XDG_DATA_HOME", Data.c_str(), 1);
            // The program folder is set explicitly, so the answer depends on the case's folder
            // rather than on where the test binary lives.
            FilesAndFolderUtils::SetProgramFolder(Program.string());
            ::_exit(FilesAndFolderUtils::GetFileBesideProgram("ProcessedLog.Txt", C.ForWriting) == C.Expected
                        ? 0
                        : 1);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        // The failure message prints the case, since the child's own expectations cannot reach the
        // parent.
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
            << C.FileMode << " " << C.FolderMode << " " << C.ForWriting << " expected " << C.Expected;
    }
    // The folder's write right is restored so remove_all can delete the file inside it.
    fs::permissions(Program, fs::perms(0755));
    fs::remove_all(Root);
}

TEST(FilesAndFolders, ATemporaryFolderThatDoesNotExistFallsBackToTheSystemOne) {
    const char* Old = std::getenv("TMPDIR");
    const std::string Saved = Old == nullptr ? "" : Old;
    ::setenv("TMPDIR", "/no/such/folder", 1);
    // A TMPDIR that does not exist is ignored in favour of /tmp. An existing one, here the current
    // folder, is used as the base.
    EXPECT_EQ(FilesAndFolderUtils::GetTempFolder("x"), "/tmp/x");
    ::setenv("TMPDIR", fs::current_path().c_str(), 1);
    EXPECT_EQ(FilesAndFolderUtils::GetTempFolder("x"), fs::current_path().string() + "/x");
    if (Saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", Saved.c_str(), 1);
}

TEST(FilesAndFolders, DataFilesThatCannotBeReadSayWhatTheyAre) {
    std::string Pattern = (fs::temp_directory_path() / "valdrix-kinds-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const fs::path Root = Pattern;
    // Root is opened so that the child, once an ordinary user, can reach Locked and fail on its
    // mode instead of on the folder.
    fs::permissions(Root, fs::perms(0755));
    const std::string Fifo = (Root / "fifo").string(), Locked = (Root / "locked.txt").string();
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    std::ofstream(Locked) << "H001\n";
    // Mode 0200 leaves only write access for the owner, so any non-root reader is refused.
    fs::permissions(Locked, fs::perms(0200));
    // Each case pairs a name with the exact message expected: a missing path, a folder, a FIFO and
    // a character device.
    const std::pair<std::string, std::string> Cases[] = {
        {(Root / "missing.txt").string(), "File does not exist (" + (Root / "missing.txt").string() + ")"},
        {Root.string(), "\"" + Root.string() + "\" is a folder, not a file."},
        {Fifo, "\"" + Fifo + "\" is not a regular file."},
        {"/dev/null", "\"/dev/null\" is not a regular file."},
    };
    for (const auto& [Name, Message] : Cases) {
        try {
            FilesAndFolderUtils::CheckReadableFile(Name);
            ADD_FAILURE() << Name;
        } catch (const EInOutError& Error) {
            EXPECT_EQ(std::string(Error.what()), Message);
        }
    }
    // A file of another account, asked in a child that becomes an ordinary user when run by root.
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        try {
            // Reaching _exit(1) means no error was raised. Exit code 3 means an error was raised
            // with another message, and 0 means the expected message.
            FilesAndFolderUtils::CheckReadableFile(Locked);
        } catch (const EInOutError& Error) {
            ::_exit(std::string(Error.what()) == "Cannot read \"" + Locked + "\": permission denied." ? 0
                                                                                                      : 3);
        }
        ::_exit(1);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    fs::permissions(Locked, fs::perms(0600));
    // With read access restored, the same file passes the check.
    EXPECT_NO_THROW(FilesAndFolderUtils::CheckReadableFile(Locked));
    fs::remove_all(Root);
}

// A save removes what killed saves of the same file left: our own temporary files of that name, untouched for
// a minute. A save still being written elsewhere, other files' temporaries and look-alikes stay.
TEST_F(TempFilesTest, ASaveRemovesOnlyStaleTemporaryFilesOfItsOwnFile) {
    // Stale temporaries are expected to be named "." + file name + "." + twelve uppercase hex
    // digits + ".tmp" and to be older than a minute. Only these are removed by SaveFileAtomic.
    const fs::path Target = Base / "a.xml";
    // Two minutes back puts the "stale" files past the one-minute threshold.
    const auto Old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    const struct {
        const char* Name;
        bool Stale;
        bool Removed;
    } Cases[] = {
        {".a.xml.0123456789AB.tmp", true, true},   {".a.xml.FEDCBA987654.tmp", true, true},
        {".a.xml.0123456789AC.tmp", false, false}, {".b.xml.0123456789AB.tmp", true, false},
        {".a.xml.0123456789XY.tmp", true, false},  {".a.xml.0123456789A.tmp", true, false},
        {"a.xml.0123456789AB.tmp", true, false},   {".a.xml.0123456789AB.tmp.bak", true, false},
    };
    for (const auto& Case : Cases) {
        std::ofstream(Base / Case.Name) << "half a save";
        if (Case.Stale)
            fs::last_write_time(Base / Case.Name, Old);
    }
    // A directory with a matching stale name must survive, so only regular files are removed.
    fs::create_directory(Base / ".a.xml.00000000000D.tmp");
    fs::last_write_time(Base / ".a.xml.00000000000D.tmp", Old);

    FilesAndFolderUtils::SaveFileAtomic(Target.string(), "whole");
    for (const auto& Case : Cases)
        EXPECT_EQ(fs::exists(Base / Case.Name), !Case.Removed) << Case.Name;
    EXPECT_TRUE(fs::is_directory(Base / ".a.xml.00000000000D.tmp"));
    // The target holds exactly the new content after the save.
    std::ifstream In(Target);
    std::string Text;
    std::getline(In, Text);
    EXPECT_EQ(Text, "whole");
}

// Each opener is handed a FIFO path and must throw ENotRegularFile with the standard message
// instead of blocking in open while waiting for a writer.
TEST(FilesAndFolders, TheCommonOpenersRefuseAFifoByNameWithoutWaitingOnIt) {
    std::string Pattern = (fs::temp_directory_path() / "valdrix-fifo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const std::string Fifo = (fs::path(Pattern) / "settings.xml").string();
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    TLog Log;
    // The log is given the FIFO name and enabled, so both of its open modes are tried on it.
    Log.SetFileName(Fifo);
    Log.SetEnabled(true);
    const std::pair<const char*, std::function<void()>> Openers[] = {
        {"XML document", [&] { TECXMLParser().LoadFromFile(Fifo); }},
        {"table file",
         [&] {
             TMemTable Table;
             TDatTableFormat::LoadFromFile(Table, Fifo);
         }},
        {"log", [&] { Log.OpenFile(false); }},
        {"appended log", [&] { Log.OpenFile(true); }},
    };
    ::alarm(20); // an opener that waits for a writer ends the test program
    // An opener that returns normally is a failure, as is one that throws a different exception
    // type, since that escapes the catch.
    for (const auto& [What, Open] : Openers) {
        try {
            Open();
            ADD_FAILURE() << What;
        } catch (const ENotRegularFile& Error) {
            EXPECT_EQ(std::string(Error.what()), "\"" + Fifo + "\" is not a regular file.") << What;
        }
    }
    ::alarm(0);
    // The FIFO must still exist afterwards, so no opener replaced it with a regular file.
    EXPECT_TRUE(fs::is_fifo(Fifo));
    fs::remove_all(Pattern);
}
