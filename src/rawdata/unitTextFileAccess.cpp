/*
 * Implements TTextFile with two independent ways of reading one descriptor, both through pread at
 * absolute offsets, so the descriptor's own offset is never used. The reading position keeps
 * FBuffer with FBufferStart, FBufferPos and FBufferEnd: FillBuffer compacts the buffer and grows
 * it, NextLine splits lines with FindLineBreak, and ReadLongLine reads very long lines straight
 * into the caller's string. In output mode the same fields describe unwritten bytes that
 * FlushOutput sends with pwrite. Positioned reads go through a 32-slot block cache and leave the
 * buffer alone. An optional digest is fed from the bytes the reading position reads in file order.
 */
#include "rawdata/unitTextFileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The message carries only the errno number; the code is also kept in the exception.
[[noreturn]] void RaiseIOError(int Code) {
    throw ETextFileIOError("I/O error " + std::to_string(Code), Code);
}

// Code 0 marks failures that did not come from the system.
[[noreturn]] void RaiseNotOpen(const char* Message) {
    throw ETextFileIOError(Message, 0);
}

} // namespace

namespace {

// Each 16-byte step compares every byte with CR and LF. The movemask gives one bit per matching
// byte, and ctz picks the lowest bit, which is the first break: a mask of 0b100100 gives P + 2.
// The last bytes, fewer than 16, are checked one at a time.
const char* FindLineBreakPortable(const char* P, const char* End) noexcept {
#if defined(__SSE2__)
    const __m128i CR = _mm_set1_epi8('\r');
    const __m128i LF = _mm_set1_epi8('\n');
    while (End - P >= 16) {
        __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        int Mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(Bytes, CR), _mm_cmpeq_epi8(Bytes, LF)));
        if (Mask != 0)
            return P + __builtin_ctz(static_cast<unsigned>(Mask));
        P += 16;
    }
#endif
    for (; P < End; ++P)
        if (*P == '\r' || *P == '\n')
            return P;
    return End;
}

#if defined(__x86_64__)
// The target attribute lets this function use AVX2 without the rest of the file needing it. A tail
// of fewer than 32 bytes goes to the portable search, which may take one more 16-byte step.
__attribute__((target("avx2"))) const char* FindLineBreakAVX2(const char* P, const char* End) noexcept {
    const __m256i CR = _mm256_set1_epi8('\r');
    const __m256i LF = _mm256_set1_epi8('\n');
    while (End - P >= 32) {
        __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
        auto Mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(Bytes, CR), _mm256_cmpeq_epi8(Bytes, LF))));
        if (Mask != 0)
            return P + __builtin_ctz(Mask);
        P += 32;
    }
    return FindLineBreakPortable(P, End);
}

using TFindLineBreak = const char* (*)(const char*, const char*) noexcept;
// The CPU is checked once, when statics are initialised, and every later call goes through this
// pointer.
const TFindLineBreak FindLineBreakBest =
    __builtin_cpu_supports("avx2") ? FindLineBreakAVX2 : FindLineBreakPortable;
#endif

} // namespace

const char* FindLineBreak(const char* P, const char* End) noexcept {
#if defined(__x86_64__)
    return FindLineBreakBest(P, End);
#else
    return FindLineBreakPortable(P, End);
#endif
}

// Both sizes are at least 1. FCapacity 0 means no buffer has been allocated yet, and the block
// size is a divisor in CacheBlock, ReadAt and ReadLineAt.
TTextFile::TTextFile(std::size_t BufferSize, std::size_t CacheBlockSize)
    : FBufferSize(std::max<std::size_t>(BufferSize, 1)),
      FBlockSize(std::max<std::size_t>(CacheBlockSize, 1)) {}

TTextFile::~TTextFile() {
    // Close can raise when the final FlushOutput fails.
    try {
        Close();
    } catch (const Exception&) {
        // a failed final write cannot be reported from a destructor
    }
}

void TTextFile::SetFileName(const std::string& Name) {
    // Closing first keeps an open descriptor from belonging to a name other than FFileName.
    Close();
    FFileName = Name;
}

