/*
 * Tests of TLog: a main log that owns a value log and a value-log index, covering line prefixes
 * and section indentation, buffering and commits, bookmark positions, opening modes, failures and
 * the viewer hook. LogTest opens all three logs on files of a scratch folder. Its readers close
 * the whole log before reading, so pending text reaches the files and nothing more is written
 * until OpenLog is called again. The line cases run table-driven, each on a fresh fixture,
 * checking the exact lines of the main and value logs and the number of open sections.
 */
#include "foundation/unitLog.h"

#include "test_log_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

using Lines = std::vector<std::string>;

namespace {

//! A main log with both child logs, all enabled and open on files of a scratch folder.
class LogTest : public ::testing::Test {
protected:
    // Names and enabled flags are set before OpenLog. The children pass to the parent as
    // unique_ptr, so the parent owns them, and opening the parent opens their files as well,
    // emptied because append is false.
    void SetUp() override {
        log.SetFileName(folder.File("main.txt"));
        log.SetEnabled(true);
        auto values = std::make_unique<TLog>();
        values->SetFileName(folder.File("values.txt"));
        values->SetEnabled(true);
        auto index = std::make_unique<TLog>();
        index->SetFileName(folder.File("index.txt"));
        index->SetEnabled(true);
        log.SetValueLog(std::move(values));
        log.SetValueLogIndex(std::move(index));
        log.OpenLog(false);
    }

    // Closing first makes sure text still held for writing is in the file before it is read.
    Lines Main() {
        log.CloseLog();
        return ReadLogLines(folder.File("main.txt"));
    }
    Lines Values() {
        log.CloseLog();
        return ReadLogLines(folder.File("values.txt"));
    }
    Lines Index() {
        log.CloseLog();
        return ReadLogLines(folder.File("index.txt"));
    }

    TLogTestFolder folder;
    TLog log;
};

// One AddLine call; ExtraLines is how many further lines repeat the prefix, so 2 extra after
// "ERROR:E" gives two lines of "ERROR:".
struct LogStep {
    TValdrixLogLineFlags Flags;
    std::string Text;
    int ExtraLines = 0;
};

// SectionsAfter is the expected SectionCount once the steps have run. In the nested case, PCALL
// opens a section and FCALL is indented one extra space; the result line prints the call text F
// plus "=1" and writes F=1 to the value log; PCOMP closes back to 0 and prints "P done".
struct LineCase {
    const char* Name;
    std::vector<LogStep> Steps;
    Lines MainLines;
    Lines ValueLines;
    int SectionsAfter;
};

// Each case: a few lines on a fresh log, then the exact lines of the main and value logs.
const std::vector<LineCase> kLineCases = {
    {"InfoPrefix", {{{clfInfo}, "A"}}, {"INFOR:A"}, {}, 0},
    {"NoPrefixFlagIsInfo", {{{}, "A"}}, {"INFOR:A"}, {}, 0},
    {"CompAndDebugHaveNoPrefixOfTheirOwn",
     {{{clfComp}, "A"}, {{clfDebug, clfError}, "B"}},
     {"INFOR:A", "ERROR:B"},
     {},
     0},
    {"FunctionCallAndResult", {{{clfFCall}, "T"}, {{clfFResult}, "R"}}, {"FCALL: T", "FRSLT: TR"}, {"TR"}, 0},
    {"NestedCallsIndentByDepth",
     {{{clfPCall}, "P"},
      {{clfFCall}, "F"},
      {{clfInfo}, "i"},
      {{clfFResult}, "=1"},
      {{clfPCompleted}, " done"}},
     {"PCALL: P", "FCALL:  F", "INFOR:  i", "FRSLT:  F=1", "PCOMP: P done"},
     {"F=1"},
     0},
    {"InfoIsIndentedOtherLinesAreNot",
     {{{clfPCall}, "P"}, {{clfInfo}, "i"}, {{clfError}, "e"}, {{}, "n"}},
     {"PCALL: P", "INFOR: i", "ERROR:e", "INFOR:n"},
     {},
     1},
    {"CallAndCompletionInOneLine",
     {{{clfPCall}, "P"}, {{clfPCall, clfPCompleted}, "X"}, {{clfFCall, clfFResult}, "Y"}},
     {"PCALL: P", "PCALL:  X", "FCALL:  Y"},
     {"Y"},
     1},
    {"FunctionCallWinsOverProcedureCall", {{{clfPCall, clfFCall}, "X"}}, {"FCALL: X"}, {}, 1},
    {"InfoWinsOverError", {{{clfPCall}, "P"}, {{clfError, clfInfo}, "X"}}, {"PCALL: P", "INFOR: X"}, {}, 1},
    {"CompletionWithoutSection",
     {{{clfPCompleted}, "C"}, {{clfFResult}, "R"}},
     {"PCOMP:C", "FRSLT:R"},
     {"R"},
     0},
    {"ValueEntryHasEmptyPrefix", {{{clfValueEntry}, "v"}}, {"v"}, {"v"}, 0},
    {"DontWriteStillReachesValueLog", {{{clfValueEntry, clfDontWrite}, "v"}}, {}, {"v"}, 0},
    {"DontWriteStillOpensSection", {{{clfPCall, clfDontWrite}, "P"}, {{clfInfo}, "i"}}, {"INFOR: i"}, {}, 1},
    {"ExtraLinesRepeatThePrefix", {{{clfError}, "E", 2}}, {"ERROR:E", "ERROR:", "ERROR:"}, {}, 0},
    {"ExtraLinesFollowTheValue",
     {{{clfFCall}, "f"}, {{clfFResult}, "r", 1}},
     {"FCALL: f", "FRSLT: fr", "FRSLT:"},
     {"fr", ""},
     0},
    {"BookmarkIsNotWritten", {{{clfValueBookmark}, "L=1"}}, {}, {}, 0},
};

// Gives gtest the case Name to print in failure messages instead of a dump of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.Name;
}

