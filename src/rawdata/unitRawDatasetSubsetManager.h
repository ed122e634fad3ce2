// The cache of dataset subsets: the records of one key, as datasets or views, kept by record type and key
// text.
#pragma once

#include "rawdata/unitRawDataset.h"
#include "rawdata/unitRawDatasetView.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

//! One cached subset: the key text it was made for and its dataset or its view (owned).
class TRawDatasetSubset {
public:
    //! A subset of Dataset (taken over) for KeyText.
    TRawDatasetSubset(std::unique_ptr<TRawDataset> Dataset, std::string KeyText)
        : FKeyText(std::move(KeyText)), FDataset(std::move(Dataset)) {}
    //! A subset read through View (taken over) for KeyText.
    TRawDatasetSubset(std::unique_ptr<TRawDatasetView> View, std::string KeyText)
        : FKeyText(std::move(KeyText)), FView(std::move(View)) {}
    //! The key text.
    const std::string& KeyText() const noexcept { return FKeyText; }
    //! The dataset; nullptr for a view.
    TRawDataset* Dataset() const noexcept { return FDataset.get(); }
    //! The view; nullptr for a dataset.
    TRawDatasetView* View() const noexcept { return FView.get(); }
    //! The record name of the dataset or view; '' without either or a record type.
    std::string GetRecordName() const;
    //! True when the record name is exactly Name ('' without a dataset, a view or a record type).
    bool RecordNameIs(std::string_view Name) const noexcept;

private:
    const TRawRecordSpec* RecordSpec() const noexcept;

    std::string FKeyText;
    std::unique_ptr<TRawDataset> FDataset;
    std::unique_ptr<TRawDatasetView> FView;
};

//! The subsets made for the current validated file.
class TRawDatasetSubsetList {
public:
    //! Adds a subset; the list owns the dataset from then on. Returns the new item.
    TRawDatasetSubset& Add(std::unique_ptr<TRawDataset> Dataset, std::string KeyText);
    //! Adds a subset read through a view; the list owns the view from then on. Returns the new item.
    TRawDatasetSubset& Add(std::unique_ptr<TRawDatasetView> View, std::string KeyText);
    //! The number of items.
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    //! The item at Index; raises EListError out of range.
    TRawDatasetSubset& GetItem(int Index) const;
    //! The position of the first item whose record name and key text equal the arguments exactly (with
    //! case); -1 when none.
    int IndexOf(std::string_view RecordName, std::string_view KeyText) const;
    //! Frees every subset.
    void Clear() noexcept { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TRawDatasetSubset>> FItems;
};
