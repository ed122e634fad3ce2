/*
 * Indexes an errors dataset's rows by line number. Build pairs each viewed row's LINENO value with
 * its stored row and sorts the pairs, so Line finds a line's findings by binary search as one
 * contiguous span. Facts reads the record, field and error-code indexes from storage columns that
 * the constructor resolved once. FindingsByLineOf builds the index on first request under the
 * shared ProgressStatus and hands it to the file to own.
 */
#include "validation/unitFindingsByLine.h"

#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitValidatedDataFile.h"

#include <algorithm>

bool IsErrorAction(TValidateAction Action) noexcept {
    return Action == vaReject || Action == vaRejectByAssociation || Action == vaCritical;
}

bool IsWarningAction(TValidateAction Action) noexcept {
    return Action == vaIdentify || Action == vaInternal || Action == vaNonCritical;
}

// Resolves each stored index field to its storage column once. A missing or calculated field gives
// -1, which IndexValue reads as no value.
TFindingsByLine::TFindingsByLine(TErrorsDataset& Errors) : FErrors(Errors) {
    TMemTable& Table = Errors.Table();
    auto Column = [&Table](const char* Name) {
        const TField* Field = Table.FindField(Name);
        return Field && !Field->IsCalculated() ? Table.StorageColumn(Field->Index()) : -1;
    };
    FRecordColumn = Column(TErrorsDataset::cstrRECORDNAMEINDEX);
    FFieldColumn = Column(TErrorsDataset::cstrFIELDNAMEINDEX);
    FCodeColumn = Column(TErrorsDataset::cstrERRORCODEINDEX);
}

std::unique_ptr<TFindingsByLine> TFindingsByLine::Build(TErrorsDataset& Errors, const TProgress& Progress) {
    std::unique_ptr<TFindingsByLine> Index(new TFindingsByLine(Errors));
    TMemTable& Table = Errors.Table();
    const TField* LineField = Table.FindField(TErrorsDataset::cstrLINENO);
    const int LineColumn = LineField ? Table.StorageColumn(LineField->Index()) : -1;
    const std::size_t Count = Table.ViewCount();
    Index->FEntries.reserve(Count);
    for (std::size_t Pos = 0; Pos < Count; ++Pos) {
        // Progress is told every 65536 rows, starting with 0% at the first row. With no rows the
        // loop never runs, so Count is never divided by when it is zero.
        if (Progress && Pos % 65536 == 0 && !Progress(static_cast<int>(Pos * 100 / Count)))
            return nullptr;
        const TRowId Row = Table.ViewRow(Pos);
        const std::int64_t LineNo = LineColumn >= 0 ? Table.RowInteger(Row, LineColumn) : 0;
        Index->FEntries.push_back({static_cast<std::int32_t>(LineNo), Row});
    }
    // Ties on line number are broken by stored row, so Line returns a line's findings in stored
    // order.
    std::sort(Index->FEntries.begin(), Index->FEntries.end(), [](const TFindingRef& A, const TFindingRef& B) {
        return A.LineNo != B.LineNo ? A.LineNo < B.LineNo : A.Row < B.Row;
    });
    if (Progress && !Progress(100))
        return nullptr;
    return Index;
}

std::span<const TFindingRef> TFindingsByLine::Line(std::int32_t LineNo) const {
    const auto Less = [](const TFindingRef& A, std::int32_t B) { return A.LineNo < B; };
    // This relies on the ordering Build made. First is the first entry at or past LineNo, and the
    // walk below stops at the first different line, so a line with no findings gives an empty
    // span.
    const auto First = std::lower_bound(FEntries.begin(), FEntries.end(), LineNo, Less);
    auto Last = First;
    while (Last != FEntries.end() && Last->LineNo == LineNo)
        ++Last;
    return {First, Last};
}

int TFindingsByLine::IndexValue(std::uint32_t Row, int Column) const {
    if (Column < 0)
        return -1;
    const Variant Value = FErrors.Table().RowValue(Row, Column);
    if (Value.IsNull() || Value.IsEmpty())
        return -1;
    const std::int64_t Result = Value.AsInt64();
    return Result < 0 ? -1 : static_cast<int>(Result);
}

TFindingFacts TFindingsByLine::Facts(std::uint32_t Row) const {
    TFindingFacts Facts;
    Facts.RecordIndex = IndexValue(Row, FRecordColumn);
    Facts.FieldIndex = IndexValue(Row, FFieldColumn);
    const int CodeRow = IndexValue(Row, FCodeColumn);
    // A code index of 0 or less, or no code column, finds no code entry, so the finding's action
    // is vaNoAction.
    const TErrorCodeInfo* Info = CodeRow > 0 ? FErrors.ErrorCodeList().Item(CodeRow) : nullptr;
    Facts.Action = Info ? Info->Action : vaNoAction;
    return Facts;
}

TFindingsByLine* FindingsByLineOf(TValidatedDataFile& File) {
    if (TFindingsByLine* Index = File.FindingsByLine())
        return Index;
    // Clears a cancel left over from an earlier operation, because the callback below reports
    // cancellation from this flag.
    ProgressStatus.Cancelled = false;
    ProgressStatus.StartProgress("Building view...");
    std::unique_ptr<TFindingsByLine> Built;
    {
        TProgressEnd End;
        Built = TFindingsByLine::Build(File.GetErrors(), [](int Percent) {
            ProgressStatus.UpdateProgress("Building view...", static_cast<float>(Percent));
            return !ProgressStatus.Cancelled;
        });
    }
    if (!Built)
        return nullptr;
    // File takes ownership, and later calls return its index at the top without rebuilding.
    File.SetFindingsByLine(std::move(Built));
    return File.FindingsByLine();
}
