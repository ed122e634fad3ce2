/*
 * Writes the program's processing log. Each line gets a prefix chosen from its flags and is
 * indented by the open call sections. It then goes either straight to a fully buffered file or
 * into the innermost held-back buffer, until a commit writes every buffer out. A TLog may own two
 * child logs: values and function results are forwarded to the value log, and bookmarks go to the
 * index log together with the value log's byte position, in the form FormatValueLogIndexLine makes
 * and ParseValueLogIndexLine reads back. Opening, closing and buffer calls are passed on to the
 * children, so their buffer stacks stay as deep as the parent's.
 */
#include "foundation/unitLog.h"

#include "common/unitTextUtils.h"
#include "foundation/unitFilesAndFolders.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the stdio buffer OpenFile installs; with full buffering, lines reach the file when the
// buffer fills or the file is closed.
constexpr std::size_t kFileBufferSize = 256 * 1024;

//! Line prefixes by flag order.
constexpr std::array<const char*, 13> kLinePrefixes = {
    "INFOR:", "ERROR:", "PCALL:", "PCOMP:", "FCALL:", "FRSLT:", "", "", "", "", "", "", ""};

//! The flags that choose a prefix, in the order in which they are tried.
constexpr std::array<TValdrixLogLineFlag, 7> kPrefixOrder = {
    clfInfo, clfError, clfFCall, clfPCall, clfPCompleted, clfFResult, clfValueEntry};

// One viewer shared by every TLog; a function-local static is built on first use, so SetViewer
// works no matter when it is first called.
TLogViewer& Viewer() {
    static TLogViewer viewer;
    return viewer;
}

// Returns the prefix of the first flag in kPrefixOrder that Flags contains, indexing kLinePrefixes
// by that flag's value; a line with both clfPCall and clfFCall gets the prefix of clfFCall, which
// is tried first. With none of those flags set, the prefix of clfInfo is used.
const char* LinePrefix(TValdrixLogLineFlags Flags) {
    for (TValdrixLogLineFlag flag : kPrefixOrder)
        if (Flags.Contains(flag))
            return kLinePrefixes[flag];
    return kLinePrefixes[clfInfo];
}

// Trims trim characters from both ends of the range [Begin, End) of Text; an empty or all-blank
// range gives an empty string.
std::string Trimmed(const std::string& Text, std::size_t Begin, std::size_t End) {
    while (Begin < End && IsTrimChar(Text[Begin]))
        ++Begin;
    while (End > Begin && IsTrimChar(Text[End - 1]))
        --End;
    return Text.substr(Begin, End - Begin);
}

// Built before start-up code of any other unit runs, so that it may already use it: at compile time with g++;
// clang's standard library cannot make its strings at compile time, so there it is built first at start-up.
#if defined(__clang__)
TLog MainLogInstance __attribute__((init_priority(101)));
#else
constinit TLog MainLogInstance;
#endif

} // namespace

TLog* const MainLog = &MainLogInstance;

namespace {
// Stores MainLog in AbstractLog during this unit's dynamic initialisation; with either compiler,
// the object it points to is already built by then.
[[maybe_unused]] const bool MainLogPublished = [] {
    AbstractLog = MainLog;
    return true;
}();
} // namespace

// AbstractLog is cleared only when it still names this log, so a log installed there later is left
// alone; the result of fclose is ignored, so output that cannot be flushed is lost without an
// error.
TLog::~TLog() {
    if (AbstractLog == this)
        AbstractLog = nullptr;
    if (file_ != nullptr)
        std::fclose(file_);
}

// Replaces the viewer of all logs; an empty function makes ViewLog only close the file.
void TLog::SetViewer(TLogViewer NewViewer) {
    Viewer() = std::move(NewViewer);
}

void TLog::OpenFile(bool Append) {
    // The old file is closed first, and its write errors are raised before anything is opened; a
    // disabled log stays closed.
    CloseFile();
    if (!enabled_)
        return;
    // Append keeps the old content and writes at its end; otherwise the file is cut to zero
    // length.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (Append ? O_APPEND : O_TRUNC);
    // Logs carry values of the data files: readable by the user only, and never written through a link.
    int fd = FilesAndFolderUtils::OpenLogFile(fileName_, flags, S_IRUSR | S_IWUSR);
    struct stat info {};
    std::int64_t size = 0;
    // Only an appended file starts at its current size; if fstat fails, the position starts at 0.
    if (Append && ::fstat(fd, &info) == 0)
        size = static_cast<std::int64_t>(info.st_size);
    std::FILE* file = ::fdopen(fd, Append ? "a" : "w");
    // errno is saved before close, which may change it, and the descriptor is closed so that it is
    // not left open.
    if (file == nullptr) {
        int error = errno;
        ::close(fd);
        throw EInOutError("Cannot create log file \"" + fileName_ + "\": " + std::strerror(error));
    }
    // Allocated once per log and reused on every reopen; the FILE that used it was closed at the
    // start of this call.
    if (!ioBuffer_)
        ioBuffer_ = std::make_unique_for_overwrite<char[]>(kFileBufferSize); // no page is used until written
    // setvbuf must come before any output on the stream, which is why it follows fdopen directly.
    std::setvbuf(file, ioBuffer_.get(), _IOFBF, kFileBufferSize);
    file_ = file;
    open_ = true;
    position_ = size;
}

