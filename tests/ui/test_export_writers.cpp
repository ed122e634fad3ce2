// Tests of the export writers on one small table holding the values that break careless writers: quotes,
// markup, separators, a formula, braces and backslashes, TeX specials, a Windows-1252 byte, a control
// character, an empty text and a null. Line formats are compared byte for byte with golden files; the
// spreadsheet, HTML, XML, dBase and PDF files are read back.
#include "ui/unitExportWriters.h"
#include "ui/unitGridUtility.h"
#include "ui/unitGridView.h"

#include "grid_test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <unzip.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace uitest;

namespace {

// The golden files sit in the source tree, so a run with VALDRIX_UPDATE_GOLDEN set rewrites the
// checked-in files themselves.
const QString cGoldenFolder = QString(VALDRIX_TEST_DIR) + "/fixtures/export/";

// Each call gives a new source, so Reads starts at 0. The Note column's caption "Note & more"
// differs from its name, which lets tests tell a caption (first spreadsheet row, XML caption
// attribute) from a field name (XML cell name). Row 4 holds the null Count and row 5 the control
// byte and the empty Note.
std::unique_ptr<TTableSource> Golden() {
    return std::make_unique<TTableSource>(
        std::vector<TRowSourceColumn>{Col("Name", ftString, 10, "Name"), Col("Count", ftInteger, 0, "Count"),
                                      Col("Note", ftString, 8, "Note & more")},
        std::vector<std::vector<Variant>>{
            {"O'Brien", 1, "a,b"},
            {"<b>&\"x\"</b>", 22, "a;b"},
            {"=1+1", -3, "{\\}"},
            {"50%_$#~^", Variant::Null(), std::string("Caf\xE9")},
            {std::string("x\x01y"), 0, ""},
        });
}

//! The UTF-8 texts a reader should find for the golden table's cells (row by row), control character
//! replaced.
const std::vector<std::vector<std::string>> cGoldenTexts = {
    {"O'Brien", "1", "a,b"},         {"<b>&\"x\"</b>", "22", "a;b"}, {"=1+1", "-3", "{\\}"},
    {"50%_$#~^", "", "Caf\xC3\xA9"}, {"x\xEF\xBF\xBDy", "0", ""},
};

// Reads the raw bytes. A file that cannot be opened records a failure and yields an empty string,
// so a missing golden file shows up as a mismatch.
std::string ReadFile(const QString& Name) {
    QFile File(Name);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Name.toStdString();
    return File.readAll().toStdString();
}

//! The cell texts of an HTML or XML export, row by row (captions and columns left out).
std::vector<std::vector<std::string>> ReadCells(const std::string& Bytes, const QString& CellName,
                                                const QString& RowName,
                                                std::vector<std::string>* Names = nullptr) {
    // Parses the bytes as XML, so an HTML export must also be well-formed XML to pass. Errors are
    // checked once, after the loop.
    QXmlStreamReader Reader(QByteArray::fromStdString(Bytes));
    std::vector<std::vector<std::string>> Rows;
    while (!Reader.atEnd()) {
        Reader.readNext();
        // Every row element opens a new inner vector, even one with no CellName children. The HTML
        // caption row therefore becomes an empty vector.
        if (Reader.isStartElement() && Reader.name() == RowName)
            Rows.emplace_back();
        else if (Reader.isStartElement() && Reader.name() == CellName && !Rows.empty()) {
            // Names collects the name attribute of every cell across all rows in document order,
            // so Names[1] is the second cell of the first row.
            if (Names)
                Names->push_back(Reader.attributes().value("name").toString().toStdString());
            // readElementText resolves entities, for example &amp; to &, so the result compares
            // with the plain values. The Rows.empty() check skips cells outside any row.
            Rows.back().push_back(Reader.readElementText().toStdString());
        }
    }
    // The rows read so far are still returned, so a parse failure also shows up as a content
    // mismatch.
    EXPECT_FALSE(Reader.hasError()) << Reader.errorString().toStdString();
    return Rows;
}

//! The files of a zip archive by name.
std::map<std::string, std::string> Unzip(const QString& FileName) {
    std::map<std::string, std::string> Files;
    // encodeName gives the path in the local 8-bit file-system encoding that the C API of minizip
    // expects.
    unzFile Zip = unzOpen(QFile::encodeName(FileName).constData());
    // EXPECT rather than ASSERT, because gtest's ASSERT can only return from a void function. The
    // early return gives an empty map, which the callers' checks then report.
    EXPECT_NE(Zip, nullptr);
    if (!Zip)
        return Files;
    // Walks minizip's entry cursor until unzGoToNextFile returns a status other than UNZ_OK after
    // the last entry.
    for (int Status = unzGoToFirstFile(Zip); Status == UNZ_OK; Status = unzGoToNextFile(Zip)) {
        char Name[512];
        unz_file_info Info;
        // Fills Info, whose uncompressed_size sizes the buffer below, and the entry's name.
        unzGetCurrentFileInfo(Zip, &Info, Name, sizeof Name, nullptr, 0, nullptr, 0);
        unzOpenCurrentFile(Zip);
        std::string Data(Info.uncompressed_size, '\0');
        // One call reads the whole entry into a buffer of its uncompressed size.
        unzReadCurrentFile(Zip, Data.data(), static_cast<unsigned>(Data.size()));
        unzCloseCurrentFile(Zip);
        // Keyed by the path inside the archive, such as "xl/worksheets/sheet1.xml".
        Files[Name] = Data;
    }
    unzClose(Zip);
    return Files;
}

//! One cell of a worksheet: its text, and whether it is a number, a string or a formula.
struct TSheetCell {
    std::string Text;
    char Kind = 's'; // 'n' number, 's' string, 'f' formula
};

// Maps each cell reference, such as "A4", to its text and kind. Ref is kept from the last c
// element so that its f, t and v children update the same entry. A cell with no value child still
// gets an entry with empty text.
std::map<std::string, TSheetCell> ReadSheet(const std::string& Xml) {
    std::map<std::string, TSheetCell> Cells;
    QXmlStreamReader Reader(QByteArray::fromStdString(Xml));
    std::string Ref;
    while (!Reader.atEnd()) {
        Reader.readNext();
        if (!Reader.isStartElement())
            continue;
        // A cell with no t attribute, or with t="n", is a number. Any other type counts as 's'.
        if (Reader.name() == u"c") {
            Ref = Reader.attributes().value("r").toString().toStdString();
            const auto Type = Reader.attributes().value("t");
            Cells[Ref].Kind = Type.isEmpty() || Type == u"n" ? 'n' : 's';
        } else if (Reader.name() == u"f") {
            // A formula child turns the cell into 'f' whatever its t attribute said.
            Cells[Ref].Kind = 'f';
        } else if (Reader.name() == u"t" || Reader.name() == u"v") {
            // Both inline-string text (t) and a raw value (v) fill Text. A cell holding a
            // shared-string index would show the index, not the text.
            Cells[Ref].Text = Reader.readElementText().toStdString();
        }
    }
    return Cells;
}

// The sheet elements' names in document order, which is the workbook's tab order.
std::vector<std::string> SheetNames(const std::string& WorkbookXml) {
    std::vector<std::string> Names;
    QXmlStreamReader Reader(QByteArray::fromStdString(WorkbookXml));
    while (!Reader.atEnd())
        if (Reader.readNext() == QXmlStreamReader::StartElement && Reader.name() == u"sheet")
            Names.push_back(Reader.attributes().value("name").toString().toStdString());
    return Names;
}

// Waits up to 30 seconds and returns only standard output, decoded as UTF-8. A missing or failing
// tool yields whatever output it produced, often none, which the callers' content checks then
// catch.
QString RunTool(const QString& Program, const QStringList& Arguments) {
    QProcess Process;
    Process.start(Program, Arguments);
    Process.waitForFinished(30000);
    return QString::fromUtf8(Process.readAllStandardOutput());
}

} // namespace

