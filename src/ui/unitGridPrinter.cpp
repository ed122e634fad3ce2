/*
 * Lays out a grid window's view or its chart as a report model. ForGrid walks the proxy's rows
 * into a list of lines and splits the visible columns into page-wide parts. It adds one section
 * per part, whose detail cells call back into LineText and GroupText when a line is drawn, so the
 * grid's proxy is read only at print time. ForChart adds one drawn element that renders the
 * chart's scene. Both first put the shared page header and footer on the model through
 * AddPageHeader, and a private row source with one constant column stands for the lines so the
 * report pages them by count.
 */
#include "ui/unitGridPrinter.h"

#include "reportlayer/unitReportPictures.h"
#include "reportlayer/unitRowSource.h"
#include "ui/unitGridView.h"

#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Report fonts of the data cells, the column captions, the group lines and the page footer.
const TReportFont cfntCELL{TReportFace::Sans, 7.5};
const TReportFont cfntCAPTION{TReportFace::SansBold, 7.5};
const TReportFont cfntGROUP{TReportFace::SansBold, 8};
const TReportFont cfntFOOTER{TReportFace::Sans, 7};
// Space left between a cell's edge and its text on each side, so a cell's text is Width - 6 wide
// and at least 1.
constexpr double cdblCELL_PADDING = 3;

//! The bold font whose text line is Height points high.
TReportFont FontOfHeight(double Height) {
    // Measures the line of the bold face at size 1 and scales it: a line of Height needs size
    // Height / PerPoint, which takes the line height to grow in proportion to the size. When the
    // measure is not positive, the size is Height itself.
    const double PerPoint = ReportFonts::LineHeight(TReportFont{TReportFace::SansBold, 1.0});
    return TReportFont{TReportFace::SansBold, PerPoint > 0 ? Height / PerPoint : Height};
}

} // namespace

//! The printed lines as rows: one column "Part" of one value, so that each part's captions form a group
//! header that stands again on every page.
class TGridPrinter::TLineSource : public TRowSource {
public:
    // Count is fixed when the printer is made. The single column is named so that a report group
    // can refer to it as "Part".
    explicit TLineSource(std::size_t Count) : FCount(Count) {
        TRowSourceColumn Part;
        Part.FieldName = Part.Caption = "Part";
        FColumns.push_back(Part);
    }
    std::size_t RowCount() override { return FCount; }
    // Every row gives the same value, so no row starts a new "Part" group and all of a section's
    // lines fall in one group.
    Variant Value(std::size_t, int) override { return Variant(std::string("1")); }

private:
    std::size_t FCount;
};

TGridPrinter::TGridPrinter() = default;
TGridPrinter::~TGridPrinter() = default;

QString TGridPrinter::JobTitle(const QString& PrintTitle) {
    return QStringLiteral("Printing \"%1\"").arg(PrintTitle);
}

// Zero before ForGrid has made the lines, and for a chart print, which never sets them.
std::size_t TGridPrinter::LineCount() const {
    return FLines ? FLines->RowCount() : 0;
}

