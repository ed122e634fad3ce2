// The in-memory table of the dataset layer.
#include "foundation/unitMemTable.h"

#include "foundation/unitFixedRowStore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

// A single Null kept for the whole run, so readers can be handed a reference when there is no
// value to return.
const Variant& NullValue() {
    static const Variant Null = Variant::Null();
    return Null;
}

const Variant& OrNull(const Variant& V) {
    // An Empty slot, one never assigned, reads as Null.
    return V.IsEmpty() ? NullValue() : V;
}

//! One key field compared with a fixed-width row the general way: the row's value decoded into a Variant.
int CompareFixedValue(const TFixedRowLayout& Layout, const std::byte* Raw, int Column, bool CI,
                      const Variant& Wanted, bool PartialLast) {
    // Decodes the row's value; the result is negative when the row sorts before the key.
    const Variant V = Layout.Value(Raw, Column);
    // Partial matching of the last field compares only the row text's first Wanted.size()
    // characters, e.g. row "ABCD" against "AB" gives 0; a row text shorter than the key is
    // compared whole, so "A" sorts before "AB".
    if (PartialLast && V.IsString() && Wanted.IsString() &&
        V.StringView().size() >= Wanted.StringView().size()) {
        std::string_view Head = V.StringView().substr(0, Wanted.StringView().size());
        int C = CI ? CompareTextLatin1(Head, Wanted.StringView()) : Head.compare(Wanted.StringView());
        return C < 0 ? -1 : (C > 0 ? 1 : 0);
    }
    return CompareFieldValues(V, Wanted, CI);
}

//! A key compared with many fixed-width rows (a binary search): what the comparison decides from the key
//! alone (each field's column, case and order, and whether a row's text can be compared with the key's
//! text as bytes) is decided once instead of per row. It answers as TMemTable::CompareFixedRowToKey.
class TFixedKeyProbe {
public:
    // FFields is a fixed array of this size, so every caller checks the key's field count against
    // it before building a probe.
    static constexpr std::size_t MaxFields = 8;

    // The probe keeps references to Layout and Key and views into Key's texts, so it must not
    // outlive them.
    TFixedKeyProbe(const TFixedRowLayout& Layout, const TMemIndex& Index, const std::vector<Variant>& Key,
                   std::size_t KeyCount, bool Partial)
        : FLayout(Layout), FKey(Key), FCount(KeyCount), FPartial(Partial) {
        for (std::size_t F = 0; F < KeyCount; ++F) {
            TProbeField& Field = FFields[F];
            Field.Column = Index.Columns[F];
            Field.CI = Index.CaseInsensitive[F];
            Field.Descending = Index.Descending[F];
            // The byte path is used only where the key holds text and the column stores text; any
            // other pair is decoded per row.
            Field.Text = Key[F].IsString() && Layout.Column(Field.Column).Class == TValueClass::Text;
            if (Field.Text)
                Field.Wanted = Key[F].StringView();
        }
    }

    // Fields are compared in index order until one differs; negative means the row sorts before
    // the key.
    int Compare(const std::byte* Raw) const {
        for (std::size_t F = 0; F < FCount; ++F) {
            const TProbeField& Field = FFields[F];
            const bool PartialLast = FPartial && F + 1 == FCount;
            int C;
            // An unassigned text column takes the general path, which orders Null against the
            // key's text.
            if (Field.Text && FLayout.IsAssigned(Raw, Field.Column)) {
                std::string_view Text = FLayout.Text(Raw, Field.Column);
                if (PartialLast && Text.size() >= Field.Wanted.size())
                    Text = Text.substr(0, Field.Wanted.size());
                C = Field.CI ? CompareTextLatin1(Text, Field.Wanted) : Text.compare(Field.Wanted);
                C = C < 0 ? -1 : (C > 0 ? 1 : 0);
            } else {
                C = CompareFixedValue(FLayout, Raw, Field.Column, Field.CI, FKey[F], PartialLast);
            }
            // A descending field reverses the sign.
            if (C != 0)
                return Field.Descending ? -C : C;
        }
        return 0;
    }

private:
    struct TProbeField {
        int Column = 0;
        bool CI = false;
        bool Descending = false;
        bool Text = false; // the key holds text and the column is a text column
        std::string_view Wanted;
    };
    const TFixedRowLayout& FLayout;
    const std::vector<Variant>& FKey;
    std::size_t FCount;
    bool FPartial;
    // Only the first FCount entries are filled.
    std::array<TProbeField, MaxFields> FFields{};
};

} // namespace

// ---- TMemoryRowStore ----

TRowId TRowStore::AddRaw(const std::byte* Bytes) {
    (void)Bytes;
    // The base store holds Variant rows only; raw fixed-width rows are refused.
    throw EMemTableError("The table does not hold fixed-width rows");
}

void TMemoryRowStore::Reset(const std::vector<TFieldDef>& Columns) {
    FChunks.clear();
    FLive.clear();
    // A table with no columns still gets one Variant per row.
    FColumns = std::max<std::size_t>(Columns.size(), 1);
    FLiveCount = 0;
}

TRowId TMemoryRowStore::Add(std::vector<Variant>& Values) {
    // Row ids are positions in FLive, which keeps removed rows, so ids only grow until the next
    // Reset and are not reused before it.
    std::size_t Id = FLive.size();
    if (Id >= std::numeric_limits<TRowId>::max())
        throw EDatabaseError("Too many rows in a memory table");
    std::size_t Chunk, Offset;
    Locate(Id, Chunk, Offset);
    // A new chunk starts with the first row of one: the first chunk has FirstChunkRows rows, a
    // later one as many rows as come before it while that is below ChunkRows, and ChunkRows rows
    // from then on.
    if (Offset == 0)
        FChunks.push_back(std::make_unique<Variant[]>((Chunk == 0       ? FirstChunkRows
                                                       : Id < ChunkRows ? Id
                                                                        : ChunkRows) *
                                                      FColumns));
    FLive.push_back(1);
    auto Row = static_cast<TRowId>(Id);
    Variant* Target = Slot(Row);
    // Values beyond the column count are ignored, and columns without a value keep a default
    // Variant; the values are moved out of the caller's vector.
    for (std::size_t C = 0; C < FColumns && C < Values.size(); ++C)
        Target[C] = std::move(Values[C]);
    ++FLiveCount;
    return Row;
}

void TMemoryRowStore::Replace(TRowId Row, std::vector<Variant>& Values) {
    // Liveness is not checked.
    Variant* Target = Slot(Row);
    for (std::size_t C = 0; C < FColumns && C < Values.size(); ++C)
        Target[C] = std::move(Values[C]);
}

void TMemoryRowStore::Remove(TRowId Row) {
    // Removing a removed or unknown row does nothing, so the live count drops once per row.
    if (!IsLive(Row))
        return;
    Variant* Target = Slot(Row);
    // The slots are cleared to free their values, but the row keeps its id and its chunk space.
    for (std::size_t C = 0; C < FColumns; ++C)
        Target[C] = Variant();
    FLive[Row] = 0;
    --FLiveCount;
}

const Variant* TMemoryRowStore::Row(TRowId Row) {
    // No liveness check: a removed row reads as default Variants.
    return Slot(Row);
}

bool TMemoryRowStore::IsLive(TRowId Row) const {
    // Ids beyond FLive, including every id after a Reset, are not live.
    return Row < FLive.size() && FLive[Row] != 0;
}

// ---- TRowList ----

std::size_t TRowList::BlockOf(std::size_t Pos) const {
    std::size_t B = FLastBlock;
    // The block found last is tried first, so walking positions in order costs no search.
    if (B < FBlocks.size() && FStarts[B] <= Pos && Pos < FStarts[B] + FBlocks[B].size())
        return B;
    // Otherwise the block is the last whose start is at most Pos: e.g. starts {0, 128, 256} and
    // Pos 130 give upper_bound at 256 and block 1. Pos must be below the count.
    B = static_cast<std::size_t>(std::upper_bound(FStarts.begin(), FStarts.end(), Pos) - FStarts.begin()) - 1;
    FLastBlock = B;
    return B;
}

TRowId TRowList::AtOtherBlock(std::size_t Pos) const {
    // Finds Pos's block and reads the row at its offset inside it.
    std::size_t B = BlockOf(Pos);
    return FBlocks[B][Pos - FStarts[B]];
}