// The parameter mixin gives each LineCase its own fixture, so every case starts on freshly emptied
// files.
class LogLineTest : public LogTest, public ::testing::WithParamInterface<LineCase> {};

} // namespace

TEST_P(LogLineTest, WritesExpectedLines) {
    const LineCase& c = GetParam();
    for (const LogStep& step : c.Steps)
        log.AddLine(step.Flags, step.Text, step.ExtraLines);
    EXPECT_EQ(log.SectionCount(), c.SectionsAfter);
    EXPECT_EQ(Main(), c.MainLines);
    EXPECT_EQ(Values(), c.ValueLines);
}

// Each Name becomes a test name, so Names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LogLineTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.Name; });

// 1 << 11 is 2048 patterns. FromBits builds both flag sets from the same bits, so the test holds
// only if the eleven common flags take the first eleven positions of the full set in the same
// order. The other log has no children, and the count check rules out two empty files comparing
// equal.
TEST_F(LogTest, CommonLineWritesWhatTheSameOrderFlagsWrite) {
    // Every combination of the eleven common flags, once through each operation, on two logs.
    TLog other;
    other.SetFileName(folder.File("other.txt"));
    other.SetEnabled(true);
    other.OpenLog(false);
    for (std::uint64_t bits = 0; bits < (1u << 11); ++bits) {
        TLogLineFlags common = TLogLineFlags::FromBits(bits);
        TValdrixLogLineFlags full = TValdrixLogLineFlags::FromBits(bits);
        log.AddCommonLine(common, "T" + std::to_string(bits), 1);
        other.AddLine(full, "T" + std::to_string(bits), 1);
    }
    other.CloseLog();
    Lines expected = ReadLogLines(folder.File("other.txt"));
    EXPECT_GT(expected.size(), 2000u);
    EXPECT_EQ(Main(), expected);
}

// EndBuffer without a commit drops the held lines from both the main and the value log. A commit
// line writes the held lines and then itself, and lines after it in the same buffer are written
// too.
TEST_F(LogTest, BufferedLinesAreDroppedUnlessCommitted) {
    log.AddLine({clfInfo}, "before");
    log.BeginBuffer();
    log.AddLine({clfInfo}, "dropped");
    log.AddLine({clfValueEntry}, "dropped value");
    log.EndBuffer();
    log.BeginBuffer();
    log.AddLine({clfInfo}, "kept");
    log.AddLine({clfValueEntry}, "kept value");
    log.AddLine({clfError, clfCommitBuffer}, "finding");
    log.AddLine({clfInfo}, "after commit");
    log.EndBuffer();
    log.AddLine({clfInfo}, "outside");
    EXPECT_EQ(Main(), (Lines{"INFOR:before", "INFOR:kept", "kept value", "ERROR:finding",
                             "INFOR:after commit", "INFOR:outside"}));
    EXPECT_EQ(Values(), (Lines{"kept value"}));
}

