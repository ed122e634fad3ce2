// A read-only table model over an engine dataset: one row per record, one column per visible field.
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <vector>

class TDataset;
class TField;

//! Shows the records of a dataset; rows are read when a view asks for them, through the dataset's cursor,
//! which is put back afterwards.
class TDatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    //! Extra data of a cell for roles other than display (the style of a grid): Row and Column of the model.
    using TRoleProvider = std::function<QVariant(int Row, int Column, int Role)>;

    //! A model over no dataset.
    explicit TDatasetModel(QObject* Parent = nullptr);
    //! Shows Dataset (not owned; null for none), reading its fields again.
    void SetDataset(TDataset* Dataset);
    //! The dataset shown, or null.
    TDataset* Dataset() const { return FDataset; }
    //! Reads the rows and fields again after the dataset changed.
    void Refresh();
    //! Sets what the model answers for the roles other than display and edit.
    void SetRoleProvider(TRoleProvider Provider);
    //! The field of Column, or null.
    TField* FieldOf(int Column) const;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    void ReadShape();

    TDataset* FDataset = nullptr; // the dataset shown, not owned
    std::vector<int> FColumns;    // field index of each column
    int FRows = 0;                // records counted at the last refresh
    TRoleProvider FRoleProvider;
};