void TRowList::Insert(std::size_t Pos, TRowId Row) {
    // Appending to a full last block starts a new one, so that a list filled in order keeps full blocks
    // without spare room (a split block would keep the room of the whole block it grew to).
    if (FBlocks.empty() || (Pos >= FCount && FBlocks.back().size() >= BlockMax)) {
        FBlocks.emplace_back();
        // The first block starts small so a short list does not reserve a full block; later ones
        // reserve BlockMax.
        FBlocks.back().reserve(FBlocks.size() == 1 ? 64 : BlockMax);
        FStarts.push_back(FCount);
    }
    // A position at or past the end appends to the last block.
    std::size_t B = Pos >= FCount ? FBlocks.size() - 1 : BlockOf(Pos);
    std::vector<TRowId>& Block = FBlocks[B];
    Block.insert(Block.begin() + static_cast<std::ptrdiff_t>(Pos - FStarts[B]), Row);
    // Every later block now starts one position later.
    for (std::size_t I = B + 1; I < FStarts.size(); ++I)
        ++FStarts[I];
    ++FCount;
    // A block over BlockMax rows splits in two: the head keeps half and is shrunk to it, the tail
    // becomes the next block with its own start. FLastBlock may now name a block whose range
    // changed, which BlockOf detects because it checks the range before using it.
    if (Block.size() > BlockMax) {
        std::size_t Half = Block.size() / 2;
        std::vector<TRowId> Tail(Block.begin() + static_cast<std::ptrdiff_t>(Half), Block.end());
        Block.resize(Half);
        Block.shrink_to_fit();
        std::size_t TailStart = FStarts[B] + Half;
        FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(B + 1), std::move(Tail));
        FStarts.insert(FStarts.begin() + static_cast<std::ptrdiff_t>(B + 1), TailStart);
    }
}

void TRowList::Erase(std::size_t Pos) {
    std::size_t B = BlockOf(Pos);
    std::vector<TRowId>& Block = FBlocks[B];
    Block.erase(Block.begin() + static_cast<std::ptrdiff_t>(Pos - FStarts[B]));
    for (std::size_t I = B + 1; I < FStarts.size(); ++I)
        --FStarts[I];
    --FCount;
    // An emptied block is removed with its start; the block numbers after it shift, so the cached
    // block is reset to 0.
    if (Block.empty()) {
        FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(B));
        FStarts.erase(FStarts.begin() + static_cast<std::ptrdiff_t>(B));
        FLastBlock = 0;
    }
}

void TRowList::Assign(const std::vector<TRowId>& Rows) {
    Clear();
    // Blocks are filled only half, so a freshly assigned list takes up to half a block of inserts
    // before a split; the last block takes the remainder.
    const std::size_t Fill = BlockMax / 2;
    for (std::size_t Start = 0; Start < Rows.size(); Start += Fill) {
        std::size_t End = std::min(Rows.size(), Start + Fill);
        FBlocks.emplace_back(Rows.begin() + static_cast<std::ptrdiff_t>(Start),
                             Rows.begin() + static_cast<std::ptrdiff_t>(End));
        FStarts.push_back(Start);
    }
    FCount = Rows.size();
}

void TRowList::Clear() noexcept {
    FBlocks.clear();
    FStarts.clear();
    FCount = 0;
    FLastBlock = 0;
}

// ---- TMemTable ----

TMemTable::TMemTable() : FStore(std::make_unique<TMemoryRowStore>()) {}

TMemTable::TMemTable(std::unique_ptr<TRowStore> Store) : FStore(std::move(Store)) {
    // A null store is replaced by a Variant row store, so FStore is never null.
    if (!FStore)
        FStore = std::make_unique<TMemoryRowStore>();
}

TMemTable::~TMemTable() = default;

std::vector<TFieldDef> TMemTable::StorageDefs() const {
    // One definition per column, in column order.
    std::vector<TFieldDef> Defs;
    for (int C = 0; C < ColumnCount(); ++C)
        Defs.push_back(FieldOfColumn(C).Def());
    return Defs;
}

void TMemTable::InternalOpen() {
    // Opening empties the store and builds every index from IndexDefs with no rows, so nothing is
    // sorted here.
    std::vector<TFieldDef> Defs = StorageDefs();
    // A store that cannot hold these definitions is replaced by a Variant row store.
    if (!FStore->Accepts(Defs))
        FStore = std::make_unique<TMemoryRowStore>();
    FStore->Reset(Defs);
    FNatural.Clear();
    FIndexes.clear();
    FCurIndex = nullptr;
    FRangeActive = false;
    FBoundsValid = false;
    FHasRow = false;
    FEditValues.assign(static_cast<std::size_t>(ColumnCount()), Variant::Null());
    for (const TIndexDef& Def : IndexDefs().Items())
        FIndexes.push_back(MakeIndex(Def));
    // An index named while closed that does not exist now is dropped, leaving the natural order.
    if (!FIndexName.empty()) {
        FCurIndex = FindIndex(FIndexName);
        if (!FCurIndex)
            FIndexName.clear();
    }
}

void TMemTable::InternalClose() {
    // The store is reset rather than replaced, so its kind is kept for the next open.
    FStore->Reset(StorageDefs());
    FNatural.Clear();
    FIndexes.clear();
    FCurIndex = nullptr;
    FRangeActive = false;
    FBoundsValid = false;
    FHasRow = false;
    FEof = FBof = true;
    FEditValues.clear();
}

bool TMemTable::HasRecord() const {
    // While calculated fields are computed, the state the table was in before decides.
    TDataSetState S = State() == TDataSetState::dsCalcFields ? OuterState() : State();
    if (S == TDataSetState::dsInsert || S == TDataSetState::dsEdit)
        return true;
    return FHasRow;
}

const Variant& TMemTable::GetDataValue(int Column) {
    // The source follows the state: edit values while editing or inserting, the edited key buffer
    // while setting a key, otherwise the stored current row; Empty slots read as Null.
    TDataSetState S = State() == TDataSetState::dsCalcFields ? OuterState() : State();
    auto C = static_cast<std::size_t>(Column);
    switch (S) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
        return OrNull(FEditValues[C]);
    case TDataSetState::dsSetKey: {
        // With no key buffer being edited, or a column outside it, the value is Null.
        int Which = KeyBufferEdited();
        if (Which < 0 || FKeyValues[Which].size() <= C)
            return NullValue();
        return OrNull(FKeyValues[Which][C]);
    }
    default:
        if (!FHasRow)
            return NullValue();
        // FRow must name a live row whenever FHasRow is set.
        return OrNull(FStore->Row(FRow)[C]);
    }
}

void TMemTable::SetDataValue(int Column, Variant Value) {
    auto C = static_cast<std::size_t>(Column);
    // While setting a key the value goes to the edited key buffer and is dropped when there is
    // none; in any other state it goes to the edit values.
    if (State() == TDataSetState::dsSetKey) {
        int Which = KeyBufferEdited();
        if (Which >= 0 && C < FKeyValues[Which].size())
            FKeyValues[Which][C] = std::move(Value);
        return;
    }
    FEditValues[C] = std::move(Value);
}

void TMemTable::CheckBrowse() {
    // Navigation first ends any pending change: an edit or insert is posted, which may raise a
    // required-field or key error, and a key edit returns to browsing.
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        Post();
    else if (State() == TDataSetState::dsSetKey)
        SetState(TDataSetState::dsBrowse);
}

void TMemTable::Bounds(std::size_t& Lo, std::size_t& Hi) {
    // The visible span [Lo, Hi) of the current order is cached until FBoundsValid is cleared. With
    // a range, Lo is the first row not below the start key and Hi the first row above the end key,
    // so both ends are inclusive: keys 1,2,2,3,5 with range 2..3 give Lo 1 and Hi 4. A key with
    // fewer values bounds only the leading fields.
    if (!FBoundsValid) {
        FLo = 0;
        FHi = Order().Count();
        if (FRangeActive && FCurIndex) {
            if (!FRangeStart.empty())
                FLo = KeyLowerBound(*FCurIndex, FRangeStart, FRangeStart.size(), false, false);
            if (!FRangeEnd.empty())
                FHi = KeyLowerBound(*FCurIndex, FRangeEnd, FRangeEnd.size(), false, true);
            // A start after the end gives an empty span instead of Hi below Lo.
            if (FHi < FLo)
                FHi = FLo;
        }
        FBoundsValid = true;
    }
    Lo = FLo;
    Hi = FHi;
}

void TMemTable::SetCurrent(std::size_t Pos) {
    // Pos must be inside the current order; fields are told to reread.
    FPos = Pos;
    FRow = Order().At(Pos);
    FHasRow = true;
    RecordChanged();
}

void TMemTable::ClearCurrent() {
    FHasRow = false;
    FEof = FBof = true;
    RecordChanged();
}

bool TMemTable::AcceptsRow(TRowId Row) {
    // The filter handler reads fields through GetDataValue, which reads FRow, so the candidate
    // becomes the current row for the call and the old one is restored afterwards, also when the
    // handler throws; fields are not notified.
    if (!Filtered() || !OnFilterRecord)
        return true;
    TRowId SavedRow = FRow;
    bool SavedHas = FHasRow;
    FRow = Row;
    FHasRow = true;
    bool Accept;
    try {
        Accept = FilterAccepts();
    } catch (...) {
        FRow = SavedRow;
        FHasRow = SavedHas;
        throw;
    }
    FRow = SavedRow;
    FHasRow = SavedHas;
    return Accept;
}

