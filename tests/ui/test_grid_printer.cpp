// The grid printer on the recording canvas: the page header's geometry, captions on every page, columns that
// continue down then across, group lines, the view's order and filter, single-line cells, and the chart page.
#include "grid_test_support.h"
#include "reportlayer/ReportTestSupport.h"

#include "reportlayer/unitReportLayout.h"
#include "ui/unitGridPrinter.h"
#include "ui/unitGridView.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using uitest::Col;

namespace {

// Runs a fresh layout of the printer's model and draws every page on a new recording canvas, so
// each call sees the model as it stands at that moment.
std::vector<TRecordedPage> Record(const TGridPrinter& Printer) {
    TReportLayout Layout(Printer.Model());
    Layout.Run();
    TRecordingCanvas Canvas;
    Layout.DrawPages(Canvas);
    return Canvas.Pages();
}

// Counts exact matches only. A caption or row text that merely contains Text is not counted, which
// lets the group-line check below expect exactly one hit per part.
int CountText(const std::vector<TRecordedPage>& Pages, const QString& Text) {
    int Count = 0;
    for (const TRecordedPage& Page : Pages)
        for (const QString& Item : Page.Texts())
            Count += Item == Text ? 1 : 0;
    return Count;
}

//! Rows of a group, a name, a count and two wide texts.
std::unique_ptr<uitest::TTableSource> GroupRows(int Count) {
    std::vector<std::vector<Variant>> Values;
    for (int I = 0; I < Count; ++I)
        Values.push_back({Variant(std::string(1, static_cast<char>('A' + I % 3))),
                          Variant("name" + std::to_string(I)), Variant(static_cast<std::int64_t>(I)),
                          Variant(std::string(120, 'w') + std::to_string(I)),
                          Variant("far" + std::to_string(I))});
    return std::make_unique<uitest::TTableSource>(
        std::vector<TRowSourceColumn>{Col("Grp"), Col("Name"), Col("Count", ftInteger),
                                      Col("Wide", ftString, 200), Col("Far")},
        std::move(Values));
}

} // namespace

// The title goes inside literal quotes after "Printing". Quotes inside the title are kept as they
// are, and an empty title still gives a pair of empty quotes.
TEST(GridPrinter, JobTitleKeepsThePrintTitleAsItStands) {
    const std::pair<const char*, const char*> Cases[] = {{"Error Summary", "Printing \"Error Summary\""},
                                                         {"a \"b\"", "Printing \"a \"b\"\""},
                                                         {"", "Printing \"\""}};
    for (const auto& [Title, Job] : Cases)
        EXPECT_EQ(TGridPrinter::JobTitle(Title), Job) << Title;
}

// The model holds only the page header and one empty section, so the single page drawn shows the
// header alone.
TEST(GridPrinter, PageHeaderStandsBetweenTheLogosAboveTheRule) {
    TReportModel Model;
    TGridPrinter::AddPageHeader(Model, "Error Detail");
    Model.AddSection();
    TReportLayout Layout(Model);
    Layout.Run();
    TRecordingCanvas Canvas;
    Layout.DrawPages(Canvas);
    ASSERT_EQ(Canvas.Pages().size(), 1u);
    const TRecordedPage& Page = Canvas.Pages().front();
    std::vector<QRectF> Logos;
    const TCanvasItem* Rule = nullptr;
    // Every picture counts as a logo, and exactly two are expected. Only the first line drawn is
    // taken as the rule.
    for (const TCanvasItem& Item : Page.Items) {
        if (Item.Kind == TCanvasItemKind::Picture)
            Logos.push_back(Item.Rect);
        if (Item.Kind == TCanvasItemKind::Line && !Rule)
            Rule = &Item;
    }
    ASSERT_EQ(Logos.size(), 2u);
    ASSERT_NE(Rule, nullptr);
    const double Top = Model.MarginTop;
    // The logos in the top corners.
    EXPECT_NEAR(Logos[0].left(), Model.MarginLeft, 0.01);
    EXPECT_NEAR(Logos[0].top(), Top, 0.01);
    EXPECT_NEAR(Logos[1].right(), Model.PageWidth - Model.MarginRight, 0.01);
    EXPECT_NEAR(Logos[1].top(), Top, 0.01);
    // B is the taller logo's bottom, and H is the header band's height measured from the top
    // margin. The three texts' sizes and offsets below are fractions of H.
    const double B = std::max(Logos[0].bottom(), Logos[1].bottom());
    const double H = B - Top;
    // The black rule just above B, from the left logo to the right one.
    EXPECT_EQ(Rule->Color, QColor(Qt::black));
    EXPECT_LT(Rule->Rect.top(), B);
    EXPECT_GT(Rule->Rect.top(), B - 2);
    EXPECT_NEAR(Rule->Rect.left(), Logos[0].right(), 0.01);
    EXPECT_NEAR(Rule->Rect.right(), Logos[1].left(), 0.01);
    // The three texts: bold, their line heights and tops in proportion to H, between the logos and above the
    // rule.
    const struct {
        const char* Text;
        double Size; // the line's height
        // TopOffset is measured down from the top margin. With H = 100, the second text's line is
        // 23 high and its top stands 40 below Top.
        double TopOffset;
    } Texts[] = {{"Plyx Information Systems", std::round(H * 0.28), 0},
                 {"Data validation", std::round(H * 0.23), std::round(H * 0.4)},
                 {"Error Detail", std::round(H * 0.23), std::round(H * 0.66)}};
    ExpectPagesSound(Canvas.Pages(), Model);
    for (const auto& Expected : Texts) {
        const TCanvasItem* Item = Page.FindText(Expected.Text);
        ASSERT_NE(Item, nullptr) << Expected.Text;
        EXPECT_EQ(Item->Font.Face, TReportFace::SansBold) << Expected.Text;
        EXPECT_NEAR(ReportFonts::LineHeight(Item->Font), Expected.Size, 0.01) << Expected.Text;
        EXPECT_NEAR(Item->Rect.top(), Top + Expected.TopOffset, 0.01) << Expected.Text;
        EXPECT_GE(Item->Rect.left(), Logos[0].right() - 0.01) << Expected.Text;
        EXPECT_LE(Item->Rect.right(), Logos[1].left() + 0.01) << Expected.Text;
        EXPECT_LE(Item->Rect.bottom(), Rule->Rect.top() + 0.01) << Expected.Text;
    }
    // The page total counts the whole document, which is one page here.
    EXPECT_TRUE(Page.HasText("Page 1 of 1"));
}

