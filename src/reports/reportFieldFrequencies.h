// The field frequencies report: the current counts of the fields a collection's comparative counts name,
// beside the earlier counts with the percentage difference.
#pragma once

#include "reports/reportBase.h"

//! "Field Frequencies Report".
class TrptFieldFrequencies : public TrptBase {
public:
    //! The report of File (not owned).
    explicit TrptFieldFrequencies(TValidatedDataFile& File);
    void PrepareReport() override;
};
