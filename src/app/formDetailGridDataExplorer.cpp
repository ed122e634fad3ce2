/*
 * Shows the records of one record type of a validated data file in the grid, and colours the cells
 * and lines that validation marked as errors or warnings. The constructor builds the tool bars and
 * timers, then ListRecordTypes fills the combos and shows the record type with the most records.
 * ShowRecordType, or SelectTemplate for unidentified lines, hands a dataset to BindDataset, which
 * rebinds the grid. While the grid paints, CellStyle asks LineMarks for the findings of each row's
 * line. Hover hints, the quick filters, the error navigator and the cell menu read the same
 * findings, line numbers and current record index. FListing stays set while code fills or sets a
 * combo, so the combos' change handlers ignore those changes.
 */
#include "app/formDetailGridDataExplorer.h"

#include "app/dialogPickFromGrid.h"
#include "app/formAdditionalDetails.h"
#include "common/unitStringList.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDatasetValdrix.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitColors.h"
#include "ui/unitFlowLayout.h"
#include "ui/unitGridUtility.h"
#include "ui/unitGridView.h"
#include "ui/unitGuarded.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFindingsByLine.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitValidatedDataFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// CellStyle fills a field or action cell with ErrorColor when it has an error and WarningColor
// otherwise; FlashColor marks the column LocateFieldColumn found, while it flashes.
const QColor TfrmDetailGridDataExplorer::ErrorColor(255, 85, 85);
const QColor TfrmDetailGridDataExplorer::WarningColor(255, 169, 83);
const QColor TfrmDetailGridDataExplorer::FlashColor(255, 255, 128);

namespace {

// The number of quick filter buttons created up front; UpdateQuickFilters fills at most this many,
// so actions beyond the tenth get no button.
constexpr int cQuickFilterButtons = 10;
// Bits combine per cell, so a field with both an error and a warning holds 3; CellStyle then picks
// the error colour.
constexpr int cErrorBit = 1;
constexpr int cWarningBit = 2;

//! A count as "###,###,###,##0".
QString CountText(std::int64_t Value) {
    QString Digits = QString::number(Value < 0 ? -Value : Value);
    for (int Pos = static_cast<int>(Digits.size()) - 3; Pos > 0; Pos -= 3)
        Digits.insert(Pos, ',');
    return Value < 0 ? "-" + Digits : Digits;
}

// The text of a field with its blanks trimmed; LocateDrill compares field values this way against
// the trimmed value it looks for.
QString Trimmed(const std::string& Bytes) {
    return DataText(Bytes).trimmed();
}

//! Draws the current row: each cell a darker shade of its own colour (so marks stay recognisable) with a
//! text that reads on it, and the row framed in two lines: the outer one stands out from the cell beside the
//! row (marked or not), the inner one from the row's own cell.
class TMarkedCellDelegate : public QStyledItemDelegate {
public:
    // RowColour gives the theme's background of the row of an index, or an invalid colour when the
    // theme sets none.
    TMarkedCellDelegate(QAbstractItemView* View, const QHeaderView* Header,
                        std::function<QColor(const QModelIndex&)> RowColour)
        : QStyledItemDelegate(View), FView(View), FHeader(Header), FRowColour(std::move(RowColour)) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        // The base draws the cell first, with the highlight colours initStyleOption chose; the
        // frame lines are added over it, and only on the selected row.
        QStyledItemDelegate::paint(Painter, Option, Index);
        if (!(Option.state & QStyle::State_Selected))
            return;
        QStyleOptionViewItem Drawn = Option;
        initStyleOption(&Drawn, Index);
        // Fill is read back from the palette initStyleOption set, so it is the darkened mark
        // colour on a marked cell and the style's plain highlight elsewhere.
        const QColor Fill = Drawn.palette.color(ColourGroup(Option), QPalette::Highlight);
        const QColor Inner = ReadableTextOn(Fill);
        const QColor Base = Option.palette.color(QPalette::Base);
        const QRect& Cell = Option.rect;
        constexpr int Width = TfrmDetailGridDataExplorer::FrameWidth;
        // Outer takes the larger half of the frame width and the inner line the rest; a width of 3
        // would give an outer line of 2 pixels and an inner one of 1.
        constexpr int Outer = Width - Width / 2;
        const int Left = Cell.left();
        const int Top = Cell.top();
        const int Right = Cell.right();
        const int Bottom = Cell.bottom();
        // Samples the colour 2 pixels above or below the cell, inside the neighbouring row, so the
        // outer line is drawn to stand out from what lies beside it.
        auto Beside = [&](int Y) {
            return TfrmDetailGridDataExplorer::CurrentRowLook(Fill, BesideColour(Index, Cell.center().x(), Y))
                .Frame;
        };
        // The top and bottom edges each get the outer line on the outside and the inner line just
        // inside it.
        Painter->fillRect(QRect(Left, Top, Cell.width(), Outer), Beside(Top - 2));
        Painter->fillRect(QRect(Left, Top + Outer, Cell.width(), Width - Outer), Inner);
        Painter->fillRect(QRect(Left, Bottom - Outer + 1, Cell.width(), Outer), Beside(Bottom + 2));
        Painter->fillRect(QRect(Left, Bottom - Width + 1, Cell.width(), Width - Outer), Inner);
        // The left and right ends of the row are framed against the view's base colour, since no
        // marked neighbour is sampled there.
        const QColor Side = TfrmDetailGridDataExplorer::CurrentRowLook(Fill, Base).Frame;
        // The vertical edges go only on the first and last shown columns in view order, so the
        // frame encloses the whole row and not each cell. The inner vertical bands are inset by
        // Outer so they leave the outer horizontal lines whole.
        const int Visual = FHeader->visualIndex(Index.column());
        if (Visual == EdgeVisual(true)) {
            Painter->fillRect(QRect(Left, Top, Outer, Cell.height()), Side);
            Painter->fillRect(QRect(Left + Outer, Top + Outer, Width - Outer, Cell.height() - 2 * Outer),
                              Inner);
        }
        if (Visual == EdgeVisual(false)) {
            Painter->fillRect(QRect(Right - Outer + 1, Top, Outer, Cell.height()), Side);
            Painter->fillRect(QRect(Right - Width + 1, Top + Outer, Width - Outer, Cell.height() - 2 * Outer),
                              Inner);
        }
    }

protected:
    // A selected cell with its own background (a mark or the flash) gets a darker shade of that
    // colour as its highlight, so the mark stays recognisable on the current row. Cells without a
    // background keep the style's highlight.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (!(Option->state & QStyle::State_Selected))
            return;
        const QVariant Background = Index.data(Qt::BackgroundRole);
        if (!Background.isValid())
            return;
        const auto Look = TfrmDetailGridDataExplorer::CurrentRowLook(Background.value<QBrush>().color(),
                                                                     RowColour(*Option, Index));
        Option->palette.setColor(QPalette::Highlight, Look.Fill);
        Option->palette.setColor(QPalette::HighlightedText, Look.Text);
    }

