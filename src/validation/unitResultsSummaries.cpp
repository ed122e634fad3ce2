// All summaries of a validated file.
#include "validation/unitResultsSummaries.h"

#include "rawdata/UnitRawDataValdrix.h"
#include "validation/unitErrorsDataset.h"

#include <string>
#include <vector>

// Builds the summaries of one validated file: for each dataset of the raw data, a record summary
// and a field-frequency collection, plus a whole-file aggregate and an error summary over the
// errors table. The constructor leaves empty collections and an aggregate of zero lines.
// BuildSummaries wires every summary to a new file, and the two getters run Build before returning
// their table. The aggregate reads the per-record collection, which is declared before it and so
// exists when the aggregate is constructed here.
TResultsSummaries::TResultsSummaries()
    : FSummariesByRecord(std::make_unique<TSummaryDatasetCollectionOf<TSummaryDataset>>()),
      FFrequenciesByRecord(std::make_unique<TSummaryDatasetCollectionOf<TFieldStatisticsCollection>>()),
      FAggregated(std::make_unique<TAggregatedSummaryDataset>(*FSummariesByRecord, 0)),
      FErrorSummary(std::make_unique<TSummarisedErrorDataset>()) {}

TResultsSummaries::~TResultsSummaries() = default;

void TResultsSummaries::BuildSummaries(std::int32_t LinesRead, TRawDataCollectionValdrix* Collection,
                                       TMemTable* ErrorsTable, TErrorCalcFieldsEvent CalcFields,
                                       TRawDataValdrix* RawData) {
    // The aggregate reads the per-record collection cleared below, so it is released first; both
    // objects are rebuilt after the loop.
    FErrorSummary.reset();
    FAggregated.reset();
    FRawData = RawData;
    FErrorsTable = ErrorsTable;
    FSummariesByRecord->Clear();
    FFrequenciesByRecord->Clear();
    // A null RawData gives no datasets: the collections stay empty, but the aggregate and the
    // error summary are still made.
    const int DatasetCount = RawData ? RawData->Datasets().GetCount() : 0;
    for (int I = 0; I < DatasetCount; ++I) {
        TRawDataset* Dataset = RawData->Datasets().GetItem(I);
        auto Summary = std::make_unique<TSummaryDataset>();
        Summary->Setup(Collection, ErrorsTable, I, Dataset);
        FSummariesByRecord->Add(std::move(Summary));
        auto Frequencies = std::make_unique<TFieldStatisticsCollection>();
        Frequencies->Setup(Collection, ErrorsTable, I, Dataset);
        FFrequenciesByRecord->Add(std::move(Frequencies));
    }
    FAggregated = std::make_unique<TAggregatedSummaryDataset>(*FSummariesByRecord, LinesRead);
    FErrorSummary = std::make_unique<TSummarisedErrorDataset>();
    static const std::vector<std::string> ColumnNames{"RecordName",     "FieldName",      "Action",
                                                      "ActionEnum",     "ActionPriority", "ErrorCode",
                                                      "ErrorCodeIndex", "Description"};
    FErrorSummary->SetupErrorSummary(Collection, RawData, ColumnNames, ErrorsTable, std::move(CalcFields));
}

void TResultsSummaries::BuildSummaries(std::int32_t LinesRead, TErrorsDataset& Errors) {
    // The lambda holds Errors by reference, so Errors must outlive any build of the error summary.
    BuildSummaries(
        LinesRead, &Errors.DataCollection(), &Errors.Table(),
        [&Errors](TDataset& Dataset) { Errors.CalcErrorFields(Dataset); }, Errors.RawData());
}

TResultsSummariesOwner TResultsSummaries::Create() {
    TResultsSummariesOwner Owner(nullptr, TResultsSummariesDeleter{[](TResultsSummaries* Summaries) {
                                     std::default_delete<TResultsSummaries>()(Summaries);
                                 }});
    Owner.reset(std::make_unique<TResultsSummaries>().release());
    return Owner;
}

TAggregatedSummaryDataset& TResultsSummaries::GetAggregatedSummary() {
    FAggregated->Build();
    return *FAggregated;
}

TSummarisedErrorDataset& TResultsSummaries::GetErrorSummary() {
    FErrorSummary->Build();
    return *FErrorSummary;
}
