// The product layer's index builder.
#include "rawdata/unitRawDataIndexBuilderValdrix.h"

#include <algorithm>

// Negative line numbers store nothing. For LineNo 14 in a 10-element array, Needed is 15. The
// capacity becomes at least 1015, or twice the old capacity if that is larger. Elements 10 to 13
// become vaNoAction, and then element 14 is set.
void SetLineAction(TValidateActionArray& Actions, std::int32_t LineNo, TValidateAction Action) {
    if (LineNo < 0)
        return;
    const auto Needed = static_cast<std::size_t>(LineNo) + 1;
    if (Needed > Actions.size()) {
        // Geometric growth: one copy per doubling, not one per thousand lines.
        if (Needed > Actions.capacity())
            Actions.reserve(std::max(Needed + 1000, Actions.capacity() * 2));
        Actions.resize(Needed, vaNoAction);
    }
    Actions[static_cast<std::size_t>(LineNo)] = Action;
}

void TRawDatasetIndexesValdrix::TakeActions(TFileActions& Dest) {
    // Shared makes sure an array exists, so Dest never gets an empty pointer. The shrink runs only
    // when the spare room is more than a sixteenth of the size: with 1600 lines, that means a
    // capacity above 1700.
    Shared();
    // The file's lines are all read: the room kept for more goes (one copy, once per file).
    if (FActions->capacity() - FActions->size() > FActions->size() / 16)
        FActions->shrink_to_fit();
    Dest = std::move(FActions);
    FActions.reset();
}

const TValidateActionArray& TRawDatasetIndexesValdrix::Actions() const noexcept {
    // Before any action is stored, callers read an empty static array, so GetLineAction gives
    // vaNoAction for every line.
    static const TValidateActionArray None;
    return FActions ? *FActions : None;
}

TValidateActionArray& TRawDatasetIndexesValdrix::Shared() {
    if (!FActions)
        FActions = FBuilder && !FileName.empty() ? FBuilder->FileActions(FileName)
                                                 : std::make_shared<TValidateActionArray>();
    return *FActions;
}

std::unique_ptr<TRawDatasetIndexes>
TRawDataIndexBuilderValdrix::CreateDatasetIndexes(const TRawRecordSpec& RecordSpec, bool CreateLineIndex,
                                                  bool WithHierarchy) {
    // The builder passes itself, so these indexes take their actions from its per-file arrays. The
    // flag order differs between this signature and the constructor.
    return std::make_unique<TRawDatasetIndexesValdrix>(RecordSpec, WithHierarchy, CreateLineIndex, this);
}

TFileActions TRawDataIndexBuilderValdrix::FileActions(const std::string& FileName) {
    // operator[] inserts an empty pointer for a new name, and the array is made on the first
    // request. Every later call for that name returns the same array.
    TFileActions& Actions = FFileActions[FileName];
    if (!Actions)
        Actions = std::make_shared<TValidateActionArray>();
    return Actions;
}
