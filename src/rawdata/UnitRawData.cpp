// The raw data of a data file.
#include "rawdata/UnitRawData.h"

#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitRawDataIndexBuilder.h"

namespace {

TRawDatasetClass PlainRawDatasets() {
    // The default factory: each call makes a plain TRawDataset.
    return [] { return std::make_unique<TRawDataset>(); };
}

} // namespace

TRawDatasets::TRawDatasets() : DatasetClass(PlainRawDatasets()) {}

TRawDatasets::~TRawDatasets() {
    // Datasets are destroyed from last to first, so each child goes before the record type built
    // ahead of it.
    while (!FDatasets.empty())
        FDatasets.pop_back();
}

void TRawDatasets::BuildRecord(const TRawRecordSpec& Spec, TRawDataIndexBuilder& IndexBuilder) {
    TRawDatasetIndexes* Indexes = IndexBuilder.FindIndexes(Spec.Name);
    // A record type without lines gets no dataset, but its children are visited all the same: the pass
    // files a child's line even where its parent's line is missing, and those lines must be validated.
    if (Indexes && !Indexes->FileName.empty()) {
        std::unique_ptr<TRawDataset> Dataset = DatasetClass();
        Dataset->SetFileName(Indexes->FileName);
        // The switches, the spec and the indexes are all given before Open, so the dataset opens
        // fully set up.
        Dataset->LineIndexOnDisk = FLineIndexOnDisk;
        Dataset->IndexesOnDisk = FIndexesOnDisk;
        Dataset->SetRecordSpec(&Spec);
        Dataset->AttachIndexes(*Indexes);
        Dataset->Open();
        FDatasets.push_back(std::move(Dataset));
    }
    if (Spec.ChildSpecs)
        for (const auto& Child : Spec.ChildSpecs->Items)
            BuildRecord(*Child, IndexBuilder);
}

void TRawDatasets::Build(const TRawRecordSpecs& RecordSpecs, TRawDataIndexBuilder& IndexBuilder) {
    // The hierarchy table is taken before the datasets are built; a table held from an earlier
    // Build is released.
    FHierarchyTable = IndexBuilder.TakeHierarchyTable();
    for (const auto& Spec : RecordSpecs.Items)
        BuildRecord(*Spec, IndexBuilder);
    FLoaded = true;
}

void TRawDatasets::Add(std::unique_ptr<TRawDataset> Dataset) {
    FDatasets.push_back(std::move(Dataset));
}

TRawDataset* TRawDatasets::GetItem(int Index) const {
    // The index is checked against the count, so a bad index raises EListError instead of reading
    // outside the vector.
    if (Index < 0 || Index >= GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FDatasets[static_cast<std::size_t>(Index)].get();
}

int TRawDatasets::IndexOf(std::string_view RecordName) const {
    for (std::size_t I = 0; I < FDatasets.size(); ++I)
        if (const TRawRecordSpec* Spec = FDatasets[I]->RecordSpec();
            SameTextLatin1(Spec ? std::string_view(Spec->Name) : std::string_view(), RecordName))
            return static_cast<int>(I);
    return -1;
}

TRawDataset* TRawDatasets::FindByName(std::string_view RecordName) const {
    int I = IndexOf(RecordName);
    return I < 0 ? nullptr : FDatasets[static_cast<std::size_t>(I)].get();
}

void TRawDatasets::SetLineIndexOnDisk(bool Value) {
    // An unchanged value returns early. Otherwise the value goes to every existing dataset, and
    // BuildRecord copies it to datasets made later.
    if (Value == FLineIndexOnDisk)
        return;
    FLineIndexOnDisk = Value;
    for (auto& Dataset : FDatasets)
        Dataset->LineIndexOnDisk = Value;
}

void TRawDatasets::SetIndexesOnDisk(bool Value) {
    if (Value == FIndexesOnDisk)
        return;
    FIndexesOnDisk = Value;
    for (auto& Dataset : FDatasets)
        Dataset->IndexesOnDisk = Value;
}

void TRawDatasets::MarkIndexesComplete() {
    for (auto& Dataset : FDatasets)
        Dataset->MarkIndexComplete();
}

// The factory is kept here as well as on the list, because Build replaces the list and must give
// the new one the same factory.
TRawData::TRawData() : FDatasets(std::make_unique<TRawDatasets>()), FDatasetClass(PlainRawDatasets()) {}

TRawData::~TRawData() = default;

void TRawData::SetDatasetClass(TRawDatasetClass Class) {
    FDatasetClass = Class;
    FDatasets->DatasetClass = std::move(Class);
}

void TRawData::Build(const TRawRecordSpecs& RecordSpecs, TRawDataIndexBuilder& IndexBuilder) {
    auto Datasets = std::make_unique<TRawDatasets>();
    Datasets->DatasetClass = FDatasetClass;
    // A rebuild starts a fresh list that takes the factory and both on-disk switches of the old
    // one. The old datasets are destroyed when the list is replaced, before the new ones are
    // built.
    Datasets->SetLineIndexOnDisk(FDatasets->LineIndexOnDisk());
    Datasets->SetIndexesOnDisk(FDatasets->IndexesOnDisk());
    FDatasets = std::move(Datasets);
    FDatasets->Build(RecordSpecs, IndexBuilder);
}
