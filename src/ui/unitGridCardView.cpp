/*
 * Builds one framed card per model row, up to MaxCards, each a grid of caption and value labels
 * inside a fresh container that replaces the scroll area's widget on every rebuild. Model resets
 * and data changes trigger Rebuild. While the view is inactive, a rebuild only drops the cards
 * once and marks the view stale, and SetActive(true) builds them later. Selection lives in the
 * TCard records: mouse presses and SelectAll change it, and PaintSelection recolours each frame
 * from the model's styles. ApplyStyles runs after every build, so fonts and colours follow the
 * current model.
 */
#include "ui/unitGridCardView.h"

#include "ui/unitGridModel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

TGridCardView::TGridCardView(QWidget* Parent) : QScrollArea(Parent) {
    setWidgetResizable(true);
    setBackgroundRole(QPalette::Base);
}

void TGridCardView::SetModel(TGridModel* Model) {
    // Removes every connection from the old model to this view, so the old model no longer
    // triggers rebuilds.
    if (FModel)
        disconnect(FModel, nullptr, this, nullptr);
    FModel = Model;
    if (FModel) {
        connect(FModel, &QAbstractItemModel::modelReset, this, &TGridCardView::Rebuild);
        // Any dataChanged rebuilds every card, including the whole-table repaint the model emits
        // from SetStyles and SetLinkColumns.
        connect(FModel, &QAbstractItemModel::dataChanged, this, &TGridCardView::Rebuild);
    }
    Rebuild();
}

void TGridCardView::SetActive(bool On) {
    FActive = On;
    if (On && FStale)
        Rebuild();
}

void TGridCardView::Rebuild() {
    // Already waiting for a rebuild: nothing shown changes, and no widget is replaced (which is unsafe while
    // the window around the view is being torn down).
    if (!FActive && FStale)
        return;
    // The card records are cleared first because their frames belong to the old container, which
    // setWidget deletes when it is replaced.
    FCards.clear();
    // FStale is true exactly when a build was skipped for inactivity, and SetActive(true) checks
    // it to catch up.
    FStale = !FActive;
    if (FStale) {
        // An inactive view drops its cards once; it never touches its widget again until it is active (a
        // window that unbinds while it is being destroyed must not reparent widgets then).
        if (FContainer) {
            setWidget(new QWidget);
            FContainer = nullptr;
        }
        return;
    }
    auto* Container = new QWidget;
    auto* Layout = new QVBoxLayout(Container);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->setSpacing(6);
    if (FModel) {
        // Rows beyond MaxCards get no card: a model of 2000 rows shows 500 cards.
        const int Rows = std::min(FModel->rowCount(), MaxCards);
        for (int r = 0; r < Rows; ++r) {
            TCard Card;
            Card.Frame = new QFrame(Container);
            Card.Frame->setFrameShape(QFrame::StyledPanel);
            Card.Frame->setAutoFillBackground(true);
            auto* Grid = new QGridLayout(Card.Frame);
            Grid->setContentsMargins(6, 4, 6, 4);
            for (int c = 0; c < FModel->columnCount(); ++c) {
                auto* Caption = new QLabel(FModel->Caption(c) + ":", Card.Frame);
                auto* Value = new QLabel(FModel->DisplayText(static_cast<std::size_t>(r), c), Card.Frame);
                Value->setTextFormat(Qt::PlainText);
                Caption->setTextFormat(Qt::PlainText);
                Value->setTextInteractionFlags(Qt::TextSelectableByMouse);
                // Names use the column index, so in a view named "Grid" column 2 yields
                // "Grid_Row2" and "Grid_Row2_Value" in every card alike.
                const QString Name = objectName() + "_Row" + QString::number(c);
                Caption->setObjectName(Name);
                Value->setObjectName(Name + "_Value");
                Grid->addWidget(Caption, c, 0);
                Grid->addWidget(Value, c, 1);
                Card.Rows.emplace_back(Caption, Value);
            }
            // The value column takes the spare width, so captions keep their natural size.
            Grid->setColumnStretch(1, 1);
            Layout->addWidget(Card.Frame);
            FCards.push_back(std::move(Card));
        }
    }
    // The trailing stretch keeps the cards packed at the top when they do not fill the viewport.
    Layout->addStretch(1);
    setWidget(Container);
    FContainer = Container;
    ApplyStyles();
}

