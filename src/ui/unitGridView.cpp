/*
 * Builds the grid widget layer over TGridModel and TGridProxy. A custom header paints theme
 * colours, filter buttons and numbered sort arrows, and turns plain clicks into sort requests and
 * vertical drags into column drags. A group-by box takes dropped columns and removes captions
 * dragged out of it, and a tooltip helper shows cut cell text. TGridControl owns the model and the
 * proxy and stacks a table, a tree and a card view: the table always shows the proxy, the tree
 * only while rows are grouped, and the cards read the model itself. Every proxy arrangement change
 * runs ArrangementUpdated, which picks the view, pushes the sort keys to both headers, reapplies
 * the stored widths, hides grouping columns and refreshes the group box and the filter bar.
 */
#include "ui/unitGridView.h"

#include "foundation/unitTextCodec.h"
#include "ui/unitColors.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

// --- TGridHeader -------------------------------------------------------------------------------------------

TGridHeader::TGridHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {
    // The base class's click handling stays off; mouseReleaseEvent decides for itself when a
    // release counts as a sort click.
    setSectionsClickable(false);
    // Sections can be dragged sideways to reorder columns; VisibleColumns reads that visual order.
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStretchLastSection(false);
}

void TGridHeader::SetSortKeys(std::vector<TGridProxy::TSortKey> Keys) {
    FSortKeys = std::move(Keys);
    // The keys are kept only for painting the arrows, so the header repaints at once.
    viewport()->update();
}

// Must match the button that paintSection draws: at most 16 pixels wide, or half the section when
// that is narrower, ending 2 pixels from the right edge. Example: a section at 100 that is 30 wide
// gives a 15-pixel button starting at x 113. Coordinates are the viewport's.
QRect TGridHeader::FilterButtonRect(int Section) const {
    const int Left = sectionViewportPosition(Section);
    const int Width = sectionSize(Section);
    const int ButtonWidth = std::min(16, Width / 2);
    return QRect(Left + Width - ButtonWidth - 2, 2, ButtonWidth, height() - 4);
}

QSize TGridHeader::sectionSizeFromContents(int LogicalIndex) const {
    QSize Size = QHeaderView::sectionSizeFromContents(LogicalIndex);
    // Sizing a section to its contents leaves room for the filter button.
    if (HasFilterButton(LogicalIndex))
        Size.rwidth() += FilterButtonWidth;
    return Size;
}

void TGridHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
    Painter->save();
    // Header colours come from the model's BackgroundRole; with no model or no brush, the style
    // paints the section.
    const QVariant Ground =
        model() ? model()->headerData(LogicalIndex, orientation(), Qt::BackgroundRole) : QVariant();
    if (Ground.canConvert<QBrush>()) {
        // A theme's header colour is painted as it stands: the style's shading would make it lighter, and its
        // text harder to read.
        QStyleOptionHeader Option;
        // Only the label is drawn through the style below, so the option carries the section's
        // text and alignment while its background is painted here.
        initStyleOptionForIndex(&Option, LogicalIndex);
        Option.rect = Rect;
        const QVariant Font = model()->headerData(LogicalIndex, orientation(), Qt::FontRole);
        if (Font.canConvert<QFont>())
            Painter->setFont(Font.value<QFont>());
        const QColor Colour = Ground.value<QBrush>().color();
        Painter->fillRect(Rect, Colour);
        // A faint line (alpha 70 of 255) in the colour readable on the background marks the right
        // and bottom edges.
        QColor Edge = ReadableTextOn(Colour);
        Edge.setAlpha(70);
        Painter->fillRect(QRect(Rect.right(), Rect.top(), 1, Rect.height()), Edge);
        Painter->fillRect(QRect(Rect.left(), Rect.bottom(), Rect.width(), 1), Edge);
        style()->drawControl(QStyle::CE_HeaderLabel, &Option, Painter, this);
    } else {
        QHeaderView::paintSection(Painter, Rect, LogicalIndex);
    }
    // Restored before the buttons are drawn, so the model's font and fill do not carry into them.
    Painter->restore();
    // Right is where the sort arrows end; it moves to the left of the filter button when the
    // column has one.
    int Right = Rect.right() - 2;
    if (HasFilterButton(LogicalIndex)) {
        const int ButtonWidth = std::min(16, Rect.width() / 2);
        const QRect Button(Rect.right() - ButtonWidth - 2, Rect.top() + 2, ButtonWidth, Rect.height() - 4);
        const auto* Proxy = qobject_cast<const TGridProxy*>(model());
        // A column with a set condition shows a dark blue button with a white arrow instead of the
        // palette's button colours.
        const bool Active = Proxy && Proxy->Filters().count(LogicalIndex) > 0;
        Painter->save();
        Painter->setPen(palette().color(QPalette::Mid));
        Painter->setBrush(Active ? QColor(0, 0, 200) : palette().color(QPalette::Button));
        Painter->drawRect(Button.adjusted(0, 0, -1, -1));
        const QPoint C = Button.center();
        QPolygon Arrow;
        Arrow << QPoint(C.x() - 3, C.y() - 1) << QPoint(C.x() + 3, C.y() - 1) << QPoint(C.x(), C.y() + 2);
        Painter->setBrush(Active ? Qt::white : palette().color(QPalette::ButtonText));
        Painter->setPen(Qt::NoPen);
        Painter->drawPolygon(Arrow);
        Painter->restore();
        Right = Button.left() - 2;
    }
    // Each key on this column draws an arrow. With more than one key, the key's rank counted from
    // 1 is written to the arrow's left in a font at 70 percent size.
    for (std::size_t k = 0; k < FSortKeys.size(); ++k) {
        if (FSortKeys[k].Column != LogicalIndex)
            continue;
        Painter->save();
        const int X = Right - 6;
        const int Y = Rect.center().y();
        QPolygon Arrow;
        // A descending key's arrow points down and an ascending key's arrow points up.
        if (FSortKeys[k].Descending)
            Arrow << QPoint(X - 4, Y - 2) << QPoint(X + 4, Y - 2) << QPoint(X, Y + 3);
        else
            Arrow << QPoint(X - 4, Y + 2) << QPoint(X + 4, Y + 2) << QPoint(X, Y - 3);
        Painter->setPen(Qt::NoPen);
        Painter->setBrush(palette().color(QPalette::ButtonText));
        Painter->drawPolygon(Arrow);
        if (FSortKeys.size() > 1) {
            QFont Small = Painter->font();
            Small.setPointSizeF(Small.pointSizeF() * 0.7);
            Painter->setFont(Small);
            Painter->setPen(palette().color(QPalette::ButtonText));
            Painter->drawText(QRect(X - 16, Rect.top(), 10, Rect.height()), Qt::AlignCenter,
                              QString::number(k + 1));
        }
        Painter->restore();
    }
}

