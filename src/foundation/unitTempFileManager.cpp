/*
 * Gives each process its own mode-0700 folder "<pid>-<random>" inside a per-user parent folder,
 * and removes the folders of processes that no longer run. MakePrivateFolder works in a fixed
 * order: choose the base folder, create and check the parent, sweep stale sibling folders, then
 * create the new folder with mkdtemp and record it in FCreatedFolders. ClearFolder only empties
 * the current folder. The destructor removes every recorded folder, so folders left behind by
 * SetTempFilePath stay until then.
 */
#include "foundation/unitTempFileManager.h"

#include "common/Exceptions.h"
#include "foundation/unitFilesAndFolders.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// "<pid>-<anything>" gives the pid; 0 for other names.
pid_t FolderProcess(const std::string& Name) {
    const std::size_t Dash = Name.find('-');
    // At most nine digits are accepted, so the number fits a 32-bit pid_t; "1234-ab" gives 1234,
    // while "-ab", "1234", "1234-" and "12a4-b" give 0.
    if (Dash == 0 || Dash == std::string::npos || Dash > 9 || Dash + 1 == Name.size())
        return 0;
    pid_t Pid = 0;
    for (std::size_t I = 0; I < Dash; ++I) {
        if (Name[I] < '0' || Name[I] > '9')
            return 0;
        Pid = Pid * 10 + (Name[I] - '0');
    }
    return Pid;
}

} // namespace

TTempFileManager::TTempFileManager() : FProgramName(FilesAndFolderUtils::GetProgramName()) {
    SetupFolder();
    ClearFolder();
}

TTempFileManager::~TTempFileManager() {
    ClearFolder();
    for (const std::string& Each : FCreatedFolders) {
        std::error_code Error;
        fs::remove_all(Each, Error);
    }
}

std::string TTempFileManager::PrivateParentFolder(const std::string& Base) {
    const std::string Parent = FolderWithDelimiter(Base) + "Valdrix2-" + std::to_string(::geteuid());
    // EEXIST is accepted because every run of the same user shares this parent; whatever already
    // stands there is checked below.
    if (::mkdir(Parent.c_str(), 0700) != 0 && errno != EEXIST)
        throw EInOutError("Cannot create the temporary folder \"" + Parent + "\". " + std::strerror(errno));
    struct stat Info {};
    // lstat does not follow a symbolic link, so a link under this name fails the S_ISDIR test
    // rather than being followed.
    if (::lstat(Parent.c_str(), &Info) != 0)
        throw EInOutError("Cannot use the temporary folder \"" + Parent + "\". " + std::strerror(errno));
    if (!S_ISDIR(Info.st_mode) || Info.st_uid != ::geteuid())
        throw EInOutError("The temporary folder \"" + Parent + "\" is not a folder of this user");
    // Group and other permission bits on an existing parent are cleared; a failing chmod is not
    // reported.
    if ((Info.st_mode & 077) != 0)
        ::chmod(Parent.c_str(), 0700);
    return FolderWithDelimiter(Parent);
}

void TTempFileManager::RemoveStaleFolders(const std::string& Parent) {
    std::error_code Error;
    for (fs::directory_iterator It(Parent, Error), End; !Error && It != End; It.increment(Error)) {
        const pid_t Pid = FolderProcess(It->path().filename().string());
        // Only real folders of other processes are considered: symbolic links are never followed,
        // and the process's own pid is skipped.
        if (Pid <= 0 || Pid == ::getpid() || !It->is_directory(Error) || It->is_symlink(Error))
            continue;
        // Signal 0 only probes the process. ESRCH means no such process; EPERM means it runs under
        // another user, so that folder stays. A reused pid keeps its folder until the pid is free
        // again.
        if (::kill(Pid, 0) != 0 && errno == ESRCH) {
            std::error_code Ignored;
            fs::remove_all(It->path(), Ignored);
        }
    }
}

std::string TTempFileManager::MakePrivateFolder(const std::string& Path) {
    std::string Base;
    if (Path.empty()) {
        Base = FilesAndFolderUtils::GetTempFolder("");
    } else {
        Base = FolderWithDelimiter(Path);
        std::error_code Error;
        fs::create_directories(Base, Error);
        if (Error)
            throw EInOutError("Cannot create the temporary folder \"" + Base + "\". " + Error.message());
    }
    const std::string Parent = PrivateParentFolder(Base);
    RemoveStaleFolders(Parent);
    std::string Pattern = Parent + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700, so Pattern then
    // holds the real name.
    if (::mkdtemp(Pattern.data()) == nullptr)
        throw EInOutError("Cannot create a temporary folder in \"" + Parent + "\". " + std::strerror(errno));
    FCreatedFolders.push_back(Pattern);
    return FolderWithDelimiter(Pattern);
}

void TTempFileManager::SetupFolder() {
    FFolder = MakePrivateFolder(FTempFilePath);
}

void TTempFileManager::ClearFolder() {
    if (FFolder.empty())
        return;
    std::error_code Error;
    for (fs::directory_iterator It(FFolder, Error), End; !Error && It != End; It.increment(Error)) {
        std::error_code Ignored;
        // Subfolders are left alone; a symbolic link is removed as a link and never followed to
        // its target.
        if (!It->is_directory(Ignored) || It->is_symlink(Ignored))
            fs::remove(It->path(), Ignored);
    }
}

std::string TTempFileManager::GetTempFileName(const std::string& Extension) {
    return FilesAndFolderUtils::CreateUniqueFile(FFolder, Extension);
}

void TTempFileManager::SetTempFilePath(const std::string& Path) {
    if (Path == FTempFilePath)
        return;
    // If MakePrivateFolder raises, FTempFilePath keeps its old value, so the same Path is tried
    // again on the next call.
    FFolder = MakePrivateFolder(Path);
    FTempFilePath = Path;
}

TTempFileManager& TempFileManager() {
    static const auto Manager = std::make_unique<TTempFileManager>();
    return *Manager;
}
