// The data collections of a metadata repository: the repository scan, one collection's files, Shared folders,
// lookups.
#pragma once

#include "common/Exceptions.h"
#include "common/unitStringList.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TECXMLParser;
class TRawRecordSpecs;
class TRawDataCollections;

//! A data collection could not be loaded or saved.
VALDRIX_DECLARE_EXCEPTION(EDataCollectionError, Exception);

//! One lookup table known to a collection.
class TLookupFileData {
public:
    //! File name without extension.
    std::string Name;
    //! Last write of the file, local time, as days since 1899-12-30.
    double FileDate = 0;
    //! Free for the list's user.
    int Tag = 0;
};

//! One data collection: identity, file format, lookup files, Shared folders and options.
class TRawDataCollection {
public:
    //! An empty collection belonging to Collection (which gives the repository root); may be null.
    explicit TRawDataCollection(TRawDataCollections* Collection);
    virtual ~TRawDataCollection();
    TRawDataCollection(const TRawDataCollection&) = delete;
    TRawDataCollection& operator=(const TRawDataCollection&) = delete;

    //! Writes Code, Description, VersionString and SpecificationsDocumentFileName into a settings document.
    virtual void SaveToXMLFile(TECXMLParser& XMLFile) const;
    //! Loads the collection whose settings file is Code + "COLLECTION.XML" in Folder. Something other than a
    //! regular file in its place fails, naming it; only a missing file is "not found".
    virtual void Load(const std::string& Code, const std::filesystem::path& Folder);

    //! Loads RecordSpecs from the file-format file; fails when it holds no record type, or naming what stands
    //! in the file's place when that is not a regular file (a link to nothing by the link's name).
    void LoadFileFormat();
    //! Writes the collection's settings file (the one it was loaded from, else Code + "COLLECTION.XML").
    void Save() const;
    //! Writes RecordSpecs to the file-format file.
    void SaveFileFormat() const;
    //! The lookup files: names without extension, each with its TLookupFileData.
    const TStringList& GetLookupFiles() const { return LookupFiles; }
    //! Adds the lookup files of Folder that match Mask and are not yet listed; an entry that is not a regular
    //! file is listed too, so that using it fails with its name.
    void AddLookupFiles(const std::filesystem::path& Folder, const std::string& Mask);
    //! The file of the listed lookup table Name (".DAT" before ".XML", own folder before Shared folders);
    //! empty when Name is not one of the collection's lookup tables.
    std::filesystem::path GetLookupFileName(const std::string& Name) const;
    //! Finds the Shared folders above the collection's folder, nearest first.
    void FindSharedFolders();
    //! Processes the removal list of every Shared folder.
    void ProcessSharedFolderRemovals() const;
    //! A key of the options file; "" when the file does not exist, Default when the key is absent. Something
    //! other than a regular file in its place gives "" too, and banks a processing message naming it.
    std::string ReadOption(const std::string& Name, const std::string& Default) const;
    //! The existing file of the collection named Code + Suffix (found ignoring case); none when absent.
    std::optional<std::filesystem::path> FindCollectionFile(const std::string& Suffix) const;
    //! What stands in Folder under Code + Suffix (found ignoring case): the file, else whatever else was put
    //! in its place (a folder, a FIFO, a device, a link to one of these or to nothing); none when absent.
    std::optional<std::filesystem::path> FindCollectionEntry(const std::string& Suffix) const;
    //! The file of the collection named Code + Suffix: the existing one, else the exact name in Folder.
    std::filesystem::path CollectionFileName(const std::string& Suffix) const;
    //! The repository root of the owning list; empty without one.
    std::filesystem::path GetRootPath() const;

    //! Whether Code may name a collection: 1 to 64 letters, digits, "_" or "-".
    static bool IsValidCode(const std::string& Code);
    //! Raises EDataCollectionError when Code is not valid.
    static void CheckCode(const std::string& Code);

