// The report layer on the recording canvas and in PDF files: fonts and texts, page breaks, groups,
// keep-together, columns, split bands and pages drawn alone.
#include "ReportTestSupport.h"

#include "reportlayer/unitReportFonts.h"
#include "reportlayer/unitReportOutput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace {

// Body and Bold are shared by every layout test here; wrap widths, line heights and so the page
// breaks the tests rely on are all measured with these two fonts.
const TReportFont Body{TReportFace::Sans, 8};
const TReportFont Bold{TReportFace::SansBold, 9};

//! A report with a header and a footer ("Page n of N") on every page.
TReportModel PagedModel() {
    TReportModel Model;
    // The print date is fixed so the footer prints a known text; RowsFlowOverPages finds the
    // footer on each page by looking up that exact formatted text.
    Model.PrintDate = QDate(2027, 3, 5);
    Model.PageHeader.Add(TReportElement::Label(0, 0, 300, QStringLiteral("Test Report"), Bold));
    // The header band's height is set explicitly; the 9-point label at y 0 must fit inside it.
    Model.PageHeader.Height = 20;
    // The footer texts are Computed, so they are evaluated from each page's context; PageOf uses
    // C.PageCount, and the tests compare that total with the number of pages actually recorded.
    Model.PageFooter.Add(TReportElement::Computed(
        0, 4, 200, [](const TReportContext& C) { return ReportFormats::PageOf(C.PageNo, C.PageCount); },
        Body));
    // The print date stands at x 300, on the same line (y 4) as the page number, so its top is
    // also the top of the footer's text.
    Model.PageFooter.Add(TReportElement::Computed(
        300, 4, 150, [](const TReportContext& C) { return ReportFormats::PrintDate(C.PrintDate); }, Body));
    return Model;
}

//! Rows "<group>" and "row <n>", n from 0.
TTextRows GroupedRows(const std::vector<std::pair<std::string, int>>& Groups) {
    std::vector<std::vector<std::string>> Rows;
    // N counts across all groups, so every row name is unique in the report: {{"A",2},{"B",1}}
    // gives (A,"row 0"), (A,"row 1"), (B,"row 2").
    int N = 0;
    for (const auto& [Group, Count] : Groups)
        for (int I = 0; I < Count; ++I)
            Rows.push_back({Group, "row " + std::to_string(N++)});
    // "Grp" and "Name" are the column names that the group definitions and detail fields of the
    // tests look up.
    return TTextRows({"Grp", "Name"}, std::move(Rows));
}

//! The page number of every text that starts with Prefix, in drawing order.
std::vector<std::pair<int, QString>> TextsStarting(const std::vector<TRecordedPage>& Pages,
                                                   const QString& Prefix) {
    // Pages are walked in order and each page's texts in drawing order, so the result is in report
    // order; the tests use its size as a count of printed texts and .first to see which page a
    // text landed on.
    std::vector<std::pair<int, QString>> Result;
    for (const TRecordedPage& Page : Pages)
        for (const QString& Text : Page.Texts())
            if (Text.startsWith(Prefix))
                Result.emplace_back(Page.PageNo, Text);
    return Result;
}

} // namespace

TEST(ReportTexts, FixedFormats) {
    // PageOf and PrintDate give fixed texts, with the day always two digits and the month written
    // out.
    EXPECT_EQ(ReportFormats::PageOf(2, 3), "Page 2 of 3");
    EXPECT_EQ(ReportFormats::PrintDate(QDate(2027, 3, 5)), "05 March 2027");
    EXPECT_EQ(ReportFormats::PrintDate(QDate(2026, 12, 14)), "14 December 2026");
    // Thousands puts a comma every three digits from the right and keeps the sign in front: -45678
    // gives "-45,678", 999 gets no comma, and a value above 32 bits still groups correctly.
    const std::vector<std::pair<std::int64_t, QString>> Numbers = {{0, "0"},
                                                                   {999, "999"},
                                                                   {1000, "1,000"},
                                                                   {1234567, "1,234,567"},
                                                                   {-45678, "-45,678"},
                                                                   {123456789012LL, "123,456,789,012"}};
    for (const auto& [Value, Text] : Numbers)
        EXPECT_EQ(ReportFormats::Thousands(Value), Text) << Value;
    // FromData must turn the raw data byte in "Caf\xE9" into the same text as the UTF-8 literal.
    EXPECT_EQ(ReportFormats::FromData("Caf\xE9"), QString::fromUtf8("Café"));
}