void TTextFile::SetAccessMode(std::uint8_t Mode) {
    if (IsOpen())
        throw Exception("Access mode cannot be changed whilst a file open");
    FAccessMode = Mode;
}

void TTextFile::Open(int Flags) {
    Close();
    // Opening a directory read-only can succeed, so fstat checks for one afterwards and reports
    // EISDIR.
    int Handle = ::open(FFileName.c_str(), Flags | O_CLOEXEC, 0666);
    if (Handle < 0)
        RaiseIOError(errno);
    struct stat Info;
    if (::fstat(Handle, &Info) == 0 && S_ISDIR(Info.st_mode)) {
        ::close(Handle);
        RaiseIOError(EISDIR);
    }
    FHandle = Handle;
    // The digest is dropped here; only Reset creates a new one, and only when FKeepDigest is set.
    FDigest.reset();
    FBufferStart = 0;
    FBufferPos = FBufferEnd = 0;
    FNextRead = FirstReadSize;
    // Cached blocks describe the file opened before, so they are forgotten.
    InvalidateCache();
}

void TTextFile::Reset() {
    static constexpr int Flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // An access mode above 2 falls back to read-only.
    Open(Flags[FAccessMode <= 2 ? FAccessMode : 0]);
    FMode = TOpenMode::Input;
    if (FKeepDigest)
        FDigest = std::make_unique<TContentDigest>();
}

void TTextFile::Rewrite() {
    Open(O_WRONLY | O_CREAT | O_TRUNC);
    FMode = TOpenMode::Output;
}

void TTextFile::Close() {
    if (!IsOpen())
        return;
    int Handle = FHandle;
    try {
        // When the flush fails, the descriptor is still closed and the mode cleared before the
        // error goes on, so the object never keeps a dead handle.
        if (FMode == TOpenMode::Output)
            FlushOutput();
    } catch (...) {
        FHandle = -1;
        FMode = TOpenMode::Closed;
        ::close(Handle);
        throw;
    }
    FHandle = -1;
    FMode = TOpenMode::Closed;
    ::close(Handle);
    // On success the buffer, the blocks' memory and the line copy are freed. Fresh objects are
    // assigned rather than cleared, because clearing can keep the old capacity.
    FBuffer.reset();
    FCapacity = 0;
    FBufferStart = 0;
    FBufferPos = FBufferEnd = 0;
    for (TCacheBlock& Block : FBlocks)
        Block = TCacheBlock();
    FLineCopy = std::string();
}

void TTextFile::CheckOpen() const {
    if (!IsOpen())
        RaiseNotOpen("File not open");
}

void TTextFile::CheckInput() const {
    if (FMode != TOpenMode::Input)
        RaiseNotOpen(IsOpen() ? "File not open for input" : "File not open");
}

std::size_t TTextFile::ReadSystem(char* Dest, std::size_t Count, std::int64_t Pos) const {
    std::size_t Done = 0;
    // pread may return fewer bytes than asked for, so the loop continues. EINTR is retried, and 0
    // means the end of the file, so a short result happens only there.
    while (Done < Count) {
        ssize_t Got = ::pread(FHandle, Dest + Done, Count - Done, static_cast<off_t>(Pos + Done));
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            RaiseIOError(errno);
        }
        if (Got == 0)
            break;
        Done += static_cast<std::size_t>(Got);
    }
    return Done;
}

