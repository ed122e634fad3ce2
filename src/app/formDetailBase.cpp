/*
 * Provides the shared frame of detail windows: a title band above a client area, a closing rule,
 * and empty edit operations that derived windows override. When the widget sits in a
 * QMdiSubWindow, WatchFrame installs an event filter on that sub-window, and its close, resize and
 * state-change events drive the closing rule and UpdateTitle. The title moves between the frame's
 * caption and the band, depending on whether the sub-window is maximised. Style themes reach the
 * window through a controller registered with Styles() for the widget's lifetime, and
 * ApplyStyleSheets runs once on the first show.
 */
#include "app/formDetailBase.h"

#include "app/unitStyles.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

TfrmDetailBase::TfrmDetailBase(QWidget* Parent) : QWidget(Parent) {
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    FTitlePanel = new QWidget(this);
    FTitlePanel->setObjectName(QStringLiteral("pnlTitle"));
    FTitlePanel->setFixedHeight(24);
    FTitlePanel->setAutoFillBackground(true);
    FTitlePanel->setBackgroundRole(QPalette::Highlight);
    auto* TitleLayout = new QVBoxLayout(FTitlePanel);
    TitleLayout->setContentsMargins(6, 0, 6, 0);
    FTitleLabel = new QLabel(FTitlePanel);
    FTitleLabel->setObjectName(QStringLiteral("lblTitle"));
    FTitleLabel->setForegroundRole(QPalette::HighlightedText);
    FTitleLabel->setTextFormat(Qt::PlainText);
    TitleLayout->addWidget(FTitleLabel);
    Layout->addWidget(FTitlePanel);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("DetailClient"));
    Layout->addWidget(FClient, 1);
    // The band starts hidden; UpdateTitle shows it only for a maximised sub-window with a
    // non-empty title.
    FTitlePanel->hide();
    FTitle = windowTitle();
    // The callback captures this, which is why the destructor unregisters it.
    Styles().RegisterController(this,
                                [this](int Kind, bool Native) { ApplyLookAndFeelTo(*this, Kind, Native); });
}

TfrmDetailBase::~TfrmDetailBase() {
    Styles().UnregisterController(this);
}

void TfrmDetailBase::ApplyStyleSheets() {}
void TfrmDetailBase::CopyToClipboard() {}
void TfrmDetailBase::Print() {}
void TfrmDetailBase::Export() {}
void TfrmDetailBase::Find(const QString& Text) {
    FFindText = Text;
}
void TfrmDetailBase::FindNext(bool) {}
void TfrmDetailBase::EndFind() {
    FFindText.clear();
}
void TfrmDetailBase::SelectAll() {}

void TfrmDetailBase::SetTitle(const QString& Text) {
    FTitle = Text;
    UpdateTitle();
}

QWidget* TfrmDetailBase::Frame() {
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return Sub;
    return this;
}

void TfrmDetailBase::SetClosable(bool Value) {
    FClosable = Value;
    WatchFrame();
    QWidget* Window = Frame();
    const bool WasVisible = Window->isVisible();
    Qt::WindowFlags Flags = Window->windowFlags();
    // Without a close button, CustomizeWindowHint is set so the reduced set of hints takes effect;
    // the system menu hint is kept in both cases.
    Flags.setFlag(Qt::WindowCloseButtonHint, Value);
    Flags.setFlag(Qt::WindowSystemMenuHint, true);
    Flags.setFlag(Qt::CustomizeWindowHint, !Value);
    if (Flags != Window->windowFlags()) {
        // setWindowFlags hides a visible window, so the window is shown again if it was visible
        // before.
        Window->setWindowFlags(Flags);
        if (WasVisible)
            Window->show();
    }
    // The sub-window's system menu entry for closing is found by the standard close shortcut or by
    // an object name containing "close", and it is hidden or shown along with the button.
    if (FWatchedFrame && FWatchedFrame->systemMenu())
        for (QAction* Entry : FWatchedFrame->systemMenu()->actions())
            if (Entry->shortcut() == QKeySequence::Close ||
                Entry->objectName().contains(QLatin1String("close"), Qt::CaseInsensitive))
                Entry->setVisible(Value);
}

void TfrmDetailBase::UpdateTitle() {
    WatchFrame();
    QWidget* Window = Frame();
    // When the sub-window is maximised, its caption is blanked and the band shows the title in the
    // bold system title font instead, so the title does not appear twice.
    if (FWatchedFrame && FWatchedFrame->isMaximized()) {
        QFont Font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        Font.setBold(true);
        FTitleLabel->setFont(Font);
        FTitleLabel->setText(FTitle);
        Window->setWindowTitle(QString());
        FTitlePanel->setVisible(!FTitle.isEmpty());
    } else {
        Window->setWindowTitle(FTitle);
        FTitleLabel->clear();
        FTitlePanel->hide();
    }
}

bool TfrmDetailBase::TitleBandVisible() const {
    // isHidden is used rather than isVisible, so the answer does not depend on whether the window
    // itself is shown.
    return !FTitlePanel->isHidden();
}

QString TfrmDetailBase::TitleBandText() const {
    return FTitleLabel->text();
}

void TfrmDetailBase::WatchFrame() {
    auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // This runs on every parent change, so the filter moves from the old sub-window to the new
    // one, and a free-standing widget watches nothing.
    if (Sub == FWatchedFrame)
        return;
    if (FWatchedFrame)
        FWatchedFrame->removeEventFilter(this);
    FWatchedFrame = Sub;
    if (FWatchedFrame)
        FWatchedFrame->installEventFilter(this);
}

void TfrmDetailBase::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    WatchFrame();
    UpdateTitle();
    // FStyled makes the first showing the only one that calls ApplyStyleSheets from here; later
    // theme changes arrive through the registered controller.
    if (!FStyled) {
        FStyled = true;
        ApplyStyleSheets();
    }
}

void TfrmDetailBase::closeEvent(QCloseEvent* Event) {
    if (!FClosable)
        Event->ignore();
    else
        QWidget::closeEvent(Event);
}

bool TfrmDetailBase::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FWatchedFrame) {
        switch (Event->type()) {
        case QEvent::Close:
            // Returning true stops the sub-window from handling the close, so a window that is not
            // closable survives the user's close request.
            if (!FClosable) {
                Event->ignore();
                return true;
            }
            break;
        case QEvent::WindowStateChange:
        case QEvent::Resize:
            UpdateTitle();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TfrmDetailBase::event(QEvent* Event) {
    if (Event->type() == QEvent::ParentChange)
        WatchFrame();
    if (Event->type() == QEvent::WindowStateChange)
        UpdateTitle();
    return QWidget::event(Event);
}
