/*
 * Places items left to right at their size hints and starts a new row when the next item would
 * pass the right edge. Arrange both measures the height for heightForWidth and places the items
 * for setGeometry, so the two always agree. The layout deletes every item it still holds when
 * destroyed, while takeAt removes an item and hands it to the caller undeleted.
 */
#include "ui/unitFlowLayout.h"

#include <QWidget>

#include <algorithm>

TFlowLayout::TFlowLayout(QWidget* Parent, int Spacing) : QLayout(Parent), FSpacing(Spacing) {}

TFlowLayout::~TFlowLayout() {
    for (QLayoutItem* Item : FItems)
        delete Item;
}

void TFlowLayout::addItem(QLayoutItem* Item) {
    FItems.push_back(Item);
}

int TFlowLayout::count() const {
    return static_cast<int>(FItems.size());
}

QLayoutItem* TFlowLayout::itemAt(int Index) const {
    return Index >= 0 && Index < count() ? FItems[static_cast<std::size_t>(Index)] : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int Index) {
    if (Index < 0 || Index >= count())
        return nullptr;
    QLayoutItem* Item = FItems[static_cast<std::size_t>(Index)];
    FItems.erase(FItems.begin() + Index);
    return Item;
}

int TFlowLayout::heightForWidth(int Width) const {
    return Arrange(QRect(0, 0, Width, 0), false);
}

QSize TFlowLayout::minimumSize() const {
    // The minimum is the largest minimum of any visible item, since wrapping can put every item on
    // a row of its own.
    QSize Size;
    for (const QLayoutItem* Item : FItems)
        if (!Item->isEmpty())
            Size = Size.expandedTo(Item->minimumSize());
    const QMargins Margins = contentsMargins();
    return Size + QSize(Margins.left() + Margins.right(), Margins.top() + Margins.bottom());
}

QSize TFlowLayout::sizeHint() const {
    int Width = 0;
    int Height = 0;
    for (const QLayoutItem* Item : FItems)
        if (!Item->isEmpty()) {
            // The hint is one unwrapped row: each visible item adds its width plus one spacing,
            // including a trailing spacing after the last.
            Width += Item->sizeHint().width() + FSpacing;
            Height = std::max(Height, Item->sizeHint().height());
        }
    const QMargins Margins = contentsMargins();
    return {Width + Margins.left() + Margins.right(), Height + Margins.top() + Margins.bottom()};
}

void TFlowLayout::setGeometry(const QRect& Rect) {
    QLayout::setGeometry(Rect);
    Arrange(Rect, true);
}

int TFlowLayout::Arrange(const QRect& Rect, bool Apply) const {
    const QRect Area = Rect.marginsRemoved(contentsMargins());
    int X = Area.x();
    int Y = Area.y();
    int RowHeight = 0;
    for (QLayoutItem* Item : FItems) {
        if (Item->isEmpty())
            continue;
        const QSize Size = Item->sizeHint();
        // An item wraps only when it would cross the right edge (right() is inclusive, hence the
        // +1) and the row already holds something, so an item wider than the area still gets its
        // own row. E.g. with Area x 0..99, X at 60 and width 50, 110 > 100 wraps.
        if (X + Size.width() > Area.right() + 1 && RowHeight > 0) {
            X = Area.x();
            Y += RowHeight + FSpacing;
            RowHeight = 0;
        }
        if (Apply)
            Item->setGeometry(QRect(QPoint(X, Y), Size));
        X += Size.width() + FSpacing;
        RowHeight = std::max(RowHeight, Size.height());
    }
    // The height is measured from Rect's top: the last row's bottom minus Rect.y() plus the bottom
    // margin, with the top margin already inside Area.y(). An empty layout gives top plus bottom
    // margin.
    return Y + RowHeight - Rect.y() + contentsMargins().bottom();
}
