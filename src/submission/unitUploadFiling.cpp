/*
 * Holds the file operations of filing: trimming empty lines at a file's end, synced copies, moves
 * that fall back to a synced copy across file systems, unique names, and checks of where paths
 * lead. FindTrailingBlankLines sets the Keep offset that both RemoveTrailingBlankLines and
 * IsFiledCopyOf rely on, so a trimmed file and a filed copy hold the same bytes. Copies made
 * during moves go to a hidden temporary beside the target, so a half-written copy never holds the
 * target's name. ResolvedPath feeds IsResolvedPathUnder, and LocationOf feeds SamePlace. Failures
 * raise EInOutError with the system's message.
 */
#include "submission/unitUploadFiling.h"

#include "common/Exceptions.h"
#include "foundation/unitFilesAndFolders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace UploadFiling {

namespace {

// Opens the file read-only only to flush its data to disk; the descriptor is closed before the
// fsync result is checked, so a failed fsync does not leak it.
void SyncFile(const std::string& FileName) {
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        throw EInOutError("Cannot open \"" + FileName + "\": " + std::strerror(errno));
    const int Result = ::fsync(Fd);
    ::close(Fd);
    if (Result != 0)
        throw EInOutError("Cannot write \"" + FileName + "\" to disk: " + std::strerror(errno));
}

// The temporary sits in the target's own folder, so renaming it onto the target stays on one file
// system; target /a/b.txt gives /a/.b.txt.valdrix- followed by RandomHexText(8).
std::string TempNameBeside(const std::string& Target) {
    const fs::path P(Target);
    return (P.parent_path() / ("." + P.filename().string() + ".valdrix-" + RandomHexText(8))).string();
}

} // namespace

TTrailingBlankLines FindTrailingBlankLines(const std::string& FileName) {
    std::error_code Ec;
    const std::uintmax_t Size = fs::file_size(FileName, Ec);
    if (Ec)
        throw EInOutError("Cannot read \"" + FileName + "\": " + Ec.message());
    std::ifstream In(FileName, std::ios::binary);
    const auto ReadAt = [&](std::uintmax_t At, std::vector<char>& Buffer) {
        In.seekg(static_cast<std::streamoff>(At));
        In.read(Buffer.data(), static_cast<std::streamsize>(Buffer.size()));
        if (!In)
            throw EInOutError("Cannot read \"" + FileName + "\"");
    };
    const std::uintmax_t Chunk = 4096;
    std::vector<char> Buffer;
    // ContentEnd: just after the last byte that is not a line end.
    std::uintmax_t ContentEnd = Size;
    // Reads backwards in 4096-byte chunks until it finds a byte that is neither CR nor LF; each
    // line-end byte moves ContentEnd back by one. For "a\r\n\r\n" (5 bytes) the scan passes four
    // line-end bytes and stops at 'a', leaving ContentEnd at 1.
    for (bool Found = false; ContentEnd > 0 && !Found;) {
        const std::uintmax_t Start = ContentEnd > Chunk ? ContentEnd - Chunk : 0;
        Buffer.resize(static_cast<std::size_t>(ContentEnd - Start));
        ReadAt(Start, Buffer);
        for (std::size_t I = Buffer.size(); I > 0 && !Found; --I) {
            Found = Buffer[I - 1] != '\n' && Buffer[I - 1] != '\r';
            if (!Found)
                --ContentEnd;
        }
    }
    TTrailingBlankLines Result;
    Result.Keep = Size;
    if (ContentEnd == 0 || ContentEnd == Size)
        return Result; // only line ends, or no line end after the last line: nothing is a blank line
    // The last line keeps its own line end: CR LF, LF or CR.
    Buffer.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(2, Size - ContentEnd)));
    ReadAt(ContentEnd, Buffer);
    // Continuing the example, the two bytes after 'a' are CR LF, so Keep is 1 + 2 = 3; for
    // "a\n\n\n" they are LF LF, so Keep is 2.
    Result.Keep = ContentEnd + (Buffer.size() == 2 && Buffer[0] == '\r' && Buffer[1] == '\n' ? 2 : 1);
    bool AfterCR = false;
    // AfterCR carries over from one chunk to the next, so a CR LF pair split across a chunk border
    // still counts once. The tail "\r\n" of the first example counts 1; the tail "\n\n" of the
    // second counts 2.
    for (std::uintmax_t At = Result.Keep; At < Size; At += Buffer.size()) {
        Buffer.resize(static_cast<std::size_t>(std::min(Chunk, Size - At)));
        ReadAt(At, Buffer);
        for (const char C : Buffer) {
            if (C == '\r' || !AfterCR)
                ++Result.Count; // a CR LF pair is one line end
            AfterCR = C == '\r';
        }
    }
    return Result;
}

