// Row sources: the rows and columns of a table as grids, exports and reports read them, by row number and
// without moving any cursor.
#pragma once

#include "foundation/unitFieldDefs.h"
#include "script/runtime/Variant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDataset;
class TMemTable;
class TRawDataset;
class TErrorsDataset;

//! One column of a row source: the field it shows and how.
struct TRowSourceColumn {
    std::string FieldName;          //!< the field's name
    std::string Caption;            //!< the display label, else the name
    TFieldType DataType = ftString; //!< the field's type
    int Size = 0;                   //!< characters of a text field
    bool Visible = true;            //!< the field is shown
    int DisplayWidth = -1;          //!< characters shown; negative for the default
};

//! Rows and columns read by number: the one interface between the tables of a validated file and whatever
//! shows, exports or prints them. Reading never changes the table's cursor, filter, range or index.
class TRowSource {
public:
    virtual ~TRowSource() = default;

    //! The number of rows.
    virtual std::size_t RowCount() = 0;
    //! The value of row Row (from 0), column Column: the stored bytes as a text, a number, or Null.
    virtual Variant Value(std::size_t Row, int Column) = 0;
    //! The values of every column of row Row, by column.
    virtual void ReadRow(std::size_t Row, std::vector<Variant>& Values);

    //! The columns in field order.
    const std::vector<TRowSourceColumn>& Columns() const noexcept { return FColumns; }
    //! The number of columns.
    int ColumnCount() const noexcept { return static_cast<int>(FColumns.size()); }
    //! The column at Index.
    const TRowSourceColumn& Column(int Index) const { return FColumns.at(static_cast<std::size_t>(Index)); }
    //! The column whose field is named Name ignoring case; -1 when there is none.
    int FindColumn(std::string_view Name) const noexcept;
    //! The value of row Row in the column named Name ignoring case; an empty text when there is no such
    //! column.
    Variant ValueByName(std::size_t Row, std::string_view Name);
    //! The value of row Row, column Column as text (see RowValueText).
    std::string Text(std::size_t Row, int Column) { return RowValueText(Value(Row, Column)); }

    //! A value as text: texts as their bytes, numbers in decimal, Null as an empty text.
    static std::string RowValueText(const Variant& Value);

protected:
    std::vector<TRowSourceColumn> FColumns;
};

//! True for the field types whose values are whole numbers (written as numbers by exports).
bool IsIntegerFieldType(TFieldType Type) noexcept;
//! Compares two values of one column for sorting: Null and empty first, numbers by value, texts by bytes;
//! negative, 0 or positive.
int CompareRowValues(const Variant& A, const Variant& B) noexcept;

//! The rows of a memory table (an XML dataset included): in the table's current order within its range, or
//! in an order of the reader's own choosing that leaves the table's index alone. Calculated fields read as
//! Null.
class TMemTableRowSource : public TRowSource {
public:
    //! The rows of Table (open) in its current order; an index the owner selects later orders them too.
    explicit TMemTableRowSource(TMemTable& Table);
    //! The rows of Table (open) sorted by OrderFields (";"-separated, a name may end in ":D" for descending),
    //! ties in stored order. The order is taken now; rows added later are not seen.
    TMemTableRowSource(TMemTable& Table, std::string_view OrderFields);

    std::size_t RowCount() override;
    Variant Value(std::size_t Row, int Column) override;
    void ReadRow(std::size_t Row, std::vector<Variant>& Values) override;

    //! The table read.
    TMemTable& Table() const noexcept { return FTable; }

private:
    TMemTable& FTable;
    std::vector<int> FStorage; // per column: the storage column, -1 for a calculated field
    bool FOwnOrder = false;
    std::vector<std::uint32_t> FOrder; // the rows in the chosen order

    std::uint32_t RowId(std::size_t Row);
    void ReadColumns();
};

//! The records of a raw dataset in its current order, read by position (line fields as the line holds them).
class TRawDatasetRowSource : public TRowSource {
public:
    //! The records of Dataset (open).
    explicit TRawDatasetRowSource(TRawDataset& Dataset);

    std::size_t RowCount() override;
    Variant Value(std::size_t Row, int Column) override;

    //! The dataset read.
    TRawDataset& Dataset() const noexcept { return FDataset; }

private:
    TRawDataset& FDataset;
};

//! The findings of an errors dataset in the table's order, with the readable columns computed from the
//! stored indexes of each row.
class TErrorsRowSource : public TRowSource {
public:
    //! The findings of Errors.
    explicit TErrorsRowSource(TErrorsDataset& Errors);
    //! The rows of Table, a table that carries errors columns (the error summary), in its current order,
    //! with its readable columns computed by Errors.
    TErrorsRowSource(TErrorsDataset& Errors, TMemTable& Table);

    std::size_t RowCount() override;
    Variant Value(std::size_t Row, int Column) override;
    void ReadRow(std::size_t Row, std::vector<Variant>& Values) override;

    //! The errors dataset read.
    TErrorsDataset& Errors() const noexcept { return FErrors; }

private:
    TErrorsDataset& FErrors;
    TMemTable* FTable = nullptr; // a copy table; null for the errors table itself
};

//! The records of any other open dataset in its current order, read through its cursor, which is put back
//! after every read (for datasets that have no reader by position).
class TDatasetRowSource : public TRowSource {
public:
    //! The records of Dataset (open).
    explicit TDatasetRowSource(TDataset& Dataset);

    std::size_t RowCount() override;
    Variant Value(std::size_t Row, int Column) override;
    void ReadRow(std::size_t Row, std::vector<Variant>& Values) override;

private:
    TDataset& FDataset;
    void Visit(std::size_t Row, const std::function<void()>& Read);
};

//! The row source that reads Dataset best: by position for memory tables and raw datasets, else through
//! the cursor.
std::unique_ptr<TRowSource> MakeDatasetRowSource(TDataset& Dataset);
