// The history of opened data files ("OpenedFileHistory.XML"): the five most recent, with their collections.
#pragma once

#include "foundation/unitNotifyEventList.h"
#include "foundation/unitOrderedList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXMLDataset;

//! The entry of the history that the history table stands on.
class TFileHistoryItem {
public:
    //! An entry reading the current row of Table.
    explicit TFileHistoryItem(TXMLDataset& Table) : FTable(Table) {}

    //! The code of the data collection the file was opened with.
    std::string GetDataCollection() const;
    //! The data file's name.
    std::string GetFileName() const;

private:
    TXMLDataset& FTable; // the history table, not owned
};

//! The history of opened data files, ordered by when each was last opened.
class TFileHistoryList {
public:
    //! The most entries the history keeps.
    static constexpr int MaxEntries = 5;
    //! The name of the history file in the user's data folder.
    static constexpr const char* HistoryFileName = "OpenedFileHistory.XML";
    //! Whether a data collection code is known to the program.
    using TCollectionExistsEvent = std::function<bool(const std::string& Code)>;

    //! An empty history without a file.
    TFileHistoryList();
    //! Frees the history; a changed table is saved to its file.
    ~TFileHistoryList();
    TFileHistoryList(const TFileHistoryList&) = delete;
    TFileHistoryList& operator=(const TFileHistoryList&) = delete;

    //! The history file.
    const std::string& FileName() const { return FFileName; }
    //! Uses the history file Name, loading it when the name differs from the current one.
    void SetFileName(const std::string& Name);
    //! Loads the history from its file; a file that cannot be read is moved aside as "<name>.damaged" (or,
    //! when that fails, deleted), OnDamagedFile is told, and the history starts empty.
    void LoadHistory();
    //! Records that FileName was opened now with the collection DataCollection, and saves the history.
    void AddFile(const std::string& FileName, const std::string& DataCollection);
    //! The number of entries.
    int GetCount() const;
    //! Entry Index counted from the most recent (0); null outside 0..GetCount()-1. Valid until the next call.
    TFileHistoryItem* GetItem(int Index);
    //! Drops the entries whose collection or file no longer exists and orders the rest again.
    void Refresh();
    //! The history table (columns DataCollection, FileName, OpenedDate).
    TXMLDataset& Table() { return *FTable; }

    //! Fired (Sender = the history) after an entry was added or refreshed.
    TNotifyEventList HistoryChanged;
    //! Says whether a collection code is known; without it every code counts as known.
    TCollectionExistsEvent CollectionExists;
    //! Told, with a sentence naming the file and why, when the history file could not be read.
    std::function<void(const std::string& Notice)> OnDamagedFile;

private:
    void DefineColumns();
    bool HasHistoryColumns() const;
    void Reorder();
    void PurgeHistory();
    void SaveHistory();
    double LatestOpenedDate() const;

    std::unique_ptr<TXMLDataset> FTable;                    // the history rows
    TOrderedList FOrder{false};                             // the rows by OpenedDate, oldest first
    std::vector<std::unique_ptr<TOrderedItem>> FOrderItems; // the items FOrder lists
    std::unique_ptr<TFileHistoryItem> FCursor;              // the entry handed out by GetItem
    std::string FFileName;                                  // the history file
    bool FRefused = false; // something other than a regular file stands at FFileName: it is never written
};
