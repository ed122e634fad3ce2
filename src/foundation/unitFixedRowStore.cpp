// Row stores of fixed-width rows for the table engine.
#include "foundation/unitFixedRowStore.h"

#include "foundation/unitTempFileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// Returns the bytes a column takes in a row; 0 means the column has no fixed width. Memo, wide
// memo, huge clob, ADT and array types count as text classes here but get 0, as do text columns of
// size 0 or less. Binary and unsupported classes also get 0. Fits and the layout constructor both
// rely on 0 to reject a column.
std::size_t FixedWidth(const TFieldDef& Def) noexcept {
    switch (ValueClassOf(Def.DataType)) {
    case TValueClass::Text:
        if (Def.DataType == ftMemo || Def.DataType == ftFmtMemo || Def.DataType == ftWideMemo ||
            Def.DataType == ftHugeClob || Def.DataType == ftADT || Def.DataType == ftArray)
            return 0;
        return Def.Size > 0 ? static_cast<std::size_t>(Def.Size) : 0;
    case TValueClass::Boolean:
        return 1;
    case TValueClass::Integer:
        return Def.DataType == ftSmallint || Def.DataType == ftWord ? 2 : 4;
    case TValueClass::LargeInt:
    case TValueClass::Float:
    case TValueClass::Date:
    case TValueClass::Time:
    case TValueClass::DateTime:
        return 8;
    case TValueClass::Binary:
    case TValueClass::Unsupported:
        break;
    }
    return 0;
}

// Reads errno when it runs, so callers must call it directly after the failing system call, before
// anything else can change errno.
[[noreturn]] void RaiseSystem(const std::string& What) {
    throw EMemTableError(What + ": " + std::strerror(errno));
}

} // namespace

// ---- TFixedRowLayout ----

bool TFixedRowLayout::Fits(const std::vector<TFieldDef>& Columns) noexcept {
    // An empty column list fits.
    for (const TFieldDef& Def : Columns)
        if (FixedWidth(Def) == 0)
            return false;
    return true;
}

TFixedRowLayout::TFixedRowLayout(const std::vector<TFieldDef>& Columns) {
    // The bitmap has one bit per column, rounded up to whole bytes, and the columns follow it. For
    // an integer, a smallint and a string of size 10, the bitmap is 1 byte, the offsets are 1, 5
    // and 7, and the row size is 17.
    FBitmapSize = (Columns.size() + 7) / 8;
    std::size_t Offset = FBitmapSize;
    for (const TFieldDef& Def : Columns) {
        std::size_t Width = FixedWidth(Def);
        if (Width == 0)
            throw EMemTableError("Field '" + Def.Name +
                                 "' has no fixed width and cannot be held in a row file");
        FColumns.push_back({Def.DataType, ValueClassOf(Def.DataType), Offset, Width});
        Offset += Width;
    }
    // With no columns Offset is 0, so the row size is forced to 1. This keeps the stores'
    // PageBytes / RowSize from dividing by zero.
    FRowSize = std::max<std::size_t>(Offset, 1);
}

// A text that fills its whole width has no NUL, so memchr finds none and the view spans the full
// width.
std::string_view TFixedRowLayout::Text(const std::byte* Row, int Column) const noexcept {
    const TFixedColumn& C = FColumns[static_cast<std::size_t>(Column)];
    const char* P = reinterpret_cast<const char*>(Row + C.Offset);
    const void* Nul = std::memchr(P, 0, C.Width);
    return std::string_view(P, Nul ? static_cast<std::size_t>(static_cast<const char*>(Nul) - P) : C.Width);
}

// The width picks the decoding. One byte is a boolean read unsigned. Two bytes are unsigned for
// ftWord and signed otherwise. Four bytes are signed, and any other width is read as 8 bytes.
// memcpy is used because offsets follow the bitmap and are not aligned.
std::int64_t TFixedRowLayout::Integer(const std::byte* Row, int Column) const noexcept {
    const TFixedColumn& C = FColumns[static_cast<std::size_t>(Column)];
    const std::byte* P = Row + C.Offset;
    switch (C.Width) {
    case 1:
        return std::to_integer<int>(*P);
    case 2: {
        if (C.Type == ftWord) {
            std::uint16_t V;
            std::memcpy(&V, P, 2);
            return V;
        }
        std::int16_t V;
        std::memcpy(&V, P, 2);
        return V;
    }
    case 4: {
        std::int32_t V;
        std::memcpy(&V, P, 4);
        return V;
    }
    default: {
        std::int64_t V;
        std::memcpy(&V, P, 8);
        return V;
    }
    }
}

