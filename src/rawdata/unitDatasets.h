// The one interface over the working tables (in memory or in a private temporary file) and the layout of the
// line-index table.
#pragma once

#include "foundation/unitMemTable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

//! Names of the line fields of line-index and index tables.
inline constexpr const char* cstrFILEPOS_FIELD = "FilePos";
inline constexpr const char* cstrLINENO_FIELD = "LineNo";
inline constexpr const char* cstrLINESIZE_FIELD = "LineSize";
inline constexpr const char* cstrHIERARCHYINDEX_FIELD = "HierarchyIndex";
//! Characters of the HierarchyIndex field.
inline constexpr int cintHIERARCHYINDEX_SIZE = 20;

class TRawRecordSpec;
class TFieldDefs;

//! Defines one text field per field of RecordSpec, then LineNo and LineSize; gives each spec field's start
//! (from 1) and width, and the record length the fields cover.
void DefineRecordSpecFields(TFieldDefs& Defs, const TRawRecordSpec& RecordSpec, std::vector<int>& SpecStart,
                            std::vector<int>& SpecSize, int& RecordLength);

//! Class methods that create, index, search and copy working tables without asking which kind a table is.
//! Both kinds are TMemTable: one keeps its fixed-width rows in memory, the other in a private temporary file
//! that is removed with the table. An operation given a dataset that is not such a table does nothing and
//! answers false or an empty value.
class DatasetUtils {
public:
    DatasetUtils() = delete;

    //! A new table that keeps its rows in memory; the caller owns it.
    static std::unique_ptr<TMemTable> CreateMemoryTable();
    //! A new table that keeps its rows in a private temporary file; the caller owns it.
    static std::unique_ptr<TMemTable> CreateTempTable();
    //! A new table in memory or on disk as OnDisk says.
    static std::unique_ptr<TMemTable> CreateWorkTable(bool OnDisk);
    //! Makes the physical table of the definitions; nothing here (a table takes its structure when opened).
    static void CreateTable(TDataset* Dataset);
    //! Adds the line-index fields FilePos (real), LineNo (integer), [HierarchyIndex (20 characters)],
    //! LineSize (32-bit integer, so that lines of any length keep their true length).
    static void AddLineIndexFieldDefs(TDataset* Dataset, bool WithHierarchy);
    //! A new, open, empty line-index table in memory or on disk; the caller owns it.
    static std::unique_ptr<TMemTable> CreateLineIndexTable(bool WithHierarchy, bool OnDisk);
    //! "FilePos;LineNo", followed by ";HierarchyIndex" when WithHierarchy.
    static std::string GetLineIndexFields(bool WithHierarchy);

    //! Adds an index over Fields (";"-separated) with Options, DescFields naming the descending fields.
    static void AddIndex(TDataset* Dataset, const std::string& Name, const std::string& Fields,
                         TIndexOptions Options, const std::string& DescFields = "");
    //! Removes the index definition Name (ignoring case) when there is one.
    static void DeleteIndexDef(TDataset* Dataset, const std::string& Name);
    //! The index definitions; nullptr for another dataset.
    static const TIndexDefs* GetIndexDefs(TDataset* Dataset);
    //! The name of the current index.
    static std::string GetIndexName(TDataset* Dataset);
    //! Makes the index Name current.
    static void SetIndexName(TDataset* Dataset, const std::string& Name);
    //! Puts the table into key editing of the current index.
    static void SetKey(TDataset* Dataset);
    //! Searches the key edited since SetKey; whether a row was found.
    static bool GotoKey(TDataset* Dataset);
    //! Goes to the first row whose leading key fields of the current index equal KeyValues.
    static bool FindKey(TDataset* Dataset, const std::vector<Variant>& KeyValues);
    //! Restricts the table to the rows whose key lies between StartValues and EndValues, both included.
    static void SetRange(TDataset* Dataset, const std::vector<Variant>& StartValues,
                         const std::vector<Variant>& EndValues);
    //! Applies the range prepared in key editing.
    static void ApplyRange(TDataset* Dataset);
    //! Lifts the range.
    static void CancelRange(TDataset* Dataset);

    //! Appends every record of Source to Dest, field by position; Source returns to where it stood.
    static void CopyDataset(TDataset* Dest, TDataset* Source);
    //! The names of a ";"-separated field list, each trimmed.
    static std::vector<std::string> GetFieldNameList(std::string_view FieldList);
    //! True when every name of List is a field of Dataset.
    static bool AllFieldsExist(const std::vector<std::string>& List, TDataset* Dataset);
};
