#include "validation/unitLookupTables.h"

#include "foundation/unitLog.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollections.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const char* const cstrIDX01 = "IDX01";

bool IsBlank(std::string_view Value) noexcept {
    for (const char C : Value)
        if (static_cast<unsigned char>(C) > ' ')
            return false;
    return true;
}

//! LowerLatin1 of every byte, so that hashing folds case by one load per byte.
const std::array<unsigned char, 256> cLowerLatin1 = [] {
    std::array<unsigned char, 256> Table{};
    for (std::size_t C = 0; C < Table.size(); ++C)
        Table[C] = LowerLatin1(static_cast<unsigned char>(C));
    return Table;
}();

//! Clears the status text when the scope ends, however it ends.
struct TStatusTextGuard {
    ~TStatusTextGuard() { ProgressStatus.SetStatusText({}); }
};

//! Reports a table that cannot be opened or read: the log line, the general message, a message naming the
//! file and Reason; then raises ELookupTableCantOpen.
[[noreturn]] void CantOpen(const fs::path& FileName, const std::string& Reason) {
    const std::string Message = "Unable to open table: \"" + FileName.string() + "\"";
    MainLog->AddLine({clfError, clfIgnoreBuffering}, Message);
    MainLog->AddLine({clfError, clfIgnoreBuffering}, Reason);
    ProcessingMessageBank.AddMessage("One or more lookup tables could not be loaded.");
    ProcessingMessageBank.AddMessage("The lookup table \"" + FileName.string() +
                                     "\" could not be loaded: " + Reason);
    throw ELookupTableCantOpen(Message);
}

using TPeriod = TLookupTable::TPeriod;

bool ActiveAt(const TPeriod& P, double D, TDateActiveCheckType CheckType) {
    switch (CheckType) {
    case dctInRange:
        if (P.HasStart && P.HasEnd)
            return P.Start <= D && D <= P.End;
        if (P.HasStart)
            return P.Start <= D;
        if (P.HasEnd)
            return D <= P.End;
        return false;
    case dctFromStartDate:
        return P.HasStart && P.Start <= D;
    case dctBeforeEndDate:
        return P.HasEnd && D <= P.End;
    }
    return false;
}

bool ActiveDuring(const TPeriod& P, double RS, double RE, TDateActiveCheckType CheckType) {
    switch (CheckType) {
    case dctInRange:
        if (P.HasStart && P.HasEnd)
            return (P.Start <= RS && RS <= P.End) || (P.Start <= RE && RE <= P.End) ||
                   (RS < P.Start && P.End < RE);
        if (P.HasStart)
            return P.Start <= RE;
        if (P.HasEnd)
            return P.End >= RS;
        return false;
    case dctFromStartDate:
        return P.HasStart && P.Start <= RE;
    case dctBeforeEndDate:
        return P.HasEnd && P.End >= RS;
    }
    return false;
}

} // namespace

// A hash of a text ignoring case as CompareTextLatin1 does: texts equal ignoring case hash alike.
std::uint32_t TLookupTable::TFoldedKeys::Hash(std::string_view Key) noexcept {
    std::uint32_t Hash = 2166136261u;
    for (const char C : Key) {
        Hash ^= cLowerLatin1[static_cast<unsigned char>(C)];
        Hash *= 16777619u;
    }
    return Hash;
}

bool TLookupTable::TFoldedKeys::Same(std::string_view Held, std::string_view Key) noexcept {
    return Held.size() == Key.size() && SameTextLatin1(Held, Key);
}

