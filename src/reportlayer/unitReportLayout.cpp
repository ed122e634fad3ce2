/*
 * Paginates a report model. Run walks the flow of items (section titles, group footers and
 * headers, detail rows and summaries) one page at a time without a canvas and records the position
 * where each page starts. DrawPage runs the same RunPage from a recorded start with a canvas, so
 * the drawn pages follow the measured pagination. A TFlowPos names one item by section, row and
 * sub-index, plus an offset into a band already partly printed; Item maps a position to its band,
 * and Next steps through the same sequence. Group changes come from comparing group-column cell
 * bytes with the previous row, behind a one-entry cache. RunPage lays bands out into atoms, then
 * fits them into columns, splits them at clean cuts, or moves them to the next column or page.
 */
#include "reportlayer/unitReportLayout.h"

#include "reportlayer/unitReportCanvas.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Tolerance for comparing heights, so that a band that fits exactly is not moved because of
// rounding.
constexpr double cdblEPS = 1e-6;
}

//! One placed piece of a laid-out band, relative to the band's top-left corner.
struct TReportLayout::TAtom {
    // Points into a band of the model, so an atom is valid only while the model lives.
    const TReportElement* Element = nullptr;
    QRectF Rect;  // a line's two ends span it
    QString Text; // one line of a text element
    double Top() const { return Rect.top(); }
    double Bottom() const { return Rect.bottom(); }
};

//! A band laid out for one row: its height and its pieces.
struct TReportLayout::TBandLayout {
    // Starts at the band's design height and grows to the lowest bottom of its elements.
    double Height = 0;
    std::vector<TAtom> Atoms;
    std::vector<const TReportElement*> Stretched; // rules and frames over the band's height
};

TReportLayout::TReportLayout(const TReportModel& Model) : FModel(Model) {}

void TReportLayout::Run() {
    ReportFonts::EnsureRegistered();
    FRowCounts.clear();
    FGroupColumns.clear();
    for (const TReportSection& Section : FModel.Sections) {
        // Item, Next and OpenLevels are written for at most two group levels.
        if (Section.Groups.size() > 2)
            throw std::invalid_argument("a report section has at most two group levels");
        FRowCounts.push_back(Section.RowCount());
        std::vector<int> Columns;
        // Group column indexes are resolved once here, so ChangeLevel reads cells by index.
        for (const TReportGroup& Group : Section.Groups)
            Columns.push_back(Section.ColumnIndex(Group.Column));
        FGroupColumns.push_back(std::move(Columns));
    }
    // Clears the ChangeLevel cache, since its row data may have changed since the last run.
    FChangeSection = -1;
    TReportContext PageContext;
    PageContext.PageNo = 1;
    PageContext.PageCount = 1;
    PageContext.PrintDate = FModel.PrintDate;
    // The header and footer are measured once, with the context of page 1, and these heights
    // reserve the same room on every page.
    FHeaderHeight = FModel.PageHeader.IsUsed() ? LayoutBand(FModel.PageHeader, PageContext).Height : 0;
    FFooterHeight = FModel.PageFooter.IsUsed() ? LayoutBand(FModel.PageFooter, PageContext).Height : 0;
    // The body must keep some height; otherwise no band could ever be placed.
    if (FHeaderHeight + FFooterHeight >= FModel.PageHeight - FModel.MarginTop - FModel.MarginBottom)
        throw std::invalid_argument("the page header and footer leave no room for the report");

    FPageStarts.clear();
    TFlowPos Pos;
    for (;;) {
        FPageStarts.push_back(Pos);
        // Each page is run without a canvas only to find where the next page starts.
        const TFlowPos NextStart = RunPage(Pos, PageCount(), nullptr);
        if (Item(NextStart).Kind == TItemKind::End)
            break;
        // A page that starts and ends at the same position placed nothing, and the loop would
        // never finish.
        if (NextStart == Pos)
            throw std::logic_error("report layout made no progress");
        Pos = NextStart;
    }
}