bool TMemTable::AcceptsAt(std::size_t Pos) {
    if (!Filtered() || !OnFilterRecord)
        return true;
    return AcceptsRow(Order().At(Pos));
}

void TMemTable::First() {
    CheckBrowse();
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    // Scans forward from the span's start to the first accepted row; with none, there is no
    // current row and both Bof and Eof are set.
    std::size_t Pos = Lo;
    while (Pos < Hi && !AcceptsAt(Pos))
        ++Pos;
    if (Pos >= Hi) {
        ClearCurrent();
        return;
    }
    SetCurrent(Pos);
    FBof = true;
    FEof = false;
}

void TMemTable::Last() {
    CheckBrowse();
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    std::size_t Pos = Hi;
    while (Pos > Lo && !AcceptsAt(Pos - 1))
        --Pos;
    // Pos is one past the candidate, so Pos == Lo means no accepted row.
    if (Pos == Lo) {
        ClearCurrent();
        return;
    }
    SetCurrent(Pos - 1);
    FBof = false;
    FEof = true;
}

void TMemTable::Next() {
    CheckBrowse();
    // With no current row, Next only sets Eof.
    if (!FHasRow) {
        FEof = true;
        return;
    }
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    std::size_t Pos = FPos + 1;
    while (Pos < Hi && !AcceptsAt(Pos))
        ++Pos;
    // Past the last accepted row the current row is kept and only Eof is set.
    if (Pos >= Hi) {
        FEof = true;
        return;
    }
    SetCurrent(Pos);
    FBof = false;
    FEof = false;
}

void TMemTable::Prior() {
    CheckBrowse();
    if (!FHasRow) {
        FBof = true;
        return;
    }
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    std::size_t Pos = FPos;
    while (Pos > Lo && !AcceptsAt(Pos - 1))
        --Pos;
    // Before the first accepted row the current row is kept and only Bof is set.
    if (Pos <= Lo) {
        FBof = true;
        return;
    }
    SetCurrent(Pos - 1);
    FBof = false;
    FEof = false;
}

int TMemTable::RecNo() {
    // A 1-based number within the span, e.g. Lo 10 and FPos 12 give 3; with a filter the accepted
    // rows up to the current one are counted by a scan from Lo. An inserted row has no number.
    if (!Active() || !FHasRow || State() == TDataSetState::dsInsert)
        return 0;
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    if (!Filtered() || !OnFilterRecord)
        return static_cast<int>(FPos - Lo + 1);
    int N = 0;
    for (std::size_t P = Lo; P <= FPos; ++P)
        if (AcceptsAt(P))
            ++N;
    return N;
}

void TMemTable::SetRecNo(int Value) {
    CheckBrowse();
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    // Values below 1 or past the visible rows are ignored and the current row stays; with a filter
    // the Value-th accepted row is found by a scan from Lo.
    if (Value < 1)
        return;
    if (!Filtered() || !OnFilterRecord) {
        if (static_cast<std::size_t>(Value) > Hi - Lo)
            return;
        SetCurrent(Lo + static_cast<std::size_t>(Value) - 1);
        FEof = FBof = false;
        return;
    }
    int N = 0;
    for (std::size_t P = Lo; P < Hi; ++P)
        if (AcceptsAt(P) && ++N == Value) {
            SetCurrent(P);
            FEof = FBof = false;
            return;
        }
}

int TMemTable::RecordCount() {
    if (!Active())
        return 0;
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    // Without a filter this is the span size; with one, the filter is called for every row in the
    // span.
    if (!Filtered() || !OnFilterRecord)
        return static_cast<int>(Hi - Lo);
    int N = 0;
    for (std::size_t P = Lo; P < Hi; ++P)
        if (AcceptsAt(P))
            ++N;
    return N;
}

void TMemTable::Append() {
    CheckBrowse();
    // The new row exists only in the edit values until Post; OnNewRecord may fill defaults into
    // them.
    for (Variant& V : FEditValues)
        V = Variant::Null();
    SetState(TDataSetState::dsInsert);
    RecordChanged();
    if (OnNewRecord)
        OnNewRecord(*this);
}

void TMemTable::Edit() {
    CheckBrowse();
    // Editing with no current row starts an insert instead.
    if (!FHasRow) {
        Append();
        return;
    }
    const Variant* Values = FStore->Row(FRow);
    for (std::size_t C = 0; C < FEditValues.size(); ++C)
        FEditValues[C] = OrNull(Values[C]);
    // Post replaces the row named here.
    FEditRow = FRow;
    SetState(TDataSetState::dsEdit);
}

void TMemTable::Cancel() {
    // The edit values are simply dropped; RecordChanged makes fields show the stored row again.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        SetState(TDataSetState::dsBrowse);
    RecordChanged();
}

void TMemTable::Post() {
    TDataSetState S = State();
    if (S != TDataSetState::dsEdit && S != TDataSetState::dsInsert)
        return;
    // A required field left Null stops the post before anything changes.
    for (int C = 0; C < ColumnCount(); ++C) {
        TField& F = FieldOfColumn(C);
        if (F.Required() && FEditValues[static_cast<std::size_t>(C)].IsNull())
            DatabaseError("Field '" + F.FieldName() + "' must have a value");
    }
    // The previous row is kept so the cursor can return to it when the new row falls outside the
    // span.
    bool HadRow = FHasRow;
    TRowId OldRow = FRow;
    if (S == TDataSetState::dsInsert) {
        // Uniqueness is checked before the store changes, so a key violation leaves the table as
        // it was.
        CheckUnique(FEditValues, 0, false);
        TRowId Row = FStore->Add(FEditValues);
        FEditValues.resize(static_cast<std::size_t>(ColumnCount()));
        // Ids grow with each Add, so the natural order stays sorted by id; Delete, FindPosition
        // and StoredPosition rely on this for their binary searches.
        FNatural.PushBack(Row);
        // Only maintained indexes receive the new row; the others keep their order.
        for (auto& Index : FIndexes)
            if (Index->Maintained) {
                ExtractKey(*Index, FStore->Row(Row), FScratchKey);
                bool Found;
                // Among equal keys rows are kept in id order, so the new row goes after older rows
                // with the same key.
                std::size_t Pos = IndexPositionOf(*Index, Row, FScratchKey, Found);
                Index->Rows.Insert(Pos, Row);
            }
        SetState(TDataSetState::dsBrowse);
        FBoundsValid = false;
        MarkDataModified();
        // The cursor moves to the new row; when that lands elsewhere, as for a row outside the
        // range, it goes back to the old row or the first row.
        Reposition(true, Row);
        if (!FHasRow || FRow != Row)
            Reposition(HadRow, OldRow);
        return;
    }
    TRowId Row = FEditRow;
    CheckUnique(FEditValues, Row, true);
    std::vector<bool> Moves(FIndexes.size(), false);
    std::vector<Variant> NewKey;
    // Indexes whose key changes drop the row under its old key before the store changes, because
    // IndexPositionOf finds the row by the key read from the store; after Replace the old key
    // could no longer be found.
    for (std::size_t I = 0; I < FIndexes.size(); ++I) {
        TMemIndex& Index = *FIndexes[I];
        if (!Index.Maintained)
            continue;
        ExtractKey(Index, FStore->Row(Row), FScratchKey);
        ExtractKey(Index, FEditValues.data(), NewKey);
        bool Same = true;
        // Keys are compared with case, so a change of case alone also moves the row.
        for (std::size_t K = 0; K < NewKey.size() && Same; ++K)
            Same = CompareFieldValues(FScratchKey[K], NewKey[K], false) == 0;
        if (!Same) {
            Moves[I] = true;
            RemoveFromIndex(Index, Row, FStore->Row(Row));
        }
    }
    FStore->Replace(Row, FEditValues);
    FEditValues.resize(static_cast<std::size_t>(ColumnCount()));
    // Each moved row is inserted again at the position of its new key.
    for (std::size_t I = 0; I < FIndexes.size(); ++I)
        if (Moves[I]) {
            TMemIndex& Index = *FIndexes[I];
            ExtractKey(Index, FStore->Row(Row), FScratchKey);
            bool Found;
            std::size_t Pos = IndexPositionOf(Index, Row, FScratchKey, Found);
            Index.Rows.Insert(Pos, Row);
        }
    SetState(TDataSetState::dsBrowse);
    FBoundsValid = false;
    MarkDataModified();
    Reposition(true, Row);
}

