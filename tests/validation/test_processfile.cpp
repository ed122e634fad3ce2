// Tests of the validation run: numbered logs, the run summary, failures, the validation system's run and
// script rule sets reused from the cache on another file.

#include "test_system_support.h"
#include "test_validator_support.h"

#include "foundation/unitTempFileManager.h"
#include "foundation/unitXMLDataset.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace valtest;

namespace {

// Reads in binary so line breaks are counted exactly as written; a file that cannot be opened
// gives an empty string.
std::string ReadFile(const fs::path& Name) {
    std::ifstream In(Name, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// The next search starts one character after the last match, so overlapping matches count: "aa" is
// found twice in "aaa".
int Occurrences(const std::string& Text, const std::string& Part) {
    int Count = 0;
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Count;
    return Count;
}

//! Holds an exclusive lock on a file as another program would while it uses it.
class TLockedFile {
public:
    // The exclusive lock is held for the object's whole life and ends when the destructor closes
    // the descriptor.
    explicit TLockedFile(const fs::path& Name) : FHandle(::open(Name.c_str(), O_RDWR | O_CREAT, 0600)) {
        ::flock(FHandle, LOCK_EX);
    }
    ~TLockedFile() { ::close(FHandle); }
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

private:
    int FHandle;
};

} // namespace

// The number goes before the last extension only, so "a.b.Txt" becomes "a.b12.Txt", and a name
// without an extension gets the number appended.
TEST(ProcessFileLogNames, NumbersGoBeforeTheExtension) {
    const std::vector<std::tuple<std::string, int, std::string>> Cases = {
        {"ProcessingLog.Txt", 3, "ProcessingLog3.Txt"},
        {"/tmp/logs/a.b.Txt", 12, "/tmp/logs/a.b12.Txt"},
        {"NoExtension", 1, "NoExtension1"}};
    for (const auto& [Name, N, Expected] : Cases)
        EXPECT_EQ(NumberedFileName(Name, N), Expected) << Name;
}

TEST_F(TValidatorTest, ALogHeldByAnotherProgramMakesTheRunTakeTheNextNumber) {
    const fs::path Temp = TempFileManager().Folder();
    // Removing any value log 2 left in the shared temp folder keeps number 2 free for the
    // expectations below.
    fs::remove(Temp / "ProcessedValueLog2.Txt");
    StartLog();
    {
        TLockedFile Held(Temp / "ProcessedValueLog1.Txt");
        // While number 1 is locked it is taken, so the processing log, the value log and its index
        // all move to number 2 together.
        EXPECT_EQ(FreeLogNumber(Temp.string(), "ProcessedValueLog.Txt"), 2);
        Validate("val.txt");
        EXPECT_EQ(fs::path(MainLog->FileName()).filename(), "ProcessingLog2.Txt");
        EXPECT_EQ(fs::path(MainLog->ValueLog()->FileName()).filename(), "ProcessedValueLog2.Txt");
        EXPECT_EQ(fs::path(MainLog->ValueLogIndex()->FileName()).filename(), "ProcessedValueLogIndex2.Txt");
        EXPECT_NE(LogText().find("Processing started. Collection = \"VAL\", File=\""), std::string::npos);
    }
    // Leaving the block closes the locked file, which frees number 1 again.
    EXPECT_EQ(FreeLogNumber(Temp.string(), "ProcessedValueLog.Txt"), 1);
}

TEST_F(TValidatorTest, EveryCompletedRunAppendsItsSummaryEvenWithLoggingOff) {
    Validate("val.txt");
    Validate("items.txt");
    const std::string Summary = ReadFile(Folder / "ProcessedLog.Txt");
    // Each run's summary entry is seven INFOR lines, so two runs give 14.
    EXPECT_EQ(Occurrences(Summary, "INFOR:"), 14);
    EXPECT_EQ(Occurrences(Summary, "(Heads, items and a tail, for the validator 1.0)"), 2);
    EXPECT_NE(Summary.find("6 records checked (average"), std::string::npos);
    EXPECT_NE(Summary.find("1 exceptions found."), std::string::npos);
    EXPECT_NE(Summary.find((cValidatorFixtures / "VAL" / "items.txt").string()), std::string::npos);
    EXPECT_NE(Summary.find("File validated in 0 minutes, "), std::string::npos);
}

// Line breaks become the two-character "\n" and "\r", and a backslash is doubled, so a name
// already holding a backslash and "n" stays distinct from one holding a real line break.
TEST(ProcessedLog, AnEntryEscapesLineBreaksSoThatOneRunStaysOneEntry) {
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"/data/plain.txt", "INFOR:/data/plain.txt\n"},
        {"/data/two\nlines.txt", "INFOR:/data/two\\nlines.txt\n"},
        {"/data/win\r\nline.txt", "INFOR:/data/win\\r\\nline.txt\n"},
        {"/data/back\\n.txt", "INFOR:/data/back\\\\n.txt\n"},
    };
    for (const auto& [Name, Expected] : Cases) {
        const std::string Entry = ProcessedLogEntry({Name, "", "x"});
        // The three given fields give three INFOR lines, an empty field giving a bare "INFOR:".
        EXPECT_EQ(Entry, Expected + "INFOR:\nINFOR:x\n") << Name;
    }
}

