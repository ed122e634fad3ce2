/*
 * Tests how the processing logs are set up. SetUpProcessingLogs names the main log and two child
 * logs, for values and a value index, inside a given folder, and enables the main log only for
 * "Y". A logged run spreads its lines over the three files, and ShutDownProcessingLogs ends
 * logging and detaches the children. The file also checks how "@Name=Argument" progress commands
 * are parsed. Each log test works in its own TLogTestFolder, which removes the files afterwards.
 */
#include "foundation/unitStartup.h"

#include "test_log_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using Lines = std::vector<std::string>;

TEST(StartupLogs, NamesTheLogsInTheTemporaryFolder) {
    TLogTestFolder folder;
    // The folder must give the same file names with or without a trailing slash.
    for (const std::string& temp : {folder.Path().string(), folder.Path().string() + "/"}) {
        TLog log;
        SetUpProcessingLogs(temp, "Y", log);
        EXPECT_EQ(log.FileName(), folder.File("ProcessingLog.Txt")) << temp;
        ASSERT_NE(log.ValueLog(), nullptr);
        ASSERT_NE(log.ValueLogIndex(), nullptr);
        EXPECT_EQ(log.ValueLog()->FileName(), folder.File("ProcessedValueLog.Txt")) << temp;
        EXPECT_EQ(log.ValueLogIndex()->FileName(), folder.File("ProcessedValueLogIndex.Txt")) << temp;
        EXPECT_TRUE(log.ValueLog()->Enabled());
        EXPECT_TRUE(log.ValueLogIndex()->Enabled());
        // Setting up names and enables the files but does not open the main log.
        EXPECT_FALSE(log.Logging());
    }
}

TEST(StartupLogs, EnabledExactlyWhenEnableLogIsY) {
    TLogTestFolder folder;
    const std::pair<const char*, bool> cases[] = {
        {"Y", true}, {"N", false}, {"", false}, {"y", false}, {"Yes", false}};
    for (const auto& [value, enabled] : cases) {
        TLog log;
        // Starting from the opposite state shows that the call sets Enabled in both directions.
        log.SetEnabled(!enabled);
        SetUpProcessingLogs(folder.Path().string(), value, log);
        EXPECT_EQ(log.Enabled(), enabled) << '"' << value << '"';
    }
}

TEST(StartupLogs, ARunWritesAllThreeFilesAndShutDownDetachesTheChildren) {
    TLogTestFolder folder;
    TLog log;
    SetUpProcessingLogs(folder.Path().string(), "Y", log);
    log.OpenLog(false);
    log.AddLine({clfValueBookmark}, "L=1");
    log.AddLine({clfValueEntry}, "L=1");
    log.AddLine({clfFCall}, "IsValid(");
    log.AddLine({clfFResult}, ")=True");
    ShutDownProcessingLogs(log);

    EXPECT_FALSE(log.Logging());
    EXPECT_EQ(log.ValueLog(), nullptr);
    EXPECT_EQ(log.ValueLogIndex(), nullptr);
    // The result line is written joined to its call as "IsValid()=True", and the index file holds
    // the single line "L=1 @ 0".
    EXPECT_EQ(ReadLogLines(folder.File("ProcessingLog.Txt")),
              (Lines{"L=1", "FCALL: IsValid(", "FRSLT: IsValid()=True"}));
    EXPECT_EQ(ReadLogLines(folder.File("ProcessedValueLog.Txt")), (Lines{"L=1", "IsValid()=True"}));
    EXPECT_EQ(ReadLogLines(folder.File("ProcessedValueLogIndex.Txt")), (Lines{"L=1 @ 0"}));

    // Lines after shut-down reach the main log only; nothing dangles.
    log.OpenLog(true);
    // A line flagged for the children after shut-down must not throw, because the children are
    // gone.
    EXPECT_NO_THROW(log.AddLine({clfFResult, clfValueBookmark}, "late"));
    ShutDownProcessingLogs(log);
}

