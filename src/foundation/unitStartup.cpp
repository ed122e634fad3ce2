/*
 * Points the main log and its two child logs at fixed file names in a temporary folder, tears them
 * down again, and splits progress messages of the form "@Name=Argument" into commands. Set-up
 * shuts the previous logs down first, so it can be repeated.
 */
#include "foundation/unitStartup.h"

#include <filesystem>
#include <memory>

namespace {

// The returned log is handed to its parent through SetValueLog or SetValueLogIndex, which then
// owns it.
std::unique_ptr<TLog> MakeChildLog(const std::filesystem::path& FileName) {
    auto log = std::make_unique<TLog>();
    log->SetFileName(FileName.string());
    log->SetEnabled(true);
    return log;
}

// Only A-Z are folded; bytes from 0x80 up pass unchanged, so the comparison does not depend on the
// locale.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

void SetUpProcessingLogs(const std::string& TempFolder, const std::string& EnableLog, TLog& Log) {
    const std::filesystem::path folder(TempFolder);
    // A second set-up must not leave files of the children it replaces open or unwritten.
    ShutDownProcessingLogs(Log);
    Log.SetFileName((folder / "ProcessingLog.Txt").string());
    Log.SetValueLog(MakeChildLog(folder / "ProcessedValueLog.Txt"));
    Log.SetValueLogIndex(MakeChildLog(folder / "ProcessedValueLogIndex.Txt"));
    // Only the exact text "Y" enables the log; "y", "Yes" or an empty string leave it disabled.
    Log.SetEnabled(EnableLog == "Y");
}

void ShutDownProcessingLogs(TLog& Log) noexcept {
    try {
        Log.CloseLog();
    } catch (const Exception&) {
        // The program is closing its logs for good; output that cannot be written now is lost either way.
    }
    Log.SetValueLog(nullptr);
    Log.SetValueLogIndex(nullptr);
}

bool TProgressCommand::Is(const std::string& CommandName) const {
    if (CommandName.size() != Name.size())
        return false;
    for (std::size_t i = 0; i < Name.size(); ++i)
        if (LowerAscii(Name[i]) != LowerAscii(CommandName[i]))
            return false;
    return true;
}

std::optional<TProgressCommand> ParseProgressCommand(int Kind, const std::string& Message) {
    if (Kind != kProgressKindUpdate || Message.empty() || Message[0] != '@')
        return std::nullopt;
    TProgressCommand command;
    // The search starts after the '@', so "@NewTitle=A=B" gives Name "NewTitle" and Argument
    // "A=B", and "@=x" gives an empty Name.
    std::size_t equals = Message.find('=', 1);
    if (equals == std::string::npos) {
        command.Name = Message.substr(1);
    } else {
        command.Name = Message.substr(1, equals - 1);
        command.Argument = Message.substr(equals + 1);
    }
    return command;
}
