/*
 * Turns the rows of a TRowSource into export files in thirteen listed formats plus a grid text
 * variant. ExportToBytes builds text-like formats and DBF as one byte string through a TRowReader,
 * and WriteExport saves that string with SaveBytes; Xlsx and Pdf instead go through WriteXlsx and
 * WritePdf, which produce their files themselves. Every writer reads each row once, in order,
 * through TRowReader, which reuses one value buffer: a reference returned by Read holds that row
 * only until the next Read. Values come from RowValueText as Windows-1252 bytes; XML, HTML, TeX,
 * PDF and Xlsx convert them to UTF-8, while RTF and DBF declare code page 1252. TSubsetRowSource
 * narrows another source to chosen columns and rows.
 */
#include "ui/unitExportWriters.h"

#include "common/Exceptions.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitTextCodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

// Ends the lines of RTF, fixed text, CSV, grid text, DIF, SYLK, TeX and SQL output; HTML and XML
// use a bare "\n".
const char* const cCRLF = "\r\n";

// The order here is the order of the list returned by ExportFormatList. ExportExtension takes each
// Pattern without its leading "*", so "*.xlsx" gives ".xlsx". GridText has no entry, and the array
// size must match the number of entries.
const std::array<TExportFormatEntry, 13> cFormats = {{
    {TExportFormat::Xlsx, "MS Excel (*.xlsx)", "*.xlsx"},
    {TExportFormat::Doc, "MS Word (*.doc)", "*.doc"},
    {TExportFormat::Rtf, "Rich Text Format (*.rtf)", "*.rtf"},
    {TExportFormat::Html, "HTML (*.html)", "*.html"},
    {TExportFormat::Xml, "XML (*.xml)", "*.xml"},
    {TExportFormat::Dbf, "DBase (*.dbf)", "*.dbf"},
    {TExportFormat::Pdf, "Adobe Acrobat (*.pdf)", "*.pdf"},
    {TExportFormat::Txt, "Text File (*.txt)", "*.txt"},
    {TExportFormat::Csv, "Comma Delimited (*.csv)", "*.csv"},
    {TExportFormat::Dif, "DIF File (*.dif)", "*.dif"},
    {TExportFormat::Sylk, "SYLK File (*.slk)", "*.slk"},
    {TExportFormat::Tex, "LaTeX File (*.tex)", "*.tex"},
    {TExportFormat::Sql, "SQL Script File (*.sql)", "*.sql"},
}};

// A null or empty value gets special handling in XML (null attribute), DIF (text cell), SYLK and
// Xlsx (cell left out) and SQL (NULL); the other formats write its text.
bool IsMissing(const Variant& V) {
    return V.IsNull() || V.IsEmpty();
}

//! Reads a source row by row and tells the progress every 15th row.
class TRowReader {
public:
    // The row count is taken once here; rows added to the source later are not read.
    TRowReader(TRowSource& Source, const TExportOptions& Options)
        : FSource(Source), FOptions(Options), FCount(Source.RowCount()) {}
    std::size_t Count() const noexcept { return FCount; }
    int Columns() const noexcept { return FSource.ColumnCount(); }
    const TRowSourceColumn& Column(int c) const { return FSource.Column(c); }
    // Only integer field types count as numbers, so float and currency columns are treated as text
    // everywhere except in the SQL column types.
    bool IsNumber(int c) const { return IsIntegerFieldType(FSource.Column(c).DataType); }
    //! Reads row Row (and tells the progress).
    const std::vector<Variant>& Read(std::size_t Row) {
        // ReadRow refills the one shared buffer, so the previous row's values are gone after this
        // call.
        FSource.ReadRow(Row, FValues);
        // The progress report uses the 1-based count. Zero-based rows 14 and 29 report 15 and 30,
        // so with 40 rows no report follows the 30th.
        if (FOptions.Progress && (Row + 1) % 15 == 0)
            FOptions.Progress(Row + 1, FCount);
        return FValues;
    }
    static std::string Text(const Variant& V) { return TRowSource::RowValueText(V); }

private:
    TRowSource& FSource;
    const TExportOptions& FOptions;
    std::size_t FCount;
    std::vector<Variant> FValues;
};

//! UTF-8 text with the characters XML 1.0 cannot hold replaced by U+FFFD.
std::string XmlSafeUtf8(const std::string& Bytes) {
    // The conversion comes first so the check sees UTF-8. Bytes of multibyte sequences are all
    // 0x80 or above and pass through unchanged; only control bytes other than tab, LF and CR are
    // replaced.
    const std::string Utf8 = Win1252ToUtf8(Bytes);
    std::string Result;
    Result.reserve(Utf8.size());
    for (const char C : Utf8) {
        const auto U = static_cast<unsigned char>(C);
        if (U < 0x20 && U != '\t' && U != '\n' && U != '\r')
            Result += "\xEF\xBF\xBD";
        else
            Result += C;
    }
    return Result;
}

