// Item/value summaries of a validated file: per record type and for the whole file, and their collections.
#pragma once

#include "common/Exceptions.h"
#include "foundation/unitProgressStatus.h"
#include "rules/unitValidateAction.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TMemTable;
class TRawDataCollectionValdrix;
class TRawDataset;
class TRawdatasetValdrix;

//! A summary or frequency table that was asked for does not exist.
VALDRIX_DECLARE_EXCEPTION(ESummaryError, Exception);

//! What a summary of one record type knows: its collection, dataset, position and the errors table.
class TBaseSummaryDataset {
public:
    TBaseSummaryDataset() = default;
    virtual ~TBaseSummaryDataset();
    TBaseSummaryDataset(const TBaseSummaryDataset&) = delete;
    TBaseSummaryDataset& operator=(const TBaseSummaryDataset&) = delete;

    //! Fills the fields; none of the objects is owned.
    void Setup(TRawDataCollectionValdrix* DataCollection, TMemTable* ErrorsTable, int RecordIndex,
               TRawDataset* Dataset);
    //! Makes the summary available; nothing here.
    virtual void Build() {}

    //! The collection the file was validated against.
    TRawDataCollectionValdrix* DataCollection() const noexcept { return FDataCollection; }
    //! The record type's dataset.
    TRawDataset* Dataset() const noexcept { return FDataset; }
    //! The dataset's position in the raw data (the errors table's RecordNameIndex).
    int RecordIndex() const noexcept { return FRecordIndex; }
    //! The table of findings; may be null.
    TMemTable* ErrorsTable() const noexcept { return FErrorsTable; }
    //! The record type's name ('' without a dataset).
    std::string RecordName() const;

protected:
    TRawDataCollectionValdrix* FDataCollection = nullptr; // not owned
    TRawDataset* FDataset = nullptr;                      // not owned
    int FRecordIndex = -1;
    TMemTable* FErrorsTable = nullptr; // not owned
};

//! The row of a record count when every record found was checked.
inline constexpr const char* cstrRECORDS_FOUND_CHECKED = "Records Found/Checked";
//! The rows of the two counts of a validation that stopped before it checked every record found.
inline constexpr const char* cstrRECORDS_FOUND = "Records Found";
inline constexpr const char* cstrRECORDS_CHECKED = "Records Checked";

//! The item/value summary of one record type: records, findings and records per action.
class TSummaryDataset : public TBaseSummaryDataset {
public:
    TSummaryDataset();
    ~TSummaryDataset() override;

    //! Builds the table the first time.
    void Build() override;
    //! The Item/Value table (built the first time).
    TMemTable& Table();
    //! Records of the record type.
    std::int32_t Records();
    //! Records of the record type that the validation checked: all of them unless SetChecked said otherwise.
    std::int32_t Checked();
    //! The validation stopped early and checked only Count records of the record type; before the build.
    void SetChecked(std::int32_t Count) { FChecked = Count; }
    //! Rows of the errors table that belong to the record type.
    std::int32_t Exceptions();
    //! Records whose stored action is Action.
    std::int32_t GetActionCount(TValidateAction Action);

    //! Characters of the Item and Value columns.
    static constexpr int cintITEM_SIZE = 30;

private:
    void BuildSummary();

    std::unique_ptr<TMemTable> FTable; // owned; null until built
    std::int32_t FRecords = 0;
    std::optional<std::int32_t> FChecked; // set for a validation that stopped early
    std::int32_t FExceptions = 0;
    std::array<std::int32_t, cintACTION_COUNT> FActionCounts{};
};

//! A list of summaries, one per record type in dataset order; items are built when fetched.
class TSummaryDatasetCollection {
public:
    TSummaryDatasetCollection() = default;
    virtual ~TSummaryDatasetCollection();
    TSummaryDatasetCollection(const TSummaryDatasetCollection&) = delete;
    TSummaryDatasetCollection& operator=(const TSummaryDatasetCollection&) = delete;

