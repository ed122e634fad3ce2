/*
 * Adapts a row source to a Qt table model whose columns are a chosen list of source column
 * indexes. Rows are read through a cache of CacheRows slots, where a row lives in slot row modulo
 * CacheRows. Source text is Windows-1252, converted to UTF-8 on the way out, and names are
 * converted back before lookups. Per role, even and odd row styles override the general content
 * style. SetSource, SetOwnedSource and Refresh reset the model and empty the cache, while
 * SetLinkColumns and SetStyles only signal a repaint.
 */
#include "ui/unitGridModel.h"

#include "foundation/unitTextCodec.h"
#include "ui/unitColors.h"

#include <algorithm>

namespace {

// A shared null that Value returns by reference for any cell out of range.
const Variant cNull = Variant::Null();

} // namespace

// Keeps visible columns whose field name is not in HiddenNames (ignoring case), in source order,
// then moves each MoveToFront name to the front in turn, so the last listed ends first. E.g.
// [0,1,2,3] with MoveToFront {C=2, B=1} becomes [2,0,1,3], then [1,2,0,3].
std::vector<int> ChooseGridColumns(const TRowSource& Source, const QStringList& HiddenNames,
                                   const QStringList& MoveToFront) {
    std::vector<int> Columns;
    for (int i = 0; i < Source.ColumnCount(); ++i) {
        const TRowSourceColumn& Column = Source.Column(i);
        if (!Column.Visible)
            continue;
        const QString Name = QString::fromUtf8(Win1252ToUtf8(Column.FieldName));
        if (HiddenNames.contains(Name, Qt::CaseInsensitive))
            continue;
        Columns.push_back(i);
    }
    for (const QString& Name : MoveToFront) {
        const int SourceColumn = Source.FindColumn(Utf8ToWin1252(Name.toStdString()));
        const auto It = std::find(Columns.begin(), Columns.end(), SourceColumn);
        // Unknown names and hidden columns are skipped.
        if (SourceColumn < 0 || It == Columns.end())
            continue;
        Columns.erase(It);
        Columns.insert(Columns.begin(), SourceColumn);
    }
    return Columns;
}

TGridModel::TGridModel(QObject* Parent) : QAbstractTableModel(Parent), FCache(CacheRows) {}

TGridModel::~TGridModel() = default;

void TGridModel::SetSource(TRowSource* Source, std::vector<int> Columns) {
    beginResetModel();
    // An owned source is released only when it is not the one passed in. This keeps
    // SetOwnedSource's new source alive, while SetSource with any other source drops the owned
    // one.
    if (FOwnedSource.get() != Source)
        FOwnedSource.reset();
    FSource = Source;
    // A null source gets no columns, whatever was passed.
    FColumns = Source ? std::move(Columns) : std::vector<int>();
    // Link flags are cleared whenever the columns change.
    FLinks.assign(FColumns.size(), false);
    FRowCount = Source ? Source->RowCount() : 0;
    for (TCachedRow& Slot : FCache)
        Slot.Row = static_cast<std::size_t>(-1);
    endResetModel();
}

void TGridModel::SetOwnedSource(std::unique_ptr<TRowSource> Source, std::vector<int> Columns) {
    // The raw pointer is taken before ownership moves into FOwnedSource.
    TRowSource* Raw = Source.get();
    // The old owned source goes only after the views were told.
    std::unique_ptr<TRowSource> Old = std::move(FOwnedSource);
    FOwnedSource = std::move(Source);
    SetSource(Raw, std::move(Columns));
}

int TGridModel::ModelColumn(int SourceColumn) const noexcept {
    const auto It = std::find(FColumns.begin(), FColumns.end(), SourceColumn);
    return It == FColumns.end() ? -1 : static_cast<int>(It - FColumns.begin());
}

int TGridModel::ColumnOfField(const QString& Name) const {
    if (!FSource)
        return -1;
    // Gives -1 when there is no source, the field is unknown, or its column is not shown.
    return ModelColumn(FSource->FindColumn(Utf8ToWin1252(Name.toStdString())));
}

