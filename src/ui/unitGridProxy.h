// The order, filter and grouping proxy of the grid layer: the shown source rows as 32-bit row numbers (none
// while the view shows the source as it is), sort keys, one "column = value" condition per column, and
// groups.
#pragma once

#include "ui/unitGridModel.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

//! A proxy over a grid model that sorts, filters and groups its rows without touching the source.
class TGridProxy : public QAbstractItemModel {
    Q_OBJECT
public:
    //! One sort key: a model column and its direction.
    struct TSortKey {
        int Column = 0;
        bool Descending = false;
        bool operator==(const TSortKey&) const = default;
    };
    //! The role of the group rows' bold caption flag.
    static constexpr int IsGroupRole = Qt::UserRole + 100;

    explicit TGridProxy(TGridModel& Source, QObject* Parent = nullptr);
    ~TGridProxy() override;

    //! Sets the sort keys (first key first); an empty list restores the source order.
    void SetSortKeys(std::vector<TSortKey> Keys);
    //! The sort keys.
    const std::vector<TSortKey>& SortKeys() const noexcept { return FSortKeys; }
    //! A header click on Column: ascending, then descending, then no sort on it; AddKey keeps the other keys
    //! (a further key), else Column becomes the only key.
    void ClickSort(int Column, bool AddKey);

    //! Sets the condition of Column to Value (the value's bytes); none clears it.
    void SetFilter(int Column, std::optional<std::string> Value);
    //! Clears every column condition.
    void ClearFilters();
    //! The column conditions by model column.
    const std::map<int, std::string>& Filters() const noexcept { return FFilters; }
    //! A further condition on source rows (the explorer's action set); call RefreshFilter after changing it.
    std::function<bool(std::size_t SourceRow)> RowFilter;
    //! Applies the conditions again.
    void RefreshFilter() { Rebuild(); }

    //! Groups by the model columns Columns (outermost first); empty: no groups.
    void SetGroupColumns(std::vector<int> Columns);
    //! The grouping columns.
    const std::vector<int>& GroupColumns() const noexcept { return FGroupColumns; }
    //! True while rows are grouped.
    bool Grouped() const noexcept { return !FGroupColumns.empty(); }

    //! The number of shown data rows (group rows not counted).
    std::size_t LeafCount() const noexcept;
    //! The source row of shown data row K in display order.
    std::size_t LeafSourceRow(std::size_t K) const;
    //! The index of shown data row K, column Column.
    QModelIndex LeafIndex(std::size_t K, int Column) const;
    //! The display position of the data row at Index; none for a group row or an invalid index.
    std::optional<std::size_t> LeafOf(const QModelIndex& Index) const;
    //! The source row at Index; none for a group row or an invalid index.
    std::optional<std::size_t> SourceRowOf(const QModelIndex& Index) const;
    //! True when Index is a group row.
    bool IsGroupRow(const QModelIndex& Index) const;
    //! The display position of source row SourceRow; none when it is not shown.
    std::optional<std::size_t> LeafOfSourceRow(std::size_t SourceRow) const;
    //! Every group row's index, outermost first, in display order (for views that expand them).
    std::vector<QModelIndex> GroupIndexes() const;
    //! Reads the source's rows again and applies order, conditions and groups.
    void Rebuild();

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    bool hasChildren(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

signals:
    //! The sort keys, conditions or groups changed.
    void ArrangementChanged();

private:
    struct TNode {
        int Parent = -1;             // node number; -1 for the root
        int RowInParent = 0;         // position among the parent's children
        int Column = -1;             // grouping column of a group row; -1 for a data row
        std::string Value;           // the group's value (bytes)
        std::uint32_t SourceRow = 0; // a data row's source row
        std::vector<std::int32_t> Children;
    };

    TGridModel& FSource;
    std::vector<TSortKey> FSortKeys;
    std::map<int, std::string> FFilters;
    std::vector<int> FGroupColumns;
    bool FIdentity = true;                           // the rows are the source's as they stand
    std::vector<std::uint32_t> FRows;                // shown source rows in display order (unless identity)
    std::vector<TNode> FNodes;                       // grouped: node 0 is the root
    std::vector<std::int32_t> FLeafNodes;            // grouped: the data rows' nodes in display order
    mutable std::vector<std::int64_t> FLeafOfSource; // source row -> display position; built on demand
    mutable bool FLeafMapValid = false;

    int NodeOf(const QModelIndex& Index) const;
    std::string CellText(std::size_t SourceRow, int Column) const;
    void BuildGroups();
};
