/*
 * Maps the grid export's file types, numbered from 1 in list order, to stored option values and
 * export formats. It builds the row source an export writes from what a TGridControl shows, widens
 * grid columns to fit their captions or given texts, and searches a grid's visible cells.
 * WriteGrid chains these steps: the file type picks the format, WithExtension fixes the name,
 * ExportRows picks either the selected rows or every shown row in output-column order, and
 * WriteExport writes them. TGridFind numbers each cell as its display row times the visible-column
 * count plus its column position, and walks that range with wrap-around, focusing the first match.
 */
#include "ui/unitGridUtility.h"

#include "ui/unitGridView.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QTableView>

#include <algorithm>

// --- GridUtility -------------------------------------------------------------------------------------------

QStringList GridUtility::ExportFilters() {
    // The list's order is the file-type numbering the functions below use, counted from 1: 1
    // spreadsheet, 2 HTML, 3 XML, 4 text, 5 all files.
    return {"Excel Files (*.xlsx)", "HTML files (*.html)", "XML files (*.xml)", "Text files (*.txt)",
            "All files (*)"};
}

// Any value other than the three tested here preselects type 1, including "XLS" and an empty
// value.
int GridUtility::FilterIndexOfOption(const QString& Value) {
    if (Value == "HTML")
        return 2;
    if (Value == "XML")
        return 3;
    if (Value == "TXT")
        return 4;
    return 1;
}

// Type 5 (all files) and any number outside 1 to 4 give an empty option value.
QString GridUtility::OptionOfFilterIndex(int Index) {
    switch (Index) {
    case 1:
        return "XLS";
    case 2:
        return "HTML";
    case 3:
        return "XML";
    case 4:
        return "TXT";
    default:
        return "";
    }
}

// Types 4 and 5 and any other number all write GridText.
TExportFormat GridUtility::FormatOfFilterIndex(int Index) {
    switch (Index) {
    case 1:
        return TExportFormat::Xlsx;
    case 2:
        return TExportFormat::Html;
    case 3:
        return TExportFormat::Xml;
    default:
        return TExportFormat::GridText;
    }
}

// QFileInfo's suffix is the text after the last dot, so "a.tar.gz" loses only "gz" and its dot
// before the format's extension is appended. A name without a dot keeps all of its text.
QString GridUtility::WithExtension(const QString& FileName, TExportFormat Format) {
    const QFileInfo Info(FileName);
    const QString Extension = QString::fromStdString(ExportExtension(Format));
    const QString Suffix = Info.suffix();
    QString Base = FileName;
    if (!Suffix.isEmpty())
        Base.chop(Suffix.size() + 1);
    return Base + Extension;
}

// Output columns are model columns; ColumnMap turns each one into the source column the row source
// reads.
std::unique_ptr<TRowSource> GridUtility::ViewRows(const TGridControl& Grid, bool SelectedOnly) {
    TRowSource* Source = Grid.Model().Source();
    std::vector<int> Columns;
    for (const int Column : Grid.OutputColumns())
        Columns.push_back(Grid.Model().ColumnMap()[static_cast<std::size_t>(Column)]);
    const TGridProxy& Proxy = Grid.Proxy();
    std::vector<std::size_t> Rows;
    if (SelectedOnly) {
        for (const std::size_t Leaf : Grid.SelectedLeaves())
            Rows.push_back(Proxy.LeafSourceRow(Leaf));
    } else {
        const std::size_t Count = Proxy.LeafCount();
        // Identity stays true only while each display position k holds source row k, that is,
        // while no sort or filter has moved or removed a row.
        bool Identity = true;
        for (std::size_t k = 0; k < Count; ++k) {
            Rows.push_back(Proxy.LeafSourceRow(k));
            Identity = Identity && Rows.back() == k;
        }
        // When the shown rows are the whole source in its own order, an empty row list is passed
        // with true instead of one entry per row.
        if (Identity && Source && Count == Source->RowCount())
            return std::make_unique<TSubsetRowSource>(*Source, std::move(Columns), std::vector<std::size_t>(),
                                                      true);
    }
    // Reached for selected rows and for a rearranged view; with no bound source there is nothing
    // to read.
    if (!Source)
        throw Exception("The grid shows no data.");
    return std::make_unique<TSubsetRowSource>(*Source, std::move(Columns), std::move(Rows), false);
}

std::unique_ptr<TRowSource> GridUtility::ExportRows(const TGridControl& Grid) {
    const std::size_t Selected = Grid.SelectedLeaves().size();
    // The selection is used only when it is a real subset of at least two rows. With 0 or 1 rows
    // selected, or all 10 of 10, every shown row is exported; with 3 of 10 selected, only those 3
    // are.
    return ViewRows(Grid, Selected >= 2 && Selected < Grid.Proxy().LeafCount());
}

