// Timing helpers of the benchmarks: seconds since a moment, and the time of `wc -l` on a file.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