TLookupTable::TLookupTable(const fs::path& FileName) : FFileName(FileName), FKey(1) {
    FCacheDisabled = PerformanceOptions().GetDisableLookupCache();
    FDataset = std::make_unique<TXMLDataset>();
    FDataset->DisableControls();

    TStatusTextGuard StatusGuard;
    ProgressStatus.SetStatusText("Loading Lookup Table \"" + FileName.stem().string() + "\"");
    MainLog->AddLine({clfInfo, clfIgnoreBuffering}, "Loading Lookup Table \"" + FileName.string() + "\"");
    // A file that is cut short or damaged is reported like one that cannot be opened, with its reason.
    try {
        FDataset->Load(FileName.string());
    } catch (const std::exception& Error) {
        CantOpen(FileName, Error.what());
    }
    if (!FDataset->Active())
        CantOpen(FileName, "the file could not be opened");

    FRowCount = FDataset->StoredRowCount();
    FValueList = ",";
    FShortListForm = true;
    if (FDataset->FieldCount() > 0) {
        TField& Key = FDataset->Fields(0);
        FKeyFieldName = Key.FieldName();
        for (FDataset->First(); !FDataset->Eof(); FDataset->Next()) {
            std::string Text = Key.AsString();
            FValueList += Text;
            FValueList += ',';
            FShortValues.push_back(std::move(Text));
            if (FValueList.size() > ShortListLimit) {
                FValueList.clear();
                FShortValues.clear();
                FShortListForm = false;
                break;
            }
        }
        if (!FShortListForm) {
            // The key column's rows are kept together whatever their case, so a key's rows are consecutive.
            FDataset->DeleteIndex(cstrIDX01);
            FDataset->AddIndex(cstrIDX01, FKeyFieldName, {ixCaseInsensitive});
            FDataset->SetIndexName(cstrIDX01);
        }
    }
    FDataset->ClearDataModified();
}

TLookupTable::~TLookupTable() {
    // A lookup file is only ever read: nothing is written back.
    FDataset->ClearDataModified();
}

int TLookupTable::ColumnSlot(std::string_view FieldName) {
    // No two columns kept have names equal ignoring case, so the one spelt alike is the one to find.
    for (std::size_t I = 0; I < FColumns.size(); ++I)
        if (FColumns[I]->Name == FieldName)
            return static_cast<int>(I);
    for (std::size_t I = 0; I < FColumns.size(); ++I)
        if (SameTextLatin1(FColumns[I]->Name, FieldName))
            return static_cast<int>(I);
    auto Added = std::make_unique<TKeyColumn>();
    Added->Name = std::string(FieldName);
    Added->ShortListKey = FShortListForm && SameTextLatin1(FieldName, FKeyFieldName);
    if (const TField* Field = FDataset->FindField(FieldName))
        Added->FieldIndex = Field->Index();
    FColumns.push_back(std::move(Added));
    return static_cast<int>(FColumns.size() - 1);
}

// Puts the table on the first row of Value in Column's index; false when no row holds it. KeyRows is the
// number of rows of that key when the key map found them, 0 when the index was searched (the rows are then
// walked while they hold the key).
bool TLookupTable::Search(TKeyColumn& Column, std::string_view Value, std::size_t& KeyRows) {
    KeyRows = 0;
    if (Column.FieldIndex < 0)
        FDataset->FieldByName(Column.Name);
    TField& Field = FDataset->Fields(Column.FieldIndex);
    if (Column.IndexName.empty()) {
        std::string Name = Column.FieldIndex == 0 ? std::string(cstrIDX01) : "IDX_" + Field.FieldName();
        if (!FDataset->IndexDefs().Find(Name))
            FDataset->AddIndex(Name, Field.FieldName(), {ixCaseInsensitive});
        Column.IndexName = std::move(Name);
    }
    if (FDataset->IndexName() != Column.IndexName)
        FDataset->SetIndexName(Column.IndexName);
    const TValueClass Class = Field.ValueClass();
    if (Class == TValueClass::Text || Class == TValueClass::Binary) {
        if (!Column.KeyMapTried)
            BuildKeyMap(Column);
        // The key map answers texts that are not empty; an empty text is a missing value to the search.
        if (Column.KeyMapMade && !Value.empty()) {
            const TKeyRows* Rows = Column.KeyMap.Find(Value);
            if (!Rows)
                return false;
            FDataset->SetRecNo(static_cast<int>(Rows->First) + 1);
            KeyRows = Rows->Count;
            return true;
        }
        FKey[0] = Variant(Value);
    } else {
        // A text that is not a value of the column's type cannot be one of its values.
        try {
            FKey[0] = CoerceFieldValue(Variant(Value), Class, Field.DataType(), 0);
        } catch (const Exception&) {
            return false;
        }
    }
    return FDataset->FindKey(FKey);
}

