// The cache of dataset subsets.
#include "rawdata/unitRawDatasetSubsetManager.h"

#include "metadata/unitRawDataSpecs.h"

// A subset holds a dataset or a view, never both through its constructors. The dataset is asked
// first, and with neither this returns nullptr, which the two name methods below turn into an
// empty name.
const TRawRecordSpec* TRawDatasetSubset::RecordSpec() const noexcept {
    if (FDataset)
        return FDataset->RecordSpec();
    return FView ? FView->RecordSpec() : nullptr;
}

// A dataset is asked through its own GetRecordName. Only a view goes through its record type's
// Name.
std::string TRawDatasetSubset::GetRecordName() const {
    if (FDataset)
        return FDataset->GetRecordName();
    const TRawRecordSpec* Spec = RecordSpec();
    return Spec ? Spec->Name : std::string();
}

// Compares through RecordSpec rather than GetRecordName, so no string is built. For a dataset it
// therefore tests its record type's Name, not what the dataset's GetRecordName returns. With no
// record type only an empty Name matches.
bool TRawDatasetSubset::RecordNameIs(std::string_view Name) const noexcept {
    const TRawRecordSpec* Spec = RecordSpec();
    return (Spec ? std::string_view(Spec->Name) : std::string_view()) == Name;
}

// Items are held by unique_ptr, so the returned reference stays valid when later Adds grow the
// vector; Clear ends it.
TRawDatasetSubset& TRawDatasetSubsetList::Add(std::unique_ptr<TRawDataset> Dataset, std::string KeyText) {
    FItems.push_back(std::make_unique<TRawDatasetSubset>(std::move(Dataset), std::move(KeyText)));
    return *FItems.back();
}

TRawDatasetSubset& TRawDatasetSubsetList::Add(std::unique_ptr<TRawDatasetView> View, std::string KeyText) {
    FItems.push_back(std::make_unique<TRawDatasetSubset>(std::move(View), std::move(KeyText)));
    return *FItems.back();
}

// Index is an int to match Count; negative and too-large values raise the same error.
TRawDatasetSubset& TRawDatasetSubsetList::GetItem(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FItems[static_cast<std::size_t>(Index)];
}

// A linear scan that tests the cheap key text first. Add does not refuse duplicates, so the
// earliest matching item wins.
int TRawDatasetSubsetList::IndexOf(std::string_view RecordName, std::string_view KeyText) const {
    for (std::size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I]->KeyText() == KeyText && FItems[I]->RecordNameIs(RecordName))
            return static_cast<int>(I);
    return -1;
}
