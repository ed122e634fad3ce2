/*
 * Holds method entries in order; removing an entry flags it as removed before dropping it, so a
 * notification walking an earlier snapshot skips it.
 */
#include "foundation/unitMethodList.h"

#include "common/Exceptions.h"

// Flags all entries, so snapshots that outlive the list skip them.
TMethodList::~TMethodList() {
    Clear();
}

int TMethodList::Add(std::shared_ptr<TMethodClass> Item) {
    FItems.push_back(std::move(Item));
    return Count() - 1;
}

bool TMethodList::Remove(const TMethodKey& Key) {
    for (auto It = FItems.begin(); It != FItems.end(); ++It) {
        if ((*It)->Key() == Key) {
            (*It)->FRemoved = true;
            FItems.erase(It);
            return true;
        }
    }
    return false;
}

TMethodClass& TMethodList::GetItem(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FItems[static_cast<std::size_t>(Index)];
}

void TMethodList::Clear() {
    for (const auto& Item : FItems)
        Item->FRemoved = true;
    FItems.clear();
}