// file_ and open_ are cleared before fclose, so a failing close still leaves the log closed and a
// second call does nothing; fclose writes out the held stdio buffer, and its failure becomes
// EInOutError.
void TLog::CloseFile() {
    if (file_ == nullptr)
        return;
    std::FILE* file = file_;
    file_ = nullptr;
    open_ = false;
    if (std::fclose(file) != 0) {
        int error = errno;
        throw EInOutError("Cannot write log file \"" + fileName_ + "\": " + std::strerror(error));
    }
}

void TLog::OpenLog(bool Append) {
    // Children are opened after this log; if opening this log throws, the children stay as they
    // were.
    OpenFile(Append);
    if (valueLog_)
        valueLog_->OpenLog(Append);
    if (valueLogIndex_)
        valueLogIndex_->OpenLog(Append);
}

void TLog::CloseLog() {
    // Every file is closed even when one of them fails; the first failure is raised afterwards.
    std::optional<EInOutError> failure;
    // Only EInOutError is caught; a child's CloseLog also closes that child's own children.
    auto close = [&failure](TLog& Log) {
        try {
            Log.CloseLog();
        } catch (const EInOutError& e) {
            if (!failure)
                failure = e;
        }
    };
    try {
        CloseFile();
    } catch (const EInOutError& e) {
        failure = e;
    }
    if (valueLog_)
        close(*valueLog_);
    if (valueLogIndex_)
        close(*valueLogIndex_);
    if (failure)
        throw *failure;
}

void TLog::BeginBuffer() {
    // The children push a buffer too, so a later commit or EndBuffer acts on the same depth in
    // every log.
    buffers_.emplace_back();
    if (valueLog_)
        valueLog_->BeginBuffer();
    if (valueLogIndex_)
        valueLogIndex_->BeginBuffer();
}

void TLog::EndBuffer() {
    // Popping without a commit discards the lines the buffer still holds; an empty stack is
    // ignored.
    if (!buffers_.empty())
        buffers_.pop_back();
    if (valueLog_)
        valueLog_->EndBuffer();
    if (valueLogIndex_)
        valueLogIndex_->EndBuffer();
}

void TLog::AddCommonLine(TLogLineFlags Flags, const std::string& Text, int ExtraLines) {
    AddLine(ToValdrixLogLineFlags(Flags), Text, ExtraLines);
}

bool TLog::LogFileExists() const {
    // The error_code overload keeps exists from throwing; a file that cannot be checked counts as
    // missing.
    std::error_code error;
    return !fileName_.empty() && std::filesystem::exists(fileName_, error);
}

void TLog::ViewLog() {
    // Closing flushes the stdio buffer, so the viewer sees every line; the log stays closed
    // afterwards.
    CloseFile();
    if (LogFileExists() && Viewer())
        Viewer()(fileName_);
}