void TGridHeader::mousePressEvent(QMouseEvent* Event) {
    const QPoint Point = Event->position().toPoint();
    // logicalIndexAt gives -1 when the press falls outside every section.
    const int Section = logicalIndexAt(Point);
    FDragging = false;
    // A left press on the filter button only emits FilterButtonClicked and is not passed on, so it
    // never starts a resize, a move or a sort click.
    if (Event->button() == Qt::LeftButton && Section >= 0 && HasFilterButton(Section) &&
        FilterButtonRect(Section).contains(Point)) {
        FPressed = -1;
        emit FilterButtonClicked(Section);
        return;
    }
    // Only a left press arms a sort click or a column drag.
    FPressed = Event->button() == Qt::LeftButton ? Section : -1;
    FPressPoint = Point;
    // The section's width at the press is stored so that the move and release handlers can tell a
    // resize from a click or a drag.
    if (FPressed >= 0)
        setProperty("pressedSize", sectionSize(FPressed));
    QHeaderView::mousePressEvent(Event);
}

void TGridHeader::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint Point = Event->position().toPoint();
    // A drag starts only when all of these hold: columns may be dragged, a left press is armed,
    // the section was not resized, and the mouse moved at least the drag distance and more
    // vertically than horizontally. A move of 3 across and 10 down starts a drag; 10 across and 3
    // down goes to the base class, which moves the section.
    if (FDragColumns && FPressed >= 0 && (Event->buttons() & Qt::LeftButton) &&
        sectionSize(FPressed) == property("pressedSize").toInt() &&
        (Point - FPressPoint).manhattanLength() >= QApplication::startDragDistance() &&
        std::abs(Point.y() - FPressPoint.y()) > std::abs(Point.x() - FPressPoint.x())) {
        // A vertical drag takes the column to the group-by box; a horizontal one moves it.
        const int Section = FPressed;
        // Disarming the press and marking the drag keep the coming release from emitting a sort.
        FPressed = -1;
        FDragging = true;
        auto* Drag = new QDrag(this);
        auto* Data = new QMimeData;
        // The payload is the logical section as decimal text, which TGroupByBox::dropEvent reads
        // back with toInt.
        Data->setData(ColumnMimeType, QByteArray::number(Section));
        Drag->setMimeData(Data);
        // exec runs the drag to its end; the move is not passed on, so the base class starts no
        // section move.
        Drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(Event);
}

void TGridHeader::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint Point = Event->position().toPoint();
    const int Section = FPressed;
    // Measured before the base handler runs, against the width stored at the press.
    const bool Resized = Section >= 0 && sectionSize(Section) != property("pressedSize").toInt();
    const bool Moved = (Point - FPressPoint).manhattanLength() >= QApplication::startDragDistance();
    QHeaderView::mouseReleaseEvent(Event);
    FPressed = -1;
    // A sort click is a release over the pressed section, with no drag, resize or move, and not
    // over a resize handle (the split cursor). Holding Shift adds the column as a further key.
    if (!FDragging && Section >= 0 && !Resized && !Moved && logicalIndexAt(Point) == Section &&
        cursor().shape() != Qt::SplitHCursor)
        emit SortClicked(Section, Event->modifiers() & Qt::ShiftModifier);
}

// --- TGridTree ---------------------------------------------------------------------------------------------

namespace {

//! The grouped view: a group row's expand arrow is drawn in the row's text colour on the row's colour, so
//! that it reads in every theme.
class TGridTree : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void drawBranches(QPainter* Painter, const QRect& Rect, const QModelIndex& Index) const override {
        // Data rows have no children and keep the style's branches.
        if (!model()->hasChildren(Index)) {
            QTreeView::drawBranches(Painter, Rect, Index);
            return;
        }
        const QVariant Ground = Index.data(Qt::BackgroundRole);
        const QColor Back =
            Ground.canConvert<QBrush>() ? Ground.value<QBrush>().color() : palette().color(QPalette::Base);
        // The branch area takes the row's own background, so the arrow sits on the same colour as
        // the group row.
        if (Ground.canConvert<QBrush>())
            Painter->fillRect(Rect, Back);
        const QVariant Text = Index.data(Qt::ForegroundRole);
        QColor Arrow =
            Text.canConvert<QBrush>() ? Text.value<QBrush>().color() : palette().color(QPalette::Text);
        // When the text colour's contrast with the background is below 3:1, it is replaced by a
        // colour readable on that background.
        if (ContrastRatio(Arrow, Back) < 3.0)
            Arrow = ReadableTextOn(Back);
        // The arrow is centred in a square at the right end of the branch area, one indentation
        // step wide but no taller than the row.
        const int Size = std::min(indentation(), Rect.height());
        const QPoint C = QRect(Rect.right() - Size + 1, Rect.top(), Size, Rect.height()).center();
        QPolygon Shape;
        // Expanded groups point down, collapsed ones right.
        if (isExpanded(Index))
            Shape << QPoint(C.x() - 4, C.y() - 2) << QPoint(C.x() + 4, C.y() - 2) << QPoint(C.x(), C.y() + 3);
        else
            Shape << QPoint(C.x() - 2, C.y() - 4) << QPoint(C.x() - 2, C.y() + 4) << QPoint(C.x() + 3, C.y());
        Painter->save();
        Painter->setRenderHint(QPainter::Antialiasing, true);
        Painter->setPen(Qt::NoPen);
        Painter->setBrush(Arrow);
        Painter->drawPolygon(Shape);
        Painter->restore();
    }
};

} // namespace

// --- TGroupByBox -------------------------------------------------------------------------------------------

