// The compact map of key texts to numbers.
#include "foundation/unitTextKeyMap.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

std::uint64_t TTextKeyMap::HashOf(std::string_view Key) noexcept {
    return std::hash<std::string_view>{}(Key);
}

std::string_view TTextKeyMap::KeyOf(std::size_t Entry) const noexcept {
    const std::size_t Start = Entry == 0 ? 0 : FEntries[Entry - 1].End;
    return std::string_view(FText).substr(Start, FEntries[Entry].End - Start);
}

std::size_t TTextKeyMap::SlotOf(std::string_view Key, std::uint64_t Hash) const noexcept {
    const std::size_t Mask = FSlots.size() - 1;
    const auto Low = static_cast<std::uint32_t>(Hash);
    for (std::size_t Slot = Low & Mask;; Slot = (Slot + 1) & Mask) {
        const std::uint32_t Item = FSlots[Slot];
        if (Item == 0)
            return Slot;
        if (FEntries[Item - 1].Hash == Low && KeyOf(Item - 1) == Key)
            return Slot;
    }
}

const std::int32_t* TTextKeyMap::Find(std::string_view Key) const noexcept {
    if (FSlots.empty())
        return nullptr;
    const std::uint32_t Item = FSlots[SlotOf(Key, HashOf(Key))];
    return Item == 0 ? nullptr : &FEntries[Item - 1].Value;
}

void TTextKeyMap::Reserve(std::size_t Keys) {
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

bool TTextKeyMap::Insert(std::string_view Key, std::int32_t Value) {
    if ((FEntries.size() + 1) * 4 > FSlots.size() * 3)
        Grow();
    const std::uint64_t Hash = HashOf(Key);
    const std::size_t Slot = SlotOf(Key, Hash);
    if (FSlots[Slot] != 0)
        return false;
    Add(Key, Hash, Slot, Value);
    return true;
}

std::int32_t& TTextKeyMap::ValueOf(std::string_view Key) {
    if ((FEntries.size() + 1) * 4 > FSlots.size() * 3)
        Grow();
    const std::uint64_t Hash = HashOf(Key);
    const std::size_t Slot = SlotOf(Key, Hash);
    if (const std::uint32_t Item = FSlots[Slot]; Item != 0)
        return FEntries[Item - 1].Value;
    return Add(Key, Hash, Slot, 0);
}

std::int32_t& TTextKeyMap::Add(std::string_view Key, std::uint64_t Hash, std::size_t Slot,
                               std::int32_t Value) {
    if (FText.size() + Key.size() > std::numeric_limits<std::uint32_t>::max() ||
        FEntries.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("Too many keys in a key index");
    if (FEntries.empty() && FReserved > 0)
        FText.reserve(FReserved * Key.size());
    FText.append(Key);
    FEntries.push_back({static_cast<std::uint32_t>(Hash), static_cast<std::uint32_t>(FText.size()), Value});
    FSlots[Slot] = static_cast<std::uint32_t>(FEntries.size());
    return FEntries.back().Value;
}

void TTextKeyMap::Grow() {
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
