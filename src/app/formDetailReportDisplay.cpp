/*
 * Shows a laid-out report page by page, with a toolbar for printing, page navigation and zoom.
 * SetReport and SetPages both end in ShowLayout, which runs a TReportLayout and hands it to the
 * TReportPageView. The window owns the layout and the view only borrows it, so the view is
 * detached before any layout is freed. Actions are kept by name in FActions, and RefreshControls
 * brings the page combo, page count, zoom checks and enabled states in line with the view after
 * each change.
 */
#include "app/formDetailReportDisplay.h"

#include "app/unitPrintReport.h"
#include "foundation/unitProgressStatus.h"
#include "reportlayer/unitReportLayout.h"
#include "reports/reportBase.h"
#include "ui/unitReportPageView.h"
#include "ui/unitUserPrompter.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

TfrmDetailReportDisplay::TfrmDetailReportDisplay(QWidget* Parent)
    : TfrmDetailBase(Parent), FToolBar(new QToolBar(Client())), FView(new TReportPageView(Client())),
      FZoomCombo(new QComboBox(FToolBar)), FPageCombo(new QComboBox(FToolBar)),
      FPageCount(new QLabel(FToolBar)) {
    setObjectName(QStringLiteral("frmDetailReportDisplay"));
    SetTitle(QStringLiteral(" "));
    SetCapabilities(TDetailCapability::dcPrint);
    FToolBar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Each action made here is both registered in FActions and placed on the toolbar.
    // actZoomCustom and actSetPageNo below are only registered, and the combos fire them.
    auto Add = [this](const char* Name, const char* Caption, const char* Hint) {
        FToolBar->addAction(
            MakeAction(QString::fromLatin1(Name), QString::fromLatin1(Caption), QString::fromLatin1(Hint)));
    };
    Add("actPrint", "Print", "Print Report");
    FToolBar->addSeparator();
    Add("actFirstPage", "First Page", "View first page");
    Add("actPreviousPage", "Previous Page", "View previous page");
    FPageCombo->setObjectName(QStringLiteral("dxBarComboPageNo"));
    FPageCombo->setMinimumContentsLength(4);
    FToolBar->addWidget(FPageCombo);
    FPageCount->setObjectName(QStringLiteral("dxBarStaticPageCount"));
    FToolBar->addWidget(FPageCount);
    Add("actNextPage", "Next Page", "View next page");
    Add("actLastPage", "Last Page", "View last page");
    FToolBar->addSeparator();
    Add("actZoomWholePage", "Whole Page", "Show whole page");
    Add("actZoomPageWidth", "Page Width", "Show whole page width");
    Add("actZoom100", "100%", "Zoom to 100%");
    FZoomCombo->setObjectName(QStringLiteral("dxBarComboZoomPercentage"));
    FZoomCombo->setEditable(true);
    FZoomCombo->addItems({"200", "150", "100", "75", "50"});
    // No preset is selected at first; RefreshControls sets the text once a zoom is known.
    FZoomCombo->setCurrentIndex(-1);
    FZoomCombo->setToolTip(QStringLiteral("Enter custom zoom percentage"));
    FToolBar->addWidget(FZoomCombo);
    QAction* Custom = MakeAction(QStringLiteral("actZoomCustom"), QStringLiteral("Zoom to Percentage"),
                                 QStringLiteral("Enter custom zoom percentage"));
    QAction* SetPage = MakeAction(QStringLiteral("actSetPageNo"), QStringLiteral("Set Page Number"),
                                  QStringLiteral("Set Page Number"));
    // The three fixed zooms are checkable, and RefreshControls checks at most one of them to match
    // the view's zoom.
    for (const char* Name : {"actZoomWholePage", "actZoomPageWidth", "actZoom100"})
        FActions.at(QString::fromLatin1(Name))->setCheckable(true);

    auto* Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(FToolBar);
    Layout->addWidget(FView, 1);

    connect(FActions.at("actFirstPage"), &QAction::triggered, this, [this] { FView->SetPage(1); });
    // Previous and Next are disabled by RefreshControls at the first and last page.
    connect(FActions.at("actPreviousPage"), &QAction::triggered, this,
            [this] { FView->SetPage(FView->CurrentPage() - 1); });
    connect(FActions.at("actNextPage"), &QAction::triggered, this,
            [this] { FView->SetPage(FView->CurrentPage() + 1); });
    connect(FActions.at("actLastPage"), &QAction::triggered, this,
            [this] { FView->SetPage(FView->PageCount()); });
    connect(FActions.at("actZoomWholePage"), &QAction::triggered, this, [this] {
        FView->SetZoom(TReportZoom::WholePage);
        RefreshControls();
    });
    connect(FActions.at("actZoomPageWidth"), &QAction::triggered, this, [this] {
        FView->SetZoom(TReportZoom::PageWidth);
        RefreshControls();
    });
    connect(FActions.at("actZoom100"), &QAction::triggered, this, [this] {
        FView->SetZoomPercent(100);
        RefreshControls();
    });
    connect(Custom, &QAction::triggered, this, [this] { ZoomToComboText(); });
    connect(SetPage, &QAction::triggered, this, [this] {
        // Combo index 0 is page 1.
        if (FPageCombo->currentIndex() >= 0)
            FView->SetPage(FPageCombo->currentIndex() + 1);
    });
    connect(FZoomCombo, &QComboBox::activated, Custom, [Custom] { Custom->trigger(); });
    connect(FZoomCombo->lineEdit(), &QLineEdit::returnPressed, Custom, [Custom] { Custom->trigger(); });
    // FRefreshing suppresses page jumps while RefreshControls itself is rebuilding or
    // repositioning the combo.
    connect(FPageCombo, &QComboBox::activated, SetPage, [SetPage, this] {
        if (!FRefreshing)
            SetPage->trigger();
    });
    connect(FView, &TReportPageView::PageChanged, this, [this] { RefreshControls(); });
    connect(FActions.at("actPrint"), &QAction::triggered, this, [this] {
        // A TrptBase is printed through PrintReport; pages given by SetPages are printed from the
        // layout under FDocName.
        if (FReport)
            PrintReport(*FReport, Prompter());
        else if (FLayout)
            PrintLayout(*FLayout, FDocName, Prompter());
    });
    RefreshControls();
}

