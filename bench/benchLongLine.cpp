// Peak resident memory of valdrix2-validate on one line without a line break, beside a run on a file of one
// short line: what one huge line costs. Usage: bench_long_line [megabytes, default 256].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared by hand so that posix_spawn can pass the parent's environment to the child, including
// the XDG_DATA_HOME that PeakMegabytes sets just before each spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// VALDRIX_BINARY_DIR comes from the build, so the bench runs the validator built beside it.
const std::string cTool = std::string(VALDRIX_BINARY_DIR) + "/bin/valdrix2-validate";

// Writes exactly Bytes bytes of 'B' and no line break, in 1 MiB writes with the last one trimmed:
// 100 bytes makes one write of 100, and 256 MiB makes 256 full writes.
void WriteLine(const std::string& FileName, std::int64_t Bytes) {
    std::FILE* Out = std::fopen(FileName.c_str(), "wb");
    if (!Out) {
        std::perror("fopen");
        std::exit(1);
    }
    const std::string Block(1 << 20, 'B');
    for (std::int64_t Written = 0; Written < Bytes; Written += static_cast<std::int64_t>(Block.size()))
        std::fwrite(Block.data(), 1,
                    static_cast<std::size_t>(std::min<std::int64_t>(Bytes - Written, Block.size())), Out);
    std::fclose(Out);
}

// Runs the validator on DataFile with its output thrown away; the child's peak resident memory in MB.
double PeakMegabytes(const std::string& DataFile, const std::string& UserFolder, double& Seconds) {
    // The metadata is taken from the same build folder as the tool.
    const std::string Metadata = std::string(VALDRIX_BINARY_DIR) + "/bin/MetaData";
    std::vector<std::string> Arguments{cTool,          "--metadata",  Metadata,
                                       "--collection", "BrelmFD1920", DataFile};
    std::vector<char*> Argv;
    for (std::string& Argument : Arguments)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    ::setenv("XDG_DATA_HOME", UserFolder.c_str(), 1);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The child's standard output goes to /dev/null, so its report costs no terminal time, while
    // its standard error still shows.
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so Seconds includes starting the process.
    const auto Start = std::chrono::steady_clock::now();
    pid_t Child = 0;
    if (posix_spawn(&Child, cTool.c_str(), &Actions, nullptr, Argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&Actions);
    int Status = 0;
    // wait4 both reaps the child and fills Usage with its resources; ru_maxrss is in kilobytes on
    // Linux.
    struct rusage Usage {};
    ::wait4(Child, &Status, 0, &Usage);
    Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    // Exit statuses 0 and 1 both count as a finished run; a signal or any higher status stops the
    // bench.
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) > 1) {
        std::fprintf(stderr, "valdrix2-validate ended with status %d\n", Status);
        std::exit(1);
    }
    return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int Argc, char** Argv) {
    // With no argument the long line is 256 MiB.
    const std::int64_t Megabytes = Argc > 1 ? std::atoll(Argv[1]) : 256;
    // The process id in the folder name keeps two runs at once from sharing files.
    const fs::path Folder = fs::temp_directory_path() / ("valdrix-long-line-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    const std::string Short = (Folder / "short.txt").string(), Long = (Folder / "long.txt").string();
    WriteLine(Short, 100);
    // Shifting by 20 turns MiB into bytes: 256 gives 268435456.
    WriteLine(Long, Megabytes << 20);
    double ShortSeconds = 0, LongSeconds = 0;
    // The short run measures what the tool needs with almost no input, the baseline taken off the
    // long run's peak.
    const double Base = PeakMegabytes(Short, (Folder / "user").string(), ShortSeconds);
    const double Peak = PeakMegabytes(Long, (Folder / "user").string(), LongSeconds);
    std::printf("one line of 100 bytes:           peak %8.1f MB, %6.2f s\n", Base, ShortSeconds);
    std::printf("one line of %5lld MB, no break: peak %8.1f MB, %6.2f s\n", static_cast<long long>(Megabytes),
                Peak, LongSeconds);
    // Both peaks are in MiB, so with Base 80, Peak 600 and 256 MiB the line costs (600 - 80) /
    // 256, about 2.03 times its size.
    std::printf("peak above the short run: %.2f times the line\n",
                (Peak - Base) / static_cast<double>(Megabytes));
    fs::remove_all(Folder);
    return 0;
}