// Moves the unread bytes to the front of the buffer and reads more after them; false at the end of the file.
bool TTextFile::FillBuffer() {
    // Compaction keeps FBufferStart as the file position of FBuffer[0]. For example, Start 0, Pos
    // 100, End 300 moves 200 bytes and gives Start 100, Pos 0, End 200.
    if (FBufferPos > 0) {
        std::memmove(FBuffer.get(), FBuffer.get() + FBufferPos, FBufferEnd - FBufferPos);
        FBufferStart += static_cast<std::int64_t>(FBufferPos);
        FBufferEnd -= FBufferPos;
        FBufferPos = 0;
    }
    if (FCapacity == 0) {
        FBuffer = std::make_unique<char[]>(FBufferSize);
        FCapacity = FBufferSize;
    } else if (FBufferEnd == FCapacity) {
        auto Larger = std::make_unique_for_overwrite<char[]>(FCapacity * 2);
        std::memcpy(Larger.get(), FBuffer.get(), FBufferEnd);
        FBuffer = std::move(Larger);
        FCapacity *= 2;
    }
    // The free space is never 0 here, because a full buffer has just grown. So Got is 0 only at
    // the end of the file.
    std::size_t Wanted = std::min(FCapacity - FBufferEnd, std::max<std::size_t>(FNextRead, 1));
    // Reads after Open or a Seek start at FirstReadSize and double on each fill, with a cap of
    // max(FCapacity, FirstReadSize). With the defaults this gives 8 KiB, 16 KiB and so on, up to 1
    // MiB.
    FNextRead = std::min(FNextRead * 2, std::max(FCapacity, FirstReadSize));
    const std::int64_t At = FBufferStart + static_cast<std::int64_t>(FBufferEnd);
    std::size_t Got = ReadSystem(FBuffer.get() + FBufferEnd, Wanted, At);
    AddToDigest(FBuffer.get() + FBufferEnd, Got, At);
    FBufferEnd += Got;
    return Got > 0;
}

// Adds the bytes read at At that the digest does not have yet, when they follow on from what it has.
void TTextFile::AddToDigest(const char* Bytes, std::size_t Count, std::int64_t At) {
    if (!FDigest)
        return;
    const std::int64_t Have = FDigest->Length();
    // Only bytes that reach past the digest's length and start at or before it are added. For
    // example, Have 100, At 80, Count 50 gives Skip 20, and 30 bytes are added. Bytes that lie
    // wholly after a gap add nothing; FinishDigest reads that gap later.
    if (At <= Have && Have < At + static_cast<std::int64_t>(Count)) {
        const auto Skip = static_cast<std::size_t>(Have - At);
        FDigest->Update(Bytes + Skip, Count - Skip);
    }
}

bool TTextFile::ReadLineInto(std::string& Line) {
    std::string_view View;
    if (!NextLine(View, &Line)) {
        Line.clear();
        return false;
    }
    // When ReadLongLine has filled Line, the view already points into Line's storage and no copy
    // is needed.
    if (View.data() != Line.data())
        Line.assign(View);
    return true;
}

// Raises ETextLineTooLong when the line at the reading position, of Length bytes or more, is longer than
// FMaxLineLength.
void TTextFile::CheckLineLength(std::uint64_t Length) const {
    // FBufferPos has not moved yet, so the reported position is the start of the line.
    if (Length > FMaxLineLength) [[unlikely]]
        throw ETextLineTooLong(
            "The line at byte " + std::to_string(FBufferStart + static_cast<std::int64_t>(FBufferPos)) +
                " of \"" + FFileName + "\" is longer than " + std::to_string(FMaxLineLength) + " bytes",
            FBufferStart + static_cast<std::int64_t>(FBufferPos));
}

