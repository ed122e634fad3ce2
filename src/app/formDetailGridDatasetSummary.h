// The results by record type window: records, exceptions and records by action for the whole file and for
// each record type.
#pragma once

#include "app/formDetailGrid.h"

class TMemTable;
class TValidatedDataFile;

//! Counts and percentages per record type, from the summaries of a validated file.
class TfrmDetailGridDatasetSummary : public TfrmDetailGrid {
    Q_OBJECT
public:
    //! The counts of File (not owned).
    explicit TfrmDetailGridDatasetSummary(TValidatedDataFile& File, QWidget* Parent = nullptr);
    ~TfrmDetailGridDatasetSummary() override;

private:
    std::unique_ptr<TMemTable> FTable;
};
