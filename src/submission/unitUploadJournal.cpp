#include "submission/unitUploadJournal.h"

#include "common/Exceptions.h"
#include "foundation/unitFilesAndFolders.h"
#include "submission/unitUploadFiling.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const cstrPREFIX = ".valdrix-upload-";
const char* const cstrSUFFIX = ".journal";
const char* const cstrSTAGED = ".valdrix-staged";
const char* const cstrFIRST_LINE = "Valdrix2 upload journal";
const char* const cstrEND = "End";
const char* const cstrCOMMITTED = "Committed";
const char* const cstrREFUSED = ".refused";

bool EndsWith(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

//! Value with blanks, control characters and '%' as %XX, so that it stays one word of one line.
std::string Escape(const std::string& Value) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Out;
    for (unsigned char C : Value) {
        if (C <= ' ' || C == 0x7F || C == '%') {
            Out += '%';
            Out += Digits[C >> 4];
            Out += Digits[C & 15];
        } else {
            Out += static_cast<char>(C);
        }
    }
    return Out;
}

bool Unescape(const std::string& Text, std::string& Value) {
    Value.clear();
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '%') {
            Value += Text[I];
            continue;
        }
        if (I + 2 >= Text.size())
            return false;
        const auto Hex = [](char C) {
            return C >= '0' && C <= '9' ? C - '0' : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
        };
        const int High = Hex(Text[I + 1]), Low = Hex(Text[I + 2]);
        if (High < 0 || Low < 0)
            return false;
        Value += static_cast<char>(High * 16 + Low);
        I += 2;
    }
    return true;
}

bool WriteAll(int Handle, const std::string& Text) {
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t Put = ::write(Handle, Text.data() + Done, Text.size() - Done);
        if (Put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Done += static_cast<std::size_t>(Put);
    }
    return true;
}

void SyncFolder(const std::string& Folder) {
    const int Handle = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Handle >= 0) {
        ::fsync(Handle);
        ::close(Handle);
    }
}

//! Whether Handle is still the file of that name (no other process deleted or replaced it).
bool StillNamed(int Handle, const std::string& FileName) {
    struct stat Open {
    }, Named{};
    return ::fstat(Handle, &Open) == 0 && ::stat(FileName.c_str(), &Named) == 0 &&
           Open.st_dev == Named.st_dev && Open.st_ino == Named.st_ino;
}

//! The name of the user Uid, or the number when it has none.
std::string UserName(uid_t Uid) {
    if (const passwd* User = ::getpwuid(Uid))
        return User->pw_name;
    return std::to_string(Uid);
}

//! Why a journal file of that status is not read, or empty when it may be.
std::string Unreadable(const struct stat& Status) {
    if (!S_ISREG(Status.st_mode))
        return S_ISLNK(Status.st_mode) ? "is a link" : "is not a regular file";
    if (Status.st_size > TUploadJournal::cMaxSize)
        return "is larger than " + std::to_string(TUploadJournal::cMaxSize / 1024) + " KiB";
    return {};
}

//! Renames the journal FileName aside (it is never read again) and tells Notice why.
void Refuse(const std::string& FileName, const std::string& Why,
            const std::function<void(const std::string&)>& Notice) {
    std::string Aside = FileName + cstrREFUSED;
    for (int N = 2; ::renameat2(AT_FDCWD, FileName.c_str(), AT_FDCWD, Aside.c_str(), RENAME_NOREPLACE) != 0;
         ++N) {
        if (errno != EEXIST || N > 100) {
            Aside.clear();
            break;
        }
        Aside = FileName + cstrREFUSED + "-" + std::to_string(N);
    }
    if (Notice)
        Notice("(RECOVERY) The upload journal \"" + FileName + "\" " + Why +
               (Aside.empty() ? "; it could not be set aside" : "; it was set aside as \"" + Aside + "\"") +
               " and nothing it names was touched.");
}

} // namespace