private:
    // Falls back to the palette's base colour when the theme gives the row none.
    QColor RowColour(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
        const QColor Theme = FRowColour(Index);
        return Theme.isValid() ? Theme : Option.palette.color(QPalette::Base);
    }
    //! The colour drawn beside the row at (X, Y): the neighbouring row's cell as it shows (its mark, else the
    //! theme's row colour), or the view's background where there is no row.
    QColor BesideColour(const QModelIndex& Index, int X, int Y) const {
        const QColor Base = FView->palette().color(QPalette::Base);
        const QModelIndex Other = FView->indexAt(QPoint(X, Y));
        // A point outside any row, or still inside this row, has no neighbour, so the view's
        // background is used.
        if (!Other.isValid() || (Other.row() == Index.row() && Other.parent() == Index.parent()))
            return Base;
        const QVariant Ground = Other.data(Qt::BackgroundRole);
        if (Ground.canConvert<QBrush>() && Ground.value<QBrush>().style() != Qt::NoBrush)
            return Ground.value<QBrush>().color();
        const QColor Theme = FRowColour(Other);
        return Theme.isValid() ? Theme : Base;
    }
    //! The palette group the style fills a cell from in the state of Option.
    static QPalette::ColorGroup ColourGroup(const QStyleOptionViewItem& Option) {
        if (!(Option.state & QStyle::State_Enabled))
            return QPalette::Disabled;
        return (Option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    }
    //! The visual index of the first (or last) column shown.
    int EdgeVisual(bool First) const {
        const int Count = FHeader->count();
        for (int k = 0; k < Count; ++k) {
            const int Visual = First ? k : Count - 1 - k;
            if (!FHeader->isSectionHidden(FHeader->logicalIndex(Visual)))
                return Visual;
        }
        return -1;
    }

    const QAbstractItemView* FView;
    const QHeaderView* FHeader;
    std::function<QColor(const QModelIndex&)> FRowColour;
};

//! The colour bits of an action: error or warning.
int ActionBits(TValidateAction Action) {
    return IsErrorAction(Action) ? cErrorBit : (IsWarningAction(Action) ? cWarningBit : 0);
}

} // namespace

TfrmDetailGridDataExplorer::TfrmDetailGridDataExplorer(TValidatedDataFile& File, QWidget* Parent)
    : TfrmDetailGrid(Parent), FFile(File) {
    setObjectName("frmDetailGridDataExplorer");
    // Hides the same column that BindDataset hides again for each dataset it binds.
    SetHiddenColumns("HierarchyIndex");
    Grid().SetNoFilterField("LineNo");
    Grid().SetContentFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // The bars sit in a flow layout, so they wrap when the window is narrow. BarNames is indexed
    // the same way as FBars, and each bar gets its own horizontal layout for the widgets added to
    // it.
    auto* BarRow = new QWidget(Client());
    auto* BarLayout = new TFlowLayout(BarRow, 6);
    BarLayout->setContentsMargins(2, 2, 2, 2);
    static const char* const BarNames[barCount] = {"RecordType", "Quick Filter", "UnidentifiedRecordType",
                                                   "Grid Search", "Additional Functions"};
    for (int i = 0; i < barCount; ++i) {
        FBars[i] = new QWidget(BarRow);
        FBars[i]->setObjectName(QString::fromLatin1(BarNames[i]));
        auto* Layout = new QHBoxLayout(FBars[i]);
        Layout->setContentsMargins(0, 0, 0, 0);
        Layout->setSpacing(2);
        BarLayout->addWidget(FBars[i]);
    }
    // The static_cast needs the client's layout to be a QVBoxLayout; the bar row goes above the
    // grid.
    static_cast<QVBoxLayout*>(Client()->layout())->insertWidget(0, BarRow);
    auto AddToBar = [this](TBar Bar, QWidget* Widget) { FBars[Bar]->layout()->addWidget(Widget); };
    // Each action is also added to the window's actions and is shown on an auto-raised tool button
    // in the given bar.
    auto AddAction = [this, &AddToBar](TBar Bar, const QString& Caption, const char* Name) {
        auto* Action = new QAction(Caption, this);
        Action->setObjectName(QString::fromLatin1(Name));
        addAction(Action);
        auto* Button = new QToolButton(FBars[Bar]);
        Button->setDefaultAction(Action);
        Button->setAutoRaise(true);
        AddToBar(Bar, Button);
        return Action;
    };
    auto AddLabel = [this, &AddToBar](TBar Bar, const QString& Caption) {
        auto* Label = new QLabel(Caption, FBars[Bar]);
        AddToBar(Bar, Label);
        return Label;
    };

    FRecordCombo = new QComboBox(FBars[barRecordType]);
    FRecordCombo->setObjectName("dxBarComboSelectRecordType");
    FRecordCombo->setToolTip("Select Record Type");
    FRecordCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    AddLabel(barRecordType, "Record Type")->setToolTip("Select Record Type");
    AddToBar(barRecordType, FRecordCombo);
    // Ignores changes made while the combo is being filled or set by code, and reacts only when
    // the name differs from the type already shown, so the same dataset is not bound twice.
    connect(FRecordCombo, &QComboBox::currentTextChanged, this, [this](const QString& Name) {
        if (!FListing && !Name.isEmpty() && Name != FSelected)
            Guarded([&] { ShowRecordType(Name); });
    });

    // All ten buttons start hidden and unassigned; UpdateQuickFilters gives each one an action, an
    // icon and a text, and shows it.
    for (int i = 0; i < cQuickFilterButtons; ++i) {
        auto* Button = new QToolButton(FBars[barQuickFilter]);
        Button->setObjectName(QStringLiteral("dxBarButtonQuickFilter%1").arg(i + 1));
        Button->setCheckable(true);
        Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Button->setVisible(false);
        AddToBar(barQuickFilter, Button);
        FQuickButtons.push_back(Button);
        connect(Button, &QToolButton::clicked, this, [this] { Guarded([this] { QuickFilterClicked(); }); });
    }

    AddLabel(barUnidentified, "Record Template")
        ->setToolTip("Choose a template record type to overlay on unidentified data");
    FTemplateCombo = new QComboBox(FBars[barUnidentified]);
    FTemplateCombo->setObjectName("dxBarComboUnidentifiedRecordSelect");
    FTemplateCombo->setToolTip("Choose a template record type to overlay on unidentified data");
    FTemplateCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    AddToBar(barUnidentified, FTemplateCombo);
    // An index of -1, which the combo reports when it is cleared, is ignored.
    connect(FTemplateCombo, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (!FListing && Index >= 0)
            Guarded([&] { SelectTemplate(Index); });
    });

    AddLabel(barSearch, "Search for");
    FSearchCombo = new QComboBox(FBars[barSearch]);
    FSearchCombo->setObjectName("dxBarComboSearchForFilter");
    FSearchCombo->setToolTip("Selected what to search for...");
    FSearchCombo->addItems({"Errors+Warnings", "Errors Only", "Warnings Only"});
    AddToBar(barSearch, FSearchCombo);
    // The index is cast straight to TSearchFilter, so the items must stand in that enum's order.
    connect(FSearchCombo, &QComboBox::currentIndexChanged, this,
            [this](int Index) { SetSearchFilter(static_cast<TSearchFilter>(Index)); });
    // Icons, Hints and Names are parallel arrays indexed like FNavigator, and i is cast to
    // TNavigatorButton.
    static const QStyle::StandardPixmap Icons[4] = {QStyle::SP_MediaSkipBackward,
                                                    QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
                                                    QStyle::SP_MediaSkipForward};
    static const char* const Hints[4] = {"Go to first error or warning", "Go to previous error or warning",
                                         "Go to next error or warning", "Go to last error or warning"};
    static const char* const Names[4] = {"First", "Prior", "Next", "Last"};
    for (int i = 0; i < 4; ++i) {
        auto* Button = new QToolButton(FBars[barSearch]);
        Button->setObjectName(QStringLiteral("cxNavigatorSearch%1").arg(QLatin1String(Names[i])));
        Button->setIcon(style()->standardIcon(Icons[i]));
        Button->setToolTip(QString::fromLatin1(Hints[i]));
        Button->setAutoRaise(true);
        AddToBar(barSearch, Button);
        FNavigator[static_cast<std::size_t>(i)] = Button;
        connect(Button, &QToolButton::clicked, this,
                [this, i] { Guarded([&] { Navigate(static_cast<TNavigatorButton>(i)); }); });
    }

    FShowSpacesAction = AddAction(barFunctions, "Show/Hide spaces", "actShowHideSpaces");
    FShowSpacesAction->setCheckable(true);
    connect(FShowSpacesAction, &QAction::toggled, this, [this](bool On) { SetShowSpaces(On); });
    FLocateAction = AddAction(barFunctions, "Locate field/column", "actLocateFieldColumn");
    connect(FLocateAction, &QAction::triggered, this, [this] { Guarded([this] { LocateFieldColumn(); }); });

    // CellRightClicked stores the clicked cell's field, line and value, and its result decides
    // whether the menu pops up.
    FCellMenu = MakeCellMenu([this] { ShowAdditionalInformation(); });
    connect(&Grid(), &TGridControl::ContextMenuRequested, this,
            [this](const QModelIndex& Index, const QPoint& Global) {
                if (CellRightClicked(Index))
                    FCellMenu->popup(Global);
            });

    // FlashTick switches the located column's colour on and off at each tick; LocateFieldColumn
    // starts the timer and FlashTick stops it.
    FFlashTimer = new QTimer(this);
    FFlashTimer->setObjectName("tmrFlashColumn");
    FFlashTimer->setInterval(500);
    connect(FFlashTimer, &QTimer::timeout, this, &TfrmDetailGridDataExplorer::FlashTick);
    // The hint waits the style's tooltip delay, at least 1 ms. Each mouse move restarts the timer,
    // so a hint shows only once the pointer rests on a cell.
    FHintTimer = new QTimer(this);
    FHintTimer->setSingleShot(true);
    FHintTimer->setInterval(std::max(1, style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay)));
    connect(FHintTimer, &QTimer::timeout, this, &TfrmDetailGridDataExplorer::ShowHint);
    // Runs after the additional details window opens; ShowHint shows nothing while it is active,
    // which is one second longer than the tooltip delay.
    FHintDisablingTimer = new QTimer(this);
    FHintDisablingTimer->setObjectName("tmrHintDisablingPeriod");
    FHintDisablingTimer->setSingleShot(true);
    FHintDisablingTimer->setInterval(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay) + 1000);
    // The theme's background of a row; the delegate falls back to the palette's base colour when
    // this is invalid.
    auto RowColour = [this](const QModelIndex& Index) {
        const auto SourceRow = Grid().Proxy().SourceRowOf(Index);
        const QBrush Ground = SourceRow ? Grid().Model().RowBackground(*SourceRow) : QBrush();
        return Ground.style() != Qt::NoBrush ? Ground.color() : QColor();
    };
    // The table and the tree view both get the marking delegate. Mouse tracking delivers MouseMove
    // without a button pressed, and the event filter drives the hints.
    for (const auto& [View, Header] : {std::pair<QAbstractItemView*, const QHeaderView*>{
                                           Grid().TableView(), Grid().TableView()->horizontalHeader()},
                                       std::pair<QAbstractItemView*, const QHeaderView*>{
                                           Grid().TreeView(), Grid().TreeView()->header()}}) {
        View->setItemDelegate(new TMarkedCellDelegate(View, Header, RowColour));
        View->viewport()->setMouseTracking(true);
        View->viewport()->installEventFilter(this);
    }
    // Any focus move, by the user or by code, clears the navigator's end flags; Navigate sets them
    // again after its own FocusLeaf.
    connect(&Grid(), &TGridControl::FocusedCellChanged, this, [this] {
        FAtBeginning = FAtEnd = false;
        FWholeRecordFocused = false;
        UpdateNavigator();
    });
    // With no record type shown (unidentified lines) there are no summaries to read, so nullopt is
    // returned. A failure to build the list returns an empty list.
    Grid().FilterValues = [this](int Column) -> std::optional<std::vector<std::pair<QString, std::string>>> {
        if (FRecordIndex < 0)
            return std::nullopt;
        std::vector<std::pair<QString, std::string>> Entries;
        // A frequency table that cannot be built leaves the list with "(All)" only, after an error box.
        Guarded([&] { Entries = ColumnFilterValues(Column); });
        return Entries;
    };

    SetTitle("Data Explorer");
    FFindings = FindingsByLineOf(FFile);
    // Without findings there is nothing to mark or navigate; the window stops here with no record
    // types listed and no dataset bound.
    if (!FFindings) {
        FBuildCancelled = true;
        return;
    }
    // Unidentified lines get a layout of one alphanumeric field "Data", starting at column 1 and
    // as wide as the longest such line, at least 1.
    if (FFile.UnidentifiedLines() && FFile.UnidentifiedLines()->ViewCount() > 0) {
        FDefaultLayout = std::make_unique<TRawRecordSpec>();
        auto Data = std::make_unique<TRawFieldSpec>();
        Data->Name = "Data";
        Data->Start = 1;
        Data->Size = std::max(1, FFile.MaxUnidentifiedLineLength);
        Data->DataType = fdtAlphaNumeric;
        FDefaultLayout->Name = cstrUNIDENTIFIED;
        FDefaultLayout->AddField(std::move(Data));
    }
    ListRecordTypes();
}

