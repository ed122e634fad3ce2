// Text files of any size: buffered line reading and writing with 64-bit positions, and positioned reads of
// lines through a block cache that leave the reading position alone.
#pragma once

#include "common/Exceptions.h"
#include "foundation/unitContentDigest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

//! An input/output error of a text file that carries the system's error code; shown as an EInOutError.
class ETextFileIOError : public EInOutError {
public:
    ETextFileIOError(const std::string& Message, int ErrorCode)
        : EInOutError(Message), FErrorCode(ErrorCode) {}
    const char* ClassName() const noexcept override { return "EInOutError"; }
    //! The system's error code (errno) of the failure, 0 when the failure is not the system's.
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode; // errno of the failure
};

//! A line longer than the reader's limit (`TTextFile::SetMaxLineLength`); shown as an EInOutError.
class ETextLineTooLong : public EInOutError {
public:
    ETextLineTooLong(const std::string& Message, std::int64_t LinePos)
        : EInOutError(Message), FLinePos(LinePos) {}
    const char* ClassName() const noexcept override { return "EInOutError"; }
    //! The byte position at which the line starts.
    std::int64_t LinePos() const noexcept { return FLinePos; }

private:
    std::int64_t FLinePos;
};

//! The position of the first byte of a line break at or after P, or End when there is none before End.
const char* FindLineBreak(const char* P, const char* End) noexcept;

//! A line reader and writer of one file with 64-bit byte positions.
//!
//! A line ends at a line feed, a carriage return, or a carriage return followed by a line feed; the break
//! is not part of the line. Bytes are returned as they are in the file. Two independent ways of reading:
//! the reading position (`Reset`, `ReadLine`/`ReadLn`, `FilePos`, `Seek`, `Eof`) for passes over the
//! file, and positioned reads (`ReadAt`, `ReadLineAt`) for datasets that fetch lines by their recorded
//! positions; positioned reads never move the reading position. A file that shrinks while open only makes
//! reads come back short. Not for use by several threads at once.
class TTextFile {
public:
    //! Bytes of the reading buffer; it grows when a line is longer.
    static constexpr std::size_t DefaultBufferSize = std::size_t(1) << 20;
    //! Bytes of one block of the positioned-read cache.
    static constexpr std::size_t DefaultCacheBlockSize = std::size_t(8) << 10;
    //! Blocks held by the positioned-read cache; block n of the file goes to slot n modulo this count.
    static constexpr int CacheBlockCount = 32;
    //! Bytes read first after a `Reset` or a `Seek` out of the buffer; each further read doubles it.
    static constexpr std::size_t FirstReadSize = std::size_t(8) << 10;

    //! A closed reader for reading (`AccessMode` 0).
    explicit TTextFile(std::size_t BufferSize = DefaultBufferSize,
                       std::size_t CacheBlockSize = DefaultCacheBlockSize);
    //! Writes what is buffered and closes the file.
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    //! Names the file for the next `Reset` or `Rewrite`; closes an open file first.
    void SetFileName(const std::string& Name);
    //! The file's name as set.
    const std::string& FileName() const noexcept { return FFileName; }
    //! Sets how `Reset` opens the file: 0 read, 1 write, 2 read and write; raises while the file is open.
    void SetAccessMode(std::uint8_t Mode);
    //! The access mode.
    std::uint8_t AccessMode() const noexcept { return FAccessMode; }

    //! Opens the file for reading from its first byte (closing it first when open); EInOutError on failure.
    void Reset();
    //! Creates the file or empties it and opens it for writing; EInOutError on failure.
    void Rewrite();
    //! Writes what is buffered and closes the file; nothing when closed.
    void Close();
    //! True while the file is open.
    bool IsOpen() const noexcept { return FHandle >= 0; }

