// The base of the detail windows that show one table in a grid: binding with hidden and link columns, find,
// copy, select all, export and the print title.
#pragma once

#include "app/formDetailBase.h"
#include "ui/unitGridModel.h"

#include <QStringList>

#include <functional>

#include <memory>

class TGridControl;
struct TStyleSheet;
class TGridFind;
class TGridPrinter;
class TPlyxValidationSystem;
class TRowSource;

//! A detail window showing one row source in the grid layer's control.
class QMenu;

class TfrmDetailGrid : public TfrmDetailBase {
    Q_OBJECT
public:
    explicit TfrmDetailGrid(QWidget* Parent = nullptr);
    ~TfrmDetailGrid() override;

    //! Replaces the hidden-column list by the comma text Names; takes effect at the next SetDataSet.
    void SetHiddenColumns(const QString& Names);
    //! Replaces the link-column list by the comma text Names (empty: none); takes effect at the next
    //! SetDataSet.
    void SetLinkColumns(const QString& Names);
    //! Binds Source (owned; null unbinds) and builds the columns; subclasses adjust them after the base.
    virtual void SetDataSet(std::unique_ptr<TRowSource> Source);
    //! The row source bound, or null.
    TRowSource* GetDataSet() const;
    //! Stores the print title; the print job's title becomes 'Printing "<title>"'.
    void SetPrintTitle(const QString& Text) { FPrintTitle = Text; }
    //! The print title.
    const QString& PrintTitle() const { return FPrintTitle; }
    //! The print job's title: 'Printing "<print title>"' (the print's document name and the preview's title).
    QString JobTitle() const;
    //! The pages Print previews: the grid's view (a subclass may print something else, such as a chart).
    virtual std::unique_ptr<TGridPrinter> MakePrinter();
    //! The grid control (its current view, proxy, visible columns and widths are what printing reads).
    TGridControl& Grid() const { return *FGrid; }
    //! True while the focused cell is the result of the last search.
    bool Found() const { return FFound; }
    //! The validation system whose user options the export reads and writes (not owned; may be null).
    void SetSystem(TPlyxValidationSystem* System) { FSystem = System; }
    //! Moves the column of the field Name (ignoring case) to view position Position; nothing when the field
    //! is not shown.
    void MoveColumn(const QString& Name, int Position);

    void ApplyStyleSheets() override;
    void CopyToClipboard() override;
    //! Shows the print preview of MakePrinter's pages modally; its Print asks the print question.
    void Print() override;
    void Export() override;
    void Find(const QString& Text) override;
    void FindNext(bool Down) override;
    void EndFind() override;
    void SelectAll() override;

protected:
    //! The value a cell of source row Row, model column Column shows for Role beyond the grid's own (the
    //! explorer's colours); invalid for none.
    virtual QVariant CellStyle(std::size_t Row, int Column, int Role) const;
    //! Adjusts the looks the current theme gives the grid before they are applied (nothing here).
    virtual void AdjustGridStyles(TGridStyles& Styles) const;
    //! Shows the card view instead of the table (a level that holds the card view).
    void UseCardView(bool On);
    //! The cell menu "pmnuCell" with its one entry "Show additional information...", which calls OnShow (an
    //! error becomes an error box).
    QMenu* MakeCellMenu(std::function<void()> OnShow);

private:
    TGridControl* FGrid;
    QStringList FHidden;
    QStringList FLinks;
    std::unique_ptr<TGridFind> FFinder;
    bool FFound = false;
    QString FPrintTitle;
    TPlyxValidationSystem* FSystem = nullptr;

    void ApplyLinks();
};

//! The looks of a grid's elements as a style sheet of the style store gives them (Sheet may be null: the
//! views' own looks); Palette resolves system colours.
TGridStyles GridStylesOf(const TStyleSheet* Sheet, const QPalette& Palette);

//! Splits a comma text (comma- or blank-separated names, a name in double quotes may hold blanks).
QStringList SplitCommaText(const QString& Text);