// A file with no empty lines at its end is left untouched and not synced; otherwise it is cut to
// Keep bytes and synced before the count is returned.
int RemoveTrailingBlankLines(const std::string& FileName) {
    const TTrailingBlankLines Blank = FindTrailingBlankLines(FileName);
    if (Blank.Count == 0)
        return 0;
    std::error_code Ec;
    fs::resize_file(FileName, Blank.Keep, Ec);
    if (Ec)
        throw EInOutError("Cannot write \"" + FileName + "\": " + Ec.message());
    SyncFile(FileName);
    return Blank.Count;
}

// The sizes are compared first, so only Keep bytes of DataFile are ever read; the empty lines that
// filing removes are never compared. A Copy whose size cannot be read counts as no copy.
bool IsFiledCopyOf(const std::string& Copy, const std::string& DataFile) {
    std::error_code Ec;
    const std::uintmax_t Keep = FindTrailingBlankLines(DataFile).Keep;
    if (fs::file_size(Copy, Ec) != Keep || Ec)
        return false;
    std::ifstream A(Copy, std::ios::binary), B(DataFile, std::ios::binary);
    std::vector<char> BufferA(65536), BufferB(65536);
    for (std::uintmax_t Left = Keep; Left > 0;) {
        const auto N = static_cast<std::streamsize>(std::min<std::uintmax_t>(Left, BufferA.size()));
        if (!A.read(BufferA.data(), N) || !B.read(BufferB.data(), N))
            throw EInOutError("Cannot read \"" + Copy + "\" or \"" + DataFile + "\"");
        if (!std::equal(BufferA.begin(), BufferA.begin() + N, BufferB.begin()))
            return false;
        Left -= static_cast<std::uintmax_t>(N);
    }
    return true;
}

void CopyFileSynced(const std::string& Source, const std::string& Target) {
    std::error_code Ec;
    fs::copy_file(Source, Target, fs::copy_options::overwrite_existing, Ec);
    if (Ec)
        throw EInOutError("Cannot copy \"" + Source + "\" to \"" + Target + "\": " + Ec.message());
    SyncFile(Target);
}

// Only a cross-device error (EXDEV) falls back to copying. The copy is synced and renamed onto
// Target, and only then is the source removed; errors in that removal are ignored. If the copy or
// the rename fails, the temporary is removed and the error is raised again.
void MoveFile(const std::string& Source, const std::string& Target) {
    std::error_code Ec;
    fs::rename(Source, Target, Ec);
    if (!Ec)
        return;
    if (Ec != std::errc::cross_device_link)
        throw EInOutError("Cannot move \"" + Source + "\" to \"" + Target + "\": " + Ec.message());
    const std::string Temp = TempNameBeside(Target);
    try {
        CopyFileSynced(Source, Temp);
        fs::rename(Temp, Target);
    } catch (...) {
        fs::remove(Temp, Ec);
        throw;
    }
    fs::remove(Source, Ec);
}