QString TGridModel::FieldName(int Column) const {
    if (!FSource || Column < 0 || Column >= static_cast<int>(FColumns.size()))
        return {};
    return QString::fromUtf8(
        Win1252ToUtf8(FSource->Column(FColumns[static_cast<std::size_t>(Column)]).FieldName));
}

QString TGridModel::Caption(int Column) const {
    if (!FSource || Column < 0 || Column >= static_cast<int>(FColumns.size()))
        return {};
    return QString::fromUtf8(
        Win1252ToUtf8(FSource->Column(FColumns[static_cast<std::size_t>(Column)]).Caption));
}

void TGridModel::SetLinkColumns(std::vector<int> Columns) {
    // Columns here are model column indexes. All earlier flags are cleared, and indexes out of
    // range are ignored.
    FLinks.assign(FColumns.size(), false);
    for (const int Column : Columns)
        if (Column >= 0 && Column < static_cast<int>(FLinks.size()))
            FLinks[static_cast<std::size_t>(Column)] = true;
    RepaintCells();
}

bool TGridModel::IsLinkColumn(int Column) const noexcept {
    return Column >= 0 && Column < static_cast<int>(FLinks.size()) &&
           FLinks[static_cast<std::size_t>(Column)];
}

void TGridModel::Refresh() {
    beginResetModel();
    FRowCount = FSource ? FSource->RowCount() : 0;
    for (TCachedRow& Slot : FCache)
        Slot.Row = static_cast<std::size_t>(-1);
    endResetModel();
}

const std::vector<Variant>& TGridModel::RowValues(std::size_t Row) {
    // Rows CacheRows apart share a slot and evict each other. FRowsRead counts only the reads that
    // reach the source. FSource must be non-null, which Value checks before calling.
    TCachedRow& Slot = FCache[Row % CacheRows];
    if (Slot.Row != Row) {
        FSource->ReadRow(Row, Slot.Values);
        Slot.Row = Row;
        ++FRowsRead;
    }
    return Slot.Values;
}

const Variant& TGridModel::Value(std::size_t Row, int Column) {
    if (!FSource || Row >= FRowCount || Column < 0 || Column >= static_cast<int>(FColumns.size()))
        return cNull;
    const std::vector<Variant>& Values = RowValues(Row);
    const std::size_t SourceColumn = static_cast<std::size_t>(FColumns[static_cast<std::size_t>(Column)]);
    // A row shorter than the source column gives null for the missing value.
    return SourceColumn < Values.size() ? Values[SourceColumn] : cNull;
}

std::string TGridModel::RawText(std::size_t Row, int Column) {
    return TRowSource::RowValueText(Value(Row, Column));
}

QString TGridModel::DisplayText(std::size_t Row, int Column) {
    const Variant& V = Value(Row, Column);
    if (V.IsString()) {
        const std::string_view Bytes = V.StringView();
        // Pure-ASCII bytes read the same in Windows-1252 and Latin-1, so they skip the conversion.
        if (std::all_of(Bytes.begin(), Bytes.end(),
                        [](char C) { return static_cast<unsigned char>(C) < 0x80; }))
            return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
        return QString::fromUtf8(Win1252ToUtf8(Bytes));
    }
    // Non-string values are formatted by RowValueText and then converted like strings.
    return QString::fromUtf8(Win1252ToUtf8(TRowSource::RowValueText(V)));
}