// Two-byte values are stored through uint16 for both signed and unsigned types. For example, -1
// becomes 0xFFFF, which Integer reads back as -1 for ftSmallint and 65535 for ftWord. One-byte
// columns store only 0 or 1.
void TFixedRowLayout::SetInteger(std::byte* Row, int Column, std::int64_t Value) const noexcept {
    const TFixedColumn& C = FColumns[static_cast<std::size_t>(Column)];
    std::byte* P = Row + C.Offset;
    switch (C.Width) {
    case 1:
        *P = std::byte{static_cast<unsigned char>(Value != 0)};
        break;
    case 2: {
        auto V = static_cast<std::uint16_t>(Value);
        std::memcpy(P, &V, 2);
        break;
    }
    case 4: {
        auto V = static_cast<std::int32_t>(Value);
        std::memcpy(P, &V, 4);
        break;
    }
    default:
        std::memcpy(P, &Value, 8);
        break;
    }
    SetAssigned(Row, Column, true);
}

double TFixedRowLayout::Float(const std::byte* Row, int Column) const noexcept {
    double V;
    std::memcpy(&V, Row + FColumns[static_cast<std::size_t>(Column)].Offset, 8);
    return V;
}

// Integer values are narrowed to 32 bits. The default branch covers Date, Time and DateTime, all
// returned as a DateTime variant.
Variant TFixedRowLayout::Value(const std::byte* Row, int Column) const {
    if (!IsAssigned(Row, Column))
        return Variant::Null();
    switch (FColumns[static_cast<std::size_t>(Column)].Class) {
    case TValueClass::Text:
        return Variant(Text(Row, Column));
    case TValueClass::Boolean:
        return Variant(Integer(Row, Column) != 0);
    case TValueClass::Integer:
        return Variant(static_cast<std::int32_t>(Integer(Row, Column)));
    case TValueClass::LargeInt:
        return Variant(static_cast<long long>(Integer(Row, Column)));
    case TValueClass::Float:
        return Variant(Float(Row, Column));
    default:
        return Variant::DateTime(Float(Row, Column));
    }
}

// Clearing zeroes the column's bytes as well as its bit, so an unassigned column always holds
// zeros.
void TFixedRowLayout::SetValue(std::byte* Row, int Column, const Variant& Value) const {
    if (Value.IsNull() || Value.IsEmpty()) {
        const TFixedColumn& C = FColumns[static_cast<std::size_t>(Column)];
        std::memset(Row + C.Offset, 0, C.Width);
        SetAssigned(Row, Column, false);
        return;
    }
    switch (FColumns[static_cast<std::size_t>(Column)].Class) {
    case TValueClass::Text:
        if (Value.IsString())
            SetText(Row, Column, Value.StringView());
        else
            SetText(Row, Column, Value.AsString());
        break;
    case TValueClass::Boolean:
        SetInteger(Row, Column, Value.AsBoolean() ? 1 : 0);
        break;
    case TValueClass::Integer:
    case TValueClass::LargeInt:
        SetInteger(Row, Column, Value.AsInt64());
        break;
    default:
        SetFloat(Row, Column, Value.AsDouble());
        break;
    }
}

