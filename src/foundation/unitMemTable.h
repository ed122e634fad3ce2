// The in-memory table of the dataset layer: row storage behind an interface, ordered row lists and indexes.
#pragma once

#include "foundation/unitDataset.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

//! An error of a memory table or of its file formats.
VALDRIX_DECLARE_EXCEPTION(EMemTableError, EDatabaseError);

//! The number of a stored row; rows added later have higher numbers, and numbers are never reused.
using TRowId = std::uint32_t;

class TFixedRowLayout;

//! Where a table keeps its rows: slots of a fixed number of values.
class TRowStore {
public:
    virtual ~TRowStore() = default;
    //! True when the store can hold rows of Columns (the table falls back to memory otherwise).
    virtual bool Accepts(const std::vector<TFieldDef>& Columns) const {
        (void)Columns;
        return true;
    }
    //! Empties the store and sets the columns of its rows (the data fields in storage order).
    virtual void Reset(const std::vector<TFieldDef>& Columns) = 0;
    //! Adds a row, taking the values over (Values keeps its size; its items are left unspecified).
    virtual TRowId Add(std::vector<Variant>& Values) = 0;
    //! Replaces the values of a live row, taking the values over.
    virtual void Replace(TRowId Row, std::vector<Variant>& Values) = 0;
    //! Removes a live row; its number is not used again.
    virtual void Remove(TRowId Row) = 0;
    //! The values of a live row; valid until the store is called for another row or changed.
    virtual const Variant* Row(TRowId Row) = 0;
    //! True when Row names a live row.
    virtual bool IsLive(TRowId Row) const = 0;
    //! The number of live rows.
    virtual std::size_t LiveCount() const = 0;
    //! The byte layout of the rows of a store of fixed-width rows; nullptr for other stores.
    virtual const TFixedRowLayout* Layout() const noexcept { return nullptr; }
    //! The bytes of a live row of a fixed-width store (valid as Row's values); nullptr for other stores.
    virtual const std::byte* RawRow(TRowId Row) {
        (void)Row;
        return nullptr;
    }
    //! Adds a row given as bytes in the store's layout; only fixed-width stores can.
    virtual TRowId AddRaw(const std::byte* Bytes);
};

//! A row store in memory: rows in fixed chunks, so that rows never move and adding never copies old rows.
class TMemoryRowStore : public TRowStore {
public:
    void Reset(const std::vector<TFieldDef>& Columns) override;
    TRowId Add(std::vector<Variant>& Values) override;
    void Replace(TRowId Row, std::vector<Variant>& Values) override;
    void Remove(TRowId Row) override;
    const Variant* Row(TRowId Row) override;
    bool IsLive(TRowId Row) const override;
    std::size_t LiveCount() const override { return FLiveCount; }

private:
    // Chunks grow from 16 rows, doubling up to ChunkRows, so that the many small tables (metadata, lookups,
    // summaries) hold little more than their rows: chunk 0 holds rows 0-15, chunk c (1-6) rows 2^(c+3) to
    // 2^(c+4)-1, then every chunk ChunkRows rows.
    static constexpr std::size_t ChunkRows = 1024;
    static constexpr std::size_t FirstChunkRows = 16;
    std::vector<std::unique_ptr<Variant[]>> FChunks;
    std::vector<std::uint8_t> FLive;
    std::size_t FColumns = 0;
    std::size_t FLiveCount = 0;

    //! The chunk of Row and Row's place in it.
    static void Locate(std::size_t Row, std::size_t& Chunk, std::size_t& Offset) noexcept {
        if (Row >= ChunkRows) {
            Chunk = 6 + Row / ChunkRows;
            Offset = Row % ChunkRows;
            return;
        }
        // Row lies in [2^(Width-1), 2^Width); rows below 16 count as Width 4, the first chunk.
        const auto Width = static_cast<std::size_t>(std::bit_width(Row | (FirstChunkRows - 1)));
        Chunk = Width - 4;
        Offset = Row - ((std::size_t(1) << (Width - 1)) & ~(FirstChunkRows - 1));
    }
    Variant* Slot(TRowId Row) const {
        std::size_t Chunk, Offset;
        Locate(Row, Chunk, Offset);
        return FChunks[Chunk].get() + Offset * FColumns;
    }
};