TEST(ReportTexts, WrapKeepsEveryCharacterAndFitsTheWidth) {
    struct TCase {
        QString Text;
        double Width;
        QStringList Lines;
    };
    // Cases with an empty Lines list are checked only for width and for no lost characters; the
    // empty text wraps to one empty line, not to none.
    const std::vector<TCase> Cases = {
        {"short", 200, {"short"}},
        {"", 50, {""}},
        {"one two three four five six", 60, {}}, // only the fit is checked
        {"first\nsecond", 200, {"first", "second"}},
        {"   indented line", 300, {"   indented line"}},
        {"Supercalifragilisticexpialidocious", 30, {}},
    };
    for (const TCase& Case : Cases) {
        // The exact lines are compared only where a case gives them.
        const QStringList Lines = ReportFonts::WrapText(Case.Text, Body, Case.Width);
        if (!Case.Lines.isEmpty()) {
            EXPECT_EQ(Lines, Case.Lines) << Case.Text.toStdString();
        }
        // Every line must fit its width; 1e-6 allows for rounding in the measured floating-point
        // width.
        for (const QString& Line : Lines)
            EXPECT_LE(ReportFonts::TextWidth(Line, Body), Case.Width + 1e-6) << Line.toStdString();
        // Spaces are removed on both sides because a break may drop the space it falls on, and
        // newlines are removed from the expected text because each becomes a line break; what is
        // left must match in order, so wrapping may split the text but never drop or reorder
        // characters. "first\nsecond" gives "firstsecond" both ways.
        QString Joined = Lines.join(QString());
        QString Expected = Case.Text;
        Joined.remove(QLatin1Char(' '));
        Expected.remove(QLatin1Char(' '));
        Expected.remove(QLatin1Char('\n'));
        EXPECT_EQ(Joined, Expected) << "no character is lost: " << Case.Text.toStdString();
    }
    // The single long word cannot fit in 30 points, so it must be broken inside the word into at
    // least three lines.
    EXPECT_GT(ReportFonts::WrapText("Supercalifragilisticexpialidocious", Body, 30).size(), 2);
    // ElideText must end with the ellipsis character U+2026, and the whole result, ellipsis
    // included, must still fit in 50 points.
    const QString Elided = ReportFonts::ElideText("a rather long text for a narrow cell", Body, 50);
    EXPECT_TRUE(Elided.endsWith(QChar(0x2026)));
    EXPECT_LE(ReportFonts::TextWidth(Elided, Body), 50 + 1e-6);
}

TEST(ReportLayout, RowsFlowOverPagesWithHeaderAndFooterOnEach) {
    // 200 one-line rows are enough for more than two pages.
    std::vector<std::vector<std::string>> Data;
    for (int I = 0; I < 200; ++I)
        Data.push_back({"row " + std::to_string(I)});
    TTextRows Rows({"Name"}, Data);
    TReportModel Model = PagedModel();
    TReportSection& Section = Model.AddSection();
    Section.Title.Add(TReportElement::Label(0, 0, 200, QStringLiteral("Section title"), Bold));
    Section.Rows = &Rows;
    Section.Detail.Add(TReportElement::Field(0, 0, 200, "name", Body)); // found ignoring case
    Section.Summary.Add(TReportElement::Label(0, 2, 200, QStringLiteral("The end"), Body));

    const std::vector<TRecordedPage> Pages = RecordReport(Model);
    ASSERT_GT(Pages.size(), 2u);
    ExpectPagesSound(Pages, Model);
    // Count is the number of pages recorded, so each footer's "of N" must equal the real page
    // total.
    const int Count = static_cast<int>(Pages.size());
    for (const TRecordedPage& Page : Pages) {
        EXPECT_TRUE(Page.HasText("Test Report")) << Page.PageNo;
        EXPECT_TRUE(Page.HasText(ReportFormats::PageOf(Page.PageNo, Count))) << Page.PageNo;
        EXPECT_TRUE(Page.HasText("05 March 2027")) << Page.PageNo;
        // the footer stands below every row of its page
        const double FooterTop = Page.FindText("05 March 2027")->Rect.top();
        for (const TCanvasItem& Item : Page.Items)
            if (Item.Text.startsWith("row ")) {
                EXPECT_LT(Item.Rect.bottom(), FooterTop + 1e-6);
            }
    }
    // All 200 rows appear exactly once and in order, so no row is lost or repeated at a page
    // break.
    const auto Found = TextsStarting(Pages, "row ");
    ASSERT_EQ(Found.size(), 200u);
    for (int I = 0; I < 200; ++I)
        EXPECT_EQ(Found[static_cast<std::size_t>(I)].second, QString("row %1").arg(I));
    // The section title prints once, on the first page, and is not repeated on later pages; the
    // summary follows the last row on the last page.
    EXPECT_TRUE(Pages.front().HasText("Section title"));
    EXPECT_EQ(TextsStarting(Pages, "Section title").size(), 1u);
    EXPECT_TRUE(Pages.back().HasText("The end"));
}