// All five markup characters are escaped, so the result can be used both as element text and
// inside double-quoted attributes.
std::string XmlEscape(const std::string& Bytes) {
    std::string Result;
    for (const char C : XmlSafeUtf8(Bytes)) {
        switch (C) {
        case '&':
            Result += "&amp;";
            break;
        case '<':
            Result += "&lt;";
            break;
        case '>':
            Result += "&gt;";
            break;
        case '"':
            Result += "&quot;";
            break;
        case '\'':
            Result += "&apos;";
            break;
        default:
            Result += C;
        }
    }
    return Result;
}

// Each Quote inside Text is doubled. For example, a"b with '"' gives "a""b". SQL strings use the
// same rule with a single quote.
std::string Quoted(const std::string& Text, char Quote) {
    std::string Result(1, Quote);
    for (const char C : Text) {
        if (C == Quote)
            Result += Quote;
        Result += C;
    }
    Result += Quote;
    return Result;
}

// ---- line formats ----

std::string WriteRtf(TRowReader& Rows) {
    // Declares code page 1252, so bytes written later as \'xx are read as Windows-1252 text. \fs18
    // sets the size in half-points, giving 9 pt.
    std::string Out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs18";
    Out += cCRLF;
    std::string RowStart = "\\trowd\\trgaph70";
    int Right = 0;
    for (int c = 0; c < Rows.Columns(); ++c) {
        // A column's width in characters is the larger of field size and caption length, clamped
        // to 6..40, at 120 twips each. \cellx takes the running right edge: sizes 10 and 50 give
        // 1200, then 6000.
        const int Characters = std::clamp(
            std::max<int>(Rows.Column(c).Size, static_cast<int>(Rows.Column(c).Caption.size())), 6, 40);
        Right += Characters * 120;
        RowStart += "\\cellx" + std::to_string(Right);
    }
    auto Escape = [](const std::string& Text) {
        std::string Result;
        for (const char C : Text) {
            const auto U = static_cast<unsigned char>(C);
            if (C == '\\' || C == '{' || C == '}') {
                Result += '\\';
                Result += C;
            } else if (C == '\t') {
                Result += "\\tab ";
            } else if (C == '\n') {
                Result += "\\line ";
            } else if (U >= 0x80 || U < 0x20) {
                char Hex[8];
                std::snprintf(Hex, sizeof Hex, "\\'%02x", U);
                Result += Hex;
            } else {
                Result += C;
            }
        }
        return Result;
    };
    // Each RTF row repeats its row definition, so the caption row and every data row start with
    // RowStart.
    Out += RowStart + cCRLF + "\\pard\\intbl";
    for (int c = 0; c < Rows.Columns(); ++c)
        Out += "\\b " + Escape(Rows.Column(c).Caption) + "\\b0\\cell";
    Out += std::string("\\row") + cCRLF;
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        Out += RowStart + cCRLF + "\\pard\\intbl";
        for (int c = 0; c < Rows.Columns(); ++c)
            Out += " " + Escape(TRowReader::Text(Values[static_cast<std::size_t>(c)])) + "\\cell";
        Out += std::string("\\row") + cCRLF;
    }
    Out += std::string("}") + cCRLF;
    return Out;
}

// white-space: pre keeps the runs of spaces and the line breaks inside values.
std::string WriteHtml(TRowReader& Rows) {
    std::string Out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<title>Export</title>\n"
        "<style>table { border-collapse: collapse; } td, th { white-space: pre; border: 1px solid "
        "#999; padding: 2px 4px; }</style>\n</head>\n<body>\n<table>\n<tr>";
    for (int c = 0; c < Rows.Columns(); ++c)
        Out += "<th>" + XmlEscape(Rows.Column(c).Caption) + "</th>";
    Out += "</tr>\n";
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        Out += "<tr>";
        // Integer columns are right-aligned.
        for (int c = 0; c < Rows.Columns(); ++c)
            Out += (Rows.IsNumber(c) ? "<td style=\"text-align:right\">" : "<td>") +
                   XmlEscape(TRowReader::Text(Values[static_cast<std::size_t>(c)])) + "</td>";
        Out += "</tr>\n";
    }
    Out += "</table>\n</body>\n</html>\n";
    return Out;
}

// Each cell carries its column's field name. A missing value gets null="true" so that it stays
// distinct from an empty string.
std::string WriteXml(TRowReader& Rows) {
    std::string Out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n<columns>\n";
    for (int c = 0; c < Rows.Columns(); ++c)
        Out += "<column name=\"" + XmlEscape(Rows.Column(c).FieldName) + "\" caption=\"" +
               XmlEscape(Rows.Column(c).Caption) + "\"/>\n";
    Out += "</columns>\n<rows>\n";
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        Out += "<row>";
        for (int c = 0; c < Rows.Columns(); ++c) {
            const Variant& V = Values[static_cast<std::size_t>(c)];
            const std::string Name = XmlEscape(Rows.Column(c).FieldName);
            if (IsMissing(V))
                Out += "<cell name=\"" + Name + "\" null=\"true\"/>";
            else
                Out += "<cell name=\"" + Name + "\">" + XmlEscape(TRowReader::Text(V)) + "</cell>";
        }
        Out += "</row>\n";
    }
    Out += "</rows>\n</export>\n";
    return Out;
}