TGroupByBox::TGroupByBox(QWidget* Parent) : QWidget(Parent) {
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette Palette = palette();
    // The box background is the palette's Mid colour lightened by half.
    Palette.setColor(QPalette::Window, palette().color(QPalette::Mid).lighter(150));
    setPalette(Palette);
    FLayout = new QHBoxLayout(this);
    FLayout->setContentsMargins(6, 4, 6, 4);
    FLayout->setSpacing(6);
    FHint = new QLabel(tr("Drag a column header here to group by that column"), this);
    FLayout->addWidget(FHint);
    // The stretch keeps the captions and the hint packed to the left; captions are inserted in
    // front of the hint.
    FLayout->addStretch(1);
}

void TGroupByBox::SetCaptions(const QStringList& Captions) {
    // Every caption label is rebuilt on each call; deleting a label also removes it from the
    // layout.
    for (QLabel* Label : FLabels)
        delete Label;
    FLabels.clear();
    for (int i = 0; i < Captions.size(); ++i) {
        auto* Label = new QLabel(Captions[i], this);
        Label->setFrameShape(QFrame::Panel);
        Label->setFrameShadow(QFrame::Raised);
        Label->setAutoFillBackground(true);
        Label->setMargin(2);
        // The position is the caption's index among the grouping columns; CaptionDraggedOut sends
        // it back to remove that level.
        Label->setProperty("position", i);
        // The box watches each label's mouse moves to start caption drags.
        Label->installEventFilter(this);
        FLayout->insertWidget(i, Label);
        Label->show(); // at once, not when the layout's queued showing comes round
        FLabels.push_back(Label);
    }
    // The hint shows only while nothing is grouped.
    FHint->setVisible(Captions.isEmpty());
}

QStringList TGroupByBox::Captions() const {
    QStringList Result;
    for (const QLabel* Label : FLabels)
        Result << Label->text();
    return Result;
}

void TGroupByBox::dragEnterEvent(QDragEnterEvent* Event) {
    // Only a column dragged from a grid header is accepted; any other drag is refused.
    if (Event->mimeData()->hasFormat(TGridHeader::ColumnMimeType))
        Event->acceptProposedAction();
}

void TGroupByBox::dropEvent(QDropEvent* Event) {
    if (!Event->mimeData()->hasFormat(TGridHeader::ColumnMimeType))
        return;
    Event->acceptProposedAction();
    // The section number is passed on as sent; TGridControl::AddGroupColumn checks its range and
    // rejects duplicates.
    emit ColumnDropped(Event->mimeData()->data(TGridHeader::ColumnMimeType).toInt());
}

