/*
 * Finds the program's folder and the user's data and temporary folders, opens files only after
 * checking that they are regular files (or, for logs, character devices), and replaces files
 * atomically. TFileReplacement writes new content into a uniquely named hidden file in the
 * target's own folder. Commit then sets its mode, syncs it and renames it over the target, so
 * readers see either the old file or the new one. The object is created, written through Write,
 * then committed, and its destructor deletes the temporary file if no commit happened.
 * SaveFileAtomic runs that whole sequence for one string.
 */
#include "foundation/unitFilesAndFolders.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A function-local static created on first call; empty means no override, and SetProgramFolder
// stores a non-empty value with a trailing '/'.
std::string& ProgramFolderOverride() {
    static std::string Folder;
    return Folder;
}

// HOME counts only when it is an absolute path; otherwise the password entry of the real user id
// is used, and "/" is the last resort.
std::string HomeFolder() {
    const char* Home = std::getenv("HOME");
    if (Home != nullptr && Home[0] == '/')
        return Home;
    const passwd* Entry = getpwuid(getuid());
    if (Entry != nullptr && Entry->pw_dir != nullptr)
        return Entry->pw_dir;
    return "/";
}

// Reads the Linux /proc/self/exe link; an empty result means the path is unknown, and callers fall
// back on other values.
std::string ExecutablePath() {
    std::error_code Error;
    const fs::path Path = fs::read_symlink("/proc/self/exe", Error);
    return Error ? std::string() : Path.string();
}

// write may accept fewer bytes than asked, so the loop resumes at Done; EINTR is retried, and any
// other error returns false with errno still set for Write's message.
bool WriteAll(int Handle, const std::string& Data) {
    std::size_t Done = 0;
    while (Done < Data.size()) {
        const ssize_t Written = ::write(Handle, Data.data() + Done, Data.size() - Done);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Done += static_cast<std::size_t>(Written);
    }
    return true;
}

} // namespace

// One generator per thread, seeded once from four random_device draws plus the process id.
std::string RandomHexText(int Count) {
    static thread_local std::mt19937_64 Generator{[] {
        std::random_device Device;
        std::seed_seq Seed{Device(), Device(), Device(), Device(), static_cast<unsigned>(getpid())};
        return std::mt19937_64(Seed);
    }()};
    static const char Digits[] = "0123456789ABCDEF";
    std::string Result;
    Result.reserve(static_cast<std::size_t>(Count));
    // Each 64-bit draw yields up to 16 digits, lowest nibble first: Count 20 takes 16 digits from
    // one draw and 4 from the next, and Count 0 returns an empty string.
    while (static_cast<int>(Result.size()) < Count) {
        std::uint64_t Bits = Generator();
        for (int I = 0; I < 16 && static_cast<int>(Result.size()) < Count; ++I, Bits >>= 4)
            Result += Digits[Bits & 15];
    }
    return Result;
}

std::string FilesAndFolderUtils::GetLocalAppDataFolder() {
    // XDG_DATA_HOME is used only when absolute; otherwise the folder lies under ~/.local/share.
    const char* DataHome = std::getenv("XDG_DATA_HOME");
    const fs::path Base = (DataHome != nullptr && DataHome[0] == '/')
                              ? fs::path(DataHome)
                              : fs::path(HomeFolder()) / ".local" / "share";
    std::string Result = (Base / "Valdrix2").string();
    while (Result.size() > 1 && Result.back() == '/')
        Result.pop_back();
    return Result;
}

