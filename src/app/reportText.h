// The small text report the developer facilities print: the title in the page header (also the job name) and
// one line of text per detail band, numbered when asked, with margins of 10 mm.
#pragma once

#include "ui/unitReportModel.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class TRowSource;

//! A text report and the rows it reads.
class TTextReport {
public:
    //! The report of Lines (Windows-1252 bytes) under Title (none: no page header), numbered from 1 when
    //! Numbered.
    TTextReport(const QString& Title, std::vector<std::string> Lines, bool Numbered);
    ~TTextReport();
    TTextReport(const TTextReport&) = delete;
    TTextReport& operator=(const TTextReport&) = delete;

    //! The report model.
    const TReportModel& Model() const noexcept { return FModel; }

private:
    std::unique_ptr<TRowSource> FRows;
    TReportModel FModel;
};
