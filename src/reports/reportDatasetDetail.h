// The dataset detail report: the whole-file summary, then every finding of the file in line order.
#pragma once

#include "reports/reportBase.h"

//! "Dataset Detail Report".
class TrptDatasetDetail : public TrptBase {
public:
    //! The report of File (not owned).
    explicit TrptDatasetDetail(TValidatedDataFile& File);
    void PrepareReport() override;
};