// Creates each component of the path in turn with mode 0700, ignoring EEXIST. It then checks that
// the result is a folder, so an existing file of that name fails with ENOTDIR.
std::string FilesAndFolderUtils::CreateUserDataFolder() {
    const std::string Folder = GetLocalAppDataFolder();
    auto Fail = [&Folder](int Error) {
        const std::string Reason = std::strerror(Error);
        throw EFCreateError("Cannot create folder \"" + Folder + "\". " + Reason, Reason);
    };
    fs::path Path;
    // For "/home/u/.local/share/X" the parts are "/", "home", "u" and so on; mkdir of "/" and of
    // the existing parents gives EEXIST and is skipped.
    for (const fs::path& Part : fs::path(Folder)) {
        Path /= Part;
        if (::mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST)
            Fail(errno);
    }
    struct stat Info {};
    if (::stat(Folder.c_str(), &Info) != 0)
        Fail(errno);
    if (!S_ISDIR(Info.st_mode))
        Fail(ENOTDIR);
    // Clears group and other bits on a folder this user owns, keeping the owner and special bits;
    // a chmod failure is ignored.
    if (Info.st_uid == ::geteuid() && (Info.st_mode & 077) != 0)
        ::chmod(Folder.c_str(), Info.st_mode & 07700);
    return Folder;
}

// The order is the override, then the executable's folder, then the working folder; each result
// ends in '/'.
std::string FilesAndFolderUtils::GetProgramFolder() {
    if (!ProgramFolderOverride().empty())
        return ProgramFolderOverride();
    const std::string Path = ExecutablePath();
    if (Path.empty())
        return FolderWithDelimiter(fs::current_path().string());
    return FolderWithDelimiter(fs::path(Path).parent_path().string());
}

void FilesAndFolderUtils::SetProgramFolder(const std::string& Folder) {
    ProgramFolderOverride() = Folder.empty() ? Folder : FolderWithDelimiter(Folder);
}

std::string FilesAndFolderUtils::GetProgramName() {
    const std::string Path = ExecutablePath();
    // The stem drops folder and last extension, so "/opt/x/tool.bin" gives "tool".
    return Path.empty() ? std::string("Valdrix2") : fs::path(Path).stem().string();
}

// The file beside the program wins when it exists and is writable (or only read is wanted). A copy
// in the user folder comes next, and a new file goes beside the program only if that folder is
// writable and searchable. The user folder is not created here.
std::string FilesAndFolderUtils::GetFileBesideProgram(const std::string& FileName, bool ForWriting) {
    const std::string Folder = GetProgramFolder();
    const std::string Beside = Folder + FileName;
    const std::string InUserFolder = (fs::path(GetLocalAppDataFolder()) / FileName).string();
    if (::access(Beside.c_str(), F_OK) == 0) {
        if (!ForWriting || ::access(Beside.c_str(), W_OK) == 0)
            return Beside;
        return InUserFolder;
    }
    if (::access(InUserFolder.c_str(), F_OK) == 0)
        return InUserFolder;
    return ::access(Folder.c_str(), W_OK | X_OK) == 0 ? Beside : InUserFolder;
}

// Opens only to run OpenRegularFile's checks and exceptions, then closes the handle at once.
void FilesAndFolderUtils::CheckReadableFile(const std::string& FileName) {
    ::close(OpenRegularFile(FileName, O_RDONLY));
}

namespace {

// Lets OpenLogFile write to a terminal or a device such as /dev/null.
bool IsCharacterDevice(mode_t FileMode) {
    return S_ISCHR(FileMode);
}

// Opens FileName as OpenRegularFile does, also accepting the kinds of file AlsoAccepted says yes to.
int OpenFileOfKind(const std::string& FileName, int Flags, unsigned Mode, bool (*AlsoAccepted)(mode_t)) {
    const auto Accepted = [AlsoAccepted](mode_t FileMode) {
        return S_ISREG(FileMode) || (AlsoAccepted && AlsoAccepted(FileMode));
    };
    // Always throws, naming folders separately from other non-regular files.
    const auto Refuse = [&FileName](const struct stat& Info) {
        if (S_ISDIR(Info.st_mode))
            throw ENotRegularFile("\"" + FileName + "\" is a folder, not a file.");
        throw ENotRegularFile("\"" + FileName + "\" is not a regular file.");
    };
    struct stat Info {};
    // This stat follows links and only gives an early answer; any other stat failure is left for
    // open to report.
    if (::stat(FileName.c_str(), &Info) == 0) {
        if (!Accepted(Info.st_mode))
            Refuse(Info);
    } else if ((errno == ENOENT || errno == ENOTDIR) && (Flags & O_CREAT) == 0) {
        throw EInOutError("File does not exist (" + FileName + ")");
    }
    // Opened without waiting, so that a file swapped for a FIFO meanwhile cannot block; checked again once
    // open.
    const int Handle = ::open(FileName.c_str(), Flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(Mode));
    if (Handle < 0) {
        const int Error = errno;
        const std::string Verb = (Flags & O_ACCMODE) == O_RDONLY ? "Cannot read \"" : "Cannot write \"";
        // A non-blocking write-only open of a FIFO with no reader, or of a device without a
        // driver, fails with ENXIO, so it is reported as not a regular file.
        if (Error == ENXIO)
            throw ENotRegularFile("\"" + FileName + "\" is not a regular file.");
        if (Error == EACCES || Error == EPERM)
            throw EInOutError(Verb + FileName + "\": permission denied.");
        throw EInOutError(Verb + FileName + "\": " + std::strerror(Error));
    }
    // fstat judges the file actually opened, which may differ from the one stat saw before.
    if (::fstat(Handle, &Info) != 0 || !Accepted(Info.st_mode)) {
        ::close(Handle);
        Refuse(Info);
    }
    ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
    return Handle;
}

} // namespace

