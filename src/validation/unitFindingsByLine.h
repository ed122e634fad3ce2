// The findings of a validated file by line: the errors rows ordered by line number, so that a line's
// findings are found without walking every finding.
#pragma once

#include "rules/unitValidateAction.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TErrorsDataset;
class TValidatedDataFile;

//! One finding of the index: its line and its stored row in the errors table.
struct TFindingRef {
    std::int32_t LineNo = 0; //!< the line the finding is about
    std::uint32_t Row = 0;   //!< the stored row of the errors table
};

//! What colouring and navigation need of one finding, read from its stored indexes.
struct TFindingFacts {
    int RecordIndex = -1;            //!< the record type's position among the raw data's datasets
    int FieldIndex = -1;             //!< the field's position in its record type; -1 for the whole record
    TValidateAction Action = vaGood; //!< the action of its error code (vaNoAction when the code has none)
};

//! The errors rows sorted by (LineNo, stored row): 8 bytes per finding, built once per validated file.
class TFindingsByLine {
public:
    //! Told the percentage done now and then; false cancels the building.
    using TProgress = std::function<bool(int Percent)>;

    //! The index over Errors (which must outlive it); null when Progress cancelled.
    static std::unique_ptr<TFindingsByLine> Build(TErrorsDataset& Errors, const TProgress& Progress = {});

    //! The findings of line LineNo in stored order (empty when it has none).
    std::span<const TFindingRef> Line(std::int32_t LineNo) const;
    //! Every finding, by line.
    const std::vector<TFindingRef>& Entries() const noexcept { return FEntries; }
    //! The record type, field and action of stored row Row.
    TFindingFacts Facts(std::uint32_t Row) const;
    //! The errors dataset indexed.
    TErrorsDataset& Errors() const noexcept { return FErrors; }

private:
    explicit TFindingsByLine(TErrorsDataset& Errors);
    int IndexValue(std::uint32_t Row, int Column) const;

    TErrorsDataset& FErrors;
    std::vector<TFindingRef> FEntries;
    int FRecordColumn = -1; // storage columns of the stored indexes
    int FFieldColumn = -1;
    int FCodeColumn = -1;
};

//! True for the actions the explorer colours as errors (Reject, RejectByAssociation, Critical).
bool IsErrorAction(TValidateAction Action) noexcept;
//! True for the actions the explorer colours as warnings (Identify, Internal, NonCritical).
bool IsWarningAction(TValidateAction Action) noexcept;

//! File's findings-by-line index, built and handed to File on the first call under the progress "Building
//! view..."; null when the user cancelled the building.
TFindingsByLine* FindingsByLineOf(TValidatedDataFile& File);
