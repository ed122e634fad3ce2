// The shared pool of open data files: one reader per file, shared by the identification pass and the
// datasets.
#pragma once

#include "rawdata/unitTextFileAccess.h"

#include <map>
#include <memory>
#include <string>

//! A holder's share of a pooled reader; the reader lives while any holder keeps its handle.
using TTextFileHandle = std::shared_ptr<TTextFile>;

//! Keeps one open reader per data file, keyed by the file's real path (compared exactly, as Linux names
//! files), and counts its users: a reader is closed and freed only when its last holder lets it go.
class TFileAccessPool {
public:
    //! The pooled reader of FileName, opened for reading when the file is not pooled yet; an empty handle
    //! when the file does not exist. EInOutError when it exists but cannot be opened (nothing is pooled).
    TTextFileHandle GetFile(const std::string& FileName);
    //! Takes FileName out of the pool: the next `GetFile` opens a new reader, while holders of the old one
    //! keep it until they let it go; nothing when the name is not pooled.
    void ReleaseFile(const std::string& FileName);
    //! The number of holders of FileName's pooled reader; 0 when it is not pooled.
    long UserCount(const std::string& FileName) const;
    //! The number of pooled readers that are still held.
    int Count() const;
    //! The key of a file name in the pool: its absolute path with links and "." and ".." resolved.
    static std::string PoolKey(const std::string& FileName);

private:
    std::map<std::string, std::weak_ptr<TTextFile>> FFiles; // pool key -> reader while held
};

//! The program's pool of open data files.
extern TFileAccessPool FileAccessPool;