TfrmDetailGridDataExplorer::~TfrmDetailGridDataExplorer() {
    // The grid lets go of the datasets before they go.
    SetDataSet(nullptr);
}

QStringList TfrmDetailGridDataExplorer::RecordTypeChoices() const {
    QStringList Choices;
    for (int i = 0; i < FRecordCombo->count(); ++i)
        Choices << FRecordCombo->itemText(i);
    return Choices;
}

QStringList TfrmDetailGridDataExplorer::TemplateChoices() const {
    QStringList Choices;
    for (int i = 0; i < FTemplateCombo->count(); ++i)
        Choices << FTemplateCombo->itemText(i);
    return Choices;
}

// FListing stays set for the whole fill, so neither combo's handler binds anything until
// ShowRecordType runs at the end.
void TfrmDetailGridDataExplorer::ListRecordTypes() {
    FListing = true;
    FRecordCombo->clear();
    TRawDataValdrix* Raw = FFile.RawData();
    QString Largest;
    int LargestCount = -1;
    if (Raw) {
        TRawDatasets& Datasets = Raw->Datasets();
        // The record type with the most records becomes the one shown. The strict comparison keeps
        // the first of equals: counts 10, 30, 30 pick the second type.
        for (int i = 0; i < Datasets.GetCount(); ++i) {
            TRawDataset* Dataset = Datasets.GetItem(i);
            const QString Name = DataText(Dataset->GetRecordName());
            FRecordCombo->addItem(Name);
            const int Count = Dataset->RecordCount();
            if (Count > LargestCount) {
                LargestCount = Count;
                Largest = Name;
            }
        }
    }
    if (FDefaultLayout)
        FRecordCombo->addItem(cstrUNIDENTIFIED);
    // With no raw datasets but unidentified lines, those lines are shown.
    if (Largest.isEmpty() && FDefaultLayout)
        Largest = cstrUNIDENTIFIED;
    // The record type bar is hidden when there is only one choice.
    FBars[barRecordType]->setVisible(FRecordCombo->count() > 1);

    FTemplateCombo->clear();
    // Template index 0 means no template; index i stands for FTemplates[i - 1]. Specs that carry
    // no object are skipped in both lists, so the two stay aligned.
    FTemplateCombo->addItem("<no template>");
    FTemplates.clear();
    if (FFile.DataCollection().RecordSpecs) {
        const TStringList Specs = FFile.DataCollection().RecordSpecs->GetAllRecordSpecsList();
        for (int i = 0; i < Specs.Count(); ++i)
            if (const auto* Spec = Specs.Objects<TRawRecordSpec>(i)) {
                FTemplates.push_back(Spec);
                FTemplateCombo->addItem(
                    QStringLiteral("%1 (len=%2)").arg(DataText(Spec->Name)).arg(Spec->RecordLength));
            }
    }
    FTemplateCombo->setCurrentIndex(0);
    FListing = false;
    if (!Largest.isEmpty())
        ShowRecordType(Largest);
}

bool TfrmDetailGridDataExplorer::SelectRecordType(const QString& Name) {
    // MatchFixedString matches the whole text without regard to case, and the combo's own spelling
    // is passed on, so FSelected matches the combo entry.
    if (FRecordCombo->findText(Name, Qt::MatchFixedString) < 0)
        return false;
    ShowRecordType(FRecordCombo->itemText(FRecordCombo->findText(Name, Qt::MatchFixedString)));
    return true;
}

