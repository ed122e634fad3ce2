// The product layer's raw data.
#include "rawdata/UnitRawDataValdrix.h"

#include "common/unitUtilityValdrix.h"

// Registers a factory for TRawdatasetValdrix, so that datasets the base class builds through it
// pass the cast in GetDataset.
TRawDataValdrix::TRawDataValdrix() {
    SetDatasetClass([] { return std::make_unique<TRawdatasetValdrix>(); });
}

TRawdatasetValdrix* TRawDataValdrix::GetDataset(std::string_view RecordName,
                                                std::string_view CallerName) const {
    if (!Datasets().Loaded() || ScanUnfinished())
        UtilityFunctionsValdrix::RaiseDatasetNotLoaded(std::string(RecordName), std::string(CallerName));
    // The cast yields nullptr both when no dataset has the name and when it is of another class;
    // that nullptr is returned without raising.
    auto* Dataset = dynamic_cast<TRawdatasetValdrix*>(FindDataset(RecordName));
    // Only a dataset that was found has its index checked; a dataset still being indexed raises
    // rather than serving partial data.
    if (Dataset && !Dataset->IndexComplete())
        UtilityFunctionsValdrix::RaiseDatasetNotLoaded(std::string(RecordName), std::string(CallerName));
    return Dataset;
}
