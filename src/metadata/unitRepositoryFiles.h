// Finds the files and folders of the metadata repository by name without regard to case, in a stable order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

//! The one resolver of repository file names; nothing here creates, follows folder links or leaves a folder.
class RepositoryFiles {
public:
    //! Orders names ignoring case, then by their bytes, so that listings do not depend on the file system.
    static bool LessNoCase(const std::string& a, const std::string& b);
    //! Whether Name matches Mask ('*' any run, '?' one character) ignoring case.
    static bool MatchesMask(const std::string& Name, const std::string& Mask);
    //! Whether Name is a bare file name: not empty, no folder separator, no "..", no NUL.
    static bool IsPlainFileName(const std::string& Name);

    //! The regular file of Folder named Name ignoring case (the exact name first); none when absent or not
    //! plain.
    static std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& Folder,
                                                               const std::string& Name);
    //! What stands in Folder under Name ignoring case: the regular file FindFileNoCase finds, else whatever
    //! else has that name (a folder, a FIFO, a device, a link to one of these or to nothing), the exact name
    //! first; none when nothing has that name. Nothing is opened.
    static std::optional<std::filesystem::path> FindEntryNoCase(const std::filesystem::path& Folder,
                                                                const std::string& Name);
    //! The regular file that FindEntryNoCase finds; none when nothing has that name. Something else in its
    //! place raises as CheckRegularFile does: a file put there is never taken for an absent one.
    static std::optional<std::filesystem::path> FindPresentFileNoCase(const std::filesystem::path& Folder,
                                                                      const std::string& Name);
    //! Raises, naming Entry, when it is not a regular file this user may read: ENotRegularFile saying "a link
    //! to a missing file" for a link to nothing, otherwise as FilesAndFolderUtils::CheckReadableFile does.
    //! Only a regular file is ever opened.
    static void CheckRegularFile(const std::filesystem::path& Entry);
    //! The regular files of Folder whose names match Mask ignoring case, ordered by LessNoCase.
    static std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& Folder,
                                                        const std::string& Mask);
    //! Every entry of Folder whose name matches Mask ignoring case, whatever it is, ordered by LessNoCase.
    static std::vector<std::filesystem::path> ListEntries(const std::filesystem::path& Folder,
                                                          const std::string& Mask);
    //! The real sub-folders of Folder (links to folders are not followed), ordered by LessNoCase.
    static std::vector<std::filesystem::path> ListSubFolders(const std::filesystem::path& Folder);
};