// Rtf and Doc share one golden file.
TEST(ExportWriters, LineFormatsMatchTheirGoldenFilesByteForByte) {
    const struct {
        TExportFormat Format;
        const char* Golden;
    } Cases[] = {
        {TExportFormat::Rtf, "golden.rtf"},
        {TExportFormat::Doc, "golden.rtf"}, // the same bytes for both
        {TExportFormat::Txt, "golden.txt"},
        {TExportFormat::Csv, "golden.csv"},
        {TExportFormat::Dif, "golden.dif"},
        {TExportFormat::Sylk, "golden.slk"},
        {TExportFormat::Tex, "golden.tex"},
        {TExportFormat::Sql, "golden.sql"},
        {TExportFormat::GridText, "golden.grid.txt"},
    };
    // When set, each golden file is written from the current output before the comparison, so the
    // run compares the output with itself and the rewritten files need reading by eye.
    const bool Update = qEnvironmentVariableIsSet("VALDRIX_UPDATE_GOLDEN");
    for (const auto& Case : Cases) {
        // Names the golden file in any failure message of this iteration.
        SCOPED_TRACE(Case.Golden);
        auto Source = Golden();
        TExportOptions Options;
        // Quotes in the table name exercise its escaping in the formats that print it; the golden
        // files fix the exact result.
        Options.TableName = "Errors \"X\"";
        const std::string Bytes = ExportToBytes(Case.Format, *Source, Options);
        const QString Name = cGoldenFolder + Case.Golden;
        if (Update) {
            QDir().mkpath(cGoldenFolder);
            QFile File(Name);
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write(Bytes.data(), static_cast<qint64>(Bytes.size()));
        }
        EXPECT_EQ(Bytes, ReadFile(Name));
    }
}