//! An ordered list of row numbers held in blocks, so that inserting and erasing cost a block, not the list.
class TRowList {
public:
    //! The number of rows listed.
    std::size_t Count() const noexcept { return FCount; }
    //! The row at position Pos (from 0).
    TRowId At(std::size_t Pos) const {
        // The block of the last position asked for holds the next one most of the time.
        const std::size_t B = FLastBlock;
        if (B < FBlocks.size() && FStarts[B] <= Pos && Pos - FStarts[B] < FBlocks[B].size())
            return FBlocks[B][Pos - FStarts[B]];
        return AtOtherBlock(Pos);
    }
    //! Inserts Row before position Pos (Pos == Count appends).
    void Insert(std::size_t Pos, TRowId Row);
    //! Removes the row at position Pos.
    void Erase(std::size_t Pos);
    //! Appends Row.
    void PushBack(TRowId Row) { Insert(FCount, Row); }
    //! Replaces the list by Rows in their order.
    void Assign(const std::vector<TRowId>& Rows);
    //! Empties the list.
    void Clear() noexcept;
    //! The first position whose row is not below Row by Less (binary search; the list must be sorted).
    template <typename LessThanRow> std::size_t LowerBound(LessThanRow RowIsLess) const {
        // First the block whose last row is not below, then the position inside it.
        std::size_t Lo = 0, Hi = FBlocks.size();
        while (Lo < Hi) {
            std::size_t Mid = Lo + (Hi - Lo) / 2;
            if (RowIsLess(FBlocks[Mid].back()))
                Lo = Mid + 1;
            else
                Hi = Mid;
        }
        if (Lo == FBlocks.size())
            return FCount;
        const std::vector<TRowId>& Block = FBlocks[Lo];
        std::size_t L = 0, H = Block.size();
        while (L < H) {
            std::size_t Mid = L + (H - L) / 2;
            if (RowIsLess(Block[Mid]))
                L = Mid + 1;
            else
                H = Mid;
        }
        return FStarts[Lo] + L;
    }

private:
    static constexpr std::size_t BlockMax = 2048;
    std::vector<std::vector<TRowId>> FBlocks;
    std::vector<std::size_t> FStarts;
    std::size_t FCount = 0;
    mutable std::size_t FLastBlock = 0;

    std::size_t BlockOf(std::size_t Pos) const;
    TRowId AtOtherBlock(std::size_t Pos) const;
};

//! An index of a memory table: its definition, its key columns and its rows in key order.
struct TMemIndex {
    TIndexDef Def;                     //!< the definition
    std::vector<int> Columns;          //!< the storage column of each key field
    std::vector<bool> Descending;      //!< per key field: sorts descending
    std::vector<bool> CaseInsensitive; //!< per key field: compares texts ignoring case
    bool Unique = false;               //!< two rows may not share a key
    bool Maintained = true;            //!< rows added or changed later take their place in the order
    TRowList Rows;                     //!< the live rows in key order (ties in stored order)
};

//! An in-memory table: field definitions, rows behind a row store, a cursor over the stored order or an
//! index, bookmarks, unique and non-maintained indexes, key search, ranges, a filter event and locate.
class TMemTable : public TDataset {
public:
    //! A table that keeps its rows in memory.
    TMemTable();
    //! A table that keeps its rows in the store given.
    explicit TMemTable(std::unique_ptr<TRowStore> Store);
    ~TMemTable() override;

    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    bool Eof() const override { return FEof; }
    bool Bof() const override { return FBof; }
    int RecNo() override;
    void SetRecNo(int Value) override;
    int RecordCount() override;