// Bulk append with no state change, no cursor move and no required-field check: values are
// converted to each field's type and size, then moved into the store. A wrong count or a key
// violation fails before anything is stored.
void TMemTable::AppendRowValues(std::vector<Variant>& Values) {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    if (Values.size() != static_cast<std::size_t>(ColumnCount()))
        DatabaseError("Wrong number of values for a row");
    for (int C = 0; C < ColumnCount(); ++C) {
        const TField& F = FieldOfColumn(C);
        auto& V = Values[static_cast<std::size_t>(C)];
        V = CoerceFieldValue(V, F.ValueClass(), F.DataType(), F.Size());
    }
    CheckUnique(Values, 0, false);
    TRowId Row = FStore->Add(Values);
    FNatural.PushBack(Row);
    for (auto& Index : FIndexes)
        if (Index->Maintained) {
            ExtractKey(*Index, FStore->Row(Row), FScratchKey);
            bool Found;
            Index->Rows.Insert(IndexPositionOf(*Index, Row, FScratchKey, Found), Row);
        }
    FBoundsValid = false;
    MarkDataModified();
}

// Goes to Row when it is live and inside the span, otherwise to the first accepted row; the filter
// is not checked for Row itself.
void TMemTable::Reposition(bool HadRow, TRowId Row) {
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    if (HadRow && FStore->IsLive(Row)) {
        bool Found;
        std::size_t Pos = FindPosition(Row, Found);
        if (Found && Pos >= Lo && Pos < Hi) {
            SetCurrent(Pos);
            FEof = FBof = false;
            return;
        }
    }
    First();
}

// Removes the row from every index, maintained or not, and from the natural order, then frees its
// slots. The cursor keeps its position, which now holds the next row, or moves to the nearest
// accepted row after it; failing that, the nearest before it with Eof set; failing both, no
// current row. E.g. deleting the last of 5 rows, at position 4, gives Hi 4 and lands on position
// 3.
void TMemTable::Delete() {
    CheckBrowse();
    if (!FHasRow)
        DatabaseError("Cannot perform this operation on an empty dataset");
    TRowId Row = FRow;
    std::size_t Pos = FPos;
    for (auto& Index : FIndexes)
        RemoveFromIndex(*Index, Row, FStore->Row(Row));
    // Ids ascend in the natural order, so a binary search finds the row.
    std::size_t NPos = FNatural.LowerBound([&](TRowId R) { return R < Row; });
    if (NPos < FNatural.Count() && FNatural.At(NPos) == Row)
        FNatural.Erase(NPos);
    FStore->Remove(Row);
    FBoundsValid = false;
    MarkDataModified();
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    if (Pos < Lo)
        Pos = Lo;
    std::size_t P = Pos;
    while (P < Hi && !AcceptsAt(P))
        ++P;
    if (P < Hi) {
        SetCurrent(P);
        FEof = FBof = false;
        return;
    }
    P = std::min(Pos, Hi);
    while (P > Lo && !AcceptsAt(P - 1))
        --P;
    if (P > Lo) {
        SetCurrent(P - 1);
        FBof = false;
        FEof = true;
        return;
    }
    ClearCurrent();
}

void TMemTable::EmptyTable() {
    if (!Active())
        return;
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        Cancel();
    // The data counts as modified only when there were rows.
    if (FNatural.Count() > 0)
        MarkDataModified();
    // The store is reset, so row ids start again at 0; the indexes stay defined but empty.
    FStore->Reset(StorageDefs());
    FNatural.Clear();
    for (auto& Index : FIndexes)
        Index->Rows.Clear();
    FBoundsValid = false;
    ClearCurrent();
}

TBookmark TMemTable::GetBookmark() {
    // A bookmark is the row id, which survives index changes and edits; NoBookmark when there is
    // no current row.
    if (!Active() || !FHasRow)
        return NoBookmark;
    return static_cast<TBookmark>(FRow);
}

bool TMemTable::BookmarkValid(TBookmark Bookmark) {
    // The upper check keeps the cast to TRowId from cutting off a larger bookmark.
    return Active() && Bookmark >= 0 && Bookmark <= std::numeric_limits<TRowId>::max() &&
           FStore->IsLive(static_cast<TRowId>(Bookmark));
}

void TMemTable::GotoBookmark(TBookmark Bookmark) {
    CheckBrowse();
    if (!BookmarkValid(Bookmark))
        DatabaseError("Record not found");
    auto Row = static_cast<TRowId>(Bookmark);
    bool Found;
    std::size_t Pos = FindPosition(Row, Found);
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    // The row must also lie in the current span and pass the filter.
    if (!Found || Pos < Lo || Pos >= Hi || !AcceptsAt(Pos))
        DatabaseError("Record not found");
    SetCurrent(Pos);
    FEof = FBof = false;
}

std::size_t TMemTable::FindPosition(TRowId Row, bool& Found) {
    // Without an index, a binary search of the ascending natural order; with one, a search by the
    // row's stored key and id.
    if (!FCurIndex) {
        std::size_t Pos = FNatural.LowerBound([&](TRowId R) { return R < Row; });
        Found = Pos < FNatural.Count() && FNatural.At(Pos) == Row;
        return Pos;
    }
    std::vector<Variant> Key;
    ExtractKey(*FCurIndex, FStore->Row(Row), Key);
    std::size_t Pos = IndexPositionOf(*FCurIndex, Row, Key, Found);
    if (Found)
        return Pos;
    // A non-maintained index may hold a changed row out of key order.
    for (std::size_t P = 0; P < FCurIndex->Rows.Count(); ++P)
        if (FCurIndex->Rows.At(P) == Row) {
            Found = true;
            return P;
        }
    // Not found gives 0 with Found false.
    return 0;
}

TMemIndex* TMemTable::FindIndex(std::string_view Name) const {
    // Names match without regard to Latin-1 case; the first match wins.
    for (const auto& Index : FIndexes)
        if (SameTextLatin1(Index->Def.Name, Name))
            return Index.get();
    return nullptr;
}

std::unique_ptr<TMemIndex> TMemTable::MakeIndex(const TIndexDef& Def) {
    // Builds an empty index from its definition; rows come from BuildIndex or from posted rows.
    auto Index = std::make_unique<TMemIndex>();
    Index->Def = Def;
    for (const TIndexField& F : ParseIndexFields(Def)) {
        TField* Field = FindField(F.Name);
        if (!Field)
            DatabaseError("Field '" + F.Name + "' not found");
        // Calculated fields are refused because keys are read from stored columns.
        if (Field->IsCalculated())
            DatabaseError("Field '" + F.Name + "' is not a data field and cannot be indexed");
        Index->Columns.push_back(ColumnOf(Field->Index()));
        Index->Descending.push_back(F.Descending);
        Index->CaseInsensitive.push_back(F.CaseInsensitive);
    }
    // A primary index is unique too; an index is maintained unless flagged ixNonMaintained.
    Index->Unique = Def.Options.Contains(ixUnique) || Def.Options.Contains(ixPrimary);
    Index->Maintained = !Def.Options.Contains(ixNonMaintained);
    return Index;
}

void TMemTable::ExtractKey(const TMemIndex& Index, const Variant* Values, std::vector<Variant>& Key) const {
    // Callers reuse Key, so it is resized rather than rebuilt; Values must hold every column.
    Key.resize(Index.Columns.size());
    for (std::size_t K = 0; K < Index.Columns.size(); ++K)
        Key[K] = Values[Index.Columns[K]];
}

void TMemTable::BuildIndex(TMemIndex& Index) {
    // Sorts every row of the natural order by the index's key.
    std::vector<TRowId> Sorted;
    if (BuildFixedIndex(Index, Sorted)) {
        Index.Rows.Assign(Sorted);
        return;
    }
    const std::size_t N = FNatural.Count();
    const std::size_t K = Index.Columns.size();
    std::vector<TRowId> Rows(N);
    // Keys are copied once per row, so the sort compares copies instead of reading the store at
    // every comparison.
    std::vector<Variant> Keys(N * K);
    for (std::size_t P = 0; P < N; ++P) {
        Rows[P] = FNatural.At(P);
        const Variant* Values = FStore->Row(Rows[P]);
        for (std::size_t F = 0; F < K; ++F)
            Keys[P * K + F] = Values[Index.Columns[F]];
    }
    auto Compare = [&](std::size_t A, std::size_t B) {
        for (std::size_t F = 0; F < K; ++F) {
            int C = CompareFieldValues(Keys[A * K + F], Keys[B * K + F], Index.CaseInsensitive[F]);
            if (C != 0)
                return Index.Descending[F] ? -C : C;
        }
        return 0;
    };
    std::vector<std::uint32_t> Perm(N);
    std::iota(Perm.begin(), Perm.end(), 0u);
    // A stable sort of positions keeps rows with equal keys in natural, that is id, order, as
    // IndexPositionOf expects when later rows are inserted. Positions are 32-bit, so N must fit in
    // them.
    std::stable_sort(Perm.begin(), Perm.end(),
                     [&](std::uint32_t A, std::uint32_t B) { return Compare(A, B) < 0; });
    // Equal keys are neighbours after the sort, so one pass finds a duplicate; FKeepDuplicates
    // allows them.
    if (Index.Unique && !FKeepDuplicates)
        for (std::size_t P = 1; P < N; ++P)
            if (Compare(Perm[P - 1], Perm[P]) == 0)
                DatabaseError("Key violation in index '" + Index.Def.Name + "'");
    Sorted.resize(N);
    for (std::size_t P = 0; P < N; ++P)
        Sorted[P] = Rows[Perm[P]];
    Index.Rows.Assign(Sorted);
}