std::unique_ptr<TUploadJournal> TUploadJournal::Create(const std::string& Folder) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Token = RandomHexText(16);
        const std::string FileName = (fs::path(Folder) / (cstrPREFIX + Token + cstrSUFFIX)).string();
        const int Handle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (Handle < 0) {
            if (errno == EEXIST)
                continue;
            throw EInOutError("Cannot write \"" + FileName + "\": " + std::strerror(errno));
        }
        if (::flock(Handle, LOCK_EX) != 0 || !StillNamed(Handle, FileName)) {
            ::close(Handle); // another process took the empty file for an abandoned one
            continue;
        }
        std::unique_ptr<TUploadJournal> Journal(new TUploadJournal(FileName, Handle));
        Journal->Token = Token;
        return Journal;
    }
    throw EInOutError("Cannot write an upload journal in \"" + Folder + "\"");
}

std::vector<std::unique_ptr<TUploadJournal>>
TUploadJournal::Abandoned(const std::string& Folder, const std::function<void(const std::string&)>& Notice) {
    std::vector<std::unique_ptr<TUploadJournal>> Result;
    std::error_code Ec;
    std::vector<std::string> Names;
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        if (Name.rfind(cstrPREFIX, 0) == 0 && EndsWith(Name, cstrSUFFIX))
            Names.push_back(It->path().string());
    }
    for (const std::string& FileName : Names) {
        struct stat Named {};
        if (::lstat(FileName.c_str(), &Named) != 0)
            continue;
        if (Named.st_uid != ::geteuid()) {
            if (Notice)
                Notice("(RECOVERY) The upload journal \"" + FileName + "\" belongs to the user " +
                       UserName(Named.st_uid) + " and was left for that user to recover.");
            continue;
        }
        if (const std::string Why = Unreadable(Named); !Why.empty()) {
            Refuse(FileName, Why, Notice);
            continue;
        }
        // Opened without following a link or waiting on a pipe; what was opened is checked again.
        const int Handle = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (Handle < 0)
            continue;
        struct stat Opened {};
        if (::fstat(Handle, &Opened) != 0 || Opened.st_uid != ::geteuid() || !Unreadable(Opened).empty() ||
            ::flock(Handle, LOCK_EX | LOCK_NB) != 0 || !StillNamed(Handle, FileName)) {
            ::close(Handle); // in use by a live upload, just resolved by another process, or replaced
            continue;
        }
        std::unique_ptr<TUploadJournal> Journal(new TUploadJournal(FileName, Handle));
        if (!Journal->Read()) {
            Journal->Remove();
            continue;
        }
        if (const std::string Outside = Journal->PathOutside(Folder); !Outside.empty()) {
            Refuse(FileName,
                   "names \"" + Outside + "\", which is not a filing path of the upload folder \"" + Folder +
                       "\"",
                   Notice);
            continue;
        }
        Result.push_back(std::move(Journal));
    }
    return Result;
}

bool TUploadJournal::IsFilingFile(const std::string& FileName) {
    const std::string Name = fs::path(FileName).filename().string();
    return (Name.rfind(cstrPREFIX, 0) == 0 &&
            (EndsWith(Name, cstrSUFFIX) ||
             Name.find(std::string(cstrSUFFIX) + cstrREFUSED) != std::string::npos)) ||
           EndsWith(Name, cstrSTAGED);
}

TUploadJournal::~TUploadJournal() {
    if (FHandle >= 0)
        ::close(FHandle);
}

std::string TUploadJournal::StagedNameFor(const std::string& Target) const {
    const fs::path P(Target);
    return (P.parent_path() / ("." + P.filename().string() + "." + Token + cstrSTAGED)).string();
}

void TUploadJournal::Write() {
    std::string Text = std::string(cstrFIRST_LINE) + "\n";
    Text += "Token " + Escape(Token) + "\n";
    Text += "Database " + Escape(Database) + "\n";
    for (const std::string& Folder : Folders)
        Text += "Folder " + Escape(Folder) + "\n";
    Text += "Staged " + Escape(Staged) + "\n";
    Text += "Target " + Escape(Target) + "\n";
    for (const TUploadJournalMove& Move : Moves)
        Text += "Move " + Escape(Move.From) + " " + Escape(Move.To) + "\n";
    Text += std::string(cstrEND) + "\n";
    if (!WriteAll(FHandle, Text) || ::fsync(FHandle) != 0)
        throw EInOutError("Cannot write \"" + FFileName + "\": " + std::strerror(errno));
    SyncFolder(fs::path(FFileName).parent_path().string());
}

