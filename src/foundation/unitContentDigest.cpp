/*
 * Computes a 64-bit digest of a byte stream fed in pieces of any size, so that equal bytes always
 * give equal values however they are cut. Update splits input into 32-byte stripes, each spread
 * over four independent lanes. Bytes that do not fill a stripe wait in FPending until the next
 * call completes it. Value folds the lanes, the waiting bytes and the total length into one number
 * without changing the state. DigestOfFile feeds a whole file through Update in large reads.
 */
#include "foundation/unitContentDigest.h"

#include "common/Exceptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr std::uint64_t cK1 = 0x87C37B91114253D5ull;
constexpr std::uint64_t cK2 = 0x4CF5AD432745937Full;

// Only valid for N from 1 to 63; the callers use 27, 31 and 33.
std::uint64_t RotateLeft(std::uint64_t X, int N) noexcept {
    return (X << N) | (X >> (64 - N));
}

// Alternates xor-shifts, which carry high bits downward, with multiplications, which carry low
// bits upward, so that each input bit reaches every output bit.
std::uint64_t Finish(std::uint64_t X) noexcept {
    X ^= X >> 33;
    X *= 0xFF51AFD7ED558CCDull;
    X ^= X >> 33;
    X *= 0xC4CEB9FE1A85EC53ull;
    X ^= X >> 33;
    return X;
}

//! State with Word mixed in.
inline std::uint64_t Mix(std::uint64_t State, std::uint64_t Word) noexcept {
    State ^= RotateLeft(Word * cK1, 31) * cK2;
    return RotateLeft(State, 27) * 5 + 0x52DCE729;
}

//! The eight bytes at P as one word, the first byte lowest.
inline std::uint64_t LoadWord(const unsigned char* P) noexcept {
    std::uint64_t Word = 0;
    // Either branch reads the bytes as little-endian, so the same file gives the same digest on
    // hosts of either byte order.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&Word, P, sizeof Word);
    } else {
        for (int I = 0; I < 8; ++I)
            Word |= static_cast<std::uint64_t>(P[I]) << (8 * I);
    }
    return Word;
}

} // namespace

// Lane L takes bytes 8L to 8L+7 of the stripe, which is the same split the inline loop in Update
// uses.
void TContentDigest::MixStripe(const unsigned char* P) noexcept {
    for (std::size_t Lane = 0; Lane < FLanes.size(); ++Lane)
        FLanes[Lane] = Mix(FLanes[Lane], LoadWord(P + 8 * Lane));
}

void TContentDigest::Update(const char* Data, std::size_t Count) {
    // The length is counted before the early return, so a zero-length call changes nothing.
    FLength += static_cast<std::int64_t>(Count);
    const auto* P = reinterpret_cast<const unsigned char*>(Data);
    const unsigned char* End = P + Count;
    if (Count == 0)
        return;
    // A partly filled stripe is completed first. Example: 20 bytes waiting and 50 arriving: 12
    // complete and mix the stripe, 32 of the remaining 38 form one more stripe, and 6 wait.
    if (FPendingBytes > 0) {
        const std::size_t Taken = std::min<std::size_t>(FPending.size() - FPendingBytes, Count);
        std::memcpy(FPending.data() + FPendingBytes, P, Taken);
        FPendingBytes += static_cast<unsigned>(Taken);
        P += Taken;
        // Still not 32 bytes: everything was buffered and the lanes stay unchanged.
        if (FPendingBytes < FPending.size())
            return;
        MixStripe(FPending.data());
        FPendingBytes = 0;
    }
    // The lanes stay in registers across the stripes.
    std::uint64_t A = FLanes[0], B = FLanes[1], C = FLanes[2], D = FLanes[3];
    // The bulk loop is only reached with FPending empty, so whole stripes are read straight from
    // Data without copying.
    for (; static_cast<std::size_t>(End - P) >= FPending.size(); P += FPending.size()) {
        A = Mix(A, LoadWord(P));
        B = Mix(B, LoadWord(P + 8));
        C = Mix(C, LoadWord(P + 16));
        D = Mix(D, LoadWord(P + 24));
    }
    FLanes = {A, B, C, D};
    FPendingBytes = static_cast<unsigned>(End - P);
    if (FPendingBytes > 0)
        std::memcpy(FPending.data(), P, FPendingBytes);
}

// Const, so more bytes can still be added after reading a value. Example: 45 bytes leave one
// stripe in the lanes and 13 waiting: one full word is mixed in, then a 5-byte tail.
std::uint64_t TContentDigest::Value() const noexcept {
    // The lanes in order, then the words of the unfinished stripe, then its last bytes.
    std::uint64_t State = FLanes[0];
    for (std::size_t Lane = 1; Lane < FLanes.size(); ++Lane)
        State = Mix(State, FLanes[Lane]);
    unsigned At = 0;
    // At never passes FPendingBytes, so the unsigned difference cannot wrap.
    for (; FPendingBytes - At >= 8; At += 8)
        State = Mix(State, LoadWord(FPending.data() + At));
    if (At < FPendingBytes) {
        std::uint64_t Tail = 0;
        for (unsigned I = At; I < FPendingBytes; ++I)
            Tail |= static_cast<std::uint64_t>(FPending[I]) << (8 * (I - At));
        State ^= RotateLeft(Tail * cK2, 33) * cK1;
    }
    // Mixing in the length separates inputs that differ only by trailing zero bytes, whose tail
    // word alone would be the same.
    return Finish(State ^ static_cast<std::uint64_t>(FLength));
}

TContentDigest DigestOfFile(const std::string& FileName) {
    // O_CLOEXEC keeps the descriptor from leaking into programs started meanwhile, such as the
    // compiler.
    const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Handle < 0)
        throw EInOutError("Cannot read \"" + FileName + "\": " + std::strerror(errno));
    TContentDigest Digest;
    // Reads 1 MiB at a time from a heap buffer, which keeps large files off the stack and the
    // number of reads low.
    constexpr std::size_t Size = std::size_t(1) << 20;
    const auto Buffer = std::make_unique<char[]>(Size);
    for (;;) {
        const ssize_t Got = ::read(Handle, Buffer.get(), Size);
        if (Got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            // errno is saved before close, which could overwrite it.
            const int Error = errno;
            ::close(Handle);
            throw EInOutError("Cannot read \"" + FileName + "\": " + std::strerror(Error));
        }
        if (Got == 0)
            break;
        Digest.Update(Buffer.get(), static_cast<std::size_t>(Got));
    }
    ::close(Handle);
    return Digest;
}
