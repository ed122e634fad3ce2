// The product layer's raw dataset: the record's validate action as the field Action.
#pragma once

#include "rawdata/unitRawDataset.h"
#include "rules/unitValidateAction.h"

//! A raw dataset whose records carry the action validation gave their lines (field "Action", the ordinal of
//! TValidateAction).
class TRawdatasetValdrix : public TRawDataset {
public:
    //! Takes the tables and the line actions of a record type's indexes.
    void AttachIndexes(TRawDatasetIndexes& Indexes) override;
    //! The action stored for the current record's line; vaNoAction when none was stored.
    TValidateAction GetRecordAction();
    //! Stores the action of the current record's line.
    void SetRecordAction(TValidateAction Action);
    //! The actions by line number.
    const TValidateActionArray& Actions() const noexcept { return FActions; }
    //! Replaces the actions by line number.
    void SetActions(TValidateActionArray Actions);

protected:
    void DefineFields() override;
    Variant AddedFieldValue(int FieldIndex, std::uint32_t Row) override;

private:
    TValidateActionArray FActions;
};