// Every row is read and kept before anything is written, because a column's width depends on its
// longest value. A negative field size counts as 0.
std::string WriteFixedText(TRowReader& Rows) {
    // Widths: the field's size, widened to the caption and to the longest value, so columns line up.
    std::vector<std::size_t> Widths;
    for (int c = 0; c < Rows.Columns(); ++c)
        Widths.push_back(std::max<std::size_t>(static_cast<std::size_t>(std::max(0, Rows.Column(c).Size)),
                                               Rows.Column(c).Caption.size()));
    std::vector<std::vector<std::string>> Texts;
    Texts.reserve(Rows.Count());
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        std::vector<std::string> Line;
        for (int c = 0; c < Rows.Columns(); ++c) {
            Line.push_back(TRowReader::Text(Values[static_cast<std::size_t>(c)]));
            Widths[static_cast<std::size_t>(c)] =
                std::max(Widths[static_cast<std::size_t>(c)], Line.back().size());
        }
        Texts.push_back(std::move(Line));
    }
    auto Pad = [&](const std::string& Text, int c, bool Right) {
        const std::size_t Width = Widths[static_cast<std::size_t>(c)];
        // Width is at least the text's length for every caption and value, so the count of blanks
        // never goes below zero.
        const std::string Blanks(Width - std::min(Width, Text.size()), ' ');
        return Right ? Blanks + Text : Text + Blanks;
    };
    std::string Out;
    for (int c = 0; c < Rows.Columns(); ++c)
        Out += (c ? " " : "") + Pad(Rows.Column(c).Caption, c, false);
    Out += cCRLF;
    for (const auto& Line : Texts) {
        for (int c = 0; c < Rows.Columns(); ++c)
            Out += (c ? " " : "") + Pad(Line[static_cast<std::size_t>(c)], c, Rows.IsNumber(c));
        Out += cCRLF;
    }
    return Out;
}

std::string WriteCsv(TRowReader& Rows) {
    // Only a text with a comma, quote, CR or LF is quoted. abc stays abc, while a,b becomes "a,b".
    auto Field = [](const std::string& Text) {
        if (Text.find_first_of(",\"\r\n") == std::string::npos)
            return Text;
        return Quoted(Text, '"');
    };
    std::string Out;
    for (int c = 0; c < Rows.Columns(); ++c)
        Out += (c ? "," : "") + Field(Rows.Column(c).Caption);
    Out += cCRLF;
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        for (int c = 0; c < Rows.Columns(); ++c)
            Out += (c ? "," : "") + Field(TRowReader::Text(Values[static_cast<std::size_t>(c)]));
        Out += cCRLF;
    }
    return Out;
}

// Like CSV, except that every caption and value is quoted whether it needs quotes or not.
std::string WriteGridText(TRowReader& Rows) {
    std::string Out;
    for (int c = 0; c < Rows.Columns(); ++c)
        Out += (c ? "," : "") + Quoted(Rows.Column(c).Caption, '"');
    Out += cCRLF;
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        for (int c = 0; c < Rows.Columns(); ++c)
            Out += (c ? "," : "") + Quoted(TRowReader::Text(Values[static_cast<std::size_t>(c)]), '"');
        Out += cCRLF;
    }
    return Out;
}

// The header gives VECTORS as the column count and TUPLES as the row count plus one for the
// caption row. Each tuple starts with -1,0 and BOT, and the data ends with -1,0 and EOD.
std::string WriteDif(TRowReader& Rows) {
    std::string Out;
    auto Line = [&Out](const std::string& Text) { Out += Text + cCRLF; };
    Line("TABLE");
    Line("0,1");
    Line("\"EXPORT\"");
    Line("VECTORS");
    Line("0," + std::to_string(Rows.Columns()));
    Line("\"\"");
    Line("TUPLES");
    Line("0," + std::to_string(Rows.Count() + 1));
    Line("\"\"");
    Line("DATA");
    Line("0,0");
    Line("\"\"");
    // A string cell is the pair 1,0 followed by the quoted text.
    auto Text = [&](const std::string& Value) {
        Line("1,0");
        Line(Quoted(Value, '"'));
    };
    // The first tuple holds the captions.
    Line("-1,0");
    Line("BOT");
    for (int c = 0; c < Rows.Columns(); ++c)
        Text(Rows.Column(c).Caption);
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        Line("-1,0");
        Line("BOT");
        for (int c = 0; c < Rows.Columns(); ++c) {
            const Variant& V = Values[static_cast<std::size_t>(c)];
            // A numeric cell is 0,value followed by V. A missing integer value is written as an
            // empty text cell instead.
            if (Rows.IsNumber(c) && !IsMissing(V)) {
                Line("0," + TRowReader::Text(V));
                Line("V");
            } else {
                Text(TRowReader::Text(V));
            }
        }
    }
    Line("-1,0");
    Line("EOD");
    return Out;
}