void TfrmDetailGridDataExplorer::ShowRecordType(const QString& Name) {
    // FSelected is set before the combo changes, and FListing is set too, so the combo's handler
    // does not run ShowRecordType again.
    FSelected = Name;
    FListing = true;
    FRecordCombo->setCurrentText(Name);
    FListing = false;
    const bool Unidentified = Name == QLatin1String(cstrUNIDENTIFIED);
    FBars[barUnidentified]->setVisible(Unidentified);
    // The caption names the record type only when there is more than one to choose from; the print
    // title follows it.
    const QString Caption = FRecordCombo->count() < 2 ? QStringLiteral("Data Explorer")
                                                      : QStringLiteral("Data Explorer - %1").arg(Name);
    SetTitle(Caption);
    SetPrintTitle(Caption);
    // A new record type starts with no quick filter and no flashing column.
    FActionFilter.clear();
    FFlashCount = 0;
    FFlashOn = false;
    FFlashTimer->stop();
    if (Unidentified) {
        // FRecordIndex -1 turns off sorting, filtering, the action column, marks and quick filters
        // for the unidentified lines.
        FRecordIndex = -1;
        SelectTemplate(std::max(0, FTemplateCombo->currentIndex()));
        return;
    }
    TRawDataValdrix* Raw = FFile.RawData();
    // The record type is looked up by its byte name; a name that is not found unbinds the grid.
    FRecordIndex = Raw ? Raw->Datasets().IndexOf(DataBytes(Name)) : -1;
    BindDataset(FRecordIndex >= 0 ? Raw->Datasets().GetItem(FRecordIndex) : nullptr);
}

void TfrmDetailGridDataExplorer::SelectTemplate(int Index) {
    // Does nothing when the file has no unidentified lines.
    if (!FDefaultLayout)
        return;
    // While another record type is shown, the combo is set and ShowRecordType switches to the
    // unidentified lines. That call comes back here with the combo's index and FSelected already
    // switched, so it does not recurse again.
    if (FSelected != QLatin1String(cstrUNIDENTIFIED)) {
        FListing = true;
        FTemplateCombo->setCurrentIndex(Index);
        FListing = false;
        ShowRecordType(cstrUNIDENTIFIED);
        return;
    }
    FListing = true;
    FTemplateCombo->setCurrentIndex(Index);
    FListing = false;
    const TRawRecordSpec* Layout = FDefaultLayout.get();
    // Index 0, or an index outside the template list, keeps the default one-field layout.
    const TRawRecordSpec* Chosen = Index > 0 && Index <= static_cast<int>(FTemplates.size())
                                       ? FTemplates[static_cast<std::size_t>(Index - 1)]
                                       : nullptr;
    if (Chosen) {
        auto Copy = std::make_unique<TRawRecordSpec>();
        Copy->Assign(*Chosen);
        const int Longest = FFile.MaxUnidentifiedLineLength;
        // A template shorter than the longest line gets a filler field for the rest, so no data is
        // cut off. Example: a record length of 80 and a longest line of 100 give a field from 81
        // with size 20, named with 20 X's.
        if (Longest > Copy->RecordLength) {
            auto Extra = std::make_unique<TRawFieldSpec>();
            Extra->Start = Copy->RecordLength + 1;
            Extra->Size = Longest - Copy->RecordLength;
            Extra->Name = std::string(static_cast<std::size_t>(Extra->Size), 'X');
            Extra->DataType = fdtAlphaNumeric;
            Copy->AddField(std::move(Extra));
        }
        // The pointer stays valid after the copy is moved into FTemplateLayout below.
        Layout = Copy.get();
        // The grid lets go of the old dataset before that dataset and the layout it reads are
        // destroyed.
        BindDataset(nullptr);
        FUnidentified.reset();
        FTemplateLayout = std::move(Copy);
    } else {
        BindDataset(nullptr);
        FUnidentified.reset();
        FTemplateLayout.reset();
    }
    // The new dataset reads the file's unidentified lines through their in-memory line index.
    auto Dataset = std::make_unique<TRawDataset>();
    Dataset->SetFileName(FFile.FileNames.Count() > 0 ? FFile.FileNames[0] : std::string());
    Dataset->SetRecordSpec(Layout);
    Dataset->SetBorrowedLineIndex(FFile.UnidentifiedLines());
    Dataset->LineIndexOnDisk = false;
    Dataset->Open();
    FUnidentified = std::move(Dataset);
    BindDataset(FUnidentified.get());
}

void TfrmDetailGridDataExplorer::BindDataset(TRawDataset* Dataset) {
    // FDataset is the dataset itself; GetDataSet returns the row source the grid reads.
    FDataset = Dataset;
    // A hint waiting for the rows shown before is dropped.
    FHintCell.reset();
    FHintTimer->stop();
    HideHint();
    const bool Record = FRecordIndex >= 0;
    // Only a record type can be sorted and filtered. Row filters, column filters and sort keys
    // from the previous dataset are cleared, since their columns may not exist in the new one.
    Grid().SetSortingEnabled(Record);
    Grid().SetFilteringEnabled(Record);
    Grid().Proxy().RowFilter = nullptr;
    Grid().Proxy().ClearFilters();
    Grid().Proxy().SetSortKeys({});
    if (!Dataset) {
        SetDataSet(nullptr);
        // With nothing bound, there are no line number or action columns and no spec fields, so
        // marks and hints find nothing.
        FLineNoColumn = FActionColumn = -1;
        FSpecFields = 0;
        UpdateQuickFilters();
        return;
    }
    auto Source = std::make_unique<TRawDatasetRowSource>(*Dataset);
    FLineNoColumn = Source->FindColumn("LineNo");
    FActionColumn = Record ? Source->FindColumn("Action") : -1;
    // CellStyle, HintText and CellRightClicked treat source columns below FSpecFields as the
    // record layout's fields.
    FSpecFields = Dataset->SpecFieldCount();
    // The action column is hidden for unidentified lines, which have no actions.
    QString Hidden = "HierarchyIndex";
    if (!Record)
        Hidden += ",Action";
    SetHiddenColumns(Hidden);
    SetDataSet(std::move(Source));
    GridUtility::FitColumnsToCaptions(Grid());
    UpdateQuickFilters();
    FAtBeginning = FAtEnd = false;
    UpdateNavigator();
}

void TfrmDetailGridDataExplorer::UpdateQuickFilters() {
    // Every button is first unchecked and hidden, so buttons left over from the previous record
    // type do not stay shown.
    for (QToolButton* Button : FQuickButtons) {
        Button->setChecked(false);
        Button->setVisible(false);
    }
    int Shown = 0;
    bool AnyNotGood = false;
    if (FRecordIndex >= 0 && FFile.Summaries()) {
        TSummaryDataset& Summary = FFile.Summaries()->SummariesByRecord().GetItem(FRecordIndex);
        int Widest = 0;
        std::vector<TValidateAction> Actions;
        // Actions come in reporting order, and only those the record type's summary counts at
        // least once. The widest short text sets one common minimum width, the text plus 8 plus
        // 16, so the buttons line up.
        for (const TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER)
            if (Summary.GetActionCount(Action) > 0) {
                Actions.push_back(Action);
                AnyNotGood = AnyNotGood || Action != vaGood;
                Widest = std::max(Widest, fontMetrics().horizontalAdvance(
                                              QString::fromLatin1(cstrACTIONS_SHORT_REPORTING_TEXT[Action])));
            }
        for (const TValidateAction Action : Actions) {
            if (Shown >= static_cast<int>(FQuickButtons.size()))
                break;
            QToolButton* Button = FQuickButtons[static_cast<std::size_t>(Shown++)];
            QPixmap Swatch(12, 12);
            Swatch.fill(ColorFromBGR(cstrACTIONS_COLOR[Action]));
            {
                QPainter Painter(&Swatch);
                Painter.setPen(Qt::black);
                Painter.drawRect(0, 0, 11, 11);
            }
            Button->setIcon(QIcon(Swatch));
            Button->setText(QString::fromLatin1(cstrACTIONS_SHORT_REPORTING_TEXT[Action]));
            Button->setMinimumWidth(Widest + 8 + 16);
            Button->setToolTip(QStringLiteral("Show only %1.")
                                   .arg(QString::fromLatin1(cstrACTIONS_REPORTING_RECORDS_TEXT[Action])));
            // The property holds the button's action for QuickFilterButtons.
            Button->setProperty("Action", static_cast<int>(Action));
            Button->setVisible(true);
        }
    }
    // One button alone would filter to every row, so the bar shows only with two or more. The
    // search bar shows only when some action other than vaGood occurs.
    FBars[barQuickFilter]->setVisible(FRecordIndex >= 0 && Shown > 1);
    FBars[barSearch]->setVisible(FRecordIndex >= 0 && AnyNotGood);
    FQuickShown = Shown;
}

