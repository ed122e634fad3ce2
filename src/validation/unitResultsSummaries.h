// All summaries of a validated file: by record type, for the whole file, the error summary and the
// frequencies.
#pragma once

#include "validation/unitErrorSummary.h"
#include "validation/unitFieldFrequencies.h"
#include "validation/unitSummaryDatasets.h"
#include "validation/unitValidatedDataFile.h"

#include <cstdint>
#include <memory>

class TErrorsDataset;
class TMemTable;
class TRawDataCollectionValdrix;
class TRawDataValdrix;

//! The summaries of one validated file; each table is built the first time it is opened.
class TResultsSummaries {
public:
    //! No summaries: empty collections and a whole-file summary of no lines.
    TResultsSummaries();
    ~TResultsSummaries();
    TResultsSummaries(const TResultsSummaries&) = delete;
    TResultsSummaries& operator=(const TResultsSummaries&) = delete;

    //! Wires the summaries of a file of LinesRead lines validated against Collection: one summary and one
    //! frequency collection per dataset of RawData in dataset order, the whole-file summary and the error
    //! summary over ErrorsTable (CalcFields computes its readable columns). None of the objects is owned;
    //! nothing is counted yet.
    void BuildSummaries(std::int32_t LinesRead, TRawDataCollectionValdrix* Collection, TMemTable* ErrorsTable,
                        TErrorCalcFieldsEvent CalcFields, TRawDataValdrix* RawData);
    //! BuildSummaries over Errors: its collection, table, readable columns and raw data.
    void BuildSummaries(std::int32_t LinesRead, TErrorsDataset& Errors);
    //! A new summaries object held the way a validated file holds it.
    static TResultsSummariesOwner Create();
    //! The whole-file summary, built the first time (with every record type's summary).
    TAggregatedSummaryDataset& GetAggregatedSummary();
    //! The error summary, built the first time.
    TSummarisedErrorDataset& GetErrorSummary();
    //! The summaries by record type, in dataset order.
    TSummaryDatasetCollectionOf<TSummaryDataset>& SummariesByRecord() noexcept { return *FSummariesByRecord; }
    //! The frequency tables by record type, in dataset order.
    TSummaryDatasetCollectionOf<TFieldStatisticsCollection>& FrequenciesByRecord() noexcept {
        return *FFrequenciesByRecord;
    }
    //! The raw data summarised; null before BuildSummaries.
    TRawDataValdrix* RawData() const noexcept { return FRawData; }
    //! The errors table summarised; null before BuildSummaries.
    TMemTable* ErrorsTable() const noexcept { return FErrorsTable; }

private:
    TRawDataValdrix* FRawData = nullptr; // not owned
    TMemTable* FErrorsTable = nullptr;   // not owned
    std::unique_ptr<TSummaryDatasetCollectionOf<TSummaryDataset>> FSummariesByRecord;
    std::unique_ptr<TSummaryDatasetCollectionOf<TFieldStatisticsCollection>> FFrequenciesByRecord;
    std::unique_ptr<TAggregatedSummaryDataset> FAggregated; // reads FSummariesByRecord, so it is freed first
    std::unique_ptr<TSummarisedErrorDataset> FErrorSummary;
};
