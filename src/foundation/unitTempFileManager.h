// The program's private temporary folder, where the processing logs and temporary tables live.
#pragma once

#include <string>
#include <vector>

//! One private folder per process (mode 0700, "<pid>-<random>") under a per-user parent folder
//! "Valdrix2-<uid>" in the system temporary folder or in the configured folder; only its own files are
//! deleted.
class TTempFileManager {
public:
    //! Makes the private folder in the default place and removes the folders of processes that no longer run.
    TTempFileManager();
    //! Removes every private folder this object made, with its contents.
    ~TTempFileManager();
    TTempFileManager(const TTempFileManager&) = delete;
    TTempFileManager& operator=(const TTempFileManager&) = delete;

    //! The current private folder, with a trailing delimiter.
    const std::string& Folder() const { return FFolder; }
    //! The program file's name without folder and extension.
    const std::string& ProgramName() const { return FProgramName; }
    //! The configured folder (the option "TEMPFILEPATH"); empty means the system temporary folder.
    const std::string& TempFilePath() const { return FTempFilePath; }

    //! Makes a new private folder under TempFilePath (or the system temporary folder) and makes it current.
    void SetupFolder();
    //! Deletes every file directly in the current private folder; files that cannot be deleted stay.
    void ClearFolder();
    //! Creates a new empty file with Extension (".log") in the private folder and returns its full name.
    std::string GetTempFileName(const std::string& Extension);
    //! When Path differs from TempFilePath, makes a private folder under Path current (the old one stays).
    void SetTempFilePath(const std::string& Path);

    //! The per-user parent folder under Base, created (mode 0700) when missing; EInOutError when it is a
    //! symbolic link, not a folder or owned by another user.
    static std::string PrivateParentFolder(const std::string& Base);
    //! Removes the private folders in Parent whose process no longer runs.
    static void RemoveStaleFolders(const std::string& Parent);

private:
    std::string MakePrivateFolder(const std::string& Path);

    std::string FFolder;                      // the current private folder, with a trailing delimiter
    std::string FProgramName;                 // the program file's name without extension
    std::string FTempFilePath;                // the configured folder; empty for the default
    std::vector<std::string> FCreatedFolders; // every private folder made, removed at the end
};

//! The program's temporary-file manager, made on first use and removed when the program ends.
TTempFileManager& TempFileManager();