// With RENAME_NOREPLACE, an existing Target makes renameat2 fail with EEXIST, which is raised at
// once. EINVAL and ENOSYS mean the file system lacks that rename, and EXDEV means another file
// system; both go on to the link fallback.
void MoveFileNoReplace(const std::string& Source, const std::string& Target) {
    const auto Refuse = [&](int Error) {
        throw EInOutError("Cannot move \"" + Source + "\" to \"" + Target + "\": " + std::strerror(Error));
    };
    if (::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != EXDEV)
        Refuse(errno);
    // A file system without the no-replace rename, or another one: a new link (or a synced copy linked in)
    // never takes the name of an existing file.
    const bool OtherFileSystem = errno == EXDEV;
    std::string From = Source;
    if (OtherFileSystem) {
        From = TempNameBeside(Target);
        CopyFileSynced(Source, From);
    }
    // link() fails on an existing Target, which keeps the no-replace rule. errno is saved first
    // because the unlink of the temporary may change it.
    if (::link(From.c_str(), Target.c_str()) != 0) {
        const int Error = errno;
        if (OtherFileSystem)
            ::unlink(From.c_str());
        Refuse(Error);
    }
    if (OtherFileSystem)
        ::unlink(From.c_str());
    ::unlink(Source.c_str());
}

// Name "report" gives report_ followed by the day, month and two-digit year of FileTime, then
// report_..._2, _3 and so on while each name exists. An error checking existence counts as no file
// and ends the search.
std::string MakeUniqueName(const std::string& Name, const QDateTime& FileTime) {
    const std::string Date = FileTime.toString(QStringLiteral("ddMMyy")).toStdString();
    std::string Result = Name + "_" + Date;
    std::error_code Ec;
    for (int N = 2; fs::exists(Result, Ec); ++N)
        Result = Name + "_" + Date + "_" + std::to_string(N);
    return Result;
}

// Compares normalised path components one by one, and a Path equal to Folder counts as under it.
// Folder /up with Path /up/x/../y normalises to /up/y and is accepted; /up2/y fails at its second
// component. Any ".." left below the folder is refused.
bool IsPathUnder(const std::string& Path, const std::string& Folder) {
    if (Folder.empty())
        return false;
    const fs::path P = fs::path(Path).lexically_normal();
    fs::path F = fs::path(Folder).lexically_normal();
    if (!F.has_filename())
        F = F.parent_path();
    auto PI = P.begin();
    for (auto FI = F.begin(); FI != F.end(); ++FI, ++PI)
        if (PI == P.end() || *PI != *FI)
            return false;
    for (; PI != P.end(); ++PI)
        if (*PI == "..")
            return false;
    return true;
}

// Empty and "." names at the end are dropped first, so the loop's last name is a real one, and
// that name is never resolved.
std::string ResolvedPath(const std::string& Path) {
    std::error_code Ec;
    const fs::path Whole = fs::absolute(fs::path(Path), Ec);
    const fs::path Relative = Whole.relative_path();
    std::vector<fs::path> Names(Relative.begin(), Relative.end());
    while (!Names.empty() && (Names.back().empty() || Names.back() == "."))
        Names.pop_back();
    fs::path Result = Whole.root_path();
    for (std::size_t I = 0; I < Names.size(); ++I) {
        const fs::path& Name = Names[I];
        if (Name.empty() || Name == ".")
            continue;
        // ".." takes the parent of the folder already resolved, as the system does. If /a/l links
        // to /b, then /a/l/../f becomes /b, then /, then /f.
        if (Name == "..") {
            Result = Result.parent_path();
            continue;
        }
        Result /= Name;
        if (I + 1 == Names.size())
            break;
        // A folder that exists is replaced by its real path; one that does not is kept by name, and so is
        // everything below it. A link that leads nowhere (or round) leaves the path unresolved.
        if (fs::exists(fs::symlink_status(Result, Ec))) {
            Result = fs::canonical(Result, Ec);
            if (Ec)
                return {};
        }
    }
    return Result.string();
}