// A commit in the inner buffer also commits the outer one, writing the outer held lines first. The
// commit line's empty text adds no line, and the two EndBuffer calls bring BufferCount back to 0.
TEST_F(LogTest, CommitWritesNestedBuffersOutermostFirst) {
    log.BeginBuffer();
    log.AddLine({clfInfo}, "outer");
    log.BeginBuffer();
    log.AddLine({clfInfo}, "inner");
    log.AddLine({clfCommitBuffer}, "");
    log.EndBuffer();
    log.AddLine({clfInfo}, "outer again");
    log.EndBuffer();
    EXPECT_EQ(log.BufferCount(), 0);
    // The empty commit line wrote nothing of its own; both buffers were committed.
    EXPECT_EQ(Main(), (Lines{"INFOR:outer", "INFOR:inner", "INFOR:outer again"}));
}

// The line flagged to ignore buffering, with its extra line, is written at once, while the held
// line is dropped when the buffer ends.
TEST_F(LogTest, IgnoreBufferingWritesStraightAway) {
    log.BeginBuffer();
    log.AddLine({clfInfo}, "held");
    log.AddLine({clfInfo, clfIgnoreBuffering}, "straight", 1);
    log.EndBuffer();
    log.EndBuffer();
    EXPECT_EQ(Main(), (Lines{"INFOR:straight", "INFOR:"}));
}

// Offsets traced from the value file: "L=1\n" is 4 bytes, "F=SEX\n" 6 and "2\n" 2, so L=2 is
// indexed at 12, where its value entry begins. Each index line is parsed back, and the bookmark
// text must appear at its position. The call and result lines join into "Lookup()=True".
TEST_F(LogTest, IndexPointsAtTheValuesOfEachBookmark) {
    log.AddLine({clfValueBookmark}, "L=1");
    log.AddLine({clfValueEntry}, "L=1");
    log.AddLine({clfValueEntry}, "F=SEX");
    log.AddLine({clfValueEntry}, "2");
    log.AddLine({clfValueBookmark}, "L=2");
    log.AddLine({clfValueEntry}, "L=2");
    log.AddLine({clfFCall}, "Lookup(");
    log.AddLine({clfFResult}, ")=True");

    EXPECT_EQ(Index(), (Lines{"L=1 @ 0", "L=2 @ 12"}));
    const std::string values = ReadLogFile(folder.File("values.txt"));
    EXPECT_EQ(values, "L=1\nF=SEX\n2\nL=2\nLookup()=True\n");
    for (const std::string& line : Index()) {
        auto entry = ParseValueLogIndexLine(line);
        ASSERT_TRUE(entry.has_value()) << line;
        EXPECT_EQ(values.compare(static_cast<std::size_t>(entry->Position), entry->Bookmark.size(),
                                 entry->Bookmark),
                  0)
            << line;
    }
}

