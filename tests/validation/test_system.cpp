// Tests of the validation system object: switches, folders, user options, loading the metadata repository,
// the start-up loop, validation runs through the run seam, and closing the current file.
#include "test_system_support.h"

#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitFileHistory.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitUserOptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

//! A command line without switches.
const std::vector<std::string> NoParameters;

//! Records the notifications of a system, in order, with the current file at the time.
class TEventRecorder {
public:
    // Subscribes one recording handler to each of the five notification lists, with the recorder
    // itself as the owner, so a test can compare the exact order in which a system fires them.
    explicit TEventRecorder(TPlyxValidationSystem& System) : FSystem(System) {
        Listen(System.BeforeProcessing, "BeforeProcessing");
        Listen(System.AfterProcessing, "AfterProcessing");
        Listen(System.MetadataPathChanged, "MetadataPathChanged");
        Listen(System.BeforeClose, "BeforeClose");
        Listen(System.AfterClose, "AfterClose");
    }
    // Each entry is the notification name, then " file" or " none" for whether a current file
    // exists, then " processing" if a run is under way; for example "BeforeClose file processing".
    std::vector<std::string> Events;

private:
    // The handler checks that the sender is the watched system and reads the system's state at the
    // moment of the call, so the same notification records differently before and after a step.
    void Listen(TNotifyEventList& List, const std::string& Name) {
        List.Add(TNotifyEvent(Name, this, [this, Name](void* Sender) {
            EXPECT_EQ(Sender, &FSystem);
            Events.push_back(Name + (FSystem.CurrentFile() ? " file" : " none") +
                             (FSystem.Processing() ? " processing" : ""));
        }));
    }
    // Held by reference: a recorder must not outlive the system it watches.
    TPlyxValidationSystem& FSystem;
};

// The system keeps a validated file by pointer and frees it with its maker's function without looking inside;
// these tests hand it tokens that stand for validated files.
struct TFakeFile {
    std::string Name;
    // FreeFakeFile appends to this log, so the vector must outlive every token made with it.
    std::vector<std::string>* Log;
};

// Undoes the cast of MakeFakeFile, logs "freed <Name>" and deletes the token; it is fit only for
// pointers that MakeFakeFile made.
void FreeFakeFile(TValidatedDataFile* File) {
    auto* Fake = reinterpret_cast<TFakeFile*>(File);
    Fake->Log->push_back("freed " + Fake->Name);
    delete Fake;
}

// The unique_ptr is released straight into the owner with FreeFakeFile as its deleter, so whoever
// drops the owner logs the free.
TValidatedDataFileOwner MakeFakeFile(const std::string& Name, std::vector<std::string>& Log) {
    auto Fake = std::make_unique<TFakeFile>(TFakeFile{Name, &Log});
    return TValidatedDataFileOwner(reinterpret_cast<TValidatedDataFile*>(Fake.release()),
                                   TValidatedDataFileDeleter{&FreeFakeFile});
}

// Gives "none" for a null pointer, so a test can compare the current file without checking for
// null first.
std::string NameOf(const TValidatedDataFile* File) {
    return File ? reinterpret_cast<const TFakeFile*>(File)->Name : std::string("none");
}

//! A run that gives the file named after the data file, or fails for a file named "fail".
class TFakeRun : public TValidationRunAbstract {
public:
    TFakeRun(TPlyxValidationSystem& System, std::vector<std::string>& Log) : FSystem(System), FLog(Log) {}
    // Logs "run freed", which shows when the system drops the run it asked the factory for.
    ~TFakeRun() override { FLog.push_back("run freed"); }
    // Logs whether the system already reports processing when it calls the run. For "fail" it
    // throws before any token is made, so no "freed" entry can follow.
    TValidatedDataFileOwner ProcessFile(const std::string& FileName, TRawDataCollectionValdrix&) override {
        FLog.push_back(std::string("run ") + FileName + (FSystem.Processing() ? " processing" : ""));
        if (FileName == "fail")
            throw EInOutError("Cannot open fail");
        return MakeFakeFile(FileName, FLog);
    }

private:
    TPlyxValidationSystem& FSystem;
    std::vector<std::string>& FLog;
};

