// The end of a test process: no thread of ours may still run when the process exits, or LeakSanitizer's
// tracer can crash at exit and fail a run by chance.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include <dirent.h>

#include <chrono>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace valdrix_test {

//! The names of the process's threads other than the calling one.
inline std::vector<std::string> OtherThreads() {
    std::vector<std::string> names;
    const std::string own = std::to_string(::gettid());
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            const std::string id = entry->d_name;
            if (id == "." || id == ".." || id == own)
                continue;
            std::ifstream comm("/proc/self/task/" + id + "/comm");
            std::string name;
            // A thread that is gone by now has no name left to read.
            if (std::getline(comm, name))
                names.push_back(id + " " + name);
        }
        ::closedir(tasks);
    }
    return names;
}

//! Ends the tests' Qt objects (windows left open, deferred deletions, the global thread pool) and checks that
//! no other thread is left; a thread still running turns a passed run into a failed one, naming it.
inline int FinishTestProcess(int Result) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Idle workers of Qt's own pools (image conversion and scaling) are named "Thread (pooled)" and are not
    // ours to end; every other thread is one a test left running.
    // A thread that is ending is given a moment to be gone.
    std::vector<std::string> left;
    for (int Attempt = 0; Attempt < 40; ++Attempt) {
        left.clear();
        for (const std::string& name : OtherThreads())
            if (name.find(" Thread (pooled)") == std::string::npos)
                left.push_back(name);
        if (left.empty())
            return Result;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "Threads still running at the end of the tests:\n");
    for (const std::string& name : left)
        std::fprintf(stderr, "  %s\n", name.c_str());
    return 1;
}

} // namespace valdrix_test