TEST(ProcessedLog, TheLogIsNeverFollowedThroughALinkAndAFailedWriteLeavesNoHalfEntry) {
    std::string Pattern = (fs::temp_directory_path() / "processedlog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const fs::path Folder = Pattern;
    const fs::path Log = Folder / "ProcessedLog.Txt";
    // Seven fields of 40 characters make an entry of a few hundred bytes, large enough for the
    // size limit below to cut it midway.
    const std::string Entry = ProcessedLogEntry(std::vector<std::string>(7, std::string(40, 'e')));

    AppendLogEntry(Log.string(), Entry);
    AppendLogEntry(Log.string(), Entry);
    EXPECT_EQ(ReadFile(Log), Entry + Entry);
    struct stat Info {};
    ASSERT_EQ(::stat(Log.c_str(), &Info), 0);
    // A log the call creates is readable and writable by its owner only.
    EXPECT_EQ(Info.st_mode & 0777, 0600u);

    // A link in the log's place is refused, and the file it points at stays as it was.
    const fs::path Other = Folder / "other.txt";
    std::ofstream(Other) << "other";
    const fs::path Link = Folder / "Linked.Txt";
    fs::create_symlink(Other, Link);
    EXPECT_THROW(AppendLogEntry(Link.string(), Entry), EInOutError);
    EXPECT_EQ(ReadFile(Other), "other");

    // A disk that fills up midway: the part written is taken back, and the reason is named.
    {
        rlimit Saved{};
        getrlimit(RLIMIT_FSIZE, &Saved);
        rlimit Limit = Saved;
        // The file already holds two entries, so the limit lets just 10 bytes of the third through
        // before the write fails with EFBIG.
        Limit.rlim_cur = Entry.size() * 2 + 10;
        // Ignoring SIGXFSZ makes the oversized write fail with an error instead of ending the
        // process.
        const auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &Limit);
        std::string Message;
        try {
            AppendLogEntry(Log.string(), Entry);
        } catch (const EInOutError& Error) {
            Message = Error.what();
        }
        // The limit and the signal handler are put back before any check, so later writes by the
        // test process are not cut short.
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, OldSignal);
        EXPECT_NE(Message.find(std::strerror(EFBIG)), std::string::npos) << Message;
    }
    // The 10 bytes that got through were taken back, leaving the two whole entries.
    EXPECT_EQ(ReadFile(Log), Entry + Entry);
    // Where it exists, /dev/full fails every write with ENOSPC, and that reason must appear in the
    // message.
    if (fs::exists("/dev/full")) {
        try {
            AppendLogEntry("/dev/full", Entry);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& Error) {
            EXPECT_NE(std::string(Error.what()).find(std::strerror(ENOSPC)), std::string::npos);
        }
    }
    fs::remove_all(Folder);
}