// The line at the reading position, of which the buffer holds the first LongLineSize bytes or more: its end
// is found by reading ahead in chunks, and its bytes go straight from the file into Line.
void TTextFile::ReadLongLine(std::string& Line) {
    // Chunks are read only to find the line's end. They are then thrown away; the bytes are read
    // again into Line.
    constexpr std::size_t ChunkSize = std::size_t(1) << 20;
    const auto Chunk = std::make_unique_for_overwrite<char[]>(ChunkSize);
    const std::int64_t Start = FBufferStart + static_cast<std::int64_t>(FBufferPos);
    // The caller found no break in these buffered bytes.
    const std::size_t Buffered = FBufferEnd - FBufferPos;
    std::int64_t At = FBufferStart + static_cast<std::int64_t>(FBufferEnd);
    std::int64_t LineEnd = 0;
    std::size_t BreakLength = 0;
    for (;;) {
        const std::size_t Got = ReadSystem(Chunk.get(), ChunkSize, At);
        AddToDigest(Chunk.get(), Got, At);
        const char* Break = FindLineBreak(Chunk.get(), Chunk.get() + Got);
        if (Break < Chunk.get() + Got) {
            LineEnd = At + (Break - Chunk.get());
            BreakLength = 1;
            char Next = 0;
            // A CR that ends a chunk needs one more byte read to see whether LF follows.
            if (*Break == '\r' && (Break + 1 < Chunk.get() + Got ? (Next = Break[1], true)
                                                                 : ReadSystem(&Next, 1, LineEnd + 1) == 1))
                BreakLength = Next == '\n' ? 2 : 1;
            break;
        }
        At += static_cast<std::int64_t>(Got);
        // The limit is checked as the line grows, so an over-long line raises before its end has
        // been read.
        CheckLineLength(static_cast<std::uint64_t>(At - Start));
        if (Got < ChunkSize) {
            LineEnd = At; // the end of the file ends the line
            break;
        }
    }
    CheckLineLength(static_cast<std::uint64_t>(LineEnd - Start));
    const auto Length = static_cast<std::size_t>(LineEnd - Start);
    // Swapping with an empty string frees the old line before resize, so the old and new bytes are
    // never held at once.
    if (Line.capacity() < Length)
        std::string().swap(Line); // the earlier line's bytes go before this one's arrive
    Line.resize(Length);
    std::memcpy(Line.data(), FBuffer.get() + FBufferPos, Buffered);
    const std::size_t Rest = Length - Buffered;
    const std::size_t Got =
        ReadSystem(Line.data() + Buffered, Rest, Start + static_cast<std::int64_t>(Buffered));
    if (Got < Rest)
        Line.resize(Buffered + Got); // the file shrank meanwhile
    // LineEnd lies past the buffered bytes, so Seek drops the buffer and the next fill starts
    // after the break.
    Seek(LineEnd + static_cast<std::int64_t>(BreakLength));
}

const TContentDigest& TTextFile::FinishDigest() {
    CheckInput();
    if (!FDigest)
        throw Exception("No digest is kept of \"" + FFileName + "\"");
    constexpr std::size_t Size = std::size_t(1) << 20;
    const auto Rest = std::make_unique<char[]>(Size);
    // Reading starts at the digest's length, so any gap left by a Seek is filled here. The loop
    // stops at a zero-byte read.
    while (const std::size_t Got = ReadSystem(Rest.get(), Size, FDigest->Length()))
        FDigest->Update(Rest.get(), Got);
    return *FDigest;
}

bool TTextFile::Eof() {
    CheckInput();
    if (FBufferPos < FBufferEnd)
        return false;
    // Eof may read from the file, so it can raise.
    return !FillBuffer();
}

bool TTextFile::ReadLine(std::string_view& Line) {
    return NextLine(Line, nullptr);
}

// The next line as a view into the buffer; with LongLine, a line of LongLineSize bytes or more is read into
// it instead (ReadLongLine) and Line views it.
bool TTextFile::NextLine(std::string_view& Line, std::string* LongLine) {
    CheckInput();
    // Scanned is relative to FBufferPos, so it stays valid after FillBuffer moves the bytes to the
    // front.
    std::size_t Scanned = 0; // bytes after FBufferPos known to hold no line break
    for (;;) {
        const char* Begin = FBuffer.get() + FBufferPos;
        const char* End = FBuffer.get() + FBufferEnd;
        const char* Break = FindLineBreak(Begin + Scanned, End);
        if (Break < End) {
            std::size_t Length = static_cast<std::size_t>(Break - Begin);
            std::size_t Next = FBufferPos + Length + 1;
            if (*Break == '\r') {
                // If the file ends, the lone CR ends the line. FBufferPos is 0 after a fill, so
                // Next is computed again.
                if (Next == FBufferEnd) {
                    // whether a line feed follows is in the bytes not read yet
                    Scanned = Length;
                    if (FillBuffer())
                        continue;
                    Next = FBufferPos + Length + 1;
                } else if (FBuffer[Next] == '\n') {
                    ++Next;
                }
            }
            // The limit is checked before the position moves, so after ETextLineTooLong the
            // position stays at the line's start.
            CheckLineLength(Length);
            Line = std::string_view(FBuffer.get() + FBufferPos, Length);
            FBufferPos = Next;
            return true;
        }
        Scanned = FBufferEnd - FBufferPos;
        CheckLineLength(Scanned);
        // Only ReadLineInto passes LongLine. ReadLine instead keeps growing the buffer until the
        // break is found.
        if (LongLine && Scanned >= LongLineSize) {
            ReadLongLine(*LongLine);
            Line = *LongLine;
            return true;
        }
        if (!FillBuffer()) {
            // A last line without a break is still returned. For example, "ab\r\ncd" gives "ab",
            // then "cd", then false.
            if (Scanned == 0) {
                Line = std::string_view();
                return false;
            }
            Line = std::string_view(FBuffer.get() + FBufferPos, Scanned);
            FBufferPos = FBufferEnd;
            return true;
        }
    }
}

