// The card view of the grid layer: every record as a card of "caption: value" rows.
#pragma once

#include <QScrollArea>

#include <vector>

class TGridModel;
class QLabel;
class QFrame;

//! Shows each row of a grid model as a card with one "caption: value" row per column; row i of a card is
//! named "<view name>_Row<i>".
class TGridCardView : public QScrollArea {
    Q_OBJECT
public:
    //! At most this many cards are built.
    static constexpr int MaxCards = 500;

    explicit TGridCardView(QWidget* Parent = nullptr);

    //! Shows the rows of Model (borrowed; nullptr clears).
    void SetModel(TGridModel* Model);
    //! Builds the cards again from the model (while active; otherwise when it becomes active).
    void Rebuild();
    //! Builds cards only while active (a grid control's card view is active only in card mode).
    void SetActive(bool On);
    //! The number of cards.
    int CardCount() const noexcept { return static_cast<int>(FCards.size()); }
    //! The caption and value labels of row Row of card Card.
    std::pair<QLabel*, QLabel*> RowLabels(int Card, int Row) const;
    //! Selects every card.
    void SelectAll();
    //! The selected cards, in order; all of them after SelectAll.
    std::vector<int> SelectedCards() const;
    //! Gives the captions, contents and selection their looks from the model's styles.
    void ApplyStyles();

protected:
    void mousePressEvent(QMouseEvent* Event) override;

private:
    struct TCard {
        QFrame* Frame = nullptr;
        std::vector<std::pair<QLabel*, QLabel*>> Rows;
        bool Selected = false;
    };
    TGridModel* FModel = nullptr;
    QWidget* FContainer = nullptr;
    std::vector<TCard> FCards;
    bool FActive = true;
    bool FStale = false;

    void PaintSelection();
};