// Semicolons inside texts are doubled, because SYLK separates the fields of a record with ';'.
std::string WriteSylk(TRowReader& Rows) {
    auto Escape = [](const std::string& Text) {
        std::string Result;
        for (const char C : Text) {
            if (C == ';')
                Result += ';';
            Result += C;
        }
        return Result;
    };
    std::string Out = std::string("ID;PVALDRIX") + cCRLF;
    // The bounds record counts the caption row: 10 data rows and 3 columns give B;Y11;X3.
    Out += "B;Y" + std::to_string(Rows.Count() + 1) + ";X" + std::to_string(Rows.Columns()) + cCRLF;
    for (int c = 0; c < Rows.Columns(); ++c)
        Out += "C;Y1;X" + std::to_string(c + 1) + ";K\"" + Escape(Rows.Column(c).Caption) + "\"" + cCRLF;
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        for (int c = 0; c < Rows.Columns(); ++c) {
            const Variant& V = Values[static_cast<std::size_t>(c)];
            // Missing values get no cell record at all.
            if (IsMissing(V))
                continue;
            // Data row r goes to sheet row r + 2; the first data row is Y2.
            Out += "C;Y" + std::to_string(r + 2) + ";X" + std::to_string(c + 1) + ";K";
            // Integer text is written unquoted so it reads as a number; everything else is a
            // quoted string.
            Out += Rows.IsNumber(c) ? TRowReader::Text(V) : "\"" + Escape(TRowReader::Text(V)) + "\"";
            Out += cCRLF;
        }
    }
    Out += std::string("E") + cCRLF;
    return Out;
}

std::string WriteTex(TRowReader& Rows) {
    // Values are converted to UTF-8 to match inputenc utf8, and TeX's special characters are
    // replaced by commands or escapes.
    auto Escape = [](const std::string& Bytes) {
        std::string Result;
        for (const char C : Win1252ToUtf8(Bytes)) {
            switch (C) {
            case '\\':
                Result += "\\textbackslash{}";
                break;
            case '{':
                Result += "\\{";
                break;
            case '}':
                Result += "\\}";
                break;
            case '$':
                Result += "\\$";
                break;
            case '&':
                Result += "\\&";
                break;
            case '#':
                Result += "\\#";
                break;
            case '%':
                Result += "\\%";
                break;
            case '_':
                Result += "\\_";
                break;
            case '^':
                Result += "\\textasciicircum{}";
                break;
            case '~':
                Result += "\\textasciitilde{}";
                break;
            case '<':
                Result += "\\textless{}";
                break;
            case '>':
                Result += "\\textgreater{}";
                break;
            // Line breaks, tabs and control bytes become spaces, so each table row stays on one
            // source line.
            case '\n':
            case '\r':
            case '\t':
                Result += ' ';
                break;
            default:
                if (static_cast<unsigned char>(C) < 0x20)
                    Result += ' ';
                else
                    Result += C;
            }
        }
        return Result;
    };
    std::string Out;
    auto Line = [&Out](const std::string& Text) { Out += Text + cCRLF; };
    Line("\\documentclass{article}");
    Line("\\usepackage[utf8]{inputenc}");
    Line("\\usepackage[T1]{fontenc}");
    Line("\\usepackage{longtable}");
    Line("\\begin{document}");
    std::string Spec;
    // One |r or |l per column; the closing | is added when the table begins.
    for (int c = 0; c < Rows.Columns(); ++c)
        Spec += Rows.IsNumber(c) ? "|r" : "|l";
    Line("\\begin{longtable}{" + Spec + "|}");
    Line("\\hline");
    std::string Header;
    for (int c = 0; c < Rows.Columns(); ++c)
        Header += (c ? " & " : "") + Escape(Rows.Column(c).Caption);
    Line(Header + " \\\\");
    Line("\\hline");
    // longtable repeats everything above \endhead at the top of every page.
    Line("\\endhead");
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        std::string Text;
        for (int c = 0; c < Rows.Columns(); ++c)
            Text += (c ? " & " : "") + Escape(TRowReader::Text(Values[static_cast<std::size_t>(c)]));
        Line(Text + " \\\\");
    }
    Line("\\hline");
    Line("\\end{longtable}");
    Line("\\end{document}");
    return Out;
}

// The table and column names are double-quoted, with inner quotes doubled.
std::string WriteSql(TRowReader& Rows, const std::string& TableName) {
    const std::string Table = Quoted(TableName, '"');
    std::string Names;
    std::string Out = "CREATE TABLE " + Table + " (";
    for (int c = 0; c < Rows.Columns(); ++c) {
        const TRowSourceColumn& Column = Rows.Column(c);
        const std::string Name = Quoted(Column.FieldName, '"');
        Names += (c ? ", " : "") + Name;
        std::string Type;
        // Integer columns become INTEGER and float, currency or BCD columns DOUBLE PRECISION.
        // Others become VARCHAR of the field size, or VARCHAR(255) when the size is zero or
        // negative.
        if (Rows.IsNumber(c))
            Type = "INTEGER";
        else if (Column.DataType == ftFloat || Column.DataType == ftCurrency || Column.DataType == ftBCD)
            Type = "DOUBLE PRECISION";
        else
            Type = "VARCHAR(" + std::to_string(Column.Size > 0 ? Column.Size : 255) + ")";
        Out += (c ? ", " : "") + Name + " " + Type;
    }
    Out += std::string(");") + cCRLF;
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        Out += "INSERT INTO " + Table + " (" + Names + ") VALUES (";
        for (int c = 0; c < Rows.Columns(); ++c) {
            const Variant& V = Values[static_cast<std::size_t>(c)];
            Out += c ? ", " : "";
            // Only integer columns holding a numeric value are written bare; float values are
            // written as quoted strings.
            if (IsMissing(V))
                Out += "NULL";
            else if (Rows.IsNumber(c) && V.IsNumeric())
                Out += TRowReader::Text(V);
            else
                Out += Quoted(TRowReader::Text(V), '\'');
        }
        Out += std::string(");") + cCRLF;
    }
    return Out;
}