TEST(ExportWriters, HtmlAndXmlAreWellFormedUtf8WithEveryValue) {
    auto Source = Golden();
    const std::string Html = ExportToBytes(TExportFormat::Html, *Source);
    // rfind with position 0 can only match at the start, so this is a starts-with check on the
    // doctype and the UTF-8 meta element.
    EXPECT_EQ(Html.rfind("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>", 0), 0u);
    // No carriage return anywhere means every line ends with a bare new line.
    EXPECT_EQ(Html.find('\r'), std::string::npos);
    // The expected rows are cGoldenTexts, preceded by an empty row for the caption row.
    EXPECT_EQ(ReadCells(Html, "td", "tr"), [] {
        auto Rows = cGoldenTexts;
        Rows.insert(Rows.begin(), std::vector<std::string>{}); // the caption row has no cells
        return Rows;
    }());

    const std::string Xml = ExportToBytes(TExportFormat::Xml, *Source);
    std::vector<std::string> Names;
    // The null Count reads back as "" because its cell element has no text.
    EXPECT_EQ(ReadCells(Xml, "cell", "row", &Names), cGoldenTexts);
    // Cells are named by field name, not caption.
    EXPECT_EQ(Names[1], "Count");
    // The ampersand of the caption is escaped inside the attribute.
    EXPECT_NE(Xml.find("<column name=\"Note\" caption=\"Note &amp; more\"/>"), std::string::npos);
    // A null is an empty cell element marked null="true", which sets it apart from the empty text
    // in row 5.
    EXPECT_NE(Xml.find("<cell name=\"Count\" null=\"true\"/>"), std::string::npos);
}

TEST(ExportWriters, DbaseFileReadsBack) {
    auto Source = Golden();
    const std::string Bytes = ExportToBytes(TExportFormat::Dbf, *Source);
    ASSERT_GE(Bytes.size(), 32u);
    EXPECT_EQ(Bytes[0], '\x03');
    EXPECT_EQ(Bytes[29], '\x03'); // language driver: Windows-1252
    // Little-endian 16 bits: for example, bytes 0x81 0x00 give 129.
    const auto U16 = [&](std::size_t At) {
        return static_cast<unsigned char>(Bytes[At]) | static_cast<unsigned char>(Bytes[At + 1]) << 8;
    };
    // Byte 4 is the lowest byte of the record count, and 5 rows fit in it.
    EXPECT_EQ(static_cast<unsigned char>(Bytes[4]), 5u); // records
    // Bytes 8 and 9 hold the header size, bytes 10 and 11 the record size.
    const std::size_t HeaderSize = U16(8), RecordSize = U16(10);
    struct TField {
        std::string Name;
        char Type;
        std::size_t Width;
    };
    std::vector<TField> Fields;
    // Field descriptors are 32 bytes each, starting at offset 32, up to the 0x0D terminator. Each
    // holds its NUL-ended name at offset 0, its type at offset 11 and its width at offset 16.
    for (std::size_t At = 32; Bytes[At] != '\x0D'; At += 32)
        Fields.push_back(
            {std::string(Bytes.c_str() + At), Bytes[At + 11], static_cast<unsigned char>(Bytes[At + 16])});
    ASSERT_EQ(Fields.size(), 3u);
    EXPECT_EQ(Fields[0].Name, "NAME");
    EXPECT_EQ(Fields[1].Type, 'N');
    EXPECT_EQ(Fields[2].Type, 'C');
    // The 32-byte file header, three 32-byte descriptors and the terminator make 129 bytes.
    EXPECT_EQ(HeaderSize, 32 + 3 * 32 + 1u);
    // The longest Name, <b>&"x"</b>, is 11 bytes: 3 + 1 + 3 + 4.
    const std::size_t Width0 = Fields[0].Width;
    EXPECT_EQ(Width0, 11u); // widened to the longest value
    std::vector<std::string> Names;
    for (std::size_t r = 0; r < 5; ++r) {
        // Record r starts at HeaderSize + r * RecordSize, for example 129 for record 0. Its first
        // byte is the deletion flag, so Name fills bytes 1 to Width0.
        const std::string Record = Bytes.substr(HeaderSize + r * RecordSize, RecordSize);
        std::string Name = Record.substr(1, Width0);
        // Character fields are padded on the right with spaces; trimming them gives back the
        // stored text.
        Name.erase(Name.find_last_not_of(' ') + 1);
        Names.push_back(Name);
    }
    // The control byte of row 5 is stored unchanged here, unlike in the UTF-8 formats, where
    // cGoldenTexts expects it replaced.
    EXPECT_EQ(Names, (std::vector<std::string>{"O'Brien", "<b>&\"x\"</b>", "=1+1", "50%_$#~^", "x\x01y"}));
    // The file ends with the 0x1A end-of-file byte.
    EXPECT_EQ(Bytes.back(), '\x1A');
    EXPECT_NE(Bytes.find("Caf\xE9"), std::string::npos); // bytes as read
}

