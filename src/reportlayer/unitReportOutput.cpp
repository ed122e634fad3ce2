/*
 * Draws reports on Qt paint devices. DrawReport builds and runs a layout, then paints a clamped
 * page range through a painter canvas scaled from points to device dots. WriteReportPdfFile drives
 * that through a PDF writer into a save file, and RenderReportPage paints one page of a layout
 * already run into an image.
 */
#include "reportlayer/unitReportOutput.h"

#include "reportlayer/unitReportCanvas.h"
#include "reportlayer/unitReportLayout.h"
#include "reportlayer/unitReportModel.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

int DrawReport(const TReportModel& Model, QPagedPaintDevice& Device, int FromPage, int ToPage) {
    TReportLayout Layout(Model);
    Layout.Run();
    DrawReport(Layout, Device, FromPage, ToPage);
    // This is the whole report's page count, not the number of pages drawn.
    return Layout.PageCount();
}

void DrawReport(const TReportLayout& Layout, QPagedPaintDevice& Device, int FromPage, int ToPage) {
    Device.setPageSize(QPageSize(QPageSize::A4));
    Device.setPageOrientation(QPageLayout::Portrait);
    // With three pages, (0, -1) draws 1 to 3; an empty or inverted range returns before any
    // painter begins.
    FromPage = std::max(FromPage, 1);
    if (ToPage < 0 || ToPage > Layout.PageCount())
        ToPage = Layout.PageCount();
    if (FromPage > ToPage)
        return;
    const double Dpi = Device.logicalDpiX();
    // At the PDF writer's 600 dpi this is 600 / 72, about 8.33 dots per point.
    const double Scale = Dpi / 72.0;
    // The painter's origin is the corner of the device's paint rectangle; the layout's is the paper's.
    const QRectF Paint = Device.pageLayout().paintRectPoints();
    const QPointF Origin(-Paint.left() * Scale, -Paint.top() * Scale);
    QPainter Painter;
    if (!Painter.begin(&Device))
        throw std::runtime_error("The report cannot be drawn on this device.");
    TPainterCanvas Canvas(Painter, Origin, Scale);
    for (int PageNo = FromPage; PageNo <= ToPage; ++PageNo) {
        // The first page exists once the painter begins, so newPage is called only between pages.
        if (PageNo > FromPage && !Device.newPage())
            throw std::runtime_error("The report's next page cannot be started.");
        Layout.DrawPage(PageNo, Canvas);
    }
    Painter.end();
}

void WriteReportPdfFile(const TReportModel& Model, const QString& FileName) {
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot write the report file " + FileName.toStdString() + ": " +
                                 File.errorString().toStdString());
    {
        // The inner scope destroys the writer before commit, so the file is committed only after
        // the writer is done.
        QPdfWriter Writer(&File);
        Writer.setTitle(Model.DocumentName);
        Writer.setCreator(QStringLiteral("Valdrix2"));
        Writer.setResolution(600);
        // Zero margins make the paint rectangle match the paper, so DrawReport's origin shift is
        // zero.
        Writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        DrawReport(Model, Writer);
    }
    if (!File.commit())
        throw std::runtime_error("Cannot write the report file " + FileName.toStdString() + ": " +
                                 File.errorString().toStdString());
}

QImage RenderReportPage(const TReportLayout& Layout, int PageNo, double PixelsPerPoint) {
    const TReportModel& Model = Layout.Model();
    // The size is rounded up: A4 at 2 pixels per point gives 1191 by 1684.
    QImage Image(static_cast<int>(std::ceil(Model.PageWidth * PixelsPerPoint)),
                 static_cast<int>(std::ceil(Model.PageHeight * PixelsPerPoint)), QImage::Format_RGB32);
    // At 1 pixel per point, 72 / 0.0254 gives about 2834.6, rounded to 2835 dots per metre.
    const int DotsPerMetre = static_cast<int>(std::lround(PixelsPerPoint * 72.0 / 0.0254));
    Image.setDotsPerMeterX(DotsPerMetre);
    Image.setDotsPerMeterY(DotsPerMetre);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    // The origin is zero because the image covers the whole paper.
    TPainterCanvas Canvas(Painter, QPointF(0, 0), PixelsPerPoint);
    Layout.DrawPage(PageNo, Canvas);
    return Image;
}
