/*
 * Shows one page of a report layout in a scroll area. An inner widget paints the page image
 * centred on a dark background, with a margin around it. PageImage renders the image through
 * RenderReportPage at the current scale times the device pixel ratio. It keeps that image until
 * the page or the scale changes. SetLayout, SetPage, zoom changes and resizes all call Refresh.
 * Refresh sizes the inner widget to the page plus margins, at least the viewport's size, and asks
 * for a repaint.
 */
#include "ui/unitReportPageView.h"

#include "reportlayer/unitReportLayout.h"
#include "reportlayer/unitReportOutput.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

//! The widget that paints the page image.
class TReportPageView::TPageWidget : public QWidget {
public:
    explicit TPageWidget(TReportPageView& View) : QWidget(&View), FView(View) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        Painter.fillRect(rect(), palette().dark());
        const QImage& Image = FView.PageImage();
        // The image is null with no layout or no page, and then only the dark fill shows.
        if (Image.isNull())
            return;
        const qreal Ratio = Image.devicePixelRatio();
        const QSizeF Size(Image.width() / Ratio, Image.height() / Ratio);
        // The size is divided by the pixel ratio to get logical pixels. A page larger than the
        // widget is pinned to the left or top rather than pushed off screen.
        const QPointF At(std::max(0.0, (width() - Size.width()) / 2),
                         std::max(0.0, (height() - Size.height()) / 2));
        Painter.drawImage(At, Image);
    }

private:
    TReportPageView& FView;
};

namespace {
constexpr int cintMARGIN = 8; // grey space around the page
}

TReportPageView::TReportPageView(QWidget* Parent) : QScrollArea(Parent), FPageWidget(new TPageWidget(*this)) {
    setObjectName(QStringLiteral("ppViewer1"));
    setWidget(FPageWidget);
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
}

TReportPageView::~TReportPageView() = default;

void TReportPageView::SetLayout(const TReportLayout* Layout) {
    FLayout = Layout;
    // The view starts on page 1 when the layout has pages, and on 0 otherwise. PageImage and
    // Refresh treat 0 as nothing to show.
    FPage = Layout && Layout->PageCount() > 0 ? 1 : 0;
    FImage = QImage();
    FImagePage = 0;
    Refresh();
    emit PageChanged(FPage);
}

int TReportPageView::PageCount() const {
    return FLayout ? FLayout->PageCount() : 0;
}

void TReportPageView::SetPage(int PageNo) {
    if (!FLayout || PageCount() == 0)
        return;
    // Example: with 5 pages, 0 becomes 1 and 9 becomes 5. Asking for the page already shown emits
    // nothing.
    PageNo = std::clamp(PageNo, 1, PageCount());
    if (PageNo == FPage)
        return;
    FPage = PageNo;
    Refresh();
    verticalScrollBar()->setValue(0);
    emit PageChanged(FPage);
}

void TReportPageView::SetZoom(TReportZoom Zoom) {
    FZoom = Zoom;
    Refresh();
}

void TReportPageView::SetZoomPercent(int Percent) {
    FZoom = TReportZoom::Percent;
    FPercent = std::clamp(Percent, cintMIN_ZOOM, cintMAX_ZOOM);
    Refresh();
}

double TReportPageView::Scale() const {
    const double PageWidth = FLayout ? FLayout->Model().PageWidth : 595.0;
    const double PageHeight = FLayout ? FLayout->Model().PageHeight : 842.0;
    const QSize Room = viewport()->size() - QSize(2 * cintMARGIN, 2 * cintMARGIN);
    switch (FZoom) {
    case TReportZoom::WholePage:
        // The whole-page zoom takes the smaller of the two fits. Example: a room of 400 by 500 for
        // a 595 by 842 page gives min(0.672, 0.594) = 0.594. The scale never drops below 0.05.
        return std::max(0.05, std::min(Room.width() / PageWidth, Room.height() / PageHeight));
    case TReportZoom::PageWidth:
        // Leave room for the vertical scroll bar the page will need.
        return std::max(0.05, (Room.width() - verticalScrollBar()->sizeHint().width()) / PageWidth);
    case TReportZoom::Percent:
        break;
    }
    // At 72 points to the inch, a screen of 96 dpi at 100 percent gives 96 / 72, about 1.33 pixels
    // per point.
    return logicalDpiX() / 72.0 * FPercent / 100.0;
}

const QImage& TReportPageView::PageImage() {
    if (!FLayout || FPage == 0) {
        FImage = QImage();
        return FImage;
    }
    const double S = Scale();
    // The scales are compared with a tolerance, so rounding noise does not force a new render.
    if (FImage.isNull() || FImagePage != FPage || std::abs(FImageScale - S) > 1e-9) {
        const qreal Ratio = devicePixelRatioF();
        // The page is rendered in device pixels and then tagged with the ratio, so painting maps
        // it back to logical size.
        FImage = RenderReportPage(*FLayout, FPage, S * Ratio);
        FImage.setDevicePixelRatio(Ratio);
        FImagePage = FPage;
        FImageScale = S;
    }
    return FImage;
}

void TReportPageView::Refresh() {
    if (!FLayout || FPage == 0) {
        FPageWidget->resize(viewport()->size());
        FPageWidget->update();
        return;
    }
    const double S = Scale();
    const QSize Page(static_cast<int>(std::ceil(FLayout->Model().PageWidth * S)),
                     static_cast<int>(std::ceil(FLayout->Model().PageHeight * S)));
    FPageWidget->resize(std::max(Page.width() + 2 * cintMARGIN, viewport()->width()),
                        std::max(Page.height() + 2 * cintMARGIN, viewport()->height()));
    FPageWidget->update();
}

void TReportPageView::resizeEvent(QResizeEvent* Event) {
    QScrollArea::resizeEvent(Event);
    Refresh();
}
