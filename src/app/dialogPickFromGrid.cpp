/*
 * Provides a modal picker over a TGridControl that returns key-column values in the order the user
 * picked the rows. SetData hands an owned row source to the grid with all its columns and clears
 * earlier picks. It then follows the grid's selectionChanged signal to keep FPickOrder, a list of
 * source rows in pick order. GetPickedValues turns those rows into the display text of the key
 * field's column. FitWidth widens the columns and the dialog to fit the widest cell texts.
 * Double-clicking a row acts as a press of Select, which accepts the dialog.
 */
#include "app/dialogPickFromGrid.h"

#include "foundation/unitTextCodec.h"
#include "ui/unitGridView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

TdlgPickFromGrid::TdlgPickFromGrid(QWidget* Parent) : QDialog(Parent) {
    setObjectName("dlgPickFromGrid");
    auto* Layout = new QVBoxLayout(this);
    FPrompt = new QLabel("Please select an item:", this);
    FPrompt->setObjectName("lblPrompt");
    Layout->addWidget(FPrompt);
    FGrid = new TGridControl(this);
    FGrid->setObjectName("cxGrid1");
    FGrid->SetFilteringEnabled(false);
    Layout->addWidget(FGrid, 1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    FSelect = new QPushButton("Select", this);
    FSelect->setObjectName("btnSelect");
    FSelect->setDefault(true);
    FCancel = new QPushButton("Cancel", this);
    FCancel->setObjectName("btnCancel");
    Buttons->addWidget(FSelect);
    Buttons->addWidget(FCancel);
    Layout->addLayout(Buttons);
    connect(FSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click forwards to Select's click, so it accepts through the same path as the
    // button.
    connect(FGrid->TableView(), &QAbstractItemView::doubleClicked, FSelect, &QPushButton::click);
    // The dialog starts in single-row selection until a caller asks for multi-select.
    SetMultiSelect(false);
    resize(300, 400);
}

TdlgPickFromGrid::~TdlgPickFromGrid() = default;

void TdlgPickFromGrid::SetPrompt(const QString& Text) {
    FPrompt->setText(Text);
}

void TdlgPickFromGrid::SetMultiSelect(bool On) {
    FGrid->TableView()->setSelectionMode(On ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
}

void TdlgPickFromGrid::SetData(std::unique_ptr<TRowSource> Source, const QString& KeyField) {
    FKeyField = KeyField;
    // Picks refer to rows of the previous source, so they are dropped before the new one is bound.
    FPickOrder.clear();
    // Every column from 0 to ColumnCount-1 is shown in source order. A null source gives no
    // columns.
    std::vector<int> Columns;
    if (Source)
        for (int c = 0; c < Source->ColumnCount(); ++c)
            Columns.push_back(c);
    FGrid->BindOwned(std::move(Source), std::move(Columns));
    FGrid->TableView()->clearSelection();
    // Rows are remembered in the order the user selects them.
    connect(FGrid->TableView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& Selected, const QItemSelection& Deselected) {
                // Selection indexes are per cell, so one row can arrive several times. Removal is
                // by value, and the find check below keeps each row only once. For example,
                // selecting source row 4 and then row 1 gives {4, 1}.
                for (const QModelIndex& Index : Deselected.indexes())
                    if (const auto Row = FGrid->Proxy().SourceRowOf(Index))
                        FPickOrder.erase(std::remove(FPickOrder.begin(), FPickOrder.end(), *Row),
                                         FPickOrder.end());
                for (const QModelIndex& Index : Selected.indexes())
                    if (const auto Row = FGrid->Proxy().SourceRowOf(Index))
                        if (std::find(FPickOrder.begin(), FPickOrder.end(), *Row) == FPickOrder.end())
                            FPickOrder.push_back(*Row);
            });
    FitWidth();
}

QStringList TdlgPickFromGrid::GetPickedValues() const {
    QStringList Values;
    // A key field that is not found gives a negative column, and the result is then an empty list.
    const int Column = FGrid->Model().ColumnOfField(FKeyField);
    if (Column < 0)
        return Values;
    for (const std::size_t Row : FPickOrder)
        Values << FGrid->Model().DisplayText(Row, Column);
    return Values;
}

// Returns early when there is no source or it has no rows. Every cell of every column is measured,
// so the cost grows with rows times columns.
void TdlgPickFromGrid::FitWidth() {
    TRowSource* Source = FGrid->Model().Source();
    if (!Source || Source->RowCount() == 0)
        return;
    const QFontMetrics Metrics(FGrid->TableView()->font());
    int Sum = 0;
    for (int c = 0; c < FGrid->Model().columnCount(); ++c) {
        int Widest = 0;
        for (std::size_t r = 0; r < Source->RowCount(); ++r)
            Widest = std::max(Widest, Metrics.horizontalAdvance(FGrid->Model().DisplayText(r, c)));
        // A column is widened to its widest text plus 12, but is never made narrower than it
        // already is.
        FGrid->SetColumnWidth(c, std::max(FGrid->ColumnWidth(c), Widest + 12));
        Sum += Widest;
    }
    const int Buttons = FSelect->sizeHint().width() + FCancel->sizeHint().width() + 45;
    // The frame width plus the summed text widths plus 45. For example, with a 10-pixel frame and
    // widest texts of 80 and 120, the result is 10 + 200 + 45 = 255. The wider of this and the
    // buttons' need wins, and the height is kept.
    const int Grid = width() - contentsRect().width() + Sum + 45;
    resize(std::max(Buttons, Grid), height());
}