TEST(ReportLayout, GroupsStartAtEveryChangeAndRepeatTheirHeaderOnNewPages) {
    // "B" comes back after "C": the layer does not regroup, it starts a header whenever the value changes.
    TTextRows Rows = GroupedRows({{"A", 3}, {"B", 120}, {"C", 2}, {"B", 1}});
    TReportModel Model = PagedModel();
    TReportSection& Section = Model.AddSection();
    Section.Rows = &Rows;
    TReportGroup Group;
    Group.Column = "Grp";
    // The header is Computed so that it reads the Grp value of the row that starts the group.
    Group.Header.Add(TReportElement::Computed(
        0, 0, 200, [](const TReportContext& C) { return "Group " + C.Text("Grp"); }, Bold));
    Group.Footer.Add(TReportElement::Computed(
        0, 0, 200,
        [](const TReportContext& C) {
            // In the footer's context C.Row is the group's last row, so the count is last minus
            // first plus one: group A covers rows 0 to 2, giving 2 - 0 + 1 = 3, and the first B
            // run covers rows 3 to 122, giving 120.
            return QString("End %1: %2 rows").arg(C.Text("Grp")).arg(C.Row - C.GroupFirst + 1);
        },
        Body));
    Section.Groups.push_back(std::move(Group));
    Section.Detail.Add(TReportElement::Field(10, 0, 200, "Name", Body));

    const std::vector<TRecordedPage> Pages = RecordReport(Model);
    ExpectPagesSound(Pages, Model);
    ASSERT_GE(Pages.size(), 2u);
    std::vector<QString> Headers;
    for (const auto& Found : TextsStarting(Pages, "Group "))
        Headers.push_back(Found.second);
    std::vector<QString> Footers;
    for (const auto& Found : TextsStarting(Pages, "End "))
        Footers.push_back(Found.second);
    // The second B run gets its own footer with 1 row, which shows that groups follow changes in
    // the row order rather than equal values.
    EXPECT_EQ(Footers,
              (std::vector<QString>{"End A: 3 rows", "End B: 120 rows", "End C: 2 rows", "End B: 1 rows"}));
    // Group B spans pages: its header stands again on top of every page it continues on.
    for (const TRecordedPage& Page : Pages) {
        // On every page the first group header must be drawn before the first row, which means a
        // group continued from the page before repeats its header at the top.
        const std::vector<QString> Texts = Page.Texts();
        const auto FirstRow =
            std::find_if(Texts.begin(), Texts.end(), [](const QString& T) { return T.startsWith("row "); });
        ASSERT_NE(FirstRow, Texts.end());
        const auto Header =
            std::find_if(Texts.begin(), Texts.end(), [](const QString& T) { return T.startsWith("Group "); });
        ASSERT_NE(Header, Texts.end()) << "page " << Page.PageNo << " has no group header";
        EXPECT_LT(Header - Texts.begin(), FirstRow - Texts.begin()) << "page " << Page.PageNo;
    }
    // A and C each start once and never cross a page, so their headers print once.
    EXPECT_EQ(std::count(Headers.begin(), Headers.end(), "Group A"), 1);
    EXPECT_EQ(std::count(Headers.begin(), Headers.end(), "Group C"), 1);
    // This count assumes the 120 rows of B reach every page after the first: one header where B
    // starts, one repeat on each of the Pages.size() - 1 later pages, and one for the later
    // one-row B run.
    EXPECT_EQ(static_cast<std::size_t>(std::count(Headers.begin(), Headers.end(), "Group B")),
              1 + (Pages.size() - 1) + 1); // first, once per continued page, and the later run
}

