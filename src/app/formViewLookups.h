// The lookups window: the lookup tables of every data collection as a tree, the chosen table in a grid.
#pragma once

#include "app/formDetailGrid.h"

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class TRawDataCollectionsValdrix;
class TXMLDataset;

//! Browses the lookup tables of the collections; a window of its own.
class TfrmViewLookups : public TfrmDetailGrid {
    Q_OBJECT
public:
    //! The lookup tables of Collections (not owned).
    explicit TfrmViewLookups(TRawDataCollectionsValdrix& Collections, QWidget* Parent = nullptr);
    ~TfrmViewLookups() override;

    //! The tree of collections and lookup files.
    QTreeWidget* Tree() const { return FTree; }
    //! The grid takes the table sheet, the tree the tree-list sheet of the current theme.
    void ApplyStyleSheets() override;
    //! Shows the table of the lookup file at Item (a collection node changes nothing).
    void ChooseNode(QTreeWidgetItem* Item);
    //! The table shown; null before one was chosen.
    TXMLDataset* Table() const { return FTable.get(); }

private:
    TRawDataCollectionsValdrix& FCollections;
    QTreeWidget* FTree;
    std::unique_ptr<TXMLDataset> FTable;
};
