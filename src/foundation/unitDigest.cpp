/*
 * Computes SHA-256 digests incrementally. Add gathers input into 64-byte blocks and passes each
 * full block to Block, which folds it into the eight-word FState. HexDigest pads the message,
 * pushes the last block through Add and writes FState out as hex. Sha256Hex hashes one text with a
 * single Add and HexDigest. Padding changes the state, so an object cannot be fed again once
 * HexDigest has run.
 */
#include "foundation/unitDigest.h"

#include <algorithm>
#include <cstring>

namespace {

// Per-round words: round i of Block adds cK[i] into T1, so the order of entries matters.
constexpr std::array<std::uint32_t, 64> cK = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates X right by N bits. It is called only with N from 2 to 25, so neither shift reaches 32.
constexpr std::uint32_t Rotr(std::uint32_t X, int N) {
    return (X >> N) | (X << (32 - N));
}

} // namespace

TSha256::TSha256()
    : FState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
}

// Mixes one 64-byte block into FState. The block's words are expanded into a 64-word schedule W,
// 64 rounds run on working copies A to H, and the results are added back into the state.
void TSha256::Block(const unsigned char* Data) {
    std::array<std::uint32_t, 64> W{};
    // The first 16 words are read big-endian, so bytes 00 01 02 03 become 0x00010203.
    for (int i = 0; i < 16; ++i)
        W[i] = std::uint32_t{Data[4 * i]} << 24 | std::uint32_t{Data[4 * i + 1]} << 16 |
               std::uint32_t{Data[4 * i + 2]} << 8 | std::uint32_t{Data[4 * i + 3]};
    // Each later word is derived from four earlier ones, so W must be filled in order.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t S0 = Rotr(W[i - 15], 7) ^ Rotr(W[i - 15], 18) ^ (W[i - 15] >> 3);
        const std::uint32_t S1 = Rotr(W[i - 2], 17) ^ Rotr(W[i - 2], 19) ^ (W[i - 2] >> 10);
        W[i] = W[i - 16] + S0 + W[i - 7] + S1;
    }
    std::uint32_t A = FState[0], B = FState[1], C = FState[2], D = FState[3];
    std::uint32_t E = FState[4], F = FState[5], G = FState[6], H = FState[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t S1 = Rotr(E, 6) ^ Rotr(E, 11) ^ Rotr(E, 25);
        const std::uint32_t Ch = (E & F) ^ (~E & G);
        const std::uint32_t T1 = H + S1 + Ch + cK[i] + W[i];
        const std::uint32_t S0 = Rotr(A, 2) ^ Rotr(A, 13) ^ Rotr(A, 22);
        const std::uint32_t Maj = (A & B) ^ (A & C) ^ (B & C);
        const std::uint32_t T2 = S0 + Maj;
        H = G;
        G = F;
        F = E;
        E = D + T1;
        D = C;
        C = B;
        B = A;
        A = T1 + T2;
    }
    // Adding the round results onto the previous state, rather than replacing it, chains each
    // block to all earlier ones.
    FState[0] += A;
    FState[1] += B;
    FState[2] += C;
    FState[3] += D;
    FState[4] += E;
    FState[5] += F;
    FState[6] += G;
    FState[7] += H;
}

// Between calls FBuffered stays below 64. For example, with 60 bytes buffered, adding 10 takes 4
// bytes, hashes the full buffer and keeps the remaining 6.
void TSha256::Add(std::string_view Bytes) {
    const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.data());
    std::size_t Size = Bytes.size();
    // FLength counts every byte fed, including the padding that HexDigest adds through this
    // method.
    FLength += Size;
    if (FBuffered > 0) {
        const std::size_t Take = std::min(Size, FBuffer.size() - FBuffered);
        std::memcpy(FBuffer.data() + FBuffered, Data, Take);
        FBuffered += Take;
        Data += Take;
        Size -= Take;
        if (FBuffered < FBuffer.size())
            return;
        Block(FBuffer.data());
        FBuffered = 0;
    }
    // Whole blocks are hashed straight from the input without copying.
    for (; Size >= FBuffer.size(); Data += FBuffer.size(), Size -= FBuffer.size())
        Block(Data);
    if (Size > 0) {
        std::memcpy(FBuffer.data(), Data, Size);
        FBuffered = Size;
    }
}

// The length prefix keeps ("ab","c") distinct from ("a","bc"): they feed "2:ab1:c" and "1:a2:bc".
void TSha256::AddField(std::string_view Text) {
    Add(std::to_string(Text.size()));
    Add(":");
    Add(Text);
}

std::string TSha256::HexDigest() {
    // The bit count is taken before padding, because each Add below also raises FLength.
    const std::uint64_t Bits = FLength * 8;
    const unsigned char One = 0x80;
    Add(std::string_view(reinterpret_cast<const char*>(&One), 1));
    const unsigned char Zero = 0;
    // Zero bytes are added until 56 are buffered, leaving 8 for the length. With 56 or more bytes
    // already buffered, the zeros fill and hash one block and then start a new one.
    while (FBuffered != 56)
        Add(std::string_view(reinterpret_cast<const char*>(&Zero), 1));
    unsigned char Length[8];
    for (int i = 0; i < 8; ++i)
        Length[i] = static_cast<unsigned char>(Bits >> (56 - 8 * i));
    // The length fills the buffer to 64, so Add hashes the final block and FBuffered returns to 0.
    Add(std::string_view(reinterpret_cast<const char*>(Length), 8));
    static const char* const cHex = "0123456789abcdef";
    std::string Result;
    Result.reserve(64);
    // Each state word gives 8 digits, highest nibble first, so the result is 64 characters.
    for (const std::uint32_t Word : FState)
        for (int Shift = 28; Shift >= 0; Shift -= 4)
            Result += cHex[(Word >> Shift) & 0xF];
    return Result;
}

std::string Sha256Hex(std::string_view Bytes) {
    TSha256 Digest;
    Digest.Add(Bytes);
    return Digest.HexDigest();
}