TEST_F(TValidatorTest, ALineBreakInTheFileNameKeepsTheRunOneEntryOfSevenLines) {
    const fs::path DataFile = Folder / "two\nlines.txt";
    fs::copy_file(cValidatorFixtures / "VAL" / "val.txt", DataFile);
    TProcessFile Run;
    Run.History = &History;
    Run.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
    ASSERT_NE(Run.ProcessFile(DataFile.string(), Collection), nullptr);
    const std::string Summary = ReadFile(Folder / "ProcessedLog.Txt");
    // The real line break in the file name is escaped, so the whole summary holds only the seven
    // line ends of one entry.
    EXPECT_EQ(Occurrences(Summary, "\n"), 7);
    // Searching backwards from position 0 only matches at the start, so this checks that the
    // summary begins with the escaped path.
    EXPECT_EQ(Summary.rfind("INFOR:" + (Folder / "two\\nlines.txt").string() + "\n", 0), 0u) << Summary;
}

TEST_F(TValidatorTest, AUserDataFolderThatCannotBeWrittenDoesNotStopTheValidation) {
    // A file stands where the folder of the history and of the run summaries would be.
    const fs::path Blocked = Folder / "blocked";
    // A regular file where the folder should be makes every write beneath it fail with ENOTDIR.
    std::ofstream(Blocked) << "not a folder";
    History.SetFileName((Blocked / "OpenedFileHistory.XML").string());
    TProcessFile Run;
    Run.History = &History;
    Run.ProcessedLogFileName = (Blocked / "ProcessedLog.Txt").string();
    const std::string DataFile = (cValidatorFixtures / "VAL" / "val.txt").string();
    TValidatedDataFileOwner File = Run.ProcessFile(DataFile, Collection);
    ASSERT_NE(File, nullptr);
    EXPECT_TRUE(File->Validated);
    // The history is not saved, but the opened file is still listed in memory.
    EXPECT_EQ(History.GetCount(), 1); // kept for this session
    const std::vector<std::string>& Messages = ProcessingMessageBank.Messages().Lines();
    // Both failures are reported as processing messages, the history first and then the summary,
    // each naming the ENOTDIR reason.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].rfind("The history of opened files could not be saved. ", 0), 0u) << Messages[0];
    EXPECT_NE(Messages[0].find(std::strerror(ENOTDIR)), std::string::npos) << Messages[0];
    EXPECT_EQ(Messages[1].rfind("The run summary could not be added to ProcessedLog.Txt. ", 0), 0u)
        << Messages[1];
    EXPECT_NE(Messages[1].find(std::strerror(ENOTDIR)), std::string::npos) << Messages[1];
}

TEST_F(TValidatorTest, AFailedRunFreesTheFileKeepsTheHistoryAndStillNotifies) {
    TProcessFile Run;
    Run.History = &History;
    Run.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
    std::vector<bool> Senders;
    struct TListener {
        std::vector<bool>* Seen;
        // Records only whether each notification came with a sender.
        void Event(void* Sender) { Seen->push_back(Sender != nullptr); }
    } Listener{&Senders};
    Run.BeforeProcessing.Add(&TListener::Event, &Listener);
    Run.AfterProcessing.Add(&TListener::Event, &Listener);
    // Only exceptions of the standard kind become findings; any other ends the validation.
    Recipes = {{"Item", "A", 0, 1, "", [](TTestRule&) { throw 42; }}};
    const std::string DataFile = (cValidatorFixtures / "VAL" / "val.txt").string();
    EXPECT_THROW(Run.ProcessFile(DataFile, Collection), int);
    // BeforeProcessing comes with a sender, and AfterProcessing still comes after the failure,
    // without one.
    EXPECT_EQ(Senders, (std::vector<bool>{true, false}));
    ASSERT_EQ(History.Table().RecordCount(), 1);
    History.Table().First();
    EXPECT_EQ(History.Table().FieldByName("FileName").AsString(), DataFile);
    // The failed run leaves no processor behind and adds no summary to the log, though the history
    // keeps the file.
    EXPECT_EQ(Run.Processor, nullptr);
    EXPECT_FALSE(fs::exists(Folder / "ProcessedLog.Txt"));
    // A data file that does not exist also makes the run throw.
    EXPECT_ANY_THROW(Run.ProcessFile((Folder / "missing.txt").string(), Collection));
}