// An integer column's width starts at 1, and any other column starts at its size clamped to
// 1..254. Values widen a column up to 20 for numbers and 254 for text. A character field of size
// 10 with a 12-character value gets 12; a 300-character value keeps it at 254.
std::string WriteDbf(TRowReader& Rows) {
    const int Count = Rows.Columns();
    std::vector<std::vector<std::string>> Texts;
    std::vector<std::size_t> Widths(static_cast<std::size_t>(Count), 1);
    for (int c = 0; c < Count; ++c)
        if (!Rows.IsNumber(c))
            Widths[static_cast<std::size_t>(c)] =
                static_cast<std::size_t>(std::clamp(Rows.Column(c).Size, 1, 254));
    for (std::size_t r = 0; r < Rows.Count(); ++r) {
        const auto& Values = Rows.Read(r);
        std::vector<std::string> Line;
        for (int c = 0; c < Count; ++c) {
            Line.push_back(TRowReader::Text(Values[static_cast<std::size_t>(c)]));
            Widths[static_cast<std::size_t>(c)] =
                std::min<std::size_t>(Rows.IsNumber(c) ? 20 : 254,
                                      std::max(Widths[static_cast<std::size_t>(c)], Line.back().size()));
        }
        Texts.push_back(std::move(Line));
    }
    // Field names: letters, digits and "_", starting with a letter, at most 10 characters, unique.
    std::vector<std::string> Names;
    std::set<std::string> Taken;
    for (int c = 0; c < Count; ++c) {
        std::string Name;
        for (const char C : Rows.Column(c).FieldName) {
            const auto U = static_cast<unsigned char>(C);
            // Non-ASCII and non-alphanumeric characters become '_', and the rest are uppercased.
            Name += (std::isalnum(U) && U < 0x80) ? static_cast<char>(std::toupper(U)) : '_';
        }
        if (Name.empty() || !std::isalpha(static_cast<unsigned char>(Name[0])))
            Name = "F" + Name;
        Name.resize(std::min<std::size_t>(Name.size(), 10));
        // A clash is cut back to make room for "_n". customer_no gives CUSTOMER_N; if that name is
        // taken it becomes CUSTOMER_1, then CUSTOMER_2.
        for (int n = 1; Taken.count(Name); ++n) {
            const std::string Suffix = "_" + std::to_string(n);
            Name = Name.substr(0, std::min<std::size_t>(Name.size(), 10 - Suffix.size())) + Suffix;
        }
        Taken.insert(Name);
        Names.push_back(Name);
    }
    // The extra 1 counts the blank written before each record.
    std::size_t RecordSize = 1;
    for (const std::size_t W : Widths)
        RecordSize += W;
    // A 32-byte file header, 32 bytes per field descriptor, and one terminating 0x0D byte; three
    // fields give 129.
    const std::size_t HeaderSize = 32 + 32 * static_cast<std::size_t>(Count) + 1;
    std::string Out(32, '\0');
    Out[0] = 0x03;
    Out[1] = 126; // 2026
    Out[2] = 1;
    Out[3] = 1;
    // Writes V as two little-endian bytes.
    const auto Put16 = [&Out](std::size_t At, std::size_t V) {
        Out[At] = static_cast<char>(V & 0xFF);
        Out[At + 1] = static_cast<char>((V >> 8) & 0xFF);
    };
    const std::size_t Records = Rows.Count();
    // The record count takes four little-endian bytes at offsets 4..7.
    for (int i = 0; i < 4; ++i)
        Out[static_cast<std::size_t>(4 + i)] = static_cast<char>((Records >> (8 * i)) & 0xFF);
    Put16(8, HeaderSize);
    Put16(10, RecordSize);
    Out[29] = 0x03; // language driver: Windows ANSI (code page 1252), the encoding of the texts
    for (int c = 0; c < Count; ++c) {
        std::string Descriptor(32, '\0');
        // Names are at most 10 characters, so the zero bytes left after them end each name within
        // the descriptor.
        std::copy(Names[static_cast<std::size_t>(c)].begin(), Names[static_cast<std::size_t>(c)].end(),
                  Descriptor.begin());
        // Integer columns are numeric (N), and everything else is character (C).
        Descriptor[11] = Rows.IsNumber(c) ? 'N' : 'C';
        // Widths are at most 254, so the length fits in the single byte at offset 16.
        Descriptor[16] = static_cast<char>(Widths[static_cast<std::size_t>(c)]);
        Out += Descriptor;
    }
    Out += '\x0D';
    for (const auto& Line : Texts) {
        Out += ' ';
        for (int c = 0; c < Count; ++c) {
            const std::size_t Width = Widths[static_cast<std::size_t>(c)];
            // Values longer than their column are cut to its width.
            std::string Text = Line[static_cast<std::size_t>(c)].substr(0, Width);
            const std::string Blanks(Width - Text.size(), ' ');
            // Numbers are padded on the left and texts on the right, so every record is exactly
            // RecordSize bytes.
            Out += Rows.IsNumber(c) ? Blanks + Text : Text + Blanks;
        }
    }
    // Marks the end of the file after the last record.
    Out += '\x1A';
    return Out;
}

