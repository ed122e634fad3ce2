// The grid control of the grid layer: a table view (or a tree view while grouped, or a card view) over the
// order proxy, with sorting and filter buttons in the header, a group-by box and a filter bar.
#pragma once

#include "ui/unitGridCardView.h"
#include "ui/unitGridModel.h"
#include "ui/unitGridProxy.h"

#include <QHeaderView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;
class QToolButton;
class QTreeView;
class QAbstractItemView;
class QHBoxLayout;

//! A grid header: draws a sort indicator on every sorted column and a filter button where filtering is on;
//! a click sorts (Shift adds a key), a press on the button opens the filter list, a drag takes the column to
//! a group-by box.
class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    //! The width a filter button takes at a header's right end.
    static constexpr int FilterButtonWidth = 25;
    //! The drag-and-drop type of a dragged column.
    static constexpr const char* ColumnMimeType = "application/x-valdrix-grid-column";

    explicit TGridHeader(QWidget* Parent = nullptr);
    //! Draws and answers filter buttons when On.
    void SetFilterButtons(std::function<bool(int Section)> HasButton) { FHasButton = std::move(HasButton); }
    //! True when Section shows a filter button.
    bool HasFilterButton(int Section) const { return FHasButton && FHasButton(Section); }
    //! The sort keys to draw.
    void SetSortKeys(std::vector<TGridProxy::TSortKey> Keys);
    //! Lets columns be dragged out (to a group-by box).
    void SetDragColumns(bool On) noexcept { FDragColumns = On; }
    //! The rectangle of Section's filter button in header coordinates.
    QRect FilterButtonRect(int Section) const;

signals:
    //! A click on Section's caption; AddKey when Shift was held.
    void SortClicked(int Section, bool AddKey);
    //! A press on Section's filter button.
    void FilterButtonClicked(int Section);

protected:
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
    QSize sectionSizeFromContents(int LogicalIndex) const override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    std::function<bool(int)> FHasButton;
    std::vector<TGridProxy::TSortKey> FSortKeys;
    bool FDragColumns = false;
    int FPressed = -1;
    QPoint FPressPoint;
    bool FDragging = false;
};

//! The box above a grouped grid: the grouping columns' captions in order; columns dragged in group further,
//! a caption dragged out ungroups.
class TGroupByBox : public QWidget {
    Q_OBJECT
public:
    explicit TGroupByBox(QWidget* Parent = nullptr);
    //! Shows Captions (the grouping columns' captions in order).
    void SetCaptions(const QStringList& Captions);
    //! The captions shown.
    QStringList Captions() const;

signals:
    //! A column was dropped on the box.
    void ColumnDropped(int Column);
    //! The caption at Position was dragged out of the box.
    void CaptionDraggedOut(int Position);

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QHBoxLayout* FLayout;
    QLabel* FHint;
    std::vector<QLabel*> FLabels;
};

//! The grid control: a model over a row source, the proxy, the views, the group-by box and the filter bar.
class TGridControl : public QWidget {
    Q_OBJECT
public:
    explicit TGridControl(QWidget* Parent = nullptr);
    ~TGridControl() override;

    //! The model.
    TGridModel& Model() const noexcept { return *FModel; }
    //! The order proxy.
    TGridProxy& Proxy() const noexcept { return *FProxy; }
    //! The table view (flat rows).
    QTableView* TableView() const noexcept { return FTable; }
    //! The tree view (grouped rows).
    QTreeView* TreeView() const noexcept { return FTree; }
    //! The card view.
    TGridCardView* CardView() const noexcept { return FCards; }
    //! The group-by box.
    TGroupByBox* GroupByBox() const noexcept { return FGroupBox; }

    //! Binds Source (borrowed; nullptr unbinds) showing Columns; the first row gets the focus.
    void Bind(TRowSource* Source, std::vector<int> Columns);
    //! Binds a source the control owns.
    void BindOwned(std::unique_ptr<TRowSource> Source, std::vector<int> Columns);

    //! Header clicks sort (on by default).
    void SetSortingEnabled(bool On);
    bool SortingEnabled() const noexcept { return FSorting; }
    //! Filter buttons and the filter bar (on by default).
    void SetFilteringEnabled(bool On);
    bool FilteringEnabled() const noexcept { return FFiltering; }
    //! Leaves the filter button off for the column of the field Name.
    void SetNoFilterField(const QString& Name) { FNoFilterFields << Name; }
    //! Shows the group-by box (off by default).
    void SetGroupByBoxVisible(bool On);
    //! Groups by the columns of the fields Names (outermost first); unknown names are passed over.
    void SetGroupFields(const QStringList& Names);
    //! Groups also by model column Column.
    void AddGroupColumn(int Column);
    //! Stops grouping by the grouping column at Position.
    void RemoveGroupPosition(int Position);
    //! Shows the card view instead of the table (for a level that holds the card view).
    void SetCardMode(bool On);
    bool CardMode() const noexcept { return FCardMode; }