TEST_F(TValidatorTest, AFileChangedDuringTheRunFailsItInsteadOfGivingResults) {
    struct Case {
        const char* Name;
        bool Prescan;
        std::function<void(const fs::path&)> Change;
    };
    const Case Cases[] = {
        {"truncated", true, [](const fs::path& F) { fs::resize_file(F, fs::file_size(F) / 2); }},
        {"appended", false, [](const fs::path& F) { std::ofstream(F, std::ios::app) << "I009aabb0102\n"; }},
        {"rewritten", true, [](const fs::path& F) { std::ofstream(F, std::ios::trunc) << "H001\n"; }},
        {"touched", false,
         [](const fs::path& F) { fs::last_write_time(F, fs::last_write_time(F) - std::chrono::hours(1)); }},
    };
    // Outlives the loop: the rule set stays cached after the cases, and its rule still reads the flag.
    bool Changed = false;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path DataFile = Folder / (std::string(C.Name) + ".txt");
        fs::copy_file(cValidatorFixtures / "VAL" / "val.txt", DataFile, fs::copy_options::overwrite_existing);
        // The first rule run changes the file, as another program would while the run reads it.
        Changed = false;
        Recipes = {{"Item", "A", 0, 1, "", [&](TTestRule&) {
                        // std::exchange returns the old flag and sets it, so the change happens
                        // only at the first Item record although the rule runs for each.
                        if (!std::exchange(Changed, true))
                            C.Change(DataFile);
                    }}};
        Collection.PrescanFile = C.Prescan;
        TProcessFile Run;
        Run.History = &History;
        Run.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
        try {
            Run.ProcessFile(DataFile.string(), Collection);
            ADD_FAILURE() << "the run completed";
        } catch (const EInOutError& Error) {
            // The run must fail with this exact message, set no validated file and append no
            // summary.
            EXPECT_EQ(std::string(Error.what()),
                      "The file \"" + DataFile.string() + "\" changed while it was being validated.");
        }
        EXPECT_TRUE(Changed);
        EXPECT_EQ(Run.ValidatedFile, nullptr);
        EXPECT_FALSE(fs::exists(Folder / "ProcessedLog.Txt"));
    }
    // Left alone, the same file validates.
    Recipes.clear();
    TProcessFile Run;
    Run.History = &History;
    Run.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
    // touched.txt still has the content of val.txt and only its time differs, so validating it
    // again without the changing rule succeeds.
    EXPECT_NE(Run.ProcessFile((Folder / "touched.txt").string(), Collection), nullptr);
}

TEST_F(TValidatorTest, TheValidationSystemRunsTheInstalledRunAndKeepsItsSummaryBesideTheProgram) {
    TSystemTestFolders Folders;
    const fs::path Metadata = Folders.Root / "meta";
    fs::create_directories(Metadata);
    // The VAL fixture is copied under a fresh metadata folder so the system loads its collections
    // from there.
    fs::copy(cValidatorFixtures / "VAL", Metadata / "VAL", fs::copy_options::recursive);
    TPlyxValidationSystem System(std::vector<std::string>{});
    System.InitializeWithMetadataPath(Metadata.string());
    InstallProcessFile(&System);
    int Closed = 0;
    struct TListener {
        int* Count;
        void Event(void*) { ++*Count; }
    } Listener{&Closed};
    System.BeforeClose.Add(&TListener::Event, &Listener);
    TRawDataCollectionValdrix& Val = *System.DataCollections()->FindByCode("VAL");
    // The run factory is cleared whether the checks pass or throw, so later tests never use the
    // run installed here.
    try {
        System.ProcessFile((Metadata / "VAL" / "val.txt").string(), Val);
        ASSERT_NE(System.CurrentFile(), nullptr);
        EXPECT_TRUE(System.CurrentFile()->Validated);
        EXPECT_EQ(Findings(*System.CurrentFile()), std::vector<std::string>{"3 Item C Vdx2"});
        System.ProcessFile((Metadata / "VAL" / "items.txt").string(), Val);
        // Processing a second file closes the first, which raises BeforeClose once.
        EXPECT_EQ(Closed, 1);
        EXPECT_EQ(System.GetFileHistory().GetCount(), 2);
        // The system keeps its run summary in the program folder, not beside the data.
        EXPECT_TRUE(fs::exists(Folders.Program / TProcessFile::cstrPROCESSED_LOG));
    } catch (...) {
        ValidationRunFactory = nullptr;
        throw;
    }
    ValidationRunFactory = nullptr;
    System.CloseFile();
}

