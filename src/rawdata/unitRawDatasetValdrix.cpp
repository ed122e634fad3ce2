// The product layer's raw dataset.
#include "rawdata/unitRawDatasetValdrix.h"

#include "rawdata/unitRawDataIndexBuilderValdrix.h"

void TRawdatasetValdrix::AttachIndexes(TRawDatasetIndexes& Indexes) {
    TRawDataset::AttachIndexes(Indexes);
    if (auto* Valdrix = dynamic_cast<TRawDatasetIndexesValdrix*>(&Indexes))
        Valdrix->TakeActions(FActions);
}

void TRawdatasetValdrix::DefineFields() {
    TRawDataset::DefineFields();
    FieldDefs().Add("Action", ftSmallint);
}

Variant TRawdatasetValdrix::AddedFieldValue(int FieldIndex, std::uint32_t Row) {
    if (FieldIndex == LineNoFieldIndex() + 2)
        return Variant(static_cast<std::int32_t>(GetLineAction(FActions, RowLineNo(Row))));
    return TRawDataset::AddedFieldValue(FieldIndex, Row);
}

TValidateAction TRawdatasetValdrix::GetRecordAction() {
    std::uint32_t Row;
    if (!ReadRowId(Row))
        return vaNoAction;
    return GetLineAction(FActions, RowLineNo(Row));
}

void TRawdatasetValdrix::SetRecordAction(TValidateAction Action) {
    std::uint32_t Row;
    if (!ReadRowId(Row))
        return;
    ::SetLineAction(FActions, RowLineNo(Row), Action);
    InvalidateFilterCache();
}

void TRawdatasetValdrix::SetActions(TValidateActionArray Actions) {
    FActions = std::move(Actions);
    InvalidateFilterCache();
}