//! Installs a run maker for one test and removes it at the end.
class TRunInstaller {
public:
    // Sets the global run factory; the destructor clears it again, because a later test expects a
    // system with no factory to refuse to process.
    explicit TRunInstaller(TValidationRunFactory Factory) { ValidationRunFactory = std::move(Factory); }
    ~TRunInstaller() { ValidationRunFactory = nullptr; }
};

// The folders member is built before each test body, so every system made in a TEST_F finds the
// temporary program folder and user-data folder.
class SystemTest : public ::testing::Test {
protected:
    TSystemTestFolders Folders;
};

} // namespace

TEST(SystemSwitches, CommandLineSwitchesIgnoreCaseAndAnyOtherParameter) {
    struct TCase {
        std::vector<std::string> Parameters;
        bool Development;
        bool Internal;
    };
    // Switches match the whole parameter, ignoring case: "/Px" sets internal mode.
    // "/DEVELOPMENTX", "PX" without a slash, "-PX", "/P X" and plain file names set nothing.
    const TCase Cases[] = {
        {{}, false, false},
        {{"/px", "/DEVELOPMENT"}, true, true},
        {{"/DEVELOPMENT", "file.txt"}, true, false},
        {{"/Px"}, false, true},
        {{"/development"}, true, false},
        {{"/DEVELOPMENTX", "PX", "-PX", "/P X"}, false, false},
    };
    // A plain TEST has no fixture, so it makes its own folders before any system is built.
    TSystemTestFolders Folders;
    for (const TCase& Case : Cases) {
        // A fresh system for each case, so no switch carries over from an earlier case.
        TPlyxValidationSystem System(Case.Parameters);
        EXPECT_EQ(System.DevelopmentMode(), Case.Development) << ::testing::PrintToString(Case.Parameters);
        EXPECT_EQ(System.InternalMode(), Case.Internal) << ::testing::PrintToString(Case.Parameters);
    }
}

TEST_F(SystemTest, FoldersOptionsAndTheOptionsSeamOfTheCollections) {
    {
        TPlyxValidationSystem System(NoParameters);
        // Folder names end with a delimiter; the user folder is given without one.
        EXPECT_EQ(System.ExeFolder(), Folders.Program.string() + "/");
        EXPECT_EQ(System.DefaultMetadataPath(), Folders.Program.string() + "/MetaData/");
        EXPECT_EQ(System.UserFolder(), Folders.UserFolder().string());
        // Building the system creates the user's data folder.
        EXPECT_TRUE(fs::is_directory(Folders.UserFolder()));
        EXPECT_FALSE(System.Initialized());
        EXPECT_EQ(System.CurrentFile(), nullptr);
        EXPECT_EQ(System.DataCollections(), nullptr);
        EXPECT_FALSE(System.CommandProcessor().HasCommands());

        // An absent key reads as the default passed in.
        EXPECT_EQ(System.ReadUserOption("LastOpenPath", "none"), "none");
        // The value keeps its inner double blank and trailing delimiter as written.
        System.WriteUserOption("LastOpenPath", "/data/in  two blanks/");
        System.WriteUserOption("EnableLog", "Y");
        EXPECT_EQ(System.UserOptionsFile().FileName(),
                  (Folders.UserFolder() / "Valdrix2UserOptions.xml").string());

        // A second object on the same file sees what the first wrote: nothing is cached.
        TUserOptions Other(System.UserFolder());
        // Other is a separate object on the same file, so its reads show what System wrote.
        EXPECT_EQ(Other.ReadUserOption("LastOpenPath", ""), "/data/in  two blanks/");
        // A name that differs only in case matches nothing, so the next read still finds "Y".
        System.DeleteUserOption("enablelog"); // exact name only
        EXPECT_EQ(Other.ReadUserOption("EnableLog", ""), "Y");
        System.DeleteUserOption("EnableLog");
        EXPECT_EQ(Other.ReadUserOption("EnableLog", "absent"), "absent");

        // The collections read their enabled flag through the installed options.
        ASSERT_EQ(UserOptions, &System.UserOptionsFile());
        // A collection made with no owner; its enabled flag comes only from the options installed
        // by System.
        TRawDataCollectionValdrix Collection(nullptr);
        Collection.Code = "ABC";
        // With no "ABC_Enabled" option stored, the collection counts as enabled.
        EXPECT_TRUE(Collection.IsCollectionEnabled());
        Collection.SetCollectionEnabled(false);
        // The flag is stored under "<Code>_Enabled", here "ABC_Enabled", as "N".
        EXPECT_EQ(System.ReadUserOption("ABC_Enabled", ""), "N");
        EXPECT_FALSE(Collection.IsCollectionEnabled());
    }
    // Destroying the system clears the global options pointer.
    EXPECT_EQ(UserOptions, nullptr);
}