// A run that did not reach the end of the file never passes, whatever the collection's rules would say of the
// records it saw; its acceptance message says why it stopped.
TEST_F(TValidatorTest, ARunStoppedBeforeTheEndOfTheFileIsNotAcceptedAndTellsWhyAndWhatItChecked) {
    // The collection's own rules always accept, so only stopping early can make a file not
    // accepted.
    Collection.AcceptanceMessageRule.SetText("Result := 'File accepted';");
    Collection.AcceptanceIndicatorRule.SetText("Result := True;");
    const std::string AtLimit = "File not accepted: validation stopped at the critical exception limit of 2.";
    const std::string ByCancel =
        "File not accepted: the validation was cancelled before the end of the file.";
    enum TStop { None, Limit, CancelAtSecondRecord, CancelBeforeTheFirstLine };
    const std::string LogAtLimit =
        "INFOR:Validation stopped at the critical exception limit of 2, before the end of the file.\n";
    const std::string LogByCancel = "INFOR:Validation cancelled by the user before the end of the file.\n";
    struct TCase {
        const char* Name;
        bool Prescan;
        TStop Stop;
        std::string Message;
        int Found, Checked;
        std::string LogStop;
    };
    const TCase Cases[] = {
        {"whole file", true, None, "File accepted", 6, 6, ""},
        {"limit, own identification pass", true, Limit, AtLimit, 6, 4, LogAtLimit},
        {"limit, identified while validating", false, Limit, AtLimit, 3, 3, LogAtLimit},
        {"cancelled, own identification pass", true, CancelAtSecondRecord, ByCancel, 6, 2, LogByCancel},
        {"cancelled, identified while validating", false, CancelAtSecondRecord, ByCancel, 2, 2, LogByCancel},
        {"cancelled during the identification pass", true, CancelBeforeTheFirstLine, ByCancel, 0, 0,
         LogByCancel},
    };
    Recipes = {{"Item", "A", 0, 1, "", [](TTestRule& Rule) { Rule.Log().LogException("R01"); }}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Only the limit cases get a critical exception limit, of 2; 0 is used for the cases that
        // must not stop on the limit.
        PerformanceOptions().SetCriticalExceptionLimit(Case.Stop == Limit ? 2 : 0);
        int Increments = 0;
        // The second "@IncAction=" progress command cancels the run, which stops it at the second
        // record.
        OnCommand = [&](const std::string& Message) {
            if (Case.Stop == CancelAtSecondRecord && Message.rfind("@IncAction=", 0) == 0 &&
                ++Increments == 2)
                ProgressStatus.Cancel();
        };
        // Cancelling before the run starts stops it during the identification pass, before any
        // record is found or checked.
        ProgressStatus.Cancelled = Case.Stop == CancelBeforeTheFirstLine;
        TValidatedDataFileOwner File = Validate("val.txt", Case.Prescan);
        // Reset at once so the next case and later tests start without a cancellation.
        ProgressStatus.Cancelled = false;
        ASSERT_NE(File, nullptr);
        EXPECT_TRUE(File->Validated);
        EXPECT_EQ(File->AcceptanceMessage, Case.Message);
        EXPECT_EQ(File->Accepted, Case.Stop == None);
        EXPECT_EQ(File->StoppedEarly(), Case.Stop != None);
        EXPECT_EQ(File->CriticalLimitReached, Case.Stop == Limit);
        EXPECT_EQ(File->Cancelled,
                  Case.Stop == CancelAtSecondRecord || Case.Stop == CancelBeforeTheFirstLine);
        // What was checked is told apart from what was found, and the run's log entry says why it stopped.
        TAggregatedSummaryDataset& Whole = File->Summaries()->GetAggregatedSummary();
        // With the run's own identification pass, every record is found before validation stops,
        // so Found stays 6 while Checked is 4 or 2; when records are identified while validating,
        // both counts stop together.
        EXPECT_EQ(Whole.Records(), Case.Found);
        EXPECT_EQ(Whole.Checked(), Case.Checked);
        std::string Counts;
        TMemTable& Rows = Whole.Table();
        for (Rows.First(); !Rows.Eof(); Rows.Next())
            if (Rows.Fields(0).AsString().rfind("Records", 0) == 0)
                Counts += Rows.Fields(0).AsString() + "=" + Rows.Fields(1).AsString() + ";";
        // Equal counts share one "Records Found/Checked" row, and different counts get a row each.
        EXPECT_EQ(Counts, Case.Found == Case.Checked
                              ? "Records Found/Checked=" + std::to_string(Case.Found) + ";"
                              : "Records Found=" + std::to_string(Case.Found) +
                                    ";Records Checked=" + std::to_string(Case.Checked) + ";");
        const std::string Entry = ReadFile(Folder / "ProcessedLog.Txt");
        // Removing the log after reading it leaves each case only its own entry to check.
        fs::remove(Folder / "ProcessedLog.Txt");
        // The stop reason sits between the exception count and the entry's last empty line; a
        // whole run adds nothing there.
        EXPECT_NE(Entry.find(" exceptions found.\n" + Case.LogStop + "INFOR:\n"), std::string::npos) << Entry;
        // The results so far stay with the file.
        if (Case.Stop == Limit) {
            EXPECT_EQ(Findings(*File),
                      (std::vector<std::string>{"2 Item A R01", "3 Item A R01", "3 Item C Vdx2"}));
        }
    }
    OnCommand = nullptr;
}