TEST(ReportLayout, KeepTogetherMovesAGroupThatFitsOnAnEmptyPageAndSplitsOneThatDoesNot) {
    // 30 rows make a group B that fits on an empty page; 200 rows make one taller than any page.
    for (const int Second : {30, 200}) {
        TTextRows Rows = GroupedRows({{"A", 60}, {"B", Second}});
        TReportModel Model = PagedModel();
        TReportSection& Section = Model.AddSection();
        Section.Rows = &Rows;
        TReportGroup Group;
        Group.Column = "Grp";
        // KeepTogether moves a group to a new page when it would otherwise break across pages.
        Group.KeepTogether = true;
        Group.Header.Add(TReportElement::Computed(
            0, 0, 200, [](const TReportContext& C) { return "Group " + C.Text("Grp"); }, Bold));
        Section.Groups.push_back(std::move(Group));
        Section.Detail.Add(TReportElement::Field(10, 0, 200, "Name", Body));
        const std::vector<TRecordedPage> Pages = RecordReport(Model);
        ExpectPagesSound(Pages, Model);
        // "row 60" is the first row of group B, since A holds rows 0 to 59; no other row name
        // starts with it, because there are at most 260 rows.
        const auto Rows60 = TextsStarting(Pages, "row 60");
        ASSERT_EQ(Rows60.size(), 1u);
        // With 30 rows B moves whole to page 2 and the report ends there; with 200 rows moving it
        // would not keep it together, so it starts on page 1 right after A and all 260 rows still
        // print.
        if (Second == 30) {
            EXPECT_EQ(Rows60[0].first, 2) << "group B fits on a page of its own, so it starts one";
            EXPECT_EQ(Pages.size(), 2u);
        } else {
            EXPECT_EQ(Rows60[0].first, 1) << "group B is taller than a page, so it starts where A ends";
            EXPECT_EQ(TextsStarting(Pages, "row ").size(), 260u);
        }
    }
}

TEST(ReportLayout, TwoColumnsFlowDownThenAcross) {
    TTextRows Rows = GroupedRows({{"A", 150}});
    TReportModel Model = PagedModel();
    // The columned section stands between a section above and a section below, so the test can
    // check where the columns start and what follows them.
    TReportSection& Title = Model.AddSection();
    Title.Title.Add(TReportElement::Label(0, 0, 400, QStringLiteral("Above the columns"), Bold));
    TReportSection& Section = Model.AddSection();
    Section.Rows = &Rows;
    Section.Columns = 2;
    Section.Detail.Add(TReportElement::Field(0, 0, 150, "Name", Body));
    TReportSection& After = Model.AddSection();
    After.Title.Add(TReportElement::Label(0, 0, 400, QStringLiteral("Below the columns"), Bold));

    const std::vector<TRecordedPage> Pages = RecordReport(Model);
    ExpectPagesSound(Pages, Model);
    // 150 rows fill both columns of the first page and spill onto a second page.
    ASSERT_EQ(Pages.size(), 2u);
    const TRecordedPage& First = Pages[0];
    // Top is the bottom of the title above; the columns must start at or below it.
    const double Top = First.FindText("Above the columns")->Rect.bottom();
    const double LeftX = First.FindText("row 0")->Rect.left();
    std::vector<const TCanvasItem*> Right;
    // A row counts as being in the right-hand column when its left edge is more than 100 points
    // right of row 0's.
    for (const TCanvasItem& Item : First.Items)
        if (Item.Text.startsWith("row ") && Item.Rect.left() > LeftX + 100)
            Right.push_back(&Item);
    ASSERT_FALSE(Right.empty()) << "the first page has a second column";
    // The second column starts at the top of the region with the row after the first column's last.
    const int FirstRight = Right.front()->Text.mid(4).toInt();
    const TCanvasItem* LastLeft = First.FindText(QString("row %1").arg(FirstRight - 1));
    ASSERT_NE(LastLeft, nullptr);
    EXPECT_NEAR(LastLeft->Rect.left(), LeftX, 1e-6);
    // Both columns start at the same top, that of row 0.
    EXPECT_NEAR(Right.front()->Rect.top(), First.FindText("row 0")->Rect.top(), 1e-6);
    EXPECT_GE(Right.front()->Rect.top(), Top);
    // The section after the columns stands below the taller column.
    const TCanvasItem* Below = Pages[1].FindText("Below the columns");
    ASSERT_NE(Below, nullptr);
    // On page 2 every row ends at or above the next section's title, so that section begins below
    // the taller of the two columns.
    for (const TCanvasItem& Item : Pages[1].Items)
        if (Item.Text.startsWith("row ")) {
            EXPECT_LE(Item.Rect.bottom(), Below->Rect.top() + 1e-6);
        }
    EXPECT_EQ(TextsStarting(Pages, "row ").size(), 150u);
}