    //! The view shown: the card view, the tree view while grouped, else the table view.
    QWidget* CurrentView() const;
    //! The item view shown (table or tree); nullptr in card mode.
    QAbstractItemView* CurrentItemView() const;
    //! The model columns in view order (the grouping columns left out while grouped).
    std::vector<int> VisibleColumns() const;
    //! The width of model column Column in the shown view.
    int ColumnWidth(int Column) const;
    //! The part of Column's width its cells give to the group levels' indentation: the first column shown
    //! in the grouped view starts its leaf rows' texts after it; none elsewhere.
    int GroupIndent(int Column) const;
    //! Sets the width of model column Column in both views.
    void SetColumnWidth(int Column, int Width);
    //! Sets each column's width from its field's display width (or size), in characters of the fonts the
    //! rows are drawn in.
    void SizeColumnsFromFields();
    //! Widens each column to its caption and the texts of the first rows (a bounded look, a column at most
    //! a share of the grid's width), then lets the last column reach the view's right edge. A bound grid
    //! does this by itself when it is first painted.
    void SizeColumnsToContent();
    //! The rows SizeColumnsToContent reads at most: the first screen or two, so a large file stays unread.
    static constexpr std::size_t ContentSizeRows = 64;

    //! The shown data rows that are selected, as display positions in display order.
    std::vector<std::size_t> SelectedLeaves() const;
    //! The focused data row (display position) and model column; none when no data cell has the focus.
    std::optional<std::pair<std::size_t, int>> FocusedCell() const;
    //! Focuses and shows data row K (display position), column Column (the current column when -1).
    void FocusLeaf(std::size_t K, int Column = -1);
    //! Focuses source row SourceRow when it is shown; false otherwise.
    bool FocusSourceRow(std::size_t SourceRow, int Column = -1);
    //! Selects every row of the shown view.
    void SelectAll();

    //! The filter bar's text: "<caption> = <value>" per condition, joined by " and ".
    QString FilterBarText() const;
    //! Sets a text of the window's own before the column conditions (the drill filter); empty for none.
    void SetExtraFilterText(const QString& Text);
    //! The filter list of Column: "(All)", then the column's distinct values (or what FilterValues gives).
    QMenu* FilterMenu(int Column);
    //! Gives a column's filter list its entries (display text, condition value); none for the default.
    std::function<std::optional<std::vector<std::pair<QString, std::string>>>(int Column)> FilterValues;
    //! Told when the filter bar's clear button is pressed, after the column conditions were cleared.
    std::function<void()> OnClearFilters;

    //! The columns a copy or export writes: the grouping columns first, then the visible ones in view order.
    std::vector<int> OutputColumns() const;
    //! The rows a copy writes: the selected data rows, or all when none is selected (display positions).
    std::vector<std::size_t> CopyRows() const;
    //! The copy of Rows as tab-separated text with a caption line, and as an HTML table.
    std::pair<QString, QString> CopyTexts(const std::vector<std::size_t>& Rows) const;
    //! Puts the copy rows on the clipboard as text and HTML.
    void CopyToClipboard();

    //! Applies the styles to the model and the views.
    void SetStyles(const TGridStyles& Styles);
    //! Sets the content font of the views and their row height; columns sized in another font widen to it.
    void SetContentFont(const QFont& Font);
    //! Repaints the shown view.
    void RepaintView();

signals:
    //! A click on a link cell: the column's field name, the cell's value and the row's RecordName (empty
    //! when the source has none).
    void LinkClicked(const QString& FieldName, const QString& Value, const QString& RecordName);
    //! The focused cell changed.
    void FocusedCellChanged();
    //! A right click at Position (view viewport coordinates) on Index (invalid for no cell).
    void ContextMenuRequested(const QModelIndex& Index, const QPoint& GlobalPosition);
    //! The arrangement (order, conditions, groups) changed.
    void ArrangementChanged();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<TGridModel> FModel;
    std::unique_ptr<TGridProxy> FProxy;
    TGroupByBox* FGroupBox;
    QStackedWidget* FStack;
    QTableView* FTable;
    QTreeView* FTree;
    TGridCardView* FCards;
    TGridHeader* FTableHeader;
    TGridHeader* FTreeHeader;
    QWidget* FFilterBar;
    QLabel* FFilterLabel;
    QToolButton* FFilterClear;
    QString FExtraFilterText;
    QStringList FNoFilterFields;
    bool FSorting = true;
    bool FFiltering = true;
    bool FGroupBoxOn = false;
    bool FCardMode = false;
    std::vector<int> FWidths; // per model column
    bool FContentSizePending = false;
    int FFillColumn = -1; // the last column, widened by FFillAdded to reach the view's right edge
    int FFillAdded = 0;

    void FillLastColumn();
    //! Column's width from its field's display width (or size) in the widest characters the rows are drawn
    //! in.
    int FieldColumnWidth(int Column) const;

    void ArrangementUpdated();
    void ShowCurrentView();
    void ConnectView(QAbstractItemView* View);
    void CellClicked(const QModelIndex& Index);
    void OpenFilterMenu(int Section);
    bool ColumnFilterable(int Column) const;
};
