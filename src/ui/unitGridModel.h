// The table model of the grid layer: the rows of a row source read when a view asks for them, through a small
// cache of recent rows, with the columns a binding chose.
#pragma once

#include "reportlayer/unitRowSource.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

//! The look of one element of a grid (a style sheet's entry): each part set or left to the view.
struct TGridElementStyle {
    QBrush Background; //!< the background; Qt::NoBrush leaves the view's
    QBrush Text;       //!< the text colour; Qt::NoBrush leaves the view's
    QFont Font;        //!< the font, when HasFont
    bool HasFont = false;
};

//! The looks of a grid's elements, as a style sheet gives them.
struct TGridStyles {
    TGridElementStyle Background; //!< the empty area of the view
    TGridElementStyle Content;    //!< every data cell
    TGridElementStyle ContentEven;
    TGridElementStyle ContentOdd;
    TGridElementStyle Header;
    TGridElementStyle Group;
    TGridElementStyle Selection;
    TGridElementStyle Inactive; //!< the selection while the view has no focus
    TGridElementStyle Caption;  //!< the captions of a card view
    TGridElementStyle Link;     //!< the text of drill-down link cells
};

//! The columns a binding shows: the visible fields in field order, without the hidden names, with the
//! columns of MoveToFront (in that order, from the last) moved to the front. Names match ignoring case.
std::vector<int> ChooseGridColumns(const TRowSource& Source, const QStringList& HiddenNames,
                                   const QStringList& MoveToFront = {"LineSize", "LineNo", "Action"});

//! A table model over a row source (borrowed or owned): one model row per source row, one model column per
//! chosen source column. Display texts are the values' bytes as Windows-1252; the raw value is another role.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    //! Roles beyond Qt's.
    enum TRole {
        FieldNameRole = Qt::UserRole + 1, //!< the column's field name (header)
        IsLinkRole,                       //!< true in a link column (header and cells)
        SourceColumnRole,                 //!< the source column of a model column (header)
    };
    //! How many recent rows the model keeps.
    static constexpr std::size_t CacheRows = 512;

    explicit TGridModel(QObject* Parent = nullptr);
    ~TGridModel() override;

    //! Binds Source (borrowed; nullptr unbinds) with Columns as the model's columns (source column numbers).
    void SetSource(TRowSource* Source, std::vector<int> Columns);
    //! Binds a source the model owns.
    void SetOwnedSource(std::unique_ptr<TRowSource> Source, std::vector<int> Columns);
    //! The source bound; nullptr when none.
    TRowSource* Source() const noexcept { return FSource; }
    //! The source column of each model column.
    const std::vector<int>& ColumnMap() const noexcept { return FColumns; }
    //! The model column of source column SourceColumn; -1 when it is not shown.
    int ModelColumn(int SourceColumn) const noexcept;
    //! The model column of the field named Name ignoring case; -1 when it is not shown.
    int ColumnOfField(const QString& Name) const;
    //! The field name of model column Column.
    QString FieldName(int Column) const;
    //! The caption of model column Column.
    QString Caption(int Column) const;
    //! Marks the model columns Columns as link columns (drawn blue and underlined).
    void SetLinkColumns(std::vector<int> Columns);
    //! True when model column Column is a link column.
    bool IsLinkColumn(int Column) const noexcept;
    //! Forgets the cached rows and tells the views that everything changed (after the source changed).
    void Refresh();

    //! The values of source row Row by source column, from the cache.
    const std::vector<Variant>& RowValues(std::size_t Row);
    //! The value of source row Row, model column Column.
    const Variant& Value(std::size_t Row, int Column);
    //! The text of source row Row, model column Column as the source holds it (bytes).
    std::string RawText(std::size_t Row, int Column);
    //! The display text of source row Row, model column Column.
    QString DisplayText(std::size_t Row, int Column);
    //! The number of source rows read since the model was made (for tests of laziness).
    std::uint64_t RowsRead() const noexcept { return FRowsRead; }

    //! Sets the looks of the cells; the views repaint.
    void SetStyles(const TGridStyles& Styles);
    //! The looks of the cells.
    const TGridStyles& Styles() const noexcept { return FStyles; }
    //! The theme's colour of a content row (even or odd, else the content's); no brush when the theme has
    //! none.
    QBrush RowBackground(std::size_t Row) const;
    //! A hook that gives a cell's role a value of its own (an invalid value leaves the model's): source row,
    //! model column, role.
    std::function<QVariant(std::size_t Row, int Column, int Role)> CellData;
    //! Repaints every cell (after the hook's answers changed).
    void RepaintCells();

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    struct TCachedRow {
        std::size_t Row = static_cast<std::size_t>(-1);
        std::vector<Variant> Values;
    };

    TRowSource* FSource = nullptr;
    std::unique_ptr<TRowSource> FOwnedSource;
    std::vector<int> FColumns;
    std::vector<bool> FLinks; // per model column
    std::size_t FRowCount = 0;
    std::vector<TCachedRow> FCache; // direct-mapped by row number
    std::uint64_t FRowsRead = 0;
    TGridStyles FStyles;
};