void TReportLayout::DrawPage(int PageNo, TReportCanvas& Canvas) const {
    if (PageNo < 1 || PageNo > PageCount())
        throw std::out_of_range("no such report page");
    // The page is laid out again from its recorded start, this time drawing.
    RunPage(FPageStarts[static_cast<std::size_t>(PageNo - 1)], PageNo, &Canvas);
}

void TReportLayout::DrawPages(TReportCanvas& Canvas, int FromPage, int ToPage) const {
    // FromPage below 1 becomes 1, and a negative or too large ToPage becomes the last page, so
    // DrawPages(Canvas, 0, -1) draws every page.
    FromPage = std::max(FromPage, 1);
    if (ToPage < 0 || ToPage > PageCount())
        ToPage = PageCount();
    for (int PageNo = FromPage; PageNo <= ToPage; ++PageNo)
        DrawPage(PageNo, Canvas);
}

// Returns the outermost group level whose value changed from the previous row, or the group count
// when none changed; row 0 returns 0, so every group opens there. For example, with two groups, a
// row where only the inner value changes returns 1: one footer and one header, both at level 1.
int TReportLayout::ChangeLevel(int Section, int Row) const {
    if (Row == 0)
        return 0;
    // A one-entry cache held in mutable members, because Item and Next ask about the same row
    // again and again.
    if (Section == FChangeSection && Row == FChangeRow)
        return FChangeValue;
    const TReportSection& S = FModel.Sections[static_cast<std::size_t>(Section)];
    const std::vector<int>& Columns = FGroupColumns[static_cast<std::size_t>(Section)];
    int Level = static_cast<int>(Columns.size());
    for (int L = 0; L < static_cast<int>(Columns.size()); ++L) {
        const int Column = Columns[static_cast<std::size_t>(L)];
        // Cells are compared as raw bytes.
        if (S.CellBytes(Row, Column) != S.CellBytes(Row - 1, Column)) {
            Level = L;
            break;
        }
    }
    FChangeSection = Section;
    FChangeRow = Row;
    FChangeValue = Level;
    return Level;
}

// Walks back while the group at Level continues, meaning the change level at Row is deeper than
// Level; the result is the first row of the group that ends at LastRow.
int TReportLayout::GroupFirstRow(int Section, int Level, int LastRow) const {
    int Row = LastRow;
    while (Row > 0 && ChangeLevel(Section, Row) > Level)
        --Row;
    return Row;
}

// Row -1 is the section title. For each row, the sub-indexes run through the footers of the
// closing groups (innermost first, belonging to the previous row), then the headers of the opening
// groups (outermost first), then the detail. For example, with G = 2 and C = 1, Sub 0 is the
// level-1 footer of the previous row, Sub 1 is the level-1 header and Sub 2 is the detail. Row N
// holds the final footers and then the summary.
TReportLayout::TItem TReportLayout::Item(const TFlowPos& Pos) const {
    TItem Result;
    // A position past the last section gives the default item; callers test its Kind against End.
    if (Pos.Section >= static_cast<int>(FModel.Sections.size()))
        return Result;
    const TReportSection& S = FModel.Sections[static_cast<std::size_t>(Pos.Section)];
    const int N = FRowCounts[static_cast<std::size_t>(Pos.Section)];
    const int G = static_cast<int>(S.Groups.size());
    if (Pos.Row < 0) {
        Result.Kind = TItemKind::Title;
        Result.Band = &S.Title;
        return Result;
    }
    if (Pos.Row < N) {
        const int C = ChangeLevel(Pos.Section, Pos.Row);
        // Row 0 closes nothing, because no group is open before it.
        const int Footers = Pos.Row > 0 ? G - C : 0;
        const int Headers = G - C;
        if (Pos.Sub < Footers) {
            Result.Kind = TItemKind::GroupFooter;
            Result.Level = G - 1 - Pos.Sub;
            Result.Row = Pos.Row - 1;
            Result.Band = &S.Groups[static_cast<std::size_t>(Result.Level)].Footer;
        } else if (Pos.Sub < Footers + Headers) {
            Result.Kind = TItemKind::GroupHeader;
            Result.Level = C + Pos.Sub - Footers;
            Result.Row = Pos.Row;
            Result.Band = &S.Groups[static_cast<std::size_t>(Result.Level)].Header;
        } else {
            Result.Kind = TItemKind::Detail;
            Result.Row = Pos.Row;
            Result.Band = &S.Detail;
        }
        return Result;
    }
    // The closing footers come only if the section had rows; an empty section goes straight to its
    // summary.
    const int Footers = N > 0 ? G : 0;
    if (Pos.Sub < Footers) {
        Result.Kind = TItemKind::GroupFooter;
        Result.Level = G - 1 - Pos.Sub;
        Result.Row = N - 1;
        Result.Band = &S.Groups[static_cast<std::size_t>(Result.Level)].Footer;
    } else {
        Result.Kind = TItemKind::Summary;
        Result.Band = &S.Summary;
    }
    return Result;
}