// 5 << 30 is 5368709120. ftruncate makes the file that large without writing data, and appending
// starts Position at that size; "L=9\n" is 4 bytes, so the next bookmark sits at 5368709124.
TEST_F(LogTest, BookmarkPositionBeyondFourGigabytes) {
    // A sparse value log of 5 GiB appended to: positions must not wrap at 32 bits.
    log.CloseLog();
    const std::int64_t size = std::int64_t{5} << 30;
    {
        int fd = ::open(folder.File("values.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    log.OpenLog(true);
    EXPECT_EQ(log.ValueLog()->Position(), size);
    log.AddLine({clfValueBookmark}, "L=9");
    log.AddLine({clfValueEntry}, "L=9");
    log.AddLine({clfValueBookmark}, "L=10");
    EXPECT_EQ(Index(), (Lines{"L=9 @ 5368709120", "L=10 @ 5368709124"}));
}

// Appending keeps the first run's line; reopening with append false empties the file.
TEST_F(LogTest, OpenLogAppendsOrEmpties) {
    log.AddLine({clfInfo}, "first run");
    log.CloseLog();
    log.OpenLog(true);
    log.AddLine({clfInfo}, "second run");
    EXPECT_EQ(Main(), (Lines{"INFOR:first run", "INFOR:second run"}));
    log.OpenLog(false);
    log.AddLine({clfInfo}, "third run");
    EXPECT_EQ(Main(), (Lines{"INFOR:third run"}));
}

// Three cases: a line before OpenLog creates no file even with the commit flag, and OpenLog while
// disabled opens nothing. Disabling an open log silences lines but Logging stays true. The last
// line carries the bookmark flag, which the line cases show never reaches the main log, so only
// "INFOR:on" is written.
TEST(LogSilence, NotOpenOrNotEnabledWritesNothing) {
    TLogTestFolder folder;
    TLog log;
    log.SetFileName(folder.File("never.txt"));
    log.SetEnabled(true);
    log.AddLine({clfError, clfCommitBuffer}, "not open");
    EXPECT_FALSE(log.LogFileExists());

    log.SetEnabled(false);
    log.OpenLog(false);
    EXPECT_FALSE(log.Logging());
    EXPECT_FALSE(log.LogFileExists());

    log.SetEnabled(true);
    log.OpenLog(false);
    log.AddLine({clfInfo}, "on");
    log.SetEnabled(false);
    log.AddLine({clfInfo}, "off");
    EXPECT_TRUE(log.Logging());
    log.SetEnabled(true);
    log.AddLine({clfFResult, clfValueBookmark}, "on again");
    log.CloseLog();
    EXPECT_EQ(ReadLogLines(folder.File("never.txt")), (Lines{"INFOR:on"}));
}

// The disabled child is never opened. The value entry still reaches the main log as "v", and no
// child file is created.
TEST(LogSilence, ChildLogNotOpenIgnoresLines) {
    TLogTestFolder folder;
    TLog log;
    log.SetFileName(folder.File("main.txt"));
    log.SetEnabled(true);
    auto values = std::make_unique<TLog>();
    values->SetFileName(folder.File("values.txt"));
    log.SetValueLog(std::move(values)); // disabled: never opened
    log.OpenLog(false);
    log.AddLine({clfValueEntry}, "v");
    log.CloseLog();
    EXPECT_EQ(ReadLogLines(folder.File("main.txt")), (Lines{"v"}));
    EXPECT_FALSE(log.ValueLog()->LogFileExists());
}

// The parent folder does not exist; the raised message must name the path, and the log must stay
// closed.
TEST(LogErrors, FileThatCannotBeCreatedRaises) {
    TLogTestFolder folder;
    TLog log;
    log.SetFileName(folder.File("missing/log.txt"));
    log.SetEnabled(true);
    try {
        log.OpenLog(false);
        FAIL() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("missing/log.txt"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(log.Logging());
}

// The log's name is a symbolic link to another file. Opening in either mode must raise, and the
// link's target must keep its content.
TEST(LogErrors, ALinkInTheLogsPlaceIsNotWrittenThrough) {
    TLogTestFolder folder;
    {
        std::ofstream other(folder.File("other.txt"));
        other << "other\n";
    }
    std::filesystem::create_symlink(folder.File("other.txt"), folder.File("log.txt"));
    TLog log;
    log.SetFileName(folder.File("log.txt"));
    log.SetEnabled(true);
    for (const bool append : {false, true})
        EXPECT_THROW(log.OpenLog(append), EInOutError) << append;
    EXPECT_FALSE(log.Logging());
    EXPECT_EQ(ReadLogFile(folder.File("other.txt")), "other\n");
}

// Writes to /dev/full fail with no space left. 1000 lines of 4096 bytes cannot all stay held in
// memory, so a write fails. After the first failure logging stops and later lines are ignored
// without raising. A short line stays held until CloseLog, where its failure surfaces.
TEST(LogErrors, FullDiskRaisesOnceAndStopsWriting) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not available";
    TLog log;
    log.SetFileName("/dev/full");
    log.SetEnabled(true);
    log.OpenLog(false);
    const std::string text(4096, 'x');
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i)
                log.AddLine({clfInfo}, text);
        },
        EInOutError);
    EXPECT_FALSE(log.Logging());
    EXPECT_NO_THROW(log.AddLine({clfInfo}, text));

    log.OpenLog(false);
    log.AddLine({clfInfo}, "held in the write buffer");
    EXPECT_THROW(log.CloseLog(), EInOutError);
    EXPECT_FALSE(log.Logging());
}

// The parent goes out of scope without CloseLog; its destruction must close the child, or "v"
// would not be in the file.
TEST(LogLifetime, DestroyingTheParentClosesItsChildren) {
    TLogTestFolder folder;
    {
        TLog log;
        log.SetFileName(folder.File("main.txt"));
        log.SetEnabled(true);
        auto values = std::make_unique<TLog>();
        values->SetFileName(folder.File("values.txt"));
        values->SetEnabled(true);
        log.SetValueLog(std::move(values));
        log.OpenLog(false);
        log.AddLine({clfValueEntry}, "v");
    }
    EXPECT_EQ(ReadLogLines(folder.File("values.txt")), (Lines{"v"}));
}

// The viewer is a static hook shared by all logs. With no file yet, ViewLog does not call it; with
// an open log it closes the log first, so the viewer reads complete text. The hook is reset before
// the last ViewLog, which must still close the log without raising.
TEST(LogView, ViewerGetsTheClosedExistingFile) {
    TLogTestFolder folder;
    std::vector<std::string> shown;
    TLog::SetViewer([&shown](const std::string& name) { shown.push_back(ReadLogFile(name)); });
    TLog log;
    log.SetFileName(folder.File("view.txt"));
    log.ViewLog();
    EXPECT_TRUE(shown.empty());

    log.SetEnabled(true);
    log.OpenLog(false);
    log.AddLine({clfInfo}, "seen");
    log.ViewLog();
    TLog::SetViewer(nullptr);
    EXPECT_FALSE(log.Logging());
    EXPECT_EQ(shown, (Lines{"INFOR:seen\n"}));

    log.OpenLog(true);
    EXPECT_NO_THROW(log.ViewLog());
    EXPECT_FALSE(log.Logging());
}

// AbstractLog and MainLog are globals that must point at the same log, untouched before any test
// opens it.
TEST(MainLogGlobal, IsTheAbstractLogAndStartsClosedAndDisabled) {
    EXPECT_EQ(AbstractLog, MainLog);
    EXPECT_FALSE(MainLog->Logging());
    EXPECT_FALSE(MainLog->Enabled());
    EXPECT_TRUE(MainLog->Information().Empty());
}

// 1 << 40 needs more than 32 bits; the round trip must keep the full value.
TEST(ValueLogIndexLine, FormatsAndParsesBack) {
    const std::int64_t big = std::int64_t{1} << 40;
    auto entry = ParseValueLogIndexLine(FormatValueLogIndexLine("L=12", big));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Bookmark, "L=12");
    EXPECT_EQ(entry->Position, big);
}

