// Where a test makes its temporary folders, so that a child it runs as another account reaches them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace valdrix_test {

//! Whether every account may pass through Folder and each folder above it.
inline bool EveryAccountPassesThrough(const std::filesystem::path& Folder) {
    for (std::filesystem::path At = Folder;; At = At.parent_path()) {
        struct stat Status {};
        if (::stat(At.c_str(), &Status) != 0 || !(Status.st_mode & S_IXOTH))
            return false;
        if (At == At.parent_path())
            return true;
    }
}

//! The folder to make temporary folders in: the system's temporary folder, but for root, whose tests run
//! children as other accounts, /tmp when some account cannot pass through that one (a $TMPDIR private to
//! root). The folders made in it are private (mkdtemp) until a test opens them.
inline std::filesystem::path TempFolderBase() {
    const std::filesystem::path System = std::filesystem::temp_directory_path();
    if (::geteuid() != 0 || EveryAccountPassesThrough(System) || !EveryAccountPassesThrough("/tmp"))
        return System;
    return "/tmp";
}

} // namespace valdrix_test