// Pairs each of the first FQuickShown buttons with the action stored in its property.
std::vector<std::pair<QToolButton*, TValidateAction>> TfrmDetailGridDataExplorer::QuickFilterButtons() const {
    std::vector<std::pair<QToolButton*, TValidateAction>> Buttons;
    for (int i = 0; i < FQuickShown; ++i) {
        QToolButton* Button = FQuickButtons[static_cast<std::size_t>(i)];
        Buttons.emplace_back(Button, static_cast<TValidateAction>(Button->property("Action").toInt()));
    }
    return Buttons;
}

// Checks or unchecks the buttons of Action, then filters as a click would.
void TfrmDetailGridDataExplorer::SetQuickFilter(TValidateAction Action, bool On) {
    for (const auto& [Button, Own] : QuickFilterButtons())
        if (Own == Action)
            Button->setChecked(On);
    QuickFilterClicked();
}

void TfrmDetailGridDataExplorer::QuickFilterClicked() {
    FActionFilter.clear();
    for (const auto& [Button, Action] : QuickFilterButtons())
        if (Button->isChecked())
            FActionFilter.insert(Action);
    // Only a validated raw dataset has per-line actions, so the unidentified lines' dataset is
    // never filtered by action.
    auto* Dataset = dynamic_cast<TRawdatasetValdrix*>(FDataset);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FActionFilter.empty() || !Dataset || FLineNoColumn < 0) {
        Grid().Proxy().RowFilter = nullptr;
    } else {
        // A row is kept when its line's action, looked up by line number in the dataset's action
        // array, is one of the checked ones. A line outside the array counts as vaNoAction.
        Grid().Proxy().RowFilter = [this, Dataset](std::size_t Row) {
            const std::int32_t LineNo = RowLineNo(Row);
            const TValidateActionArray& Actions = Dataset->Actions();
            const TValidateAction Action = LineNo >= 0 && static_cast<std::size_t>(LineNo) < Actions.size()
                                               ? Actions[static_cast<std::size_t>(LineNo)]
                                               : vaNoAction;
            return FActionFilter.count(Action) > 0;
        };
    }
    Grid().Proxy().RefreshFilter();
    QApplication::restoreOverrideCursor();
    // After filtering, the focus goes to the first row left, if any.
    if (Grid().Proxy().LeafCount() > 0)
        Grid().FocusLeaf(0);
}

std::int32_t TfrmDetailGridDataExplorer::RowLineNo(std::size_t SourceRow) const {
    TRowSource* Source = GetDataSet();
    // Gives -1 with no line number column, no bound source, or a null value.
    if (FLineNoColumn < 0 || !Source)
        return -1;
    // The line number comes from the line index: the line itself is not read.
    const Variant Value = Source->Value(SourceRow, FLineNoColumn);
    return Value.IsNull() ? -1 : static_cast<std::int32_t>(Value.AsInt64());
}

// Collects the findings of one line for the current record type. A finding on no field adds its
// bits to Record, and findings on the same field merge their bits; fields past the layout's fields
// are only counted. Example: an error and a warning on field 3 give Fields {(3, 3)} and Count 2.
TfrmDetailGridDataExplorer::TMarks TfrmDetailGridDataExplorer::LineMarks(std::int32_t LineNo) const {
    TMarks Marks;
    if (!FFindings || FRecordIndex < 0 || LineNo < 0)
        return Marks;
    for (const TFindingRef& Ref : FFindings->Line(LineNo)) {
        const TFindingFacts Facts = FFindings->Facts(Ref.Row);
        if (Facts.RecordIndex != FRecordIndex)
            continue;
        ++Marks.Count;
        const int Bits = ActionBits(Facts.Action);
        if (Bits == 0)
            continue;
        if (Facts.FieldIndex < 0) {
            Marks.Record |= Bits;
        } else if (Facts.FieldIndex < FSpecFields) {
            auto Found = std::find_if(Marks.Fields.begin(), Marks.Fields.end(),
                                      [&](const auto& Entry) { return Entry.first == Facts.FieldIndex; });
            if (Found == Marks.Fields.end())
                Marks.Fields.emplace_back(Facts.FieldIndex, Bits);
            else
                Found->second |= Bits;
        }
    }
    return Marks;
}

QVariant TfrmDetailGridDataExplorer::CellStyle(std::size_t Row, int Column, int Role) const {
    const TGridModel& Model = Grid().Model();
    // Column is a model column; ColumnMap turns it into the source column the dataset's fields are
    // numbered by.
    if (Column < 0 || Column >= static_cast<int>(Model.ColumnMap().size()))
        return {};
    const int SourceColumn = Model.ColumnMap()[static_cast<std::size_t>(Column)];
    if (Role == Qt::DisplayRole) {
        // The action column shows the action's name in place of its number; a value outside the
        // action table shows empty.
        if (SourceColumn == FActionColumn && FActionColumn >= 0) {
            const Variant& Value = Grid().Model().RowValues(Row).at(static_cast<std::size_t>(SourceColumn));
            const std::int64_t Action = Value.IsNull() ? -1 : Value.AsInt64();
            return Action >= 0 && Action < cintACTION_COUNT ? QString::fromLatin1(cstrACTIONS[Action])
                                                            : QString();
        }
        // With spaces shown, every blank in a layout field shows as a dot.
        if (FShowSpaces && SourceColumn < FSpecFields)
            return Grid().Model().DisplayText(Row, Column).replace(' ', '.');
        return {};
    }
    if (Role == Qt::TextAlignmentRole && SourceColumn == FActionColumn && FActionColumn >= 0)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (Role != Qt::BackgroundRole && Role != Qt::ForegroundRole)
        return {};
    QColor Colour;
    // The action column is coloured by the action value itself, and layout fields by their line's
    // marks; an error bit takes the error colour over the warning colour.
    if (SourceColumn == FActionColumn && FActionColumn >= 0) {
        const Variant& Value = Grid().Model().RowValues(Row).at(static_cast<std::size_t>(SourceColumn));
        const std::int64_t Action = Value.IsNull() ? -1 : Value.AsInt64();
        if (Action == 2 || Action == 5 || Action == 6)
            Colour = ErrorColor;
        else if (Action == 3 || Action == 4 || Action == 7)
            Colour = WarningColor;
    } else if (SourceColumn < FSpecFields) {
        const TMarks Marks = LineMarks(RowLineNo(Row));
        for (const auto& [Field, Bits] : Marks.Fields)
            if (Field == SourceColumn)
                Colour = (Bits & cErrorBit) ? ErrorColor : WarningColor;
    }
    // A mark colour takes precedence over the flash colour; the text colour is chosen to read on
    // whichever background is used.
    if (Role == Qt::BackgroundRole) {
        if (Colour.isValid())
            return QBrush(Colour);
        if (Column == FFlashColumn && FFlashOn)
            return QBrush(FlashColor);
        return {};
    }
    if (Colour.isValid())
        return QBrush(ReadableTextOn(Colour));
    if (Column == FFlashColumn && FFlashOn)
        return QBrush(ReadableTextOn(FlashColor));
    return {};
}