// The key map mirrors FindKey on the column's index for a text key that is not empty: the index orders the
// column's texts ignoring case, so the rows of one key are consecutive and the search lands on the first of
// them. It assumes what holds for a lookup table once loaded: its rows, filter and range never change. Any
// index that does not order the column's texts ignoring case keeps the search.
void TLookupTable::BuildKeyMap(TKeyColumn& Column) {
    Column.KeyMapTried = true;
    const TIndexDef* Def = FDataset->IndexDefs().Find(Column.IndexName);
    if (!Def || FDataset->Filtered() || FDataset->RangeActive() ||
        FDataset->Fields(Column.FieldIndex).ValueClass() != TValueClass::Text)
        return;
    const std::vector<TIndexField> Fields = ParseIndexFields(*Def);
    if (Fields.empty() || !Fields.front().CaseInsensitive ||
        !SameTextLatin1(Fields.front().Name, FDataset->Fields(Column.FieldIndex).FieldName()))
        return;
    const int Storage = FDataset->StorageColumn(Column.FieldIndex);
    const std::size_t Rows = FDataset->ViewCount();
    if (Storage < 0 || Rows >= UINT32_MAX / 2)
        return;

    // The runs of rows holding one text ignoring case, in index order, each a key of the map; runs of empty
    // or missing texts are left out, as no key the map answers can equal them.
    TKeyMap Map;
    TKeyRows* Run = nullptr; // the rows of the key of the run so far; null in a run of empty texts
    std::string Previous;
    try {
        for (std::size_t Pos = 0; Pos < Rows; ++Pos) {
            const std::string_view Text = FDataset->RowText(FDataset->ViewRow(Pos), Storage);
            if (Pos > 0 && SameTextLatin1(Text, Previous)) {
                if (Run)
                    ++Run->Count;
                continue;
            }
            Previous.assign(Text);
            Run = nullptr;
            if (Text.empty())
                continue;
            Run = &Map.ValueOf(Text);
            if (Run->Count != 0)
                return; // one key in two runs: the index does not keep a key's rows together; search it
            *Run = {static_cast<std::uint32_t>(Pos), 1};
        }
    } catch (const std::length_error&) {
        return; // more key text than the map holds: search the index
    }
    Column.KeyMap = std::move(Map);
    Column.KeyMapMade = true;
}

bool TLookupTable::RowHasKey(const TKeyColumn& Column) {
    return CompareFieldValues(FDataset->GetFieldValue(Column.FieldIndex), FKey[0], true) == 0;
}

// Calls Visit on the rows of the key found by Search, from the current one, until it returns false; true
// when it did.
template <class TVisit>
bool TLookupTable::WalkKeyRows(TKeyColumn& Column, std::size_t KeyRows, TVisit Visit) {
    if (KeyRows > 0) {
        for (std::size_t Row = 0; Row < KeyRows; ++Row) {
            if (Row > 0)
                FDataset->Next();
            if (!Visit())
                return true;
        }
        return false;
    }
    do {
        if (!Visit())
            return true;
        FDataset->Next();
    } while (!FDataset->Eof() && RowHasKey(Column));
    return false;
}

const std::vector<TField*>& TLookupTable::ResultList(std::string_view ResultFields) {
    for (const auto& [Text, Fields] : FResultLists)
        if (Text == ResultFields)
            return Fields;
    // An unknown column raises here, every time it is asked for.
    std::vector<TField*> Fields = FDataset->GetFieldList(ResultFields);
    FResultLists.emplace_back(std::string(ResultFields), std::move(Fields));
    return FResultLists.back().second;
}

bool TLookupTable::ShortListAnswer(const TKeyColumn& Column, std::string_view Value, bool& Answer) const {
    if (!Column.ShortListKey)
        return false;
    Answer = false;
    // The values are a few short texts: compared here byte by byte rather than through a call each.
    for (const std::string& Each : FShortValues) {
        if (Each.size() != Value.size())
            continue;
        std::size_t I = 0;
        while (I < Value.size() && Each[I] == Value[I])
            ++I;
        if (I == Value.size()) {
            Answer = true;
            break;
        }
    }
    return true;
}