void TGridPrinter::AddPageHeader(TReportModel& Model, const QString& PrintTitle) {
    const double W = Model.BodyWidth();
    const QImage Left = ReportPictures::ImageKorvane();
    const QImage Right = ReportPictures::ImagePlyx();
    // A logo's width at cdblLOGO_HEIGHT with its aspect kept: a 200 x 100 image becomes 80 wide.
    // An image without height takes no width.
    auto Scaled = [](const QImage& Image) {
        return Image.height() > 0 ? cdblLOGO_HEIGHT * Image.width() / Image.height() : 0.0;
    };
    const double WL = Scaled(Left);
    const double WR = Scaled(Right);
    const double HL = cdblLOGO_HEIGHT;
    const double HR = cdblLOGO_HEIGHT;
    // The header's elements are cleared first, so calling this twice on one model leaves one
    // header; the footer is cleared the same way.
    TReportBand& Header = Model.PageHeader;
    Header.Elements.clear();
    Header.Add(TReportElement::Image(QRectF(0, 0, WL, HL), Left));
    Header.Add(TReportElement::Image(QRectF(W - WR, 0, WR, HR), Right));
    // B: the larger of the logos' bottoms; H: the header's height above it.
    const double B = std::max(HL, HR);
    const double H = B;
    // The band between the two logos, which holds the white frame, the rule and the three centred
    // lines.
    const double Between = W - WR - WL;
    TReportElement White;
    White.Kind = TReportElementKind::Frame;
    // A white filled frame without a border covers the band down to 1 above the rule.
    White.Rect = QRectF(WL, 0, Between, B - 1);
    White.Color = Qt::white;
    White.Fill = Qt::white;
    White.LineWidth = 0;
    Header.Add(White);
    // A rule 1 thick centred at B - 0.5, so its lower edge meets the bottom of the taller logo.
    Header.Add(TReportElement::HRule(WL, B - 0.5, Between, 1.0));
    // A font height is the height of its text line, so that the three lines stand apart.
    const TReportFont Large = FontOfHeight(std::round(H * 0.28));
    // With logos 40 high, H is 40: the first line is 11 high at top 0, the second 9 high at top 16
    // and the title 9 high at top 26, rounded from 11.2, 9.2, 16 and 26.4.
    const TReportFont Small = FontOfHeight(std::round(H * 0.23));
    Header.Add(TReportElement::Label(WL, 0, Between, QStringLiteral("Plyx Information Systems"), Large,
                                     TReportAlign::Center));
    Header.Add(TReportElement::Label(WL, std::round(H * 0.4), Between, QStringLiteral("Data validation"),
                                     Small, TReportAlign::Center));
    TReportElement Title =
        TReportElement::Label(WL, std::round(H * 0.66), Between, PrintTitle, Small, TReportAlign::Center);
    // A long title is elided to the band's width.
    Title.Overflow = TReportOverflow::Elide;
    Header.Add(std::move(Title));
    // The header ends 8 below the rule.
    Header.Height = B + 8;

    TReportBand& Footer = Model.PageFooter;
    Footer.Elements.clear();
    // The text is computed from each page's context, which carries the page number and the page
    // count.
    Footer.Add(TReportElement::Computed(
        0, 4, W, [](const TReportContext& C) { return ReportFormats::PageOf(C.PageNo, C.PageCount); },
        cfntFOOTER, TReportAlign::Center));
    Footer.Height = 14;
}

