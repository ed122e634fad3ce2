// The errors dataset of a validated file: one row per finding, with readable columns computed on reading.
#pragma once

#include "rules/unitValidateAction.h"
#include "script/runtime/Variant.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDataset;
class TField;
class TMemTable;
class TRawDataCollectionValdrix;
class TRawDataValdrix;
class TRawRecordSpec;
class TFilterExpression;

//! One row of an error-code table as findings see it.
struct TErrorCodeInfo {
    std::string Code;                    //!< the code as the table writes it
    std::string Description;             //!< its description
    TValidateAction Action = vaNoAction; //!< its action (vaNoAction when the row has none)
};

//! A fixed copy of an error-code table: its rows numbered from 1 in stored order, found by code ignoring
//! case. Findings keep only the row number, so the numbering never depends on a cursor or a current index.
class TErrorCodeList {
public:
    //! An empty list.
    TErrorCodeList() = default;
    //! The rows of ErrorCodes (columns Code, Description, ActionEnum); an empty list for null.
    explicit TErrorCodeList(TMemTable* ErrorCodes);

    //! The row number (from 1) of Code, compared ignoring case; -1 when the table has no such code.
    int Find(std::string_view Code) const;
    //! The row numbered RowNo (from 1); null when there is none.
    const TErrorCodeInfo* Item(int RowNo) const noexcept;
    //! The number of rows.
    int Count() const noexcept { return static_cast<int>(FItems.size()); }

private:
    struct TCodeLess {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const noexcept;
    };

    std::vector<TErrorCodeInfo> FItems;            // the rows in stored order
    std::map<std::string, int, TCodeLess> FByCode; // code -> row number; the first row of a code wins
};

//! An additional error column: the name of the record field whose value it keeps, and its column.
struct TAdditionalErrorColumn {
    std::string Name;        //!< the column's name (the field's name in the records)
    int Width = 0;           //!< characters kept
    TField* Field = nullptr; //!< the column of the errors table
};

//! The table of findings of one validation. Rows keep the record type's position among the raw data's
//! datasets, the line number, the field's position, the error code's row number and the field's value;
//! RecordName, FieldName, Action, ActionEnum, ActionPriority, ErrorCode and Description are computed when a
//! row is read.
class TErrorsDataset {
public:
    //! The errors of a file validated against Collection; RawData (not owned) may come later.
    TErrorsDataset(TRawDataCollectionValdrix& Collection, TRawDataValdrix* RawData);
    ~TErrorsDataset();
    TErrorsDataset(const TErrorsDataset&) = delete;
    TErrorsDataset& operator=(const TErrorsDataset&) = delete;

    //! Column: The record type's name (computed).
    static constexpr const char* cstrRECORDNAME = "RecordName";
    //! Column: The record type's position among the raw data's datasets.
    static constexpr const char* cstrRECORDNAMEINDEX = "RecordNameIndex";
    //! Column: The record's line number.
    static constexpr const char* cstrLINENO = "LineNo";
    //! Column: The field's name (computed).
    static constexpr const char* cstrFIELDNAME = "FieldName";
    //! Column: The field's position in its record type.
    static constexpr const char* cstrFIELDNAMEINDEX = "FieldNameIndex";
    //! Column: The code's action name (computed).
    static constexpr const char* cstrACTION = "Action";
    //! Column: The code's action ordinal (computed).
    static constexpr const char* cstrACTIONENUM = "ActionEnum";
    //! Column: The code's action severity (computed).
    static constexpr const char* cstrACTIONPRIORITY = "ActionPriority";
    //! Column: The error code (computed).
    static constexpr const char* cstrERRORCODE = "ErrorCode";
    //! Column: The code's row number in the error-code table.
    static constexpr const char* cstrERRORCODEINDEX = "ErrorCodeIndex";
    //! Column: The code's description (computed).
    static constexpr const char* cstrDESCRIPTION = "Description";
    //! Column: The value the finding is about.
    static constexpr const char* cstrDATAVALUE = "DataValue";
    //! Characters of DataValue.
    static constexpr int cintDATAVALUE_SIZE = 20;
    //! The name of the index SortByLineNo makes.
    static constexpr const char* cstrSORTINDEX = "SortIndex";

    //! The table of findings (open).
    TMemTable& Table() const noexcept { return *FTable; }
    //! The collection the file was validated against.
    TRawDataCollectionValdrix& DataCollection() const noexcept { return FCollection; }
    //! The raw data of the file (not owned); null until given.
    TRawDataValdrix* RawData() const noexcept { return FRawData; }
    //! Uses RawData's datasets for RecordName and FieldName from now on.
    void SetRawData(TRawDataValdrix* RawData);
    //! The copy of the collection's error-code table the rows are numbered against.
    const TErrorCodeList& ErrorCodeList() const noexcept { return FCodes; }
    //! The additional error columns in the order of the collection option.
    const std::vector<TAdditionalErrorColumn>& AdditionalColumns() const noexcept { return FAdditional; }

