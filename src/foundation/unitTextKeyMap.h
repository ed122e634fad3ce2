// A map from key texts to 32-bit numbers kept compactly: the keys' bytes one after another, a small record
// per key and an open-addressed table of key numbers (about 20 bytes and the key's length per key, against
// about 80 for a hash map of strings), for indexes that hold one key per record of a large file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

//! Key texts mapped to numbers; keys compare byte by byte, as std::string does.
class TTextKeyMap {
public:
    //! True while no key is held.
    bool Empty() const noexcept { return FEntries.empty(); }
    //! The number of keys held.
    std::size_t Size() const noexcept { return FEntries.size(); }
    //! Makes room for Keys keys (their texts as long as the first key added), so that a map filled with about
    //! that many keys holds no spare room.
    void Reserve(std::size_t Keys);
    //! Adds Key with Value unless Key is held already (its number then stays); true when added.
    bool Insert(std::string_view Key, std::int32_t Value);
    //! The number of Key; nullptr when it is not held. Valid until the next key is added.
    const std::int32_t* Find(std::string_view Key) const noexcept;
    //! The number of Key, added as 0 when it is not held. Valid until the next key is added.
    std::int32_t& ValueOf(std::string_view Key);

private:
    struct TEntry {
        std::uint32_t Hash; // low bits of the key's hash, which also choose its slot
        std::uint32_t End;  // end of the key's bytes in FText; it starts where the previous key ends
        std::int32_t Value;
    };

    static std::uint64_t HashOf(std::string_view Key) noexcept;
    std::string_view KeyOf(std::size_t Entry) const noexcept;
    //! The slot holding Key, or the free slot where it would go.
    std::size_t SlotOf(std::string_view Key, std::uint64_t Hash) const noexcept;
    std::int32_t& Add(std::string_view Key, std::uint64_t Hash, std::size_t Slot, std::int32_t Value);
    void Grow();

    std::string FText;                 // the keys' bytes, one key after another
    std::vector<TEntry> FEntries;      // in the order the keys were added
    std::vector<std::uint32_t> FSlots; // entry number + 1 per slot, 0 when free; a power of two long
    std::size_t FReserved = 0;         // keys reserved for
};
