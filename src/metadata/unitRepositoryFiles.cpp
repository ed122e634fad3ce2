/*
 * Resolves names in repository folders without regard to case. A lookup tries the exact name
 * first; failing that, it scans the folder with a case-insensitive comparison and keeps the
 * candidate that sorts first by LessNoCase. Listings scan a folder once, filter by a '*'/'?' mask
 * or by entry kind, and sort the same way, so results do not depend on the file system's order. An
 * error opening or advancing a folder scan ends it quietly with what was found so far.
 * FindPresentFileNoCase builds on FindEntryNoCase and CheckRegularFile, so that something other
 * than a file under the name raises instead of looking absent.
 */
#include "metadata/unitRepositoryFiles.h"

#include "common/unitTextUtils.h"
#include "foundation/unitFilesAndFolders.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Example: Name "ab.TXT" with Mask "*.txt". The '*' is recorded at name position 0, then '.' fails
// against 'a' and 'b', so the star takes one more character each time. Once it covers "ab", ".txt"
// matches "TXT" ignoring case and both strings end together.
bool MatchFrom(const std::string& Name, std::size_t n, const std::string& Mask, std::size_t m) {
    // Iterative wildcard match with one back-tracking point for the last '*'.
    std::size_t starMask = std::string::npos, starName = 0;
    while (n < Name.size()) {
        if (m < Mask.size() && (Mask[m] == '?' || AsciiLower(Mask[m]) == AsciiLower(Name[n]))) {
            ++n;
            ++m;
        } else if (m < Mask.size() && Mask[m] == '*') {
            // Records the latest '*' and the name position where it began; only this last star is
            // ever retried.
            starMask = m++;
            starName = n;
        } else if (starMask != std::string::npos) {
            // After a mismatch, the star absorbs one more name character and the mask restarts
            // just after it.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the mask must be all '*'. An empty Mask therefore
    // matches only an empty Name.
    while (m < Mask.size() && Mask[m] == '*')
        ++m;
    return m == Mask.size();
}

bool IsRegularFile(const fs::directory_entry& Entry) {
    std::error_code ec;
    // An entry whose type cannot be read counts as not a regular file.
    return Entry.is_regular_file(ec);
}

void SortNoCase(std::vector<fs::path>& Paths) {
    std::sort(Paths.begin(), Paths.end(), [](const fs::path& a, const fs::path& b) {
        return RepositoryFiles::LessNoCase(a.filename().string(), b.filename().string());
    });
}
} // namespace

bool RepositoryFiles::LessNoCase(const std::string& a, const std::string& b) {
    const int c = CompareText(a, b);
    // Names equal ignoring case fall back to a byte comparison, so "README" and "Readme" always
    // sort in the same order ('E' before 'e').
    return c != 0 ? c < 0 : a < b;
}

bool RepositoryFiles::MatchesMask(const std::string& Name, const std::string& Mask) {
    return MatchFrom(Name, 0, Mask, 0);
}

bool RepositoryFiles::IsPlainFileName(const std::string& Name) {
    // A name containing "..", even inside it as in "a..b", is refused, and so is ".".
    return !Name.empty() && Name.find('/') == std::string::npos && Name.find('\\') == std::string::npos &&
           Name.find("..") == std::string::npos && Name.find('\0') == std::string::npos && Name != ".";
}

std::optional<fs::path> RepositoryFiles::FindFileNoCase(const fs::path& Folder, const std::string& Name) {
    if (!IsPlainFileName(Name))
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = Folder / Name;
    // The exact name wins even when other entries differ from it only in case.
    if (fs::is_regular_file(exact, ec))
        return exact;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
        if (SameText(it->path().filename().string(), Name) && IsRegularFile(*it))
            found.push_back(it->path());
    if (found.empty())
        return std::nullopt;
    // When several case variants exist, the first by LessNoCase is taken, e.g. "README" over
    // "Readme".
    SortNoCase(found);
    return found.front();
}

std::optional<fs::path> RepositoryFiles::FindEntryNoCase(const fs::path& Folder, const std::string& Name) {
    if (auto file = FindFileNoCase(Folder, Name))
        return file;
    if (!IsPlainFileName(Name))
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = Folder / Name;
    // The entry itself, not what a link points at: a link to nothing is something put there too.
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
        if (SameText(it->path().filename().string(), Name))
            found.push_back(it->path());
    if (found.empty())
        return std::nullopt;
    SortNoCase(found);
    return found.front();
}

std::optional<fs::path> RepositoryFiles::FindPresentFileNoCase(const fs::path& Folder,
                                                               const std::string& Name) {
    const auto entry = FindEntryNoCase(Folder, Name);
    std::error_code ec;
    // A folder, device or dangling link under the name goes to CheckRegularFile to raise instead
    // of being returned. A regular file is returned without being opened.
    if (entry && !fs::is_regular_file(*entry, ec))
        CheckRegularFile(*entry);
    return entry;
}

void RepositoryFiles::CheckRegularFile(const fs::path& Entry) {
    std::error_code ec;
    // A link whose target does not resolve gets its own message; every other entry goes to
    // CheckReadableFile.
    if (fs::is_symlink(fs::symlink_status(Entry, ec)) && !fs::exists(fs::status(Entry, ec)))
        throw ENotRegularFile(QuotedFileName(Entry.string()) + " is a link to a missing file.");
    FilesAndFolderUtils::CheckReadableFile(Entry.string());
}

std::vector<fs::path> RepositoryFiles::ListFiles(const fs::path& Folder, const std::string& Mask) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
        if (MatchesMask(it->path().filename().string(), Mask) && IsRegularFile(*it))
            found.push_back(it->path());
    SortNoCase(found);
    return found;
}

std::vector<fs::path> RepositoryFiles::ListEntries(const fs::path& Folder, const std::string& Mask) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
        if (MatchesMask(it->path().filename().string(), Mask))
            found.push_back(it->path());
    SortNoCase(found);
    return found;
}

std::vector<fs::path> RepositoryFiles::ListSubFolders(const fs::path& Folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // symlink_status is used instead of status, so a link to a folder is not listed as a
        // sub-folder; an entry whose status cannot be read is skipped.
        const fs::file_status status = it->symlink_status(sec);
        if (!sec && fs::is_directory(status))
            found.push_back(it->path());
    }
    SortNoCase(found);
    return found;
}
