#include "validation/unitFileHistory.h"

#include "common/unitDateUtils.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitXMLDataset.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* const cstrDATA_COLLECTION = "DataCollection";
const char* const cstrFILE_NAME = "FileName";
const char* const cstrOPENED_DATE = "OpenedDate";

//! A history row ordered by its opening date; rows opened at the same moment are ordered by their position
//! in the table, so that the row written last counts as the most recent.
class TOrderedHistoryItem : public TOrderedDateTimeItem {
public:
    using TOrderedDateTimeItem::TOrderedDateTimeItem;
    int Compare(const TOrderedItem& Other) const override {
        const int ByDate = TOrderedDateTimeItem::Compare(Other);
        if (ByDate != 0)
            return ByDate;
        return Data == Other.Data ? 0 : (Data > Other.Data ? 1 : -1);
    }
};

bool FileExists(const std::string& FileName) {
    std::error_code Error;
    return !FileName.empty() && fs::exists(FileName, Error);
}

} // namespace

// --- TFileHistoryItem

std::string TFileHistoryItem::GetDataCollection() const {
    return FTable.FieldByName(cstrDATA_COLLECTION).AsString();
}

std::string TFileHistoryItem::GetFileName() const {
    return FTable.FieldByName(cstrFILE_NAME).AsString();
}

// --- TFileHistoryList

TFileHistoryList::TFileHistoryList()
    : FTable(std::make_unique<TXMLDataset>()), FCursor(std::make_unique<TFileHistoryItem>(*FTable)) {
    // The history names the user's data files: the file is the user's alone.
    FTable->SetFileMode(FilesAndFolderUtils::PrivateFileMode);
    DefineColumns();
    FTable->Open();
}

TFileHistoryList::~TFileHistoryList() {
    FOrder.Clear();
    FOrderItems.clear();
    FCursor.reset();
    // An unsaved change (a purged entry) is written when the table closes, unless there is no file.
    if (FFileName.empty())
        FTable->ClearDataModified();
    FTable.reset();
}

void TFileHistoryList::DefineColumns() {
    FTable->Close();
    FTable->ClearDefinitions();
    FTable->FieldDefs().Add(cstrDATA_COLLECTION, ftString, 100);
    FTable->FieldDefs().Add(cstrFILE_NAME, ftString, 255);
    FTable->FieldDefs().Add(cstrOPENED_DATE, ftDateTime);
}

bool TFileHistoryList::HasHistoryColumns() const {
    const TFieldDefs& Defs = FTable->FieldDefs();
    const int Date = Defs.IndexOf(cstrOPENED_DATE);
    return Defs.IndexOf(cstrDATA_COLLECTION) >= 0 && Defs.IndexOf(cstrFILE_NAME) >= 0 && Date >= 0 &&
           ValueClassOf(Defs[Date].DataType) == TValueClass::DateTime;
}

void TFileHistoryList::SetFileName(const std::string& Name) {
    if (Name == FFileName)
        return;
    FFileName = Name;
    LoadHistory();
}

void TFileHistoryList::LoadHistory() {
    bool Loaded = false;
    if (!FFileName.empty()) {
        // A pending change belongs to the file loaded before; it is dropped with the old rows.
        FTable->ClearDataModified();
        std::string Why;
        FRefused = false;
        try {
            FTable->Load(FFileName);
            Loaded = FTable->Active() && HasHistoryColumns();
            if (!Loaded)
                Why = "it does not hold the columns of the history";
        } catch (const ENotRegularFile& Error) {
            // Something other than a file (a FIFO, a folder) stands there: it is left alone.
            FRefused = true;
            if (OnDamagedFile)
                OnDamagedFile(std::string(Error.what()) + " The program goes on with an empty history.");
        } catch (const std::exception& Error) {
            Loaded = false;
            Why = Error.what();
        }
        const std::string Found = FTable->FileName();
        if (!Loaded && !FRefused && FileExists(Found)) {
            bool Moved = false;
            const std::string Notice = FilesAndFolderUtils::MoveDamagedFileAside(
                Found, Why, "the program goes on with an empty history.", Moved);
            if (!Moved) {
                std::error_code Error;
                fs::remove(Found, Error);
            }
            if (OnDamagedFile)
                OnDamagedFile(Notice);
        }
        if (!Loaded)
            FTable->SetFileName(FFileName);
    }
    if (!Loaded)
        DefineColumns();
    if (!FTable->Active())
        FTable->Open();
    FTable->SetIndexName("");
    FTable->ClearDataModified();
    Reorder();
}

void TFileHistoryList::Reorder() {
    FOrder.Clear();
    FOrderItems.clear();
    PurgeHistory();
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        auto Item = std::make_unique<TOrderedHistoryItem>(FTable->RecNo(),
                                                          FTable->FieldByName(cstrOPENED_DATE).AsDateTime());
        FOrder.Add(Item.get());
        FOrderItems.push_back(std::move(Item));
    }
}

void TFileHistoryList::PurgeHistory() {
    FTable->First();
    while (!FTable->Eof()) {
        const std::string Code = FTable->FieldByName(cstrDATA_COLLECTION).AsString();
        const bool Known = !CollectionExists || CollectionExists(Code);
        if (Known && FileExists(FTable->FieldByName(cstrFILE_NAME).AsString()))
            FTable->Next();
        else
            FTable->Delete();
    }
}

double TFileHistoryList::LatestOpenedDate() const {
    if (FOrder.Count() == 0)
        return 0;
    return static_cast<const TOrderedDateTimeItem*>(FOrder.GetItem(FOrder.Count() - 1))->Key;
}

void TFileHistoryList::SaveHistory() {
    if (FRefused)
        FTable->ClearDataModified(); // kept for this session only
    else if (!FFileName.empty())
        FTable->Save();
}

void TFileHistoryList::AddFile(const std::string& FileName, const std::string& DataCollection) {
    if (!FTable->Active())
        FTable->Open();
    // A clock set back never makes the file just opened the oldest entry.
    const double Opened = std::max(NowDateTime(), LatestOpenedDate());
    bool Found = false;
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        if (FTable->FieldByName(cstrFILE_NAME).AsString() == FileName) {
            Found = true;
            break;
        }
    if (Found) {
        // The refreshed entry moves to the end of the table, which orders it last among equal dates.
        FTable->Delete();
    } else {
        while (FOrder.Count() >= MaxEntries) {
            FTable->SetRecNo(FOrder.GetItem(0)->Data);
            FTable->Delete();
            Reorder();
        }
    }
    FTable->Append();
    FTable->FieldByName(cstrDATA_COLLECTION).SetAsString(DataCollection);
    FTable->FieldByName(cstrFILE_NAME).SetAsString(FileName);
    FTable->FieldByName(cstrOPENED_DATE).SetAsDateTime(Opened);
    FTable->Post();
    Reorder();
    HistoryChanged.Notify(this);
    SaveHistory();
}

int TFileHistoryList::GetCount() const {
    return FOrder.Count();
}

TFileHistoryItem* TFileHistoryList::GetItem(int Index) {
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    FTable->SetRecNo(FOrder.GetItem(GetCount() - 1 - Index)->Data);
    return FCursor.get();
}

void TFileHistoryList::Refresh() {
    Reorder();
}
