// The error summary report: the error summary's rows grouped by record type, highest count first.
#pragma once

#include "reports/reportBase.h"

//! "Error Summary Report".
class TrptErrorSummary : public TrptBase {
public:
    //! The report of File (not owned).
    explicit TrptErrorSummary(TValidatedDataFile& File);
    void PrepareReport() override;
};