// An unassigned column sorts before an assigned one, and two unassigned columns are equal.
// Case-sensitive texts compare their whole padded width. NUL padding makes "ab" sort before "abc"
// because 0 is below 'c'. Every result is reduced to -1, 0 or 1.
int TFixedRowLayout::Compare(const std::byte* A, const std::byte* B, int Column,
                             bool CaseInsensitive) const noexcept {
    bool HA = IsAssigned(A, Column), HB = IsAssigned(B, Column);
    if (!HA || !HB)
        return HA == HB ? 0 : (HA ? 1 : -1);
    const TFixedColumn& C = FColumns[static_cast<std::size_t>(Column)];
    switch (C.Class) {
    case TValueClass::Text: {
        if (CaseInsensitive) {
            int R = CompareTextLatin1(Text(A, Column), Text(B, Column));
            return R < 0 ? -1 : (R > 0 ? 1 : 0);
        }
        int R = std::memcmp(A + C.Offset, B + C.Offset, C.Width);
        return R < 0 ? -1 : (R > 0 ? 1 : 0);
    }
    case TValueClass::Boolean:
    case TValueClass::Integer:
    case TValueClass::LargeInt: {
        std::int64_t X = Integer(A, Column), Y = Integer(B, Column);
        return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    default: {
        double X = Float(A, Column), Y = Float(B, Column);
        return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    }
}

// ---- TFixedRowStore ----

void TFixedRowStore::Reset(const std::vector<TFieldDef>& Columns) {
    // The layout must be rebuilt first, because the scratch row and the storage are sized from its
    // RowSize.
    FLayout = TFixedRowLayout(Columns);
    FLive.clear();
    FLiveCount = 0;
    FScratch.assign(FLayout.RowSize(), std::byte{0});
    FDecoded.assign(Columns.size(), Variant());
    FDecodedValid = false;
    ClearStorage(FLayout.RowSize());
}

// A row id is its position in FLive. Ids are never reused, because removed rows keep their entry.
TRowId TFixedRowStore::Next() {
    std::size_t Id = FLive.size();
    if (Id >= std::numeric_limits<TRowId>::max())
        throw EMemTableError("Too many rows in a table");
    FLive.push_back(1);
    ++FLiveCount;
    return static_cast<TRowId>(Id);
}

// Clearing first leaves columns without a value unassigned. Values beyond the column count are
// ignored.
void TFixedRowStore::Encode(std::vector<Variant>& Values) {
    FLayout.Clear(FScratch.data());
    for (int C = 0; C < FLayout.ColumnCount() && static_cast<std::size_t>(C) < Values.size(); ++C)
        FLayout.SetValue(FScratch.data(), C, Values[static_cast<std::size_t>(C)]);
}

TRowId TFixedRowStore::Add(std::vector<Variant>& Values) {
    Encode(Values);
    return AddRaw(FScratch.data());
}

TRowId TFixedRowStore::AddRaw(const std::byte* Bytes) {
    TRowId Row = Next();
    AppendRow(Row, Bytes);
    return Row;
}

// The row is not checked for liveness. A cached decoding of this row is dropped because its
// Variants are now stale.
void TFixedRowStore::Replace(TRowId Row, std::vector<Variant>& Values) {
    Encode(Values);
    WriteRow(Row, FScratch.data());
    if (FDecodedValid && FDecodedRow == Row)
        FDecodedValid = false;
}

// Removing only marks the row dead and its bytes stay stored, so the ids of later rows never
// shift. A dead or unknown row is ignored.
void TFixedRowStore::Remove(TRowId Row) {
    if (!IsLive(Row))
        return;
    FLive[Row] = 0;
    --FLiveCount;
    if (FDecodedValid && FDecodedRow == Row)
        FDecodedValid = false;
}

// Decodes into one shared array. The returned values change when Row is next called for a
// different row, and a repeated call for the same row decodes nothing.
const Variant* TFixedRowStore::Row(TRowId Row) {
    if (!FDecodedValid || FDecodedRow != Row) {
        const std::byte* Bytes = ReadRow(Row);
        for (int C = 0; C < FLayout.ColumnCount(); ++C)
            FDecoded[static_cast<std::size_t>(C)] = FLayout.Value(Bytes, C);
        FDecodedRow = Row;
        FDecodedValid = true;
    }
    return FDecoded.data();
}

bool TFixedRowStore::IsLive(TRowId Row) const {
    return Row < FLive.size() && FLive[Row] != 0;
}

// ---- TMemoryFixedRowStore ----

void TMemoryFixedRowStore::ClearStorage(std::size_t RowSize) {
    // Pages of 262144 bytes hold whole rows. A 17-byte row gives 15420 rows per page, and a row
    // larger than a page gets one row per page.
    FPages.clear();
    FRowSize = RowSize;
    FPageRows = std::max<std::size_t>(1, PageBytes / RowSize);
}

// Rows arrive in number order, so the first row of each page allocates that page. Bytes are left
// uninitialised because every slot is written before it is read.
void TMemoryFixedRowStore::AppendRow(TRowId Row, const std::byte* Bytes) {
    if (Row % FPageRows == 0)
        FPages.push_back(std::make_unique_for_overwrite<std::byte[]>(FPageRows * FRowSize));
    std::memcpy(Slot(Row), Bytes, FRowSize);
}

void TMemoryFixedRowStore::WriteRow(TRowId Row, const std::byte* Bytes) {
    std::memcpy(Slot(Row), Bytes, FRowSize);
}

// ---- TDiskRowStore ----

TDiskRowStore::TDiskRowStore() = default;

TDiskRowStore::~TDiskRowStore() {
    if (FHandle >= 0)
        ::close(FHandle);
}

void TDiskRowStore::OpenFile() {
    // The file is opened without O_CREAT, so the name must already exist, and O_NOFOLLOW refuses a
    // symbolic link standing in its place. Unlinking right after opening leaves the descriptor as
    // the only reference until the destructor closes it.
    std::string Name = TempFileManager().GetTempFileName(".rows");
    FHandle = ::open(Name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (FHandle < 0)
        RaiseSystem("Cannot open the table file " + Name);
    ::unlink(Name.c_str());
}

// The file is opened on the first call and truncated on later ones. The buffer's capacity is a
// whole number of rows, at least one: for 17-byte rows that is 3855 rows, or 65535 bytes. Cache
// slots are emptied but keep their allocated bytes.
void TDiskRowStore::ClearStorage(std::size_t RowSize) {
    if (FHandle < 0)
        OpenFile();
    else if (::ftruncate(FHandle, 0) != 0)
        RaiseSystem("Cannot empty a table file");
    FRowSize = RowSize;
    FPageRows = std::max<std::size_t>(1, PageBytes / RowSize);
    FRows = 0;
    FFlushedRows = 0;
    FBuffer.clear();
    FBuffer.reserve(std::max(WriteBufferBytes / RowSize, std::size_t(1)) * RowSize);
    for (TPage& Page : FPages)
        Page.Number = -1;
    FSlotOfPage.clear();
    FLastLoaded = -1;
}

int TDiskRowStore::PagesHeld() const noexcept {
    int Held = 0;
    for (const TPage& Page : FPages)
        Held += Page.Data ? 1 : 0;
    return Held;
}

// Partial writes and EINTR are retried until every byte is written.
void TDiskRowStore::WriteAt(const std::byte* Bytes, std::size_t Count, std::int64_t Pos) {
    while (Count > 0) {
        ssize_t N = ::pwrite(FHandle, Bytes, Count, Pos);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            RaiseSystem("Cannot write a table file");
        }
        Bytes += N;
        Count -= static_cast<std::size_t>(N);
        Pos += N;
    }
}

// Buffered rows go directly after the flushed ones. With 963 rows per page and 1000 rows already
// flushed, Partial is 1: page 1, cached with only rows 963 to 999, is dropped so that it will be
// read again in full.
void TDiskRowStore::Flush() {
    if (FBuffer.empty())
        return;
    WriteAt(FBuffer.data(), FBuffer.size(), static_cast<std::int64_t>(FFlushedRows * FRowSize));
    // A cached page read while it ended before its last row lacks the rows just written: read it again.
    const auto Partial = static_cast<std::int64_t>(FFlushedRows / FPageRows);
    for (TPage& Page : FPages)
        if (Page.Number >= Partial) {
            FSlotOfPage[static_cast<std::size_t>(Page.Number)] = -1;
            Page.Number = -1;
        }
    FFlushedRows = FRows;
    FBuffer.clear();
}

void TDiskRowStore::AppendRow(TRowId Row, const std::byte* Bytes) {
    (void)Row;
    // Flushing before the buffer would overflow means the buffer never reallocates. After a flush
    // its capacity still holds at least one row.
    if (FBuffer.size() + FRowSize > FBuffer.capacity())
        Flush();
    FBuffer.insert(FBuffer.end(), Bytes, Bytes + FRowSize);
    ++FRows;
}

// A flushed row is written to the file and patched in any cached copy of its page, so the cache
// matches the file.
void TDiskRowStore::WriteRow(TRowId Row, const std::byte* Bytes) {
    if (Row >= FFlushedRows) {
        std::memcpy(FBuffer.data() + (Row - FFlushedRows) * FRowSize, Bytes, FRowSize);
        return;
    }
    WriteAt(Bytes, FRowSize, static_cast<std::int64_t>(Row) * static_cast<std::int64_t>(FRowSize));
    std::int64_t Number = static_cast<std::int64_t>(Row / FPageRows);
    for (TPage& Page : FPages)
        if (Page.Number == Number)
            std::memcpy(Page.Data.get() + (Row % FPageRows) * FRowSize, Bytes, FRowSize);
}

// Rows not yet flushed are read straight from the write buffer.
const std::byte* TDiskRowStore::ReadRow(TRowId Row) {
    if (Row >= FFlushedRows)
        return FBuffer.data() + (Row - FFlushedRows) * FRowSize;
    const std::size_t Number = Row / FPageRows;
    const std::size_t InPage = (Row % FPageRows) * FRowSize;
    ++FUseClock;
    if (Number < FSlotOfPage.size() && FSlotOfPage[Number] >= 0) {
        TPage& Page = FPages[static_cast<std::size_t>(FSlotOfPage[Number])];
        Page.LastUse = FUseClock;
        return Page.Data.get() + InPage;
    }
    // A row-order walk reuses the slot it just loaded. Otherwise the loop keeps the first free
    // slot it meets, or else the least recently used one, with ties kept at the lower slot.
    int Victim = 0;
    if (FLastLoaded >= 0 &&
        FPages[static_cast<std::size_t>(FLastLoaded)].Number + 1 == static_cast<std::int64_t>(Number)) {
        // A walk in row order (an index being built, a pass over the records) reads each page once: it goes
        // on in the page it came from, and the cache keeps the pages of other reads.
        Victim = FLastLoaded;
    } else {
        for (int I = 1; I < CachePages; ++I) {
            const TPage& Page = FPages[static_cast<std::size_t>(I)];
            const TPage& Best = FPages[static_cast<std::size_t>(Victim)];
            if (Best.Number >= 0 && (Page.Number < 0 || Page.LastUse < Best.LastUse))
                Victim = I;
        }
    }
    TPage& Page = FPages[static_cast<std::size_t>(Victim)];
    if (Page.Number >= 0)
        FSlotOfPage[static_cast<std::size_t>(Page.Number)] = -1;
    const std::size_t PageSize = FPageRows * FRowSize;
    // Bytes are allocated on first use, so PagesHeld counts the slots ever filled.
    if (!Page.Data)
        Page.Data = std::make_unique_for_overwrite<std::byte[]>(PageSize);
    // Only flushed rows are read from the file; a page may end before its last row.
    std::size_t Rows = std::min(FPageRows, FFlushedRows - Number * FPageRows);
    std::size_t Want = Rows * FRowSize, Got = 0;
    const auto Pos = static_cast<std::int64_t>(Number * PageSize);
    while (Got < Want) {
        ssize_t N = ::pread(FHandle, Page.Data.get() + Got, Want - Got, Pos + static_cast<std::int64_t>(Got));
        if (N < 0) {
            if (errno == EINTR)
                continue;
            RaiseSystem("Cannot read a table file");
        }
        // A read of zero bytes before Want is reached means the file holds fewer rows than the
        // counters say.
        if (N == 0)
            throw EMemTableError("A table file is shorter than its rows");
        Got += static_cast<std::size_t>(N);
    }
    Page.Number = static_cast<std::int64_t>(Number);
    Page.LastUse = FUseClock;
    // The page-to-slot map grows on demand, filling new entries with -1.
    if (FSlotOfPage.size() <= Number)
        FSlotOfPage.resize(Number + 1, -1);
    FSlotOfPage[Number] = static_cast<std::int8_t>(Victim);
    FLastLoaded = Victim;
    return Page.Data.get() + InPage;
}