TEST(GridPrinter, GroupedViewPrintsDownThenAcrossWithCaptionsOnEveryPage) {
    auto Source = GroupRows(150);
    TGridControl Grid;
    // All five source columns are bound. Grouping on Grp then keeps column 0 out of the printed
    // parts, as the Parts assertion shows.
    Grid.Bind(Source.get(), {0, 1, 2, 3, 4});
    Grid.SetGroupFields({"Grp"});
    // 160 + 60 + 360 + 200 pixels: 120 + 45 + 270 + 150 points, wider than the page's body.
    for (const auto& [Column, Width] : {std::pair{1, 160}, {2, 60}, {3, 360}, {4, 200}})
        Grid.SetColumnWidth(Column, Width);
    auto Printer = TGridPrinter::ForGrid(Grid, "Error Detail");
    // Columns are filled into a part until the next one would overflow the body. Name, Count and
    // Wide take 120 + 45 + 270 = 435 points. Adding Far's 150 would reach 585, so Far starts a
    // second part.
    ASSERT_EQ(Printer->Parts(), (std::vector<std::vector<int>>{{1, 2, 3}, {4}}));
    // 150 rows plus one group line for each of the three groups.
    EXPECT_EQ(Printer->LineCount(), 153u);
    EXPECT_EQ(Printer->Model().DocumentName, "Printing \"Error Detail\"");
    const auto Pages = Record(*Printer);
    ASSERT_GE(Pages.size(), 4u);
    ExpectPagesSound(Pages, Printer->Model());
    // N is the total page count, which every page's "Page i of N" must show.
    const int N = static_cast<int>(Pages.size());

    // Every page has the header, its part's captions and its page number; part one's pages come first.
    bool Across = false;
    for (const TRecordedPage& Page : Pages) {
        EXPECT_TRUE(Page.HasText("Plyx Information Systems"));
        EXPECT_TRUE(Page.HasText("Data validation"));
        EXPECT_TRUE(Page.HasText("Error Detail"));
        EXPECT_TRUE(Page.HasText(QStringLiteral("Page %1 of %2").arg(Page.PageNo).arg(N)));
        // Captions tell which part a page prints. EXPECT_NE requires each page to carry exactly
        // one part's captions.
        const bool First = Page.HasText("Name") && Page.HasText("Count") && Page.HasText("Wide");
        const bool Second = Page.HasText("Far");
        EXPECT_NE(First, Second) << "page " << Page.PageNo;
        // Once a part-two page is seen, Across stays true, so any later part-one page fails. This
        // checks that all of part one prints before part two.
        if (Second)
            Across = true;
        else
            EXPECT_FALSE(Across) << "part one after part two on page " << Page.PageNo;
    }
    // Each group line once per part, every row once per part in the view's order (groups A, B, C).
    for (const char* Group : {"Grp : A", "Grp : B", "Grp : C"})
        EXPECT_EQ(CountText(Pages, Group), 2) << Group;
    // Row texts are collected in page order, then item order, across both parts.
    std::vector<QString> Names;
    std::vector<QString> Fars;
    for (const TRecordedPage& Page : Pages)
        for (const QString& Text : Page.Texts()) {
            if (Text.startsWith("name"))
                Names.push_back(Text);
            if (Text.startsWith("far"))
                Fars.push_back(Text);
        }
    ASSERT_EQ(Names.size(), 150u);
    ASSERT_EQ(Fars.size(), 150u);
    // Rows follow the grouping: group A's rows 0, 3, 6, … come first. Index 50 is therefore the
    // first row of group B, row 1. Fars[50] matches it, showing part two repeats part one's row
    // order.
    EXPECT_EQ(Names[0], "name0");
    EXPECT_EQ(Names[1], "name3");
    EXPECT_EQ(Names[50], "name1");
    EXPECT_EQ(Fars[50], "far1");
    // Cells are single lines: the wide text is cut with "…" inside its column, every row one height.
    const TCanvasItem* Wide = nullptr;
    // Only page one is searched. If several items start with "www", the last one found is kept.
    for (const TCanvasItem& Item : Pages[0].Items)
        if (Item.Text.startsWith("www"))
            Wide = &Item;
    ASSERT_NE(Wide, nullptr);
    // U+2026 is the horizontal ellipsis that ends a cut cell.
    EXPECT_TRUE(Wide->Text.endsWith(QChar(0x2026)));
    // Part one (435 points) is narrower than the page, so its columns are widened in proportion.
    EXPECT_LE(Wide->Rect.width(), 270.0 * Printer->Model().BodyWidth() / 435.0);
    const TCanvasItem* Row0 = Pages[0].FindText("name0");
    const TCanvasItem* Row3 = Pages[0].FindText("name3");
    const TCanvasItem* Row6 = Pages[0].FindText("name6");
    ASSERT_TRUE(Row0 && Row3 && Row6);
    // Rows 0, 3 and 6 are consecutive within group A. Equal steps between them show every row
    // keeps one height despite the long wide text.
    EXPECT_NEAR(Row3->Rect.top() - Row0->Rect.top(), Row6->Rect.top() - Row3->Rect.top(), 0.01);
}