// Next must count the sub-items exactly as Item does. It resets Offset because the next item
// starts unprinted, and after the summary it moves to the next section's title.
TReportLayout::TFlowPos TReportLayout::Next(const TFlowPos& Pos) const {
    TFlowPos Result = Pos;
    Result.Offset = 0;
    const TReportSection& S = FModel.Sections[static_cast<std::size_t>(Pos.Section)];
    const int N = FRowCounts[static_cast<std::size_t>(Pos.Section)];
    const int G = static_cast<int>(S.Groups.size());
    if (Pos.Row < 0) {
        Result.Row = 0;
        Result.Sub = 0;
    } else if (Pos.Row < N) {
        const int C = ChangeLevel(Pos.Section, Pos.Row);
        const int Count = (Pos.Row > 0 ? G - C : 0) + (G - C) + 1;
        if (Pos.Sub + 1 < Count) {
            ++Result.Sub;
        } else {
            ++Result.Row;
            Result.Sub = 0;
        }
    } else {
        const int Count = (N > 0 ? G : 0) + 1;
        if (Pos.Sub + 1 < Count) {
            ++Result.Sub;
        } else {
            ++Result.Section;
            Result.Row = -1;
            Result.Sub = 0;
        }
    }
    return Result;
}

TReportContext TReportLayout::Context(const TItem& Item, int Section, int PageNo) const {
    TReportContext Context;
    Context.Section = &FModel.Sections[static_cast<std::size_t>(Section)];
    Context.Row = Item.Row;
    // GroupFirst gives a footer the first row of its group, so the footer can cover the group's
    // rows.
    if (Item.Kind == TItemKind::GroupFooter)
        Context.GroupFirst = GroupFirstRow(Section, Item.Level, Item.Row);
    Context.PageNo = PageNo;
    Context.PageCount = PageCount();
    Context.PrintDate = FModel.PrintDate;
    return Context;
}

