// Converting a Paradox table or a spreadsheet into a lookup table: reading the source as texts, measuring it
// and writing it in the XML table format.
#pragma once

#include "common/Exceptions.h"

#include <filesystem>
#include <string>
#include <vector>

//! A source that cannot be read or converted.
VALDRIX_DECLARE_EXCEPTION(ELookupConversionError, Exception);

//! A source table as texts: its field names and its rows (Windows-1252 bytes, one value per field).
struct TConversionTable {
    std::vector<std::string> Fields;            //!< the field names, in order
    std::vector<std::vector<std::string>> Rows; //!< the values of each row, by field
};

//! Every record of the Paradox table File: field names as stored; alpha values as stored bytes, numbers in
//! decimal with "." and no grouping, dates yyyy-mm-dd, times hh:nn:ss, timestamps both joined by a blank,
//! logical values "True" or "False", null values empty, memo fields from the ".MB" file beside the table
//! (name matched ignoring case), binary and graphic fields empty. Raises ELookupConversionError naming File.
TConversionTable ReadParadoxTable(const std::filesystem::path& File);

//! Columns A (and B when Columns is 2) of the first worksheet of the spreadsheet File: the first row that is
//! not empty names the fields up to its first empty cell, every later row that is not all empty is a record.
//! Text cells are converted to Windows-1252 (a character it lacks is an error naming the cell), integers in
//! decimal, reals in the shortest text that reads back the same, dates and times as yyyy-mm-dd and hh:mm:ss.
//! Raises ELookupConversionError naming File.
TConversionTable ReadSpreadsheet(const std::filesystem::path& File, int Columns);

//! The width of each field: the length of its longest value, at least 1.
std::vector<int> MeasureFieldWidths(const TConversionTable& Table);

//! Raises ELookupConversionError naming the first field whose name cannot be an XML element name, or that
//! repeats another (ignoring case).
void CheckLookupFieldNames(const TConversionTable& Table);

//! Table as a lookup table in the XML table format: one string field per source field, as wide as its longest
//! value, and every row in order. Checks the field names first.
std::string LookupTableText(const TConversionTable& Table);
