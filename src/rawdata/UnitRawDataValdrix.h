// The product layer's raw data: datasets with line actions and the cache of dataset subsets.
#pragma once

#include "rawdata/UnitRawData.h"
#include "rawdata/unitRawDatasetSubsetManager.h"
#include "rawdata/unitRawDatasetValdrix.h"

//! Raw data whose datasets are TRawdatasetValdrix, with the subsets the rule utilities made.
class TRawDataValdrix : public TRawData {
public:
    TRawDataValdrix();

    //! The record type's dataset; nullptr when the record type has none. Raises the dataset-not-loaded error
    //! naming RecordName and CallerName while the datasets are not built, while the identification pass that
    //! built them is unfinished, or when the dataset's index is incomplete.
    TRawdatasetValdrix* GetDataset(std::string_view RecordName, std::string_view CallerName) const;
    //! The subsets made for this file.
    TRawDatasetSubsetList& Subsets() noexcept { return FSubsets; }

private:
    TRawDatasetSubsetList FSubsets;
};
