// The validation summary report: the acceptance verdict and message, the record counts, the messages of the
// run and the error codes grouped by action.
#pragma once

#include "reports/reportBase.h"

//! "Validation Summary Report".
class TrptValidationSummary : public TrptBase {
public:
    //! The report of File (not owned).
    explicit TrptValidationSummary(TValidatedDataFile& File);
    void PrepareReport() override;

    //! The number of value columns the counts can have.
    static constexpr int cintMAX_VALUE_COLUMNS = 5;

private:
    int BuildCountsTable(const std::string& Option);
};