TEST_F(SystemTest, TheUsersFolderOptionsAndHistoryAreTheUsersAlone) {
    // A known umask makes the expected modes independent of the caller. 0700 and 0600 are stricter
    // than umask 022 alone would leave.
    const mode_t Saved = ::umask(022);
    // Keeps the permission, setuid, setgid and sticky bits, masking off the file-type bits.
    const auto ModeOf = [](const fs::path& Path) {
        struct stat Info {};
        EXPECT_EQ(::stat(Path.c_str(), &Info), 0) << Path;
        return Info.st_mode & 07777;
    };
    // A loadable repository beside the program, so Initialize succeeds and the history can be
    // used.
    TSystemTestFolders::CopyFixture("good", Folders.Program / "MetaData");
    TPlyxValidationSystem System(NoParameters);
    EXPECT_EQ(ModeOf(Folders.UserFolder()), 0700u);
    System.WriteUserOption("LastOpenPath", "/data/");
    EXPECT_EQ(ModeOf(System.UserOptionsFile().FileName()), 0600u);
    System.Initialize();
    const fs::path DataFile = Folders.Root / "episodes.txt";
    // The data file must exist on disk for the history entry to be added.
    std::ofstream(DataFile) << "x";
    System.GetFileHistory().AddFile(DataFile.string(), "GOOD");
    EXPECT_EQ(ModeOf(System.GetFileHistory().FileName()), 0600u);
    ::umask(Saved);
}

TEST_F(SystemTest, OptionsThatCannotBeSavedReadAsTheirDefaults) {
    // The user's data folder cannot be made: a file stands where it would be.
    fs::create_directories(Folders.Data);
    // A regular file takes the place of the user folder, so the folder cannot be created.
    std::ofstream(Folders.UserFolder()) << "not a folder";
    TPlyxValidationSystem System(NoParameters);
    // Reading falls back to the default instead of failing.
    EXPECT_EQ(System.ReadUserOption("EnableLog", "N"), "N");
    // Writing, by contrast, throws.
    EXPECT_THROW(System.WriteUserOption("EnableLog", "Y"), EFCreateError);
}

TEST_F(SystemTest, InitializeUsesTheDefaultFolderBesideTheProgramWithoutStoringIt) {
    TSystemTestFolders::CopyFixture("good", Folders.Program / "MetaData");
    TPlyxValidationSystem System(NoParameters);
    std::vector<std::string> Warnings;
    // Load warnings reach this handler as they happen.
    System.OnLoadWarning = [&](const std::string& Message) { Warnings.push_back(Message); };
    System.Initialize();

    EXPECT_TRUE(System.Initialized());
    // With no stored option, the folder beside the program is used, and nothing is written for it.
    EXPECT_EQ(System.MetadataPath(), System.DefaultMetadataPath());
    EXPECT_EQ(System.ReadUserOption("MetadataRepositoryPath", "unset"), "unset");
    ASSERT_NE(System.DataCollections(), nullptr);
    // The only collection sits in a sub-folder of MetaData, so the search goes below the top
    // folder.
    ASSERT_EQ(System.DataCollections()->GetCount(), 1); // found in a sub-folder
    EXPECT_EQ(System.DataCollections()->GetItem(0).Code, "GOOD");
    // The collection has no error-code file: that note reaches the caller.
    ASSERT_EQ(Warnings.size(), 1u);
    // The system keeps the same warnings the handler received, in the same order.
    EXPECT_EQ(System.LoadWarnings(), Warnings);
    // The history file lives in the user folder under this exact name.
    EXPECT_EQ(System.GetFileHistory().FileName(), (Folders.UserFolder() / "OpenedFileHistory.XML").string());
}