// ---- files ----

void SaveBytes(const std::string& FileName, const std::string& Bytes) {
    // Every format except Xlsx is written to disk through this call.
    FilesAndFolderUtils::SaveFileAtomic(FileName, Bytes);
}

// A4 landscape with 10 mm margins at 288 dots per inch; all sizes below are in those dots.
void WritePdf(TRowReader& Rows, const std::string& FileName) {
    // Drawn in memory and saved like every other format, so that a failed write names its cause.
    QByteArray Pdf;
    QBuffer File(&Pdf);
    File.open(QIODevice::WriteOnly);
    {
        QPdfWriter Writer(&File);
        Writer.setCreator("Valdrix2");
        Writer.setTitle(QFileInfo(QFile::decodeName(FileName.c_str())).completeBaseName());
        Writer.setResolution(288);
        Writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        QPainter Painter(&Writer);
        // An inactive painter means the writer could not start a document, so nothing would be
        // drawn.
        if (!Painter.isActive())
            throw EInOutError("Cannot write file " + FileName);
        QFont Body("DejaVu Sans");
        Body.setPointSizeF(8);
        Body.setStyleStrategy(QFont::PreferNoShaping); // letters, not ligatures, in the searchable text
        QFont Bold = Body;
        Bold.setBold(true);
        Painter.setFont(Body);
        const QFontMetricsF Metrics(Body, &Writer);
        const QFontMetricsF BoldMetrics(Bold, &Writer);
        const QRectF Page(0, 0, Writer.width(), Writer.height());
        // Cells are inset by 0.6 of an average character width.
        const double Padding = Metrics.averageCharWidth() * 0.6;

        // Read every row once; widths from the captions and the values, at most 40% of the page.
        std::vector<std::vector<QString>> Texts;
        for (std::size_t r = 0; r < Rows.Count(); ++r) {
            const auto& Values = Rows.Read(r);
            std::vector<QString> Line;
            for (int c = 0; c < Rows.Columns(); ++c)
                Line.push_back(
                    QString::fromUtf8(Win1252ToUtf8(TRowReader::Text(Values[static_cast<std::size_t>(c)]))));
            Texts.push_back(std::move(Line));
        }
        std::vector<QString> Captions;
        std::vector<double> Widths;
        for (int c = 0; c < Rows.Columns(); ++c) {
            Captions.push_back(QString::fromUtf8(Win1252ToUtf8(Rows.Column(c).Caption)));
            double Width = BoldMetrics.horizontalAdvance(Captions.back());
            for (const auto& Line : Texts)
                Width = std::max(Width, Metrics.horizontalAdvance(Line[static_cast<std::size_t>(c)]));
            // A column is as wide as its bold caption or widest value plus padding, but never
            // wider than 40% of the page. Longer texts wrap.
            Widths.push_back(
                std::min(std::ceil(Width) + 2 * Padding + 1, Page.width() * 0.4)); // room for rounding
        }
        // Columns that fit on a page side by side, then the next ones on further pages.
        std::vector<std::pair<int, int>> Groups;
        // Each group takes at least one column even if it is too wide. Widths of 40%, 40% and 40%
        // of the page give the groups 0..1 and 2..2.
        for (int c = 0; c < Rows.Columns();) {
            int End = c;
            double Used = 0;
            while (End < Rows.Columns() &&
                   (End == c || Used + Widths[static_cast<std::size_t>(End)] <= Page.width()))
                Used += Widths[static_cast<std::size_t>(End++)];
            Groups.emplace_back(c, End);
            c = End;
        }
        // Lines break between words; only a word wider than its cell is broken at the cell's edge.
        QTextOption Wrap(Qt::AlignLeft | Qt::AlignTop);
        Wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Lays Text out at Width with the same wrapping as the drawing and adds up the heights of
        // the resulting lines.
        auto TextHeight = [&](const QString& Text, const QFont& Font, double Width) {
            QTextLayout Layout(Text, Font, &Writer);
            Layout.setTextOption(Wrap);
            Layout.beginLayout();
            double H = 0;
            for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
                Line.setLineWidth(Width);
                H += Line.height();
            }
            Layout.endLayout();
            return H;
        };
        // A row is as tall as its tallest wrapped cell, at least one line of Font, plus the
        // padding.
        auto Height = [&](const std::vector<QString>& Cells, int From, int To, const QFont& Font,
                          const QFontMetricsF& M) {
            double H = M.height();
            for (int c = From; c < To; ++c)
                H = std::max(H, TextHeight(Cells[static_cast<std::size_t>(c)], Font,
                                           Widths[static_cast<std::size_t>(c)] - 2 * Padding));
            return H + Padding;
        };
        auto DrawRow = [&](const std::vector<QString>& Cells, int From, int To, double Y, double H) {
            double X = 0;
            for (int c = From; c < To; ++c) {
                const double W = Widths[static_cast<std::size_t>(c)];
                Painter.drawRect(QRectF(X, Y, W, H));
                // The text is inset by the padding at the sides and by half the padding at the
                // top.
                Painter.drawText(QRectF(X + Padding, Y + Padding / 2, W - 2 * Padding, H),
                                 Cells[static_cast<std::size_t>(c)], Wrap);
                X += W;
            }
        };
        bool First = true;
        // Each group of columns is printed for all rows before the next group starts on a new
        // page.
        for (const auto& Group : Groups) {
            const int From = Group.first;
            const int To = Group.second;
            auto Header = [&]() {
                Painter.setFont(Bold);
                const double H = Height(Captions, From, To, Bold, BoldMetrics);
                DrawRow(Captions, From, To, 0, H);
                Painter.setFont(Body);
                return H;
            };
            if (!First)
                Writer.newPage();
            First = false;
            double Y = Header();
            for (const auto& Line : Texts) {
                // A row's box is at most half a page tall. When the row would pass the bottom, it
                // moves to a new page below a repeated header.
                const double H = std::min(Height(Line, From, To, Body, Metrics), Page.height() / 2);
                if (Y + H > Page.height()) {
                    Writer.newPage();
                    Y = Header();
                }
                DrawRow(Line, From, To, Y, H);
                Y += H;
            }
        }
        // The enclosing block destroys the writer before the buffer is closed and copied, so Pdf
        // holds the finished document when it is saved.
        Painter.end();
    }
    File.close();
    SaveBytes(FileName, std::string(Pdf.constData(), static_cast<std::size_t>(Pdf.size())));
}