// The folder goes through weakly_canonical, which follows its links while keeping a missing tail
// by name. A failure there, or an empty resolved path, answers false.
bool IsResolvedPathUnder(const std::string& Path, const std::string& Folder) {
    if (Folder.empty())
        return false;
    std::error_code Ec;
    const fs::path RealFolder = fs::weakly_canonical(fs::path(Folder), Ec);
    const std::string RealPath = ResolvedPath(Path);
    return !Ec && !RealPath.empty() && IsPathUnder(RealPath, RealFolder.string());
}

// Touches no file system: "/a/b/" and "/a/b" compare equal, because an empty last name is dropped.
bool SameLexicalPath(const std::string& A, const std::string& B) {
    const auto Normal = [](const std::string& Path) {
        const fs::path P = fs::path(Path).lexically_normal();
        return P.has_filename() ? P : P.parent_path();
    };
    return Normal(A) == Normal(B);
}

// equivalent is asked only when both paths exist; an error answers false.
bool SamePath(const std::string& A, const std::string& B) {
    if (fs::path(A).lexically_normal() == fs::path(B).lexically_normal())
        return true;
    std::error_code Ec;
    return fs::exists(A, Ec) && fs::exists(B, Ec) && fs::equivalent(A, B, Ec);
}

TLocation LocationOf(const std::string& Path) {
    std::error_code Ec;
    // The path as written: the system takes ".." from where a link leads, not from the name before it.
    fs::path At = fs::absolute(fs::path(Path), Ec);
    // Strips trailing separators, so stat is given a real last name.
    while (!At.has_filename() && At != At.parent_path())
        At = At.parent_path();
    fs::path Below;
    for (;;) {
        struct stat Status {};
        if (::stat(At.c_str(), &Status) == 0) {
            // A name that does not exist yet and a ".." after it cancel once it is made: what is left is
            // looked up again, as it may name folders that exist.
            const fs::path Rest = Below.lexically_normal();
            if (!Below.empty() && Rest != Below)
                return LocationOf((At / Rest).string());
            return {Status.st_dev, Status.st_ino, Rest.string()};
        }
        if ((errno != ENOENT && errno != ENOTDIR) || At == At.parent_path())
            throw EInOutError("Cannot look at \"" + At.string() + "\": " + std::strerror(errno));
        // Missing names are collected in Below. For /up/new/../x with only /up existing, the climb
        // ends at /up with Below new/../x, which normalises to x, so /up/x is looked up again.
        Below = Below.empty() ? At.filename() : At.filename() / Below;
        At = At.parent_path();
    }
}

bool SamePlace(const std::string& A, const std::string& B, const std::function<void()>& Between) {
    TLocation First = LocationOf(A);
    // A pass returns only when A leads to the same place both before and after B is looked up;
    // after 100 changed passes the lookup gives up.
    for (int Pass = 0; Pass < 100; ++Pass) {
        if (Between)
            Between();
        const TLocation Other = LocationOf(B);
        const TLocation Again = LocationOf(A);
        if (Again == First)
            return First == Other; // A's way did not change while B was looked up
        First = Again;
    }
    throw EInOutError("Cannot compare \"" + A + "\" with \"" + B +
                      "\": the folders on the way keep changing");
}

// The text is flushed and fsynced in a hidden temporary, then renamed over FileName, so a reader
// sees either the old content or the new whole. A failed rename removes the temporary.
void WriteFileAtomically(const std::string& FileName, const std::string& Text) {
    const std::string Temp = TempNameBeside(FileName);
    {
        std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
        Out << Text;
        if (!Out.flush())
            throw EInOutError("Cannot write \"" + FileName + "\"");
    }
    SyncFile(Temp);
    std::error_code Ec;
    fs::rename(Temp, FileName, Ec);
    if (Ec) {
        fs::remove(Temp, Ec);
        throw EInOutError("Cannot write \"" + FileName + "\"");
    }
}

} // namespace UploadFiling