// The period of the current row. A table without a StartDate or EndDate column raises the field's error.
TLookupTable::TPeriod TLookupTable::RowPeriod() {
    if (!FStartField)
        FStartField = &FDataset->FieldByName("StartDate");
    if (!FEndField)
        FEndField = &FDataset->FieldByName("EndDate");
    TPeriod P;
    P.HasStart = !FStartField->IsNull();
    P.HasEnd = !FEndField->IsNull();
    if (P.HasStart)
        P.Start = FStartField->AsDateTime();
    if (P.HasEnd)
        P.End = FEndField->AsDateTime();
    return P;
}

bool TLookupTable::RowActiveAt(double Date, TDateActiveCheckType CheckType) {
    return ActiveAt(RowPeriod(), Date, CheckType);
}

bool TLookupTable::RowActiveDuring(double RangeStart, double RangeEnd, TDateActiveCheckType CheckType) {
    return ActiveDuring(RowPeriod(), RangeStart, RangeEnd, CheckType);
}

template <class TVisit> void TLookupTable::ScanKey(TKeyColumn& Column, std::string_view Value, TVisit Visit) {
    std::size_t KeyRows = 0;
    if (Search(Column, Value, KeyRows))
        WalkKeyRows(Column, KeyRows, Visit);
}

template <class TActive>
bool TLookupTable::AnyActive(std::string_view FieldName, std::string_view Value, TActive Active) {
    const bool Blank = IsBlank(Value);
    TKeyColumn& Key = Column(FieldName);
    if (Blank && Key.BlankAnswerKnown)
        return Key.BlankAnswer;
    bool Answer = false;
    if (!ShortListAnswer(Key, Value, Answer)) {
        // Finding the key may raise (an unknown column); examining its rows never does.
        std::size_t KeyRows = 0;
        if (Search(Key, Value, KeyRows)) {
            try {
                Answer = WalkKeyRows(Key, KeyRows, [&] { return !Active(); });
            } catch (const Exception&) {
                Answer = false;
            }
        }
    }
    if (Blank) {
        Key.BlankAnswerKnown = true;
        Key.BlankAnswer = Answer;
    }
    return Answer;
}

bool TLookupTable::IsValueInLookup(std::string_view FieldName, std::string_view Value) {
    return IsValueInKeyColumn(Column(FieldName), Value);
}

bool TLookupTable::IsValueInColumn(int Slot, std::string_view Value) {
    return IsValueInKeyColumn(*FColumns[static_cast<std::size_t>(Slot)], Value);
}

bool TLookupTable::IsValueInKeyColumn(TKeyColumn& Key, std::string_view Value) {
    const bool Blank = IsBlank(Value);
    if (Blank && Key.BlankAnswerKnown)
        return Key.BlankAnswer;
    bool Answer = false;
    if (!ShortListAnswer(Key, Value, Answer)) {
        std::size_t KeyRows = 0;
        if (FCacheDisabled || FShortListForm) {
            Answer = Search(Key, Value, KeyRows);
        } else if (auto Cached = Key.Answers.find(Value); Cached != Key.Answers.end()) {
            Answer = Cached->second;
        } else {
            Answer = Search(Key, Value, KeyRows);
            Key.Answers.emplace(std::string(Value), Answer);
            ++FCacheCount;
            // More distinct values than rows: caching no longer pays.
            if (FRowCount < FCacheCount) {
                FCacheDisabled = true;
                ForgetAnswers();
            }
        }
    }
    if (Blank) {
        Key.BlankAnswerKnown = true;
        Key.BlankAnswer = Answer;
    }
    return Answer;
}

bool TLookupTable::IsValueActive(std::string_view FieldName, std::string_view Value, double Date,
                                 TDateActiveCheckType CheckType) {
    return AnyActive(FieldName, Value, [&] { return RowActiveAt(Date, CheckType); });
}

bool TLookupTable::IsValueActiveInRange(std::string_view FieldName, std::string_view Value, double RangeStart,
                                        double RangeEnd, TDateActiveCheckType CheckType) {
    return AnyActive(FieldName, Value, [&] { return RowActiveDuring(RangeStart, RangeEnd, CheckType); });
}