// Names are upper-cased, with spaces turned into underscores, and cut to ten characters. The
// second long name would also give "VERY_LONG_", so it is shortened to make room for "_1". A name
// starting with a digit gets an "F" in front.
TEST(ExportWriters, DbaseNamesAreValidAndUniqueWithinTenCharacters) {
    TTableSource Source({Col("Very Long Field Name"), Col("Very Long Field Name 2"), Col("1st"), Col("ok")},
                        {{"a", "b", "c", "d"}});
    const std::string Bytes = ExportToBytes(TExportFormat::Dbf, Source);
    std::vector<std::string> Names;
    for (std::size_t At = 32; Bytes[At] != '\x0D'; At += 32)
        Names.push_back(std::string(Bytes.c_str() + At));
    EXPECT_EQ(Names, (std::vector<std::string>{"VERY_LONG_", "VERY_LON_1", "F1ST", "OK"}));
}

TEST(ExportWriters, SpreadsheetKeepsTextsAsStringsIntegersAsNumbersAndSplitsSheets) {
    QTemporaryDir Folder;
    auto Source = Golden();
    const QString Name = Folder.filePath("golden.xlsx");
    TExportOptions Options;
    // The temporaries go to the test folder, where the last check can see that none is left.
    Options.TempFolder = Folder.path().toStdString();
    WriteExport(TExportFormat::Xlsx, *Source, QFile::encodeName(Name).toStdString(), Options);
    auto Files = Unzip(Name);
    ASSERT_TRUE(Files.count("xl/worksheets/sheet1.xml"));
    const auto Cells = ReadSheet(Files["xl/worksheets/sheet1.xml"]);
    // Row 1 holds the captions, so data row n is sheet row n + 1. For example, "=1+1" from the
    // third data row is A4 and 22 from the second is B3.
    EXPECT_EQ(Cells.at("A1").Text, "Name");
    EXPECT_EQ(Cells.at("C1").Text, "Note & more");
    EXPECT_EQ(Cells.at("A4").Text, "=1+1");
    // The leading "=" must not turn the text into a formula.
    EXPECT_EQ(Cells.at("A4").Kind, 's'); // a text, never a formula
    EXPECT_EQ(Cells.at("B3").Text, "22");
    EXPECT_EQ(Cells.at("B3").Kind, 'n');
    EXPECT_EQ(Cells.at("C5").Text, "Caf\xC3\xA9");
    // The null produces no cell element at all.
    EXPECT_EQ(Cells.count("B5"), 0u); // the null
    for (const auto& [Ref, Cell] : Cells)
        EXPECT_NE(Cell.Kind, 'f') << Ref;
    // Hidden files matching ".export-*" would be the writer's leftover temporaries.
    EXPECT_TRUE(QDir(Folder.path()).entryList({".export-*"}, QDir::Hidden | QDir::Files).isEmpty());

    // 131071 rows: two full sheets and one of a single row.
    std::vector<std::vector<Variant>> Many(131071, std::vector<Variant>{Variant(1)});
    TTableSource Big({Col("N", ftInteger, 0)}, std::move(Many));
    const QString BigName = Folder.filePath("big.xlsx");
    WriteExport(TExportFormat::Xlsx, Big, QFile::encodeName(BigName).toStdString(), Options);
    Files = Unzip(BigName);
    // Each sheet holds one caption row and at most 65535 data rows: 65535 + 65535 + 1 = 131071.
    // Sheets are named by their first and last data row.
    EXPECT_EQ(SheetNames(Files["xl/workbook.xml"]),
              (std::vector<std::string>{"1 to 65535", "65536 to 131070", "131071 to 131071"}));
    // Sheet 3 holds only A1 (the caption) and A2 (row 131071).
    EXPECT_EQ(ReadSheet(Files["xl/worksheets/sheet3.xml"]).size(), 2u); // caption and the one row
}

