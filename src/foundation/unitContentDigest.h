// A fast 64-bit digest of a file's bytes, taken while the bytes are read, that tells a changed file from the
// one read before (not a protection against deliberate forgery).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

//! The digest of a stream of bytes given in pieces of any size; the same bytes give the same value however
//! they are cut.
class TContentDigest {
public:
    //! Adds Count bytes.
    void Update(const char* Data, std::size_t Count);
    //! The digest of the bytes added so far.
    std::uint64_t Value() const noexcept;
    //! The number of bytes added so far.
    std::int64_t Length() const noexcept { return FLength; }

private:
    std::uint64_t FState = 0x9E3779B97F4A7C15ull; // the words mixed so far
    std::uint64_t FTail = 0;                      // the bytes of an unfinished word, low byte first
    unsigned FTailBytes = 0;                      // how many bytes FTail holds
    std::int64_t FLength = 0;                     // bytes added
};

//! The digest and length of the whole file; EInOutError when it cannot be read.
TContentDigest DigestOfFile(const std::string& FileName);