TEST(StartupLogs, SettingUpAgainKeepsWhatTheOldChildrenHeld) {
    TLogTestFolder first;
    TLogTestFolder second;
    TLog log;
    SetUpProcessingLogs(first.Path().string(), "Y", log);
    log.OpenLog(false);
    log.AddLine({clfValueEntry}, "v");
    // Setting up in a second folder replaces the children, while the first value log keeps the
    // line already written to it.
    SetUpProcessingLogs(second.Path().string(), "Y", log);
    EXPECT_EQ(ReadLogLines(first.File("ProcessedValueLog.Txt")), (Lines{"v"}));
    EXPECT_EQ(log.ValueLog()->FileName(), second.File("ProcessedValueLog.Txt"));
}

TEST(StartupLogs, ShutDownNeverRaises) {
    // Every write to /dev/full fails, so closing the log cannot flush. Shut-down must still end
    // logging without raising, and the test is skipped where the device cannot be written.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not available";
    TLog log;
    log.SetFileName("/dev/full");
    log.SetEnabled(true);
    log.OpenLog(false);
    log.AddLine({clfInfo}, "cannot be flushed");
    ShutDownProcessingLogs(log);
    EXPECT_FALSE(log.Logging());
}

TEST(StartupLogs, DefaultsToTheMainLog) {
    TLogTestFolder folder;
    // Without a log argument the call works on MainLog, and with "N" it still attaches the value
    // log child.
    SetUpProcessingLogs(folder.Path().string(), "N");
    EXPECT_EQ(MainLog->FileName(), folder.File("ProcessingLog.Txt"));
    EXPECT_NE(MainLog->ValueLog(), nullptr);
    EXPECT_FALSE(MainLog->Enabled());
    ShutDownProcessingLogs();
    EXPECT_EQ(MainLog->ValueLog(), nullptr);
    EXPECT_EQ(MainLog->ValueLogIndex(), nullptr);
    // Clears the file name so MainLog no longer points into the removed folder.
    MainLog->SetFileName("");
}

TEST(ProgressCommand, ParsesKindOneMessagesThatStartWithAt) {
    struct Case {
        int Kind;
        const char* Message;
        const char* Name;
        const char* Argument;
    };
    // Only the first "=" splits the name from the argument, so "/data/a=b.txt" keeps its own "=".
    // A message with no "=" gives an empty argument.
    const Case commands[] = {
        {1, "@NewTitle=Validating FD", "NewTitle", "Validating FD"},
        {1, "@IncAction=3", "IncAction", "3"},
        {1, "@ValidationFile=/data/a=b.txt", "ValidationFile", "/data/a=b.txt"},
        {1, "@DataCollection=", "DataCollection", ""},
        {1, "@Refresh", "Refresh", ""},
    };
    for (const Case& c : commands) {
        auto command = ParseProgressCommand(c.Kind, c.Message);
        ASSERT_TRUE(command.has_value()) << c.Message;
        EXPECT_EQ(command->Name, c.Name) << c.Message;
        EXPECT_EQ(command->Argument, c.Argument) << c.Message;
    }
    // Kinds other than 1, a message without a leading "@", an empty message and one with a space
    // before "@" are not commands.
    const std::pair<int, const char*> plain[] = {
        {0, "@NewTitle=x"}, {2, "@NewTitle=x"}, {3, "@NewTitle=x"}, {1, "NewTitle=x"}, {1, ""},
        {1, " @NewTitle=x"}};
    for (const auto& [kind, message] : plain)
        EXPECT_FALSE(ParseProgressCommand(kind, message).has_value()) << kind << " " << message;
}

TEST(ProgressCommand, NamesCompareIgnoringCase) {
    auto command = ParseProgressCommand(1, "@newTITLE=x");
    ASSERT_TRUE(command.has_value());
    // Is compares the whole name ignoring case, so a prefix, a longer name or one with the "@"
    // does not match.
    EXPECT_TRUE(command->Is("NewTitle"));
    EXPECT_TRUE(command->Is("NEWTITLE"));
    EXPECT_FALSE(command->Is("NewTitl"));
    EXPECT_FALSE(command->Is("NewTitles"));
    EXPECT_FALSE(command->Is("@NewTitle"));
}