//! The reason libxlsxwriter failed: the system's message when a file operation failed (Error then tells only
//! "ZIP_ERRNO" or the like, and the library's own lines go to standard error, which the user never sees).
std::string XlsxFailure(lxw_error Error, int SystemError) {
    // For the file and zip errors below, the system's message is used when errno was set. For
    // every other case, and when errno is zero, the library's own text is used.
    switch (Error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (SystemError != 0)
            return std::strerror(SystemError);
        break;
    default:
        break;
    }
    return lxw_strerror(Error);
}

// Writes one workbook, splitting the rows over sheets of at most Options.SheetRows rows each.
void WriteXlsx(TRowReader& Rows, const std::string& FileName, const TExportOptions& Options) {
    // The library writes the workbook by name into the replacement file, which then takes the target's place
    // with the mode every other format gets.
    TFileReplacement Replacement(FileName);
    // The library opens the file by its name itself, so the handle of the replacement file is
    // closed first.
    Replacement.CloseHandle();
    lxw_workbook_options WorkbookOptions{};
    // In constant-memory mode the library writes rows to temporary files as they come, which
    // requires rows in increasing order; each sheet is filled top to bottom.
    WorkbookOptions.constant_memory = LXW_TRUE;
    const std::string TempFolder = Options.TempFolder;
    // An empty TempFolder leaves the choice of folder to the library.
    WorkbookOptions.tmpdir = TempFolder.empty() ? nullptr : const_cast<char*>(TempFolder.c_str());
    // From here on a write that fails anywhere in the library leaves its reason in errno.
    errno = 0;
    lxw_workbook* Workbook = workbook_new_opt(Replacement.TempName().c_str(), &WorkbookOptions);
    if (!Workbook)
        throw EInOutError("Cannot write file " + FileName + ": " +
                          (errno != 0 ? std::strerror(errno) : "the workbook cannot be made"));
    // Freed with its temporary files when a row cannot be read; workbook_close frees it otherwise.
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> Unclosed(Workbook, lxw_workbook_free);
    const std::size_t Total = Rows.Count();
    // A SheetRows value of 0 is treated as 1.
    const std::size_t PerSheet = std::max<std::size_t>(1, Options.SheetRows);
    std::size_t Row = 0;
    // Runs at least once, so an export with no rows still gets one sheet with the captions.
    do {
        lxw_worksheet* Sheet = nullptr;
        const std::size_t Last = std::min(Total, Row + PerSheet);
        // Split sheets are named by their row range: 2500 rows at 1000 per sheet give "1 to 1000",
        // "1001 to 2000" and "2001 to 2500". A single sheet keeps the library's default name.
        if (Total > PerSheet) {
            const std::string Title = std::to_string(Row + 1) + " to " + std::to_string(Last);
            Sheet = workbook_add_worksheet(Workbook, Title.c_str());
        } else {
            Sheet = workbook_add_worksheet(Workbook, nullptr);
        }
        for (int c = 0; c < Rows.Columns(); ++c)
            worksheet_write_string(Sheet, 0, static_cast<lxw_col_t>(c),
                                   Win1252ToUtf8(Rows.Column(c).Caption).c_str(), nullptr);
        // Row carries on across sheets, while SheetRow restarts at 1 below each sheet's captions.
        for (lxw_row_t SheetRow = 1; Row < Last; ++Row, ++SheetRow) {
            const auto& Values = Rows.Read(Row);
            for (int c = 0; c < Rows.Columns(); ++c) {
                const Variant& V = Values[static_cast<std::size_t>(c)];
                if (IsMissing(V))
                    continue;
                // Integer columns with numeric values become number cells; everything else becomes
                // UTF-8 text.
                if (Rows.IsNumber(c) && V.IsNumeric())
                    worksheet_write_number(Sheet, SheetRow, static_cast<lxw_col_t>(c), V.AsDouble(), nullptr);
                else
                    worksheet_write_string(Sheet, SheetRow, static_cast<lxw_col_t>(c),
                                           Win1252ToUtf8(TRowReader::Text(V)).c_str(), nullptr);
            }
        }
    } while (Row < Total);
    // workbook_close takes over the workbook, so the guard gives it up first. errno is read at
    // once, before any other call can change it.
    const lxw_error Error = workbook_close(Unclosed.release());
    const int SystemError = errno;
    if (Error != LXW_NO_ERROR)
        throw EInOutError("Cannot write file " + FileName + ": " + XlsxFailure(Error, SystemError));
    // The library does not check every write of its temporary files: a disk that filled up shows only here.
    if (SystemError == ENOSPC || SystemError == EFBIG || SystemError == EDQUOT)
        throw EInOutError("Cannot write file " + FileName + ": " + std::strerror(SystemError));
    // The target is replaced only after every check above has passed.
    Replacement.Commit();
}

} // namespace