// Text elements become one atom per non-empty wrapped or elided line, each one line high and
// stacked from the element's top. Other elements become a single atom each. The band height grows
// to the lowest element bottom. For example, a text at top 10 with design height 12 that wraps to
// 3 lines of 9.6 points ends at 38.8.
TReportLayout::TBandLayout TReportLayout::LayoutBand(const TReportBand& Band,
                                                     const TReportContext& Context) const {
    TBandLayout Result;
    Result.Height = Band.Height;
    for (const TReportElement& Element : Band.Elements) {
        if (!Element.Visible)
            continue;
        // Stretched elements get no atom; DrawSlice draws them over each slice's height.
        if (Element.StretchToBand) {
            Result.Stretched.push_back(&Element);
            continue;
        }
        double Bottom = Element.Rect.bottom();
        if (Element.Kind == TReportElementKind::Text) {
            QString Text;
            // The text comes from Compute if it is set, otherwise from the named column, otherwise
            // from the literal text.
            if (Element.Compute)
                Text = Element.Compute(Context);
            else if (!Element.Column.empty())
                Text = Context.Text(Element.Column);
            else
                Text = Element.Text;
            const double LineHeight = ReportFonts::LineHeight(Element.Font);
            QStringList Lines;
            if (Element.Overflow == TReportOverflow::Elide)
                Lines.append(ReportFonts::ElideText(Text, Element.Font, Element.Rect.width()));
            else
                Lines = ReportFonts::WrapText(Text, Element.Font, Element.Rect.width());
            for (qsizetype Line = 0; Line < Lines.size(); ++Line) {
                if (Lines[Line].isEmpty())
                    continue;
                TAtom Atom;
                Atom.Element = &Element;
                Atom.Rect = QRectF(Element.Rect.left(), Element.Rect.top() + Line * LineHeight,
                                   Element.Rect.width(), LineHeight);
                Atom.Text = Lines[Line];
                Result.Atoms.push_back(std::move(Atom));
            }
            // The element keeps at least its design height and at least one line, even when its
            // text is empty.
            Bottom = Element.Rect.top() +
                     std::max(Element.Rect.height(),
                              static_cast<double>(std::max<qsizetype>(Lines.size(), 1)) * LineHeight);
        } else {
            TAtom Atom;
            Atom.Element = &Element;
            Atom.Rect = Element.Rect;
            Result.Atoms.push_back(std::move(Atom));
        }
        Result.Height = std::max(Result.Height, Bottom);
    }
    return Result;
}

// Finds the lowest cut at or above Limit that crosses no atom: any atom straddling the cut pulls
// it up to that atom's top, and the loop repeats because the new cut may straddle another atom.
// For example, atoms 0–10 and 8–20 with Limit 15 give 8, then 0. A cut at or above From means
// nothing fits, so From is returned.
double TReportLayout::SplitPoint(const TBandLayout& Layout, double From, double Limit) {
    double Cut = Limit;
    bool Changed = true;
    while (Changed) {
        Changed = false;
        for (const TAtom& Atom : Layout.Atoms)
            if (Atom.Top() < Cut - cdblEPS && Atom.Bottom() > Cut + cdblEPS) {
                Cut = Atom.Top();
                Changed = true;
            }
    }
    return Cut <= From + cdblEPS ? From : Cut;
}

void TReportLayout::DrawSlice(const TBandLayout& Layout, double From, double To, double X, double Y,
                              TReportCanvas& Canvas) {
    // The slice that reaches the band's bottom is the last one.
    const bool Last = To >= Layout.Height - cdblEPS;
    // Shift maps band coordinate From onto page coordinate Y.
    const double Shift = Y - From;
    for (const TAtom& Atom : Layout.Atoms) {
        // Only atoms wholly inside [From, To] are drawn, so an atom crossing the cut waits for the
        // slice that holds it.
        if (Atom.Top() < From - cdblEPS || Atom.Bottom() > To + cdblEPS)
            continue;
        // A zero-height atom lying on To, such as a horizontal rule, is left for the next slice
        // unless this slice is the last, so it is drawn exactly once.
        if (!(Atom.Top() < To - cdblEPS || Last))
            continue;
        const TReportElement& Element = *Atom.Element;
        const QRectF Rect = Atom.Rect.translated(X, Shift);
        switch (Element.Kind) {
        case TReportElementKind::Text:
            Canvas.DrawText(Rect, Atom.Text, Element.Font, Element.Color, Element.Align);
            break;
        case TReportElementKind::Rule:
            Canvas.DrawLine(Rect.left(), Rect.top(), Rect.right(), Rect.bottom(), Element.LineWidth,
                            Element.Color);
            break;
        case TReportElementKind::Frame:
            Canvas.DrawRect(Rect, Element.Color, Element.Fill);
            break;
        case TReportElementKind::Picture:
            Canvas.DrawPicture(Rect, Element.Picture);
            break;
        case TReportElementKind::Custom:
            Canvas.DrawCustom(Rect, Element.Draw);
            break;
        }
    }
    const double SliceTop = Y;
    // Stretched elements span this slice's share of the band; To can lie past Height, hence the
    // min.
    const double SliceBottom = Y + (std::min(To, Layout.Height) - From);
    for (const TReportElement* Element : Layout.Stretched) {
        if (Element->Kind == TReportElementKind::Rule) {
            const double Left = X + Element->Rect.left();
            // A stretched rule is vertical, placed at the element's left edge.
            Canvas.DrawLine(Left, SliceTop, Left, SliceBottom, Element->LineWidth, Element->Color);
        } else if (Element->Kind == TReportElementKind::Frame) {
            Canvas.DrawRect(
                QRectF(X + Element->Rect.left(), SliceTop, Element->Rect.width(), SliceBottom - SliceTop),
                Element->Color, Element->Fill);
        }
    }
}

