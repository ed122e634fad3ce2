/*
 * Builds a scrollable navigation bar of collapsible groups. Each group holds flat buttons that
 * mirror QActions, or one content widget. TNavBar stacks the groups above a trailing stretch.
 * TNavBarGroup folds its body through its checkable header. TNavBarItem follows its action's text,
 * tips, enabled state and visibility through the action's changed signal. SetCurrentItem marks one
 * item with a dynamic property, which the item's style sheet draws bold and framed.
 */
#include "ui/unitNavBar.h"

#include <QAction>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TNavBarGroup::TNavBarGroup(const QString& Caption, bool Expanded, QWidget* Parent) : QWidget(Parent) {
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 4);
    Layout->setSpacing(0);
    FHeader = new QToolButton(this);
    FHeader->setObjectName(QStringLiteral("NavBarGroupHeader"));
    FHeader->setText(Caption);
    FHeader->setCheckable(true);
    FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont Bold = FHeader->font();
    Bold.setBold(true);
    FHeader->setFont(Bold);
    FHeader->setAutoFillBackground(true);
    FHeader->setBackgroundRole(QPalette::Button);
    Layout->addWidget(FHeader);
    FBody = new QWidget(this);
    FBodyLayout = new QVBoxLayout(FBody);
    FBodyLayout->setContentsMargins(8, 2, 2, 2);
    FBodyLayout->setSpacing(1);
    Layout->addWidget(FBody);
    // The header's checked state drives folding. SetExpanded sets the checked state back, and
    // setChecked does not emit clicked, so the two never loop.
    connect(FHeader, &QToolButton::clicked, this, [this](bool Checked) { SetExpanded(Checked); });
    SetExpanded(Expanded);
}

TNavBarItem::TNavBarItem(QAction* Action, QWidget* Parent) : QPushButton(Parent), FAction(Action) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 3px 6px; border: 1px solid transparent; }"
                       "QPushButton:hover:enabled { color: palette(link); }"
                       "QPushButton[current=\"true\"] { font-weight: bold; "
                       "border: 1px solid palette(highlight); }"));
    // A click triggers the action, so the action's own handlers do the work and the button keeps
    // no state of its own.
    connect(this, &QPushButton::clicked, Action, &QAction::trigger);
    // Any change to the action re-syncs the button. The Sync call below gives the button its first
    // state.
    connect(Action, &QAction::changed, this, &TNavBarItem::Sync);
    Sync();
}

void TNavBarItem::Sync() {
    setText(FAction->text());
    setToolTip(FAction->toolTip());
    setStatusTip(FAction->statusTip());
    setEnabled(FAction->isEnabled());
    // Hiding the action hides the button, so a group can show fewer buttons than Items() holds.
    setVisible(FAction->isVisible());
}

TNavBarItem* TNavBarGroup::AddItem(QAction* Action, const QString& ItemName) {
    auto* Button = new TNavBarItem(Action, FBody);
    Button->setObjectName(ItemName);
    FBodyLayout->addWidget(Button);
    FItems.push_back(Button);
    return Button;
}

void TNavBarGroup::SetContent(QWidget* Content) {
    // Reparented into the body, so the content hides with the items when the group folds and is
    // deleted with the group.
    Content->setParent(FBody);
    FBodyLayout->addWidget(Content);
}

void TNavBarGroup::SetExpanded(bool Expanded) {
    FExpanded = Expanded;
    FHeader->setChecked(Expanded);
    FHeader->setArrowType(Expanded ? Qt::DownArrow : Qt::RightArrow);
    FBody->setVisible(Expanded);
}

QString TNavBarGroup::Caption() const {
    return FHeader->text();
}

TNavBar::TNavBar(QWidget* Parent) : QScrollArea(Parent) {
    setObjectName(QStringLiteral("nbMain"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* Inner = new QWidget(this);
    FLayout = new QVBoxLayout(Inner);
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(2);
    // The stretch stays last so the groups pack at the top. AddGroup inserts each new group before
    // it.
    FLayout->addStretch(1);
    setWidget(Inner);
    // Watching the inner widget lets eventFilter see its layout requests and recompute the bar's
    // minimum width.
    Inner->installEventFilter(this);
}

QSize TNavBar::minimumSizeHint() const {
    QSize Size = QScrollArea::minimumSizeHint();
    // The scroll bar's width is always counted, so the width does not jump when the bar appears.
    // Example: content 180, frame 1 and bar 16 give 180 + 2 + 16 = 198. With FLeastWidth 220, the
    // hint is 220.
    const int Content =
        widget()->minimumSizeHint().width() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    Size.setWidth(std::max({Size.width(), Content, FLeastWidth}));
    return Size;
}

void TNavBar::SetLeastWidth(int Width) {
    FLeastWidth = Width;
    updateGeometry();
}

bool TNavBar::eventFilter(QObject* Watched, QEvent* Event) {
    // A group that grows wider (a summary with longer counts) widens the bar.
    if (Watched == widget() && Event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(Watched, Event);
}

TNavBarGroup* TNavBar::AddGroup(const QString& GroupName, const QString& Caption, bool Expanded) {
    auto* Group = new TNavBarGroup(Caption, Expanded, widget());
    Group->setObjectName(GroupName);
    // count() - 1 is the stretch's index, so the group lands just before the stretch. With two
    // groups plus the stretch, count is 3 and the new group goes at index 2.
    FLayout->insertWidget(FLayout->count() - 1, Group);
    FGroups.push_back(Group);
    return Group;
}

void TNavBar::SetCurrentItem(QAction* Action) {
    FCurrent = Action;
    for (TNavBarGroup* Group : FGroups)
        for (TNavBarItem* Item : Group->Items()) {
            // A null Action matches no item, so every mark is cleared.
            const bool Current = Action && Item->defaultAction() == Action;
            // Items whose mark is unchanged are skipped, which avoids a needless re-polish.
            if (Item->property("current").toBool() == Current)
                continue;
            // A property, not the checked state: the button takes that from its action at every change.
            Item->setProperty("current", Current);
            // A style sheet reads properties when it polishes, so unpolish followed by polish
            // makes the new value show.
            Item->style()->unpolish(Item);
            Item->style()->polish(Item);
        }
}
