// The binary table file (".DAT"): field and index definitions and rows of a memory table, with a checksum.
#pragma once

#include "foundation/unitMemTable.h"

#include <string>

//! A table file that is damaged, of another kind or of an unknown version.
VALDRIX_DECLARE_EXCEPTION(EDatFileError, EMemTableError);

//! Reads and writes memory tables in the binary table format: the magic "VDXTABLE", a version, the length of
//! the body, the body (field definitions, index definitions, rows) and the CRC-32 of the body.
class TDatTableFormat {
public:
    //! The version this program writes and reads.
    static constexpr std::uint32_t Version = 1;

    //! The table (definitions and every stored row) as the bytes of a table file.
    static std::string SaveToString(TMemTable& Table);
    //! Writes the table to FileName, replacing the file only when the whole file is written; Mode as for
    //! FilesAndFolderUtils::SaveFileAtomic.
    static void SaveToFile(TMemTable& Table, const std::string& FileName, unsigned Mode = 0);
    //! Replaces the table's definitions and rows by those of the bytes given; the table is left open, at its
    //! first row and not modified. Raises EDatFileError naming Source for anything that is not a sound table
    //! file.
    static void LoadFromString(TMemTable& Table, const std::string& Bytes, const std::string& Source = "");
    //! Loads the table from FileName (see LoadFromString); EInOutError when the file cannot be read.
    static void LoadFromFile(TMemTable& Table, const std::string& FileName);
};