std::unique_ptr<TGridPrinter> TGridPrinter::ForGrid(const TGridControl& Grid, const QString& PrintTitle) {
    // Made with new because the constructor is private. P refers to the heap object, so the
    // lambdas below that capture it stay valid after the unique_ptr is returned.
    std::unique_ptr<TGridPrinter> Printer(new TGridPrinter);
    TGridPrinter& P = *Printer;
    P.FGrid = &Grid;
    P.FModel.DocumentName = JobTitle(PrintTitle);
    AddPageHeader(P.FModel, PrintTitle);

    // The lines: the shown rows as they stand, or every group row and data row of the expanded groups.
    const TGridProxy& Proxy = Grid.Proxy();
    // Flat view: one line per leaf row of the proxy, in view order, read later through LeafIndex.
    std::size_t Count = Proxy.LeafCount();
    if (Proxy.Grouped()) {
        // Depth first, in display order: a group row, then its children.
        std::vector<QModelIndex> Stack;
        // The top rows go on the stack from last to first, so the first pops first: rows 0, 1, 2
        // are pushed as 2, 1, 0.
        for (int Row = Proxy.rowCount() - 1; Row >= 0; --Row)
            Stack.push_back(Proxy.index(Row, 0));
        while (!Stack.empty()) {
            const QModelIndex Index = Stack.back();
            Stack.pop_back();
            P.FGroupedLines.push_back(Index);
            // Only group rows have children. Their children are pushed in reverse as well, so they
            // print right after their group and before the group's next sibling.
            if (Proxy.IsGroupRow(Index))
                for (int Row = Proxy.rowCount(Index) - 1; Row >= 0; --Row)
                    Stack.push_back(Proxy.index(Row, 0, Index));
        }
        Count = P.FGroupedLines.size();
    }
    P.FLines = std::make_unique<TLineSource>(Count);

    // The parts of the page width: the columns at their on-screen widths, as many as fit.
    const double W = P.FModel.BodyWidth();
    double Used = 0;
    for (const int Column : Grid.VisibleColumns()) {
        // A screen width in points, at least 8 and at most the page's body: a 200-pixel column
        // gives 150. A column wider than the page is cut to the page and fills a part alone.
        const double Width = std::min(W, std::max(8.0, Grid.ColumnWidth(Column) * cdblPOINTS_PER_PIXEL));
        // A new part starts for the first column, or when this column would pass the page's width
        // and the current part already has a column. The 0.01 absorbs rounding, and the break
        // never leaves a part empty.
        if (P.FParts.empty() || (Used + Width > W + 0.01 && !P.FParts.back().empty())) {
            P.FParts.emplace_back();
            Used = 0;
        }
        P.FParts.back().push_back(Column);
        Used += Width;
    }
    // With no visible columns one empty part remains, so the print still has one section.
    if (P.FParts.empty())
        P.FParts.emplace_back();

    TRowSource* Source = Grid.Model().Source();
    const std::vector<int>& Map = Grid.Model().ColumnMap();
    // A detail line's height: the cell font's line plus 2.
    const double LineHeight = ReportFonts::LineHeight(cfntCELL) + 2;
    for (std::size_t PartNo = 0; PartNo < P.FParts.size(); ++PartNo) {
        TReportSection& Section = P.FModel.AddSection();
        // Every section reads the same lines. Parts after the first start on a new page, so each
        // part prints all the lines before the next part begins.
        Section.Rows = P.FLines.get();
        Section.StartOnNewPage = PartNo > 0;
        TReportGroup Captions;
        Captions.Column = "Part";
        Captions.ReprintHeader = true;
        // A part narrower than the page is widened in proportion to fill the page's width.
        std::vector<double> Widths;
        double PartWidth = 0;
        for (const int Column : P.FParts[PartNo]) {
            // The same width rule as when the parts were made, so a part's sum stays within W.
            Widths.push_back(std::min(W, std::max(8.0, Grid.ColumnWidth(Column) * cdblPOINTS_PER_PIXEL)));
            PartWidth += Widths.back();
        }
        // A page body of 500 with columns of 150 and 100 gives a factor of 2, so the columns
        // become 300 and 200. A part that already fills the page is left alone.
        if (PartWidth > 0 && PartWidth < W)
            for (double& Width : Widths)
                Width *= W / PartWidth;
        double X = 0;
        for (std::size_t i = 0; i < P.FParts[PartNo].size(); ++i) {
            const int Column = P.FParts[PartNo][i];
            const double Width = Widths[i];
            bool Numeric = false;
            // A model column maps to a source column through the model's ColumnMap. Integer fields
            // are right-aligned; every other field, and every column when no source is bound, is
            // left-aligned.
            if (Source && Column >= 0 && static_cast<std::size_t>(Column) < Map.size())
                Numeric = IsIntegerFieldType(Source->Column(Map[static_cast<std::size_t>(Column)]).DataType);
            const TReportAlign Align = Numeric ? TReportAlign::Right : TReportAlign::Left;
            const double Inner = std::max(1.0, Width - 2 * cdblCELL_PADDING);
            TReportElement Caption = TReportElement::Label(X + cdblCELL_PADDING, 2, Inner,
                                                           Grid.Model().Caption(Column), cfntCAPTION, Align);
            Caption.Overflow = TReportOverflow::Elide;
            Captions.Header.Add(std::move(Caption));
            // Each cell is read when its line is drawn, through LineText with the line's row and
            // this model column.
            TReportElement Cell = TReportElement::Computed(
                X + cdblCELL_PADDING, 1, Inner,
                [&P, Column](const TReportContext& C) { return P.LineText(C.Row, Column); }, cfntCELL, Align);
            Cell.Overflow = TReportOverflow::Elide;
            Section.Detail.Add(std::move(Cell));
            X += Width;
        }
        // A rule under the captions across the part's width, kept at least 1 long for an empty
        // part.
        Captions.Header.Add(TReportElement::HRule(0, LineHeight + 3, std::max(X, 1.0), 0.75));
        Captions.Header.Height = LineHeight + 5;
        if (Proxy.Grouped()) {
            // In a grouped view each line also gets a bold element from the left edge, at least
            // half the page wide. It is empty on data lines and shows the indented group text on
            // group lines, where the cells are empty.
            TReportElement Group = TReportElement::Computed(
                0, 1, std::max(X, W / 2), [&P](const TReportContext& C) { return P.GroupText(C.Row); },
                cfntGROUP);
            Group.Overflow = TReportOverflow::Elide;
            Section.Detail.Add(std::move(Group));
        }
        Section.Detail.Height = LineHeight;
        // Every row is one line: paging a million rows reads none of them.
        Section.Detail.FixedHeight = true;
        // Without rows no group header stands, so an empty view has its captions as the section's title.
        if (Count == 0)
            Section.Title = std::move(Captions.Header);
        else
            Section.Groups.push_back(std::move(Captions));
    }
    return Printer;
}