TEST(GridPrinter, FlatViewPrintsItsOrderAndFilterOnly) {
    auto Source = GroupRows(9);
    TGridControl Grid;
    // Source columns Name, Count and Grp become view columns 0, 1 and 2, and print in that order.
    Grid.Bind(Source.get(), {1, 2, 0});
    // Model columns: 0 Name, 1 Count, 2 Grp.
    Grid.Proxy().SetFilter(2, std::string("B"));
    // The expected result 7, 4, 1 shows that sort key {1, true} orders Count from high to low.
    Grid.Proxy().SetSortKeys({{1, true}});
    auto Printer = TGridPrinter::ForGrid(Grid, "Results");
    const auto Pages = Record(*Printer);
    ASSERT_EQ(Pages.size(), 1u);
    std::vector<QString> Names;
    for (const QString& Text : Pages[0].Texts())
        if (Text.startsWith("name"))
            Names.push_back(Text);
    EXPECT_EQ(Names, (std::vector<QString>{"name7", "name4", "name1"}));
    // The view's columns in view order.
    const TCanvasItem* Name = Pages[0].FindText("Name");
    const TCanvasItem* Count = Pages[0].FindText("Count");
    const TCanvasItem* Grp = Pages[0].FindText("Grp");
    ASSERT_TRUE(Name && Count && Grp);
    EXPECT_LT(Name->Rect.left(), Count->Rect.left());
    EXPECT_LT(Count->Rect.left(), Grp->Rect.left());
    // An empty view prints its header and captions.
    Grid.Proxy().SetFilter(2, std::string("none"));
    // A new printer is built after the filter change. The header and captions still print on the
    // one page even when no row passes the filter.
    const auto Empty = Record(*TGridPrinter::ForGrid(Grid, "Results"));
    ASSERT_EQ(Empty.size(), 1u);
    EXPECT_TRUE(Empty[0].HasText("Name"));
}