    //! True when no unread byte is left at the reading position.
    bool Eof();
    //! The next line as a view into the buffer, valid until the next read, `Seek`, `Reset` or `Close`;
    //! false at the end of the file.
    bool ReadLine(std::string_view& Line);
    //! The next line as a copy; empty at the end of the file.
    void ReadLn(std::string& Line);
    //! The next line copied into Line; false (and Line empty) at the end of the file. A line longer than
    //! LongLineSize is read straight into Line, not through the buffer, so that its bytes are held once.
    bool ReadLineInto(std::string& Line);
    //! Bytes of the buffer beyond which ReadLineInto reads a line straight into the caller's string.
    static constexpr std::size_t LongLineSize = std::size_t(4) << 20;
    //! The longest line `ReadLine`, `ReadLn` and `ReadLineInto` return; a longer one raises ETextLineTooLong
    //! before its bytes are copied, and the reading position stays at its start. No limit at first.
    void SetMaxLineLength(std::size_t Length) noexcept { FMaxLineLength = Length; }
    //! The longest line the reading position returns.
    std::size_t MaxLineLength() const noexcept { return FMaxLineLength; }
    //! Writes Text followed by a carriage return and a line feed.
    void WriteLn(std::string_view Text);
    //! The 64-bit position of the next byte to read or write.
    std::int64_t FilePos() const noexcept;
    //! Moves the reading or writing position to Pos; within the buffered bytes no system call is made.
    void Seek(std::int64_t Pos);

    //! Copies up to Count bytes from Pos into Dest through the block cache; the number of bytes copied
    //! (fewer at the end of the file). The reading position does not move.
    std::size_t ReadAt(std::int64_t Pos, char* Dest, std::size_t Count);
    //! The line that starts at Pos, through the block cache; false when Pos is at or beyond the end. The
    //! view is valid until the next positioned read, `Reset` or `Close`; the reading position does not move.
    bool ReadLineAt(std::int64_t Pos, std::string_view& Line);
    //! Forgets the cached blocks, so that positioned reads see the file as it is now.
    void InvalidateCache() noexcept;
    //! The file's current size in bytes.
    std::int64_t FileSize() const;

    //! From the next `Reset` on, the bytes the reading position reads in order from the first byte are added
    //! to a digest of the file, at no further read.
    void KeepDigest() noexcept { FKeepDigest = true; }
    //! Reads what the digest still lacks, to the end of the file, and returns the digest of the whole file;
    //! the reading position does not move. Raises unless `KeepDigest` was set before the file was opened.
    const TContentDigest& FinishDigest();

private:
    enum class TOpenMode { Closed, Input, Output };
    struct TCacheBlock {
        std::int64_t Start = -1;      // file position of Data[0]; -1 when unused
        std::size_t Length = 0;       // bytes read into Data
        std::unique_ptr<char[]> Data; // CacheBlockSize bytes once used
    };

    void Open(int Flags);
    void CheckOpen() const;
    void CheckInput() const;
    bool FillBuffer();
    bool NextLine(std::string_view& Line, std::string* LongLine);
    void ReadLongLine(std::string& Line);
    void CheckLineLength(std::uint64_t Length) const;
    void AddToDigest(const char* Bytes, std::size_t Count, std::int64_t At);
    void FlushOutput();
    std::size_t ReadSystem(char* Dest, std::size_t Count, std::int64_t Pos) const;
    const TCacheBlock& CacheBlock(std::int64_t Start, std::size_t Needed);

    std::string FFileName;
    std::uint8_t FAccessMode = 0;
    int FHandle = -1;                      // file descriptor, -1 when closed
    TOpenMode FMode = TOpenMode::Closed;   // what the reading/writing position is for
    std::size_t FBufferSize;               // capacity of FBuffer when allocated
    std::unique_ptr<char[]> FBuffer;       // reading buffer, or writing buffer in output mode
    std::size_t FCapacity = 0;             // allocated bytes of FBuffer
    std::int64_t FBufferStart = 0;         // file position of FBuffer[0]
    std::size_t FBufferPos = 0;            // next unread byte in FBuffer
    std::size_t FBufferEnd = 0;            // bytes filled in FBuffer (written, in output mode)
    std::size_t FNextRead = FirstReadSize; // bytes the next fill asks for
    std::size_t FMaxLineLength = SIZE_MAX; // the longest line the reading position returns
    std::size_t FBlockSize;                // bytes of a cache block
    std::array<TCacheBlock, CacheBlockCount> FBlocks;
    std::string FLineCopy;                   // a positioned line that spans cache blocks
    bool FKeepDigest = false;                // a digest is taken from each Reset on
    std::unique_ptr<TContentDigest> FDigest; // the digest of the bytes before FDigest->Length()
};