// 120 rows with a wide column force the table onto several pages.
TEST(ExportWriters, PdfHoldsEveryValueAndTheCaptionsOnEveryPage) {
    QTemporaryDir Folder;
    std::vector<std::vector<Variant>> Rows;
    for (int i = 1; i <= 120; ++i)
        Rows.push_back({Variant("row" + std::to_string(i)), Variant(i),
                        Variant(std::string(60, 'w') + " end" + std::to_string(i))});
    TTableSource Source({Col("Name"), Col("Count", ftInteger, 0), Col("Long", ftString, 80, "Long text")},
                        Rows);
    const QString Name = Folder.filePath("table.pdf");
    WriteExport(TExportFormat::Pdf, Source, QFile::encodeName(Name).toStdString());
    QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
    // QFile::copy does not overwrite, so the old copy for a person to look at is removed first.
    QFile::remove(QString(VALDRIX_TEST_OUTPUT_DIR) + "/export_table.pdf");
    QFile::copy(Name, QString(VALDRIX_TEST_OUTPUT_DIR) + "/export_table.pdf");
    // -layout keeps each table row on one text line; "-" sends the text to standard output.
    const QString Text = RunTool("pdftotext", {"-layout", Name, "-"});
    // pdftotext ends each page with a form feed, so the count of form feeds is the page count.
    const int Pages = Text.count('\f');
    EXPECT_GE(Pages, 2);
    // One "Long text" per page means the caption row repeats on every page.
    EXPECT_EQ(Text.count("Long text"), Pages);
    for (const char* Value : {"row1", "row120", "end120", "120"})
        EXPECT_TRUE(Text.contains(Value)) << Value;
    const QString Info = RunTool("pdfinfo", {Name});
    EXPECT_TRUE(Info.contains(QRegularExpression("Creator: +Valdrix2"))) << Info.toStdString();
    const QString Fonts = RunTool("pdffonts", {Name});
    EXPECT_TRUE(Fonts.contains("DejaVuSans")) << Fonts.toStdString();
}

TEST(ExportWriters, PdfTextIsSearchableWithoutLigatures) {
    QTemporaryDir Folder;
    // "affix", "office" and "staff" contain ff and ffi, and "AccommodationBenefit" contains fi,
    // the letter pairs a shaper may replace with a ligature.
    TTableSource Source({Col("AccommodationBenefit"), Col("Note")}, {{"affix", "office staff"}});
    const QString Name = Folder.filePath("letters.pdf");
    WriteExport(TExportFormat::Pdf, Source, QFile::encodeName(Name).toStdString());
    const QString Text = RunTool("pdftotext", {Name, "-"});
    for (const char* Word : {"AccommodationBenefit", "affix", "office staff"})
        EXPECT_TRUE(Text.contains(Word)) << Word;
    // U+FB00 to U+FB06 are the Unicode Latin ligatures. Any of them in the extracted text would
    // stop a search for the plain letters.
    for (char16_t Ligature = 0xFB00; Ligature <= 0xFB06; ++Ligature)
        EXPECT_FALSE(Text.contains(QChar(Ligature))) << "ligature U+" << std::hex << int(Ligature);
}

