// Maps from key texts to small values kept compactly: the keys' bytes one after another, a small record per
// key and an open-addressed table of key numbers (about 20 bytes and the key's length per key, against about
// 80 for a hash map of strings), for indexes that hold one key per record of a large file; how keys hash and
// compare is the map's key policy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

//! Raises std::length_error: a key map cannot number more keys or key bytes.
[[noreturn]] void RaiseTooManyKeys();

//! Keys that compare byte by byte, as std::string does.
struct TExactTextKeys {
    static std::uint32_t Hash(std::string_view Key) noexcept {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(Key));
    }
    static bool Same(std::string_view Held, std::string_view Key) noexcept { return Held == Key; }
};

//! Key texts mapped to values of TValue. TKeys gives the keys' Hash and whether two keys are the Same; keys
//! that are the same must hash alike. The value of a key added without one is TValue{}.
template <class TKeys, class TValue> class TTextKeyTable {
public:
    //! True while no key is held.
    bool Empty() const noexcept { return FEntries.empty(); }
    //! The number of keys held.
    std::size_t Size() const noexcept { return FEntries.size(); }
    //! Makes room for Keys keys (their texts as long as the first key added), so that a map filled with about
    //! that many keys holds no spare room.
    void Reserve(std::size_t Keys) {
        FReserved = std::max(FReserved, Keys);
        FEntries.reserve(Keys);
        std::size_t Slots = 16;
        while (Keys * 4 > Slots * 3)
            Slots *= 2;
        if (Slots > FSlots.size()) {
            FSlots.resize(Slots / 2); // Grow doubles it and places the keys held
            Grow();
        }
    }
    //! Adds Key with Value unless Key is held already (its value then stays); true when added. Raises
    //! std::length_error when the map cannot take another key.
    bool Insert(std::string_view Key, const TValue& Value) {
        GrowForOneMore();
        const std::uint32_t Hash = TKeys::Hash(Key);
        const std::size_t Slot = SlotOf(Key, Hash);
        if (FSlots[Slot] != 0)
            return false;
        Add(Key, Hash, Slot, Value);
        return true;
    }
    //! The value of Key; nullptr when it is not held. Valid until the next key is added.
    const TValue* Find(std::string_view Key) const noexcept {
        if (FSlots.empty())
            return nullptr;
        const std::uint32_t Item = FSlots[SlotOf(Key, TKeys::Hash(Key))];
        return Item == 0 ? nullptr : &FEntries[Item - 1].Value;
    }
    //! The value of Key, added as TValue{} when it is not held. Valid until the next key is added. Raises
    //! std::length_error when the map cannot take another key.
    TValue& ValueOf(std::string_view Key) {
        GrowForOneMore();
        const std::uint32_t Hash = TKeys::Hash(Key);
        const std::size_t Slot = SlotOf(Key, Hash);
        if (const std::uint32_t Item = FSlots[Slot]; Item != 0)
            return FEntries[Item - 1].Value;
        return Add(Key, Hash, Slot, TValue{});
    }

private:
    struct TEntry {
        std::uint32_t Hash; // the key's hash, which also chooses its slot
        std::uint32_t End;  // end of the key's bytes in FText; it starts where the previous key ends
        TValue Value;
    };

    std::string_view KeyOf(std::size_t Entry) const noexcept {
        const std::size_t Start = Entry == 0 ? 0 : FEntries[Entry - 1].End;
        return std::string_view(FText).substr(Start, FEntries[Entry].End - Start);
    }
    //! The slot holding Key, or the free slot where it would go.
    std::size_t SlotOf(std::string_view Key, std::uint32_t Hash) const noexcept {
        const std::size_t Mask = FSlots.size() - 1;
        for (std::size_t Slot = Hash & Mask;; Slot = (Slot + 1) & Mask) {
            const std::uint32_t Item = FSlots[Slot];
            if (Item == 0)
                return Slot;
            if (FEntries[Item - 1].Hash == Hash && TKeys::Same(KeyOf(Item - 1), Key))
                return Slot;
        }
    }
    TValue& Add(std::string_view Key, std::uint32_t Hash, std::size_t Slot, const TValue& Value) {
        if (FText.size() + Key.size() > std::numeric_limits<std::uint32_t>::max() ||
            FEntries.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
            RaiseTooManyKeys();
        if (FEntries.empty() && FReserved > 0)
            FText.reserve(FReserved * Key.size());
        FText.append(Key);
        FEntries.push_back({Hash, static_cast<std::uint32_t>(FText.size()), Value});
        FSlots[Slot] = static_cast<std::uint32_t>(FEntries.size());
        return FEntries.back().Value;
    }
    //! Keeps at least a quarter of the slots free once another key is added.
    void GrowForOneMore() {
        if ((FEntries.size() + 1) * 4 > FSlots.size() * 3)
            Grow();
    }
    void Grow() {
        std::vector<std::uint32_t> Slots(FSlots.empty() ? 16 : FSlots.size() * 2, 0);
        FSlots.swap(Slots);
        const std::size_t Mask = FSlots.size() - 1;
        for (std::size_t Entry = 0; Entry < FEntries.size(); ++Entry) {
            // Keys are distinct: each goes to the first free slot from its home.
            std::size_t Slot = FEntries[Entry].Hash & Mask;
            while (FSlots[Slot] != 0)
                Slot = (Slot + 1) & Mask;
            FSlots[Slot] = static_cast<std::uint32_t>(Entry + 1);
        }
    }

    std::string FText;                 // the keys' bytes, one key after another
    std::vector<TEntry> FEntries;      // in the order the keys were added
    std::vector<std::uint32_t> FSlots; // entry number + 1 per slot, 0 when free; a power of two long
    std::size_t FReserved = 0;         // keys reserved for
};

//! Key texts mapped to 32-bit numbers; keys compare byte by byte, as std::string does.
using TTextKeyMap = TTextKeyTable<TExactTextKeys, std::int32_t>;
