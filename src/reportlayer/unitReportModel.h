// The banded report model: page header and footer, sections with title, groups, detail and summary bands,
// and the elements bands are made of. Sizes are in points.
#pragma once

#include "reportlayer/unitReportCanvas.h"
#include "reportlayer/unitReportFonts.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TRowSource;
struct TReportSection;

//! What a band sees when it is laid out: the row it stands for, its group's rows and the page.
struct TReportContext {
    const TReportSection* Section = nullptr; //!< the section; null in the page header and footer
    int Row = -1;                            //!< the row of a detail band, a group's first row in its header
                                             //!< and its last row in its footer; -1 for none
    int GroupFirst = -1;                     //!< a group footer's first row; -1 elsewhere
    int PageNo = 0;                          //!< the page drawn, from 1 (0 while measuring)
    int PageCount = 0;                       //!< the number of pages (0 while measuring)
    QDate PrintDate;                         //!< the print date of the report

    //! The text of Column in the current row (the data's bytes converted); empty for a missing column or row.
    QString Text(std::string_view Column) const { return TextAt(Row, Column); }
    //! The text of Column in row RowNo.
    QString TextAt(int RowNo, std::string_view Column) const;
    //! The bytes of Column in row RowNo, as stored; empty for a missing column or row.
    std::string BytesAt(int RowNo, std::string_view Column) const;
    //! The integer of Column in row RowNo; 0 for a missing column or a value that is not a number.
    std::int64_t IntegerAt(int RowNo, std::string_view Column) const;
};

//! A text computed when a band is laid out.
using TReportTextFunction = std::function<QString(const TReportContext&)>;

//! The kinds of elements.
enum class TReportElementKind {
    Text,    //!< a static text, a column of the row or a computed text
    Rule,    //!< a line
    Frame,   //!< a rectangle
    Picture, //!< a picture
    Custom   //!< custom drawing
};

//! What a text does when it is wider than its element.
enum class TReportOverflow {
    Wrap, //!< word-wrapped into as many lines as it needs (the element and its band grow)
    Elide //!< one line cut with "…"
};

//! One element of a band, placed relative to the band's top-left corner.
struct TReportElement {
    TReportElementKind Kind = TReportElementKind::Text; //!< the kind
    QRectF Rect;                                        //!< place and size (a text's height is its minimum)
    TReportFont Font;                                   //!< the font of a text
    QColor Color = Qt::black;                           //!< the colour of a text, rule or frame
    QColor Fill;                                        //!< the fill of a frame (none when invalid)
    TReportAlign Align = TReportAlign::Left;            //!< the alignment of a text
    TReportOverflow Overflow = TReportOverflow::Wrap;   //!< what a long text does
    QString Text;                                       //!< a static text
    std::string Column;                                 //!< the column a text reads, when set
    TReportTextFunction Compute;                        //!< the function a text is computed by, when set
    double LineWidth = 0.5;                             //!< the width of a rule or a frame's outline
    bool StretchToBand = false; //!< a rule or frame spans the band's whole height as laid out
    QImage Picture;             //!< the picture
    TCustomDraw Draw;           //!< the custom drawing
    bool Visible = true;        //!< hidden elements take no place

    //! A static text.
    static TReportElement Label(double Left, double Top, double Width, const QString& Text,
                                const TReportFont& Font, TReportAlign Align = TReportAlign::Left);
    //! A text that reads Column of the row.
    static TReportElement Field(double Left, double Top, double Width, std::string Column,
                                const TReportFont& Font, TReportAlign Align = TReportAlign::Left);
    //! A computed text.
    static TReportElement Computed(double Left, double Top, double Width, TReportTextFunction Compute,
                                   const TReportFont& Font, TReportAlign Align = TReportAlign::Left);
    //! A horizontal rule from Left over Width at Top.
    static TReportElement HRule(double Left, double Top, double Width, double LineWidth = 0.5);
    //! A vertical rule at Left over the band's height.
    static TReportElement VRule(double Left, double LineWidth = 0.5);
    //! A picture in Rect.
    static TReportElement Image(const QRectF& Rect, const QImage& Picture);
    //! Custom drawing in Rect.
    static TReportElement CustomDraw(const QRectF& Rect, TCustomDraw Draw);
};