bool TMemTable::BuildFixedIndex(TMemIndex& Index, std::vector<TRowId>& Sorted) {
    // Fixed-width rows: the key columns of every row are copied into one block of bytes (a sub-layout of
    // the row's layout), and the rows are sorted by comparing those bytes; no value is made.
    const TFixedRowLayout* Layout = FStore->Layout();
    // Stores without fixed-width rows take the Variant path.
    if (!Layout)
        return false;
    const std::size_t N = FNatural.Count();
    const std::size_t K = Index.Columns.size();
    std::vector<TFieldDef> KeyDefs;
    for (std::size_t F = 0; F < K; ++F)
        KeyDefs.push_back(FieldOfColumn(Index.Columns[F]).Def());
    TFixedRowLayout KeyLayout(KeyDefs);
    const std::size_t Width = KeyLayout.RowSize();
    // Rows already in key order need no key copies at all.
    if (FixedRowsInKeyOrder(Index, *Layout, KeyLayout, Sorted))
        return true;
    // Zeroed so every byte a column does not fill is equal across keys.
    std::vector<std::byte> Keys(N * Width, std::byte{0});
    std::vector<TRowId> Rows(N);
    for (std::size_t P = 0; P < N; ++P) {
        Rows[P] = FNatural.At(P);
        const std::byte* Row = FStore->RawRow(Rows[P]);
        std::byte* Key = Keys.data() + P * Width;
        for (std::size_t F = 0; F < K; ++F) {
            const TFixedColumn& From = Layout->Column(Index.Columns[F]);
            const TFixedColumn& To = KeyLayout.Column(static_cast<int>(F));
            std::memcpy(Key + To.Offset, Row + From.Offset, From.Width);
            // The assigned state is copied too, so unassigned keys compare as Null.
            KeyLayout.SetAssigned(Key, static_cast<int>(F), Layout->IsAssigned(Row, Index.Columns[F]));
        }
    }
    bool Plain = true; // texts only, ascending, with case: one memcmp over the key columns
    for (std::size_t F = 0; F < K; ++F)
        Plain = Plain && KeyLayout.Column(static_cast<int>(F)).Class == TValueClass::Text &&
                !Index.Descending[F] && !Index.CaseInsensitive[F];
    if (Plain)
        for (std::size_t P = 0; P < N; ++P)
            for (std::size_t F = 0; F < K; ++F)
                if (!KeyLayout.IsAssigned(Keys.data() + P * Width, static_cast<int>(F)))
                    Plain = false; // Null sorts before the empty text: compare column by column
    // The memcmp starts (K+7)/8 bytes into each key, one byte for every eight key fields or part
    // of eight: 3 fields skip 1 byte, 9 fields skip 2.
    const std::size_t TextStart = (K + 7) / 8;
    auto Compare = [&](std::uint32_t A, std::uint32_t B) {
        const std::byte* KA = Keys.data() + static_cast<std::size_t>(A) * Width;
        const std::byte* KB = Keys.data() + static_cast<std::size_t>(B) * Width;
        if (Plain)
            return std::memcmp(KA + TextStart, KB + TextStart, Width - TextStart);
        for (std::size_t F = 0; F < K; ++F) {
            int C = KeyLayout.Compare(KA, KB, static_cast<int>(F), Index.CaseInsensitive[F]);
            if (C != 0)
                return Index.Descending[F] ? -C : C;
        }
        return 0;
    };
    std::vector<std::uint32_t> Perm(N);
    std::iota(Perm.begin(), Perm.end(), 0u);
    // Data files usually come in key order: a file already sorted costs one pass instead of a sort.
    bool InOrder = true;
    for (std::size_t P = 1; P < N && InOrder; ++P)
        InOrder = Compare(static_cast<std::uint32_t>(P - 1), static_cast<std::uint32_t>(P)) <= 0;
    if (!InOrder)
        std::stable_sort(Perm.begin(), Perm.end(),
                         [&](std::uint32_t A, std::uint32_t B) { return Compare(A, B) < 0; });
    if (Index.Unique && !FKeepDuplicates)
        for (std::size_t P = 1; P < N; ++P)
            if (Compare(Perm[P - 1], Perm[P]) == 0)
                DatabaseError("Key violation in index '" + Index.Def.Name + "'");
    Sorted.resize(N);
    for (std::size_t P = 0; P < N; ++P)
        Sorted[P] = Rows[Perm[P]];
    return true;
}

bool TMemTable::FixedRowsInKeyOrder(const TMemIndex& Index, const TFixedRowLayout& Layout,
                                    const TFixedRowLayout& KeyLayout, std::vector<TRowId>& Sorted) {
    // Data files usually come in key order: one pass with the keys of two rows at a time tells so, and then
    // the index needs neither the keys of every row nor a sort (at most a few bytes a row less at the peak of
    // an identification pass). The comparison is the sort's, column by column.
    const std::size_t N = FNatural.Count();
    const std::size_t K = Index.Columns.size();
    const std::size_t Width = KeyLayout.RowSize();
    // Two key buffers: the previous key stays while the current one is built, and the pointers
    // swap after each row.
    std::vector<std::byte> Two(2 * Width);
    std::byte* Previous = Two.data();
    std::byte* Current = Two.data() + Width;
    bool Duplicate = false;
    for (std::size_t P = 0; P < N; ++P) {
        const std::byte* Row = FStore->RawRow(FNatural.At(P));
        // Cleared per row so bytes of an earlier key do not remain.
        std::memset(Current, 0, Width);
        for (std::size_t F = 0; F < K; ++F) {
            const TFixedColumn& From = Layout.Column(Index.Columns[F]);
            std::memcpy(Current + KeyLayout.Column(static_cast<int>(F)).Offset, Row + From.Offset,
                        From.Width);
            KeyLayout.SetAssigned(Current, static_cast<int>(F), Layout.IsAssigned(Row, Index.Columns[F]));
        }
        if (P > 0) {
            int C = 0;
            for (std::size_t F = 0; F < K && C == 0; ++F) {
                C = KeyLayout.Compare(Previous, Current, static_cast<int>(F), Index.CaseInsensitive[F]);
                if (Index.Descending[F])
                    C = -C;
            }
            // The first pair out of order ends the check; nothing has been copied yet.
            if (C > 0)
                return false;
            // A duplicate is raised only after the whole pass, since a later pair out of order
            // hands the work to the sort, which checks duplicates itself.
            Duplicate = Duplicate || C == 0;
        }
        std::swap(Previous, Current);
    }
    if (Duplicate && Index.Unique && !FKeepDuplicates)
        DatabaseError("Key violation in index '" + Index.Def.Name + "'");
    Sorted.resize(N);
    // The natural order is already the index order.
    for (std::size_t P = 0; P < N; ++P)
        Sorted[P] = FNatural.At(P);
    return true;
}

int TMemTable::CompareRowToKey(const TMemIndex& Index, TRowId Row, const std::vector<Variant>& Key,
                               std::size_t KeyCount, bool Partial) {
    // Negative when the row sorts before the key, 0 when equal on the first KeyCount fields,
    // positive after; a key shorter than the index matches every row with that prefix, and Partial
    // applies to the last compared field only. Fixed-width rows are compared from their bytes.
    if (const TFixedRowLayout* Layout = FStore->Layout())
        return CompareFixedRowToKey(*Layout, Index, FStore->RawRow(Row), Key, KeyCount, Partial);
    const Variant* Values = FStore->Row(Row);
    for (std::size_t F = 0; F < KeyCount; ++F) {
        const Variant& V = Values[Index.Columns[F]];
        bool CI = Index.CaseInsensitive[F];
        int C;
        // The row text's first characters are compared only when it is at least as long as the key
        // text, e.g. "Smith" against "Sm" is 0, while "S" sorts before "Sm".
        if (Partial && F + 1 == KeyCount && V.IsString() && Key[F].IsString() &&
            V.StringView().size() >= Key[F].StringView().size()) {
            std::string_view Head = V.StringView().substr(0, Key[F].StringView().size());
            C = CI ? CompareTextLatin1(Head, Key[F].StringView()) : Head.compare(Key[F].StringView());
            C = C < 0 ? -1 : (C > 0 ? 1 : 0);
        } else {
            C = CompareFieldValues(V, Key[F], CI);
        }
        if (C != 0)
            return Index.Descending[F] ? -C : C;
    }
    return 0;
}