Variant TLookupTable::RowValues(const std::vector<TField*>& Results) {
    if (Results.empty())
        return Variant::Null();
    if (Results.size() == 1)
        return Results.front()->Value();
    std::vector<Variant> Values;
    Values.reserve(Results.size());
    for (const TField* Field : Results)
        Values.push_back(Field->Value());
    return Variant::ArrayOf(std::move(Values));
}

template <class TActive>
Variant TLookupTable::ActiveValues(std::string_view FieldName, std::string_view Value,
                                   std::string_view ResultFields, bool All, TActive Active) {
    std::vector<Variant> Found;
    const std::vector<TField*>* Results = nullptr;
    ScanKey(Column(FieldName), Value, [&] {
        if (!Active())
            return true;
        if (!Results)
            Results = &ResultList(ResultFields);
        Found.push_back(RowValues(*Results));
        return All;
    });
    if (Found.empty())
        return Variant::Null();
    if (!All)
        return std::move(Found.front());
    return Variant::ArrayOf(std::move(Found));
}

Variant TLookupTable::GetValue(std::string_view FieldName, std::string_view Value,
                               std::string_view ResultFields) {
    std::size_t KeyRows = 0;
    if (!Search(Column(FieldName), Value, KeyRows))
        return Variant::Null();
    return RowValues(ResultList(ResultFields));
}

Variant TLookupTable::GetValueActive(std::string_view FieldName, std::string_view Value,
                                     std::string_view ResultFields, double Date,
                                     TDateActiveCheckType CheckType) {
    return ActiveValues(FieldName, Value, ResultFields, false, [&] { return RowActiveAt(Date, CheckType); });
}

Variant TLookupTable::GetValueActiveInRange(std::string_view FieldName, std::string_view Value,
                                            std::string_view ResultFields, double RangeStart, double RangeEnd,
                                            TDateActiveCheckType CheckType) {
    return ActiveValues(FieldName, Value, ResultFields, true,
                        [&] { return RowActiveDuring(RangeStart, RangeEnd, CheckType); });
}

void TLookupTable::ForgetAnswers() {
    for (const auto& Each : FColumns)
        TAnswers().swap(Each->Answers);
    FCacheCount = 0;
}

bool TLookupManager::TLess::operator()(std::string_view A, std::string_view B) const noexcept {
    return CompareTextLatin1(A, B) < 0;
}

TLookupManager::TLookupManager(const TRawDataCollection& Collection) : FCollection(Collection) {}

TLookupManager::~TLookupManager() = default;

bool TLookupManager::IsSafeLookupName(std::string_view Name) noexcept {
    if (Name.empty() || Name == "." || Name == "..")
        return false;
    for (const char C : Name)
        if (C == '/' || C == '\\' || C == '\0')
            return false;
    return true;
}

std::string TLookupManager::ExpandLookupName(TDataset* Dataset, std::string_view LookupName) {
    const std::size_t Open = LookupName.find('[');
    if (Open == std::string_view::npos)
        return std::string(LookupName);
    const std::size_t Close = LookupName.find(']', Open + 1);
    if (Close == std::string_view::npos || !Dataset || !Dataset->Active())
        return std::string(LookupName);
    const TField* Field = Dataset->FindField(LookupName.substr(Open + 1, Close - Open - 1));
    if (!Field)
        return std::string(LookupName);
    std::string Expanded(LookupName.substr(0, Open));
    Expanded += Field->AsString();
    Expanded += LookupName.substr(Close + 1);
    return Expanded;
}

fs::path TLookupManager::ResolveFile(const std::string& Name) const {
    const fs::path File = FCollection.GetLookupFileName(Name);
    if (File.empty())
        return {};
    // Only a file directly in the collection's folder or one of its Shared folders is a lookup table.
    std::error_code Error;
    const fs::path Folder = File.parent_path();
    if (fs::equivalent(Folder, FCollection.Folder, Error))
        return File;
    for (const fs::path& Shared : FCollection.SharedFolderPaths)
        if (fs::equivalent(Folder, Shared, Error))
            return File;
    return {};
}

