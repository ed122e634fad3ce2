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
    const std::int32_t LineNo = RowLineNo(Row);
    // The actions reach as far as the record type's last line: sized to it at once rather than doubled, they
    // leave no room unused (a dataset still growing falls back to doubling).
    if (TMemTable* Table = CurrentIndexTable(); LineNo >= 0 &&
                                                static_cast<std::size_t>(LineNo) >= FActions.size() &&
                                                Table && Table->StoredRowCount() > 0) {
        const std::int32_t Last = RowLineNo(Table->StoredRow(Table->StoredRowCount() - 1));
        if (Last >= LineNo)
            FActions.resize(static_cast<std::size_t>(Last) + 1, vaNoAction);
    }
    ::SetLineAction(FActions, LineNo, Action);
    InvalidateFilterCache();
}

void TRawdatasetValdrix::SetActions(TValidateActionArray Actions) {
    FActions = std::move(Actions);
    InvalidateFilterCache();
}