const std::array<TExportFormatEntry, 13>& ExportFormatList() {
    return cFormats;
}

// GridText has no entry in the list and uses ".txt", as does any format not found there.
std::string ExportExtension(TExportFormat Format) {
    if (Format == TExportFormat::GridText)
        return ".txt";
    for (const TExportFormatEntry& Entry : cFormats)
        if (Entry.Format == Format)
            return std::string(Entry.Pattern).substr(1);
    return ".txt";
}

// Doc shares the RTF writer, so a .doc export holds RTF text. The table name is used only by SQL,
// and Xlsx and Pdf throw here.
std::string ExportToBytes(TExportFormat Format, TRowSource& Source, const TExportOptions& Options) {
    TRowReader Rows(Source, Options);
    switch (Format) {
    case TExportFormat::Doc:
    case TExportFormat::Rtf:
        return WriteRtf(Rows);
    case TExportFormat::Html:
        return WriteHtml(Rows);
    case TExportFormat::Xml:
        return WriteXml(Rows);
    case TExportFormat::Dbf:
        return WriteDbf(Rows);
    case TExportFormat::Txt:
        return WriteFixedText(Rows);
    case TExportFormat::Csv:
        return WriteCsv(Rows);
    case TExportFormat::Dif:
        return WriteDif(Rows);
    case TExportFormat::Sylk:
        return WriteSylk(Rows);
    case TExportFormat::Tex:
        return WriteTex(Rows);
    case TExportFormat::Sql:
        return WriteSql(Rows, Options.TableName);
    case TExportFormat::GridText:
        return WriteGridText(Rows);
    case TExportFormat::Xlsx:
    case TExportFormat::Pdf:
        break;
    }
    throw Exception("This format is written to files only.");
}

// Xlsx and Pdf write their files themselves; every other format is built in memory and then saved.
void WriteExport(TExportFormat Format, TRowSource& Source, const std::string& FileName,
                 const TExportOptions& Options) {
    if (Format == TExportFormat::Xlsx) {
        TRowReader Rows(Source, Options);
        WriteXlsx(Rows, FileName, Options);
    } else if (Format == TExportFormat::Pdf) {
        TRowReader Rows(Source, Options);
        WritePdf(Rows, FileName);
    } else {
        SaveBytes(FileName, ExportToBytes(Format, Source, Options));
    }
}

// --- TSubsetRowSource -------------------------------------------------------------------------------------

TSubsetRowSource::TSubsetRowSource(TRowSource& Source, std::vector<int> Columns,
                                   std::vector<std::size_t> Rows, bool AllRows)
    : FSource(Source), FMap(std::move(Columns)), FRows(std::move(Rows)), FAllRows(AllRows) {
    // Copies the description of each picked source column, in the order given by Columns.
    for (const int Column : FMap)
        FColumns.push_back(FSource.Column(Column));
}

std::size_t TSubsetRowSource::RowCount() {
    // With AllRows set, the Rows list is ignored and every source row counts.
    return FAllRows ? FSource.RowCount() : FRows.size();
}

Variant TSubsetRowSource::Value(std::size_t Row, int Column) {
    // Maps both indexes to the source. at() throws std::out_of_range for an index past the lists.
    return FSource.Value(FAllRows ? Row : FRows.at(Row), FMap.at(static_cast<std::size_t>(Column)));
}