//! A band: elements laid out together, as tall as its tallest element (at least Height).
struct TReportBand {
    double Height = 0;                    //!< the minimum height
    std::vector<TReportElement> Elements; //!< the elements
    bool KeepTogether = false;            //!< split only when taller than a page
    bool FixedHeight = false;             //!< exactly Height tall (single-line texts that never grow), so
                                          //!< paging takes its height without laying it out
    bool Visible = true;                  //!< hidden bands take no place

    //! Adds Element and returns it.
    TReportElement& Add(TReportElement Element);
    //! True when the band prints something or takes place.
    bool IsUsed() const noexcept { return Visible && (Height > 0 || !Elements.empty()); }
};

//! A group level of a section: a header whenever the group's value changes from one row to the next.
struct TReportGroup {
    std::string Column;        //!< the column whose value makes the group
    TReportBand Header;        //!< printed before the group's first row
    TReportBand Footer;        //!< printed after the group's last row
    bool KeepTogether = false; //!< the group starts a new page (or column) when it fits there but not here
    bool ReprintHeader = true; //!< the header is printed again at the top of a page where the group continues
};

//! A section: a title band, then the rows of a row source with up to two group levels, then a summary band.
//! Sections stand one below the other.
struct TReportSection {
    TReportBand Title;                //!< printed once, first, across the whole width
    TRowSource* Rows = nullptr;       //!< the rows (not owned); none for a section of title and summary only
    std::vector<TReportGroup> Groups; //!< group levels, outer first (at most two)
    TReportBand Detail;               //!< printed for every row
    TReportBand Summary;              //!< printed once, after the rows
    int Columns = 1;                  //!< the rows flow down, then across this many columns
    double ColumnGap = 14;            //!< the space between columns
    bool StartOnNewPage = false;      //!< the section starts at the top of a page

    //! The number of rows.
    int RowCount() const;
    //! The position of Column among the source's columns (ignoring case); -1 when it has none.
    int ColumnIndex(std::string_view Column) const;
    //! The stored bytes of the column at position Column in row Row; empty for -1.
    std::string CellBytes(int Row, int Column) const;
};

//! A report: the page, the page header and footer, and the sections.
class TReportModel {
public:
    static constexpr double cdblA4_WIDTH = 595.2756;  //!< A4 width in points
    static constexpr double cdblA4_HEIGHT = 841.8898; //!< A4 height in points
    static constexpr double cdblMM = 72.0 / 25.4;     //!< points per millimetre

    double PageWidth = cdblA4_WIDTH;        //!< paper width
    double PageHeight = cdblA4_HEIGHT;      //!< paper height
    double MarginLeft = 12 * cdblMM;        //!< left margin
    double MarginRight = 12 * cdblMM;       //!< right margin
    double MarginTop = 10 * cdblMM;         //!< top margin
    double MarginBottom = 10 * cdblMM;      //!< bottom margin
    TReportBand PageHeader;                 //!< on top of every page
    TReportBand PageFooter;                 //!< at the bottom of every page
    std::vector<TReportSection> Sections;   //!< the sections in order
    QDate PrintDate = QDate::currentDate(); //!< the date the footers print
    QString DocumentName;                   //!< the document's name (print job, PDF title and file)

    //! The width between the margins.
    double BodyWidth() const noexcept { return PageWidth - MarginLeft - MarginRight; }
    //! Adds a section and returns it.
    TReportSection& AddSection();
};

//! The locale-free texts of the reports.
class ReportFormats {
public:
    //! "Page %d of %d".
    static QString PageOf(int PageNo, int PageCount);
    //! The date as "dd mmmm yyyy" with English month names ("05 March 2027").
    static QString PrintDate(const QDate& Date);
    //! Value as "###,###,###,##0" with "," between thousands.
    static QString Thousands(std::int64_t Value);
    //! Windows-1252 bytes of the data or the repository as text.
    static QString FromData(std::string_view Bytes);
};