void TUploadJournal::MarkCommitted() {
    if (!WriteAll(FHandle, std::string(cstrCOMMITTED) + "\n") || ::fsync(FHandle) != 0)
        throw EInOutError("Cannot write \"" + FFileName + "\": " + std::strerror(errno));
    Committed = true;
}

bool TUploadJournal::Read() {
    std::string Text;
    char Buffer[4096];
    for (off_t At = 0; At <= cMaxSize;) {
        const ssize_t Got = ::pread(FHandle, Buffer, sizeof Buffer, At);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break;
        Text.append(Buffer, static_cast<std::size_t>(Got));
        At += Got;
    }
    if (Text.size() > static_cast<std::size_t>(cMaxSize))
        return false;
    std::istringstream In(Text);
    std::string Line;
    if (!std::getline(In, Line) || Line != cstrFIRST_LINE)
        return false;
    bool Ended = false;
    while (std::getline(In, Line)) {
        if (In.eof())
            break; // a last line without its line end was cut short
        if (Ended) {
            Committed = Committed || Line == cstrCOMMITTED;
            continue;
        }
        if (Line == cstrEND) {
            Ended = true;
            continue;
        }
        const std::size_t Blank = Line.find(' ');
        if (Blank == std::string::npos)
            return false;
        const std::string Key = Line.substr(0, Blank), Rest = Line.substr(Blank + 1);
        std::string Value;
        if (Key == "Move") {
            const std::size_t Between = Rest.find(' ');
            TUploadJournalMove Move;
            if (Between == std::string::npos || !Unescape(Rest.substr(0, Between), Move.From) ||
                !Unescape(Rest.substr(Between + 1), Move.To))
                return false;
            Moves.push_back(std::move(Move));
            continue;
        }
        if (!Unescape(Rest, Value))
            return false;
        if (Key == "Token")
            Token = Value;
        else if (Key == "Database")
            Database = Value;
        else if (Key == "Folder")
            Folders.push_back(Value);
        else if (Key == "Staged")
            Staged = Value;
        else if (Key == "Target")
            Target = Value;
        else
            return false;
    }
    return Ended && !Token.empty();
}

std::string TUploadJournal::PathOutside(const std::string& Folder) const {
    std::vector<std::string> Paths = Folders;
    for (const TUploadJournalMove& Move : Moves) {
        Paths.push_back(Move.From);
        Paths.push_back(Move.To);
    }
    if (!Staged.empty()) {
        Paths.push_back(Target);
        Paths.push_back(Staged);
    }
    for (const std::string& Path : Paths)
        if (!UploadFiling::IsResolvedPathUnder(Path, Folder) || UploadFiling::SamePath(Path, Folder))
            return Path;
    if (!Staged.empty() && Staged != StagedNameFor(Target))
        return Staged;
    return {};
}

void TUploadJournal::RollForward(const std::function<void(const std::string&, const std::string&)>& Moved) {
    std::error_code Ec;
    const auto Move = [&](const std::string& From, const std::string& To) {
        if (!fs::exists(From, Ec))
            return; // done before
        fs::create_directories(fs::path(To).parent_path(), Ec);
        UploadFiling::MoveFile(From, To);
        if (Moved)
            Moved(From, To);
    };
    for (const TUploadJournalMove& Step : Moves)
        Move(Step.From, Step.To);
    if (!Staged.empty())
        Move(Staged, Target);
}

void TUploadJournal::Undo() noexcept {
    std::error_code Ec;
    if (!Staged.empty())
        fs::remove(Staged, Ec);
    for (auto It = Folders.rbegin(); It != Folders.rend(); ++It)
        fs::remove(*It, Ec); // only an empty folder goes
}

void TUploadJournal::Remove() noexcept {
    ::unlink(FFileName.c_str());
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
}