TEST(ExportWriters, PdfBreaksLinesBetweenWordsAndLongWordsAtTheCellsEdge) {
    QTemporaryDir Folder;
    std::string Words;
    // 40 × 16 characters make a 640-character text of short words.
    for (int i = 0; i < 40; ++i)
        Words += "Records 5 cents ";
    // 183 characters with no space, so it can only be broken inside the word.
    const std::string Identifier = "UtilsLibrary.StringToIntDefault(" + std::string(150, 'Q') + ")";
    TTableSource Source({Col("Words", ftString, 80), Col("Identifier", ftString, 80)},
                        {{Variant(Words), Variant(Identifier)}});
    const QString Name = Folder.filePath("words.pdf");
    WriteExport(TExportFormat::Pdf, Source, QFile::encodeName(Name).toStdString());
    QFile::remove(QString(VALDRIX_TEST_OUTPUT_DIR) + "/export_words.pdf");
    QFile::copy(Name, QString(VALDRIX_TEST_OUTPUT_DIR) + "/export_words.pdf");
    const QString Text = RunTool("pdftotext", {Name, "-"});
    // Every word whole: a line broken inside a word would leave fewer whole "Records" and "cents".
    EXPECT_EQ(Text.count(QRegularExpression("\\bRecords\\b")), 40) << Text.toStdString();
    EXPECT_EQ(Text.count(QRegularExpression("\\bcents\\b")), 40) << Text.toStdString();
    // The identifier is wider than its cell: it is cut into lines at the edge, every character kept.
    QString Joined = Text;
    // Removing all whitespace joins the pieces across line breaks, so a match shows that every
    // character survives in order.
    Joined.remove(QRegularExpression("\\s"));
    EXPECT_TRUE(Joined.contains(QString::fromStdString(Identifier))) << Text.toStdString();
    EXPECT_GT(Text.count('Q'), 0);
    // Not whole on any one line, so it really was cut.
    EXPECT_FALSE(Text.contains(QString::fromStdString(Identifier)));
}

TEST(ExportWriters, FailedWriteLeavesTheEarlierFile) {
    QTemporaryDir Folder;
    const QString Name = Folder.filePath("keep.csv");
    {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("earlier");
    }
    // A source that fails midway.
    class TFailing : public TTableSource {
    public:
        using TTableSource::TTableSource;
        // Row 0 reads normally and row 1 throws, so the failure happens after writing has begun.
        Variant Value(std::size_t Row, int Column) override {
            if (Row == 1)
                throw EInOutError("read failed");
            return TTableSource::Value(Row, Column);
        }
    } Source({Col("A")}, {{"x"}, {"y"}});
    EXPECT_THROW(WriteExport(TExportFormat::Csv, Source, QFile::encodeName(Name).toStdString()), EInOutError);
    // The earlier content is intact, so the failed export must not have replaced or truncated the
    // target.
    EXPECT_EQ(ReadFile(Name), "earlier");
    // A folder that does not exist is reported with the same exception type.
    EXPECT_THROW(WriteExport(TExportFormat::Csv, Source, "/nonexistent-folder/x.csv"), EInOutError);
}

namespace {

//! Files of this process may grow to Bytes only, as on a nearly full disk: a write beyond fails with EFBIG
//! after a short write, the way a full disk fails with ENOSPC.
class TFileSizeLimit {
public:
    // Only the soft limit is lowered, keeping the hard limit so that the saved limit can be set
    // back.
    explicit TFileSizeLimit(rlim_t Bytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit Limit = FSaved;
        Limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Limit);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // process. The old handler is kept for the destructor.
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
    }
    // The limit covers the whole process, including gtest's own output, so the object should live
    // only around the write.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSignal);
    }

private:
    rlimit FSaved{};
    void (*FSignal)(int) = SIG_DFL;
};

std::unique_ptr<TTableSource> ManyRows(int Count) {
    std::vector<std::vector<Variant>> Rows;
    for (int i = 0; i < Count; ++i)
        Rows.push_back({Variant("row " + std::to_string(i) + std::string(40, 'x')), Variant(i)});
    return std::make_unique<TTableSource>(
        std::vector<TRowSourceColumn>{Col("Name", ftString, 50), Col("N", ftInteger, 0)}, std::move(Rows));
}

} // namespace