// An unused band takes no room, and a fixed-height band gives its height without being laid out.
double TReportLayout::BandHeight(const TFlowPos& Pos, int PageNo) const {
    const TItem It = Item(Pos);
    if (!It.Band || !It.Band->IsUsed())
        return 0;
    if (It.Band->FixedHeight)
        return It.Band->Height;
    return LayoutBand(*It.Band, Context(It, Pos.Section, PageNo)).Height;
}

// Adds up band heights from a group header to the footer of the same level, stopping early once
// Limit is passed or at the summary, the end of the flow or another section.
double TReportLayout::GroupHeight(TFlowPos Pos, double Limit, int PageNo) const {
    const TItem Header = Item(Pos);
    const int Section = Pos.Section;
    double Height = 0;
    for (;;) {
        const TItem It = Item(Pos);
        if (It.Kind == TItemKind::End || It.Kind == TItemKind::Summary || Pos.Section != Section)
            break;
        Height += BandHeight(Pos, PageNo);
        if (Height > Limit)
            break;
        if (It.Kind == TItemKind::GroupFooter && It.Level == Header.Level)
            break;
        Pos = Next(Pos);
    }
    return Height;
}

// Height of the first used header or detail after Pos, so a group header is not left alone at the
// foot of a column; a footer, summary or other item coming first gives 0.
double TReportLayout::NextHeight(TFlowPos Pos, int PageNo) const {
    for (;;) {
        Pos = Next(Pos);
        const TItem It = Item(Pos);
        if (It.Kind != TItemKind::GroupHeader && It.Kind != TItemKind::Detail)
            return 0;
        if (It.Band->IsUsed())
            return BandHeight(Pos, PageNo);
    }
}

// The groups whose headers are reprinted at a continuation: levels 0 to L−1 before a level-L
// header, every level before a detail, and levels 0 to L before a level-L footer.
std::vector<int> TReportLayout::OpenLevels(const TFlowPos& Pos, const TItem& It) const {
    int Count = 0;
    switch (It.Kind) {
    case TItemKind::GroupHeader:
        Count = It.Level;
        break;
    case TItemKind::Detail:
        Count = static_cast<int>(FModel.Sections[static_cast<std::size_t>(Pos.Section)].Groups.size());
        break;
    case TItemKind::GroupFooter:
        Count = It.Level + 1;
        break;
    default:
        break;
    }
    std::vector<int> Levels;
    for (int Level = 0; Level < Count; ++Level)
        Levels.push_back(Level);
    return Levels;
}

