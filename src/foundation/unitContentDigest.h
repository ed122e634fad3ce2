// A fast 64-bit digest of a file's bytes, taken while the bytes are read, that tells a changed file from the
// one read before (not a protection against deliberate forgery).
#pragma once

#include <array>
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
    //! Mixes the 32 bytes at P, one word into each lane.
    void MixStripe(const unsigned char* P) noexcept;

    // Four lanes take the words of each 32-byte stripe in turn, so that the mixing of one word need not wait
    // for the word before it.
    std::array<std::uint64_t, 4> FLanes{0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                        0x27D4EB2F165667C5ull};
    std::array<unsigned char, 32> FPending{}; // the bytes of an unfinished stripe
    unsigned FPendingBytes = 0;               // how many bytes FPending holds
    std::int64_t FLength = 0;                 // bytes added
};

//! The digest and length of the whole file; EInOutError when it cannot be read.
TContentDigest DigestOfFile(const std::string& FileName);