// The general comparison above, made from the row's bytes: only the key's columns are read, and a text
// column that holds a value is compared as the String the decoded row would hold, without making it.
int TMemTable::CompareFixedRowToKey(const TFixedRowLayout& Layout, const TMemIndex& Index,
                                    const std::byte* Raw, const std::vector<Variant>& Key,
                                    std::size_t KeyCount, bool Partial) {
    for (std::size_t F = 0; F < KeyCount; ++F) {
        const int Column = Index.Columns[F];
        const bool CI = Index.CaseInsensitive[F];
        int C;
        // The byte path needs a text key, a text column and an assigned value; anything else is
        // decoded and compared the general way.
        if (Key[F].IsString() && Layout.Column(Column).Class == TValueClass::Text &&
            Layout.IsAssigned(Raw, Column)) {
            std::string_view Text = Layout.Text(Raw, Column);
            const std::string_view Wanted = Key[F].StringView();
            if (Partial && F + 1 == KeyCount && Text.size() >= Wanted.size())
                Text = Text.substr(0, Wanted.size());
            C = CI ? CompareTextLatin1(Text, Wanted) : Text.compare(Wanted);
            C = C < 0 ? -1 : (C > 0 ? 1 : 0);
        } else {
            C = CompareFixedValue(Layout, Raw, Column, CI, Key[F], Partial && F + 1 == KeyCount);
        }
        if (C != 0)
            return Index.Descending[F] ? -C : C;
    }
    return 0;
}

std::size_t TMemTable::KeyLowerBound(TMemIndex& Index, const std::vector<Variant>& Key, std::size_t KeyCount,
                                     bool Partial, bool Upper) {
    // With Upper false, the first position whose row is not before the key; with Upper true, the
    // first whose row is after it; e.g. keys 1,2,2,3 and key 2 give 1 and 3. Fixed-width rows with
    // at most MaxFields key values use a probe, so the per-key decisions are made once per search.
    if (const TFixedRowLayout* Layout = FStore->Layout(); Layout && KeyCount <= TFixedKeyProbe::MaxFields) {
        const TFixedKeyProbe Probe(*Layout, Index, Key, KeyCount, Partial);
        return Index.Rows.LowerBound([&](TRowId R) {
            const int C = Probe.Compare(FStore->RawRow(R));
            return Upper ? C <= 0 : C < 0;
        });
    }
    return Index.Rows.LowerBound([&](TRowId R) {
        int C = CompareRowToKey(Index, R, Key, KeyCount, Partial);
        return Upper ? C <= 0 : C < 0;
    });
}

std::size_t TMemTable::IndexPositionOf(TMemIndex& Index, TRowId Row, const std::vector<Variant>& Key,
                                       bool& Found) {
    // The position where Row is or would go: rows with equal keys are ordered by id, so the search
    // moves past rows of the same key with smaller ids. Found tells whether Row is there.
    std::size_t Pos;
    if (const TFixedRowLayout* Layout = FStore->Layout(); Layout && Key.size() <= TFixedKeyProbe::MaxFields) {
        const TFixedKeyProbe Probe(*Layout, Index, Key, Key.size(), false);
        Pos = Index.Rows.LowerBound([&](TRowId R) {
            const int C = Probe.Compare(FStore->RawRow(R));
            return C < 0 || (C == 0 && R < Row);
        });
    } else {
        Pos = Index.Rows.LowerBound([&](TRowId R) {
            int C = CompareRowToKey(Index, R, Key, Key.size(), false);
            return C < 0 || (C == 0 && R < Row);
        });
    }
    Found = Pos < Index.Rows.Count() && Index.Rows.At(Pos) == Row;
    return Pos;
}

void TMemTable::RemoveFromIndex(TMemIndex& Index, TRowId Row, const Variant* Values) {
    // Values must be the row's values as it was indexed, so that its old key is used.
    std::vector<Variant> Key;
    ExtractKey(Index, Values, Key);
    bool Found;
    std::size_t Pos = IndexPositionOf(Index, Row, Key, Found);
    // A row whose stored key no longer matches its place, as in a non-maintained index, is found
    // by a linear scan; a row not in the index is left alone.
    if (!Found) {
        for (Pos = 0; Pos < Index.Rows.Count(); ++Pos)
            if (Index.Rows.At(Pos) == Row)
                break;
        Found = Pos < Index.Rows.Count();
    }
    if (Found)
        Index.Rows.Erase(Pos);
}

void TMemTable::CheckUnique(const std::vector<Variant>& Values, TRowId Self, bool HasSelf) {
    // Raises on the first unique index holding another row with the same key; Self, when HasSelf
    // is set, is the edited row and does not count. Nothing is checked while FKeepDuplicates is
    // set.
    std::vector<Variant> Key;
    if (FKeepDuplicates)
        return;
    for (auto& Index : FIndexes) {
        if (!Index->Unique)
            continue;
        ExtractKey(*Index, Values.data(), Key);
        std::size_t Pos = KeyLowerBound(*Index, Key, Key.size(), false, false);
        // Rows with equal keys are together, so the scan starts at the key's lower bound and stops
        // at the first different key.
        for (; Pos < Index->Rows.Count() &&
               CompareRowToKey(*Index, Index->Rows.At(Pos), Key, Key.size(), false) == 0;
             ++Pos)
            if (!HasSelf || Index->Rows.At(Pos) != Self)
                DatabaseError("Key violation in index '" + Index->Def.Name + "'");
    }
}

std::vector<Variant> TMemTable::CoerceKey(const TMemIndex& Index, const std::vector<Variant>& Values) const {
    // Fewer values than key fields are allowed and form a leading partial key; each value is
    // converted to its field's type.
    if (Values.size() > Index.Columns.size())
        DatabaseError("Too many key values (" + std::to_string(Values.size()) + ") for index '" +
                      Index.Def.Name + "' of " + std::to_string(Index.Columns.size()) + " fields");
    std::vector<Variant> Key;
    Key.reserve(Values.size());
    for (std::size_t K = 0; K < Values.size(); ++K) {
        const TField& F = FieldOfColumn(Index.Columns[K]);
        Key.push_back(CoerceFieldValue(Values[K], F.ValueClass(), F.DataType(), 0));
    }
    return Key;
}

std::string TMemTable::IndexName() const {
    return FIndexName;
}

void TMemTable::SetIndexName(const std::string& Name) {
    // While closed the name is only checked against the definitions and stored in the definition's
    // spelling; the index is chosen at open.
    if (!Active()) {
        if (!Name.empty() && !IndexDefs().Find(Name))
            DatabaseError("Index '" + Name + "' not found");
        FIndexName = Name.empty() ? std::string() : IndexDefs().Find(Name)->Name;
        return;
    }
    CheckBrowse();
    TMemIndex* Index = nullptr;
    if (!Name.empty()) {
        Index = FindIndex(Name);
        if (!Index)
            DatabaseError("Index '" + Name + "' not found");
    }
    // While open, any range is dropped and the cursor stays on the same row in the new order, or
    // goes to the first row.
    bool HadRow = FHasRow;
    TRowId Row = FRow;
    FCurIndex = Index;
    FIndexName = Index ? Index->Def.Name : std::string();
    FRangeActive = false;
    FBoundsValid = false;
    Reposition(HadRow, Row);
}

void TMemTable::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                         const std::string& DescFields) {
    TIndexDef Def;
    Def.Name = Name;
    Def.Fields = Fields;
    Def.Options = Options;
    Def.DescFields = DescFields;
    AddIndexDef(Def);
}

void TMemTable::AddIndexDef(const TIndexDef& Def) {
    // The definition is added first; when the index cannot be built, for example through a key
    // violation, it is removed again and the error passes on.
    MutableIndexDefs().Add(Def);
    if (!Active())
        return;
    try {
        auto Index = MakeIndex(Def);
        BuildIndex(*Index);
        FIndexes.push_back(std::move(Index));
    } catch (...) {
        MutableIndexDefs().Remove(Def.Name);
        throw;
    }
    // Adding an index may move the index vector's storage but not the indexes themselves.
    if (!FIndexName.empty())
        FCurIndex = FindIndex(FIndexName);
}

void TMemTable::DeleteIndex(const std::string& Name) {
    // A name not among the definitions does nothing. Deleting the current index returns to natural
    // order, drops the range and keeps the cursor on its row.
    if (!MutableIndexDefs().Remove(Name))
        return;
    bool WasCurrent = SameTextLatin1(FIndexName, Name);
    bool HadRow = FHasRow;
    TRowId Row = FRow;
    if (WasCurrent) {
        FCurIndex = nullptr;
        FIndexName.clear();
        FRangeActive = false;
        FBoundsValid = false;
    }
    FIndexes.erase(std::remove_if(FIndexes.begin(), FIndexes.end(),
                                  [&](const auto& Index) { return SameTextLatin1(Index->Def.Name, Name); }),
                   FIndexes.end());
    if (WasCurrent && Active())
        Reposition(HadRow, Row);
}