void TTextFile::ReadLn(std::string& Line) {
    std::string_view View;
    // At the end of the file the view is empty, so Line is cleared; the false result is not passed
    // on.
    ReadLine(View);
    Line.assign(View);
}

void TTextFile::FlushOutput() {
    std::size_t Done = 0;
    while (Done < FBufferEnd) {
        // Bytes are written at FBufferStart, which Seek sets in output mode. Afterwards the buffer
        // is empty and FBufferStart has moved past what was written.
        ssize_t Put = ::pwrite(FHandle, FBuffer.get() + Done, FBufferEnd - Done,
                               static_cast<off_t>(FBufferStart + static_cast<std::int64_t>(Done)));
        if (Put < 0) {
            if (errno == EINTR)
                continue;
            RaiseIOError(errno);
        }
        Done += static_cast<std::size_t>(Put);
    }
    FBufferStart += static_cast<std::int64_t>(FBufferEnd);
    FBufferEnd = 0;
}

void TTextFile::WriteLn(std::string_view Text) {
    if (FMode != TOpenMode::Output)
        RaiseNotOpen(IsOpen() ? "File not open for output" : "File not open");
    if (FCapacity == 0) {
        FBuffer = std::make_unique<char[]>(FBufferSize);
        FCapacity = FBufferSize;
    }
    // A full buffer is flushed and filling goes on, so a text longer than the buffer goes out in
    // several writes.
    auto Put = [this](const char* Bytes, std::size_t Count) {
        while (Count > 0) {
            if (FBufferEnd == FCapacity)
                FlushOutput();
            std::size_t Part = std::min(Count, FCapacity - FBufferEnd);
            std::memcpy(FBuffer.get() + FBufferEnd, Bytes, Part);
            FBufferEnd += Part;
            Bytes += Part;
            Count -= Part;
        }
    };
    Put(Text.data(), Text.size());
    // Every line ends with CR LF, whatever breaks the file already has.
    Put("\r\n", 2);
}

std::int64_t TTextFile::FilePos() const noexcept {
    // In output mode the buffered, unwritten bytes count toward the position.
    if (FMode == TOpenMode::Output)
        return FBufferStart + static_cast<std::int64_t>(FBufferEnd);
    return FBufferStart + static_cast<std::int64_t>(FBufferPos);
}

void TTextFile::Seek(std::int64_t Pos) {
    CheckOpen();
    if (Pos < 0)
        throw ETextFileIOError(std::string("TextLoc: ") + std::strerror(EINVAL), EINVAL);
    if (FMode == TOpenMode::Output) {
        FlushOutput();
        FBufferStart = Pos;
        return;
    }
    // A target up to and including the buffer's end only moves FBufferPos. For example, Start
    // 1000, End 500: Seek(1200) sets Pos 200, while Seek(1600) drops the buffer.
    if (Pos >= FBufferStart && Pos - FBufferStart <= static_cast<std::int64_t>(FBufferEnd)) {
        FBufferPos = static_cast<std::size_t>(Pos - FBufferStart);
        return;
    }
    FBufferStart = Pos;
    FBufferPos = FBufferEnd = 0;
    // Dropping the buffer restarts the small first read at Pos.
    FNextRead = FirstReadSize;
}

void TTextFile::InvalidateCache() noexcept {
    for (TCacheBlock& Block : FBlocks) {
        // Each slot keeps its Data allocation for reuse.
        Block.Start = -1;
        Block.Length = 0;
    }
}

std::int64_t TTextFile::FileSize() const {
    CheckOpen();
    struct stat Info;
    if (::fstat(FHandle, &Info) != 0)
        RaiseIOError(errno);
    return static_cast<std::int64_t>(Info.st_size);
}

