// The product layer's index builder.
#include "rawdata/unitRawDataIndexBuilderValdrix.h"

#include <algorithm>

void SetLineAction(TValidateActionArray& Actions, std::int32_t LineNo, TValidateAction Action) {
    if (LineNo < 0)
        return;
    const auto Needed = static_cast<std::size_t>(LineNo) + 1;
    if (Needed > Actions.size()) {
        // Geometric growth: one copy per doubling, not one per thousand lines.
        std::size_t Size = std::max(Needed + 1000, Actions.size() * 2);
        Actions.resize(Size, vaNoAction);
    }
    Actions[static_cast<std::size_t>(LineNo)] = Action;
}

std::unique_ptr<TRawDatasetIndexes>
TRawDataIndexBuilderValdrix::CreateDatasetIndexes(const TRawRecordSpec& RecordSpec, bool CreateLineIndex,
                                                  bool WithHierarchy) {
    return std::make_unique<TRawDatasetIndexesValdrix>(RecordSpec, WithHierarchy, CreateLineIndex);
}
