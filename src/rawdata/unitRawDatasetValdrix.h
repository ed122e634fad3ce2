// The product layer's raw dataset: the record's validate action as the field Action.
#pragma once

#include "rawdata/unitRawDataIndexBuilderValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "rules/unitValidateAction.h"

#include <memory>

//! A raw dataset whose records carry the action validation gave their lines (field "Action", the ordinal of
//! TValidateAction).
class TRawdatasetValdrix : public TRawDataset {
public:
    //! Takes the tables and the line actions of a record type's indexes (the actions shared with the other
    //! record types of its file).
    void AttachIndexes(TRawDatasetIndexes& Indexes) override;
    //! The action stored for the current record's line; vaNoAction when none was stored.
    TValidateAction GetRecordAction();
    //! Stores the action of the current record's line.
    void SetRecordAction(TValidateAction Action);
    //! The actions by line number (lines of other record types of the file may be among them).
    const TValidateActionArray& Actions() const noexcept { return *FActions; }
    //! Replaces the actions by line number; this dataset keeps them apart from the other record types.
    void SetActions(TValidateActionArray Actions);

protected:
    void DefineFields() override;
    Variant AddedFieldValue(int FieldIndex, std::uint32_t Row) override;

private:
    TFileActions FActions = std::make_shared<TValidateActionArray>();
};
