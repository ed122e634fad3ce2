// The abstract log through which shared code (identification, format checks, packages) writes, and its
// global.
#pragma once

#include "common/unitCommonTypes.h"

#include <string>

class TLogAbstract {
public:
    TLogAbstract() = default;
    virtual ~TLogAbstract() = default;
    TLogAbstract(const TLogAbstract&) = delete;
    TLogAbstract& operator=(const TLogAbstract&) = delete;

    //! The log is open for writing.
    virtual bool Logging() const = 0;
    //! Opens the log files: appended to when Append, otherwise emptied.
    virtual void OpenLog(bool Append) = 0;
    //! Closes the log files.
    virtual void CloseLog() = 0;
    //! Starts a buffer of held-back lines.
    virtual void BeginBuffer() = 0;
    //! Drops the innermost buffer with the lines it still holds.
    virtual void EndBuffer() = 0;
    //! Writes one line with the common flags, followed by ExtraLines lines of the prefix alone.
    virtual void AddCommonLine(TLogLineFlags Flags, const std::string& Text, int ExtraLines) = 0;
    //! Whether the log file exists.
    virtual bool LogFileExists() const = 0;
    //! Shows the log file to the user.
    virtual void ViewLog() = 0;
};

//! The program's log as the shared code sees it; may be null.
extern TLogAbstract* AbstractLog;
