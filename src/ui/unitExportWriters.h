// The export writers: a row source written as a spreadsheet, RTF, HTML, XML, dBase, PDF, fixed-width text,
// CSV, DIF, SYLK, LaTeX, an SQL script or quoted text; every file is written beside its target and renamed
// over it when complete.
#pragma once

#include "reportlayer/unitRowSource.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

//! The formats the writers know.
enum class TExportFormat { Xlsx, Doc, Rtf, Html, Xml, Dbf, Pdf, Txt, Csv, Dif, Sylk, Tex, Sql, GridText };

//! One entry of the export dialog's format list.
struct TExportFormatEntry {
    TExportFormat Format; //!< the writer
    const char* Caption;  //!< the list's caption
    const char* Pattern;  //!< the file pattern ("*.xlsx")
};

//! The thirteen formats of the export dialog in list order.
const std::array<TExportFormatEntry, 13>& ExportFormatList();
//! The extension a format writes, with its dot (".xlsx").
std::string ExportExtension(TExportFormat Format);

//! Settings of one export.
struct TExportOptions {
    //! Told every 15th row (rows written, total rows).
    std::function<void(std::size_t Done, std::size_t Total)> Progress;
    //! The table name of an SQL script.
    std::string TableName = "Export";
    //! The folder of the spreadsheet writer's temporary files (the program's private temporary folder).
    std::string TempFolder;
    //! The most rows a spreadsheet sheet holds before the next sheet starts.
    std::size_t SheetRows = 65535;
};

//! Writes every row and column of Source to FileName in Format. The file is written under a temporary name in
//! the same folder and renamed over FileName when complete; a failure raises Exception and leaves an earlier
//! file as it was.
void WriteExport(TExportFormat Format, TRowSource& Source, const std::string& FileName,
                 const TExportOptions& Options = {});
//! The bytes Format writes for Source (not for the spreadsheet and PDF, which need a file).
std::string ExportToBytes(TExportFormat Format, TRowSource& Source, const TExportOptions& Options = {});

//! Some rows and columns of another row source.
class TSubsetRowSource : public TRowSource {
public:
    //! Rows Rows (all when AllRows) and columns Columns of Source (borrowed).
    TSubsetRowSource(TRowSource& Source, std::vector<int> Columns, std::vector<std::size_t> Rows,
                     bool AllRows);
    std::size_t RowCount() override;
    Variant Value(std::size_t Row, int Column) override;

private:
    TRowSource& FSource;
    std::vector<int> FMap;
    std::vector<std::size_t> FRows;
    bool FAllRows;
};