// The split is at the last "@", so "a@b @ 7" keeps "a@b". Spaces around both parts and a trailing
// carriage return are trimmed, and the bookmark may be empty. The position must be unsigned
// decimal digits within int64, so signs, trailing text and a 20-digit value are rejected.
TEST(ValueLogIndexLine, ParsesAtTheLastAtSign) {
    struct Case {
        const char* Line;
        const char* Bookmark;
        std::int64_t Position;
    };
    const Case cases[] = {
        {"L=12 @ 345", "L=12", 345},
        {"L12@345", "L12", 345},
        {"a@b @ 7", "a@b", 7},
        {"  X @ 9999999999 \r", "X", 9999999999},
        {"@0", "", 0},
    };
    for (const Case& c : cases) {
        auto entry = ParseValueLogIndexLine(c.Line);
        ASSERT_TRUE(entry.has_value()) << c.Line;
        EXPECT_EQ(entry->Bookmark, c.Bookmark) << c.Line;
        EXPECT_EQ(entry->Position, c.Position) << c.Line;
    }
    for (const char* bad :
         {"", "no position", "X @ ", "X @ 12a", "X @ -1", "X @ +1", "X @ 1 2", "X @ 99999999999999999999"})
        EXPECT_FALSE(ParseValueLogIndexLine(bad).has_value()) << bad;
}
