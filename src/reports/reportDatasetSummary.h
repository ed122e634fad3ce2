// The results by record type report: the whole-file summary, then each record type's summary in two columns.
#pragma once

#include "reports/reportBase.h"

//! "Results by Record Type".
class TrptDatasetSummary : public TrptBase {
public:
    //! The report of File (not owned).
    explicit TrptDatasetSummary(TValidatedDataFile& File);
    void PrepareReport() override;
};