// The cached block that starts at Start with at least Needed bytes, or all there are; read when missing.
const TTextFile::TCacheBlock& TTextFile::CacheBlock(std::int64_t Start, std::size_t Needed) {
    // Each block goes to slot (Start / FBlockSize) mod 32. With 8 KiB blocks, block 33 shares slot
    // 1 with block 1, and the two evict each other.
    TCacheBlock& Block =
        FBlocks[static_cast<std::size_t>(Start / static_cast<std::int64_t>(FBlockSize)) % FBlocks.size()];
    if (Block.Start == Start && Block.Length >= Needed)
        return Block;
    // missing, or too short: the file may have grown since it was read
    if (!Block.Data)
        Block.Data = std::make_unique<char[]>(FBlockSize);
    // The slot is marked unused before reading, so a read that raises does not leave it claiming
    // data it does not hold.
    Block.Start = -1;
    Block.Length = ReadSystem(Block.Data.get(), FBlockSize, Start);
    Block.Start = Start;
    return Block;
}

std::size_t TTextFile::ReadAt(std::int64_t Pos, char* Dest, std::size_t Count) {
    CheckOpen();
    if (Pos < 0)
        throw ETextFileIOError(std::string("TextLoc: ") + std::strerror(EINVAL), EINVAL);
    const auto BlockSize = static_cast<std::int64_t>(FBlockSize);
    std::size_t Done = 0;
    while (Done < Count) {
        std::int64_t At = Pos + static_cast<std::int64_t>(Done);
        // Each step reads from one aligned block, and Wanted stops at that block's end.
        std::int64_t Start = At - At % BlockSize;
        auto Offset = static_cast<std::size_t>(At - Start);
        std::size_t Wanted = std::min(Count - Done, FBlockSize - Offset);
        const TCacheBlock& Block = CacheBlock(Start, Offset + Wanted);
        if (Block.Length <= Offset)
            break;
        std::size_t Part = std::min(Wanted, Block.Length - Offset);
        std::memcpy(Dest + Done, Block.Data.get() + Offset, Part);
        Done += Part;
        // A short block that has been used up means the end of the file, so no further block is
        // fetched.
        if (Block.Length < FBlockSize && Offset + Part == Block.Length)
            break; // the end of the file
    }
    return Done;
}

bool TTextFile::ReadLineAt(std::int64_t Pos, std::string_view& Line) {
    CheckOpen();
    if (Pos < 0)
        throw ETextFileIOError(std::string("TextLoc: ") + std::strerror(EINVAL), EINVAL);
    const auto BlockSize = static_cast<std::int64_t>(FBlockSize);
    bool Copying = false; // the line continues over a block boundary and is gathered in FLineCopy
    std::int64_t At = Pos;
    for (;;) {
        std::int64_t Start = At - At % BlockSize;
        auto Offset = static_cast<std::size_t>(At - Start);
        // Asking for Offset + 1 bytes makes sure the block has at least the byte at Pos.
        const TCacheBlock& Block = CacheBlock(Start, Offset + 1);
        if (Block.Length <= Offset) {
            if (!Copying) {
                Line = std::string_view();
                return false;
            }
            // The gathered line ended exactly where the file ends.
            Line = FLineCopy;
            return true;
        }
        const char* Begin = Block.Data.get() + Offset;
        const char* End = Block.Data.get() + Block.Length;
        const char* Break = FindLineBreak(Begin, End);
        // The line ends in this block when a break is found, or when the block is short because
        // the file ends. The break itself is not consumed; it only ends the line.
        bool Last = Break < End || Block.Length < FBlockSize;
        if (!Copying && Last) {
            // The view points into a cache slot, which a later CacheBlock call can overwrite.
            Line = std::string_view(Begin, static_cast<std::size_t>(Break - Begin));
            return true;
        }
        if (!Copying) {
            FLineCopy.clear();
            Copying = true;
        }
        FLineCopy.append(Begin, Break);
        if (Last) {
            Line = FLineCopy;
            return true;
        }
        At = Start + BlockSize;
    }
}