    //! Attaches (true) or detaches (false) the computation of the readable columns.
    void SetCalcFieldsEnabled(bool Enabled);
    //! True while the readable columns are computed.
    bool CalcFieldsEnabled() const noexcept { return FCalcEnabled; }
    //! Computes the readable columns of Dataset's current row (the errors table or a copy of it: columns are
    //! found by name and missing ones are passed over).
    void CalcErrorFields(TDataset& Dataset) const;
    //! The number of rows in the table's current order within its range (the line order after SortByLineNo);
    //! the filter is not applied.
    std::size_t ViewRowCount() const;
    //! The value of field FieldIndex in row Pos of the table's current order, the readable columns computed
    //! from the row's stored indexes as CalcErrorFields computes them. The table's cursor is not used.
    Variant ViewRowValue(std::size_t Pos, int FieldIndex) const;
    //! The values of every field of row Pos of the table's current order (see ViewRowValue), by field.
    void ReadViewRow(std::size_t Pos, std::vector<Variant>& Values) const;
    //! The value of field FieldIndex of stored row Row of Table, a table that carries errors columns (the
    //! errors table or a copy such as the error summary); its readable columns, found by name, are computed
    //! from the row's index columns. No cursor is used.
    Variant TableRowValue(TMemTable& Table, std::uint32_t Row, int FieldIndex) const;
    //! Orders the table by line number through a fresh "SortIndex"; rows added later keep their place at
    //! the end.
    void SortByLineNo();
    //! Keeps only the rows matching a filter text over the table's columns ("ErrorCodeIndex=3 and
    //! RecordNameIndex=0"); an empty text shows every row. Raises EDatabaseError for a bad text.
    void SetFilter(const std::string& Text);
    //! The filter text in force.
    const std::string& Filter() const noexcept { return FFilterText; }
    //! Replaces every RecordNameIndex i by NewIndexes[i] (rows with other values are left alone).
    void TranslateRecordNameIndexes(const std::vector<int>& NewIndexes);

    // ---- writing rows, without lookups or allocation per row ----
    //! Starts a new row: every column empty.
    void BeginRow();
    //! Sets RecordNameIndex of the new row.
    void SetRowRecordNameIndex(int Value);
    //! Sets LineNo of the new row.
    void SetRowLineNo(std::int32_t Value);
    //! Sets FieldNameIndex of the new row.
    void SetRowFieldNameIndex(int Value);
    //! Sets ErrorCodeIndex of the new row.
    void SetRowErrorCodeIndex(int Value);
    //! Sets DataValue of the new row (its first 20 characters).
    void SetRowDataValue(std::string_view Value);
    //! Sets additional column Column (position in AdditionalColumns) of the new row.
    void SetRowAdditional(std::size_t Column, std::string_view Value);
    //! Adds the new row to the table.
    void PostRow();

private:
    //! The columns CalcErrorFields reads and writes; null where a dataset lacks one.
    struct TCalcColumns {
        TField* RecordName = nullptr;
        TField* RecordNameIndex = nullptr;
        TField* FieldName = nullptr;
        TField* FieldNameIndex = nullptr;
        TField* Action = nullptr;
        TField* ActionEnum = nullptr;
        TField* ActionPriority = nullptr;
        TField* ErrorCode = nullptr;
        TField* ErrorCodeIndex = nullptr;
        TField* Description = nullptr;
    };
    static TCalcColumns FindCalcColumns(const TDataset& Dataset);
    //! The stored indexes of one row, read without the cursor.
    struct TRowIndexes {
        int RecordIndex = -1;
        int FieldIndex = -1;
        int CodeRow = -1;
    };
    TRowIndexes ReadRowIndexes(std::uint32_t Row) const;
    Variant ComputedValue(const TField& Field, const TRowIndexes& Indexes) const;
    Variant ComputedValueByName(std::string_view Name, const TRowIndexes& Indexes) const;
    void CreateErrorTable();
    void DefineAdditionalColumns(std::vector<std::pair<std::string, int>>& Columns) const;
    void RefreshRecordTypes();
    void SetRowText(int Field, std::string_view Value);
    void SetRowInteger(int Field, std::int64_t Value);

    TRawDataCollectionValdrix& FCollection;
    TRawDataValdrix* FRawData = nullptr;             // not owned
    std::unique_ptr<TMemTable> FTable;               // owned
    TErrorCodeList FCodes;                           // the numbered error codes
    std::vector<const TRawRecordSpec*> FRecordTypes; // record type per dataset position
    std::vector<TAdditionalErrorColumn> FAdditional;
    bool FCalcEnabled = false;
    std::string FFilterText;
    std::unique_ptr<TFilterExpression> FFilterExpression; // compiled FFilterText

    TCalcColumns FColumns; // the table's own columns, found once
    // Field positions of the columns in the table.
    int FRecordNameIndexField = -1;
    int FLineNoField = -1;
    int FFieldNameIndexField = -1;
    int FErrorCodeIndexField = -1;
    int FDataValueField = -1;

    // The row being written: bytes of the table's fixed-width layout, or values by storage column.
    std::vector<std::byte> FRowBytes;
    std::vector<Variant> FRowValues;
};
