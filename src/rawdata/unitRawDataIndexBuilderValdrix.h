// The product layer's index builder: per record type, the action validation gives each line.
#pragma once

#include "rawdata/unitRawDataIndexBuilder.h"
#include "rules/unitValidateAction.h"

//! The action stored for LineNo in Actions; vaNoAction beyond its end or for a negative number.
inline TValidateAction GetLineAction(const TValidateActionArray& Actions, std::int64_t LineNo) noexcept {
    if (LineNo < 0 || static_cast<std::uint64_t>(LineNo) >= Actions.size())
        return vaNoAction;
    return Actions[static_cast<std::size_t>(LineNo)];
}
//! Stores Action for LineNo in Actions, growing it (new elements vaNoAction) geometrically when needed.
void SetLineAction(TValidateActionArray& Actions, std::int32_t LineNo, TValidateAction Action);

//! The indexes of one record type with the action of each of its lines, indexed by line number.
class TRawDatasetIndexesValdrix : public TRawDatasetIndexes {
public:
    using TRawDatasetIndexes::TRawDatasetIndexes;

    //! Stores the action of a line.
    void SetLineAction(std::int32_t LineNo, TValidateAction Action) {
        ::SetLineAction(FActions, LineNo, Action);
    }
    //! Hands the actions over; the array here is emptied.
    void TakeActions(TValidateActionArray& Dest) {
        Dest = std::move(FActions);
        FActions.clear();
    }
    //! The actions stored so far.
    const TValidateActionArray& Actions() const noexcept { return FActions; }

private:
    TValidateActionArray FActions;
};

//! The index builder of the product layer: its record types' indexes keep line actions.
class TRawDataIndexBuilderValdrix : public TRawDataIndexBuilder {
public:
    std::unique_ptr<TRawDatasetIndexes>
    CreateDatasetIndexes(const TRawRecordSpec& RecordSpec, bool CreateLineIndex, bool WithHierarchy) override;
};
