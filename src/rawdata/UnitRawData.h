// The raw data of a data file: one raw dataset per record type that has lines, in record-tree order.
#pragma once

#include "rawdata/unitRawDataset.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMemTable;
class TRawRecordSpec;
class TRawRecordSpecs;
class TRawDataIndexBuilder;

//! Makes the datasets of a raw data object (the class of its datasets).
using TRawDatasetClass = std::function<std::unique_ptr<TRawDataset>()>;

//! The datasets of a file's record types, owned, in record-tree order (each record type before its children).
class TRawDatasets {
public:
    TRawDatasets();
    ~TRawDatasets();
    TRawDatasets(const TRawDatasets&) = delete;
    TRawDatasets& operator=(const TRawDatasets&) = delete;

    //! Builds one open dataset per record type that has lines (children of a record type without lines
    //! included), taking the tables of the index builder; then Loaded.
    void Build(const TRawRecordSpecs& RecordSpecs, TRawDataIndexBuilder& IndexBuilder);
    //! Appends a dataset.
    void Add(std::unique_ptr<TRawDataset> Dataset);
    //! The number of datasets.
    int GetCount() const noexcept { return static_cast<int>(FDatasets.size()); }
    //! The dataset at Index; raises EListError out of range.
    TRawDataset* GetItem(int Index) const;
    //! The position of the first dataset whose record name equals RecordName ignoring case; -1 when none.
    int IndexOf(std::string_view RecordName) const;
    //! The dataset of RecordName (ignoring case); nullptr when none.
    TRawDataset* FindByName(std::string_view RecordName) const;
    //! Stores the switch and passes it to every dataset built.
    void SetLineIndexOnDisk(bool Value);
    //! Stores the switch and passes it to every dataset built.
    void SetIndexesOnDisk(bool Value);
    //! Marks every dataset's index complete.
    void MarkIndexesComplete();
    //! True once the datasets are built.
    bool Loaded() const noexcept { return FLoaded; }
    //! The table of hierarchy labels taken from the index builder; nullptr when none.
    TMemTable* HierarchyTable() const noexcept { return FHierarchyTable.get(); }
    //! The line-index switch.
    bool LineIndexOnDisk() const noexcept { return FLineIndexOnDisk; }
    //! The index-table switch.
    bool IndexesOnDisk() const noexcept { return FIndexesOnDisk; }

    //! Makes the datasets built; plain raw datasets after creation.
    TRawDatasetClass DatasetClass;

private:
    void BuildRecord(const TRawRecordSpec& Spec, TRawDataIndexBuilder& IndexBuilder);

    std::vector<std::unique_ptr<TRawDataset>> FDatasets;
    std::unique_ptr<TMemTable> FHierarchyTable;
    bool FLoaded = false;
    bool FLineIndexOnDisk = false;
    bool FIndexesOnDisk = false;
};

//! The raw data of a file: its record types' datasets.
class TRawData {
public:
    TRawData();
    virtual ~TRawData();
    TRawData(const TRawData&) = delete;
    TRawData& operator=(const TRawData&) = delete;

    //! Sets the class of the datasets, also on the dataset list.
    void SetDatasetClass(TRawDatasetClass Class);
    //! Passes the line-index switch to the datasets.
    void SetLineIndexesOnDisk(bool Value) { FDatasets->SetLineIndexOnDisk(Value); }
    //! Passes the index-table switch to the datasets.
    void SetIndexesOnDisk(bool Value) { FDatasets->SetIndexesOnDisk(Value); }
    //! Replaces the datasets by new ones built from the index builder.
    void Build(const TRawRecordSpecs& RecordSpecs, TRawDataIndexBuilder& IndexBuilder);
    //! The dataset of RecordName (ignoring case); nullptr when none.
    TRawDataset* FindDataset(std::string_view RecordName) const { return FDatasets->FindByName(RecordName); }
    //! Marks every dataset's index complete (a validation that was cancelled or stopped early).
    void MarkIndexesComplete() { FDatasets->MarkIndexesComplete(); }
    //! The datasets.
    TRawDatasets& Datasets() const noexcept { return *FDatasets; }
    //! The table of hierarchy labels; nullptr when none.
    TMemTable* HierarchyTable() const noexcept { return FDatasets->HierarchyTable(); }
    //! True while the raw data was built from an identification pass that has not finished (the validator
    //! drives the pass line by line); its datasets are not whole yet.
    bool ScanUnfinished() const noexcept { return FScanUnfinished; }
    //! Sets ScanUnfinished.
    void SetScanUnfinished(bool Value) noexcept { FScanUnfinished = Value; }

private:
    std::unique_ptr<TRawDatasets> FDatasets;
    TRawDatasetClass FDatasetClass;
    bool FScanUnfinished = false;
};
