// Row stores of fixed-width rows for the table engine: the row layout, rows in memory pages and rows in a
// private temporary file read back through a page cache.
#pragma once

#include "foundation/unitMemTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

//! How one column is held in a fixed-width row.
struct TFixedColumn {
    TFieldType Type = ftString;            //!< the field type
    TValueClass Class = TValueClass::Text; //!< how values of the type are held
    std::size_t Offset = 0;                //!< first byte of the column in the row
    std::size_t Width = 0;                 //!< bytes of the column
};

//! The byte layout of a row whose every column has a fixed width: a bitmap of assigned columns, then the
//! columns. Texts are held NUL-padded, so that comparing the bytes orders and equates them as texts.
class TFixedRowLayout {
public:
    //! True when every column of Columns has a fixed width (texts need a positive size).
    static bool Fits(const std::vector<TFieldDef>& Columns) noexcept;
    //! The layout of Columns; raises EMemTableError for a column without a fixed width.
    explicit TFixedRowLayout(const std::vector<TFieldDef>& Columns);
    TFixedRowLayout() = default;

    //! Bytes of one row.
    std::size_t RowSize() const noexcept { return FRowSize; }
    //! The number of columns.
    int ColumnCount() const noexcept { return static_cast<int>(FColumns.size()); }
    //! The column at Index.
    const TFixedColumn& Column(int Index) const { return FColumns[static_cast<std::size_t>(Index)]; }

    //! True when column Column of Row holds a value.
    bool IsAssigned(const std::byte* Row, int Column) const noexcept {
        return (std::to_integer<unsigned>(Row[Column >> 3]) >> (Column & 7)) & 1U;
    }
    //! Marks column Column of Row as holding a value or not.
    void SetAssigned(std::byte* Row, int Column, bool Value) const noexcept {
        std::byte Bit{static_cast<unsigned char>(1U << (Column & 7))};
        if (Value)
            Row[Column >> 3] |= Bit;
        else
            Row[Column >> 3] &= ~Bit;
    }
    //! Clears Row: every column unassigned and zero.
    void Clear(std::byte* Row) const noexcept { std::memset(Row, 0, FRowSize); }

    //! The text of a text column (up to its first NUL).
    std::string_view Text(const std::byte* Row, int Column) const noexcept;
    //! Stores a text column (cut to the width, NUL-padded) and marks it assigned.
    void SetText(std::byte* Row, int Column, std::string_view Value) const noexcept {
        const TFixedColumn& C = FColumns[static_cast<std::size_t>(Column)];
        std::size_t N = Value.size() < C.Width ? Value.size() : C.Width;
        if (N != 0)
            std::memcpy(Row + C.Offset, Value.data(), N);
        std::memset(Row + C.Offset + N, 0, C.Width - N);
        SetAssigned(Row, Column, true);
    }
    //! The value of an integer, boolean or large-integer column.
    std::int64_t Integer(const std::byte* Row, int Column) const noexcept;
    //! Stores an integer, boolean or large-integer column and marks it assigned.
    void SetInteger(std::byte* Row, int Column, std::int64_t Value) const noexcept;
    //! The value of a real or date-time column.
    double Float(const std::byte* Row, int Column) const noexcept;
    //! Stores a real or date-time column and marks it assigned.
    void SetFloat(std::byte* Row, int Column, double Value) const noexcept {
        std::memcpy(Row + FColumns[static_cast<std::size_t>(Column)].Offset, &Value, 8);
        SetAssigned(Row, Column, true);
    }

    //! The value of a column as a Variant (Null when unassigned).
    Variant Value(const std::byte* Row, int Column) const;
    //! Stores a value already converted to the column's type (Null or empty clears it).
    void SetValue(std::byte* Row, int Column, const Variant& Value) const;
    //! Compares column Column of two rows: unassigned first, texts by bytes or ignoring case; negative, 0
    //! or positive.
    int Compare(const std::byte* A, const std::byte* B, int Column, bool CaseInsensitive) const noexcept;

private:
    std::vector<TFixedColumn> FColumns;
    std::size_t FBitmapSize = 0;
    std::size_t FRowSize = 0;
};

