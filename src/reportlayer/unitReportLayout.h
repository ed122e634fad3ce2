// Pagination of a report model: the first pass keeps where each page starts, the second draws any page from
// its start onto a canvas.
#pragma once

#include "reportlayer/unitReportModel.h"

#include <vector>

class TReportCanvas;

//! Lays a report out into A4 pages in points and draws pages on demand.
class TReportLayout {
public:
    //! A layout of Model (not owned; it and its row sources must outlive the layout).
    explicit TReportLayout(const TReportModel& Model);

    //! The first pass: walks the report once and keeps each page's start.
    void Run();
    //! The number of pages after Run.
    int PageCount() const noexcept { return static_cast<int>(FPageStarts.size()); }
    //! Draws page PageNo (from 1) onto Canvas.
    void DrawPage(int PageNo, TReportCanvas& Canvas) const;
    //! Draws pages FromPage to ToPage (from 1, clamped to the pages there are) onto Canvas.
    void DrawPages(TReportCanvas& Canvas, int FromPage = 1, int ToPage = -1) const;
    //! The model laid out.
    const TReportModel& Model() const noexcept { return FModel; }

private:
    //! A place in the flow: a band of a section and how far into it a page starts.
    struct TFlowPos {
        int Section = 0;   //!< the section
        int Row = -1;      //!< -1 the title, 0..N-1 a row's bands, N the closing footers and the summary
        int Sub = 0;       //!< the band among those of the row
        double Offset = 0; //!< how much of the band stood on earlier pages
        bool operator==(const TFlowPos&) const = default;
    };
    enum class TItemKind { End, Title, GroupHeader, Detail, GroupFooter, Summary };
    struct TItem {
        TItemKind Kind = TItemKind::End;
        const TReportBand* Band = nullptr;
        int Row = -1;
        int Level = -1;
    };
    struct TAtom;
    struct TBandLayout;

    TItem Item(const TFlowPos& Pos) const;
    TFlowPos Next(const TFlowPos& Pos) const;
    int ChangeLevel(int Section, int Row) const;
    int GroupFirstRow(int Section, int Level, int LastRow) const;
    TReportContext Context(const TItem& Item, int Section, int PageNo) const;
    TBandLayout LayoutBand(const TReportBand& Band, const TReportContext& Context) const;
    double BandHeight(const TFlowPos& Pos, int PageNo) const;
    double GroupHeight(TFlowPos Pos, double Limit, int PageNo) const;
    double NextHeight(TFlowPos Pos, int PageNo) const;
    std::vector<int> OpenLevels(const TFlowPos& Pos, const TItem& Item) const;
    static double SplitPoint(const TBandLayout& Layout, double From, double Limit);
    static void DrawSlice(const TBandLayout& Layout, double From, double To, double X, double Y,
                          TReportCanvas& Canvas);
    TFlowPos RunPage(const TFlowPos& Start, int PageNo, TReportCanvas* Canvas) const;

    const TReportModel& FModel;
    std::vector<int> FRowCounts;                 // per section
    std::vector<std::vector<int>> FGroupColumns; // per section and level: the column of the group's value
    double FHeaderHeight = 0;
    double FFooterHeight = 0;
    std::vector<TFlowPos> FPageStarts;
    mutable int FChangeSection = -1; // the last change level computed, by section and row
    mutable int FChangeRow = -1;
    mutable int FChangeValue = 0;
};
