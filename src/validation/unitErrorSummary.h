// The error summary of a validated file: the findings counted per record type, field and error code.
#pragma once

#include "common/unitStringList.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDataset;
class TField;
class TMemTable;
class TRawDataCollectionValdrix;
class TRawDataValdrix;

//! Computes the readable error columns of the current row of a dataset that carries the errors columns.
using TErrorCalcFieldsEvent = std::function<void(TDataset& Dataset)>;

//! The findings of the errors table counted per key (by default RecordNameIndex, FieldNameIndex and
//! ErrorCodeIndex), with the readable columns computed on reading and the count in "errorcount".
class TSummarisedErrorDataset {
public:
    TSummarisedErrorDataset();
    ~TSummarisedErrorDataset();
    TSummarisedErrorDataset(const TSummarisedErrorDataset&) = delete;
    TSummarisedErrorDataset& operator=(const TSummarisedErrorDataset&) = delete;

    //! Defines the summary over ErrorsTable (not owned) from ColumnNames, columns of the errors table: a
    //! stored column becomes a key, a calculated one is computed by CalcFields and puts its index column
    //! among the keys. Nothing is counted yet.
    void SetupErrorSummary(TRawDataCollectionValdrix* Collection, TRawDataValdrix* RawData,
                           const std::vector<std::string>& ColumnNames, TMemTable* ErrorsTable,
                           TErrorCalcFieldsEvent CalcFields);
    //! Counts the findings the first time and gives the open table, index "PK" selected.
    TMemTable& Table();
    //! Counts the findings when not done yet.
    void Build();
    //! Goes to the first row (in the table's order) whose ErrorCode is Code with case; false, without
    //! moving, when none is (the table's own Locate does not search computed columns).
    bool LocateErrorCode(std::string_view Code);
    //! True once counted.
    bool Built() const noexcept { return FBuilt; }

    //! The columns copied from the errors table (the keys, then the calculated columns).
    const TStringList& CopyColumns() const noexcept { return FCopyColumns; }
    //! The key columns.
    const TStringList& KeyColumns() const noexcept { return FKeyColumns; }
    //! The key columns joined by ";".
    const std::string& KeyText() const noexcept { return FKeyText; }
    //! The collection the file was validated against.
    TRawDataCollectionValdrix* DataCollection() const noexcept { return FDataCollection; }
    //! The raw data of the file.
    TRawDataValdrix* RawData() const noexcept { return FRawData; }
    //! The errors table counted.
    TMemTable* ErrorsTable() const noexcept { return FErrorsTable; }

    //! The name of the count column.
    static constexpr const char* cstrERRORCOUNT = "errorcount";
    //! The name of the index on the keys.
    static constexpr const char* cstrPK = "PK";

private:
    void BuildErrorSummary();

    TMemTable* FErrorsTable = nullptr; // not owned
    TStringList FCopyColumns;
    TStringList FKeyColumns;
    std::string FKeyText;
    std::unique_ptr<TMemTable> FTable; // owned; in memory or on disk
    TRawDataCollectionValdrix* FDataCollection = nullptr;
    TRawDataValdrix* FRawData = nullptr;
    TErrorCalcFieldsEvent FCalcFields;
    bool FBuilt = false;
    std::vector<int> FSourceKeyColumns; // storage column of each key in the errors table
    std::vector<int> FTargetKeyColumns; // storage column of each key in the summary
    int FCountColumn = -1;              // storage column of errorcount
};
