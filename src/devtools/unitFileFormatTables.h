// The file-format editor's tables: a collection's record types and fields as plain rows, written back to the
// record types and the file-format file, and the flat table that exports the whole format.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TMemTable;
class TRawDataCollection;
class TRawRecordSpecs;

//! One record type: depth-first, a record type, then its children, then the next.
struct TFileFormatRecordRow {
    int ID = 0;                     //!< 1, 2, 3 ... in depth-first order; new rows the highest plus 1
    int ParentID = -1;              //!< the parent's ID; -1 for a top-level record type
    int Object = -1;                //!< the record type's position in the depth-first list; -1 for a new row
    std::string Name;               //!< record type name
    bool OccursOnce = false;        //!< the record type occurs once per file
    bool ShowOnLoad = false;        //!< the record type is shown when a file is loaded
    std::string IdentificationRule; //!< the identification rule's lines joined with CR LF
    int RecordLength = 0;           //!< the record type's size when the tables were built; 0 for a new row

    bool operator==(const TFileFormatRecordRow&) const = default;
};

//! One listed field (numbered occurrences of a repeated field are not listed).
struct TFileFormatFieldRow {
    int RecordID = 0; //!< ID of the record type the field belongs to
    int Object = -1;  //!< the field's position in its record type's field list; -1 for a new row
    std::string Name; //!< field name
    std::string Description;
    int Justification = 0; //!< 0 not specified, 1 left, 2 right
    int Start = 0;         //!< first column, from 1
    int Size = 0;          //!< width
    int DataType = 0;      //!< 0 alphanumeric, 1 numeric, 2 date
    bool NegativesAllowed = false;
    bool Mandatory = false;
    std::string Format;
    int Repetition = 0; //!< number of occurrences
    std::string LookupTable;
    std::string LookupField;
    std::string ExceptionCodeForFailedFormat;
    int FrequencyTableRange = 0; //!< kept from the field, not shown

    bool operator==(const TFileFormatFieldRow&) const = default;
};

//! The records and fields tables of one collection.
class TFileFormatTables {
public:
    //! The record types, depth-first.
    std::vector<TFileFormatRecordRow> Records;
    //! The fields, per record type in field order, record types depth-first.
    std::vector<TFileFormatFieldRow> Fields;

    //! Builds both tables from the record types.
    void Build(const TRawRecordSpecs& Specs);
    //! The positions in Fields of the rows of the record type RecordID, in order.
    std::vector<int> FieldRowsOf(int RecordID) const;
    //! Inserts a new record row after the row at Index (a sibling: the same ParentID, ID the highest plus 1);
    //! its position.
    int InsertRecordAfter(int Index);
    //! Appends a new field row to the record type RecordID; its position in Fields.
    int AppendField(int RecordID);
    //! Raises EDataCollectionError naming the first field the file-format loader would refuse: a field
    //! without a name, a name used twice in its record type, a start, size or repetition outside the line.
    void CheckFields() const;
    //! What a save may write but should be looked at first: fields of a record type that overlap, and fields
    //! that end past the record type's size; one text each, empty when none.
    std::vector<std::string> FieldWarnings() const;
    //! Writes the rows into Collection's record types (a new record row becomes a new record type under its
    //! parent), writes the file-format file, loads it again and builds the tables again. An empty or repeated
    //! record name and what CheckFields refuses are refused (EDataCollectionError naming it) before anything
    //! changes. When the file cannot be written the record types are loaded again from the file and the rows
    //! stay as they are.
    void Save(TRawDataCollection& Collection);
};

//! The flat export table: one row per listed field of every record type, depth-first, the record type's four
//! columns before the field's twelve.
std::unique_ptr<TMemTable> CreateFileFormatExportTable(const TRawRecordSpecs& Specs);