    void Append() override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;
    //! Deletes every row.
    void EmptyTable();
    //! Adds a row of values by storage column (converted to the fields' types) without moving the cursor and
    //! whatever the fields' read-only flags; the values are taken over. For loaders.
    void AppendRowValues(std::vector<Variant>& Values);

    TBookmark GetBookmark() override;
    void GotoBookmark(TBookmark Bookmark) override;
    bool BookmarkValid(TBookmark Bookmark) override;

    using TDataset::Locate;
    bool Locate(std::string_view KeyFields, const std::vector<Variant>& KeyValues,
                TLocateOptions Options) override;
    Variant Lookup(std::string_view KeyFields, const Variant& KeyValues,
                   std::string_view ResultFields) override;

    std::string IndexName() const override;
    void SetIndexName(const std::string& Name) override;
    void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options = {},
                  const std::string& DescFields = "") override;
    //! Adds an index of the definition given (see AddIndex).
    void AddIndexDef(const TIndexDef& Def);
    void DeleteIndex(const std::string& Name) override;

    bool FindKey(const std::vector<Variant>& KeyValues) override;
    void FindNearest(const std::vector<Variant>& KeyValues) override;
    void SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) override;
    void CancelRange() override;
    //! True while a range is in force.
    bool RangeActive() const noexcept { return FRangeActive; }

    //! Calls Visit with the values (by storage column) of every row in stored order, leaving out rows the
    //! filter rejects when ApplyFilter; the cursor is left where it was. For writers.
    void ForEachStoredRow(bool ApplyFilter, const std::function<void(const Variant* Values)>& Visit);
    //! The number of stored rows, whatever the range and filter.
    std::size_t StoredRowCount() const noexcept { return FNatural.Count(); }
    //! The row at position Pos (from 0) of the stored order, whatever the index, range and filter.
    TRowId StoredRow(std::size_t Pos) const { return FNatural.At(Pos); }
    //! The position of a live row in the stored order; false when it is not a live row.
    bool StoredPosition(TRowId Row, std::size_t& Pos) const;
    //! The storage column of field Index; -1 for a calculated field.
    int StorageColumn(int Index) const noexcept { return ColumnOf(Index); }

    //! Lets unique and primary indexes keep rows with equal keys (in stored order) instead of refusing them.
    void SetKeepDuplicateKeys(bool Value) noexcept { FKeepDuplicates = Value; }
    //! The row layout when the table holds fixed-width rows; nullptr otherwise (valid while open).
    const TFixedRowLayout* RowLayout() const noexcept { return FStore->Layout(); }
    //! Adds a row given as bytes of RowLayout() without moving the cursor; raises EMemTableError when the
    //! table does not hold fixed-width rows. For bulk loaders.
    void AppendRawRow(const std::byte* Row);

    //! The number of rows of the current order within the range (the filter event is not applied). With
    //! ViewRow and the Row... readers, a caller keeps its own cursor over the table.
    std::size_t ViewCount();
    //! The row at position Pos (from 0) of the current order within the range.
    TRowId ViewRow(std::size_t Pos) {
        if (FBoundsValid)
            return Order().At(FLo + Pos);
        return ViewRowNewBounds(Pos);
    }
    //! The position of a live row in the current order within the range; false when it is not there.
    bool ViewPosition(TRowId Row, std::size_t& Pos);
    //! The first position within the range whose leading key fields of the current index are not below Key
    //! (Upper: above Key); raises EDatabaseError without a current index.
    std::size_t ViewKeyBound(const std::vector<Variant>& Key, bool Upper);
    //! True when a row within the range matches the leading key fields Key of the current index: the answer
    //! of ViewKeyBound(Key, false) < ViewKeyBound(Key, true), from one search; EDatabaseError without a
    //! current index.
    bool ViewKeyExists(const std::vector<Variant>& Key);
    //! The positions [First, Last) within the range of the rows whose leading key fields of the current index
    //! equal Key: ViewKeyBound(Key, false) and ViewKeyBound(Key, true) from one search and a walk over the
    //! key's rows; EDatabaseError without a current index.
    void ViewKeyRange(const std::vector<Variant>& Key, std::size_t& First, std::size_t& Last);
    //! The value of storage column Column of a live row (Null when it has none).
    Variant RowValue(TRowId Row, int Column);
    //! An integer or boolean column of a live row; 0 when it has no value.
    std::int64_t RowInteger(TRowId Row, int Column);
    //! A real or date-time column of a live row; 0 when it has no value.
    double RowFloat(TRowId Row, int Column);
    //! A text column of a live row, valid until the table is used again; empty when it has no value.
    std::string_view RowText(TRowId Row, int Column);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool HasRecord() const override;
    const Variant& GetDataValue(int Column) override;
    void SetDataValue(int Column, Variant Value) override;
    void BeginKeyEdit(int Which) override;
    std::vector<Variant> KeyBufferValues(int Which) override;
    void FilterChanged() override { First(); }