TLookupTable* TLookupManager::GetLookupTable(TDataset* Dataset, std::string_view LookupName) {
    std::string Expanded;
    std::string_view Name = LookupName;
    if (LookupName.find('[') != std::string_view::npos) {
        Expanded = ExpandLookupName(Dataset, LookupName);
        Name = Expanded;
    }
    // FByName keeps every answer for the run, so a recent answer for the same text is still its answer.
    TRecentName& Recent = FRecent[RecentSlot(Name)];
    if (Recent.Used && Recent.Name == Name)
        return Recent.Table;
    TLookupTable* Table;
    if (auto Known = FByName.find(Name); Known != FByName.end())
        Table = Known->second;
    else {
        Table = OpenTable(Name);
        FByName.emplace(std::string(Name), Table);
    }
    Recent.Name.assign(Name);
    Recent.Table = Table;
    Recent.Used = true;
    return Table;
}

TLookupTable* TLookupManager::OpenTable(std::string_view Name) {
    if (auto Opened = FTables.find(Name); Opened != FTables.end())
        return Opened->second.get();
    // The collection's list of lookup files does not change during a run: a name without a file stays so.
    if (FMissing.find(Name) != FMissing.end())
        return nullptr;
    if (auto Failed = FFailed.find(Name); Failed != FFailed.end())
        throw ELookupTableCantOpen(Failed->second);
    std::string Key(Name);
    const fs::path File = IsSafeLookupName(Key) ? ResolveFile(Key) : fs::path();
    if (File.empty()) {
        FMissing.insert(std::move(Key));
        return nullptr;
    }
    std::unique_ptr<TLookupTable> Table;
    try {
        Table = std::make_unique<TLookupTable>(File);
    } catch (const ELookupTableCantOpen& Error) {
        // The file is read once per run: a damaged table fails every later use at once, as it did the first.
        FFailed.emplace(std::move(Key), Error.Message());
        throw;
    }
    return FTables.emplace(std::move(Key), std::move(Table)).first->second.get();
}

TLookupTable* TLookupManager::Found(TDataset* Dataset, std::string_view LookupName) {
    // A file that exists but fails to open raises with the flag cleared: the table was found.
    FTableNotFound = false;
    TLookupTable* Table = GetLookupTable(Dataset, LookupName);
    FTableNotFound = Table == nullptr;
    return Table;
}

bool TLookupManager::IsValueInLookup(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                                     std::string_view FieldName) {
    TLookupTable* Table = Found(Dataset, LookupName);
    return Table && Table->IsValueInLookup(FieldName, Value);
}

bool TLookupManager::IsValueActive(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                                   std::string_view FieldName, double Date, TDateActiveCheckType CheckType) {
    TLookupTable* Table = Found(Dataset, LookupName);
    return Table && Table->IsValueActive(FieldName, Value, Date, CheckType);
}

bool TLookupManager::IsValueActiveInRange(TDataset* Dataset, std::string_view Value,
                                          std::string_view LookupName, std::string_view FieldName,
                                          double RangeStart, double RangeEnd,
                                          TDateActiveCheckType CheckType) {
    TLookupTable* Table = Found(Dataset, LookupName);
    return Table && Table->IsValueActiveInRange(FieldName, Value, RangeStart, RangeEnd, CheckType);
}

Variant TLookupManager::GetValue(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                                 std::string_view KeyField, std::string_view ResultFields) {
    TLookupTable* Table = Found(Dataset, LookupName);
    if (!Table)
        return Variant(std::string_view());
    return Table->GetValue(KeyField, Value, ResultFields);
}

Variant TLookupManager::GetValueActive(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                                       std::string_view KeyField, std::string_view ResultFields, double Date,
                                       TDateActiveCheckType CheckType) {
    TLookupTable* Table = Found(Dataset, LookupName);
    if (!Table)
        return Variant(std::string_view());
    return Table->GetValueActive(KeyField, Value, ResultFields, Date, CheckType);
}

Variant TLookupManager::GetValueActiveInRange(TDataset* Dataset, std::string_view Value,
                                              std::string_view LookupName, std::string_view KeyField,
                                              std::string_view ResultFields, double RangeStart,
                                              double RangeEnd, TDateActiveCheckType CheckType) {
    TLookupTable* Table = Found(Dataset, LookupName);
    if (!Table)
        return Variant(std::string_view());
    return Table->GetValueActiveInRange(KeyField, Value, ResultFields, RangeStart, RangeEnd, CheckType);
}