TEST(ExportWriters, EveryFormatNamesTheSystemsReasonWhenTheDiskIsFull) {
    QTemporaryDir Folder;
    auto Source = ManyRows(3000);
    TExportOptions Options;
    Options.TempFolder = Folder.path().toStdString();
    // Every listed format goes through the same checks.
    for (const TExportFormatEntry& Entry : ExportFormatList()) {
        const std::string Name =
            QFile::encodeName(Folder.filePath("full")).toStdString() + ExportExtension(Entry.Format);
        std::string Message;
        {
            // Scoped so that the checks after the block run without the limit.
            TFileSizeLimit Limit(4096);
            try {
                WriteExport(Entry.Format, *Source, Name, Options);
            } catch (const EInOutError& Error) {
                // With no exception, Message stays empty and the check below fails.
                Message = Error.what();
            }
        }
        // The message must contain the system's text for EFBIG.
        EXPECT_NE(Message.find(std::strerror(EFBIG)), std::string::npos) << Entry.Caption << ": " << Message;
        // No partial file may be left at the target name.
        EXPECT_FALSE(QFile::exists(QFile::decodeName(Name.c_str()))) << Entry.Caption;
    }
    // Nor any hidden temporary in the folder.
    EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ExportWriters, EveryFormatIsReadableByOthersAsTheUmaskAllows) {
    QTemporaryDir Folder;
    auto Source = Golden();
    TExportOptions Options;
    Options.TempFolder = Folder.path().toStdString();
    // Under umask 022, an ordinary creation with mode 0666 gives 0644, the exact mode each export
    // must end with.
    const mode_t Saved = umask(022);
    for (const TExportFormatEntry& Entry : ExportFormatList()) {
        const std::string Name =
            QFile::encodeName(Folder.filePath("mode")).toStdString() + ExportExtension(Entry.Format);
        WriteExport(Entry.Format, *Source, Name, Options);
        struct stat Info {};
        ASSERT_EQ(stat(Name.c_str(), &Info), 0) << Entry.Caption;
        // Masking with 07777 drops the file-type bits.
        EXPECT_EQ(Info.st_mode & 07777, 0644u) << Entry.Caption;
    }
    umask(Saved);
}

TEST(GridExport, SelectionRuleFileTypesAndExtensions) {
    auto Source = Golden();
    TGridControl Grid;
    Grid.Bind(Source.get(), {0, 1, 2});
    Grid.TableView()->clearSelection();
    // With no row selected, all 5 rows are exported.
    EXPECT_EQ(GridUtility::ExportRows(Grid)->RowCount(), 5u); // none selected
    Grid.FocusLeaf(1, 0);
    // A single focused row still exports all rows.
    EXPECT_EQ(GridUtility::ExportRows(Grid)->RowCount(), 5u); // one selected
    // Adding shown row 3 to the focused row 1 makes two selected rows, and only those are
    // exported. Row 1 of the result is shown row 3.
    Grid.TableView()->selectionModel()->select(Grid.Proxy().index(3, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto Two = GridUtility::ExportRows(Grid);
    ASSERT_EQ(Two->RowCount(), 2u);
    EXPECT_EQ(Two->Text(1, 0), "50%_$#~^");
    Grid.SelectAll();
    EXPECT_EQ(GridUtility::ExportRows(Grid)->RowCount(), 5u);

    EXPECT_EQ(GridUtility::ExportFilters().size(), 5);
    struct {
        const char* Option;
        int Index;
    } const Options[] = {{"XLS", 1}, {"HTML", 2}, {"XML", 3}, {"TXT", 4}, {"", 1}, {"html", 1}};
    for (const auto& Case : Options)
        EXPECT_EQ(GridUtility::FilterIndexOfOption(Case.Option), Case.Index) << Case.Option;
    EXPECT_EQ(GridUtility::OptionOfFilterIndex(5), "");
    // The extension is replaced, or appended when there is none; the dot in the folder "a.d" is
    // not taken as one.
    EXPECT_EQ(GridUtility::WithExtension("/a/b.txt", TExportFormat::Html), "/a/b.html");
    EXPECT_EQ(GridUtility::WithExtension("/a/b", TExportFormat::Html), "/a/b.html");
    EXPECT_EQ(GridUtility::WithExtension("/a.d/b", TExportFormat::GridText), "/a.d/b.txt");

    QTemporaryDir Folder;
    // Index 5 writes "all" with .txt added.
    const QString Written = GridUtility::WriteGrid(Grid, 5, Folder.filePath("all"));
    EXPECT_TRUE(Written.endsWith("all.txt"));
    // The first 28 bytes are the quoted, comma-separated captions: 6 + 1 + 7 + 1 + 13.
    EXPECT_EQ(ReadFile(Written).substr(0, 28), "\"Name\",\"Count\",\"Note & more\"");
}