bool TGroupByBox::eventFilter(QObject* Watched, QEvent* Event) {
    auto* Label = qobject_cast<QLabel*>(Watched);
    if (Label && Event->type() == QEvent::MouseMove) {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        // Any mouse move with the left button down starts a drag at once, with no drag-distance
        // threshold, and the move is consumed.
        if (Mouse->buttons() & Qt::LeftButton) {
            const int Position = Label->property("position").toInt();
            auto* Drag = new QDrag(Label);
            auto* Data = new QMimeData;
            // The caption's MIME type differs from the column type this box accepts.
            Data->setData("application/x-valdrix-group-caption", QByteArray::number(Position));
            Drag->setMimeData(Data);
            // Dropped anywhere but on a target: the caption was dragged out.
            if (Drag->exec(Qt::MoveAction) == Qt::IgnoreAction)
                emit CaptionDraggedOut(Position);
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

namespace {

//! Shows the whole text of a cell cut by its column as the cell's tool tip.
class TCutCellTips : public QObject {
public:
    // Parented to the view, so it is deleted along with it.
    explicit TCutCellTips(QAbstractItemView* View) : QObject(View), FView(View) {
        View->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Other events, and events for other objects, pass through untouched.
        if (Event->type() != QEvent::ToolTip || Watched != FView->viewport())
            return false;
        const auto* Help = static_cast<QHelpEvent*>(Event);
        const QModelIndex Index = FView->indexAt(Help->pos());
        // A tool tip that the model supplies itself takes precedence.
        if (!Index.isValid() || Index.data(Qt::ToolTipRole).isValid())
            return false;
        const QString Text = Index.data(Qt::DisplayRole).toString();
        const QRect Cell = FView->visualRect(Index);
        // The text fits when its width plus the focus-frame margin and one pixel on each side is
        // within the cell's width.
        const int Margin =
            2 * (FView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FView) + 1);
        if (Text.isEmpty() || FView->fontMetrics().horizontalAdvance(Text) + Margin <= Cell.width()) {
            // A fitting or empty cell hides any tip still showing and consumes the event, so no
            // default tip appears.
            QToolTip::hideText();
            return true;
        }
        // The tip stays up while the mouse is within Cell.
        QToolTip::showText(Help->globalPos(), Text, FView->viewport(), Cell);
        return true;
    }

private:
    QAbstractItemView* FView;
};

} // namespace

// --- TGridControl ------------------------------------------------------------------------------------------

TGridControl::TGridControl(QWidget* Parent)
    : QWidget(Parent), FModel(std::make_unique<TGridModel>()), FProxy(std::make_unique<TGridProxy>(*FModel)) {
    // The group box sits on top, the view stack takes all spare height, and the filter bar sits at
    // the bottom.
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    FGroupBox = new TGroupByBox(this);
    FGroupBox->setVisible(false);
    Layout->addWidget(FGroupBox);

    FStack = new QStackedWidget(this);
    Layout->addWidget(FStack, 1);

    // The table shows the proxy from the start; the tree receives it only while rows are grouped,
    // in ShowCurrentView.
    FTable = new QTableView(FStack);
    FTableHeader = new TGridHeader(FTable);
    FTable->setHorizontalHeader(FTableHeader);
    FTable->verticalHeader()->hide();
    FTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FTable->setWordWrap(false);
    FTable->setModel(FProxy.get());
    FStack->addWidget(FTable);

    FTree = new TGridTree(FStack);
    FTreeHeader = new TGridHeader(FTree);
    FTree->setHeader(FTreeHeader);
    FTree->setUniformRowHeights(true);
    FTree->setAllColumnsShowFocus(true);
    FTree->setWordWrap(false);
    FStack->addWidget(FTree);

    // The card view reads the model directly, in source order.
    FCards = new TGridCardView(FStack);
    FCards->setObjectName("grdDetailDBCardView1");
    FCards->SetActive(false);
    FCards->SetModel(FModel.get());
    FStack->addWidget(FCards);

    for (QAbstractItemView* View :
         {static_cast<QAbstractItemView*>(FTable), static_cast<QAbstractItemView*>(FTree)}) {
        ConnectView(View);
        new TCutCellTips(View);
        // The control watches both viewports for paints and resizes; see eventFilter.
        View->viewport()->installEventFilter(this);
    }
    for (TGridHeader* Header : {FTableHeader, FTreeHeader}) {
        // Each header asks per section whether to draw a filter button, so turning filtering on or
        // off takes effect at the next repaint.
        Header->SetFilterButtons([this](int Section) { return ColumnFilterable(Section); });
        // Header clicks sort only while sorting is enabled.
        connect(Header, &TGridHeader::SortClicked, this, [this](int Section, bool AddKey) {
            if (FSorting)
                FProxy->ClickSort(Section, AddKey);
        });
        connect(Header, &TGridHeader::FilterButtonClicked, this, &TGridControl::OpenFilterMenu);
    }

    FFilterBar = new QWidget(this);
    auto* BarLayout = new QHBoxLayout(FFilterBar);
    BarLayout->setContentsMargins(4, 2, 4, 2);
    FFilterClear = new QToolButton(FFilterBar);
    FFilterClear->setText(QStringLiteral("\u2715"));
    FFilterClear->setToolTip(tr("Clear the filter"));
    FFilterClear->setAutoRaise(true);
    FFilterLabel = new QLabel(FFilterBar);
    FFilterLabel->setTextFormat(Qt::PlainText);
    BarLayout->addWidget(FFilterClear);
    BarLayout->addWidget(FFilterLabel, 1);
    FFilterBar->setVisible(false);
    Layout->addWidget(FFilterBar);
    // The clear button drops every column condition, then calls the OnClearFilters hook when one
    // is set.
    connect(FFilterClear, &QToolButton::clicked, this, [this] {
        FProxy->ClearFilters();
        if (OnClearFilters)
            OnClearFilters();
    });

    connect(FGroupBox, &TGroupByBox::ColumnDropped, this, &TGridControl::AddGroupColumn);
    connect(FGroupBox, &TGroupByBox::CaptionDraggedOut, this, &TGridControl::RemoveGroupPosition);
    // Every change to the proxy's keys, conditions or groups is passed on to ArrangementUpdated.
    connect(FProxy.get(), &TGridProxy::ArrangementChanged, this, &TGridControl::ArrangementUpdated);
    // No source is bound yet, so this sets only the fonts and the row height.
    SetContentFont(font());
    ShowCurrentView();
}

TGridControl::~TGridControl() {
    // The views go before the models they show.
    delete FStack;
    FStack = nullptr;
}

void TGridControl::ConnectView(QAbstractItemView* View) {
    // Whole rows are selected, several at a time, and cells are never edited.
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    View->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(View, &QAbstractItemView::clicked, this, &TGridControl::CellClicked);
    connect(View, &QWidget::customContextMenuRequested, this, [this, View](const QPoint& Position) {
        // The index under the click may be invalid, for example when the click falls below the
        // last row.
        emit ContextMenuRequested(View->indexAt(Position), View->viewport()->mapToGlobal(Position));
    });
    // A view gets its selection model only together with a model; the tree has none at this point
    // and is connected in ShowCurrentView.
    if (View->selectionModel())
        connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { emit FocusedCellChanged(); });
}

void TGridControl::Bind(TRowSource* Source, std::vector<int> Columns) {
    FModel->SetSource(Source, std::move(Columns));
    // Every column first gets 100 pixels, which is what remains when the source is null and
    // SizeColumnsFromFields returns early.
    FWidths.assign(static_cast<std::size_t>(FModel->columnCount()), 100);
    // The fill added to the previous source's last column is forgotten.
    FFillColumn = -1;
    SizeColumnsFromFields();
    // Sized to the rows when first painted: binding reads no row.
    FContentSizePending = true;
    // Applies the stored widths to both views and refreshes the headers, the group box and the
    // filter bar.
    ArrangementUpdated();
    // The first shown row gets focus and selection, in the current column or else the first
    // visible one.
    if (FProxy->LeafCount() > 0)
        FocusLeaf(0, VisibleColumns().empty() ? 0 : VisibleColumns().front());
}

// Follows the same steps as Bind, except that the model owns the source.
void TGridControl::BindOwned(std::unique_ptr<TRowSource> Source, std::vector<int> Columns) {
    FModel->SetOwnedSource(std::move(Source), std::move(Columns));
    FWidths.assign(static_cast<std::size_t>(FModel->columnCount()), 100);
    FFillColumn = -1;
    SizeColumnsFromFields();
    // Sized to the rows when first painted: binding reads no row.
    FContentSizePending = true;
    ArrangementUpdated();
    if (FProxy->LeafCount() > 0)
        FocusLeaf(0, VisibleColumns().empty() ? 0 : VisibleColumns().front());
}

void TGridControl::SetSortingEnabled(bool On) {
    FSorting = On;
    // Turning sorting off drops any keys, so the rows return to source order.
    if (!On && !FProxy->SortKeys().empty())
        FProxy->SetSortKeys({});
}

void TGridControl::SetFilteringEnabled(bool On) {
    FFiltering = On;
    // Turning filtering off drops every column condition. The headers repaint to show or drop
    // their filter buttons, and ArrangementUpdated updates the bar.
    if (!On && !FProxy->Filters().empty())
        FProxy->ClearFilters();
    FTableHeader->viewport()->update();
    FTreeHeader->viewport()->update();
    ArrangementUpdated();
}

void TGridControl::SetGroupByBoxVisible(bool On) {
    FGroupBoxOn = On;
    // The box is never shown in card mode, and header columns can be dragged out only while it is
    // on.
    FGroupBox->setVisible(On && !FCardMode);
    FTableHeader->SetDragColumns(On);
    FTreeHeader->SetDragColumns(On);
}

void TGridControl::SetGroupFields(const QStringList& Names) {
    std::vector<int> Columns;
    for (const QString& Name : Names) {
        // Names unknown to the model (-1) and repeated names are skipped, keeping first-seen
        // order: the names A, X, A with X unknown group by A's column alone.
        const int Column = FModel->ColumnOfField(Name);
        if (Column >= 0 && std::find(Columns.begin(), Columns.end(), Column) == Columns.end())
            Columns.push_back(Column);
    }
    FProxy->SetGroupColumns(std::move(Columns));
}

void TGridControl::AddGroupColumn(int Column) {
    std::vector<int> Columns = FProxy->GroupColumns();
    // Out-of-range columns and columns already grouped are ignored; a new column becomes the
    // innermost level.
    if (Column < 0 || Column >= FModel->columnCount() ||
        std::find(Columns.begin(), Columns.end(), Column) != Columns.end())
        return;
    Columns.push_back(Column);
    FProxy->SetGroupColumns(std::move(Columns));
}

void TGridControl::RemoveGroupPosition(int Position) {
    std::vector<int> Columns = FProxy->GroupColumns();
    // Position counts grouping levels from the outermost one, as sent by a dragged-out caption.
    if (Position < 0 || Position >= static_cast<int>(Columns.size()))
        return;
    Columns.erase(Columns.begin() + Position);
    FProxy->SetGroupColumns(std::move(Columns));
}

void TGridControl::SetCardMode(bool On) {
    FCardMode = On;
    FCards->SetActive(On);
    FGroupBox->setVisible(FGroupBoxOn && !On);
    ShowCurrentView();
}

QWidget* TGridControl::CurrentView() const {
    if (FCardMode)
        return FCards;
    // The tree is shown only while rows are grouped.
    return FProxy->Grouped() ? static_cast<QWidget*>(FTree) : static_cast<QWidget*>(FTable);
}

QAbstractItemView* TGridControl::CurrentItemView() const {
    if (FCardMode)
        return nullptr;
    return FProxy->Grouped() ? static_cast<QAbstractItemView*>(FTree)
                             : static_cast<QAbstractItemView*>(FTable);
}

void TGridControl::ShowCurrentView() {
    // The tree view lays out every top-level row, so it shows the proxy only while rows are grouped.
    const bool Grouped = FProxy->Grouped();
    if (Grouped && FTree->model() != FProxy.get()) {
        FTree->setModel(FProxy.get());
        // setModel gives the tree a new selection model, so its focus changes must be connected
        // again each time.
        connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { emit FocusedCellChanged(); });
    } else if (!Grouped && FTree->model() != nullptr) {
        FTree->setModel(nullptr);
    }
    FStack->setCurrentWidget(CurrentView());
}

