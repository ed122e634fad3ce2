// The grid printer: a grid window's view (visible columns, order, filter and groups) or its chart as a report
// of the report layer, under the grid windows' own page header.
#pragma once

#include "reportlayer/unitReportModel.h"

#include <QModelIndex>
#include <QString>

#include <memory>
#include <vector>

class QChart;
class TGridControl;
class TRowSource;

//! The pages a grid window prints: its view as single-line rows, or its chart on one page.
class TGridPrinter {
public:
    ~TGridPrinter();
    TGridPrinter(const TGridPrinter&) = delete;
    TGridPrinter& operator=(const TGridPrinter&) = delete;

    //! The print of Grid's view as it stands (borrowed; it must not change while the print lives): the
    //! visible columns in view order at their widths, group rows as group lines with every group expanded,
    //! the rows in view order. Columns that do not fit the page's width continue on further pages, down then
    //! across.
    static std::unique_ptr<TGridPrinter> ForGrid(const TGridControl& Grid, const QString& PrintTitle);
    //! A one-page print of Chart (borrowed; drawn from its scene) below the page header.
    static std::unique_ptr<TGridPrinter> ForChart(QChart& Chart, const QString& PrintTitle);

    //! The report the printer lays out.
    const TReportModel& Model() const noexcept { return FModel; }
    //! The model columns of each part of the page width, part by part.
    const std::vector<std::vector<int>>& Parts() const noexcept { return FParts; }
    //! The number of printed lines (group lines and data rows).
    std::size_t LineCount() const;

    //! The print job's title of PrintTitle: 'Printing "<title>"', the title as it stands.
    static QString JobTitle(const QString& PrintTitle);
    //! Puts the grid windows' page header on Model: the logos in the top corners, a black rule just above the
    //! taller logo's bottom, and between the logos in bold "Plyx Information Systems", "Data validation" and
    //! PrintTitle, with line heights and tops in proportion to the logos' height; the footer "Page n of N".
    static void AddPageHeader(TReportModel& Model, const QString& PrintTitle);

    //! The pixels of a screen column per point of paper (96 pixels per inch).
    static constexpr double cdblPOINTS_PER_PIXEL = 72.0 / 96.0;
    //! The logos' height in points.
    static constexpr double cdblLOGO_HEIGHT = 40.0;

private:
    class TLineSource;
    TGridPrinter();
    QString LineText(int Line, int Column) const;
    QString GroupText(int Line) const;

    TReportModel FModel;
    const TGridControl* FGrid = nullptr;
    std::unique_ptr<TLineSource> FLines;
    std::vector<QModelIndex> FGroupedLines; // grouped: every line's index in column 0; flat: none
    std::vector<std::vector<int>> FParts;
};
