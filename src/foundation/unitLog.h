// The program's processing log: prefixed, indented lines, held-back buffers, and child logs for values and
// bookmarks.
#pragma once

#include "common/Exceptions.h"
#include "common/unitLogAbstractValdrix.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

//! Opens a log file with the user's viewer; installed by the window.
using TLogViewer = std::function<void(const std::string& FileName)>;

class TLog : public TLogAbstractValdrix {
public:
    //! A closed, disabled log with no file name, no buffers, no sections and no child logs.
    constexpr TLog() = default;
    //! Closes the file (errors on closing are dropped) and frees the child logs it owns.
    ~TLog() override;

    //! The file is open.
    bool Logging() const override { return open_; }
    //! The flag Logging answers, for readers that test it without a call.
    const bool* OpenFlag() const noexcept override { return &open_; }
    //! Opens this log's file, then the child logs' files.
    void OpenLog(bool Append) override;
    //! Closes this log's file and the child logs' files.
    void CloseLog() override;
    //! Pushes an empty, uncommitted buffer here and in the child logs.
    void BeginBuffer() override;
    //! Drops the innermost buffer with the lines it still holds, here and in the child logs.
    void EndBuffer() override;
    //! AddLine with each common flag turned into the program's flag of the same order.
    void AddCommonLine(TLogLineFlags Flags, const std::string& Text, int ExtraLines) override;
    //! Whether a file named FileName exists.
    bool LogFileExists() const override;
    //! Closes the file and, when it exists, shows it with the installed viewer.
    void ViewLog() override;
    //! Writes one line (and ExtraLines lines of its prefix alone) while the log is open and enabled.
    void AddLine(TValdrixLogLineFlags Flags, const std::string& Text, int ExtraLines = 0) override;

    //! Closes the file if open; when enabled, opens it for appending (Append and the file exists) or empty.
    void OpenFile(bool Append);
    //! Closes the file when open; raises EInOutError when held output cannot be written.
    void CloseFile();

    //! The name of the file used at the next open.
    const std::string& FileName() const { return fileName_; }
    //! Sets the file name; neither opens nor closes the file.
    void SetFileName(const std::string& Name) { fileName_ = Name; }
    //! Lines are written only while enabled.
    bool Enabled() const { return enabled_; }
    //! Switches writing on or off; neither opens nor closes the file.
    void SetEnabled(bool Value) { enabled_ = Value; }
    //! How much the users of this log should write.
    TLogInformationSet Information() const { return information_; }
    //! Sets how much the users of this log should write.
    void SetInformation(TLogInformationSet Value) { information_ = Value; }

    //! The child log that receives values and function results, or null.
    TLog* ValueLog() const { return valueLog_.get(); }
    //! Makes Log the value log; this log owns it (the previous one is freed; null detaches).
    void SetValueLog(std::unique_ptr<TLog> Log) { valueLog_ = std::move(Log); }
    //! The child log that receives bookmarks into the value log, or null.
    TLog* ValueLogIndex() const { return valueLogIndex_.get(); }
    //! Makes Log the value-log index; this log owns it (the previous one is freed; null detaches).
    void SetValueLogIndex(std::unique_ptr<TLog> Log) { valueLogIndex_ = std::move(Log); }

    //! Bytes in the file: its size when opened for appending plus every byte written since.
    std::int64_t Position() const { return position_; }
    //! The number of open buffers.
    int BufferCount() const { return static_cast<int>(buffers_.size()); }
    //! The number of open call sections (the indentation).
    int SectionCount() const { return static_cast<int>(sections_.size()); }

    //! Installs the viewer that ViewLog uses (none: ViewLog only closes the file).
    static void SetViewer(TLogViewer Viewer);

private:
    struct TBuffer {
        std::vector<std::string> Lines; //!< lines held back
        bool Committed = false;         //!< the buffer has been written out; later lines go to the file
    };

    void WriteLine(const std::string& Line, bool IgnoreBuffering);
    void WriteToFile(const std::string& Line);
    void CommitBuffers();
    [[noreturn]] void RaiseWriteError(int Error);

    std::FILE* file_ = nullptr;           //!< the open file
    bool open_ = false;                   //!< the file is open
    bool enabled_ = false;                //!< lines are written
    std::string fileName_;                //!< file used at the next open
    TLogInformationSet information_;      //!< how much users write
    std::vector<TBuffer> buffers_;        //!< stack of held-back lines, innermost last
    std::vector<std::string> sections_;   //!< texts of the open call sections, innermost last
    std::unique_ptr<TLog> valueLog_;      //!< owned child for values
    std::unique_ptr<TLog> valueLogIndex_; //!< owned child for bookmarks
    std::int64_t position_ = 0;           //!< bytes in the file
    std::unique_ptr<char[]> ioBuffer_;    //!< the file's write buffer
};

//! The program's one processing log, alive for the whole run; also stored in AbstractLog.
extern TLog* const MainLog;

//! One line of the value-log index: a bookmark and the byte position of its values in the value log.
struct TValueLogIndexEntry {
    std::string Bookmark;      //!< the bookmark text, trimmed
    std::int64_t Position = 0; //!< byte offset in the value log
};

//! The index line for Bookmark at Position: the bookmark, " @ " and the position in decimal.
std::string FormatValueLogIndexLine(const std::string& Bookmark, std::int64_t Position);
//! Splits an index line at its last "@" into the trimmed bookmark and position; none when malformed.
std::optional<TValueLogIndexEntry> ParseValueLogIndexLine(const std::string& Line);