bool TGridControl::ColumnFilterable(int Column) const {
    if (!FFiltering || Column < 0 || Column >= FModel->columnCount())
        return false;
    // Fields listed in FNoFilterFields, matched ignoring case, never get a filter button.
    return !FNoFilterFields.contains(FModel->FieldName(Column), Qt::CaseInsensitive);
}

std::vector<int> TGridControl::VisibleColumns() const {
    std::vector<int> Result;
    const QHeaderView* Header =
        FProxy->Grouped() ? static_cast<QHeaderView*>(FTreeHeader) : static_cast<QHeaderView*>(FTableHeader);
    const auto& Groups = FProxy->GroupColumns();
    // Columns come in visual order, skipping hidden columns and grouping columns. Example: logical
    // columns 0, 1, 2 shown as 2, 0, 1 and grouped by 0 give 2, 1.
    for (int Visual = 0; Visual < Header->count(); ++Visual) {
        const int Logical = Header->logicalIndex(Visual);
        if (Header->isSectionHidden(Logical) ||
            std::find(Groups.begin(), Groups.end(), Logical) != Groups.end())
            continue;
        Result.push_back(Logical);
    }
    return Result;
}

int TGridControl::GroupIndent(int Column) const {
    if (!FProxy->Grouped())
        return 0;
    const std::vector<int> Shown = VisibleColumns();
    // Only the first visible column carries the tree's indentation.
    if (Shown.empty() || Shown.front() != Column)
        return 0;
    // One indentation step per group level, plus one when the root is decorated: 2 levels, a
    // decorated root and a 20-pixel step give 60.
    const int Levels = static_cast<int>(FProxy->GroupColumns().size()) + (FTree->rootIsDecorated() ? 1 : 0);
    return FTree->indentation() * Levels;
}

int TGridControl::ColumnWidth(int Column) const {
    // Read from the view now shown; SetColumnWidth keeps both views the same.
    return FProxy->Grouped() ? FTree->columnWidth(Column) : FTable->columnWidth(Column);
}

void TGridControl::SetColumnWidth(int Column, int Width) {
    if (Column < 0 || Column >= FModel->columnCount())
        return;
    // A width set here belongs to the column itself, so the column no longer counts as the filled
    // last one.
    if (Column == FFillColumn)
        FFillColumn = -1;
    // Stored and set on both views, so switching between table and tree keeps each width.
    FWidths[static_cast<std::size_t>(Column)] = Width;
    FTable->setColumnWidth(Column, Width);
    FTree->setColumnWidth(Column, Width);
}

int TGridControl::FieldColumnWidth(int Column) const {
    // The rows are drawn in the view's font unless the theme gives its rows a font of their own.
    int CharWidth = QFontMetrics(FTable->font()).averageCharWidth();
    const TGridStyles& Styles = FModel->Styles();
    for (const TGridElementStyle* Rows : {&Styles.Content, &Styles.ContentEven, &Styles.ContentOdd})
        if (Rows->HasFont)
            CharWidth = std::max(CharWidth, QFontMetrics(Rows->Font).averageCharWidth());
    // Reads the source's field, so a source must be bound, as both callers in this file ensure.
    const TRowSourceColumn& Field =
        FModel->Source()->Column(FModel->ColumnMap()[static_cast<std::size_t>(Column)]);
    // The character count is the field's display width, else its size, else 10, clamped to 3 to
    // 80. Example: a size of 200 with a 7-pixel character gives 80*7+12 = 572 pixels.
    int Characters = Field.DisplayWidth > 0 ? Field.DisplayWidth : Field.Size;
    if (Characters <= 0)
        Characters = 10;
    Characters = std::clamp(Characters, 3, 80);
    return Characters * CharWidth + 12;
}

