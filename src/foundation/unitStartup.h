// The headless part of the main window's start-up: the processing logs and the progress commands.
#pragma once

#include "foundation/unitLog.h"

#include <optional>
#include <string>

//! Names Log "ProcessingLog.Txt" in TempFolder, gives it enabled child logs "ProcessedValueLog.Txt" and
//! "ProcessedValueLogIndex.Txt" there, and enables it exactly when EnableLog is "Y". Opens no file.
void SetUpProcessingLogs(const std::string& TempFolder, const std::string& EnableLog, TLog& Log = *MainLog);

//! Closes Log and its child logs and frees the children; never raises (a failed close is dropped).
void ShutDownProcessingLogs(TLog& Log = *MainLog) noexcept;

//! A command passed through the progress channel as a kind-1 message "@Name=Argument".
struct TProgressCommand {
    std::string Name;     //!< the text between "@" and the first "="
    std::string Argument; //!< the text after the first "=" (empty when there is none)

    //! Whether the command is called CommandName, ignoring case ("NewTitle" matches "@newtitle=...").
    bool Is(const std::string& CommandName) const;
};

//! The progress kind whose messages may carry commands.
constexpr int kProgressKindUpdate = 1;

//! The command carried by a progress message: kind 1 and a message beginning with "@"; none otherwise.
std::optional<TProgressCommand> ParseProgressCommand(int Kind, const std::string& Message);