    //! The number of items.
    int GetCount() const noexcept { return static_cast<int>(FItems.size()); }
    //! The item at Index after its Build; raises ESummaryError "%d not in TSummaryDatasetCollection".
    TBaseSummaryDataset& GetItem(int Index);
    //! The item at Index as it is, built or not (ESummaryError as GetItem).
    TBaseSummaryDataset& ItemAsItIs(int Index);
    //! The first item whose record name equals RecordName with case, after its Build; raises ESummaryError
    //! "(%s) not in TSummaryDatasetCollection".
    TBaseSummaryDataset& ByName(std::string_view RecordName);
    //! Appends an item, which the collection owns from then on.
    void Add(std::unique_ptr<TBaseSummaryDataset> Item);
    //! Frees every item.
    void Clear() noexcept { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TBaseSummaryDataset>> FItems;
};

//! A summary collection whose items are all of class T.
template <typename T> class TSummaryDatasetCollectionOf : public TSummaryDatasetCollection {
public:
    //! The item at Index after its Build (see TSummaryDatasetCollection::GetItem).
    T& GetItem(int Index) { return static_cast<T&>(TSummaryDatasetCollection::GetItem(Index)); }
    //! The item at Index as it is (see TSummaryDatasetCollection::ItemAsItIs).
    T& ItemAsItIs(int Index) { return static_cast<T&>(TSummaryDatasetCollection::ItemAsItIs(Index)); }
    //! The item of RecordName after its Build (see TSummaryDatasetCollection::ByName).
    T& ByName(std::string_view RecordName) {
        return static_cast<T&>(TSummaryDatasetCollection::ByName(RecordName));
    }
    //! Appends an item.
    void Add(std::unique_ptr<T> Item) { TSummaryDatasetCollection::Add(std::move(Item)); }
};

//! The summary of the whole file: the record types' summaries added up, with lines read and unidentified.
class TAggregatedSummaryDataset {
public:
    //! A summary over Summaries (not owned) of a file of LinesRead lines.
    TAggregatedSummaryDataset(TSummaryDatasetCollectionOf<TSummaryDataset>& Summaries,
                              std::int32_t LinesRead);
    ~TAggregatedSummaryDataset();
    TAggregatedSummaryDataset(const TAggregatedSummaryDataset&) = delete;
    TAggregatedSummaryDataset& operator=(const TAggregatedSummaryDataset&) = delete;

    //! Builds the table (and every record type's summary) the first time.
    void Build();
    //! The Item/Value table (built the first time).
    TMemTable& Table();
    //! The record types' summaries.
    TSummaryDatasetCollectionOf<TSummaryDataset>& Summaries() const noexcept { return FSummaries; }
    //! Records of every record type.
    std::int32_t Records();
    //! Records of every record type that the validation checked.
    std::int32_t Checked();
    //! Findings of every record type.
    std::int32_t Exceptions();
    //! Lines read from the data file.
    std::int32_t LinesRead() const noexcept { return FLinesRead; }
    //! Lines read less records found when positive, else 0.
    std::int32_t UnidentifiedLines();
    //! Records of the whole file whose action is Action.
    std::int32_t GetActionCount(TValidateAction Action);

private:
    void BuildTotals();

    TSummaryDatasetCollectionOf<TSummaryDataset>& FSummaries;
    std::int32_t FRecords = 0;
    std::int32_t FChecked = 0;
    std::array<std::int32_t, cintACTION_COUNT> FActionCounts{};
    std::int32_t FExceptions = 0;
    std::int32_t FLinesRead = 0;
    std::unique_ptr<TMemTable> FTable; // owned; null until built
    std::int32_t FUnidentifiedLines = 0;
};

//! The progress of a long counting loop: "Title (n%)" about once a second, with the busy cursor meanwhile.
class TSummaryProgress {
public:
    //! Starts the progress Title with the busy cursor; Total items are expected.
    TSummaryProgress(std::string Title, std::int64_t Total);
    //! Ends the progress and drops the busy cursor.
    ~TSummaryProgress();
    TSummaryProgress(const TSummaryProgress&) = delete;
    TSummaryProgress& operator=(const TSummaryProgress&) = delete;

    //! Counts one item done; reports when a report is due and the per-mille changed.
    void Step() {
        ++FDone;
        if (--FCountdown <= 0)
            Check();
    }

private:
    void Check();

    std::string FTitle;
    std::int64_t FTotal;
    std::int64_t FDone = 0;
    int FCountdown;
    std::int64_t FLastPerMille = -1;
    TProgressRegulatorOnTime FRegulator;
};