// Damaged files of the user's (options that do not parse, a history nested too deep to read) never stop the
// start: each is moved aside as "<name>.damaged", named once in a notice, and the program goes on with the
// default options and an empty history.
TEST_F(SystemTest, DamagedOptionsAndHistoryFilesAreMovedAsideWithANoticeAndTheStartGoesOn) {
    TSystemTestFolders::CopyFixture("good", Folders.Program / "MetaData");
    const fs::path Options = Folders.UserFolder() / "Valdrix2UserOptions.xml";
    const fs::path History = Folders.UserFolder() / "OpenedFileHistory.XML";
    fs::create_directories(Folders.UserFolder());
    std::ofstream(Options, std::ios::binary) << "<Root>\r\n  <MetadataRepositoryPath>/nowhere</Other>\r\n";
    {
        // 200000 nested opening tags, deeper than the history reader accepts.
        std::ofstream Out(History, std::ios::binary);
        for (int I = 0; I < 200000; ++I)
            Out << "<Table>\n";
    }
    // An older ".damaged" file already exists, so the test can show it is replaced.
    std::ofstream(Options.string() + ".damaged") << "older";
    TPlyxValidationSystem System(NoParameters);
    System.Initialize();
    EXPECT_TRUE(System.Initialized());
    // The damaged options named "/nowhere", but they were not read, so the default folder is used.
    EXPECT_EQ(System.MetadataPath(), System.DefaultMetadataPath());
    EXPECT_EQ(System.GetFileHistory().GetCount(), 0);
    // Taking the notices also empties the queue.
    const std::vector<std::string> Notices = System.TakeUserFileNotices();
    ASSERT_EQ(Notices.size(), 2u);
    // The full text of the options notice: file name, the parser's message, where the file was
    // moved and what the program does next.
    EXPECT_EQ(Notices[0], "The file \"" + Options.string() + "\" could not be read: \"" + Options.string() +
                              "\" cannot be read: The end tag </Other> on line 2 does not close the element "
                              "<MetadataRepositoryPath> opened on line 2. It was moved aside as \"" +
                              Options.string() + ".damaged\"; the program goes on with the default options.");
    // The history notice is checked only in its two fixed parts, not in full.
    EXPECT_NE(Notices[1].find("\"" + History.string() + "\" could not be read: "), std::string::npos)
        << Notices[1];
    EXPECT_NE(Notices[1].find("moved aside as \"" + History.string() +
                              ".damaged\"; the program goes on with an empty history."),
              std::string::npos)
        << Notices[1];
    EXPECT_TRUE(System.TakeUserFileNotices().empty()); // told once
    EXPECT_TRUE(fs::exists(Options.string() + ".damaged"));
    // "older" is 5 bytes; a larger file shows the damaged options replaced it.
    EXPECT_GT(fs::file_size(Options.string() + ".damaged"), 5u); // the damaged file replaced the older one
    EXPECT_TRUE(fs::exists(History.string() + ".damaged"));

    // The options work again from their defaults; later damage is told through the handler at once.
    System.WriteUserOption("EnableLog", "Y");
    EXPECT_EQ(System.ReadUserOption("EnableLog", ""), "Y");
    std::vector<std::string> Told;
    // Once a handler is set, later notices go to it instead of the queue.
    System.OnUserFileNotice = [&](const std::string& Notice) { Told.push_back(Notice); };
    // The file is damaged again: its element is never closed.
    std::ofstream(Options, std::ios::binary | std::ios::trunc) << "<Root><EnableLog>Y";
    EXPECT_EQ(System.ReadUserOption("EnableLog", "N"), "N");
    EXPECT_EQ(System.ReadUserOption("EnableLog", "N"), "N");
    // Two reads each fall back to the default, but only one notice is given.
    EXPECT_EQ(Told.size(), 1u);
    // A notice passed to the handler is not queued as well.
    EXPECT_TRUE(System.TakeUserFileNotices().empty());
}

