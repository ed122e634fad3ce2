// The navigation bar: collapsible groups of flat buttons on the window's actions, with the current view
// marked.
#pragma once

#include <QScrollArea>

#include <vector>

#include <QPushButton>

class QAction;
class QToolButton;
class QVBoxLayout;

//! An item of the bar: a flat button that shows an action's text, hint, state and visibility and triggers it.
class TNavBarItem : public QPushButton {
    Q_OBJECT
public:
    //! An item on Action.
    TNavBarItem(QAction* Action, QWidget* Parent = nullptr);
    //! The action of the item.
    QAction* defaultAction() const { return FAction; }

private:
    void Sync();
    QAction* FAction;
};

//! One group of the bar: a header button that folds it and its items (or one content widget) below.
class TNavBarGroup : public QWidget {
    Q_OBJECT
public:
    //! A group captioned Caption, expanded or folded.
    TNavBarGroup(const QString& Caption, bool Expanded, QWidget* Parent = nullptr);
    //! Adds a flat button on Action named ItemName; it shows and hides with the action.
    TNavBarItem* AddItem(QAction* Action, const QString& ItemName);
    //! Places Content below the items (owned by the group).
    void SetContent(QWidget* Content);
    //! Folds or unfolds the group.
    void SetExpanded(bool Expanded);
    //! True when unfolded.
    bool Expanded() const { return FExpanded; }
    //! The group's caption.
    QString Caption() const;
    //! The item buttons, in order.
    const std::vector<TNavBarItem*>& Items() const { return FItems; }

private:
    QToolButton* FHeader;
    QWidget* FBody;
    QVBoxLayout* FBodyLayout;
    std::vector<TNavBarItem*> FItems;
    bool FExpanded = true;
};

//! The bar: groups stacked in order, scrolled when they do not fit.
class TNavBar : public QScrollArea {
    Q_OBJECT
public:
    //! An empty bar.
    explicit TNavBar(QWidget* Parent = nullptr);
    //! Appends a group named GroupName.
    TNavBarGroup* AddGroup(const QString& GroupName, const QString& Caption, bool Expanded = true);
    //! Marks the item on Action as the current view (property "current", drawn bold and framed); null marks
    //! none.
    void SetCurrentItem(QAction* Action);
    //! As wide as the widest group needs, beside the vertical scroll bar: the bar scrolls only up and down,
    //! so nothing in it is cut on the right.
    QSize minimumSizeHint() const override;
    //! The bar is at least Width wide, wider when its groups need it (a fixed minimum width would hold it
    //! narrower than its groups, and cut them).
    void SetLeastWidth(int Width);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QVBoxLayout* FLayout;
    std::vector<TNavBarGroup*> FGroups;
    QAction* FCurrent = nullptr;
    int FLeastWidth = 0;
};