// Line indexes the printed lines. A flat print reads the proxy's leaf row Line in Column. A
// grouped print takes the row and parent from the stored column-0 index; a group line gives no
// cell text, since GroupText draws it.
QString TGridPrinter::LineText(int Line, int Column) const {
    if (Line < 0 || !FGrid)
        return {};
    const TGridProxy& Proxy = FGrid->Proxy();
    if (FGroupedLines.empty())
        return Proxy.LeafIndex(static_cast<std::size_t>(Line), Column).data(Qt::DisplayRole).toString();
    const QModelIndex& Index = FGroupedLines[static_cast<std::size_t>(Line)];
    if (Proxy.IsGroupRow(Index))
        return {};
    return Proxy.index(Index.row(), Column, Index.parent()).data(Qt::DisplayRole).toString();
}

QString TGridPrinter::GroupText(int Line) const {
    // Empty for a flat print and for data lines, so the group element draws nothing there.
    if (Line < 0 || FGroupedLines.empty())
        return {};
    const QModelIndex& Index = FGroupedLines[static_cast<std::size_t>(Line)];
    if (!FGrid->Proxy().IsGroupRow(Index))
        return {};
    // Level counts the ancestors below the root: a top group has 0 and a group inside it has 1,
    // which indents its text by 4 blanks.
    int Level = 0;
    for (QModelIndex Parent = Index.parent(); Parent.isValid(); Parent = Parent.parent())
        ++Level;
    // The indent is made of blanks so that the line stays one text.
    return QString(Level * 4, QLatin1Char(' ')) + Index.data(Qt::DisplayRole).toString();
}

std::unique_ptr<TGridPrinter> TGridPrinter::ForChart(QChart& Chart, const QString& PrintTitle) {
    std::unique_ptr<TGridPrinter> Printer(new TGridPrinter);
    TGridPrinter& P = *Printer;
    P.FModel.DocumentName = JobTitle(PrintTitle);
    AddPageHeader(P.FModel, PrintTitle);
    const double W = P.FModel.BodyWidth();
    // The chart is three quarters as high as the body is wide, but no higher than the room between
    // the page header and footer less its top offset of 4: a body 500 wide gives 375 when that
    // much room is left.
    const double Height =
        std::min(W * 0.75, P.FModel.PageHeight - P.FModel.MarginTop - P.FModel.MarginBottom -
                               P.FModel.PageHeader.Height - P.FModel.PageFooter.Height - 4);
    TReportSection& Section = P.FModel.AddSection();
    // Only the pointer is captured, so the chart is drawn as it stands when the page is rendered.
    QChart* Drawn = &Chart;
    Section.Title.Add(
        TReportElement::CustomDraw(QRectF(0, 4, W, Height), [Drawn](QPainter& Painter, const QRectF& Rect) {
            QGraphicsScene* Scene = Drawn->scene();
            // A chart not placed in a scene, or one with an empty bounding rect, draws nothing.
            if (!Scene)
                return;
            const QRectF Source = Drawn->sceneBoundingRect();
            if (Source.isEmpty())
                return;
            // Fits the chart into Rect with its aspect kept, centred across and at the top: a
            // chart of 800 x 400 in a 500 x 375 rect takes a scale of 0.625 and is drawn 500 x
            // 250.
            const double Scale = std::min(Rect.width() / Source.width(), Rect.height() / Source.height());
            const QSizeF Size = Source.size() * Scale;
            const QRectF Target(Rect.left() + (Rect.width() - Size.width()) / 2, Rect.top(), Size.width(),
                                Size.height());
            Scene->render(&Painter, Target, Source, Qt::KeepAspectRatio);
        }));
    return Printer;
}
