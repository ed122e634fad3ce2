// The surfaces a laid-out report page is drawn on: the abstract canvas, the painter canvas for devices and
// the recording canvas whose pages the tests read.
#pragma once

#include "reportlayer/unitReportFonts.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

//! Where a text stands in its rectangle.
enum class TReportAlign { Left, Right, Center };

//! Draws into a rectangle given in points with a painter whose unit is one point.
using TCustomDraw = std::function<void(QPainter& Painter, const QRectF& Rect)>;

//! A page surface in points (origin at the top-left corner of the paper).
class TReportCanvas {
public:
    virtual ~TReportCanvas() = default;
    //! Starts page PageNo (from 1).
    virtual void BeginPage(int PageNo) = 0;
    //! Ends the page begun last.
    virtual void EndPage() = 0;
    //! One line of text in Rect (its baseline at the font's ascent below the top).
    virtual void DrawText(const QRectF& Rect, const QString& Text, const TReportFont& Font,
                          const QColor& Color, TReportAlign Align) = 0;
    //! A line from (X1, Y1) to (X2, Y2) of Width points.
    virtual void DrawLine(double X1, double Y1, double X2, double Y2, double Width, const QColor& Color) = 0;
    //! A rectangle outlined with Pen (none when invalid) and filled with Fill (none when invalid).
    virtual void DrawRect(const QRectF& Rect, const QColor& Pen, const QColor& Fill) = 0;
    //! A picture scaled into Rect.
    virtual void DrawPicture(const QRectF& Rect, const QImage& Picture) = 0;
    //! Custom drawing into Rect.
    virtual void DrawCustom(const QRectF& Rect, const TCustomDraw& Draw) = 0;
};

//! A canvas that draws with a painter on a device; the painter's transform is set so that one unit is one
//! point of the paper.
class TPainterCanvas : public TReportCanvas {
public:
    //! Draws with Painter (active on its device) on pages whose top-left corner is at Origin in device
    //! pixels, Scale device pixels per point.
    TPainterCanvas(QPainter& Painter, QPointF Origin, double Scale);
    void BeginPage(int PageNo) override;
    void EndPage() override;
    void DrawText(const QRectF& Rect, const QString& Text, const TReportFont& Font, const QColor& Color,
                  TReportAlign Align) override;
    void DrawLine(double X1, double Y1, double X2, double Y2, double Width, const QColor& Color) override;
    void DrawRect(const QRectF& Rect, const QColor& Pen, const QColor& Fill) override;
    void DrawPicture(const QRectF& Rect, const QImage& Picture) override;
    void DrawCustom(const QRectF& Rect, const TCustomDraw& Draw) override;

private:
    QPainter& FPainter;
    QPointF FOrigin;
    double FScale;
    TReportFont FFont{TReportFace::Sans, -1}; // the font set on the painter; none yet
    QColor FColor;                            // the text colour set on the painter
};

//! What was drawn.
enum class TCanvasItemKind { Text, Line, Rect, Picture, Custom };

//! One recorded item of a page.
struct TCanvasItem {
    TCanvasItemKind Kind = TCanvasItemKind::Text; //!< what it is
    QRectF Rect;                                  //!< where, in points (a line's two ends span it)
    QString Text;                                 //!< the text of a text item
    TReportFont Font;                             //!< the font of a text item
    QColor Color;                                 //!< the colour of a text or a line
    TReportAlign Align = TReportAlign::Left;      //!< the alignment of a text item
    QRectF Cell;                                  //!< the box a text item was given to stay in
};

//! One recorded page.
struct TRecordedPage {
    int PageNo = 0;                 //!< the page number, from 1
    std::vector<TCanvasItem> Items; //!< the items in drawing order

    //! The texts of the page in drawing order.
    std::vector<QString> Texts() const;
    //! True when a text item equals Text.
    bool HasText(const QString& Text) const;
    //! The first text item equal to Text; null when there is none.
    const TCanvasItem* FindText(const QString& Text) const;
};

//! A canvas that records every page's items, the page model of the tests.
class TRecordingCanvas : public TReportCanvas {
public:
    void BeginPage(int PageNo) override;
    void EndPage() override {}
    void DrawText(const QRectF& Rect, const QString& Text, const TReportFont& Font, const QColor& Color,
                  TReportAlign Align) override;
    void DrawLine(double X1, double Y1, double X2, double Y2, double Width, const QColor& Color) override;
    void DrawRect(const QRectF& Rect, const QColor& Pen, const QColor& Fill) override;
    void DrawPicture(const QRectF& Rect, const QImage& Picture) override;
    void DrawCustom(const QRectF& Rect, const TCustomDraw& Draw) override;

    //! The pages recorded.
    const std::vector<TRecordedPage>& Pages() const noexcept { return FPages; }

private:
    void Add(TCanvasItem Item);
    std::vector<TRecordedPage> FPages;
};