void TGridControl::SizeColumnsFromFields() {
    if (!FModel->Source())
        return;
    // Replaces every stored width with the field-based one.
    for (int c = 0; c < FModel->columnCount(); ++c)
        SetColumnWidth(c, FieldColumnWidth(c));
}

void TGridControl::SizeColumnsToContent() {
    // Cleared first, so each pending request sizes the columns only once, even when there is no
    // source.
    FContentSizePending = false;
    if (!FModel->Source())
        return;
    const QFontMetrics Metrics(FTable->font());
    const QFontMetrics CaptionMetrics(FTableHeader->font());
    const int Padding = 12;
    // A column grows to at most 60 percent of the control's width, but that cap is never below 320
    // pixels: a control 1000 wide allows 600, one 400 wide allows 320.
    const int Limit = std::max(320, width() * 3 / 5);
    // Reads the first ContentSizeRows rows of the model, in source order rather than display
    // order.
    const int Rows = std::min(FModel->rowCount(), static_cast<int>(ContentSizeRows));
    for (int c = 0; c < FModel->columnCount(); ++c) {
        // Starts from the caption plus padding and, where the column is filterable, the filter
        // button.
        int Wanted = CaptionMetrics.horizontalAdvance(FModel->Caption(c)) + Padding +
                     (ColumnFilterable(c) ? TGridHeader::FilterButtonWidth : 0);
        const int Indent = GroupIndent(c);
        // Stops reading rows once the limit is reached.
        for (int Row = 0; Row < Rows && Wanted < Limit; ++Row) {
            // Each text in the font its row is drawn in.
            const QModelIndex Index = FModel->index(Row, c);
            const QVariant Own = FModel->data(Index, Qt::FontRole);
            const int Advance =
                Own.canConvert<QFont>()
                    ? QFontMetrics(Own.value<QFont>()).horizontalAdvance(Index.data().toString())
                    : Metrics.horizontalAdvance(Index.data().toString());
            Wanted = std::max(Wanted, Advance + Padding + Indent);
        }
        Wanted = std::min(Wanted, Limit);
        // Columns only widen: a width already above what the texts need is kept.
        if (Wanted > FWidths[static_cast<std::size_t>(c)])
            SetColumnWidth(c, Wanted);
    }
    // The fill is measured afresh from the new widths.
    FFillColumn = -1;
    FillLastColumn();
}

void TGridControl::FillLastColumn() {
    const QAbstractItemView* View = CurrentItemView();
    if (!View || FModel->columnCount() == 0)
        return;
    const QHeaderView* Header =
        FProxy->Grouped() ? static_cast<QHeaderView*>(FTreeHeader) : static_cast<QHeaderView*>(FTableHeader);
    // Finds the last column in visual order that is not hidden.
    int Last = -1;
    for (int Visual = Header->count() - 1; Visual >= 0 && Last < 0; --Visual)
        if (!Header->isSectionHidden(Header->logicalIndex(Visual)))
            Last = Header->logicalIndex(Visual);
    if (Last < 0)
        return;
    // The last column keeps what it needs and takes the room to the right edge, or gives it back.
    const int Own = ColumnWidth(Last) - (FFillColumn == Last ? FFillAdded : 0);
    const int Others = Header->length() - ColumnWidth(Last);
    const int Width = std::max(Own, View->viewport()->width() - Others);
    // SetColumnWidth clears FFillColumn when it is this column, so the fill state is set again
    // after the call.
    SetColumnWidth(Last, Width);
    FFillColumn = Last;
    FFillAdded = Width - Own;
}

