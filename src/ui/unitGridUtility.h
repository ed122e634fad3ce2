// Grid utilities: widening columns to their captions, the rows and columns a grid export writes, the grid
// export's file types, and the text search over a grid's cells.
#pragma once

#include "ui/unitExportWriters.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TGridControl;

//! Utilities of grid controls.
class GridUtility {
public:
    //! The grid export's file types: "Excel Files (*.xlsx)", "HTML files (*.html)", "XML files (*.xml)",
    //! "Text files (*.txt)", "All files (*)".
    static QStringList ExportFilters();
    //! The preselected file type (1 to 4) for the stored option value "XLS", "HTML", "XML", "TXT" (else 1).
    static int FilterIndexOfOption(const QString& Value);
    //! The option value stored for file type Index (1 to 5): "XLS", "HTML", "XML", "TXT", or "".
    static QString OptionOfFilterIndex(int Index);
    //! The format file type Index (1 to 5) writes: spreadsheet, HTML, XML, else quoted text.
    static TExportFormat FormatOfFilterIndex(int Index);
    //! FileName with its extension replaced by the format's (added when it has none).
    static QString WithExtension(const QString& FileName, TExportFormat Format);

    //! The rows and columns a grid export writes: the output columns of the view; only the selected rows when
    //! at least two and fewer than all are selected, else every shown row.
    static std::unique_ptr<TRowSource> ExportRows(const TGridControl& Grid);
    //! The shown rows (or the selected ones) and the output columns of a grid as a row source.
    static std::unique_ptr<TRowSource> ViewRows(const TGridControl& Grid, bool SelectedOnly);
    //! Writes a grid's export rows to FileName (extension already set) as file type Index; returns the name.
    static QString WriteGrid(const TGridControl& Grid, int FilterIndex, const QString& FileName,
                             const TExportOptions& Options = {});

    //! Widens each column so its caption fits, with the filter button's 25 pixels where the column has one;
    //! never narrows a column.
    static void FitColumnsToCaptions(TGridControl& Grid);
    //! Widens Column so that each of Texts fits in its cells (after the group levels' indentation); never
    //! narrows it.
    static void FitColumnToTexts(TGridControl& Grid, int Column, const QStringList& Texts);
};

//! A text search over a grid's visible cells in display order (cell k = data row x columns + column), with
//! wrap-around.
class TGridFind {
public:
    //! A search of Grid (borrowed) for Text.
    TGridFind(TGridControl& Grid, const QString& Text);

    //! Searches from the first cell; focuses the cell found.
    bool FindFirst();
    //! Searches from the cell after (Down) or before the focused one, round the end, testing the focused cell
    //! last; focuses the cell found.
    bool FindNext(bool Down);
    //! True when the cell of data row Leaf, model column Column matches.
    bool Matches(std::size_t Leaf, int Column) const;
    //! The text searched for.
    const QString& Text() const noexcept { return FText; }

private:
    TGridControl& FGrid;
    QString FText;
    QString FUpper;

    bool Search(std::size_t Start, bool Down, bool TestStartLast);
};