TEST_F(SystemTest, InitializeLoadsTheSampleRepository) {
    TPlyxValidationSystem System(NoParameters);
    // Stored without a trailing delimiter; the system adds one.
    System.WriteUserOption("MetadataRepositoryPath", std::string(VALDRIX_SOURCE_DIR) + "/MetaData");
    System.Initialize();
    EXPECT_EQ(System.MetadataPath(), std::string(VALDRIX_SOURCE_DIR) + "/MetaData/");
    ASSERT_NE(System.DataCollections(), nullptr);
    // FindByCode ignores case: "brelmfd1920" finds "BrelmFD1920".
    TRawDataCollectionValdrix* Collection = System.DataCollections()->FindByCode("brelmfd1920");
    ASSERT_NE(Collection, nullptr);
    EXPECT_EQ(Collection->Code, "BrelmFD1920");
    EXPECT_NE(Collection->RecordSpecs, nullptr);
    EXPECT_NE(Collection->ErrorCodes, nullptr);
    // Every collection of the sample repository loads without error.
    EXPECT_TRUE(System.LoadErrors().empty());

    // A batch tool names the folder for its own run only.
    TPlyxValidationSystem Batch(NoParameters);
    // The first system stored a folder in the shared user folder; removing it lets the last check
    // show that this call stores nothing.
    Batch.DeleteUserOption("MetadataRepositoryPath");
    Batch.InitializeWithMetadataPath(TSystemTestFolders::Fixture("mixed"));
    EXPECT_EQ(Batch.DataCollections()->GetItem(0).Code, "OK");
    EXPECT_EQ(Batch.ReadUserOption("MetadataRepositoryPath", "unset"), "unset");
}

TEST_F(SystemTest, InitializeFailuresNameTheFolder) {
    // The folder does not exist; the error quotes the path exactly as given.
    const std::string Missing = (Folders.Root / "nowhere").string() + "/";
    const std::string Empty = TSystemTestFolders::Fixture("empty");
    const std::string AllFail = TSystemTestFolders::Fixture("allfail");
    TPlyxValidationSystem System(NoParameters);

    System.WriteUserOption("MetadataRepositoryPath", Missing);
    try {
        System.Initialize();
        FAIL() << "no exception";
    } catch (const EMetaDataPathInvalid& Error) {
        EXPECT_EQ(std::string(Error.what()), "Metadata directory does not exists! (\"" + Missing + "\")");
    }

    // This folder holds no *COLLECTION.XML file.
    System.WriteUserOption("MetadataRepositoryPath", Empty);
    try {
        System.Initialize();
        FAIL() << "no exception";
    } catch (const EMetaDataPathInvalid& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "No Data Collections (*COLLECTION.XML) found in folder! (\"" + Empty + "\")");
    }

    std::vector<std::string> Reported;
    // Load errors reach this handler as each collection fails.
    System.OnLoadError = [&](const std::string& Message) { Reported.push_back(Message); };
    System.WriteUserOption("MetadataRepositoryPath", AllFail);
    try {
        System.Initialize();
        FAIL() << "no exception";
    } catch (const ENoDataCollections& Error) {
        EXPECT_EQ(std::string(Error.what()), "No Data collections found in " + AllFail);
        // Both collections of the fixture fail. The exception, the handler and the system all hold
        // the same two messages.
        EXPECT_EQ(Error.LoadErrors().size(), 2u);
        EXPECT_EQ(Error.LoadErrors(), Reported);
        EXPECT_EQ(System.LoadErrors(), Reported);
    }
    // A failed Initialize leaves the system uninitialized and without collections.
    EXPECT_FALSE(System.Initialized());
    EXPECT_EQ(System.DataCollections(), nullptr);
}