TEST(ReportLayout, LongMemoSplitsBetweenLinesAndCellsWrapWithinTheirColumn) {
    QStringList Lines;
    for (int I = 0; I < 300; ++I)
        Lines << QString("memo line %1").arg(I);
    // The first Right cell is too long for its 80-point field and must wrap inside it, while the
    // Left cell is one line.
    TTextRows Rows({"Left", "Right"},
                   {{"short", "a long description that needs several lines in a narrow column of the report"},
                    {"next", "x"}});
    TReportModel Model = PagedModel();
    TReportSection& Table = Model.AddSection();
    Table.Rows = &Rows;
    Table.Detail.Add(TReportElement::Field(0, 0, 80, "Left", Body));
    Table.Detail.Add(TReportElement::Field(100, 0, 80, "Right", Body));
    TReportSection& Memo = Model.AddSection();
    // One label holds 300 lines joined by newlines, taller than a page, so the label itself must
    // split between its lines across pages.
    Memo.Title.Add(TReportElement::Label(0, 0, 400, Lines.join('\n'), Body));

    const std::vector<TRecordedPage> Pages = RecordReport(Model);
    ExpectPagesSound(Pages, Model);
    const TRecordedPage& First = Pages[0];
    // the row is as tall as its tallest cell: the next row stands below the last line of the long cell
    double LongBottom = 0;
    // The long cell's lines are the items whose left edge falls inside the Right field (x 100,
    // width 80, plus the page margin), leaving out "x" from the second row; LongBottom is the
    // bottom of the lowest wrapped line.
    for (const TCanvasItem& Item : First.Items)
        if (Item.Rect.left() >= Model.MarginLeft + 99 && Item.Rect.left() < Model.MarginLeft + 180 &&
            Item.Text != "x")
            LongBottom = std::max(LongBottom, Item.Rect.bottom());
    // The cell spans more than two line heights, that is, it wrapped to at least three lines.
    EXPECT_GT(LongBottom - First.FindText("short")->Rect.top(), 2 * ReportFonts::LineHeight(Body));
    // The next row starts below the last line of the long cell, so a row is as tall as its tallest
    // cell.
    EXPECT_GE(First.FindText("next")->Rect.top(), LongBottom - 1e-6);
    // every memo line once, in order, over several pages
    const auto Memo300 = TextsStarting(Pages, "memo line ");
    ASSERT_EQ(Memo300.size(), 300u);
    for (int I = 0; I < 300; ++I)
        EXPECT_EQ(Memo300[static_cast<std::size_t>(I)].second, QString("memo line %1").arg(I));
    // The memo's last line lands on page 3 or later, so the label split more than once.
    EXPECT_GT(Memo300.back().first, 2);
}

TEST(ReportLayout, APageDrawnAloneEqualsThatPageOfAFullRun) {
    TTextRows Rows = GroupedRows({{"A", 40}, {"B", 90}, {"C", 70}});
    TReportModel Model = PagedModel();
    TReportSection& Section = Model.AddSection();
    Section.Rows = &Rows;
    TReportGroup Group;
    Group.Column = "Grp";
    Group.Header.Add(TReportElement::Computed(
        0, 0, 200, [](const TReportContext& C) { return "Group " + C.Text("Grp"); }, Bold));
    Section.Groups.push_back(std::move(Group));
    Section.Columns = 2;
    Section.Detail.Add(TReportElement::Field(0, 0, 150, "Name", Body));

    // Run lays out the whole report; the test calls it before PageCount, DrawPages and DrawPage.
    TReportLayout Layout(Model);
    Layout.Run();
    TRecordingCanvas All;
    Layout.DrawPages(All);
    ASSERT_GE(Layout.PageCount(), 2);
    // The last page is drawn first, then pages 1 and 2, so a page drawn alone must not rely on the
    // pages before it having been drawn.
    for (int PageNo : {Layout.PageCount(), 1, 2}) {
        TRecordingCanvas One;
        Layout.DrawPage(PageNo, One);
        ASSERT_EQ(One.Pages().size(), 1u);
        const auto& Expected = All.Pages()[static_cast<std::size_t>(PageNo - 1)].Items;
        const auto& Actual = One.Pages()[0].Items;
        // Items are compared by text and by exact rectangle with no tolerance, so the repeated
        // group headers and the column positions must come out the same when a page is drawn
        // alone.
        ASSERT_EQ(Actual.size(), Expected.size()) << PageNo;
        for (std::size_t I = 0; I < Actual.size(); ++I) {
            EXPECT_EQ(Actual[I].Text, Expected[I].Text);
            EXPECT_EQ(Actual[I].Rect, Expected[I].Rect);
        }
    }
}

