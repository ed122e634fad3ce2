#include "submission/unitUploadJournal.h"

#include "common/Exceptions.h"
#include "foundation/unitContentDigest.h"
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
// Records after the end of the plan (earlier versions read only cstrCOMMITTED there and pass over the rest).
const char* const cstrIDENTITY = "Identity"; // Identity <move> <size> <digest>: the file a move takes
const char* const cstrREPLACES = "Replaces"; // Replaces <size> <digest>: the file the staged copy may replace
const char* const cstrDONE = "Done";         // Done <step>: a move, or after them the staged copy, is done
const char* const cstrNO_DATABASE = "NoDatabase";  // the upload writes no submissions database
const char* const cstrWRITTEN_IN = "UploadFolder"; // UploadFolder <folder>: the folder as the writer named it
const char* const cstrCHANGED = "Changed"; // Changed <step>: the step found a file changed by someone else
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

//! Adds Text at the end of the file (a journal read before is open at its start).
bool Append(int Handle, const std::string& Text) {
    return ::lseek(Handle, 0, SEEK_END) >= 0 && WriteAll(Handle, Text);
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

std::string IdentityText(const TFileIdentity& Identity) {
    return std::to_string(Identity.Size) + " " + std::to_string(Identity.Digest);
}

bool ParseIdentity(std::istringstream& In, TFileIdentity& Identity) {
    return static_cast<bool>(In >> Identity.Size >> Identity.Digest);
}

//! Whether Text holds the record that ends a journal's plan.
bool HasEndRecord(const std::string& Text) {
    const std::string End = std::string(cstrEND) + "\n";
    return Text.rfind(End, 0) == 0 || Text.find("\n" + End) != std::string::npos;
}

bool IsRegularFile(const std::string& FileName) {
    struct stat Info {};
    return ::lstat(FileName.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

//! The name of the user Uid, or the number when it has none.
std::string UserName(uid_t Uid) {
    if (const passwd* User = ::getpwuid(Uid))
        return User->pw_name;
    return std::to_string(Uid);
}

//! The owner of the journal FileName whose file belongs to FileUser.
uid_t OwnerOf(const TJournalOwner& Owner, const std::string& FileName, uid_t FileUser) {
    return Owner ? static_cast<uid_t>(Owner(FileName, FileUser)) : FileUser;
}

//! The journal files in Folder; Failure tells why the folder could not be listed whole.
std::vector<std::string> JournalFiles(const std::string& Folder, std::error_code& Failure) {
    std::vector<std::string> Names;
    for (fs::directory_iterator It(Folder, Failure), End; !Failure && It != End; It.increment(Failure)) {
        const std::string Name = It->path().filename().string();
        if (Name.rfind(cstrPREFIX, 0) == 0 && EndsWith(Name, cstrSUFFIX))
            Names.push_back(It->path().string());
    }
    return Names;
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
    for (int N = 2;; ++N) {
        try {
            UploadFiling::MoveFileNoReplace(FileName, Aside);
            break;
        } catch (const EInOutError&) {
            std::error_code Ec;
            if (!fs::exists(fs::symlink_status(Aside, Ec)) || N > 100) {
                Aside.clear();
                break;
            }
        }
        Aside = FileName + cstrREFUSED + "-" + std::to_string(N);
    }
    if (Notice)
        Notice("(RECOVERY) The upload journal \"" + FileName + "\" " + Why +
               (Aside.empty() ? "; it could not be set aside" : "; it was set aside as \"" + Aside + "\"") +
               " and nothing it names was touched.");
}

} // namespace

TFileIdentity TFileIdentity::Of(const std::string& FileName) {
    TFileIdentity Identity;
    if (!IsRegularFile(FileName))
        return Identity;
    const TContentDigest Digest = DigestOfFile(FileName);
    Identity.Size = Digest.Length();
    Identity.Digest = Digest.Value();
    return Identity;
}

std::unique_ptr<TUploadJournal> TUploadJournal::Create(const std::string& Folder, const TJournalMode& Mode) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Token = RandomHexText(16);
        const std::string FileName = (fs::path(Folder) / (cstrPREFIX + Token + cstrSUFFIX)).string();
        const int Handle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (Handle < 0) {
            if (errno == EEXIST)
                continue;
            throw EInOutError("Cannot write \"" + FileName + "\": " + std::strerror(errno));
        }
        // Whatever the user's umask, every officer who uploads into the folder reads the journal: an
        // upload of theirs must see this filing before it touches the same files. A file system that holds
        // no such mode (FAT, a share mounted for another owner) refuses the change; the journal is then as
        // the file system keeps it, and an upload that cannot read it stops naming it.
        const mode_t Readers = S_IRGRP | S_IROTH;
        struct stat Made {};
        if (::fstat(Handle, &Made) != 0 || (Made.st_mode & Readers) != Readers)
            static_cast<void>(Mode ? Mode(Handle, 0644) : ::fchmod(Handle, 0644));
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
TUploadJournal::Abandoned(const std::string& Folder, const std::function<void(const std::string&)>& Notice,
                          const TJournalOwner& Owner, const TJournalRead& Read) {
    std::vector<std::unique_ptr<TUploadJournal>> Result;
    std::error_code Unlisted; // a folder that cannot be listed hides the user's journals too: nothing to do
    for (const std::string& FileName : JournalFiles(Folder, Unlisted)) {
        struct stat Named {};
        if (::lstat(FileName.c_str(), &Named) != 0)
            continue;
        if (const uid_t User = OwnerOf(Owner, FileName, Named.st_uid); User != ::geteuid()) {
            if (Notice)
                Notice("(RECOVERY) The upload journal \"" + FileName + "\" belongs to the user " +
                       UserName(User) + " and was left for that user to recover.");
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
        if (::fstat(Handle, &Opened) != 0 || OwnerOf(Owner, FileName, Opened.st_uid) != ::geteuid() ||
            !Unreadable(Opened).empty() || ::flock(Handle, LOCK_EX | LOCK_NB) != 0 ||
            !StillNamed(Handle, FileName)) {
            ::close(Handle); // in use by a live upload, just resolved by another process, or replaced
            continue;
        }
        std::unique_ptr<TUploadJournal> Journal(new TUploadJournal(FileName, Handle));
        Journal->Read = Read;
        std::string Text;
        // A journal opened, checked and locked fails to read only on an error of the disk or the share: it
        // may hold a committed filing, so it stays for the next run.
        if (const int Error = Journal->ReadText(Text); Error != 0) {
            if (Notice)
                Notice("(RECOVERY) The upload journal \"" + FileName + "\" could not be read (" +
                       std::strerror(Error) +
                       "); it was left as it is, and the next start or upload tries it again.");
            continue;
        }
        const TParsed Parsed = Journal->Parse(Text);
        if (Parsed == TParsed::Unfinished) {
            Journal->Remove(); // its plan was never finished, so nothing was done after it
            continue;
        }
        if (Parsed == TParsed::Broken) {
            Refuse(FileName, "ends its plan but cannot be read as an upload journal", Notice);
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

std::vector<TPendingJournal> TUploadJournal::Pending(const std::string& Folder, const TJournalOwner& Owner,
                                                     const TJournalRead& Read) {
    std::vector<TPendingJournal> Result;
    std::error_code Unlisted;
    const std::vector<std::string> Files = JournalFiles(Folder, Unlisted);
    if (Unlisted == std::errc::no_such_file_or_directory)
        return Result; // not made yet: the first upload makes it
    if (Unlisted)
        throw EInOutError("The upload folder \"" + Folder + "\" cannot be listed: " + Unlisted.message());
    for (const std::string& FileName : Files) {
        TPendingJournal Found;
        Found.FileName = FileName;
        const auto Known = [&](uid_t FileUser) {
            Found.Owner = OwnerOf(Owner, FileName, FileUser);
            Found.OwnerName = UserName(Found.Owner);
        };
        const auto CannotRead = [&](int Error) {
            Found.Error = std::strerror(Error);
            Result.push_back(Found);
        };
        struct stat Named {};
        if (::lstat(FileName.c_str(), &Named) != 0) {
            if (errno != ENOENT) // gone meanwhile: its filing is done
                CannotRead(errno);
            continue;
        }
        if (!Unreadable(Named).empty())
            continue; // no upload wrote it, and none acts on it
        Known(Named.st_uid);
        // Read only, opened as the recovery opens a journal; nothing is locked, renamed or deleted.
        const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (Handle < 0) {
            if (errno != ENOENT && errno != ELOOP) // gone, or replaced by a link, meanwhile
                CannotRead(errno);
            continue;
        }
        struct stat Opened {};
        std::unique_ptr<TUploadJournal> Journal(new TUploadJournal(FileName, Handle));
        Journal->Read = Read;
        if (::fstat(Handle, &Opened) != 0) {
            CannotRead(errno);
            continue;
        }
        if (!Unreadable(Opened).empty())
            continue; // replaced meanwhile
        Known(Opened.st_uid);
        std::string Text;
        if (const int Error = Journal->ReadText(Text); Error != 0) {
            CannotRead(Error);
            continue;
        }
        if (Journal->Parse(Text) != TParsed::Whole)
            continue; // half written by an upload at work (its own checks hold)
        Found.Target = Journal->Target.empty() ? "" : Journal->PathFrom(Folder, Journal->Target);
        Found.Paths = Journal->NamedPathsFrom(Folder);
        Found.Changed = Journal->Changed();
        if (!Journal->Staged.empty())
            Found.Staged = Journal->PathFrom(Folder, Journal->Staged);
        Result.push_back(std::move(Found));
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
    for (std::size_t I = 0; I < Moves.size(); ++I)
        Text += std::string(cstrIDENTITY) + " " + std::to_string(I) + " " + IdentityText(Moves[I].Identity) +
                "\n";
    Text += std::string(cstrREPLACES) + " " + IdentityText(Replaces) + "\n";
    if (NoDatabase)
        Text += std::string(cstrNO_DATABASE) + "\n";
    Text += std::string(cstrWRITTEN_IN) + " " + Escape(fs::path(FFileName).parent_path().string()) + "\n";
    if (!WriteAll(FHandle, Text) || SyncFile() != 0)
        throw EInOutError("Cannot write \"" + FFileName + "\": " + std::strerror(errno));
    SyncFolder(fs::path(FFileName).parent_path().string());
}

void TUploadJournal::MarkCommitted() {
    if (!Append(FHandle, std::string(cstrCOMMITTED) + "\n"))
        throw EInOutError("Cannot write \"" + FFileName + "\": " + std::strerror(errno));
    FMarkWritten = true;
    if (SyncFile() != 0)
        throw EInOutError("Cannot write \"" + FFileName + "\" to disk: " + std::strerror(errno));
    Committed = true;
}

int TUploadJournal::SyncFile() const {
    return Sync ? Sync(FHandle) : ::fsync(FHandle);
}

int TUploadJournal::ReadText(std::string& Text) const {
    Text.clear();
    char Buffer[4096];
    for (off_t At = 0; At <= cMaxSize;) {
        const ssize_t Got =
            Read ? Read(FHandle, Buffer, sizeof Buffer, At) : ::pread(FHandle, Buffer, sizeof Buffer, At);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            return errno;
        if (Got == 0)
            break;
        Text.append(Buffer, static_cast<std::size_t>(Got));
        At += Got;
    }
    return 0;
}

TUploadJournal::TParsed TUploadJournal::Parse(const std::string& Text) {
    const TParsed Failed = HasEndRecord(Text) ? TParsed::Broken : TParsed::Unfinished;
    if (Text.size() > static_cast<std::size_t>(cMaxSize))
        return Failed;
    std::istringstream In(Text);
    std::string Line;
    if (!std::getline(In, Line) || Line != cstrFIRST_LINE)
        return Failed;
    bool Ended = false;
    FOldVersion = true;
    while (std::getline(In, Line)) {
        if (In.eof())
            break; // a last line without its line end was cut short
        if (Ended) {
            if (!ReadRecord(Line))
                return Failed;
            continue;
        }
        if (Line == cstrEND) {
            Ended = true;
            continue;
        }
        const std::size_t Blank = Line.find(' ');
        if (Blank == std::string::npos)
            return Failed;
        const std::string Key = Line.substr(0, Blank), Rest = Line.substr(Blank + 1);
        std::string Value;
        if (Key == "Move") {
            const std::size_t Between = Rest.find(' ');
            TUploadJournalMove Move;
            if (Between == std::string::npos || !Unescape(Rest.substr(0, Between), Move.From) ||
                !Unescape(Rest.substr(Between + 1), Move.To))
                return Failed;
            Moves.push_back(std::move(Move));
            continue;
        }
        if (!Unescape(Rest, Value))
            return Failed;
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
            return Failed;
    }
    return Ended && !Token.empty() ? TParsed::Whole : Failed;
}

std::vector<std::string> TUploadJournal::FilePaths() const {
    std::vector<std::string> Paths;
    for (const TUploadJournalMove& Move : Moves) {
        Paths.push_back(Move.From);
        Paths.push_back(Move.To);
    }
    if (!Staged.empty()) {
        Paths.push_back(Target);
        Paths.push_back(Staged);
    }
    return Paths;
}

std::vector<std::string> TUploadJournal::NamedPaths() const {
    std::vector<std::string> Paths = FilePaths();
    if (Staged.empty() && !Target.empty())
        Paths.push_back(Target);
    return Paths;
}

std::vector<std::string> TUploadJournal::NamedPathsFrom(const std::string& Folder) const {
    std::vector<std::string> Paths = NamedPaths();
    if (FWrittenIn.empty())
        return Paths; // an earlier version's: its paths are compared by where they lead
    for (std::string& Path : Paths)
        Path = PathFrom(Folder, Path);
    return Paths;
}

std::string TUploadJournal::PathFrom(const std::string& Folder, const std::string& Path) const {
    if (FWrittenIn.empty() || !UploadFiling::IsPathUnder(Path, FWrittenIn))
        return Path;
    const fs::path Written = fs::path(FWrittenIn).lexically_normal();
    return (fs::path(Folder) / fs::path(Path).lexically_normal().lexically_relative(Written))
        .lexically_normal()
        .string();
}

std::string TUploadJournal::PathOutside(const std::string& Folder) const {
    std::vector<std::string> Paths = Folders;
    for (const std::string& Path : FilePaths())
        Paths.push_back(Path);
    for (const std::string& Path : Paths)
        if (!UploadFiling::IsResolvedPathUnder(Path, Folder) || UploadFiling::SamePath(Path, Folder))
            return Path;
    if (!Staged.empty() && Staged != StagedNameFor(Target))
        return Staged;
    return {};
}

bool TUploadJournal::ReadRecord(const std::string& Line) {
    if (Line == cstrCOMMITTED) {
        Committed = true;
        return true;
    }
    if (Line == cstrNO_DATABASE) {
        NoDatabase = true;
        return true;
    }
    if (Line.rfind(std::string(cstrWRITTEN_IN) + " ", 0) == 0)
        return Unescape(Line.substr(std::string(cstrWRITTEN_IN).size() + 1), FWrittenIn);
    if (Line.rfind(std::string(cstrCHANGED) + " ", 0) == 0) {
        // Only told to users: a record that does not read whole is passed over.
        if (std::string Why; Unescape(Line.substr(std::string(cstrCHANGED).size() + 1), Why))
            FChanged = Why;
        return true;
    }
    std::istringstream In(Line);
    std::string Key;
    In >> Key;
    std::size_t Step = 0;
    if (Key == cstrIDENTITY) {
        TFileIdentity Identity;
        if (!(In >> Step) || !ParseIdentity(In, Identity) || Step >= Moves.size())
            return false;
        Moves[Step].Identity = Identity;
    } else if (Key == cstrREPLACES) {
        if (!ParseIdentity(In, Replaces))
            return false;
        FOldVersion = false;
    } else if (Key == cstrDONE) {
        if (!(In >> Step) || Step > Moves.size())
            return false;
        FDone.resize(Moves.size() + 1);
        FDone[Step] = true;
    }
    return true; // a record of a later version is passed over
}

void TUploadJournal::MarkDone(std::size_t Step) noexcept {
    FDone.resize(Moves.size() + 1);
    FDone[Step] = true;
    // A record that cannot be written costs nothing: the step then checks its files again.
    if (Append(FHandle, std::string(cstrDONE) + " " + std::to_string(Step) + "\n"))
        SyncFile();
}

void TUploadJournal::MoveAway(std::size_t Step,
                              const std::function<void(const std::string&, const std::string&)>& Moved) {
    const TUploadJournalMove& Move = Moves[Step];
    // Each failure here finds a file that is no longer the one planned.
    const auto Fail = [&](const std::string& Why) {
        throw EFilingStepFailed("Cannot move \"" + Move.From + "\" to \"" + Move.To + "\": " + Why, Move.From,
                                Move.To, true);
    };
    if (!IsRegularFile(Move.From))
        return; // moved before
    const bool Check = Move.Identity.Known();
    if (Check && TFileIdentity::Of(Move.From) != Move.Identity)
        Fail("it is no longer the file that was to move");
    std::error_code Ec;
    if (fs::exists(fs::symlink_status(Move.To, Ec))) {
        // Moved across file systems before, with the source not yet deleted.
        if (!Check || TFileIdentity::Of(Move.To) != Move.Identity)
            Fail("another file has that name");
        fs::remove(Move.From, Ec);
        return;
    }
    fs::create_directories(fs::path(Move.To).parent_path(), Ec);
    try {
        UploadFiling::MoveFileNoReplace(Move.From, Move.To);
    } catch (const EInOutError& Error) {
        throw EFilingStepFailed(Error.Message(), Move.From, Move.To);
    }
    if (Moved)
        Moved(Move.From, Move.To);
}

void TUploadJournal::FileStaged(const std::function<void(const std::string&, const std::string&)>& Moved) {
    std::error_code Ec;
    try {
        if (!fs::exists(fs::symlink_status(Target, Ec)))
            UploadFiling::MoveFileNoReplace(Staged, Target);
        else if (FOldVersion || (Replaces.Known() && TFileIdentity::Of(Target) == Replaces))
            UploadFiling::MoveFile(Staged, Target);
        else
            throw EFilingStepFailed("Cannot file \"" + Staged + "\" as \"" + Target +
                                        "\": a file that was not planned to be replaced has that name",
                                    Staged, Target, true);
    } catch (const EFilingStepFailed&) {
        throw;
    } catch (const EInOutError& Error) {
        throw EFilingStepFailed(Error.Message(), Staged, Target);
    }
    if (Moved)
        Moved(Staged, Target);
}

void TUploadJournal::RollForward(const std::function<void(const std::string&, const std::string&)>& Moved) {
    FDone.resize(Moves.size() + 1);
    // The staged copy takes its name last: once it is gone, every step is done.
    if (!Staged.empty() && !IsRegularFile(Staged))
        return;
    try {
        for (std::size_t Step = 0; Step < Moves.size(); ++Step) {
            if (FDone[Step])
                continue;
            MoveAway(Step, Moved);
            MarkDone(Step);
        }
        if (!Staged.empty()) {
            FileStaged(Moved);
            MarkDone(Moves.size());
        }
    } catch (const EFilingStepFailed& Error) {
        if (Error.Replaced)
            RecordChanged(Error.Message());
        throw;
    }
}

void TUploadJournal::RecordChanged(const std::string& Why) noexcept {
    if (!FChanged.empty())
        return; // recorded by an earlier run: the journal does not grow with each start
    FChanged = Why;
    if (Append(FHandle, std::string(cstrCHANGED) + " " + Escape(Why) + "\n"))
        SyncFile();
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