    //! The collection code (the Code element of its settings file).
    std::string Code;
    //! Description element.
    std::string Description;
    //! The file format; null until loaded.
    std::unique_ptr<TRawRecordSpecs> RecordSpecs;
    //! The collection's folder.
    std::filesystem::path Folder;
    //! VersionString element.
    std::string VersionString;
    //! The specifications document the windows open (a bare file name in Folder).
    std::string SpecificationsDocumentFileName;
    //! The Shared folders relative to the repository root, nearest first.
    std::vector<std::string> SharedFolders;
    //! The same folders as full paths, same order.
    std::vector<std::filesystem::path> SharedFolderPaths;
    //! Lookup file names without extension, each owning a TLookupFileData.
    TStringList LookupFiles;
    //! Notes of the last load that are not failures (a missing error-code file, an unknown action name).
    std::vector<std::string> LoadWarnings;

protected:
    TRawDataCollections* FCollection;    // the owning list, may be null
    std::filesystem::path FSettingsFile; // the settings file read by Load (written back by Save)
};

//! The collections of a metadata repository in loading order.
class TRawDataCollections {
public:
    //! Receives the message of a collection that could not be loaded.
    using TLoadErrorEvent = std::function<void(const std::string& Message)>;
    //! The message of the collection Code that could not be loaded for the reason Why.
    static std::string LoadErrorMessage(const std::string& Code, const std::string& Why);
    //! Whether Message, one of LoadErrors, is the message of the collection Code (compared ignoring case).
    static bool IsLoadErrorOf(const std::string& Message, const std::string& Code);

    TRawDataCollections() = default;
    virtual ~TRawDataCollections();
    TRawDataCollections(const TRawDataCollections&) = delete;
    TRawDataCollections& operator=(const TRawDataCollections&) = delete;

    //! Sets RootPath and loads every collection below it.
    void Load(const std::filesystem::path& Path);
    //! Loads the collections of Folder, then those of its sub-folders (links to folders are not followed).
    //! Every entry whose name ends in "COLLECTION.XML" is tried, so one that is no regular file is an error.
    void LoadFolder(const std::filesystem::path& Folder);
    //! Appends a new, empty collection of the item class.
    TRawDataCollection& Add();
    //! Frees Item and removes it from the list.
    void Remove(const TRawDataCollection* Item);
    //! Number of collections.
    int GetCount() const { return static_cast<int>(FItems.size()); }
    //! The collection at Index; EListError out of range.
    TRawDataCollection& GetItem(int Index) const;
    //! The first collection whose Code equals Code ignoring case; null when none.
    TRawDataCollection* FindByCode(const std::string& Code) const;

    //! The repository folder as passed to Load.
    std::filesystem::path RootPath;
    //! Told about every collection dropped while loading (the program shows the message).
    TLoadErrorEvent OnLoadError;
    //! The messages of the collections dropped by the last Load.
    std::vector<std::string> LoadErrors;
    //! Told about every note of a collection that loaded (the program shows or logs it).
    TLoadErrorEvent OnLoadWarning;
    //! The notes of the collections loaded by the last Load.
    std::vector<std::string> LoadWarnings;

protected:
    //! A new collection of the item class.
    virtual std::unique_ptr<TRawDataCollection> NewItem();

private:
    std::vector<std::unique_ptr<TRawDataCollection>> FItems; // owned collections in loading order
};

//! The number of entries whose names end in "COLLECTION.XML" (ignoring case), whatever they are, in Folder
//! and all its real sub-folders.
int CountCollectionFiles(const std::filesystem::path& Folder);

//! The value of a settings-file key under Root (element text, else its CDATA; names ignoring case); Default
//! when absent.
std::string ReadSettingsValue(const TECXMLParser& Document, const std::string& Key,
                              const std::string& Default);
//! Sets a settings-file key (appended when absent), as element text or as CDATA.
void WriteSettingsValue(TECXMLParser& Document, const std::string& Key, const std::string& Value,
                        bool AsCData);