TEST(ReportPdf, WrittenFileHasTheTextsPagesAndEmbeddedFonts) {
    std::vector<std::vector<std::string>> Data;
    for (int I = 0; I < 150; ++I)
        Data.push_back({"Caf\xE9 " + std::to_string(I)});
    TTextRows Rows({"Name"}, Data);
    TReportModel Model = PagedModel();
    Model.DocumentName = "x_txt_ValidationSummary";
    TReportSection& Section = Model.AddSection();
    Section.Rows = &Rows;
    Section.Detail.Add(TReportElement::Field(0, 0, 200, "Name", Body));
    Section.Summary.Add(
        TReportElement::Label(0, 0, 300, QStringLiteral("Sum \u2714 \u2718"), {TReportFace::Mono, 7.5}));

    // The layout is run here only for its page count; WriteReportPdfFile is given the same model,
    // so both must lay out the same number of pages.
    TReportLayout Layout(Model);
    Layout.Run();
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath("x_txt_ValidationSummary.pdf");
    WriteReportPdfFile(Model, FileName);
    const QString Text = PdfText(FileName);
    // The last row's text must be extractable with the converted character intact.
    EXPECT_TRUE(Text.contains(QString::fromUtf8("Café 149")));
    EXPECT_TRUE(Text.contains(ReportFormats::PageOf(Layout.PageCount(), Layout.PageCount())));
    EXPECT_EQ(PdfPageCount(FileName), Layout.PageCount());
    // A name must be followed by a newline or a space, so that "DejaVuSans" is not matched only as
    // the start of "DejaVuSans-Bold".
    const QString Fonts = RunPoppler("pdffonts", {FileName});
    for (const char* Font : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono"})
        EXPECT_TRUE(Fonts.contains(QString(Font) + "\n") || Fonts.contains(QString(Font) + " ")) << Font;
    for (const QString& Line : Fonts.split('\n'))
        if (Line.startsWith("DejaVu")) {
            // Each font line is split on runs of spaces, and its fifth field is taken as the
            // embedded flag, which must read "yes".
            EXPECT_EQ(Line.split(' ', Qt::SkipEmptyParts).value(4), "yes")
                << "embedded: " << Line.toStdString();
        }
    const QString Info = RunPoppler("pdfinfo", {FileName});
    EXPECT_TRUE(Info.contains("x_txt_ValidationSummary"));
    EXPECT_TRUE(Info.contains("Valdrix2"));
    // The page size reported by pdfinfo must be A4.
    EXPECT_TRUE(Info.contains("(A4)")) << Info.toStdString();
}

TEST(ReportPdf, AFailedWriteNamesTheFileAndLeavesNoFile) {
    TReportModel Model = PagedModel();
    Model.AddSection().Title.Add(TReportElement::Label(0, 0, 100, "x", Body));
    QTemporaryDir Folder;
    // The subfolders do not exist, so the file cannot be created and the write must fail.
    const QString FileName = Folder.filePath("missing/sub/report.pdf");
    try {
        WriteReportPdfFile(Model, FileName);
        FAIL() << "no error";
    } catch (const std::runtime_error& Error) {
        // The error message must name the file that could not be written.
        EXPECT_NE(std::string(Error.what()).find(FileName.toStdString()), std::string::npos);
    }
    // After the failure nothing is left behind: no file, no subfolder, nothing else in the
    // temporary folder.
    EXPECT_FALSE(QFile::exists(FileName));
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}
