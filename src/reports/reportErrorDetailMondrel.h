// The error detail report keyed by the collection's customised field (an episode or link identifier): the
// findings in line order up to the limit of the performance options.
#pragma once

#include "reports/reportBase.h"

//! "Error Detail Report" keyed by a customised field.
class TrptErrorDetailMondrel : public TrptBase {
public:
    //! The report of File (not owned).
    explicit TrptErrorDetailMondrel(TValidatedDataFile& File);
    void PrepareReport() override;

    //! The column the first detail column shows (set by PrepareReport).
    const std::string& SpecialField() const noexcept { return FSpecialField; }

private:
    std::string FSpecialField = "EpisodeId";
};
