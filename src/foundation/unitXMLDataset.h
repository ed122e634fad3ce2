// XML-backed tables: the XML table format (writing and reading) and TXMLDataset, a memory table kept in a
// file.
#pragma once

#include "foundation/unitMemTable.h"

#include <functional>
#include <string>
#include <vector>

class TECXMLParser;
class TXMLItem;

//! True when a text value must be written as CDATA so that it reads back unchanged: it begins or ends with a
//! blank, holds two blanks in a row, a character below 32, a quote, "/", "<" or ">".
bool NeedsCData(const std::string& S);
//! The bytes as text: one little-endian number cut into 6-bit groups from the lowest bit, each as 32 + group.
std::string EncodeBinaryText(const std::string& Bytes);
//! The bytes of a text made by EncodeBinaryText.
std::string DecodeBinaryText(const std::string& Text);
//! "yyyy-mm-dd" read as a date; 0 when it does not convert.
double StrToDateISO(const std::string& S);
//! The value of Element's attribute Name (ignoring case) with one pair of surrounding quotes removed; Default
//! when the element has no such attribute.
std::string GetAttributeValue(const TXMLItem& Element, const std::string& Name, const std::string& Default);
//! The first child of Element named exactly Name; nullptr when none.
TXMLItem* FindNamedChild(const TXMLItem& Element, const std::string& Name);
//! The field type named Name as an XML table writes it (short names "string", "integer", "memo", "boolean",
//! "float", "date", "datetime" ignoring case); ftUnknown when the name is not a type.
TFieldType FieldTypeFromXMLName(const std::string& Name);

//! The XML table format: writes a memory table as an XML document and reads one back.
class TkbmCustomXMLStreamFormat {
public:
    //! The format's version text.
    static constexpr const char* FormatVersion = "3.00";

    //! The "version" attribute of the document last read; 0 when it had none.
    int FileVersion = 0;
    //! The comment lines written to, or read from, the "Comments" element.
    std::vector<std::string> Comments;
    //! When positive, at most this many rows are saved.
    int SaveLimit = 0;
    //! When positive, at most this many rows are loaded.
    int LoadLimit = 0;
    //! The rows loaded by the last load.
    int LoadCount = 0;
    //! The number of rows the last save wrote.
    int SaveCount = 0;
    //! False when the last load stopped at LoadLimit.
    bool LoadedCompletely = true;
    //! Reports the percentage of rows saved, every hundredth row.
    std::function<void(int Percent)> OnProgress;
    //! Asked for every row about to be saved (values by storage column); false leaves it out.
    std::function<bool(const Variant* Values)> OnSaveRecord;
    //! Asked for every row read (values by storage column); false leaves it out.
    std::function<bool(std::vector<Variant>& Values)> OnLoadRecord;

    //! Copies the settings and comments of another format.
    void Assign(const TkbmCustomXMLStreamFormat& Source);
    //! The table as an XML document's text. Raises EMemTableError for a field or index name that cannot be an
    //! element name.
    std::string SaveToString(TMemTable& Table);
    //! Writes the table to FileName, replacing the file only when the whole document is written; Mode as for
    //! FilesAndFolderUtils::SaveFileAtomic.
    void SaveToFile(TMemTable& Table, const std::string& FileName, unsigned Mode = 0);
    //! Replaces the table's definitions and rows by those of the document; the table is left open and not
    //! modified.
    void LoadFromString(TMemTable& Table, const std::string& Text);
    //! Loads the table from FileName (see LoadFromString).
    void LoadFromFile(TMemTable& Table, const std::string& FileName);

private:
    void StartSave(TECXMLParser& Document);
    void WriteDefinitions(TECXMLParser& Document, TMemTable& Table);
    void WriteRows(TECXMLParser& Document, TMemTable& Table);
    void StartLoad(TECXMLParser& Document, const std::string& Text);
    std::vector<TIndexDef> ReadDefinitions(TECXMLParser& Document, TMemTable& Table);
    void ReadRows(TECXMLParser& Document, TMemTable& Table);
};

//! The XML table format with the default settings.
class TkbmXMLStreamFormat : public TkbmCustomXMLStreamFormat {};

//! A memory table loaded from a table file (".DAT" in the binary format, else ".XML") and written back to it
//! when it is closed after a change.
class TXMLDataset : public TMemTable {
public:
    TXMLDataset();
    //! Closes the table, saving a changed table; a failing save is not reported here (call Close to see it).
    ~TXMLDataset() override;

    //! The file the table was loaded from and is saved to.
    const std::string& FileName() const noexcept { return FFileName; }
    //! Sets the file the table is saved to.
    void SetFileName(const std::string& Value) { FFileName = Value; }
    //! The mode every save gives the file (as for FilesAndFolderUtils::SaveFileAtomic; 0 keeps the file's).
    void SetFileMode(unsigned Mode) { FFileMode = Mode; }
    //! The comment lines of the file.
    std::vector<std::string>& Comments() noexcept { return FComments; }

    //! Loads Name with the extension ".DAT" when that file exists, else with ".XML" when that exists;
    //! otherwise only remembers the ".XML" name and leaves the table as it was. Extensions are matched
    //! ignoring case.
    void Load(const std::string& Name);
    //! Loads FileName in the XML format and takes its comments; the table is then not modified.
    void LoadXML();
    //! Writes the open table to FileName: in the binary format when FileName ends in ".DAT", else as XML.
    void Save();

protected:
    void DoBeforeClose() override;

private:
    std::string FFileName;
    unsigned FFileMode = 0;
    std::vector<std::string> FComments;
    TkbmXMLStreamFormat FFormat;
};