// The parameter sets the collection's PrescanFile, so each test runs with and without the run's
// own identification pass.
class TScriptRunTest : public TValidatorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TScriptRunTest, ACachedScriptRuleSetReadsTheRecordsOfTheNextFile) {
    RegisterScriptRulesFactory(RulesCache());
    TRawDataCollectionValdrix Scripts(nullptr);
    Scripts.Load("VALS", cValidatorFixtures / "VALS");
    Scripts.PrescanFile = GetParam();
    const auto Run = [&](const std::string& Name, const std::string& Lines) {
        std::ofstream((Folder / Name).string(), std::ios::binary) << Lines;
        TProcessFile Process;
        Process.History = &History;
        Process.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
        return Findings(*Process.ProcessFile((Folder / Name).string(), Scripts));
    };
    EXPECT_TRUE(Run("first.txt", "H001\nI001aabb0102\n").empty());
    TRules* Cached = RulesCache().GetRules();
    EXPECT_EQ(Run("second.txt", "H001\nI001aabb0102\nI002zzbb0102\n"),
              std::vector<std::string>{"3 Item A N01"});
    EXPECT_EQ(RulesCache().GetRules(), Cached);
}

// Line lengths compare with the record type's layout, also while the identification pass drives the rules.
TEST_P(TScriptRunTest, LineSizeRulesSeeTheRecordTypesSpecifiedLength) {
    RegisterScriptRulesFactory(RulesCache());
    TRawDataCollectionValdrix Scripts(nullptr);
    Scripts.Load("VALS", cValidatorFixtures / "VALS");
    Scripts.PrescanFile = GetParam();
    std::ofstream((Folder / "sizes.txt").string(), std::ios::binary)
        << "H001\nI001aabb0102\nI002aabb01023\nI003aabb010\n";
    TProcessFile Process;
    Process.History = &History;
    Process.ProcessedLogFileName = (Folder / "ProcessedLog.Txt").string();
    EXPECT_EQ(Findings(*Process.ProcessFile((Folder / "sizes.txt").string(), Scripts)),
              (std::vector<std::string>{"3 Item  N02", "4 Item  N02"}));
}

// The instances are named for the value of PrescanFile: OwnPass for true, DrivenByValidator for
// false.
INSTANTIATE_TEST_SUITE_P(Prescan, TScriptRunTest, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "OwnPass" : "DrivenByValidator"; });
