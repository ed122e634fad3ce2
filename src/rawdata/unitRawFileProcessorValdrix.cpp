// The product layer's identification pass.
#include "rawdata/unitRawFileProcessorValdrix.h"

#include "foundation/unitPerformanceOptions.h"
#include "rawdata/unitRawDataIndexBuilderValdrix.h"

// Only the hierarchy-label switch is taken from the performance options; the other switches keep
// the base class's initial values.
TRawAllFilesProcessorValdrix::TRawAllFilesProcessorValdrix() {
    BuildHierarchyIndex = PerformanceOptions().GetBuildHierarchyIndex();
}

std::unique_ptr<TRawData> TRawAllFilesProcessorValdrix::CreateRawData() {
    return std::make_unique<TRawDataValdrix>();
}

std::unique_ptr<TRawDataIndexBuilder> TRawAllFilesProcessorValdrix::CreateIndexBuilder() {
    return std::make_unique<TRawDataIndexBuilderValdrix>();
}

void TRawAllFilesProcessorValdrix::SetCurrentLineAction(TValidateAction Action) {
    // The cast yields null when no indexes are current or they are of another class, so the action
    // is then dropped; an identified line's number is its line number within its file.
    if (auto* Indexes = dynamic_cast<TRawDatasetIndexesValdrix*>(CurrentIndexes()))
        Indexes->SetLineAction(CurrentLineNo(), Action);
}
