// The product layer's raw dataset.
#include "rawdata/unitRawDatasetValdrix.h"

#include "rawdata/unitRawDataIndexBuilderValdrix.h"

#include <memory>

// The base takes the tables first. Only a product-layer index set hands its line actions over; any
// other index set leaves FActions as it was.
void TRawdatasetValdrix::AttachIndexes(TRawDatasetIndexes& Indexes) {
    TRawDataset::AttachIndexes(Indexes);
    if (auto* Valdrix = dynamic_cast<TRawDatasetIndexesValdrix*>(&Indexes))
        Valdrix->TakeActions(FActions);
}

// Action is appended after the base's fields; AddedFieldValue recognises it at two past LineNo.
void TRawdatasetValdrix::DefineFields() {
    TRawDataset::DefineFields();
    FieldDefs().Add("Action", ftSmallint);
}

// Actions are stored by line number, not by row, because one array covers the lines of every
// record type of the file.
Variant TRawdatasetValdrix::AddedFieldValue(int FieldIndex, std::uint32_t Row) {
    if (FieldIndex == LineNoFieldIndex() + 2)
        return Variant(static_cast<std::int32_t>(GetLineAction(Actions(), RowLineNo(Row))));
    return TRawDataset::AddedFieldValue(FieldIndex, Row);
}

// Without a current row there is no line to look up.
TValidateAction TRawdatasetValdrix::GetRecordAction() {
    std::uint32_t Row;
    if (!ReadRowId(Row))
        return vaNoAction;
    return GetLineAction(Actions(), RowLineNo(Row));
}

void TRawdatasetValdrix::SetRecordAction(TValidateAction Action) {
    std::uint32_t Row;
    if (!ReadRowId(Row))
        return;
    const std::int32_t LineNo = RowLineNo(Row);
    TValidateActionArray& Lines = *FActions;
    // The actions reach as far as the record type's last line: sized to it at once rather than doubled, they
    // leave no room unused (a dataset still growing falls back to doubling).
    if (TMemTable* Table = CurrentIndexTable(); LineNo >= 0 &&
                                                static_cast<std::size_t>(LineNo) >= Lines.size() && Table &&
                                                Table->StoredRowCount() > 0) {
        const std::int32_t Last = RowLineNo(Table->StoredRow(Table->StoredRowCount() - 1));
        if (Last >= LineNo) {
            Lines.reserve(static_cast<std::size_t>(Last) + 1);
            Lines.resize(static_cast<std::size_t>(Last) + 1, vaNoAction);
        }
    }
    ::SetLineAction(Lines, LineNo, Action);
    // Filter results may depend on the Action field, so cached results are dropped after every
    // change.
    InvalidateFilterCache();
}

void TRawdatasetValdrix::SetActions(TValidateActionArray Actions) {
    // A new array replaces the pointer instead of writing into the shared one, so datasets of
    // other record types that share the old array do not see these actions.
    FActions = std::make_shared<TValidateActionArray>(std::move(Actions));
    InvalidateFilterCache();
}
