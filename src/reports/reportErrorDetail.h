// The error detail report: the findings of each error code, record type and field, at most 50 of each, with a
// note for every one that has more.
#pragma once

#include "reports/reportBase.h"

//! "Error Detail Report".
class TrptErrorDetail : public TrptBase {
public:
    //! The report of File (not owned).
    explicit TrptErrorDetail(TValidatedDataFile& File);
    void PrepareReport() override;

    //! The findings printed per error summary row.
    static constexpr int cintMAX_LINES_PER_CODE = 50;
    //! The note on a summary row of Count findings of Code, or "" when all of them are printed.
    static std::string NoteText(const std::string& Code, std::int64_t Count);
};
