/*
 * Compiles one C++ source file into a rule package with a compiler found on PATH or given as a
 * path. It takes a non-blocking flock on ".compile.lock" in the source's folder and deletes any
 * earlier package. It then spawns the compiler without a shell, with stdout and stderr piped
 * together. Each output line goes to OnLog as it arrives, OnIdle runs between polls, and the
 * process group is killed at the timeout. A compile succeeds only on exit status 0 with the
 * package file present. DiscardPackage uses the same lock file to delete a package when no compile
 * ran.
 */
#include "devtools/unitComponentInstaller.h"

#include "devtools/unitPackageBuildSettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace fs = std::filesystem;

namespace {
const std::string cstrASTERISKS(39, '*');
const char* const cstrDEFAULT_COMPILER = "c++";

std::string Quoted(const std::string& Text) {
    return "\"" + Text + "\"";
}

// Errors from is_regular_file count as "not a file"; access checks execute permission for this
// process.
bool IsExecutableFile(const fs::path& Path) {
    std::error_code ec;
    return fs::is_regular_file(Path, ec) && ::access(Path.c_str(), X_OK) == 0;
}

// Closes a descriptor when it goes.
struct TFileDescriptor {
    // -1 means there is nothing to close; Run clears writeEnd this way so that it is not closed
    // twice.
    int Fd = -1;
    ~TFileDescriptor() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// The result of one run of the compiler.
struct TRunResult {
    bool Started = false;  // the process could be started
    bool TimedOut = false; // it was stopped after the timeout
    int Status = 0;        // waitpid status
    std::string Output;    // standard output and error, interleaved
    std::string Failure;   // why it could not be started
};

// Runs Arguments (no shell) in Folder and waits for it, passing each complete line of its output to OnLine as
// it arrives and calling OnIdle at least every 100 ms while it waits; stops it after Timeout.
TRunResult Run(const std::vector<std::string>& Arguments, const fs::path& Folder,
               std::chrono::seconds Timeout, const std::function<void(const std::string&)>& OnLine,
               const std::function<void()>& OnIdle) {
    TRunResult result;
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe ends out of the child; the child gets the write end only through
    // the dup2 actions onto 1 and 2.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.Failure = "no pipe for the compiler's output";
        return result;
    }
    TFileDescriptor readEnd{pipeFds[0]}, writeEnd{pipeFds[1]};