QString GridUtility::WriteGrid(const TGridControl& Grid, int FilterIndex, const QString& FileName,
                               const TExportOptions& Options) {
    const TExportFormat Format = FormatOfFilterIndex(FilterIndex);
    const QString Target = WithExtension(FileName, Format);
    std::unique_ptr<TRowSource> Rows = ExportRows(Grid);
    // The name is passed through QFile::encodeName, the local file-system encoding, before it
    // becomes the std::string path.
    WriteExport(Format, *Rows, QFile::encodeName(Target).toStdString(), Options);
    return Target;
}

void GridUtility::FitColumnsToCaptions(TGridControl& Grid) {
    const QHeaderView* Header = Grid.TableView()->horizontalHeader();
    const QFontMetrics Metrics(Header->font());
    for (int Column = 0; Column < Grid.Model().columnCount(); ++Column) {
        // Room for the filter button is added only where filtering is on and the header draws a
        // button for this column.
        const int Extra =
            Grid.FilteringEnabled() && static_cast<const TGridHeader*>(Header)->HasFilterButton(Column)
                ? TGridHeader::FilterButtonWidth
                : 0;
        // 12 pixels of padding are added around the caption text.
        const int Wanted = Metrics.horizontalAdvance(Grid.Model().Caption(Column)) + 12 + Extra;
        if (Grid.ColumnWidth(Column) < Wanted)
            Grid.SetColumnWidth(Column, Wanted);
    }
}

void GridUtility::FitColumnToTexts(TGridControl& Grid, int Column, const QStringList& Texts) {
    if (Column < 0 || Column >= Grid.Model().columnCount())
        return;
    const QFontMetrics Metrics(Grid.TableView()->font());
    // In a grouped grid, the first visible column also carries the tree's indentation for every
    // group level.
    const int Extra = 12 + Grid.GroupIndent(Column);
    int Wanted = 0;
    for (const QString& Text : Texts)
        Wanted = std::max(Wanted, Metrics.horizontalAdvance(Text) + Extra);
    if (Grid.ColumnWidth(Column) < Wanted)
        Grid.SetColumnWidth(Column, Wanted);
}

// --- TGridFind ---------------------------------------------------------------------------------------------

TGridFind::TGridFind(TGridControl& Grid, const QString& Text)
    : FGrid(Grid), FText(Text), FUpper(Text.toUpper()) {}

bool TGridFind::Matches(std::size_t Leaf, int Column) const {
    const QString Cell = FGrid.Model().DisplayText(FGrid.Proxy().LeafSourceRow(Leaf), Column);
    // An empty search text matches only empty cells, since every string contains the empty one.
    if (FUpper.isEmpty())
        return Cell.isEmpty();
    // Both sides are upper-cased, so the match ignores case.
    return Cell.toUpper().contains(FUpper);
}

bool TGridFind::Search(std::size_t Start, bool Down, bool TestStartLast) {
    const std::vector<int> Columns = FGrid.VisibleColumns();
    const std::size_t Width = Columns.size();
    // Each shown data row contributes one cell per visible column; group rows are not counted.
    const std::size_t Cells = FGrid.Proxy().LeafCount() * Width;
    if (Cells == 0)
        return false;
    // A start beyond the last cell wraps round, so a focused cell's index stays in range.
    Start %= Cells;
    // Without TestStartLast the steps run from 0 to Cells-1, so Start is tested first. With it
    // they run from 1 to Cells, so Start itself comes last. Example: 3 rows by 2 columns is 6
    // cells; going down from Start 4, the order is 5, 0, 1, 2, 3, 4.
    for (std::size_t Step = TestStartLast ? 1 : 0; Step <= Cells - (TestStartLast ? 0 : 1); ++Step) {
        // Going up, Step%Cells keeps Start+Cells-Step from going negative; at Step equal to Cells
        // it yields Start.
        const std::size_t K = Down ? (Start + Step) % Cells : (Start + Cells - Step % Cells) % Cells;
        // Cell K splits back into display row K/Width and visible-column position K%Width.
        const std::size_t Leaf = K / Width;
        const int Column = Columns[K % Width];
        if (Matches(Leaf, Column)) {
            FGrid.FocusLeaf(Leaf, Column);
            return true;
        }
    }
    return false;
}

bool TGridFind::FindFirst() {
    return Search(0, true, false);
}

bool TGridFind::FindNext(bool Down) {
    const auto Focused = FGrid.FocusedCell();
    if (!Focused)
        return Search(0, Down, false);
    const std::vector<int> Columns = FGrid.VisibleColumns();
    // A focused column that is not among the visible ones (because it is hidden or grouped) counts
    // as position 0.
    const auto It = std::find(Columns.begin(), Columns.end(), Focused->second);
    const std::size_t ColumnPosition =
        It == Columns.end() ? 0 : static_cast<std::size_t>(It - Columns.begin());
    return Search(Focused->first * Columns.size() + ColumnPosition, Down, true);
}
