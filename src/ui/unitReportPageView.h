// The page view of a laid-out report: one page at a time, drawn on demand at the current zoom into an image
// kept for that page only.
#pragma once

#include <QImage>
#include <QScrollArea>

class TReportLayout;

//! How the page view sizes the page.
enum class TReportZoom { WholePage, PageWidth, Percent };

//! Shows one page of a report layout with zoom; the layout is not owned.
class TReportPageView : public QScrollArea {
    Q_OBJECT
public:
    explicit TReportPageView(QWidget* Parent = nullptr);
    ~TReportPageView() override;

    //! Shows Layout (run, not owned; null shows nothing) from its first page.
    void SetLayout(const TReportLayout* Layout);
    //! The layout shown.
    const TReportLayout* Layout() const noexcept { return FLayout; }
    //! The number of pages; 0 without a layout.
    int PageCount() const;
    //! The page shown, from 1; 0 without a layout.
    int CurrentPage() const noexcept { return FPage; }
    //! Shows page PageNo (clamped to the pages there are).
    void SetPage(int PageNo);
    //! The zoom setting.
    TReportZoom Zoom() const noexcept { return FZoom; }
    //! The percentage of a percent zoom.
    int ZoomPercent() const noexcept { return FPercent; }
    //! Fits the whole page, or its width.
    void SetZoom(TReportZoom Zoom);
    //! Zooms to Percent (clamped to 10-400; 100 is the page's physical size on the screen).
    void SetZoomPercent(int Percent);
    //! The pixels per point the page is drawn at now.
    double Scale() const;
    //! The image of the page shown (drawn when needed).
    const QImage& PageImage();

    //! The smallest and largest percentages of a percent zoom.
    static constexpr int cintMIN_ZOOM = 10;
    static constexpr int cintMAX_ZOOM = 400;

signals:
    //! The page shown changed.
    void PageChanged(int PageNo);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    class TPageWidget;
    void Refresh();

    const TReportLayout* FLayout = nullptr;
    TPageWidget* FPageWidget;
    int FPage = 0;
    TReportZoom FZoom = TReportZoom::PageWidth;
    int FPercent = 100;
    QImage FImage;      // the page shown at FImageScale
    int FImagePage = 0; // the page of FImage
    double FImageScale = 0;
};
