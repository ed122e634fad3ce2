/*
 * Implements the two report canvases: one turns each drawing call into QPainter calls in a
 * coordinate system of points, and the other records each call as an item of its current page. The
 * painter canvas rebuilds its transform at each BeginPage. It also remembers the font face and
 * text colour it last set on the painter, so DrawText can skip setFont and setPen when nothing
 * changed. Every other drawing call clears that memory, because those calls change the pen or hand
 * the painter to outside code. The recording canvas appends items to the page begun last, so
 * BeginPage must come before any drawing.
 */
#include "reportlayer/unitReportCanvas.h"

#include <QPainter>

#include <algorithm>
#include <stdexcept>

TPainterCanvas::TPainterCanvas(QPainter& Painter, QPointF Origin, double Scale)
    : FPainter(Painter), FOrigin(Origin), FScale(Scale) {}

void TPainterCanvas::BeginPage(int) {
    // A size of -1 and an invalid colour mark both caches empty, so the first text of the page
    // sets the font and the pen on the painter.
    FFont = TReportFont{TReportFace::Sans, -1}; // a new page may have a fresh painter state
    FColor = QColor();
    // The transform is rebuilt from scratch: translate to Origin in device pixels, then scale, so
    // point (x, y) lands at Origin + Scale·(x, y). For example, Origin (10, 10) and Scale 2 put
    // point (5, 5) at pixel (20, 20).
    FPainter.resetTransform();
    FPainter.translate(FOrigin);
    FPainter.scale(FScale, FScale);
    FPainter.setRenderHint(QPainter::Antialiasing, true);
    FPainter.setRenderHint(QPainter::TextAntialiasing, true);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void TPainterCanvas::EndPage() {}

void TPainterCanvas::DrawText(const QRectF& Rect, const QString& Text, const TReportFont& Font,
                              const QColor& Color, TReportAlign Align) {
    if (Text.isEmpty())
        return;
    double X = Rect.left();
    if (Align != TReportAlign::Left) {
        // Free is the room left beside the measured text; right alignment shifts by all of it and
        // centring by half. For example, a 100-point cell holding 60 points of text starts 40
        // points in when right-aligned and 20 points in when centred.
        const double Free = Rect.width() - ReportFonts::TextWidth(Text, Font);
        X += Align == TReportAlign::Right ? Free : Free / 2;
    }
    // Only the face is compared: the painter font is always set at MeasuredSize, and the point
    // size is applied by the scaling below, so texts of one face at different sizes share one
    // setFont.
    if (FFont.Size < 0 || Font.Face != FFont.Face) {
        FPainter.setFont(ReportFonts::PainterFont(Font));
        FFont = Font;
    }
    // Lines, rectangles and custom drawing clear FColor, so a text drawn after them sets its pen
    // again even when the colour is unchanged.
    if (!FColor.isValid() || Color != FColor) {
        FPainter.setPen(Color);
        FColor = Color;
    }
    // Drawn at the size the advances were measured at, scaled down: a font engine that rounds small sizes
    // (a PDF's 7.5 points drawn as 8) cannot make the text wider than its measured cell.
    const double Scale = Font.Size / ReportFonts::MeasuredSize();
    // The page transform is saved and restored around each text so that the per-text translate and
    // scale do not build up from one text to the next.
    const QTransform Saved = FPainter.transform();
    // The origin moves to the baseline, which is the cell top plus the ascent at the font's point
    // size. With Size 8, the scale is 8/1000, so glyphs drawn at 1000 pixels come out 8 points
    // high.
    FPainter.translate(X, Rect.top() + ReportFonts::Ascent(Font));
    FPainter.scale(Scale, Scale);
    FPainter.drawText(QPointF(0, 0), Text);
    FPainter.setTransform(Saved);
}

void TPainterCanvas::DrawLine(double X1, double Y1, double X2, double Y2, double Width, const QColor& Color) {
    QPen Pen(Color);
    Pen.setWidthF(Width);
    // Flat caps end the stroke exactly at the two end points instead of half its width beyond
    // them.
    Pen.setCapStyle(Qt::FlatCap);
    FPainter.setPen(Pen);
    // The pen now carries this line's colour and width, so the text colour cache no longer matches
    // the painter.
    FColor = QColor();
    FPainter.drawLine(QPointF(X1, Y1), QPointF(X2, Y2));
}

void TPainterCanvas::DrawRect(const QRectF& Rect, const QColor& Pen, const QColor& Fill) {
    FColor = QColor();
    if (Pen.isValid()) {
        QPen Outline(Pen);
        // Every outline is drawn half a point wide; the interface gives no width for rectangles.
        Outline.setWidthF(0.5);
        FPainter.setPen(Outline);
    } else {
        FPainter.setPen(Qt::NoPen);
    }
    FPainter.setBrush(Fill.isValid() ? QBrush(Fill) : QBrush(Qt::NoBrush));
    FPainter.drawRect(Rect);
    // The brush is cleared so that later drawing calls do not inherit this fill.
    FPainter.setBrush(Qt::NoBrush);
}

void TPainterCanvas::DrawPicture(const QRectF& Rect, const QImage& Picture) {
    if (!Picture.isNull())
        FPainter.drawImage(Rect, Picture);
}

void TPainterCanvas::DrawCustom(const QRectF& Rect, const TCustomDraw& Draw) {
    if (!Draw)
        return;
    // Save, clip and restore confine the callback to Rect and undo any state it changes.
    FPainter.save();
    FPainter.setClipRect(Rect);
    Draw(FPainter, Rect);
    FPainter.restore();
    // The callback may have set any font or pen, so both caches are marked empty.
    FColor = QColor();
    FFont = TReportFont{TReportFace::Sans, -1};
}

std::vector<QString> TRecordedPage::Texts() const {
    std::vector<QString> Result;
    for (const TCanvasItem& Item : Items)
        if (Item.Kind == TCanvasItemKind::Text)
            Result.push_back(Item.Text);
    return Result;
}

bool TRecordedPage::HasText(const QString& Text) const {
    return FindText(Text) != nullptr;
}

const TCanvasItem* TRecordedPage::FindText(const QString& Text) const {
    auto It = std::find_if(Items.begin(), Items.end(), [&](const TCanvasItem& Item) {
        return Item.Kind == TCanvasItemKind::Text && Item.Text == Text;
    });
    // The pointer points into Items and stays valid only while that page's item vector is
    // unchanged.
    return It == Items.end() ? nullptr : &*It;
}

void TRecordingCanvas::BeginPage(int PageNo) {
    // EndPage records nothing, so items always go to the page begun last.
    FPages.emplace_back();
    FPages.back().PageNo = PageNo;
}

void TRecordingCanvas::Add(TCanvasItem Item) {
    // Drawing before the first BeginPage has no page to land on and raises std::logic_error.
    if (FPages.empty())
        throw std::logic_error("drawing outside a page");
    FPages.back().Items.push_back(std::move(Item));
}

void TRecordingCanvas::DrawText(const QRectF& Rect, const QString& Text, const TReportFont& Font,
                                const QColor& Color, TReportAlign Align) {
    if (Text.isEmpty())
        return;
    // The rectangle recorded is the one the text's ink may take: its measured width at its alignment.
    const double Width = ReportFonts::TextWidth(Text, Font);
    double X = Rect.left();
    if (Align == TReportAlign::Right)
        X = Rect.right() - Width;
    else if (Align == TReportAlign::Center)
        X = Rect.left() + (Rect.width() - Width) / 2;
    // Rect is the ink box and Cell is the rectangle given, so a reader of the record can compare
    // the two to check that the text stays inside its cell.
    Add({TCanvasItemKind::Text, QRectF(X, Rect.top(), Width, Rect.height()), Text, Font, Color, Align, Rect});
}

void TRecordingCanvas::DrawLine(double X1, double Y1, double X2, double Y2, double, const QColor& Color) {
    // A line is stored as the rectangle its two ends span, normalized so that its width and height
    // are not negative; the line width is not recorded.
    Add({TCanvasItemKind::Line,
         QRectF(QPointF(X1, Y1), QPointF(X2, Y2)).normalized(),
         {},
         {},
         Color,
         {},
         {}});
}

void TRecordingCanvas::DrawRect(const QRectF& Rect, const QColor& Pen, const QColor&) {
    // The outline colour is kept as the item's Color; the fill is not recorded.
    Add({TCanvasItemKind::Rect, Rect, {}, {}, Pen, {}, {}});
}

void TRecordingCanvas::DrawPicture(const QRectF& Rect, const QImage&) {
    Add({TCanvasItemKind::Picture, Rect, {}, {}, {}, {}, {}});
}

void TRecordingCanvas::DrawCustom(const QRectF& Rect, const TCustomDraw&) {
    Add({TCanvasItemKind::Custom, Rect, {}, {}, {}, {}, {}});
}