// With a null canvas it only measures. It returns the position where the next page starts, with
// Offset set when a band was split.
TReportLayout::TFlowPos TReportLayout::RunPage(const TFlowPos& Start, int PageNo,
                                               TReportCanvas* Canvas) const {
    const double Left = FModel.MarginLeft;
    const double BodyTop = FModel.MarginTop + FHeaderHeight;
    const double BodyBottom = FModel.PageHeight - FModel.MarginBottom - FFooterHeight;
    if (Canvas) {
        Canvas->BeginPage(PageNo);
        TReportContext PageContext;
        PageContext.PageNo = PageNo;
        PageContext.PageCount = PageCount();
        PageContext.PrintDate = FModel.PrintDate;
        // The header and footer are laid out again with this page's own context, such as its page
        // number.
        if (FModel.PageHeader.IsUsed()) {
            const TBandLayout Header = LayoutBand(FModel.PageHeader, PageContext);
            DrawSlice(Header, 0, Header.Height, Left, FModel.MarginTop, *Canvas);
        }
        if (FModel.PageFooter.IsUsed()) {
            const TBandLayout Footer = LayoutBand(FModel.PageFooter, PageContext);
            DrawSlice(Footer, 0, Footer.Height, Left, BodyBottom, *Canvas);
        }
    }

    TFlowPos Pos = Start;
    double Y = BodyTop;
    int Column = 0;
    int CurrentSection = -1;
    double RegionTop = BodyTop;   // where the columns of the current section start on this page
    double SectionBottom = Y;     // the lowest point of the current section's columns
    double ColumnStart = BodyTop; // where the current column's own bands start (after reprinted headers)

    // Prints the headers of the groups that continue from an earlier page or column.
    auto Reprint = [&](double X) {
        const TItem It = Item(Pos);
        if (It.Kind == TItemKind::End)
            return;
        const TReportSection& S = FModel.Sections[static_cast<std::size_t>(Pos.Section)];
        for (int Level : OpenLevels(Pos, It)) {
            const TReportGroup& Group = S.Groups[static_cast<std::size_t>(Level)];
            if (!Group.ReprintHeader || !Group.Header.IsUsed())
                continue;
            TItem HeaderItem;
            HeaderItem.Kind = TItemKind::GroupHeader;
            HeaderItem.Level = Level;
            HeaderItem.Row = It.Row;
            const TBandLayout Layout = LayoutBand(Group.Header, Context(HeaderItem, Pos.Section, PageNo));
            // Reprinting stops at the first header that would not fit.
            if (Y + Layout.Height > BodyBottom)
                break;
            if (Canvas)
                DrawSlice(Layout, 0, Layout.Height, X, Y, *Canvas);
            Y += Layout.Height;
        }
        // ColumnStart is set below the reprinted headers, so the column still counts as empty and
        // the break rules below cannot push the next band away forever.
        ColumnStart = Y;
    };

    // Headers are reprinted only once, before the page's first item.
    bool Started = false;
    for (;;) {
        const TItem It = Item(Pos);
        if (It.Kind == TItemKind::End)
            return Pos;
        const TReportSection& S = FModel.Sections[static_cast<std::size_t>(Pos.Section)];
        // When a section follows another, it starts below the lowest column of the previous
        // section.
        if (Pos.Section != CurrentSection) {
            if (CurrentSection >= 0)
                Y = std::max(Y, SectionBottom);
            const bool SectionStart = Pos.Row < 0 && Pos.Sub == 0 && Pos.Offset == 0;
            // Only a true section start, not a continuation, moves to a new page, and only if
            // something is already printed on this page.
            if (SectionStart && S.StartOnNewPage && Y > BodyTop + cdblEPS)
                return Pos;
            CurrentSection = Pos.Section;
            Column = 0;
            RegionTop = Y;
            SectionBottom = Y;
        }
        const bool IsTitle = It.Kind == TItemKind::Title;
        // A title spans the whole body; other items use the section's columns. For example, a body
        // 500 points wide with 2 columns and a gap of 20 gives columns 240 points wide, the second
        // starting at Left + 260.
        const int Columns = IsTitle ? 1 : std::max(S.Columns, 1);
        const double ColumnWidth = (FModel.BodyWidth() - (Columns - 1) * S.ColumnGap) / Columns;
        const double X = Left + Column * (ColumnWidth + S.ColumnGap);
        if (!Started) {
            Started = true;
            Reprint(X);
        }
        // RegionTop follows the title, so the columns start at the title's bottom.
        if (IsTitle) {
            RegionTop = Y;
        } else if (Pos.Row == 0 && Pos.Sub == 0 && Pos.Offset == 0 && Column == 0) {
            RegionTop = Y; // the columns start below the title
        }
        if (!It.Band->IsUsed()) {
            Pos = Next(Pos);
            continue;
        }

        TBandLayout Layout;
        // While measuring, a fixed-height band skips layout and uses its design height.
        if (Canvas || !It.Band->FixedHeight)
            Layout = LayoutBand(*It.Band, Context(It, Pos.Section, PageNo));
        if (It.Band->FixedHeight)
            Layout.Height = It.Band->Height;
        // Height is what is left of the band after the part printed on earlier pages.
        const double Height = Layout.Height - Pos.Offset;
        const double Avail = BodyBottom - Y;
        // AtTop means that nothing but reprinted headers stands in this column; moving the band is
        // never chosen there, which guarantees progress.
        const bool AtTop = Y <= ColumnStart + cdblEPS;
        const double Full = BodyBottom - ColumnStart;
        bool Break = false;
        // Keeping a group header with its content: a KeepTogether group moves on when it does not
        // fit here but would fit a fresh column; otherwise the header moves on when it and the
        // next band do not fit here but would fit together.
        if (Pos.Offset == 0 && It.Kind == TItemKind::GroupHeader && !AtTop) {
            const TReportGroup& Group = S.Groups[static_cast<std::size_t>(It.Level)];
            if (Group.KeepTogether) {
                const double GroupTotal = GroupHeight(Pos, Full, PageNo);
                Break = GroupTotal > Avail + cdblEPS && GroupTotal <= Full + cdblEPS;
            }
            if (!Break) {
                const double WithNext = Height + NextHeight(Pos, PageNo);
                Break = WithNext > Avail + cdblEPS && WithNext <= Full + cdblEPS;
            }
        }
        if (!Break) {
            if (Height <= Avail + cdblEPS) {
                if (Canvas)
                    DrawSlice(Layout, Pos.Offset, Layout.Height, X, Y, *Canvas);
                Y += Height;
                SectionBottom = std::max(SectionBottom, Y);
                Pos = Next(Pos);
                continue;
            }
            // A band that does not fit moves whole when it is KeepTogether or would fit a fresh
            // column; at the top of a column it is split instead.
            if (Pos.Offset == 0 && !AtTop && (It.Band->KeepTogether || Layout.Height <= Full + cdblEPS)) {
                Break = true;
            } else {
                // Split at the lowest clean cut within the room left.
                double Cut = SplitPoint(Layout, Pos.Offset, Pos.Offset + Avail);
                if (Cut <= Pos.Offset + cdblEPS) {
                    if (!AtTop)
                        Break = true;
                    else
                        Cut = Pos.Offset + Avail; // nothing breaks cleanly on an empty page: cut anyway
                }
                if (!Break) {
                    if (Canvas)
                        DrawSlice(Layout, Pos.Offset, Cut, X, Y, *Canvas);
                    Y += Cut - Pos.Offset;
                    SectionBottom = std::max(SectionBottom, Y);
                    Pos.Offset = Cut;
                }
            }
        }
        // The rest goes to the next column, or the next page.
        if (!IsTitle && Column + 1 < Columns) {
            ++Column;
            // The next column starts at the section's region top, beside the earlier columns.
            Y = RegionTop;
            Reprint(Left + Column * (ColumnWidth + S.ColumnGap));
            continue;
        }
        // The returned position keeps Offset, so the next page continues a split band.
        return Pos;
    }
}
