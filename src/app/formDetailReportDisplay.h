// The report viewer: a detail window that shows one prepared report with page navigation, zoom and printing.
#pragma once

#include "app/formDetailBase.h"

#include <map>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class TReportLayout;
class TReportModel;
class TReportPageView;
class TrptBase;

//! The report viewer of the view kinds 8 to 14; it owns the report it shows.
class TfrmDetailReportDisplay : public TfrmDetailBase {
    Q_OBJECT
public:
    explicit TfrmDetailReportDisplay(QWidget* Parent = nullptr);
    ~TfrmDetailReportDisplay() override;

    //! Shows Report (taken over; the one shown before is freed): lays it out, zooms to the page width.
    void SetReport(std::unique_ptr<TrptBase> Report);
    //! Shows the pages of Model (not owned; it must outlive the viewer or the next SetPages / SetReport),
    //! printed under DocName; the report shown before is freed.
    void SetPages(const TReportModel& Model, const QString& DocName);
    //! The report shown; null before SetReport.
    TrptBase* Report() const noexcept { return FReport.get(); }
    //! Prints the report through the print question.
    void Print() override;

    //! The action named Name (actFirstPage ... actPrint), or null.
    QAction* Action(const QString& Name) const;
    //! The page view.
    TReportPageView& PageView() const noexcept { return *FView; }
    //! The zoom combo (dxBarComboZoomPercentage).
    QComboBox& ZoomCombo() const noexcept { return *FZoomCombo; }
    //! The page combo (dxBarComboPageNo).
    QComboBox& PageCombo() const noexcept { return *FPageCombo; }
    //! The page count text (dxBarStaticPageCount).
    QLabel& PageCountLabel() const noexcept { return *FPageCount; }
    //! Zooms to the percentage of the zoom combo's text (100 when it is not an integer).
    void ZoomToComboText();
    //! Brings the controls in line with the view.
    void RefreshControls();

private:
    //! Lays out Model (busy meanwhile), shows its pages at page width and refreshes the controls.
    void ShowLayout(const TReportModel& Model);
    QAction* MakeAction(const QString& Name, const QString& Caption, const QString& Hint);

    std::unique_ptr<TrptBase> FReport;
    std::unique_ptr<TReportLayout> FLayout; // the report's layout (freed before the report)
    QString FDocName;                       // the print job's name of pages shown without a report
    QToolBar* FToolBar;
    TReportPageView* FView;
    QComboBox* FZoomCombo;
    QComboBox* FPageCombo;
    QLabel* FPageCount;
    std::map<QString, QAction*> FActions;
    bool FRefreshing = false;
};