bool TMemTable::FindKey(const std::vector<Variant>& KeyValues) {
    // Finds the first accepted row of the span whose leading key fields equal KeyValues exactly;
    // when none does, the cursor stays and false is returned.
    CheckBrowse();
    if (!FCurIndex)
        DatabaseError("No index currently active");
    std::vector<Variant> Key = CoerceKey(*FCurIndex, KeyValues);
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    std::size_t Pos = std::max(Lo, KeyLowerBound(*FCurIndex, Key, Key.size(), false, false));
    for (; Pos < Hi && CompareRowToKey(*FCurIndex, FCurIndex->Rows.At(Pos), Key, Key.size(), false) == 0;
         ++Pos)
        if (AcceptsAt(Pos)) {
            SetCurrent(Pos);
            FEof = FBof = false;
            return true;
        }
    return false;
}

void TMemTable::FindNearest(const std::vector<Variant>& KeyValues) {
    // Goes to the first accepted row not below the key, the last field matched as a prefix; past
    // the end of the span it goes to the last row.
    CheckBrowse();
    if (!FCurIndex)
        DatabaseError("No index currently active");
    std::vector<Variant> Key = CoerceKey(*FCurIndex, KeyValues);
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    std::size_t Pos = std::max(Lo, KeyLowerBound(*FCurIndex, Key, Key.size(), true, false));
    while (Pos < Hi && !AcceptsAt(Pos))
        ++Pos;
    if (Pos >= Hi) {
        Last();
        return;
    }
    SetCurrent(Pos);
    FEof = FBof = false;
}

void TMemTable::BeginKeyEdit(int Which) {
    // Every slot starts Empty, which KeyBufferValues reads as unset; Which selects one of the key
    // buffers and is not range checked.
    if (!FCurIndex)
        DatabaseError("No index currently active");
    FKeyValues[Which].assign(static_cast<std::size_t>(ColumnCount()), Variant());
}

std::vector<Variant> TMemTable::KeyBufferValues(int Which) {
    if (!FCurIndex)
        DatabaseError("No index currently active");
    std::vector<Variant> Values;
    // The index's fields are read in order up to the first unset one, e.g. index A;B;C with A and
    // C set gives only A's value.
    for (int Column : FCurIndex->Columns) {
        auto C = static_cast<std::size_t>(Column);
        if (C >= FKeyValues[Which].size() || FKeyValues[Which][C].IsEmpty())
            break;
        Values.push_back(FKeyValues[Which][C]);
    }
    return Values;
}

void TMemTable::SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) {
    CheckBrowse();
    if (!FCurIndex)
        DatabaseError("No index currently active");
    // Both keys are converted to the index's field types, the span is recomputed and the cursor
    // moves to its first accepted row.
    FRangeStart = CoerceKey(*FCurIndex, StartValues);
    FRangeEnd = CoerceKey(*FCurIndex, EndValues);
    FRangeActive = true;
    FBoundsValid = false;
    First();
}

void TMemTable::CancelRange() {
    if (!FRangeActive)
        return;
    FRangeActive = false;
    FBoundsValid = false;
    // The cursor stays on its row; only when there is none does it move to the first row.
    if (Active() && !FHasRow)
        First();
}

bool TMemTable::SearchLocate(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                             TLocateOptions Options, std::size_t& FoundPos) {
    // Finds the first visible row of the span where every field matches and returns its position
    // in FoundPos.
    const bool CI = Options.Contains(loCaseInsensitive);
    const bool Partial = Options.Contains(loPartialKey);
    const std::size_t N = Fields.size();
    std::vector<Variant> Key(N);
    std::vector<int> Columns(N);
    for (std::size_t I = 0; I < N; ++I) {
        Columns[I] = ColumnOf(Fields[I]->Index());
        Key[I] = CoerceFieldValue(Values[I], Fields[I]->ValueClass(), Fields[I]->DataType(), 0);
    }
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    auto Matches = [&](const Variant* Row) {
        for (std::size_t I = 0; I < N; ++I) {
            const Variant& V = Row[Columns[I]];
            // Partial matching applies to every text field here: the row text must start with the
            // key text.
            if (Partial && V.IsString() && Key[I].IsString()) {
                std::string_view S = V.StringView(), K = Key[I].StringView();
                if (S.size() < K.size())
                    return false;
                S = S.substr(0, K.size());
                if (CI ? !SameTextLatin1(S, K) : S != K)
                    return false;
            } else if (CompareFieldValues(V, Key[I], CI) != 0) {
                return false;
            }
        }
        return true;
    };
    // The current index serves when its leading fields are the key fields and it orders texts as asked.
    bool UseIndex = FCurIndex && Columns.size() <= FCurIndex->Columns.size() && N > 0 && (!Partial || N == 1);
    std::vector<Variant> Ordered(N);
    for (std::size_t K = 0; UseIndex && K < N; ++K) {
        auto It = std::find(Columns.begin(), Columns.end(), FCurIndex->Columns[K]);
        if (It == Columns.end()) {
            UseIndex = false;
            break;
        }
        std::size_t I = static_cast<std::size_t>(It - Columns.begin());
        Ordered[K] = Key[I];
        bool Text = Key[I].IsString();
        // A search without case cannot use an index with case, whose order may separate texts
        // equal without case; a search with case can use an index without case, since Matches
        // checks each candidate.
        if (Text && CI && !FCurIndex->CaseInsensitive[K])
            UseIndex = false;
        // For partial matching the case rule of search and index must be the same.
        if (Text && Partial && CI != FCurIndex->CaseInsensitive[K])
            UseIndex = false;
    }
    if (UseIndex) {
        // Candidates run from the key's lower bound while the index key still matches; Matches and
        // the filter then decide each one.
        std::size_t Pos = std::max(Lo, KeyLowerBound(*FCurIndex, Ordered, N, Partial, false));
        for (; Pos < Hi && CompareRowToKey(*FCurIndex, FCurIndex->Rows.At(Pos), Ordered, N, Partial) == 0;
             ++Pos)
            if (Matches(FStore->Row(FCurIndex->Rows.At(Pos))) && AcceptsAt(Pos)) {
                FoundPos = Pos;
                return true;
            }
        return false;
    }
    // Otherwise every row of the span is tried in the current order.
    const TRowList& List = Order();
    for (std::size_t Pos = Lo; Pos < Hi; ++Pos)
        if (Matches(FStore->Row(List.At(Pos))) && AcceptsAt(Pos)) {
            FoundPos = Pos;
            return true;
        }
    return false;
}

bool TMemTable::Locate(std::string_view KeyFields, const std::vector<Variant>& KeyValues,
                       TLocateOptions Options) {
    CheckBrowse();
    std::vector<TField*> Fields = GetFieldList(KeyFields);
    if (Fields.size() != KeyValues.size())
        DatabaseError("Locate needs one value per key field (" + std::to_string(Fields.size()) + " fields, " +
                      std::to_string(KeyValues.size()) + " values)");
    for (TField* F : Fields)
        if (F->IsCalculated())
            DatabaseError("Field '" + F->FieldName() + "' is not a data field and cannot be searched");
    std::size_t Pos;
    if (!SearchLocate(Fields, KeyValues, Options, Pos))
        return false;
    SetCurrent(Pos);
    FEof = FBof = false;
    return true;
}

Variant TMemTable::Lookup(std::string_view KeyFields, const Variant& KeyValues,
                          std::string_view ResultFields) {
    // Searches exactly, without options; an array holds one value per key field, any other value
    // is the single key. The result fields are read at the found row and the cursor is put back
    // afterwards, also on an error, with fields told to reread; not found gives Null without
    // moving.
    CheckBrowse();
    std::vector<TField*> Fields = GetFieldList(KeyFields);
    std::vector<TField*> Results = GetFieldList(ResultFields);
    std::vector<Variant> Values;
    if (KeyValues.IsArray())
        for (int I = KeyValues.ArrayLowBound(); I <= KeyValues.ArrayHighBound(); ++I)
            Values.push_back(KeyValues.ArrayItem(I));
    else
        Values.push_back(KeyValues);
    if (Fields.size() != Values.size())
        DatabaseError("Lookup needs one value per key field (" + std::to_string(Fields.size()) + " fields, " +
                      std::to_string(Values.size()) + " values)");
    std::size_t Pos;
    if (!SearchLocate(Fields, Values, {}, Pos))
        return Variant::Null();
    std::size_t SavedPos = FPos;
    TRowId SavedRow = FRow;
    bool SavedHas = FHasRow, SavedEof = FEof, SavedBof = FBof;
    SetCurrent(Pos);
    Variant Result;
    try {
        Result = FieldListValue(Results);
    } catch (...) {
        FPos = SavedPos;
        FRow = SavedRow;
        FHasRow = SavedHas;
        FEof = SavedEof;
        FBof = SavedBof;
        RecordChanged();
        throw;
    }
    FPos = SavedPos;
    FRow = SavedRow;
    FHasRow = SavedHas;
    FEof = SavedEof;
    FBof = SavedBof;
    RecordChanged();
    return Result;
}