TEST_F(SystemTest, SetMetadataPathStoresTheFolderOnlyAfterItsCollectionsLoaded) {
    TSystemTestFolders::CopyFixture("good", Folders.Program / "MetaData");
    TPlyxValidationSystem System(NoParameters);
    System.Initialize();
    // Attached after the first load, so only the later switches are recorded.
    TEventRecorder Recorder(System);
    // Kept to show that a failed switch leaves the same collections object in place.
    TRawDataCollectionsValdrix* Before = System.DataCollections();

    // All collections fail: nothing changes and nothing is stored.
    const std::string AllFail = TSystemTestFolders::Fixture("allfail");
    EXPECT_THROW(System.SetMetadataPath(AllFail), ENoDataCollections);
    EXPECT_EQ(System.ReadUserOption("MetadataRepositoryPath", "unset"), "unset");
    EXPECT_EQ(System.MetadataPath(), System.DefaultMetadataPath());
    EXPECT_EQ(System.DataCollections(), Before);
    // The errors of the failed attempt are still kept, although nothing else changed.
    EXPECT_EQ(System.LoadErrors().size(), 2u);

    // A folder with a good and a failing collection switches; the failure reaches the caller.
    std::string Mixed = TSystemTestFolders::Fixture("mixed");
    // Drops the trailing delimiter; the system puts it back when storing the path and in
    // MetadataPath.
    Mixed.pop_back();
    System.SetMetadataPath(Mixed);
    EXPECT_EQ(System.MetadataPath(), Mixed + "/");
    EXPECT_EQ(System.ReadUserOption("MetadataRepositoryPath", ""), Mixed + "/");
    ASSERT_EQ(System.DataCollections()->GetCount(), 1);
    EXPECT_EQ(System.DataCollections()->GetItem(0).Code, "OK");
    // The failing collection of the mixed folder leaves one load error.
    EXPECT_EQ(System.LoadErrors().size(), 1u);
    // One notification, fired while no file is current.
    EXPECT_EQ(Recorder.Events, std::vector<std::string>{"MetadataPathChanged none"});

    // The same folder again does nothing.
    System.SetMetadataPath(Mixed + "/");
    // The same folder, differing only by the trailing delimiter, fires no new notification.
    EXPECT_EQ(Recorder.Events.size(), 1u);

    // The default folder typed without its trailing delimiter is stored; handed over as it is, the key goes.
    std::string Default = System.DefaultMetadataPath();
    Default.pop_back();
    // The default folder without its delimiter differs from the default string, so it is stored,
    // with the delimiter added.
    System.SetMetadataPath(Default);
    EXPECT_EQ(System.ReadUserOption("MetadataRepositoryPath", "unset"), System.DefaultMetadataPath());
    System.SetMetadataPath(Mixed);
    // Only the exact default string removes the stored key; the GOOD collection is loaded again.
    System.SetMetadataPath(System.DefaultMetadataPath());
    EXPECT_EQ(System.ReadUserOption("MetadataRepositoryPath", "unset"), "unset");
    EXPECT_EQ(System.DataCollections()->GetItem(0).Code, "GOOD");
}