void TLog::AddLine(TValdrixLogLineFlags Flags, const std::string& Text, int ExtraLines) {
    // While closed or disabled nothing happens, and the child logs then get no forwarded lines
    // either.
    if (!open_ || !enabled_)
        return;

    // A commit writes the held lines of every buffer, passes the commit to the children, and ends
    // the call when Text is empty.
    if (Flags.Contains(clfCommitBuffer)) {
        CommitBuffers();
        if (valueLog_)
            valueLog_->AddLine({clfCommitBuffer}, std::string(), 0);
        if (valueLogIndex_)
            valueLogIndex_->AddLine({clfCommitBuffer}, std::string(), 0);
        if (Text.empty())
            return;
    }

    // The index line takes the value log's position before this call forwards anything there, so
    // it points at where the bookmark's values start, e.g. "Load @ 2048".
    if (Flags.Contains(clfValueBookmark) && valueLogIndex_) {
        std::int64_t position = valueLog_ ? valueLog_->Position() : 0;
        valueLogIndex_->AddLine({clfValueEntry}, FormatValueLogIndexLine(Text, position), 0);
    }

    const char* prefix = LinePrefix(Flags);
    const bool opens = Flags.Contains(clfPCall) || Flags.Contains(clfFCall);
    const bool closes = Flags.Contains(clfPCompleted) || Flags.Contains(clfFResult);

    std::string line;
    std::string value;
    bool made = false;
    // Builds prefix, one space per open section when indenting, then Body; e.g. prefix "FCALL:"
    // with two open sections gives "FCALL:  " before Body.
    auto makeLine = [&](bool Indent, const std::string& Body) {
        line.reserve(std::strlen(prefix) + sections_.size() + Body.size());
        line = prefix;
        if (Indent)
            line.append(sections_.size(), ' ');
        line += Body;
        made = true;
    };

    if (opens) {
        // The section is pushed before the line is made, so a call line is indented one space
        // deeper than its surroundings, counting itself.
        sections_.push_back(Text);
        if (!closes) {
            makeLine(true, Text);
            value = Text;
        }
    }
    // A closing line repeats the innermost section's text followed by Text, e.g. section "Sum("
    // and Text "=7" give "Sum(=7", at the call line's indentation; with no open section it becomes
    // a plain line below.
    if (closes && !opens && !sections_.empty()) {
        value = sections_.back() + Text;
        makeLine(true, value);
    }
    // A call that opens and closes on one line is indented as a call line; its section is pushed
    // above and popped again below.
    if ((Flags.Contains(clfFCall) && Flags.Contains(clfFResult)) ||
        (Flags.Contains(clfPCall) && Flags.Contains(clfPCompleted))) {
        makeLine(true, Text);
        value = Text;
    }
    // Any other line is indented only when it carries clfInfo.
    if (!made) {
        makeLine(Flags.Contains(clfInfo), Text);
        value = Text;
    }

    // Lines flagged clfDontWrite or clfValueBookmark are not written, but the sections still
    // change and values are still forwarded.
    if (!Flags.Contains(clfDontWrite) && !Flags.Contains(clfValueBookmark)) {
        const bool ignoreBuffering = Flags.Contains(clfIgnoreBuffering);
        WriteLine(line, ignoreBuffering);
        // ExtraLines adds that many lines holding only the prefix, e.g. two extra "ERROR:" lines.
        if (ExtraLines > 0) {
            const std::string extra = prefix;
            for (int i = 0; i < ExtraLines; ++i)
                WriteLine(extra, ignoreBuffering);
        }
    }

    if (closes && !sections_.empty())
        sections_.pop_back();

    // The value log gets the value without prefix or indentation: the joined section text for a
    // result, otherwise Text.
    if ((Flags.Contains(clfFResult) || Flags.Contains(clfValueEntry)) && valueLog_)
        valueLog_->AddLine({clfValueEntry}, value, ExtraLines);
}

void TLog::WriteLine(const std::string& Line, bool IgnoreBuffering) {
    // A line is held in the innermost buffer unless clfIgnoreBuffering is set, no buffer is open,
    // or that buffer was committed; then it goes to the file.
    if (IgnoreBuffering || buffers_.empty() || buffers_.back().Committed)
        WriteToFile(Line);
    else
        buffers_.back().Lines.push_back(Line);
}

void TLog::WriteToFile(const std::string& Line) {
    if (std::fwrite(Line.data(), 1, Line.size(), file_) != Line.size() || std::fputc('\n', file_) == EOF)
        RaiseWriteError(errno);
    // Counts each line and its newline, e.g. 10 characters add 11; these are bytes handed to
    // stdio, not bytes already flushed.
    position_ += static_cast<std::int64_t>(Line.size()) + 1;
}

void TLog::CommitBuffers() {
    // Buffers are written outermost first, keeping the order in which lines were added, and all
    // are marked committed, so later lines of any depth go straight to the file.
    for (TBuffer& buffer : buffers_) {
        for (const std::string& line : buffer.Lines)
            WriteToFile(line);
        buffer.Lines.clear();
        buffer.Committed = true;
    }
}

void TLog::RaiseWriteError(int Error) {
    // A file that failed once holds an unknown tail: stop writing to it, so that the failure is raised once.
    std::fclose(file_);
    file_ = nullptr;
    open_ = false;
    throw EInOutError("Cannot write log file \"" + fileName_ + "\": " + std::strerror(Error));
}

std::string FormatValueLogIndexLine(const std::string& Bookmark, std::int64_t Position) {
    // E.g. "Run A" at 4096 gives "Run A @ 4096".
    return Bookmark + " @ " + std::to_string(Position);
}

std::optional<TValueLogIndexEntry> ParseValueLogIndexLine(const std::string& Line) {
    // The last '@' is used, so a bookmark that itself contains '@' is kept whole.
    std::size_t at = Line.rfind('@');
    if (at == std::string::npos)
        return std::nullopt;
    std::string number = Trimmed(Line, at + 1, Line.size());
    TValueLogIndexEntry entry;
    const char* first = number.data();
    const char* last = first + number.size();
    // from_chars accepts no leading '+', and a value outside the int64 range is an error; empty
    // text, trailing characters and negative positions are refused, e.g. "x @ 12a" gives none.
    auto [end, error] = std::from_chars(first, last, entry.Position);
    if (number.empty() || error != std::errc() || end != last || entry.Position < 0)
        return std::nullopt;
    entry.Bookmark = Trimmed(Line, 0, at);
    return entry;
}