private:
    std::unique_ptr<TRowStore> FStore;
    TRowList FNatural;
    std::vector<std::unique_ptr<TMemIndex>> FIndexes;
    TMemIndex* FCurIndex = nullptr;
    std::string FIndexName;
    bool FBoundsValid = false;
    std::size_t FLo = 0;
    std::size_t FHi = 0;
    std::size_t FPos = 0;
    TRowId FRow = 0;
    bool FHasRow = false;
    bool FEof = true;
    bool FBof = true;
    std::vector<Variant> FEditValues;
    TRowId FEditRow = 0;
    std::vector<Variant> FKeyValues[3];
    bool FRangeActive = false;
    std::vector<Variant> FRangeStart;
    std::vector<Variant> FRangeEnd;
    std::vector<Variant> FScratchKey;
    bool FKeepDuplicates = false;

    const TRowList& Order() const { return FCurIndex ? FCurIndex->Rows : FNatural; }
    TRowId ViewRowNewBounds(std::size_t Pos);
    void SetCurrent(std::size_t Pos);
    void ClearCurrent();
    bool AcceptsAt(std::size_t Pos);
    bool AcceptsRow(TRowId Row);
    void Bounds(std::size_t& Lo, std::size_t& Hi);
    void Reposition(bool HadRow, TRowId Row);
    TMemIndex* FindIndex(std::string_view Name) const;
    std::size_t FindPosition(TRowId Row, bool& Found);
    std::unique_ptr<TMemIndex> MakeIndex(const TIndexDef& Def);
    void BuildIndex(TMemIndex& Index);
    bool BuildFixedIndex(TMemIndex& Index, std::vector<TRowId>& Sorted);
    bool FixedRowsInKeyOrder(const TMemIndex& Index, const TFixedRowLayout& Layout,
                             const TFixedRowLayout& KeyLayout, std::vector<TRowId>& Sorted);
    std::vector<TFieldDef> StorageDefs() const;
    void ExtractKey(const TMemIndex& Index, const Variant* Values, std::vector<Variant>& Key) const;
    int CompareRowToKey(const TMemIndex& Index, TRowId Row, const std::vector<Variant>& Key,
                        std::size_t KeyCount, bool Partial);
    static int CompareFixedRowToKey(const TFixedRowLayout& Layout, const TMemIndex& Index,
                                    const std::byte* Raw, const std::vector<Variant>& Key,
                                    std::size_t KeyCount, bool Partial);
    std::size_t KeyLowerBound(TMemIndex& Index, const std::vector<Variant>& Key, std::size_t KeyCount,
                              bool Partial, bool Upper);
    std::size_t IndexPositionOf(TMemIndex& Index, TRowId Row, const std::vector<Variant>& Key, bool& Found);
    void RemoveFromIndex(TMemIndex& Index, TRowId Row, const Variant* Values);
    void CheckUnique(const std::vector<Variant>& Values, TRowId Self, bool HasSelf);
    std::vector<Variant> CoerceKey(const TMemIndex& Index, const std::vector<Variant>& Values) const;
    bool SearchLocate(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                      TLocateOptions Options, std::size_t& FoundPos);
    void CheckBrowse();
};
