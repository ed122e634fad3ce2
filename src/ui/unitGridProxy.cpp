/*
 * Puts filtering, sorting and grouping over a grid model without copying its values. Rebuild keeps
 * the matching source rows in a vector of row numbers, sorts it, and when group columns are set
 * builds a tree: group nodes hold a column and a text value, and leaves hold a source row. Views
 * address the tree through indexes whose internal id is the parent node and whose row is the place
 * among that node's children; leaf numbers count the data rows in display order. With no filter,
 * sort or group the proxy maps row K to source row K and reads no values. Every setter ends in
 * Rebuild, which resets the model, and a reset of the source drops the sort keys and filters.
 */
#include "ui/unitGridProxy.h"

#include "foundation/unitTextCodec.h"

#include <QApplication>
#include <QFont>

#include <algorithm>
#include <numeric>

namespace {

//! Shows the busy cursor while it lives (when there is a window system).
class TBusyCursor {
public:
    // Without a QApplication no cursor is set, and the destructor restores none.
    TBusyCursor() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            FSet = false;
    }
    ~TBusyCursor() {
        if (FSet)
            QApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool FSet = true;
};

} // namespace

TGridProxy::TGridProxy(TGridModel& Source, QObject* Parent) : QAbstractItemModel(Parent), FSource(Source) {
    connect(&FSource, &QAbstractItemModel::modelReset, this, [this] {
        // A new binding: conditions and keys of columns that may not exist any more go.
        FSortKeys.clear();
        FFilters.clear();
        std::vector<int> Groups;
        // Group columns below the new column count are kept, in their order.
        for (const int Column : FGroupColumns)
            if (Column < FSource.columnCount())
                Groups.push_back(Column);
        FGroupColumns = Groups;
        Rebuild();
    });
    connect(&FSource, &QAbstractItemModel::dataChanged, this, [this] {
        // The proxy's rows do not match the source's rows one to one, so any change in the source
        // marks every top-level cell changed. Nothing is emitted when the proxy is empty.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    connect(&FSource, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    Rebuild();
}

TGridProxy::~TGridProxy() = default;

void TGridProxy::SetSortKeys(std::vector<TSortKey> Keys) {
    FSortKeys = std::move(Keys);
    Rebuild();
    // The header is told that every section changed; with no columns the range is 0..0.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

void TGridProxy::ClickSort(int Column, bool AddKey) {
    std::vector<TSortKey> Keys = FSortKeys;
    const auto It =
        std::find_if(Keys.begin(), Keys.end(), [Column](const TSortKey& K) { return K.Column == Column; });
    // One click steps a column from unsorted to ascending, then descending, then unsorted again;
    // Next is empty only for a column that is already descending.
    std::optional<TSortKey> Next;
    if (It == Keys.end())
        Next = TSortKey{Column, false};
    else if (!It->Descending)
        Next = TSortKey{Column, true};
    // A plain click leaves the clicked column as the only key, or no keys after the descending
    // step. With AddKey the other keys stay: a new column is appended last, and a listed one
    // changes in place or leaves the list.
    if (!AddKey) {
        Keys.clear();
        if (Next)
            Keys.push_back(*Next);
    } else if (It == Keys.end()) {
        Keys.push_back(*Next);
    } else if (Next) {
        *It = *Next;
    } else {
        Keys.erase(It);
    }
    SetSortKeys(std::move(Keys));
}

void TGridProxy::SetFilter(int Column, std::optional<std::string> Value) {
    // Value is the text a cell must equal, and no value takes the column's condition away. Filters
    // are keyed by model column.
    if (Value)
        FFilters[Column] = std::move(*Value);
    else
        FFilters.erase(Column);
    Rebuild();
}

void TGridProxy::ClearFilters() {
    FFilters.clear();
    Rebuild();
}

void TGridProxy::SetGroupColumns(std::vector<int> Columns) {
    FGroupColumns = std::move(Columns);
    Rebuild();
}

std::string TGridProxy::CellText(std::size_t SourceRow, int Column) const {
    TRowSource* Source = FSource.Source();
    // Column is a model column. It maps to a source column through the model's ColumnMap, and the
    // value comes back as the row value's text.
    const int SourceColumn = FSource.ColumnMap()[static_cast<std::size_t>(Column)];
    return TRowSource::RowValueText(Source->Value(SourceRow, SourceColumn));
}

void TGridProxy::Rebuild() {
    // The whole arrangement happens inside one reset, so any index held before it becomes invalid.
    beginResetModel();
    FRows.clear();
    FNodes.clear();
    FLeafNodes.clear();
    FLeafOfSource.clear();
    // The inverse map is dropped here and rebuilt on the first LeafOfSourceRow.
    FLeafMapValid = false;
    TRowSource* Source = FSource.Source();
    const std::size_t Count = Source ? static_cast<std::size_t>(FSource.rowCount()) : 0;
    const bool Filtering = !FFilters.empty() || static_cast<bool>(RowFilter);
    // With no filter, sort key or group column FRows stays empty and leaf K is source row K, so no
    // row is read here.
    FIdentity = !Filtering && FSortKeys.empty() && FGroupColumns.empty();
    if (!FIdentity && Source) {
        TBusyCursor Busy;
        // With a filter the kept count is unknown, so nothing is reserved; otherwise every row
        // stays.
        FRows.reserve(Filtering ? 0 : Count);
        std::vector<std::pair<int, std::string>> Conditions(FFilters.begin(), FFilters.end());
        // The model columns of the conditions become source columns once, before the row loop.
        for (auto& Condition : Conditions)
            Condition.first = FSource.ColumnMap()[static_cast<std::size_t>(Condition.first)];
        for (std::size_t Row = 0; Row < Count; ++Row) {
            bool Keep = true;
            for (const auto& [SourceColumn, Value] : Conditions)
                if (TRowSource::RowValueText(Source->Value(Row, SourceColumn)) != Value) {
                    Keep = false;
                    break;
                }
            if (Keep && RowFilter && !RowFilter(Row))
                Keep = false;
            if (Keep)
                FRows.push_back(static_cast<std::uint32_t>(Row));
        }
        // Sort keys then group keys, each read once per row; stable, so ties keep the source order.
        std::vector<TSortKey> Keys;
        // Group columns lead and sort ascending, so equal group values stand together for
        // BuildGroups. Sort keys of columns outside the model are skipped.
        for (const int Column : FGroupColumns)
            Keys.push_back({Column, false});
        for (const TSortKey& Key : FSortKeys)
            if (Key.Column >= 0 && Key.Column < FSource.columnCount())
                Keys.push_back(Key);
        if (!Keys.empty()) {
            const std::size_t KeyCount = Keys.size();
            const std::size_t N = FRows.size();
            // A row-major matrix of key values: with 3 keys, row i's key k sits at i * 3 + k. It
            // is filled key by key, so each key is read once per row before the sort.
            std::vector<Variant> Values(N * KeyCount);
            for (std::size_t k = 0; k < KeyCount; ++k) {
                const int SourceColumn = FSource.ColumnMap()[static_cast<std::size_t>(Keys[k].Column)];
                for (std::size_t i = 0; i < N; ++i)
                    Values[i * KeyCount + k] = Source->Value(FRows[i], SourceColumn);
            }
            std::vector<std::uint32_t> Positions(N);
            std::iota(Positions.begin(), Positions.end(), 0u);
            // Positions into FRows are sorted rather than FRows itself, so the comparison reads
            // the matrix by position. The first key that differs decides, flipped for a descending
            // key.
            std::stable_sort(Positions.begin(), Positions.end(), [&](std::uint32_t A, std::uint32_t B) {
                for (std::size_t k = 0; k < KeyCount; ++k) {
                    const int C = CompareRowValues(Values[A * KeyCount + k], Values[B * KeyCount + k]);
                    if (C != 0)
                        return Keys[k].Descending ? C > 0 : C < 0;
                }
                return false;
            });
            std::vector<std::uint32_t> Sorted(N);
            // The kept source rows are then put in sorted order.
            for (std::size_t i = 0; i < N; ++i)
                Sorted[i] = FRows[Positions[i]];
            FRows = std::move(Sorted);
        }
        if (!FGroupColumns.empty())
            BuildGroups();
    }
    endResetModel();
    emit ArrangementChanged();
}

void TGridProxy::BuildGroups() {
    // Node 0 is the root. Each node's Children holds node ids in display order, and RowInParent is
    // a node's place there.
    FNodes.emplace_back(); // the root
    std::vector<int> Open; // the open group node of each level
    std::vector<std::string> OpenValue;
    for (const std::uint32_t Row : FRows) {
        // One pass suffices because rows arrive sorted by the group columns. With groups A, B and
        // rows (x,1), (x,1), (x,2), (y,1), the first row opens x and 1, and the second keeps both.
        // The third keeps x, closes 1 and opens 2, and the fourth closes both and opens y and 1.
        // Each leaf goes under the deepest open group.
        std::size_t Level = 0;
        // Keep the open groups whose values match, close the rest.
        for (; Level < Open.size(); ++Level)
            if (CellText(Row, FGroupColumns[Level]) != OpenValue[Level])
                break;
        Open.resize(Level);
        OpenValue.resize(Level);
        for (; Level < FGroupColumns.size(); ++Level) {
            // A group at level 0 hangs from the root; a deeper one hangs from the group open one
            // level up.
            const int Parent = Level == 0 ? 0 : Open[Level - 1];
            TNode Group;
            Group.Parent = Parent;
            Group.Column = FGroupColumns[Level];
            Group.Value = CellText(Row, Group.Column);
            Group.RowInParent = static_cast<int>(FNodes[static_cast<std::size_t>(Parent)].Children.size());
            FNodes.push_back(std::move(Group));
            const int Id = static_cast<int>(FNodes.size() - 1);
            FNodes[static_cast<std::size_t>(Parent)].Children.push_back(Id);
            Open.push_back(Id);
            OpenValue.push_back(FNodes.back().Value);
        }
        TNode Leaf;
        // After the loop above every level is open, so Open.back() is the group of the last group
        // column.
        Leaf.Parent = Open.back();
        Leaf.SourceRow = Row;
        Leaf.RowInParent = static_cast<int>(FNodes[static_cast<std::size_t>(Leaf.Parent)].Children.size());
        FNodes.push_back(std::move(Leaf));
        const int Id = static_cast<int>(FNodes.size() - 1);
        FNodes[static_cast<std::size_t>(Open.back())].Children.push_back(Id);
        // Leaf ids are appended in increasing order, which the binary search in LeafOf relies on.
        FLeafNodes.push_back(Id);
    }
}

std::size_t TGridProxy::LeafCount() const noexcept {
    if (FIdentity)
        return static_cast<std::size_t>(FSource.rowCount());
    // Grouped: the leaves of the tree; otherwise the kept rows.
    return Grouped() ? FLeafNodes.size() : FRows.size();
}

std::size_t TGridProxy::LeafSourceRow(std::size_t K) const {
    if (FIdentity)
        return K;
    if (Grouped())
        return FNodes[static_cast<std::size_t>(FLeafNodes.at(K))].SourceRow;
    return FRows.at(K);
}

QModelIndex TGridProxy::LeafIndex(std::size_t K, int Column) const {
    if (K >= LeafCount())
        return {};
    if (!Grouped())
        return index(static_cast<int>(K), Column);
    const TNode& Leaf = FNodes[static_cast<std::size_t>(FLeafNodes[K])];
    // A leaf's index sits under its group: its row is its place among the group's children, and
    // its internal id is the group's node.
    return createIndex(Leaf.RowInParent, Column, static_cast<quintptr>(Leaf.Parent));
}

int TGridProxy::NodeOf(const QModelIndex& Index) const {
    if (!Index.isValid() || !Grouped())
        return -1;
    // The internal id names the parent node and the row names the child's place in it. A flat view
    // gives -1.
    const TNode& Parent = FNodes[static_cast<std::size_t>(Index.internalId())];
    return Parent.Children[static_cast<std::size_t>(Index.row())];
}

std::optional<std::size_t> TGridProxy::LeafOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this)
        return std::nullopt;
    if (!Grouped())
        return static_cast<std::size_t>(Index.row());
    const int Node = NodeOf(Index);
    // Group rows have no leaf number.
    if (FNodes[static_cast<std::size_t>(Node)].Column >= 0)
        return std::nullopt;
    // Leaf ids were pushed in increasing order, so the binary search lands on this leaf's id, and
    // its position is the leaf number.
    const auto It = std::lower_bound(FLeafNodes.begin(), FLeafNodes.end(), Node);
    return static_cast<std::size_t>(It - FLeafNodes.begin());
}

std::optional<std::size_t> TGridProxy::SourceRowOf(const QModelIndex& Index) const {
    const std::optional<std::size_t> Leaf = LeafOf(Index);
    if (!Leaf)
        return std::nullopt;
    return LeafSourceRow(*Leaf);
}

bool TGridProxy::IsGroupRow(const QModelIndex& Index) const {
    const int Node = NodeOf(Index);
    return Node >= 0 && FNodes[static_cast<std::size_t>(Node)].Column >= 0;
}

std::optional<std::size_t> TGridProxy::LeafOfSourceRow(std::size_t SourceRow) const {
    if (FIdentity)
        return SourceRow < LeafCount() ? std::optional<std::size_t>(SourceRow) : std::nullopt;
    // Made on the first call after a Rebuild. One pass over the leaves marks each source row with
    // its leaf number, and rows filtered out stay -1. Because this const method writes these
    // members, they are mutable.
    if (!FLeafMapValid) {
        FLeafOfSource.assign(static_cast<std::size_t>(FSource.rowCount()), -1);
        for (std::size_t K = 0; K < LeafCount(); ++K)
            FLeafOfSource[LeafSourceRow(K)] = static_cast<std::int64_t>(K);
        FLeafMapValid = true;
    }
    if (SourceRow >= FLeafOfSource.size() || FLeafOfSource[SourceRow] < 0)
        return std::nullopt;
    return static_cast<std::size_t>(FLeafOfSource[SourceRow]);
}

std::vector<QModelIndex> TGridProxy::GroupIndexes() const {
    std::vector<QModelIndex> Result;
    // Node 0, the root, is skipped. Each group comes back as its column-0 index, in the order the
    // groups were built, which is depth-first display order.
    for (std::size_t Node = 1; Node < FNodes.size(); ++Node)
        if (FNodes[Node].Column >= 0)
            Result.push_back(
                createIndex(FNodes[Node].RowInParent, 0, static_cast<quintptr>(FNodes[Node].Parent)));
    return Result;
}

QModelIndex TGridProxy::index(int Row, int Column, const QModelIndex& Parent) const {
    // Columns past the source's count give no index.
    if (Row < 0 || Column < 0 || Column >= columnCount())
        return {};
    if (!Grouped()) {
        if (Parent.isValid() || Row >= rowCount())
            return {};
        // Flat rows have no parent, so every index carries internal id 0.
        return createIndex(Row, Column, quintptr(0));
    }
    // Grouped: the internal id is the parent node, and the root 0 for top rows.
    const int ParentNode = Parent.isValid() ? NodeOf(Parent) : 0;
    if (ParentNode < 0 ||
        Row >= static_cast<int>(FNodes[static_cast<std::size_t>(ParentNode)].Children.size()))
        return {};
    return createIndex(Row, Column, static_cast<quintptr>(ParentNode));
}

QModelIndex TGridProxy::parent(const QModelIndex& Child) const {
    // An internal id of 0 means the parent is the root, which has no index.
    if (!Child.isValid() || !Grouped() || Child.internalId() == 0)
        return {};
    const TNode& Parent = FNodes[static_cast<std::size_t>(Child.internalId())];
    // The parent's own index is in column 0, at its place among its parent's children.
    return createIndex(Parent.RowInParent, 0, static_cast<quintptr>(Parent.Parent));
}

int TGridProxy::rowCount(const QModelIndex& Parent) const {
    if (!Grouped()) {
        if (Parent.isValid())
            return 0;
        return static_cast<int>(LeafCount());
    }
    const int Node = Parent.isValid() ? NodeOf(Parent) : 0;
    // Only column 0 of a group row has children, so a view shows the tree in the first column.
    if (Node < 0 || (Parent.isValid() && Parent.column() != 0))
        return 0;
    return static_cast<int>(FNodes[static_cast<std::size_t>(Node)].Children.size());
}

int TGridProxy::columnCount(const QModelIndex&) const {
    return FSource.columnCount();
}

bool TGridProxy::hasChildren(const QModelIndex& Parent) const {
    return rowCount(Parent) > 0;
}

QVariant TGridProxy::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid())
        return {};
    if (Grouped()) {
        const TNode& Node = FNodes[static_cast<std::size_t>(NodeOf(Index))];
        if (Node.Column >= 0) {
            if (Role == IsGroupRole)
                return true;
            if (Index.column() != 0)
                return {};
            switch (Role) {
            case Qt::DisplayRole:
                // A group row's text is the column's caption, " : " and its value, converted from
                // Windows-1252 bytes. The other columns of a group row stay empty.
                return FSource.Caption(Node.Column) + " : " + QString::fromUtf8(Win1252ToUtf8(Node.Value));
            case Qt::FontRole: {
                // The style sheet's group font, or the default font, always made bold.
                QFont Font = FSource.Styles().Group.HasFont ? FSource.Styles().Group.Font : QFont();
                Font.setBold(true);
                return Font;
            }
            case Qt::BackgroundRole:
                // A group brush of Qt::NoBrush gives an invalid value, which leaves the view's own
                // colour.
                return FSource.Styles().Group.Background.style() != Qt::NoBrush
                           ? QVariant(FSource.Styles().Group.Background)
                           : QVariant();
            case Qt::ForegroundRole:
                return FSource.Styles().Group.Text.style() != Qt::NoBrush
                           ? QVariant(FSource.Styles().Group.Text)
                           : QVariant();
            default:
                return {};
            }
        }
        if (Role == IsGroupRole)
            return false;
        // A data row asks the grid model for the same column of its source row, so every other
        // role comes from the grid model.
        return FSource.data(FSource.index(static_cast<int>(Node.SourceRow), Index.column()), Role);
    }
    if (Role == IsGroupRole)
        return false;
    return FSource.data(
        FSource.index(static_cast<int>(LeafSourceRow(static_cast<std::size_t>(Index.row()))), Index.column()),
        Role);
}

QVariant TGridProxy::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    return FSource.headerData(Section, Orientation, Role);
}

Qt::ItemFlags TGridProxy::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    if (IsGroupRow(Index))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
