// File operations of the filing: synced copies, moves that never lose a file, unique names, path checks.
#pragma once

#include <QDateTime>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace UploadFiling {

//! The empty lines at the end of a file: Keep bytes stay (the last line with its own line end), Count empty
//! lines follow them.
struct TTrailingBlankLines {
    std::uintmax_t Keep = 0;
    int Count = 0;
};
//! Finds the empty lines after the file's last line; a file without a line end after its last line, or with
//! nothing but line ends, has none.
TTrailingBlankLines FindTrailingBlankLines(const std::string& FileName);
//! Cuts the empty lines after the last line (which keeps its own line end); returns how many there were.
int RemoveTrailingBlankLines(const std::string& FileName);
//! True when Copy holds the bytes that filing DataFile gives (DataFile without its trailing empty lines).
bool IsFiledCopyOf(const std::string& Copy, const std::string& DataFile);
//! Copies Source to Target (overwriting) and syncs it to disk; raises EInOutError on failure.
void CopyFileSynced(const std::string& Source, const std::string& Target);
//! Moves Source to Target: a rename, or across file systems a synced copy, a rename and the source deleted.
void MoveFile(const std::string& Source, const std::string& Target);
//! Moves Source to Target, never replacing a file at Target; raises EInOutError when one is there.
void MoveFileNoReplace(const std::string& Source, const std::string& Target);
//! Name + "_" + ddmmyy of FileTime; with "_2", "_3", ... while such a file exists.
std::string MakeUniqueName(const std::string& Name, const QDateTime& FileTime);
//! True when Path lies in Folder or below it, after lexical normalisation.
bool IsPathUnder(const std::string& Path, const std::string& Folder);
//! Path made absolute with "." and ".." applied and the links of its folders followed; the last name is
//! kept as it is (a link there is not followed). Folders that do not exist yet are taken by name; empty when
//! a link of a folder leads nowhere.
std::string ResolvedPath(const std::string& Path);
//! True when Path, resolved as ResolvedPath does, lies in Folder (its links followed too) or below it.
bool IsResolvedPathUnder(const std::string& Path, const std::string& Folder);
//! True when A and B name the same file: equal after normalisation, or the same file when both exist.
bool SamePath(const std::string& A, const std::string& B);
//! Whether A and B are the same path once normalised, a trailing separator aside (neither need exist).
bool SameLexicalPath(const std::string& A, const std::string& B);
//! Where a path leads, whichever way it names the place: the nearest of the path and the folders above it
//! that exists (its device and inode, links and ".." followed as the system follows them) and the names
//! below that one, which do not exist yet (".." among them taken by their text).
struct TLocation {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Rest;
    bool operator==(const TLocation&) const = default;
};
//! The location of Path; raises EInOutError when a folder on the way cannot be looked into.
TLocation LocationOf(const std::string& Path);
//! Whether A and B lead to the same place, looked up together: when a folder on A's way is made (or
//! removed) while B is looked up, both are looked up again. Between runs between the lookups of a pass
//! (tests make a folder there). Raises EInOutError as LocationOf does, or when the folders keep changing.
bool SamePlace(const std::string& A, const std::string& B, const std::function<void()>& Between = {});
//! Writes Text to FileName through a temporary file and a rename.
void WriteFileAtomically(const std::string& FileName, const std::string& Text);

} // namespace UploadFiling