int FilesAndFolderUtils::OpenRegularFile(const std::string& FileName, int Flags, unsigned Mode) {
    return OpenFileOfKind(FileName, Flags, Mode, nullptr);
}

int FilesAndFolderUtils::OpenLogFile(const std::string& FileName, int Flags, unsigned Mode) {
    return OpenFileOfKind(FileName, Flags, Mode, IsCharacterDevice);
}

// --- TRegularFileStream

TRegularFileStream::TRegularFileStream(const std::string& FileName) : FStream(nullptr) {
    const int Handle = FilesAndFolderUtils::OpenRegularFile(FileName, O_RDONLY);
    // The stdio_filebuf takes the descriptor and closes it when FBuffer is destroyed.
    FBuffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(Handle, std::ios::in | std::ios::binary);
    FStream.rdbuf(FBuffer.get());
}

TRegularFileStream::~TRegularFileStream() = default;

std::string TRegularFileStream::ReadAll() {
    // Rewinding makes every call return the whole file; bad() separates a read error from the
    // normal end of input.
    FStream.seekg(0);
    std::string Bytes((std::istreambuf_iterator<char>(FStream)), std::istreambuf_iterator<char>());
    if (FStream.bad())
        throw EInOutError("The file could not be read to its end.");
    return Bytes;
}

std::string FilesAndFolderUtils::GetTempFolder(const std::string& SubFolder) {
    const char* TempDir = std::getenv("TMPDIR");
    std::error_code Error;
    // TMPDIR counts only when absolute and an existing folder; SubFolder is appended as given and
    // not created.
    const bool Usable = TempDir != nullptr && TempDir[0] == '/' && fs::is_directory(TempDir, Error);
    return FolderWithDelimiter(Usable ? TempDir : "/tmp") + SubFolder;
}

std::string FilesAndFolderUtils::CreateUniqueFile(const std::string& Folder, const std::string& Extension) {
    // A '/' in the extension would place the file in another folder.
    if (Extension.find('/') != std::string::npos)
        throw EFCreateError("Invalid temporary file extension \"" + Extension + "\"", "Invalid argument");
    const std::string Prefix = FolderWithDelimiter(Folder);
    std::string Reason = "no free name was found";
    for (int Attempt = 0; Attempt < UniqueFileAttempts; ++Attempt) {
        const std::string Name = Prefix + RandomHexText(16) + Extension;
        // O_EXCL never reuses an existing name; EEXIST retries with a new 16-digit name up to
        // UniqueFileAttempts times, while any other error stops at once. The caller gets an empty,
        // closed file.
        const int Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Handle >= 0) {
            ::close(Handle);
            return Name;
        }
        if (errno != EEXIST) {
            Reason = std::strerror(errno);
            break;
        }
    }
    throw EFCreateError("Cannot create a temporary file in \"" + Prefix + "\". " + Reason, Reason);
}

