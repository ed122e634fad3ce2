// SHA-256 digests of texts, written as lower-case hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

//! A SHA-256 digest built from pieces of text fed in order.
class TSha256 {
public:
    TSha256();
    //! Feeds Bytes after everything fed so far.
    void Add(std::string_view Bytes);
    //! Feeds Text's length, then Text: fields fed this way cannot run into each other.
    void AddField(std::string_view Text);
    //! The digest of everything fed, as 64 lower-case hexadecimal digits; nothing can be fed after it.
    std::string HexDigest();

private:
    void Block(const unsigned char* Data);

    std::array<std::uint32_t, 8> FState;
    std::array<unsigned char, 64> FBuffer{};
    std::size_t FBuffered = 0;
    std::uint64_t FLength = 0; // bytes fed
};

//! The SHA-256 digest of Bytes in lower-case hexadecimal.
std::string Sha256Hex(std::string_view Bytes);
