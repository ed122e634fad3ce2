// A small set of enumeration values kept as bits, in the manner of a Pascal set.
#pragma once

#include <cstdint>
#include <initializer_list>

template <typename E> class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values) {
        for (E v : values)
            bits_ |= Bit(v);
    }

    //! Whether the value is in the set.
    constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
    //! Adds a value.
    constexpr EnumSet& Include(E v) {
        bits_ |= Bit(v);
        return *this;
    }
    //! Removes a value.
    constexpr EnumSet& Exclude(E v) {
        bits_ &= ~Bit(v);
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    //! The set as bits, bit n for the value of order n.
    constexpr std::uint64_t Bits() const { return bits_; }
    static constexpr EnumSet FromBits(std::uint64_t bits) {
        EnumSet s;
        s.bits_ = bits;
        return s;
    }

    constexpr EnumSet operator+(EnumSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr EnumSet operator-(EnumSet o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr EnumSet operator*(EnumSet o) const { return FromBits(bits_ & o.bits_); }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr std::uint64_t Bit(E v) { return std::uint64_t{1} << static_cast<unsigned>(v); }
    std::uint64_t bits_ = 0;
};