    std::vector<char*> argv;
    for (const std::string& argument : Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the compiler reads end of file instead of the
    // parent's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both stdout and stderr go to the same pipe, which is why Output holds them interleaved.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Fd, 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Fd, 2);
    posix_spawn_file_actions_addchdir_np(&actions, Folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that a stop reaches the compiler's own children too.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must already be a path such as the one
    // FindCompiler returns; the error comes back as the return value, not in errno.
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(std::exchange(writeEnd.Fd, -1));
    if (error != 0) {
        result.Failure = std::strerror(error);
        return result;
    }
    result.Started = true;

    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    char buffer[4096];
    std::size_t passed = 0; // the output before this offset went to OnLine
    // Hands each complete line to OnLine and moves passed past its newline. With Output "a\nb" and
    // passed 0, OnLine gets "a", passed becomes 2, and "b" waits for its newline.
    const auto passLines = [&] {
        std::size_t to;
        while ((to = result.Output.find('\n', passed)) != std::string::npos) {
            if (OnLine)
                OnLine(result.Output.substr(passed, to - passed));
            passed = to + 1;
        }
    };
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        if (OnIdle)
            OnIdle();
        pollfd pfd{readEnd.Fd, POLLIN, 0};
        // Waits at most 100 ms or the time left, whichever is less. With 40 ms left it waits 40
        // ms, so OnIdle and the deadline check run again promptly.
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR)
            break;
        // A poll timeout or EINTR loops back to the deadline check and OnIdle.
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(readEnd.Fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of file: every write end is closed, normally once the compiler and
        // its children have ended.
        if (got <= 0)
            break;
        result.Output.append(buffer, static_cast<std::size_t>(got));
        passLines();
    }
    // A last line without a trailing newline is passed here.
    if (passed < result.Output.size() && OnLine)
        OnLine(result.Output.substr(passed));
    // Retries waitpid on EINTR so the child is always reaped.
    while (::waitpid(pid, &result.Status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// Holds an exclusive lock on a file of the compile folder, so that two compiles never share its files.
class TCompileLock {
public:
    explicit TCompileLock(const fs::path& File) {
        FFd = ::open(File.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB makes a busy lock fail at once instead of waiting; a failed open also leaves
        // Locked false. The lock is released when the destructor closes the descriptor.
        FLocked = FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) == 0;
    }
    ~TCompileLock() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TCompileLock(const TCompileLock&) = delete;
    TCompileLock& operator=(const TCompileLock&) = delete;
    bool Locked() const { return FLocked; }

private:
    int FFd = -1;
    bool FLocked = false;
};
} // namespace

TPackageBuildSettings DefaultPackageBuildSettings() {
    TPackageBuildSettings settings;
    for (const char* flag : cstrPACKAGE_BUILD_FLAGS)
        settings.Flags.emplace_back(flag);
    settings.IncludeDirs.emplace_back(cstrPACKAGE_BUILD_INCLUDE_DIR);
    settings.RuntimeLibrary = cstrPACKAGE_BUILD_RUNTIME;
    return settings;
}

TComponentInstaller::TComponentInstaller() : Settings(DefaultPackageBuildSettings()) {}

void TComponentInstaller::WriteLog(const std::string& Text, bool NewLine) const {
    if (OnLog)
        OnLog(Text, NewLine);
}

fs::path TComponentInstaller::FindCompiler() const {
    const std::string name = Compiler.empty() ? cstrDEFAULT_COMPILER : Compiler;
    // A name with a slash is used as given, relative to the current folder, with no PATH search.
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? fs::path(name) : fs::path();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t from = 0;
    // The test "from <= size" also visits the entry after the last colon. "/usr/bin::/bin" yields
    // "/usr/bin", "" and "/bin"; an unset PATH yields a single empty entry, so nothing is found.
    while (from <= folders.size()) {
        std::size_t to = folders.find(':', from);
        if (to == std::string::npos)
            to = folders.size();
        const std::string folder = folders.substr(from, to - from);
        // An empty entry would mean the current folder; it is not searched.
        if (!folder.empty() && fs::path(folder).is_absolute() && IsExecutableFile(fs::path(folder) / name))
            return fs::path(folder) / name;
        from = to + 1;
    }
    return {};
}

std::vector<std::string> TComponentInstaller::CompilerArguments(const fs::path& CompilerFile,
                                                                const fs::path& SourceFile,
                                                                const fs::path& PackageFile,
                                                                const std::string& PackageName) const {
    // The order is: compiler, flags, one -I per include root, the -D name, source, -o package, and
    // the run time last.
    std::vector<std::string> arguments{CompilerFile.string()};
    arguments.insert(arguments.end(), Settings.Flags.begin(), Settings.Flags.end());
    for (const fs::path& folder : Settings.IncludeDirs)
        arguments.push_back("-I" + folder.string());
    // The argument is passed without a shell, so a PackageName with spaces stays one argument; for
    // "Rules" it is "-DVALDRIX_PACKAGE_NAME=Rules".
    arguments.push_back("-DVALDRIX_PACKAGE_NAME=" + PackageName);
    arguments.push_back(SourceFile.string());
    arguments.push_back("-o");
    arguments.push_back(PackageFile.string());
    if (!Settings.RuntimeLibrary.empty())
        arguments.push_back(Settings.RuntimeLibrary.string());
    return arguments;
}

void TComponentInstaller::RemoveEarlierPackage(const fs::path& PackageFile) {
    std::error_code ec;
    // A failed remove, including a missing file, is ignored; only a file that still exists raises.
    fs::remove(PackageFile, ec);
    if (fs::exists(PackageFile, ec))
        throw EInOutError("The package " + Quoted(PackageFile.string()) +
                          " left by an earlier compile cannot be deleted.");
}

void TComponentInstaller::DiscardPackage(const fs::path& PackageFile) {
    const fs::path folder = fs::absolute(PackageFile).parent_path();
    std::error_code ec;
    // With no folder there is no package to delete.
    if (!fs::is_directory(folder, ec))
        return;
    TCompileLock lock(folder / ".compile.lock");
    if (lock.Locked())
        RemoveEarlierPackage(PackageFile);
}

bool TComponentInstaller::CompilePackage(const fs::path& SourceFile, const fs::path& PackageFile,
                                         const std::string& PackageName) {
    WriteLog(cstrASTERISKS, true);
    WriteLog("BEGIN: Compiling Component Package", true);
    WriteLog(cstrASTERISKS, true);
    // The source's folder is both the compiler's working folder and the place of the lock file.
    const fs::path folder = fs::absolute(SourceFile).parent_path();
    bool succeeded = false;
    const fs::path compiler = FindCompiler();
    // The lock is taken before the compiler check, so a missing compiler still clears the earlier
    // package when no other compile holds the folder.
    TCompileLock lock(folder / ".compile.lock");
    if (compiler.empty()) {
        WriteLog("Compiler " + Quoted(Compiler.empty() ? cstrDEFAULT_COMPILER : Compiler) +
                     " not found (a name without \"/\" is looked for in the folders of PATH).",
                 true);
        if (lock.Locked())
            RemoveEarlierPackage(PackageFile);
    } else if (!lock.Locked()) {
        // Another holder of the lock means nothing is deleted and the compile reports failure.
        WriteLog("Another compile is running in " + Quoted(folder.string()) + ".", true);
    } else {
        // May raise EInOutError, which leaves CompilePackage without the closing log lines; the
        // lock is released on unwind.
        RemoveEarlierPackage(PackageFile);
        std::error_code ec;
        const std::vector<std::string> arguments =
            CompilerArguments(compiler, fs::absolute(SourceFile), fs::absolute(PackageFile), PackageName);
        WriteLog("Compiling package " + PackageName, true);
        WriteLog("Working Dir: " + folder.string(), true);
        std::string command;
        for (const std::string& argument : arguments)
            command += (command.empty() ? "" : " ") + Quoted(argument);
        WriteLog("Command: " + command, true);

        const TRunResult result = Run(
            arguments, folder, std::chrono::seconds(TimeoutSeconds),
            [this](const std::string& Line) { WriteLog(Line, true); }, OnIdle);
        if (!result.Started)
            WriteLog("The compiler " + Quoted(compiler.string()) + " could not be started: " + result.Failure,
                     true);
        else if (result.TimedOut)
            WriteLog("The compiler was stopped after " + std::to_string(TimeoutSeconds) + " seconds.", true);
        else if (!WIFEXITED(result.Status) || WEXITSTATUS(result.Status) != 0)
            WriteLog("The compiler ended with status " +
                         std::to_string(WIFEXITED(result.Status) ? WEXITSTATUS(result.Status) : -1) + ".",
                     true);
        // Exit status 0 alone is not enough: the package file must also exist. Any failure removes
        // whatever partial file was written.
        succeeded = result.Started && !result.TimedOut && WIFEXITED(result.Status) &&
                    WEXITSTATUS(result.Status) == 0 && fs::is_regular_file(PackageFile, ec);
        if (!succeeded)
            fs::remove(PackageFile, ec);
    }
    // Every branch that returns normally ends with the same result lines and closing banner.
    if (succeeded) {
        WriteLog("##### Compilation succeeded.", true);
        WriteLog("Found compiled package file: " + PackageFile.string(), true);
    } else {
        WriteLog("##### Compilation failed!", true);
        WriteLog("Could not find compiled package file: " + PackageFile.string(), true);
    }
    WriteLog(cstrASTERISKS, true);
    WriteLog("END: Compiling Component Package", true);
    WriteLog(cstrASTERISKS, true);
    return succeeded;
}
