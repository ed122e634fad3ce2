/*
 * Shows a TDataset in Qt views as a read-only table. Each visible field is a column and each
 * record is a row. ReadShape caches the column map and row count inside a model reset, so views
 * see new sizes only after SetDataset or Refresh. data moves the dataset's record cursor to read a
 * cell and then moves it back.
 */
#include "ui/unitDatasetModel.h"

#include "foundation/unitDataset.h"
#include "ui/unitApplicationTitle.h"

TDatasetModel::TDatasetModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TDatasetModel::SetDataset(TDataset* Dataset) {
    beginResetModel();
    FDataset = Dataset;
    ReadShape();
    endResetModel();
}

// Needed after the dataset opens, closes or changes its records, because the counts are cached.
void TDatasetModel::Refresh() {
    beginResetModel();
    ReadShape();
    endResetModel();
}

void TDatasetModel::SetRoleProvider(TRoleProvider Provider) {
    FRoleProvider = std::move(Provider);
    // Repaints every cell, since any role the provider answers may have changed.
    if (FRows > 0 && !FColumns.empty())
        emit dataChanged(index(0, 0), index(FRows - 1, static_cast<int>(FColumns.size()) - 1));
}

void TDatasetModel::ReadShape() {
    FColumns.clear();
    FRows = 0;
    if (!FDataset || !FDataset->Active())
        return;
    // FColumns maps view columns to field indexes. Fields 0, 1 and 2 with field 1 hidden give {0,
    // 2}.
    for (int Index = 0; Index < FDataset->FieldCount(); ++Index)
        if (FDataset->Fields(Index).Visible())
            FColumns.push_back(Index);
    FRows = FDataset->RecordCount();
}

TField* TDatasetModel::FieldOf(int Column) const {
    if (!FDataset || Column < 0 || Column >= static_cast<int>(FColumns.size()))
        return nullptr;
    return &FDataset->Fields(FColumns[static_cast<std::size_t>(Column)]);
}

int TDatasetModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : FRows;
}

int TDatasetModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDatasetModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || !FDataset || !FDataset->Active() || Index.row() >= FRows)
        return {};
    // Roles other than display, edit and tooltip are answered only by the role provider, which
    // gets the view's row and column.
    if (Role != Qt::DisplayRole && Role != Qt::EditRole && Role != Qt::ToolTipRole)
        return FRoleProvider ? FRoleProvider(Index.row(), Index.column(), Role) : QVariant();
    TField* Field = FieldOf(Index.column());
    if (!Field)
        return {};
    // RecNo counts from 1, so row 0 is record 1. The previous record is restored only when it was
    // a real one (above 0).
    const int Wanted = Index.row() + 1;
    const int Before = FDataset->RecNo();
    if (Before != Wanted)
        FDataset->SetRecNo(Wanted);
    const QString Text = DataText(Field->AsString());
    if (Before != Wanted && Before > 0)
        FDataset->SetRecNo(Before);
    // A tooltip appears only for text longer than 40 characters.
    if (Role == Qt::ToolTipRole)
        return Text.size() > 40 ? QVariant(Text) : QVariant();
    return Text;
}

QVariant TDatasetModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    if (Orientation == Qt::Vertical)
        return Section + 1;
    TField* Field = FieldOf(Section);
    return Field ? DataText(Field->DisplayName()) : QVariant();
}

Qt::ItemFlags TDatasetModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