void TMemTable::ForEachStoredRow(bool ApplyFilter, const std::function<void(const Variant* Values)>& Visit) {
    // Visits stored rows in natural order, ignoring the index and the range, and applying the
    // filter only when asked.
    if (!Active())
        return;
    for (std::size_t P = 0; P < FNatural.Count(); ++P) {
        TRowId Row = FNatural.At(P);
        if (ApplyFilter && !AcceptsRow(Row))
            continue;
        Visit(FStore->Row(Row));
    }
}

void TMemTable::AppendRawRow(const std::byte* Row) {
    // Adds raw fixed-width bytes, which stores without fixed-width rows refuse. Uniqueness is
    // checked only when a maintained index exists, and a violation removes the row again.
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    TRowId Id = FStore->AddRaw(Row);
    FNatural.PushBack(Id);
    bool Indexed = false;
    for (auto& Index : FIndexes)
        Indexed = Indexed || Index->Maintained;
    if (Indexed) {
        // The values are read once into a vector that both the check and the key extraction use.
        std::vector<Variant> Values(FStore->Row(Id), FStore->Row(Id) + ColumnCount());
        try {
            CheckUnique(Values, Id, true);
        } catch (...) {
            FStore->Remove(Id);
            FNatural.Erase(FNatural.Count() - 1);
            throw;
        }
        for (auto& Index : FIndexes)
            if (Index->Maintained) {
                ExtractKey(*Index, Values.data(), FScratchKey);
                bool Found;
                Index->Rows.Insert(IndexPositionOf(*Index, Id, FScratchKey, Found), Id);
            }
    }
    FBoundsValid = false;
    MarkDataModified();
}

std::size_t TMemTable::ViewCount() {
    // Rows in the span, without applying the filter.
    if (!Active())
        return 0;
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    return Hi - Lo;
}

TRowId TMemTable::ViewRowNewBounds(std::size_t Pos) {
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    // Pos counts from the span's start and is not checked.
    return Order().At(Lo + Pos);
}

bool TMemTable::ViewPosition(TRowId Row, std::size_t& Pos) {
    // The position counts from the span's start; false for a removed row or one outside the span.
    // The filter is not applied.
    if (!Active() || !FStore->IsLive(Row))
        return false;
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    bool Found;
    std::size_t P = FindPosition(Row, Found);
    if (!Found || P < Lo || P >= Hi)
        return false;
    Pos = P - Lo;
    return true;
}

std::size_t TMemTable::ViewKeyBound(const std::vector<Variant>& Key, bool Upper) {
    // A key bound clamped to the span and counted from its start, e.g. Lo 10, Hi 20 and a bound of
    // 25 give 10.
    if (!FCurIndex)
        DatabaseError("No index currently active");
    std::vector<Variant> Coerced = CoerceKey(*FCurIndex, Key);
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    std::size_t Pos = KeyLowerBound(*FCurIndex, Coerced, Coerced.size(), false, Upper);
    return std::clamp(Pos, Lo, Hi) - Lo;
}

bool TMemTable::ViewKeyExists(const std::vector<Variant>& Key) {
    if (!FCurIndex)
        DatabaseError("No index currently active");
    std::vector<Variant> Coerced = CoerceKey(*FCurIndex, Key);
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    // The rows of a key are together in index order, so the first row not below the key (or the range's first
    // row, when that comes later) matches exactly when the key has a row inside the range.
    const std::size_t Pos = std::max(KeyLowerBound(*FCurIndex, Coerced, Coerced.size(), false, false), Lo);
    if (Pos >= Hi)
        return false;
    // Only the first candidate has to be compared, with a probe for fixed-width rows.
    const TRowId Row = FCurIndex->Rows.At(Pos);
    if (const TFixedRowLayout* Layout = FStore->Layout();
        Layout && Coerced.size() <= TFixedKeyProbe::MaxFields)
        return TFixedKeyProbe(*Layout, *FCurIndex, Coerced, Coerced.size(), false)
                   .Compare(FStore->RawRow(Row)) == 0;
    return CompareRowToKey(*FCurIndex, Row, Coerced, Coerced.size(), false) == 0;
}

void TMemTable::ViewKeyRange(const std::vector<Variant>& Key, std::size_t& First, std::size_t& Last) {
    // First and Last are the half-open run of rows equal to Key, clamped to the span and counted
    // from its start, e.g. Lo 5 and matches at 7 to 9 give 2 and 5. The end is found by walking
    // the run, so its cost grows with the run.
    if (!FCurIndex)
        DatabaseError("No index currently active");
    std::vector<Variant> Coerced = CoerceKey(*FCurIndex, Key);
    std::size_t Lo, Hi;
    Bounds(Lo, Hi);
    const TRowList& Rows = FCurIndex->Rows;
    // The rows of a key are together in index order: from the first not below the key, those equal to it.
    auto Range = [&](auto Compare) {
        const std::size_t Begin = Rows.LowerBound([&](TRowId R) { return Compare(R) < 0; });
        std::size_t End = Begin;
        while (End < Rows.Count() && Compare(Rows.At(End)) <= 0)
            ++End;
        First = std::clamp(Begin, Lo, Hi) - Lo;
        Last = std::clamp(End, Lo, Hi) - Lo;
    };
    if (const TFixedRowLayout* Layout = FStore->Layout();
        Layout && Coerced.size() <= TFixedKeyProbe::MaxFields) {
        const TFixedKeyProbe Probe(*Layout, *FCurIndex, Coerced, Coerced.size(), false);
        Range([&](TRowId R) { return Probe.Compare(FStore->RawRow(R)); });
    } else {
        Range([&](TRowId R) { return CompareRowToKey(*FCurIndex, R, Coerced, Coerced.size(), false); });
    }
}

Variant TMemTable::RowValue(TRowId Row, int Column) {
    // Fixed-width rows are decoded from their bytes.
    if (const TFixedRowLayout* Layout = FStore->Layout())
        return Layout->Value(FStore->RawRow(Row), Column);
    return OrNull(FStore->Row(Row)[Column]);
}

std::int64_t TMemTable::RowInteger(TRowId Row, int Column) {
    // Unassigned or Null values give 0; integer, large integer and boolean columns are read
    // straight from fixed-width bytes, other classes are decoded and converted.
    if (const TFixedRowLayout* Layout = FStore->Layout()) {
        const std::byte* Bytes = FStore->RawRow(Row);
        if (!Layout->IsAssigned(Bytes, Column))
            return 0;
        if (Layout->Column(Column).Class == TValueClass::Integer ||
            Layout->Column(Column).Class == TValueClass::LargeInt ||
            Layout->Column(Column).Class == TValueClass::Boolean)
            return Layout->Integer(Bytes, Column);
        return Layout->Value(Bytes, Column).AsInt64();
    }
    const Variant& V = FStore->Row(Row)[Column];
    return V.IsNull() || V.IsEmpty() ? 0 : V.AsInt64();
}

double TMemTable::RowFloat(TRowId Row, int Column) {
    // Float, date, time and date-time columns are read straight from fixed-width bytes; unassigned
    // or Null values give 0.
    if (const TFixedRowLayout* Layout = FStore->Layout()) {
        const std::byte* Bytes = FStore->RawRow(Row);
        if (!Layout->IsAssigned(Bytes, Column))
            return 0;
        TValueClass Class = Layout->Column(Column).Class;
        if (Class == TValueClass::Float || Class == TValueClass::Date || Class == TValueClass::Time ||
            Class == TValueClass::DateTime)
            return Layout->Float(Bytes, Column);
        return Layout->Value(Bytes, Column).AsDouble();
    }
    const Variant& V = FStore->Row(Row)[Column];
    return V.IsNull() || V.IsEmpty() ? 0 : V.AsDouble();
}

std::string_view TMemTable::RowText(TRowId Row, int Column) {
    // A fixed-width text column gives a view into the row's bytes, empty when unassigned; other
    // columns give their text only when it is a String, otherwise an empty view.
    if (const TFixedRowLayout* Layout = FStore->Layout()) {
        const std::byte* Bytes = FStore->RawRow(Row);
        if (Layout->Column(Column).Class == TValueClass::Text)
            return Layout->IsAssigned(Bytes, Column) ? Layout->Text(Bytes, Column) : std::string_view();
    }
    const Variant& V = FStore->Row(Row)[Column];
    return V.IsString() ? V.StringView() : std::string_view();
}

bool TMemTable::StoredPosition(TRowId Row, std::size_t& Pos) const {
    // Binary search of the natural order, which ascends by id; false when the row is not stored.
    std::size_t P = FNatural.LowerBound([&](TRowId R) { return R < Row; });
    if (P >= FNatural.Count() || FNatural.At(P) != Row)
        return false;
    Pos = P;
    return true;
}
