/*
 * Keeps a program-wide map from a data file's resolved path to a weak reference to its open
 * reader, so that every caller asking for the same file shares one reader while anyone holds it.
 * GetFile resolves the key, reuses a live reader or opens a new one, and sweeps out entries whose
 * readers were freed. ReleaseFile only drops the entry, so current holders keep their reader.
 */
#include "rawdata/unitFileAccessPool.h"

#include <filesystem>
#include <system_error>

TFileAccessPool FileAccessPool;

std::string TFileAccessPool::PoolKey(const std::string& FileName) {
    std::error_code Error;
    std::filesystem::path Path =
        std::filesystem::weakly_canonical(std::filesystem::absolute(FileName, Error), Error);
    if (Error)
        return std::filesystem::absolute(FileName).lexically_normal().string();
    return Path.string();
}

TTextFileHandle TFileAccessPool::GetFile(const std::string& FileName) {
    std::error_code Error;
    if (FileName.empty() || !std::filesystem::exists(FileName, Error))
        return nullptr;
    std::string Key = PoolKey(FileName);
    auto Found = FFiles.find(Key);
    if (Found != FFiles.end()) {
        if (TTextFileHandle Reader = Found->second.lock())
            return Reader;
        FFiles.erase(Found);
    }
    // Expired entries are swept before a new one is added, so the map does not keep growing with
    // dead readers.
    std::erase_if(FFiles, [](const auto& Entry) { return Entry.second.expired(); });
    auto Reader = std::make_shared<TTextFile>();
    Reader->SetFileName(FileName);
    Reader->SetAccessMode(0);
    // The reader is opened before it is stored, so a failure to open leaves nothing in the pool.
    Reader->Reset();
    FFiles.emplace(std::move(Key), Reader);
    return Reader;
}

void TFileAccessPool::ReleaseFile(const std::string& FileName) {
    if (!FileName.empty())
        FFiles.erase(PoolKey(FileName));
}

long TFileAccessPool::UserCount(const std::string& FileName) const {
    auto Found = FFiles.find(PoolKey(FileName));
    // The weak pointer's use_count is the number of live shared handles, so an entry whose reader
    // has been freed also reports 0.
    return Found == FFiles.end() ? 0 : Found->second.use_count();
}

int TFileAccessPool::Count() const {
    int Held = 0;
    for (const auto& Entry : FFiles)
        if (!Entry.second.expired())
            ++Held;
    return Held;
}