// The current row's fill is the cell colour made darker by darker(125), with text readable on it.
// The frame colour is chosen to read on the colour beside the row.
TfrmDetailGridDataExplorer::TCurrentRowLook TfrmDetailGridDataExplorer::CurrentRowLook(const QColor& Cell,
                                                                                       const QColor& Beside) {
    const QColor Fill = Cell.darker(125);
    return {Fill, ReadableTextOn(Fill), ReadableTextOn(Beside), ReadableTextOn(Fill)};
}

QColor TfrmDetailGridDataExplorer::CellColor(std::size_t Leaf, int Column) {
    // Turns the leaf into its source row and returns the background CellStyle gives that cell: a
    // mark colour, the flash colour, or an invalid colour.
    const QVariant Value = CellStyle(Grid().Proxy().LeafSourceRow(Leaf), Column, Qt::BackgroundRole);
    return Value.isValid() ? Value.value<QBrush>().color() : QColor();
}

void TfrmDetailGridDataExplorer::AdjustGridStyles(TGridStyles& Styles) const {
    const QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The theme's font keeps its size and style; only the face becomes the fixed one.
    auto FixedLike = [&Fixed](const QFont& Theme) {
        QFont Font = Fixed;
        // A theme font sized in pixels keeps its pixel size when it has no point size.
        if (Theme.pointSizeF() > 0)
            Font.setPointSizeF(Theme.pointSizeF());
        else if (Theme.pixelSize() > 0)
            Font.setPixelSize(Theme.pixelSize());
        Font.setWeight(Theme.weight());
        Font.setItalic(Theme.italic());
        Font.setUnderline(Theme.underline());
        Font.setStrikeOut(Theme.strikeOut());
        return Font;
    };
    for (TGridElementStyle* Rows : {&Styles.Content, &Styles.ContentEven, &Styles.ContentOdd})
        if (Rows->HasFont)
            Rows->Font = FixedLike(Rows->Font);
    // Without a theme font, the content still gets the fixed font.
    if (!Styles.Content.HasFont) {
        Styles.Content.Font = Fixed;
        Styles.Content.HasFont = true;
    }
}

