// A layout that places its items in a row and wraps them to further rows when the width runs out.
#pragma once

#include <QLayout>

#include <vector>

//! Items left to right at their preferred sizes, wrapping to a new row when the next item does not fit.
class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget* Parent = nullptr, int Spacing = 4);
    ~TFlowLayout() override;

    void addItem(QLayoutItem* Item) override;
    int count() const override;
    QLayoutItem* itemAt(int Index) const override;
    QLayoutItem* takeAt(int Index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& Rect) override;

private:
    std::vector<QLayoutItem*> FItems;
    int FSpacing;

    int Arrange(const QRect& Rect, bool Apply) const;
};
