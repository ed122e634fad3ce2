// The product layer's index builder: per record type, the action validation gives each line.
#pragma once

#include "rawdata/unitRawDataIndexBuilder.h"
#include "rules/unitValidateAction.h"

#include <map>
#include <memory>
#include <string>

//! The action stored for LineNo in Actions; vaNoAction beyond its end or for a negative number.
inline TValidateAction GetLineAction(const TValidateActionArray& Actions, std::int64_t LineNo) noexcept {
    if (LineNo < 0 || static_cast<std::uint64_t>(LineNo) >= Actions.size())
        return vaNoAction;
    return Actions[static_cast<std::size_t>(LineNo)];
}
//! Stores Action for LineNo in Actions, growing it (new elements vaNoAction) when needed; the room behind it
//! grows geometrically.
void SetLineAction(TValidateActionArray& Actions, std::int32_t LineNo, TValidateAction Action);

//! The actions of the lines of one data file by line number. The pass files every line under one record type
//! only, so the record types of a file share one array: a byte per line of the file, not per line of the
//! file and record type.
using TFileActions = std::shared_ptr<TValidateActionArray>;

class TRawDataIndexBuilderValdrix;

//! The indexes of one record type with the action of each of its lines, indexed by line number.
class TRawDatasetIndexesValdrix : public TRawDatasetIndexes {
public:
    //! Indexes whose actions live in Builder's array of their file (an array of their own without one).
    TRawDatasetIndexesValdrix(const TRawRecordSpec& RecordSpec, bool WithHierarchy, bool CreateLineIndex,
                              TRawDataIndexBuilderValdrix* Builder = nullptr)
        : TRawDatasetIndexes(RecordSpec, WithHierarchy, CreateLineIndex), FBuilder(Builder) {}

    //! Stores the action of a line.
    void SetLineAction(std::int32_t LineNo, TValidateAction Action) {
        ::SetLineAction(Shared(), LineNo, Action);
    }
    //! Hands the actions over (shared with the other record types of the file); none remain here.
    void TakeActions(TFileActions& Dest);
    //! The actions stored so far.
    const TValidateActionArray& Actions() const noexcept;

private:
    TValidateActionArray& Shared();

    TRawDataIndexBuilderValdrix* FBuilder;
    TFileActions FActions;
};

//! The index builder of the product layer: its record types' indexes keep line actions, one array per file.
class TRawDataIndexBuilderValdrix : public TRawDataIndexBuilder {
public:
    std::unique_ptr<TRawDatasetIndexes>
    CreateDatasetIndexes(const TRawRecordSpec& RecordSpec, bool CreateLineIndex, bool WithHierarchy) override;
    //! The action array of the lines of FileName, made on first use.
    TFileActions FileActions(const std::string& FileName);

private:
    std::map<std::string, TFileActions> FFileActions;
};
