// The file-format editor: a collection's record types as a tree and the fields of the selected one as a grid,
// saved back to the file-format file and exported as one flat table.
#pragma once

#include "devtools/unitFileFormatTables.h"

#include <QAbstractTableModel>
#include <QDialog>

class QStandardItem;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QTreeView;
class TRawDataCollectionValdrix;

//! The fields of one record type as grid rows, with a new-item row at the end that appends a field.
class TFileFormatFieldsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    //! The columns of the grid.
    enum TColumn {
        colName,
        colDescription,
        colJustification,
        colStart,
        colSize,
        colDataType,
        colNegativesAllowed,
        colMandatory,
        colFormat,
        colRepetition,
        colLookupTable,
        colLookupField,
        colExceptionCode,
        colCount
    };

    explicit TFileFormatFieldsModel(TFileFormatTables& Tables, QObject* Parent = nullptr);
    //! Shows the fields of the record type RecordID (0: none).
    void SetRecord(int RecordID);
    //! The record type shown.
    int RecordID() const { return FRecordID; }
    //! Deletes the field row at Row (the new-item row cannot be deleted).
    void DeleteRow(int Row);
    //! Reads the rows again from the tables.
    void Reload();
    //! The sum of the sizes and the number of named fields of the record type shown.
    std::pair<int, int> Totals() const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    TFileFormatTables& FTables;
    int FRecordID = 0;
    std::vector<int> FRows; // positions in the fields table
};

//! "File Format Editor": the file-format editor of one collection.
class TfrmFileFormatEditor : public QDialog {
    Q_OBJECT
public:
    TfrmFileFormatEditor(QWidget* Parent, TRawDataCollectionValdrix& Collection);
    ~TfrmFileFormatEditor() override;

    //! The tables edited.
    TFileFormatTables& Tables() { return FTables; }
    //! The tree of record types.
    QTreeView& Tree() const { return *FTree; }
    //! The model of the tree.
    QStandardItemModel& TreeModel() const { return *FTreeModel; }
    //! The grid of fields.
    QTableView& Grid() const { return *FGrid; }
    //! The model of the grid.
    TFileFormatFieldsModel& FieldsModel() const { return *FFields; }
    //! The footer under the grid.
    QTableWidget& Footer() const { return *FFooter; }
    //! Selects the record type of ID in the tree.
    void SelectRecord(int ID);
    //! Inserts a record type after the selected one (Insert in the tree).
    void InsertRecord();
    //! Deletes the current field row (Ctrl+Delete in the grid).
    void DeleteField();

    //! True when the tables differ from what was loaded or last saved.
    bool Modified() const;

    //! "Save".
    void btnSaveClick();
    //! "Export".
    void btnExportClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    //! Closing with changes asks first: save, discard or cancel.
    void done(int Result) override;

private:
    //! Checks the fields, asks before saving overlapping or overlong ones and saves; false when nothing was
    //! saved (refusals are raised).
    bool SaveTables();
    //! Takes the tables as they are now as the saved ones.
    void MarkSaved();

    void BuildTree();
    void UpdateFooter();
    void TreeItemChanged(QStandardItem* Item);

    TRawDataCollectionValdrix& FCollection;
    TFileFormatTables FTables;
    TFileFormatTables FSaved; // the tables as loaded or last saved
    QTreeView* FTree;
    QStandardItemModel* FTreeModel;
    QTableView* FGrid;
    TFileFormatFieldsModel* FFields;
    QTableWidget* FFooter;
    bool FBuilding = false;
};

//! Shows the file-format editor of Collection modally.
void ShowFileFormatEditor(QWidget* Parent, TRawDataCollectionValdrix& Collection);