TfrmDetailReportDisplay::~TfrmDetailReportDisplay() {
    // Detached before the FLayout member is destroyed, so the view never refers to a freed layout.
    FView->SetLayout(nullptr);
}

QAction* TfrmDetailReportDisplay::MakeAction(const QString& Name, const QString& Caption,
                                             const QString& Hint) {
    auto* Action = new QAction(Caption, this);
    Action->setObjectName(Name);
    Action->setToolTip(Hint);
    Action->setStatusTip(Hint);
    FActions[Name] = Action;
    return Action;
}

QAction* TfrmDetailReportDisplay::Action(const QString& Name) const {
    const auto Found = FActions.find(Name);
    return Found == FActions.end() ? nullptr : Found->second;
}

void TfrmDetailReportDisplay::SetReport(std::unique_ptr<TrptBase> Report) {
    // The view is detached before the old layout is freed. A null Report leaves a blank window
    // with printing disabled, since FLayout is now null.
    FView->SetLayout(nullptr);
    FLayout.reset();
    FReport = std::move(Report);
    if (!FReport) {
        SetTitle(QStringLiteral(" "));
        RefreshControls();
        return;
    }
    SetTitle(QStringLiteral("Report - %1").arg(QString::fromStdString(FReport->DocumentName())));
    ShowLayout(FReport->GetReport());
}

void TfrmDetailReportDisplay::SetPages(const TReportModel& Model, const QString& DocName) {
    FView->SetLayout(nullptr);
    FLayout.reset();
    // Dropping the report makes printing fall back to PrintLayout with DocName.
    FReport.reset();
    FDocName = DocName;
    ShowLayout(Model);
}

void TfrmDetailReportDisplay::ShowLayout(const TReportModel& Model) {
    auto Layout = std::make_unique<TReportLayout>(Model);
    {
        // The busy cursor is shown only while the layout runs; the block ends before the view is
        // given the result.
        TBusyCursor Busy;
        Layout->Run();
    }
    FLayout = std::move(Layout);
    FView->SetLayout(FLayout.get());
    // Every new layout opens at page-width zoom.
    FActions.at("actZoomPageWidth")->trigger();
    RefreshControls();
}

void TfrmDetailReportDisplay::Print() {
    TfrmDetailBase::Print();
    FActions.at("actPrint")->trigger();
}

void TfrmDetailReportDisplay::ZoomToComboText() {
    bool Ok = false;
    // Takes the trimmed text as an integer, and anything unparsable zooms to 100%: " 75 " gives 75
    // and "abc" gives 100.
    const int Percent = FZoomCombo->currentText().trimmed().toInt(&Ok);
    FView->SetZoomPercent(Ok ? Percent : 100);
    RefreshControls();
}

void TfrmDetailReportDisplay::RefreshControls() {
    FRefreshing = true;
    const int Count = FView->PageCount();
    // The items are rebuilt only when the page count changes, and each item is its page number.
    if (FPageCombo->count() != Count) {
        FPageCombo->clear();
        for (int Page = 1; Page <= Count; ++Page)
            FPageCombo->addItem(QString::number(Page));
    }
    // Current page N selects index N−1.
    FPageCombo->setCurrentIndex(FView->CurrentPage() - 1);
    FPageCount->setText(QStringLiteral(" of %1").arg(Count));
    const TReportZoom Zoom = FView->Zoom();
    FActions.at("actZoomWholePage")->setChecked(Zoom == TReportZoom::WholePage);
    FActions.at("actZoomPageWidth")->setChecked(Zoom == TReportZoom::PageWidth);
    // 100% is checked only in percent mode at exactly 100. The combo shows the percent only in
    // percent mode and is blank for whole page or page width.
    FActions.at("actZoom100")->setChecked(Zoom == TReportZoom::Percent && FView->ZoomPercent() == 100);
    FZoomCombo->setEditText(Zoom == TReportZoom::Percent ? QString::number(FView->ZoomPercent()) : QString());
    const int Page = FView->CurrentPage();
    // For example, page 1 of 3 disables First and Previous, and page 3 of 3 disables Next and
    // Last.
    FActions.at("actFirstPage")->setEnabled(Page > 1);
    FActions.at("actPreviousPage")->setEnabled(Page > 1);
    FActions.at("actNextPage")->setEnabled(Page < Count);
    FActions.at("actLastPage")->setEnabled(Page < Count);
    // Printing needs a layout.
    FActions.at("actPrint")->setEnabled(FLayout != nullptr);
    FRefreshing = false;
}