TEST_F(SystemTest, StartUpLoopRecoversFromEveryLoadFailure) {
    const std::string AllFail = TSystemTestFolders::Fixture("allfail");
    const std::string Good = TSystemTestFolders::Fixture("good");
    struct TCase {
        std::string StoredPath;               // the folder of the user option at start
        std::vector<std::string> Answers;     // the folders the user picks; "" cancels
        bool Initialized;                     // the loop's result
        std::vector<std::string> MessageHead; // the start of each message shown
    };
    // In the first case the stored folder is missing, the first answer's collections all fail, and
    // the second answer loads. Each failure shows one message and asks again.
    const TCase Cases[] = {
        {(Folders.Root / "gone").string(),
         {AllFail, Good},
         true,
         {"Metadata directory does not exists!", "No Data collections found in "}},
        // A stored folder whose collections all fail to load is recoverable too.
        {AllFail, {Good}, true, {"No Data collections found in "}},
        {AllFail, {""}, false, {"No Data collections found in "}},
    };
    // A new system for each case. at() throws if the loop asks more often than the case gives
    // answers.
    for (const TCase& Case : Cases) {
        TPlyxValidationSystem System(NoParameters);
        System.WriteUserOption("MetadataRepositoryPath", Case.StoredPath);
        std::vector<std::string> Messages;
        std::size_t Asked = 0;
        // An empty answer is turned into nullopt, which the loop takes as a cancel.
        const bool Result = System.InitializeInteractive([&](const std::string& Message) {
            Messages.push_back(Message);
            const std::string Answer = Case.Answers.at(Asked++);
            return Answer.empty() ? std::nullopt : std::optional<std::string>(Answer);
        });
        EXPECT_EQ(Result, Case.Initialized) << Case.StoredPath;
        EXPECT_EQ(System.Initialized(), Case.Initialized);
        ASSERT_EQ(Messages.size(), Case.MessageHead.size()) << Case.StoredPath;
        for (std::size_t I = 0; I < Messages.size(); ++I)
            EXPECT_EQ(Messages[I].rfind(Case.MessageHead[I], 0), 0u) << Messages[I];
        if (Case.Initialized) {
            // The good fixture path already ends with a delimiter, so it comes back unchanged and
            // is stored.
            EXPECT_EQ(System.MetadataPath(), Good);
            EXPECT_EQ(System.DataCollections()->GetItem(0).Code, "GOOD");
            EXPECT_EQ(System.ReadUserOption("MetadataRepositoryPath", ""), Good);
        } else {
            // After a cancel, the stored folder is left as it was.
            EXPECT_EQ(System.ReadUserOption("MetadataRepositoryPath", ""), Case.StoredPath);
        }
    }
}

TEST_F(SystemTest, ProcessFileWithoutAValidationRunSaysSo) {
    TPlyxValidationSystem System(NoParameters);
    TEventRecorder Recorder(System);
    TRawDataCollectionValdrix Collection(nullptr);
    // No factory is installed, so the call throws before any notification; the system is then not
    // processing and the recorder is empty.
    EXPECT_THROW(System.ProcessFile("data.txt", Collection), EValidationRunUnavailable);
    EXPECT_FALSE(System.Processing());
    EXPECT_TRUE(Recorder.Events.empty());
}

TEST_F(SystemTest, ProcessFileReplacesTheCurrentFileWithCloseNotificationsAndKeepsItOnFailure) {
    std::vector<std::string> Log;
    TPlyxValidationSystem System(NoParameters);
    // The factory makes a new run for each call, as the "run freed" entry after each file shows.
    TRunInstaller Installer([&] { return std::make_unique<TFakeRun>(System, Log); });
    TRawDataCollectionValdrix Collection(nullptr);
    TEventRecorder Recorder(System);
    // The notifications go into the same log as the run, so that their order shows.
    System.BeforeProcessing.Add(TNotifyEvent("log", &Log, [&](void*) { Log.push_back("before"); }));
    System.AfterProcessing.Add(TNotifyEvent("log", &Log, [&](void*) { Log.push_back("after"); }));
    System.BeforeClose.Add(TNotifyEvent("log", &Log, [&](void*) { Log.push_back("close"); }));

    System.ProcessFile("first", Collection);
    EXPECT_EQ(NameOf(System.CurrentFile()), "first");
    EXPECT_FALSE(System.Processing());
    // The run is called while processing is set, and is freed only after AfterProcessing.
    EXPECT_EQ(Log, (std::vector<std::string>{"before", "run first processing", "after", "run freed"}));
    EXPECT_EQ(Recorder.Events, (std::vector<std::string>{"BeforeProcessing none processing",
                                                         "AfterProcessing file processing"}));

    Log.clear();
    Recorder.Events.clear();
    System.ProcessFile("second", Collection);
    EXPECT_EQ(NameOf(System.CurrentFile()), "second");
    // The old file is closed and freed only after the new run returned its file, between the run
    // and AfterProcessing.
    EXPECT_EQ(Log, (std::vector<std::string>{"before", "run second processing", "close", "freed first",
                                             "after", "run freed"}));
    // AfterClose sees no current file; the new file is in place by AfterProcessing.
    EXPECT_EQ(Recorder.Events,
              (std::vector<std::string>{"BeforeProcessing file processing", "BeforeClose file processing",
                                        "AfterClose none processing", "AfterProcessing file processing"}));

    Log.clear();
    Recorder.Events.clear();
    // A failing run leaves the previous file current and fires no close. AfterProcessing still
    // fires, the run is freed and processing is cleared.
    EXPECT_THROW(System.ProcessFile("fail", Collection), EInOutError);
    EXPECT_EQ(NameOf(System.CurrentFile()), "second");
    EXPECT_FALSE(System.Processing());
    EXPECT_EQ(Log, (std::vector<std::string>{"before", "run fail processing", "after", "run freed"}));

    // A second run cannot start from inside a run.
    Log.clear();
    bool Refused = false;
    // This handler tries to start a run from inside BeforeProcessing.
    System.BeforeProcessing.Add(TNotifyEvent("nested", &Refused, [&](void*) {
        try {
            // The inner call is refused with EValidationSystemBusy while the outer run is under
            // way.
            System.ProcessFile("nested", Collection);
        } catch (const EValidationSystemBusy&) {
            Refused = true;
        }
    }));
    // The refusal inside the handler does not stop the outer run: "third" becomes current.
    System.ProcessFile("third", Collection);
    EXPECT_TRUE(Refused);
    EXPECT_EQ(NameOf(System.CurrentFile()), "third");
}