// Builds the filter list of a model column as pairs of shown caption and value.
std::vector<std::pair<QString, std::string>> TfrmDetailGridDataExplorer::ColumnFilterValues(int Column) {
    std::vector<std::pair<QString, std::string>> Entries;
    const int SourceColumn = Grid().Model().ColumnMap().at(static_cast<std::size_t>(Column));
    TResultsSummaries* Summaries = FFile.Summaries();
    if (!Summaries || FRecordIndex < 0)
        return Entries;
    // The action column lists each action the record type's summary counts, as "name (count)",
    // with the action's number as its value.
    if (SourceColumn == FActionColumn) {
        TSummaryDataset& Summary = Summaries->SummariesByRecord().GetItem(FRecordIndex);
        for (const TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER)
            if (const std::int32_t Count = Summary.GetActionCount(Action); Count > 0)
                Entries.emplace_back(
                    QStringLiteral("%1 (%2)").arg(QString::fromLatin1(cstrACTIONS[Action]), CountText(Count)),
                    std::to_string(static_cast<int>(Action)));
        return Entries;
    }
    // Other columns read the field's frequency table. Each value shows as "value (count)", for
    // example "ABC (1,234)", and the value bytes serve as the filter value. A failing lookup
    // restores the cursor and passes the exception on.
    const std::string Field = GetDataSet()->Column(SourceColumn).FieldName;
    TFieldStatisticsCollection& Frequencies = Summaries->FrequenciesByRecord().GetItem(FRecordIndex);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TFieldStatisticsDataset& Statistics = Frequencies.GetFieldStatistics(Field);
        TMemTableRowSource Table(Statistics.Table());
        const int ValueColumn = Table.FindColumn("Value");
        const int CountColumn = Table.FindColumn("Frequency");
        for (std::size_t Row = 0; Row < Table.RowCount(); ++Row) {
            const std::string Value = Table.Text(Row, ValueColumn);
            const Variant Count = Table.Value(Row, CountColumn);
            Entries.emplace_back(QStringLiteral("%1 (%2)").arg(
                                     DataText(Value), CountText(Count.IsNull() ? 0 : Count.AsInt64())),
                                 Value);
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return Entries;
}

void TfrmDetailGridDataExplorer::SetSearchFilter(TSearchFilter Filter) {
    FSearchFilter = Filter;
    // Setting the combo calls back here with the same filter; the equality check ends that second
    // call.
    if (FSearchCombo->currentIndex() != Filter)
        FSearchCombo->setCurrentIndex(Filter);
    // Another filter may find marks the last one did not, so both ends are enabled again.
    FAtBeginning = FAtEnd = false;
    UpdateNavigator();
}

void TfrmDetailGridDataExplorer::UpdateNavigator() {
    // First and Prior are disabled at the beginning, Next and Last at the end.
    FNavigator[nbFirst]->setEnabled(!FAtBeginning);
    FNavigator[nbPrior]->setEnabled(!FAtBeginning);
    FNavigator[nbNext]->setEnabled(!FAtEnd);
    FNavigator[nbLast]->setEnabled(!FAtEnd);
}

std::optional<std::pair<std::size_t, int>>
TfrmDetailGridDataExplorer::FindMark(bool Forward, std::size_t StartLeaf, int StartPosition) {
    const TGridProxy& Proxy = Grid().Proxy();
    const std::size_t Count = Proxy.LeafCount();
    const std::vector<int> Columns = Grid().VisibleColumns();
    const int Last = static_cast<int>(Columns.size()) - 1;
    const int Wanted = FSearchFilter == sfErrors
                           ? cErrorBit
                           : (FSearchFilter == sfWarnings ? cWarningBit : cErrorBit | cWarningBit);
    // Position -1 is the whole record, a column before the first.
    auto Matches = [&](const TMarks& Marks, int Position) {
        if (Position < 0)
            return (Marks.Record & Wanted) != 0;
        const int SourceColumn =
            Grid().Model().ColumnMap()[static_cast<std::size_t>(Columns[static_cast<std::size_t>(Position)])];
        for (const auto& [Field, Bits] : Marks.Fields)
            if (Field == SourceColumn && (Bits & Wanted))
                return true;
        return false;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<std::pair<std::size_t, int>> Found;
    for (std::size_t Step = 0; Step < Count && !Found; ++Step) {
        // Counting backward from 0 wraps the unsigned leaf to a value past Count, so the check
        // below ends the search; the check also ends it when StartLeaf is past the last leaf.
        const std::size_t Leaf = Forward ? StartLeaf + Step : StartLeaf - Step;
        if (Leaf >= Count)
            break;
        const TMarks Marks = LineMarks(RowLineNo(Proxy.LeafSourceRow(Leaf)));
        if (Marks.Fields.empty() && Marks.Record == 0)
            continue;
        // The first leaf resumes just past StartPosition; later leaves start from -1 going forward
        // or from the last column going back. Example: a forward search from position 2 looks at
        // positions 3 to Last on that leaf, then -1 to Last on the next.
        const int From = Step == 0 ? StartPosition + (Forward ? 1 : -1) : (Forward ? -1 : Last);
        for (int Position = From; Position >= -1 && Position <= Last; Position += Forward ? 1 : -1)
            if (Matches(Marks, Position)) {
                Found = std::make_pair(Leaf, Position < 0 ? -1 : Columns[static_cast<std::size_t>(Position)]);
                break;
            }
        // Ends the backward search after leaf 0.
        if (!Forward && Leaf == 0)
            break;
    }
    QApplication::restoreOverrideCursor();
    return Found;
}

bool TfrmDetailGridDataExplorer::Navigate(TNavigatorButton Button) {
    const std::size_t Count = Grid().Proxy().LeafCount();
    const std::vector<int> Columns = Grid().VisibleColumns();
    std::optional<std::pair<std::size_t, int>> Found;
    if (Count > 0 && !Columns.empty()) {
        switch (Button) {
        case nbFirst:
            // First starts at -2, so the first leaf's search starts at -1 and includes its
            // whole-record mark; Last starts one past the last column, so its first position is
            // the last column.
            Found = FindMark(true, 0, -2);
            break;
        case nbLast:
            Found = FindMark(false, Count - 1, static_cast<int>(Columns.size()));
            break;
        case nbNext:
        case nbPrior: {
            const auto Focused = Grid().FocusedCell();
            std::size_t Leaf = Focused ? Focused->first : 0;
            int Position = -1;
            if (Focused) {
                const auto At = std::find(Columns.begin(), Columns.end(), Focused->second);
                Position = At == Columns.end() ? -1 : static_cast<int>(At - Columns.begin());
                // After a whole-record match the focus stands on the first column for the mark before it.
                if (FWholeRecordFocused && Position == 0)
                    Position = -1;
            }
            Found = FindMark(Button == nbNext, Leaf, Position);
            break;
        }
        }
    }
    if (Found)
        Grid().FocusLeaf(Found->first, Found->second < 0 ? Columns.front() : Found->second);
    FWholeRecordFocused = Found && Found->second < 0;
    // The flags after the focus moved (which clears them).
    if (Found) {
        // Found marks set the flags only for First and Last. A failed search marks the end it ran
        // towards, and both ends when First or Last found nothing.
        FAtBeginning = Button == nbFirst;
        FAtEnd = Button == nbLast;
    } else if (Button == nbFirst || Button == nbLast) {
        FAtBeginning = FAtEnd = true;
    } else if (Button == nbNext) {
        FAtEnd = true;
    } else {
        FAtBeginning = true;
    }
    UpdateNavigator();
    return Found.has_value();
}

void TfrmDetailGridDataExplorer::SetShowSpaces(bool On) {
    // Keeps the action's check in step when called from code; its toggled signal calls back here,
    // and the check ends that call.
    FShowSpaces = On;
    if (FShowSpacesAction->isChecked() != On)
        FShowSpacesAction->setChecked(On);
    Grid().Model().RepaintCells();
}

void TfrmDetailGridDataExplorer::SetFlashInterval(int Milliseconds) {
    // Sets the time between flash ticks.
    FFlashTimer->setInterval(Milliseconds);
}

bool TfrmDetailGridDataExplorer::LocateFieldColumn() {
    TGridModel& Model = Grid().Model();
    if (!Model.Source())
        return false;
    TMemTable Table;
    const std::vector<int> Columns = Grid().VisibleColumns();
    std::vector<std::pair<std::string, std::string>> Rows;
    // Widths start at 1, so the table's string fields get at least one character even when every
    // name or description is empty.
    std::size_t NameWidth = 1;
    std::size_t DescriptionWidth = 1;
    const TRawRecordSpec* Spec = FDataset ? FDataset->RecordSpec() : nullptr;
    for (const int Column : Columns) {
        const std::string Caption = DataBytes(Model.Caption(Column));
        // For a record type, a column's name and description come from the layout's field of that
        // caption; otherwise the caption itself is listed with no description.
        const TRawFieldSpec* Field = FRecordIndex >= 0 && Spec ? Spec->FindField(Caption) : nullptr;
        Rows.emplace_back(Field ? Field->Name : Caption, Field ? Field->Description : std::string());
        NameWidth = std::max(NameWidth, Rows.back().first.size());
        DescriptionWidth = std::max(DescriptionWidth, Rows.back().second.size());
    }
    Table.FieldDefs().Add("Name", ftString, static_cast<int>(NameWidth));
    Table.FieldDefs().Add("Description", ftString, static_cast<int>(DescriptionWidth));
    Table.Open();
    for (const auto& [Name, Description] : Rows) {
        Table.Append();
        Table.Fields(0).SetAsString(Name);
        Table.Fields(1).SetAsString(Description);
        Table.Post();
    }
    TdlgPickFromGrid Dialog(this);
    Dialog.setObjectName("dlgPickFromGrid");
    Dialog.SetCaption("Locate Column/Field");
    Dialog.SetPrompt("Please choose a column:");
    Dialog.SetMultiSelect(false);
    Dialog.SetData(std::make_unique<TMemTableRowSource>(Table), "Name");
    if (Prompter().RunModal(Dialog) != QDialog::Accepted)
        return false;
    const QStringList Picked = Dialog.GetPickedValues();
    if (Picked.isEmpty())
        return false;
    // The picked name is matched against the shown captions without regard to case.
    for (const int Column : Columns)
        if (Model.Caption(Column).compare(Picked.front(), Qt::CaseInsensitive) == 0) {
            // Scrolls to the picked column in the focused row, or in the first row when none is
            // focused.
            if (QAbstractItemView* View = Grid().CurrentItemView()) {
                const auto Focused = Grid().FocusedCell();
                const std::size_t Leaf = Focused ? Focused->first : 0;
                if (Grid().Proxy().LeafCount() > Leaf)
                    View->scrollTo(Grid().Proxy().LeafIndex(Leaf, Column));
            }
            // Three flashes: the direct tick turns the colour on, and the timer turns it off and
            // on until the count runs out. Trace: on (count 2), off, on (1), off, on (0), off and
            // stop.
            FFlashColumn = Column;
            FFlashCount = 3;
            FFlashOn = false;
            FlashTick();
            FFlashTimer->start();
            return true;
        }
    return false;
}

void TfrmDetailGridDataExplorer::FlashTick() {
    // A tick after the last flash turns the colour off and stops the timer; the cells are
    // repainted at every tick.
    if (FFlashOn) {
        FFlashOn = false;
        if (FFlashCount <= 0)
            FFlashTimer->stop();
    } else if (FFlashCount > 0) {
        FFlashOn = true;
        --FFlashCount;
    } else {
        FFlashTimer->stop();
    }
    Grid().Model().RepaintCells();
}

// Column is a model column, or -1 for no field. A layout field cell lists only that field's
// findings. Other cells list every finding of the line for the current record type, with field
// findings prefixed by the field name in parentheses. Each line reads "action: code -
// description".
QString TfrmDetailGridDataExplorer::HintText(std::size_t Leaf, int Column) {
    if (!FFindings || FRecordIndex < 0 || Leaf >= Grid().Proxy().LeafCount())
        return {};
    const std::size_t Row = Grid().Proxy().LeafSourceRow(Leaf);
    const std::int32_t LineNo = RowLineNo(Row);
    const int SourceColumn =
        Column >= 0 ? Grid().Model().ColumnMap().at(static_cast<std::size_t>(Column)) : -1;
    const bool FieldCell = SourceColumn >= 0 && SourceColumn < FSpecFields;
    TErrorsDataset& Errors = FFindings->Errors();
    TMemTable& Table = Errors.Table();
    // Reads the named column of an error row as text; empty when the table has no such column.
    auto Value = [&](std::uint32_t ErrorRow, const char* Name) {
        const TField* Field = Table.FindField(Name);
        return Field
                   ? DataText(TRowSource::RowValueText(Errors.TableRowValue(Table, ErrorRow, Field->Index())))
                   : QString();
    };
    QStringList Lines;
    for (const TFindingRef& Ref : FFindings->Line(LineNo)) {
        const TFindingFacts Facts = FFindings->Facts(Ref.Row);
        if (Facts.RecordIndex != FRecordIndex)
            continue;
        if (FieldCell && Facts.FieldIndex != SourceColumn)
            continue;
        QString Entry = Value(Ref.Row, TErrorsDataset::cstrACTION) + ": " +
                        Value(Ref.Row, TErrorsDataset::cstrERRORCODE) + " - " +
                        Value(Ref.Row, TErrorsDataset::cstrDESCRIPTION);
        if (!FieldCell && Facts.FieldIndex >= 0)
            Entry = "(" + Value(Ref.Row, TErrorsDataset::cstrFIELDNAME) + ") " + Entry;
        Lines << Entry;
    }
    if (Lines.isEmpty())
        return {};
    // The header names the field on a field cell; elsewhere it reads, for example, "Line Number:
    // 12, 2 Exception(s)".
    const QString Header =
        FieldCell ? QStringLiteral("%1, Line Number: %2, %3 Exception(s)")
                        .arg(DataText(GetDataSet()->Column(SourceColumn).FieldName))
                        .arg(LineNo)
                        .arg(Lines.size())
                  : QStringLiteral("Line Number: %1, %2 Exception(s)").arg(LineNo).arg(Lines.size());
    return Header + "\n" + Lines.join("\n");
}

bool TfrmDetailGridDataExplorer::eventFilter(QObject* Watched, QEvent* Event) {
    QAbstractItemView* View = Grid().CurrentItemView();
    // Only the viewport of the view shown now is handled; every other event goes on to the base.
    if (View && Watched == View->viewport()) {
        switch (Event->type()) {
        case QEvent::Enter:
            ProgressStatus.SetStatusText("HINT:Right click on a cell to show additional information...");
            break;
        case QEvent::Leave:
            ProgressStatus.SetStatusText("");
            FHintTimer->stop();
            HideHint();
            break;
        // Moving within a cell restarts the timer only when the point changed; leaving the rows
        // drops the pending hint and hides the shown one.
        case QEvent::MouseMove: {
            const QPoint Position = static_cast<QMouseEvent*>(Event)->position().toPoint();
            const QModelIndex Index = View->indexAt(Position);
            const auto Leaf = Grid().Proxy().LeafOf(Index);
            if (!Leaf) {
                FHintCell.reset();
                FHintTimer->stop();
                HideHint();
            } else if (Position != FHintPosition) {
                FHintPosition = Position;
                FHintCell = std::make_pair(*Leaf, Index.column());
                FHintTimer->start();
            }
            break;
        }
        case QEvent::ToolTip:
            return true; // the window shows its own hints
        default:
            break;
        }
    }
    return TfrmDetailGrid::eventFilter(Watched, Event);
}

void TfrmDetailGridDataExplorer::ShowHint() {
    QAbstractItemView* View = Grid().CurrentItemView();
    // No hint while the additional details window has just opened, with no cell to hint at, or
    // when the cell's column is past the column map.
    if (!View || !FHintCell || FHintDisablingTimer->isActive() ||
        FHintCell->second >= static_cast<int>(Grid().Model().ColumnMap().size()))
        return;
    const int SourceColumn = Grid().Model().ColumnMap().at(static_cast<std::size_t>(FHintCell->second));
    // The Action column counts as no field.
    const QString Hint = HintText(FHintCell->first, SourceColumn == FActionColumn ? -1 : FHintCell->second);
    if (Hint.isEmpty()) {
        HideHint();
        return;
    }
    // An unchanged hint that is still visible is not shown again, so it does not flicker at each
    // tick.
    if (Hint == FShownHint && QToolTip::isVisible())
        return;
    FShownHint = Hint;
    // Data never renders as markup: the text is escaped and keeps its white space.
    const QString Html = "<pre>" + Hint.toHtmlEscaped() + "</pre>";
    // The hint appears 70 pixels below the pointer and stays for up to ten seconds.
    QToolTip::showText(View->viewport()->mapToGlobal(FHintPosition + QPoint(0, 70)), Html, View->viewport(),
                       {}, 10000);
}

void TfrmDetailGridDataExplorer::HideHint() {
    // Clearing FShownHint lets the same text show again the next time.
    FShownHint.clear();
    QToolTip::hideText();
}

bool TfrmDetailGridDataExplorer::CellRightClicked(const QModelIndex& Index) {
    // Records the clicked cell's context for ShowAdditionalInformation. Unidentified lines, or a
    // click on no row, give false and no menu; FMenuField is set only for a layout field, and
    // otherwise the record is shown.
    FMenuField = nullptr;
    const auto Row = Grid().Proxy().SourceRowOf(Index);
    if (!Row || !GetDataSet() || FRecordIndex < 0 || !FDataset)
        return false;
    const int SourceColumn = Grid().Model().ColumnMap().at(static_cast<std::size_t>(Index.column()));
    const TRawRecordSpec* Spec = FDataset->RecordSpec();
    if (Spec && SourceColumn >= 0 && SourceColumn < FSpecFields && SourceColumn < Spec->GetFieldCount())
        FMenuField = &Spec->GetField(SourceColumn);
    FMenuLineNo = RowLineNo(*Row);
    FMenuValue = SourceColumn >= 0 ? TRowSource::RowValueText(Grid().Model().RowValues(*Row).at(
                                         static_cast<std::size_t>(SourceColumn)))
                                   : std::string();
    return true;
}

void TfrmDetailGridDataExplorer::ShowAdditionalInformation() {
    // Opens the details of the stored field and value, or of the record type, for the stored line.
    // On an error the cursor is restored and the exception passed on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TfrmAdditionalDetails* Details = nullptr;
    try {
        Details = NewAdditionalDetails(FFile, this);
        if (FMenuField) {
            Details->SetFieldSpec(FMenuField);
            Details->SetDataValue(FMenuValue);
        } else {
            Details->SetRecordName(DataBytes(FSelected));
        }
        Details->SetLineNo(FMenuLineNo);
        Details->ShowExceptionsForLine();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Stops hover hints from showing over the new window for a short time.
    FHintDisablingTimer->start();
    Details->show();
}

bool TfrmDetailGridDataExplorer::LocateDrill(const QString& RecordType, const QString& Field,
                                             const QString& Value) {
    // A different record type, compared without regard to case, is shown first; the field is then
    // looked up in the dataset bound after that.
    if (!RecordType.isEmpty() && RecordType.compare(FSelected, Qt::CaseInsensitive) != 0)
        SelectRecordType(RecordType);
    TRowSource* Source = GetDataSet();
    if (!Source || Field.isEmpty())
        return false;
    const int Column = Source->FindColumn(DataBytes(Field));
    if (Column < 0)
        return false;
    const std::size_t Count = Source->RowCount();
    std::optional<std::size_t> Found;
    if (Column == FLineNoColumn) {
        bool Ok = false;
        const std::int64_t Wanted = Value.trimmed().toLongLong(&Ok);
        if (!Ok)
            return false;
        // A raw dataset's rows stand in line order.
        std::size_t Low = 0;
        std::size_t High = Count;
        while (Low < High) {
            const std::size_t Middle = Low + (High - Low) / 2;
            if (RowLineNo(Middle) < Wanted)
                Low = Middle + 1;
            else
                High = Middle;
        }
        if (Low < Count && RowLineNo(Low) == Wanted)
            Found = Low;
    } else {
        // Other fields are scanned in row order for the first value whose trimmed text equals the
        // trimmed value.
        const QString Wanted = Value.trimmed();
        for (std::size_t Row = 0; Row < Count && !Found; ++Row)
            if (Trimmed(Source->Text(Row, Column)) == Wanted)
                Found = Row;
    }
    if (!Found)
        return false;
    // A row hidden by a filter makes all quick filters and column filters clear, so the row can be
    // focused.
    if (!Grid().Proxy().LeafOfSourceRow(*Found)) {
        for (const auto& Entry : QuickFilterButtons())
            Entry.first->setChecked(false);
        FActionFilter.clear();
        Grid().Proxy().RowFilter = nullptr;
        Grid().Proxy().ClearFilters();
        Grid().Proxy().RefreshFilter();
    }
    return Grid().FocusSourceRow(*Found);
}
