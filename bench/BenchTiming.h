// Helpers of the benchmarks: seconds since a moment, the time of `wc -l` on a file, a scratch folder and the
// sizes a run is asked for.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

//! Runs Work in a child process of its own (so that each run has its own peak memory and the parent stays as
//! it was) and returns the Result it filled, a plain struct with the member Ok, and the child's resource
//! usage.
template <class TResult, class TWork> TResult RunInChild(TWork Work, struct rusage& Usage) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        throw std::runtime_error("no pipe");
    std::fflush(stdout);
    const pid_t Child = ::fork();
    if (Child < 0)
        throw std::runtime_error("no child process");
    if (Child == 0) {
        ::close(Pipe[0]);
        TResult Result;
        try {
            Work(Result);
            Result.Ok = true;
        } catch (const std::exception& E) {
            std::fprintf(stderr, "%s\n", E.what());
        }
        const ssize_t Written = ::write(Pipe[1], &Result, sizeof Result);
        ::_exit(Written == static_cast<ssize_t>(sizeof Result) ? 0 : 1);
    }
    ::close(Pipe[1]);
    TResult Result;
    const ssize_t Read = ::read(Pipe[0], &Result, sizeof Result);
    ::close(Pipe[0]);
    int Status = 0;
    Usage = {};
    ::wait4(Child, &Status, 0, &Usage);
    if (Read != static_cast<ssize_t>(sizeof Result) || !Result.Ok || !WIFEXITED(Status) ||
        WEXITSTATUS(Status))
        throw std::runtime_error("the validation run failed");
    return Result;
}

//! Seconds from Start until now.
inline double SecondsSince(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

//! The time in seconds of "wc -l File" (started with an argument list, output discarded).
inline double TimeWcL(const std::string& File) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    char Wc[] = "wc", Flag[] = "-l";
    std::string Name = File;
    char* Argv[] = {Wc, Flag, Name.data(), nullptr};
    const auto Start = std::chrono::steady_clock::now();
    pid_t Pid;
    const int Spawned = posix_spawnp(&Pid, "wc", &Actions, nullptr, Argv, environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0)
        throw std::runtime_error("wc could not be started");
    int Status = 0;
    waitpid(Pid, &Status, 0);
    const double Seconds = SecondsSince(Start);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error("wc failed");
    return Seconds;
}

//! A new folder of this user's for a run's files, named after Name in the temporary folder; empty when none
//! can be made.
inline std::filesystem::path MakeBenchFolder(const std::string& Name) {
    std::string Pattern = (std::filesystem::temp_directory_path() / (Name + "-XXXXXX")).string();
    if (!::mkdtemp(Pattern.data()))
        return {};
    return Pattern;
}

//! The file sizes in episodes and the fault share of a run.
struct TBenchSizes {
    std::vector<long long> Episodes;
    double FaultShare = 0;
};

//! The sizes of "bench SMALL LARGE [FAULT SHARE]", else Defaults.
inline TBenchSizes BenchSizes(int argc, char** argv, TBenchSizes Defaults) {
    if (argc > 2) {
        Defaults.Episodes = {std::atoll(argv[1]), std::atoll(argv[2])};
        if (argc > 3)
            Defaults.FaultShare = std::atof(argv[3]);
    }
    return Defaults;
}