//! A row store of fixed-width rows; the table reads rows as bytes without making Variants.
class TFixedRowStore : public TRowStore {
public:
    bool Accepts(const std::vector<TFieldDef>& Columns) const override {
        return TFixedRowLayout::Fits(Columns);
    }
    void Reset(const std::vector<TFieldDef>& Columns) override;
    TRowId Add(std::vector<Variant>& Values) override;
    void Replace(TRowId Row, std::vector<Variant>& Values) override;
    void Remove(TRowId Row) override;
    const Variant* Row(TRowId Row) override;
    bool IsLive(TRowId Row) const override;
    std::size_t LiveCount() const override { return FLiveCount; }
    const TFixedRowLayout* Layout() const noexcept override { return &FLayout; }
    const std::byte* RawRow(TRowId Row) override { return ReadRow(Row); }
    TRowId AddRaw(const std::byte* Bytes) override;

protected:
    //! Empties the storage for rows of RowSize bytes.
    virtual void ClearStorage(std::size_t RowSize) = 0;
    //! Appends one row of bytes at number Row (the next number).
    virtual void AppendRow(TRowId Row, const std::byte* Bytes) = 0;
    //! Overwrites the bytes of an existing row.
    virtual void WriteRow(TRowId Row, const std::byte* Bytes) = 0;
    //! The bytes of an existing row; valid until the next call of the store.
    virtual const std::byte* ReadRow(TRowId Row) = 0;

    //! The layout of the rows.
    const TFixedRowLayout& RowLayout() const noexcept { return FLayout; }

private:
    TRowId Next();
    void Encode(std::vector<Variant>& Values);

    TFixedRowLayout FLayout;
    std::vector<std::uint8_t> FLive;
    std::size_t FLiveCount = 0;
    std::vector<std::byte> FScratch;
    std::vector<Variant> FDecoded;
    TRowId FDecodedRow = 0;
    bool FDecodedValid = false;
};

//! Fixed-width rows in memory pages: rows never move and adding never copies old rows.
class TMemoryFixedRowStore : public TFixedRowStore {
protected:
    void ClearStorage(std::size_t RowSize) override;
    void AppendRow(TRowId Row, const std::byte* Bytes) override;
    void WriteRow(TRowId Row, const std::byte* Bytes) override;
    const std::byte* ReadRow(TRowId Row) override { return Slot(Row); }

private:
    static constexpr std::size_t PageBytes = std::size_t(1) << 18;
    std::vector<std::unique_ptr<std::byte[]>> FPages;
    std::size_t FRowSize = 1;
    std::size_t FPageRows = 1;

    std::byte* Slot(TRowId Row) const { return FPages[Row / FPageRows].get() + (Row % FPageRows) * FRowSize; }
};

//! Fixed-width rows in a private temporary file: appended through a write buffer, read back through a small
//! page cache, overwritten in place. The file is unlinked as soon as it is open, so it disappears with the
//! store (or the process) and no other process can open it by name.
class TDiskRowStore : public TFixedRowStore {
public:
    //! A store whose file is made in the temporary-file manager's private folder when the table opens.
    TDiskRowStore();
    ~TDiskRowStore() override;
    TDiskRowStore(const TDiskRowStore&) = delete;
    TDiskRowStore& operator=(const TDiskRowStore&) = delete;

    //! Bytes of one cache page. Every on-disk table of a run keeps its cache and write buffer until it goes,
    //! so both stay small: together at most about 600 KB per table, and a table only ever walked in row
    //! order holds one page.
    static constexpr std::size_t PageBytes = std::size_t(16) << 10;
    //! Pages the cache holds.
    static constexpr int CachePages = 32;
    //! Bytes of the write buffer.
    static constexpr std::size_t WriteBufferBytes = std::size_t(64) << 10;

    //! The number of cache pages holding bytes.
    int PagesHeld() const noexcept;

protected:
    void ClearStorage(std::size_t RowSize) override;
    void AppendRow(TRowId Row, const std::byte* Bytes) override;
    void WriteRow(TRowId Row, const std::byte* Bytes) override;
    const std::byte* ReadRow(TRowId Row) override;

private:
    struct TPage {
        std::int64_t Number = -1;          // page number, -1 when unused
        std::uint64_t LastUse = 0;         // use clock of the last access
        std::unique_ptr<std::byte[]> Data; // the page's bytes once used
    };

    void OpenFile();
    void Flush();
    void WriteAt(const std::byte* Bytes, std::size_t Count, std::int64_t Pos);

    int FHandle = -1;                     // the row file, -1 before the first open
    std::size_t FRowSize = 1;             // bytes of a row
    std::size_t FPageRows = 1;            // rows of a page (pages hold whole rows)
    std::size_t FRows = 0;                // rows appended
    std::size_t FFlushedRows = 0;         // rows written to the file; the rest are in FBuffer
    std::vector<std::byte> FBuffer;       // rows appended and not yet written
    std::array<TPage, CachePages> FPages; // the page cache
    std::uint64_t FUseClock = 0;          // advances with every page access
    std::vector<std::int8_t> FSlotOfPage; // per page number: its cache slot, -1 when not cached
    int FLastLoaded = -1;                 // the slot read from the file last, -1 before any
    static_assert(CachePages <= 127, "cache slots are numbered in a signed byte");
};