TEST_F(SystemTest, CloseFileAndAFolderSwitchFreeTheCurrentFileBetweenTheNotifications) {
    TSystemTestFolders::CopyFixture("good", Folders.Program / "MetaData");
    TPlyxValidationSystem System(NoParameters);
    System.Initialize();
    std::vector<std::string> Log;
    TRunInstaller Installer([&] { return std::make_unique<TFakeRun>(System, Log); });
    // A reference into the system's collections; it would dangle once the folder changes.
    TRawDataCollectionValdrix& Collection = System.DataCollections()->GetItem(0);

    TEventRecorder Recorder(System);
    // With no current file, CloseFile fires nothing.
    System.CloseFile(); // nothing is current
    EXPECT_TRUE(Recorder.Events.empty());

    System.ProcessFile("one", Collection);
    Recorder.Events.clear();
    Log.clear();
    // The file is freed between BeforeClose, which still sees it, and AfterClose, which sees none;
    // no run is under way.
    System.CloseFile();
    EXPECT_EQ(System.CurrentFile(), nullptr);
    EXPECT_EQ(Log, std::vector<std::string>{"freed one"});
    EXPECT_EQ(Recorder.Events, (std::vector<std::string>{"BeforeClose file", "AfterClose none"}));

    // Switching the metadata folder frees the collection of the current file, so the file closes first.
    System.ProcessFile("two", Collection);
    Recorder.Events.clear();
    // The current file closes before the folder change is announced.
    System.SetMetadataPath(TSystemTestFolders::Fixture("mixed"));
    EXPECT_EQ(System.CurrentFile(), nullptr);
    EXPECT_EQ(Recorder.Events,
              (std::vector<std::string>{"BeforeClose file", "AfterClose none", "MetadataPathChanged none"}));
}

TEST_F(SystemTest, HistoryDropsEntriesOfCollectionsThatAreGoneWhenTheFolderChanges) {
    TSystemTestFolders::CopyFixture("good", Folders.Program / "MetaData");
    const fs::path DataFile = Folders.Root / "data.txt";
    // The data file must exist for the history entry to be kept.
    std::ofstream(DataFile) << "01\n";
    {
        TPlyxValidationSystem System(NoParameters);
        System.Initialize();
        System.GetFileHistory().AddFile(DataFile.string(), "GOOD");
        EXPECT_EQ(System.GetFileHistory().GetCount(), 1);
    }
    // A second system reads the history the first one saved on destruction.
    TPlyxValidationSystem System(NoParameters);
    System.Initialize();
    ASSERT_EQ(System.GetFileHistory().GetCount(), 1);
    EXPECT_EQ(System.GetFileHistory().GetItem(0)->GetDataCollection(), "GOOD");
    // The mixed folder has only the "OK" collection, so the entry for "GOOD" is dropped.
    System.SetMetadataPath(TSystemTestFolders::Fixture("mixed"));
    EXPECT_EQ(System.GetFileHistory().GetCount(), 0);
}
