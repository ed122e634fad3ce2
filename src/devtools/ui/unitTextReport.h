// The plain text report of the developer facilities: lines of text under a title, drawn through the report
// layer (the message log and the rule editors print with it).
#pragma once

#include "reportlayer/unitReportModel.h"
#include "reportlayer/unitRowSource.h"

#include <QString>
#include <QStringList>

#include <memory>

class QPagedPaintDevice;

//! A text report: its lines as rows and the report model over them.
class TTextReport {
public:
    //! A report of Lines: a page header with Title on every page (none when Title is empty), one detail band
    //! per line (numbered from 1 when Numbered), margins of 10 mm; the document name (the print job) is
    //! Title.
    TTextReport(const QString& Title, const QStringList& Lines, bool Numbered);
    ~TTextReport();
    TTextReport(const TTextReport&) = delete;
    TTextReport& operator=(const TTextReport&) = delete;

    //! The report model.
    const TReportModel& Model() const noexcept { return FModel; }
    //! Lays the report out and draws every page on Device; raises when the device cannot be painted on.
    void Draw(QPagedPaintDevice& Device) const;

private:
    QStringList FLines;
    std::unique_ptr<TRowSource> FRows;
    TReportModel FModel;
};