std::pair<QLabel*, QLabel*> TGridCardView::RowLabels(int Card, int Row) const {
    // Any card or row index out of range gives a pair of nulls.
    if (Card < 0 || Card >= CardCount())
        return {nullptr, nullptr};
    const auto& Rows = FCards[static_cast<std::size_t>(Card)].Rows;
    if (Row < 0 || Row >= static_cast<int>(Rows.size()))
        return {nullptr, nullptr};
    return Rows[static_cast<std::size_t>(Row)];
}

void TGridCardView::SelectAll() {
    for (TCard& Card : FCards)
        Card.Selected = true;
    PaintSelection();
}

std::vector<int> TGridCardView::SelectedCards() const {
    std::vector<int> Result;
    for (int i = 0; i < CardCount(); ++i)
        if (FCards[static_cast<std::size_t>(i)].Selected)
            Result.push_back(i);
    return Result;
}

void TGridCardView::mousePressEvent(QMouseEvent* Event) {
    // Frame geometries are relative to the container, so the click is mapped into it. FContainer
    // is null only when FCards is empty, so the fallback point hits nothing.
    const QPoint Point = FContainer ? FContainer->mapFrom(this, Event->position().toPoint()) : QPoint();
    const bool Add = Event->modifiers() & Qt::ControlModifier;
    for (TCard& Card : FCards) {
        const bool Hit = Card.Frame->geometry().contains(Point);
        // Without Ctrl, a click selects just the hit card, and a click on empty space clears all.
        // With Ctrl, the hit card toggles and the others stay.
        Card.Selected = Add ? (Card.Selected != Hit) : Hit;
    }
    PaintSelection();
    QScrollArea::mousePressEvent(Event);
}

void TGridCardView::ApplyStyles() {
    if (!FModel)
        return;
    const TGridStyles& Styles = FModel->Styles();
    QPalette Palette = palette();
    // A brush of style NoBrush means the style leaves that look unset, so the current palette
    // entry stays. The same test guards every brush below.
    if (Styles.Background.Background.style() != Qt::NoBrush)
        Palette.setBrush(QPalette::Base, Styles.Background.Background);
    setPalette(Palette);
    for (TCard& Card : FCards)
        for (auto& [Caption, Value] : Card.Rows) {
            if (Styles.Caption.HasFont)
                Caption->setFont(Styles.Caption.Font);
            if (Styles.Content.HasFont)
                Value->setFont(Styles.Content.Font);
            // Each label's palette is copied, edited and set back, so only its WindowText entry
            // changes.
            QPalette CaptionPalette = Caption->palette();
            if (Styles.Caption.Text.style() != Qt::NoBrush)
                CaptionPalette.setBrush(QPalette::WindowText, Styles.Caption.Text);
            Caption->setPalette(CaptionPalette);
            QPalette ValuePalette = Value->palette();
            if (Styles.Content.Text.style() != Qt::NoBrush)
                ValuePalette.setBrush(QPalette::WindowText, Styles.Content.Text);
            Value->setPalette(ValuePalette);
        }
    PaintSelection();
}

void TGridCardView::PaintSelection() {
    const TGridStyles* Styles = FModel ? &FModel->Styles() : nullptr;
    for (TCard& Card : FCards) {
        QPalette Palette = Card.Frame->palette();
        // Selected cards take the Selection background or else the palette's Highlight. Unselected
        // cards take the Content background or else the view's Base. The frames show this Window
        // brush because they auto-fill their background.
        QBrush Brush = palette().brush(QPalette::Base);
        if (Card.Selected)
            Brush = Styles && Styles->Selection.Background.style() != Qt::NoBrush
                        ? Styles->Selection.Background
                        : palette().brush(QPalette::Highlight);
        else if (Styles && Styles->Content.Background.style() != Qt::NoBrush)
            Brush = Styles->Content.Background;
        Palette.setBrush(QPalette::Window, Brush);
        Card.Frame->setPalette(Palette);
    }
}
