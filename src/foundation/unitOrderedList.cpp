/*
 * Keeps items in ascending order of their Compare and finds them by binary search; each Compare
 * casts the other item to its own type, so a list must hold items of one kind.
 */
#include "foundation/unitOrderedList.h"

#include "common/Exceptions.h"

int TOrderedStringItem::Compare(const TOrderedItem& Other) const {
    int C = Key.compare(static_cast<const TOrderedStringItem&>(Other).Key);
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

int TOrderedDateTimeItem::Compare(const TOrderedItem& Other) const {
    double OtherKey = static_cast<const TOrderedDateTimeItem&>(Other).Key;
    return Key == OtherKey ? 0 : (Key > OtherKey ? 1 : -1);
}

void TOrderedList::FindPosition(const TOrderedItem& Item, int& FoundIndex, int& InsertIndex) const {
    FoundIndex = -1;
    InsertIndex = -1;
    int Low = 0;
    int High = Count() - 1;
    // Stops at the first equal item it meets, which need not be the first of several equal ones;
    // InsertIndex follows Low, e.g. keys 10, 20, 30 and 25 end with Low 2.
    while (Low <= High && FoundIndex < 0) {
        int Middle = (Low + High) / 2;
        int C = Item.Compare(*FItems[static_cast<std::size_t>(Middle)]);
        if (C == 0)
            FoundIndex = Middle;
        else if (C < 0)
            High = Middle - 1;
        else
            Low = Middle + 1;
        InsertIndex = Low;
    }
}

int TOrderedList::FindOrAdd(TOrderedItem* Item, bool& Found) {
    Found = false;
    int FoundIndex, InsertIndex;
    FindPosition(*Item, FoundIndex, InsertIndex);
    if (FoundIndex >= 0) {
        Found = true;
        // An equal item goes before the one found; with IgnoreDuplicates it is not added.
        if (!IgnoreDuplicates)
            FItems.insert(FItems.begin() + FoundIndex, Item);
    } else if (InsertIndex < 0 || InsertIndex >= Count()) {
        FItems.push_back(Item);
    } else {
        FItems.insert(FItems.begin() + InsertIndex, Item);
    }
    // A new item yields -1, not its index.
    return FoundIndex;
}

int TOrderedList::Add(TOrderedItem* Item) {
    bool Found;
    return FindOrAdd(Item, Found);
}

int TOrderedList::Find(const TOrderedItem& Item) const {
    int FoundIndex, InsertIndex;
    FindPosition(Item, FoundIndex, InsertIndex);
    return FoundIndex;
}

TOrderedItem* TOrderedList::GetItem(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<std::size_t>(Index)];
}

void TOrderedList::Delete(int Index) {
    // Raises EListError for a bad index before erasing.
    GetItem(Index);
    FItems.erase(FItems.begin() + Index);
}