// -1 when stat fails; folders and devices report 0; links are followed.
std::int64_t FilesAndFolderUtils::GetFileSize(const std::string& FileName) {
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0)
        return -1;
    return S_ISREG(Info.st_mode) ? static_cast<std::int64_t>(Info.st_size) : 0;
}

bool FilesAndFolderUtils::CopyFile(const std::string& Source, const std::string& Target) {
    std::error_code Error;
    // Overwrites Target; errors come back as false, not exceptions.
    return fs::copy_file(Source, Target, fs::copy_options::overwrite_existing, Error) && !Error;
}

void FilesAndFolderUtils::SaveFileAtomic(const std::string& FileName, const std::string& Data,
                                         unsigned Mode) {
    // If Write or Commit throws, the destructor deletes the temporary file and the target stays as
    // it was.
    TFileReplacement Replacement(FileName, Mode);
    Replacement.Write(Data);
    Replacement.Commit();
}

// --- TFileReplacement

namespace {

// The digits of a temporary file's name and how long such a file is left to its writer.
constexpr std::size_t cTempNameDigits = 12;
// Seconds a temporary file must go unmodified before RemoveStrayTempFiles deletes it.
constexpr time_t cStrayTempFileAge = 60;

// The temporary file name of a replacement of the file named Name: "." Name "." hex digits ".tmp".
std::string TempFileName(const std::string& Name) {
    // For "data.ini" this is ".data.ini." plus 12 hex digits plus ".tmp"; the leading dot hides it
    // from plain listings.
    return "." + Name + "." + RandomHexText(static_cast<int>(cTempNameDigits)) + ".tmp";
}

// Whether Entry is named as TempFileName names the temporary files of Name.
bool IsTempFileNameOf(const std::string& Entry, const std::string& Name) {
    const std::string Prefix = "." + Name + ".";
    const std::string Suffix = ".tmp";
    // The length test comes first so the digit loop stays within Entry.
    if (Entry.size() != Prefix.size() + cTempNameDigits + Suffix.size() ||
        Entry.compare(0, Prefix.size(), Prefix) != 0 ||
        Entry.compare(Entry.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return false;
    for (std::size_t I = Prefix.size(); I < Prefix.size() + cTempNameDigits; ++I)
        if (!std::isxdigit(static_cast<unsigned char>(Entry[I])))
            return false;
    return true;
}

// Removes the temporary files of replacements of Target that a writer stopped midway (killed) left in its
// folder: regular files of this user, named as TempFileName names them and untouched for a minute, so that a
// replacement still being written by another process keeps its file. Nothing is reported.
void RemoveStrayTempFiles(const fs::path& Target) {
    const fs::path Folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
    const std::string Name = Target.filename().string();
    const time_t Before = ::time(nullptr) - cStrayTempFileAge;
    std::error_code Error;
    // Any iteration error ends the sweep silently.
    for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
        const std::string Entry = It->path().filename().string();
        struct stat Info {};
        // lstat keeps links from counting, so a link with a matching name is never deleted through
        // its target.
        if (!IsTempFileNameOf(Entry, Name) || ::lstat(It->path().c_str(), &Info) != 0 ||
            !S_ISREG(Info.st_mode) || Info.st_uid != ::geteuid() || Info.st_mtime > Before)
            continue;
        ::unlink(It->path().c_str());
    }
}

} // namespace

TFileReplacement::TFileReplacement(const std::string& FileName, unsigned Mode) : FFileName(FileName) {
    fs::path Target(FileName);
    std::error_code Error;
    // If canonical fails, the link path itself is replaced.
    if (fs::is_symlink(Target, Error)) {
        // Replace the file the link points at, not the link.
        const fs::path Resolved = fs::canonical(Target, Error);
        if (!Error)
            Target = Resolved;
    }
    FTarget = Target.string();
    // The temporary file sits in the target's folder so that the later rename stays on one file
    // system.
    const fs::path Folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
    struct stat Existing {};
    const bool Exists = ::stat(Target.c_str(), &Existing) == 0;
    if (Exists && S_ISDIR(Existing.st_mode))
        Fail(EISDIR);
    // A given mode always holds; otherwise the file keeps its mode, and a new one gets 0666 less the umask.
    FSetMode = Mode != 0 || Exists;
    // An existing 0640 file keeps 0640, and an explicit Mode is forced by fchmod in Commit
    // regardless of umask. A new file with Mode 0 gets 0666 masked by open and no fchmod, since
    // FSetMode is false.
    FMode = Mode != 0 ? Mode : (Exists ? (Existing.st_mode & 07777) : 0666);
    for (int Attempt = 0; Attempt < FilesAndFolderUtils::UniqueFileAttempts && FHandle < 0; ++Attempt) {
        FTempName = (Folder / TempFileName(Target.filename().string())).string();
        FHandle = ::open(FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FMode);
        // Only a name clash retries; other errors clear FTempName first so the destructor deletes
        // nothing.
        if (FHandle < 0 && errno != EEXIST) {
            const int Saved = errno;
            FTempName.clear();
            Fail(Saved);
        }
    }
    if (FHandle < 0) {
        FTempName.clear();
        throw EFCreateError("Cannot create file \"" + FFileName + "\". no free temporary name was found",
                            "no free temporary name was found");
    }
}

// Without a commit FTempName is still set, so the partial file is deleted.
TFileReplacement::~TFileReplacement() {
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FTempName.empty())
        ::unlink(FTempName.c_str());
}