void TGridModel::SetStyles(const TGridStyles& Styles) {
    FStyles = Styles;
    RepaintCells();
    // Announces all header sections, and still sends 0..0 when there are no columns.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

void TGridModel::RepaintCells() {
    // Only a table with at least one cell signals, because index(-1, …) would be invalid.
    if (FRowCount > 0 && !FColumns.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TGridModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid())
        return 0;
    // Qt rows are int, so larger sources show only the first INT32_MAX rows.
    return static_cast<int>(std::min<std::size_t>(FRowCount, static_cast<std::size_t>(INT32_MAX)));
}

int TGridModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TGridModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || !FSource)
        return {};
    // The cast is needed because reading a cell fills the row cache, while Qt calls data through a
    // const model.
    auto* Self = const_cast<TGridModel*>(this);
    const std::size_t Row = static_cast<std::size_t>(Index.row());
    const int Column = Index.column();
    if (CellData) {
        // The CellData hook answers every role first, and an invalid QVariant falls through to the
        // defaults below.
        QVariant Own = CellData(Row, Column, Role);
        if (Own.isValid())
            return Own;
    }
    const bool Even = Row % 2 == 0;
    const TGridElementStyle& Parity = Even ? FStyles.ContentEven : FStyles.ContentOdd;
    switch (Role) {
    case Qt::DisplayRole:
        return Self->DisplayText(Row, Column);
    case Qt::EditRole:
        return Self->DisplayText(Row, Column);
    case Qt::ToolTipRole: {
        // A long text shows whole in its hint.
        const QString Text = Self->DisplayText(Row, Column);
        // Only text longer than 40 characters gets a hint: 41 characters do, 40 do not.
        return Text.size() > 40 ? QVariant(Text) : QVariant();
    }
    case IsLinkRole:
        return IsLinkColumn(Column);
    case Qt::ForegroundRole:
        if (IsLinkColumn(Column)) {
            // Link text uses the Link style's brush when set. Otherwise DefaultLinkColor gets this
            // row's background (parity, then content), or an invalid QColor when none is set.
            if (FStyles.Link.Text.style() != Qt::NoBrush)
                return FStyles.Link.Text;
            const QBrush& Ground =
                Parity.Background.style() != Qt::NoBrush ? Parity.Background : FStyles.Content.Background;
            return QBrush(DefaultLinkColor(Ground.style() != Qt::NoBrush ? Ground.color() : QColor()));
        }
        if (Parity.Text.style() != Qt::NoBrush)
            return Parity.Text;
        if (FStyles.Content.Text.style() != Qt::NoBrush)
            return FStyles.Content.Text;
        return {};
    case Qt::BackgroundRole: {
        const QBrush Ground = RowBackground(Row);
        return Ground.style() != Qt::NoBrush ? QVariant(Ground) : QVariant();
    }
    case Qt::FontRole: {
        // Non-link cells without any font style return nothing, so the view's font applies. Link
        // cells always get a font (parity, content or default) underlined.
        if (!IsLinkColumn(Column) && !Parity.HasFont && !FStyles.Content.HasFont)
            return {};
        QFont Font =
            Parity.HasFont ? Parity.Font : (FStyles.Content.HasFont ? FStyles.Content.Font : QFont());
        if (IsLinkColumn(Column))
            Font.setUnderline(true);
        return Font;
    }
    case Qt::TextAlignmentRole: {
        const int SourceColumn = FColumns[static_cast<std::size_t>(Column)];
        const TFieldType Type = FSource->Column(SourceColumn).DataType;
        // Integer, float, currency and BCD fields are right-aligned, and all others left-aligned.
        if (IsIntegerFieldType(Type) || Type == ftFloat || Type == ftCurrency || Type == ftBCD)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QBrush TGridModel::RowBackground(std::size_t Row) const {
    const TGridElementStyle& Parity = Row % 2 == 0 ? FStyles.ContentEven : FStyles.ContentOdd;
    // Precedence is the even/odd background, then the content background. NoBrush means no
    // background is returned.
    return Parity.Background.style() != Qt::NoBrush ? Parity.Background : FStyles.Content.Background;
}

QVariant TGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    // Vertical headers and sections out of range go to the base class.
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount())
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    switch (Role) {
    case Qt::DisplayRole:
        return Caption(Section);
    case FieldNameRole:
        return FieldName(Section);
    case IsLinkRole:
        return IsLinkColumn(Section);
    case SourceColumnRole:
        // Gives the source column index behind the section.
        return FColumns[static_cast<std::size_t>(Section)];
    case Qt::FontRole:
        return FStyles.Header.HasFont ? QVariant(FStyles.Header.Font) : QVariant();
    case Qt::ForegroundRole:
        return FStyles.Header.Text.style() != Qt::NoBrush ? QVariant(FStyles.Header.Text) : QVariant();
    case Qt::BackgroundRole:
        return FStyles.Header.Background.style() != Qt::NoBrush ? QVariant(FStyles.Header.Background)
                                                                : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    // Cells are enabled and selectable but never editable, although EditRole still returns their
    // text.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
