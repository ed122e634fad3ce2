// A list kept sorted by binary search over comparable items (string or date-time keys) that it does not own.
#pragma once

#include <string>
#include <vector>

//! An item of an ordered list: a payload and a comparison with another item of the same class.
class TOrderedItem {
public:
    explicit TOrderedItem(int Data) : Data(Data) {}
    virtual ~TOrderedItem() = default;

    //! Negative, zero or positive as this item sorts before, with or after Other (an item of the same class).
    virtual int Compare(const TOrderedItem& Other) const = 0;

    //! The payload: a record number, a lookup result, a history position.
    int Data;
};

//! An item ordered by a string key, compared byte by byte with case.
class TOrderedStringItem : public TOrderedItem {
public:
    TOrderedStringItem(std::string Key, int Data) : TOrderedItem(Data), Key(std::move(Key)) {}
    //! Ordinal comparison of the keys.
    int Compare(const TOrderedItem& Other) const override;
    //! The key.
    std::string Key;
};

//! An item ordered by a date-time key.
class TOrderedDateTimeItem : public TOrderedItem {
public:
    TOrderedDateTimeItem(int Data, double Key) : TOrderedItem(Data), Key(Key) {}
    //! 0 for equal keys, 1 when this key is later, -1 when earlier.
    int Compare(const TOrderedItem& Other) const override;
    //! The key (days since 1899-12-30).
    double Key;
};

//! Items in ascending order; the list does not own them (the caller frees every item, inserted or not).
class TOrderedList {
public:
    //! An empty list; with IgnoreDuplicates an item equal to a listed one is not inserted.
    explicit TOrderedList(bool IgnoreDuplicates) : IgnoreDuplicates(IgnoreDuplicates) {}

    //! Binary search for Item: FoundIndex of an equal item (-1 when none) and InsertIndex (-1 for an empty
    //! list).
    void FindPosition(const TOrderedItem& Item, int& FoundIndex, int& InsertIndex) const;
    //! Inserts Item in order (not when an equal one is listed and IgnoreDuplicates); the equal item's index
    //! or -1.
    int FindOrAdd(TOrderedItem* Item, bool& Found);
    //! FindOrAdd without the Found flag.
    int Add(TOrderedItem* Item);
    //! The index of an item equal to Item, -1 when none.
    int Find(const TOrderedItem& Item) const;
    //! The item at Index; raises EListError outside 0..Count-1.
    TOrderedItem* GetItem(int Index) const;
    //! The number of items.
    int Count() const { return static_cast<int>(FItems.size()); }
    //! Takes the item at Index out of the list (it is not freed).
    void Delete(int Index);
    //! Empties the list (the items are not freed).
    void Clear() { FItems.clear(); }

    //! Set by the constructor: equal items are not inserted again.
    const bool IgnoreDuplicates;

private:
    std::vector<TOrderedItem*> FItems; // borrowed, ascending
};