void TFileReplacement::Write(const std::string& Data) {
    // With no handle the error is EBADF; otherwise it is the errno that WriteAll left.
    if (FHandle < 0 || !WriteAll(FHandle, Data))
        Fail(FHandle < 0 ? EBADF : errno);
}

void TFileReplacement::CloseHandle() {
    const int Handle = FHandle;
    // FHandle is reset before close, so a failing close cannot make the destructor close the same
    // number again.
    FHandle = -1;
    if (Handle >= 0 && ::close(Handle) != 0)
        Fail(errno);
}

void TFileReplacement::Commit() {
    if (FHandle < 0) {
        // Written by another writer through the name: opened again to set the mode and to sync it.
        FHandle = ::open(FTempName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (FHandle < 0)
            Fail(errno);
    }
    // fchmod on the handle sets the mode exactly; fsync before rename puts the data on disk before
    // the name points at it.
    if ((FSetMode && ::fchmod(FHandle, FMode) != 0) || ::fsync(FHandle) != 0)
        Fail(errno);
    CloseHandle();
    // rename replaces the target in one step.
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0)
        Fail(errno);
    // Cleared so that the destructor does not unlink the file that now carries the target's name.
    FTempName.clear();
    RemoveStrayTempFiles(FTarget);
}

// Always throws, with the strerror text as both message part and reason.
void TFileReplacement::Fail(int Error) {
    const std::string Reason = std::strerror(Error);
    throw EFCreateError("Cannot create file \"" + FFileName + "\". " + Reason, Reason);
}

std::string FilesAndFolderUtils::MoveDamagedFileAside(const std::string& FileName, const std::string& Why,
                                                      const std::string& Outcome, bool& Moved) {
    const std::string Aside = FileName + ".damaged";
    std::error_code Error;
    // Renaming over an existing ".damaged" file replaces it; failure is reported through Moved,
    // not an exception.
    std::filesystem::rename(FileName, Aside, Error);
    Moved = !Error;
    std::string Reason = Why;
    // Trailing dots and blanks are trimmed so the sentence ends with one period: "Bad header. "
    // becomes "Bad header".
    while (!Reason.empty() && (Reason.back() == '.' || Reason.back() == ' '))
        Reason.pop_back();
    std::string Notice = "The file \"" + FileName + "\" could not be read: " + Reason + ". ";
    if (Moved)
        Notice += "It was moved aside as \"" + Aside + "\"; " + Outcome;
    else
        Notice += "It could not be moved aside (" + Error.message() + "); " + Outcome;
    return Notice;
}

std::string FolderWithDelimiter(std::string Folder) {
    // An empty string becomes "/"; "a/" stays as it is.
    if (Folder.empty() || Folder.back() != '/')
        Folder += '/';
    return Folder;
}

std::string QuotedFileName(const std::string& FileName) {
    return "\"" + FileName + "\"";
}