bool TGridControl::eventFilter(QObject* Watched, QEvent* Event) {
    // Only paints and resizes are looked at: the views are asked for nothing while they are being torn down.
    const QEvent::Type Type = Event->type();
    if (Type == QEvent::Paint || Type == QEvent::Resize) {
        const QAbstractItemView* View = CurrentItemView();
        if (View && Watched == View->viewport()) {
            // The first paint after a bind or a font change sizes the columns to their rows; later
            // resizes refit the filled last column.
            if (Type == QEvent::Paint && FContentSizePending)
                SizeColumnsToContent();
            else if (Type == QEvent::Resize && !FContentSizePending && FFillColumn >= 0)
                FillLastColumn();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

std::vector<std::size_t> TGridControl::SelectedLeaves() const {
    std::vector<std::size_t> Result;
    const QAbstractItemView* View = CurrentItemView();
    // Empty in card mode.
    if (!View)
        return Result;
    const QItemSelection Selection = View->selectionModel()->selection();
    for (const QItemSelectionRange& Range : Selection) {
        for (int Row = Range.top(); Row <= Range.bottom(); ++Row) {
            // Takes column 0 of each selected row under the range's parent; group rows have no
            // leaf and are skipped.
            const QModelIndex Index = FProxy->index(Row, 0, Range.parent());
            if (const auto Leaf = FProxy->LeafOf(Index))
                Result.push_back(*Leaf);
        }
    }
    // Ranges can cover a row more than once, so the positions are sorted and deduplicated.
    std::sort(Result.begin(), Result.end());
    Result.erase(std::unique(Result.begin(), Result.end()), Result.end());
    return Result;
}

std::optional<std::pair<std::size_t, int>> TGridControl::FocusedCell() const {
    const QAbstractItemView* View = CurrentItemView();
    if (!View)
        return std::nullopt;
    const QModelIndex Current = View->currentIndex();
    const auto Leaf = FProxy->LeafOf(Current);
    // No focus, a focused group row or card mode give none.
    if (!Leaf)
        return std::nullopt;
    return std::make_pair(*Leaf, Current.column());
}

void TGridControl::FocusLeaf(std::size_t K, int Column) {
    QAbstractItemView* View = CurrentItemView();
    // Positions past the shown rows are ignored.
    if (!View || K >= FProxy->LeafCount())
        return;
    // A negative column keeps the focused column, or else takes the first visible one.
    if (Column < 0) {
        const auto Current = FocusedCell();
        Column = Current ? Current->second : (VisibleColumns().empty() ? 0 : VisibleColumns().front());
    }
    const QModelIndex Index = FProxy->LeafIndex(K, Column);
    // The whole row becomes the only selection and holds the focused cell.
    View->selectionModel()->setCurrentIndex(Index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    View->scrollTo(Index);
}

bool TGridControl::FocusSourceRow(std::size_t SourceRow, int Column) {
    const auto Leaf = FProxy->LeafOfSourceRow(SourceRow);
    if (!Leaf)
        return false;
    FocusLeaf(*Leaf, Column);
    return true;
}

void TGridControl::SelectAll() {
    if (FCardMode) {
        FCards->SelectAll();
        return;
    }
    QAbstractItemView* View = CurrentItemView();
    View->setFocus();
    // Resets the selection mode to extended before selecting every row.
    View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    View->selectAll();
}

QString TGridControl::FilterBarText() const {
    QStringList Parts;
    // The extra text comes first, then each condition in column order, all joined by " and ", for
    // example "Type = A and Size = 3".
    if (!FExtraFilterText.isEmpty())
        Parts << FExtraFilterText;
    for (const auto& [Column, Value] : FProxy->Filters())
        Parts << FModel->Caption(Column) + " = " + QString::fromUtf8(Win1252ToUtf8(Value));
    return Parts.join(" and ");
}

void TGridControl::SetExtraFilterText(const QString& Text) {
    FExtraFilterText = Text;
    ArrangementUpdated();
}

QMenu* TGridControl::FilterMenu(int Column) {
    auto* Menu = new QMenu(this);
    // The menu deletes itself once it is closed.
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    // The (All) entry clears the column's condition.
    Menu->addAction("(All)", this, [this, Column] { FProxy->SetFilter(Column, std::nullopt); });
    std::optional<std::vector<std::pair<QString, std::string>>> Entries;
    if (FilterValues)
        Entries = FilterValues(Column);
    if (!Entries) {
        // The column's distinct values over every row, gathered now.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        TRowSource* Source = FModel->Source();
        std::vector<Variant> Values;
        if (Source) {
            const int SourceColumn = FModel->ColumnMap()[static_cast<std::size_t>(Column)];
            // Values are told apart by their RowValueText, and the first value with each text is
            // kept.
            std::set<std::string> Seen;
            // Every source row is read, not only the rows shown.
            const std::size_t Count = Source->RowCount();
            for (std::size_t Row = 0; Row < Count; ++Row) {
                Variant Value = Source->Value(Row, SourceColumn);
                if (Seen.insert(TRowSource::RowValueText(Value)).second)
                    Values.push_back(std::move(Value));
            }
        }
        // Sorted by CompareRowValues; the stable sort keeps first-seen order among equal values.
        std::stable_sort(Values.begin(), Values.end(),
                         [](const Variant& A, const Variant& B) { return CompareRowValues(A, B) < 0; });
        Entries.emplace();
        for (const Variant& Value : Values) {
            const std::string Text = TRowSource::RowValueText(Value);
            // The menu caption is the converted text, while the condition that SetFilter receives
            // is the raw text.
            Entries->emplace_back(QString::fromUtf8(Win1252ToUtf8(Text)), Text);
        }
        QApplication::restoreOverrideCursor();
    }
    for (const auto& [Caption, Value] : *Entries) {
        QAction* Action = Menu->addAction(Caption);
        const std::string Condition = Value;
        connect(Action, &QAction::triggered, this,
                [this, Column, Condition] { FProxy->SetFilter(Column, Condition); });
    }
    return Menu;
}

void TGridControl::OpenFilterMenu(int Section) {
    if (!ColumnFilterable(Section))
        return;
    // The clicking header is the sender; when the method is called any other way, the menu opens
    // at the mouse.
    auto* Header = qobject_cast<TGridHeader*>(sender());
    QMenu* Menu = FilterMenu(Section);
    const QPoint Where =
        Header ? Header->mapToGlobal(Header->FilterButtonRect(Section).bottomLeft()) : QCursor::pos();
    Menu->popup(Where);
}

std::vector<int> TGridControl::OutputColumns() const {
    // Grouping columns come first, outermost first, then the visible columns in display order:
    // groups 3 and visible columns 0, 2 give 3, 0, 2.
    std::vector<int> Result = FProxy->GroupColumns();
    for (const int Column : VisibleColumns())
        if (std::find(Result.begin(), Result.end(), Column) == Result.end())
            Result.push_back(Column);
    return Result;
}

std::vector<std::size_t> TGridControl::CopyRows() const {
    std::vector<std::size_t> Rows = SelectedLeaves();
    // With nothing selected, every shown row is copied.
    if (Rows.empty()) {
        Rows.resize(FProxy->LeafCount());
        for (std::size_t i = 0; i < Rows.size(); ++i)
            Rows[i] = i;
    }
    return Rows;
}

std::pair<QString, QString> TGridControl::CopyTexts(const std::vector<std::size_t>& Rows) const {
    const std::vector<int> Columns = OutputColumns();
    QStringList Captions;
    // Both texts start with a caption row; the HTML form escapes captions and cells, while the
    // tab-separated form takes them as they are.
    QString Html = "<table>\n<tr>";
    for (const int Column : Columns) {
        Captions << FModel->Caption(Column);
        Html += "<th>" + FModel->Caption(Column).toHtmlEscaped() + "</th>";
    }
    Html += "</tr>\n";
    QString Text = Captions.join('\t') + "\n";
    for (const std::size_t Leaf : Rows) {
        const std::size_t SourceRow = FProxy->LeafSourceRow(Leaf);
        QStringList Cells;
        Html += "<tr>";
        for (const int Column : Columns) {
            const QString Cell = FModel->DisplayText(SourceRow, Column);
            Cells << Cell;
            Html += "<td>" + Cell.toHtmlEscaped() + "</td>";
        }
        Html += "</tr>\n";
        Text += Cells.join('\t') + "\n";
    }
    Html += "</table>\n";
    return {Text, Html};
}

void TGridControl::CopyToClipboard() {
    std::vector<std::size_t> Rows;
    if (FCardMode) {
        // Selected cards are source rows, so each is turned into a display position.
        for (const int Card : FCards->SelectedCards())
            Rows.push_back(FProxy->LeafOfSourceRow(static_cast<std::size_t>(Card)).value_or(0));
        if (Rows.empty())
            Rows = CopyRows();
    } else {
        Rows = CopyRows();
    }
    const auto [Text, Html] = CopyTexts(Rows);
    auto* Data = new QMimeData;
    Data->setText(Text);
    Data->setHtml(Html);
    // The clipboard takes ownership of the MIME data.
    QApplication::clipboard()->setMimeData(Data);
}

void TGridControl::SetStyles(const TGridStyles& Styles) {
    FModel->SetStyles(Styles);
    for (QAbstractItemView* View :
         {static_cast<QAbstractItemView*>(FTable), static_cast<QAbstractItemView*>(FTree)}) {
        // Every theme starts from the inherited looks, so that a theme without an element drops the last
        // one's.
        QPalette Palette = FStack->palette();
        // Each palette role is set only where the theme gives a brush; the other roles keep the
        // stack's values.
        if (Styles.Background.Background.style() != Qt::NoBrush)
            Palette.setBrush(QPalette::Base, Styles.Background.Background);
        if (Styles.Selection.Background.style() != Qt::NoBrush)
            Palette.setBrush(QPalette::Active, QPalette::Highlight, Styles.Selection.Background);
        if (Styles.Selection.Text.style() != Qt::NoBrush)
            Palette.setBrush(QPalette::Active, QPalette::HighlightedText, Styles.Selection.Text);
        if (Styles.Inactive.Background.style() != Qt::NoBrush)
            Palette.setBrush(QPalette::Inactive, QPalette::Highlight, Styles.Inactive.Background);
        if (Styles.Inactive.Text.style() != Qt::NoBrush)
            Palette.setBrush(QPalette::Inactive, QPalette::HighlightedText, Styles.Inactive.Text);
        View->setPalette(Palette);
    }
    for (TGridHeader* Header : {FTableHeader, FTreeHeader}) {
        QPalette Palette = FStack->palette();
        if (Styles.Header.Background.style() != Qt::NoBrush) {
            // The header background goes to both the Button and the Window roles.
            Palette.setBrush(QPalette::Button, Styles.Header.Background);
            Palette.setBrush(QPalette::Window, Styles.Header.Background);
        }
        if (Styles.Header.Text.style() != Qt::NoBrush)
            Palette.setBrush(QPalette::ButtonText, Styles.Header.Text);
        Header->setPalette(Palette);
        // Without a header font the stack's font is used, replacing any previous theme's font.
        Header->setFont(Styles.Header.HasFont ? Styles.Header.Font : FStack->font());
    }
    // The rows' font is applied last, so the widths and row height follow it.
    SetContentFont(Styles.Content.HasFont ? Styles.Content.Font : FStack->font());
    FCards->ApplyStyles();
}

void TGridControl::SetContentFont(const QFont& Font) {
    // Compared before setting, since only a real change resizes the columns.
    const bool Changed = Font != FTable->font();
    FTable->setFont(Font);
    FTree->setFont(Font);
    // Each row is the font's height plus 6 pixels.
    const int Height = QFontMetrics(Font).height() + 6;
    // A minimum section size of 1 lets small fonts give short rows.
    FTable->verticalHeader()->setMinimumSectionSize(1);
    FTable->verticalHeader()->setDefaultSectionSize(Height);
    // There is nothing to widen without a source, or when the font is unchanged.
    if (!Changed || !FModel->Source())
        return;
    // Columns sized in another font would cut their texts in this one: they widen to it, and to the first
    // rows again when next painted.
    for (int c = 0; c < FModel->columnCount() && c < static_cast<int>(FWidths.size()); ++c)
        if (const int Wanted = FieldColumnWidth(c); Wanted > FWidths[static_cast<std::size_t>(c)])
            SetColumnWidth(c, Wanted);
    FContentSizePending = true;
    RepaintView();
}

void TGridControl::RepaintView() {
    if (QAbstractItemView* View = CurrentItemView())
        View->viewport()->update();
}

void TGridControl::CellClicked(const QModelIndex& Index) {
    // Only clicks on data rows in link columns emit LinkClicked.
    if (!Index.isValid() || FProxy->IsGroupRow(Index) || !FModel->IsLinkColumn(Index.column()))
        return;
    const auto SourceRow = FProxy->SourceRowOf(Index);
    if (!SourceRow)
        return;
    QString RecordName;
    if (TRowSource* Source = FModel->Source()) {
        // The record name comes from a source column named RecordName when there is one; otherwise
        // it stays empty.
        const int Column = Source->FindColumn("RecordName");
        if (Column >= 0)
            RecordName = QString::fromUtf8(Win1252ToUtf8(Source->Text(*SourceRow, Column)));
    }
    // Sends the field's name, the cell's shown text and the record name.
    emit LinkClicked(FModel->FieldName(Index.column()), FModel->DisplayText(*SourceRow, Index.column()),
                     RecordName);
}

void TGridControl::ArrangementUpdated() {
    // The view is chosen first, so the widths and hidden columns set below land on the view now
    // shown.
    ShowCurrentView();
    for (TGridHeader* Header : {FTableHeader, FTreeHeader}) {
        Header->SetSortKeys(FProxy->SortKeys());
        Header->viewport()->update();
    }
    // The stored widths are set on both views again.
    for (int c = 0; c < FModel->columnCount() && c < static_cast<int>(FWidths.size()); ++c) {
        FTable->setColumnWidth(c, FWidths[static_cast<std::size_t>(c)]);
        FTree->setColumnWidth(c, FWidths[static_cast<std::size_t>(c)]);
    }
    if (FProxy->Grouped()) {
        const auto& Groups = FProxy->GroupColumns();
        // In the tree, the grouping columns are hidden and every other column is shown.
        for (int c = 0; c < FModel->columnCount(); ++c)
            FTree->setColumnHidden(c, std::find(Groups.begin(), Groups.end(), c) != Groups.end());
        for (const QModelIndex& Group : FProxy->GroupIndexes())
            FTree->setFirstColumnSpanned(Group.row(), Group.parent(), true);
        FTree->expandAll();
    }
    QStringList Captions;
    for (const int Column : FProxy->GroupColumns())
        Captions << FModel->Caption(Column);
    FGroupBox->SetCaptions(Captions);
    const QString Bar = FilterBarText();
    FFilterLabel->setText(Bar);
    // The filter bar shows only while it has text.
    FFilterBar->setVisible(!Bar.isEmpty());
    emit ArrangementChanged();
}