TEST(GridPrinter, NarrowColumnsAreWidenedInProportionToThePageWidth) {
    auto Source = GroupRows(3);
    TGridControl Grid;
    Grid.Bind(Source.get(), {1, 2, 0});
    // Name, Count and Grp get 40, 80 and 40 pixels, 160 in all. Scaled to the body width W, Grp
    // starts (40 + 80) / 160 = 3/4 of W after Name.
    for (const auto& [Column, Width] : {std::pair{0, 40}, {1, 80}, {2, 40}})
        Grid.SetColumnWidth(Column, Width);
    auto Printer = TGridPrinter::ForGrid(Grid, "Results");
    const double W = Printer->Model().BodyWidth();
    const auto Pages = Record(*Printer);
    ASSERT_EQ(Pages.size(), 1u);
    const TCanvasItem* Name = Pages[0].FindText("Name");
    const TCanvasItem* Count = Pages[0].FindText("Count");
    const TCanvasItem* Grp = Pages[0].FindText("Grp");
    ASSERT_TRUE(Name && Count && Grp);
    // 40 + 80 + 40 pixels become a quarter, a half and a quarter of the page's width; the count stands
    // right-aligned at its column's end.
    EXPECT_NEAR(Grp->Rect.left() - Name->Rect.left(), W * 3 / 4, 0.5);
    // Count's column spans W/4 to 3W/4. A right-aligned value ends past the middle and before
    // Grp's column.
    EXPECT_GT(Count->Rect.right(), Name->Rect.left() + W / 2);
    EXPECT_LT(Count->Rect.right(), Grp->Rect.left());
}

TEST(GridPrinter, PagingAMillionRowsReadsNoRow) {
    uitest::TCountingSource Source(1000000);
    TGridControl Grid;
    Grid.Bind(&Source, {0, 1});
    auto Printer = TGridPrinter::ForGrid(Grid, "Error Detail");
    // Reads is sampled after the printer is built, so only the layout's reads are measured.
    const std::size_t Before = Source.Reads;
    TReportLayout Layout(Printer->Model());
    Layout.Run();
    // Paging a million rows reads no row. Page breaks are therefore worked out from the row count
    // alone.
    EXPECT_EQ(Source.Reads, Before);
    ASSERT_GT(Layout.PageCount(), 10000);
    // The last page alone holds the last rows.
    TRecordingCanvas Canvas;
    // Pages are numbered from 1, so PageCount() names the last page. Drawing it alone must not
    // draw any earlier page.
    Layout.DrawPage(Layout.PageCount(), Canvas);
    ASSERT_EQ(Canvas.Pages().size(), 1u);
    EXPECT_TRUE(Canvas.Pages().front().HasText("row 999999"));
    EXPECT_TRUE(Canvas.Pages().front().HasText("LineNo"));
    // Drawing one page reads only a bounded number of rows, not the whole source.
    EXPECT_LT(Source.Reads - Before, 1000u);
}

TEST(GridPrinter, ChartPrintsOnOnePageBelowTheHeader) {
    // The chart view takes ownership of the chart, which owns the series, which owns the set. None
    // of them is deleted here.
    auto* Chart = new QChart;
    auto* Series = new QBarSeries;
    auto* Set = new QBarSet("Current");
    *Set << 3 << 5;
    Series->append(Set);
    Chart->addSeries(Series);
    QChartView View(Chart);
    View.resize(600, 400);
    View.show();
    auto Printer = TGridPrinter::ForChart(*Chart, "Field Frequencies");
    const auto Pages = Record(*Printer);
    ASSERT_EQ(Pages.size(), 1u);
    EXPECT_TRUE(Pages[0].HasText("Field Frequencies"));
    EXPECT_TRUE(Pages[0].HasText("Page 1 of 1"));
    const TCanvasItem* Custom = nullptr;
    const TCanvasItem* Rule = nullptr;
    for (const TCanvasItem& Item : Pages[0].Items) {
        // The chart prints as a custom item. The first line item is the header's rule.
        if (Item.Kind == TCanvasItemKind::Custom)
            Custom = &Item;
        if (Item.Kind == TCanvasItemKind::Line && !Rule)
            Rule = &Item;
    }
    ASSERT_NE(Custom, nullptr);
    ASSERT_NE(Rule, nullptr);
    EXPECT_GT(Custom->Rect.top(), Rule->Rect.top());
    // The chart gets a body of more than 200 points below the header.
    EXPECT_GT(Custom->Rect.height(), 200);
    // The chart draws into an image without fault.
    QImage Image(600, 450, QImage::Format_ARGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    // The first element of the first section's title is taken to be the chart drawing. It is
    // painted straight onto a 600 by 450 white image.
    Printer->Model().Sections.front().Title.Elements.front().Draw(Painter, QRectF(0, 0, 600, 450));
    Painter.end();
    bool Drawn = false;
    // Both loops stop at the first pixel that is not white.
    for (int Y = 0; Y < 450 && !Drawn; ++Y)
        for (int X = 0; X < 600 && !Drawn; ++X)
            Drawn = Image.pixel(X, Y) != QColor(Qt::white).rgb();
    EXPECT_TRUE(Drawn);
}
