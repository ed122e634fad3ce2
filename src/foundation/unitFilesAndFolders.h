// Where the program keeps its files: the user's data folder, the program folder, temporary files, sizes and
// copies.
#pragma once

#include "common/Exceptions.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

//! A file could not be created or written; Reason() is the system's reason alone.
class EFCreateError : public EInOutError {
public:
    EFCreateError(const std::string& Message, const std::string& Reason)
        : EInOutError(Message), FReason(Reason) {}
    const char* ClassName() const noexcept override { return "EFCreateError"; }
    //! The system's reason for the failure ("Permission denied").
    const std::string& Reason() const { return FReason; }

private:
    std::string FReason; // the system's reason
};

//! A path names something other than a regular file (a folder, a FIFO, a device); it was left unread.
VALDRIX_DECLARE_EXCEPTION(ENotRegularFile, EInOutError);

//! Class operations on the program's folders and files.
class FilesAndFolderUtils {
public:
    //! The user's data folder, $XDG_DATA_HOME/Valdrix2 (default ~/.local/share/Valdrix2), without a trailing
    //! delimiter; not created here.
    static std::string GetLocalAppDataFolder();
    //! Makes the user's data folder and any missing parents, each private to the user (0700), and takes the
    //! rights of others from the data folder when it exists already; returns it. EFCreateError when it cannot
    //! be made.
    static std::string CreateUserDataFolder();
    //! The folder of the program file, with a trailing delimiter.
    static std::string GetProgramFolder();
    //! Makes GetProgramFolder answer Folder (tests); an empty Folder goes back to the program file's folder.
    static void SetProgramFolder(const std::string& Folder);
    //! The program file's name without folder and extension.
    static std::string GetProgramName();
    //! Where FileName is found: beside the program, else in the user's data folder; found in neither, beside
    //! the program when that folder is writable, else in the user's data folder. ForWriting: a file found
    //! beside the program that this user may not write is written in the user's data folder instead.
    static std::string GetFileBesideProgram(const std::string& FileName, bool ForWriting = false);
    //! The system temporary folder ($TMPDIR when it is an existing folder, else /tmp) with a trailing
    //! delimiter, followed by SubFolder.
    static std::string GetTempFolder(const std::string& SubFolder);
    //! Creates a new empty file of a random name with Extension (".tmp") in Folder and returns its full name.
    static std::string CreateUniqueFile(const std::string& Folder, const std::string& Extension);
    //! The file's size; -1 when there is no such entry.
    static std::int64_t GetFileSize(const std::string& FileName);
    //! Raises EInOutError saying what FileName is when it is not a regular file this user may read: missing,
    //! a folder, another kind of file (a FIFO, a device; ENotRegularFile for these two), or unreadable.
    static void CheckReadableFile(const std::string& FileName);
    //! Opens FileName with the open(2) Flags (with O_CREAT, a missing file is made with Mode) when it is a
    //! regular file, without waiting on whatever stands in its place; returns the descriptor, which the
    //! caller closes. Raises as CheckReadableFile does, naming the file; the system's reason for other
    //! failures.
    static int OpenRegularFile(const std::string& FileName, int Flags, unsigned Mode = 0);
    //! OpenRegularFile for writing a log, which may also go to a device (/dev/null); a FIFO, a socket or a
    //! folder is refused.
    static int OpenLogFile(const std::string& FileName, int Flags, unsigned Mode);
    //! Copies Source over Target; false when the copy fails.
    static bool CopyFile(const std::string& Source, const std::string& Target);
    //! Writes Data to a new file in FileName's folder and renames it over FileName; EFCreateError, with the
    //! system's reason, on failure. Mode 0: an existing file keeps its mode and a new one gets 0666 less the
    //! umask; any other Mode is the file's mode from then on.
    static void SaveFileAtomic(const std::string& FileName, const std::string& Data, unsigned Mode = 0);
    //! The mode of files that hold the user's paths and choices: readable and writable by the user only.
    static constexpr unsigned PrivateFileMode = 0600;
    //! Moves a file of the user's that cannot be read out of the way as FileName + ".damaged" (replacing an
    //! older one) and returns a sentence for the user that names the file, Why it could not be read and
    //! Outcome (how the program goes on). Moved is false when the file stays where it is.
    static std::string MoveDamagedFileAside(const std::string& FileName, const std::string& Why,
                                            const std::string& Outcome, bool& Moved);
    //! The number of names CreateUniqueFile tries before it gives up.
    static constexpr int UniqueFileAttempts = 100;
};

//! A file written under a temporary name beside its target and renamed over the target when complete; the
//! temporary file is removed when the object goes without Commit. Failures raise EFCreateError with the
//! system's reason. A target that is a symbolic link has the file it points at replaced.
class TFileReplacement {
public:
    //! Creates the empty temporary file; Mode as for FilesAndFolderUtils::SaveFileAtomic.
    explicit TFileReplacement(const std::string& FileName, unsigned Mode = 0);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    //! The temporary file's name, for a writer that opens it by name (after CloseHandle).
    const std::string& TempName() const { return FTempName; }
    //! Appends Data to the temporary file.
    void Write(const std::string& Data);
    //! Closes this object's handle of the temporary file.
    void CloseHandle();
    //! Sets the mode, syncs the temporary file to disk and renames it over the target.
    void Commit();

private:
    [[noreturn]] void Fail(int Error);

    std::string FFileName; // the target as given
    std::string FTarget;   // the file replaced
    std::string FTempName; // the temporary file; empty once renamed
    int FHandle = -1;      // open handle of the temporary file
    unsigned FMode = 0;    // the mode the file gets
    bool FSetMode = false; // the mode is set explicitly (not left to the umask)
};

//! A regular file opened for reading as a seekable stream (FilesAndFolderUtils::OpenRegularFile refuses
//! anything else, so that opening never waits on a FIFO).
class TRegularFileStream {
public:
    explicit TRegularFileStream(const std::string& FileName);
    ~TRegularFileStream();
    TRegularFileStream(const TRegularFileStream&) = delete;
    TRegularFileStream& operator=(const TRegularFileStream&) = delete;

    std::istream& Stream() noexcept { return FStream; }
    //! The whole file from its first byte.
    std::string ReadAll();

private:
    std::unique_ptr<std::streambuf> FBuffer; // owns the descriptor
    std::istream FStream;
};

//! Random upper-case hexadecimal digits, Count of them.
std::string RandomHexText(int Count);

//! The folder's path ending in exactly one '/' added when it has none.
std::string FolderWithDelimiter(std::string Folder);

//! The file's name in double quotes, as messages name files.
std::string QuotedFileName(const std::string& FileName);
