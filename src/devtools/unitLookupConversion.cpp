/*
 * Reads a Paradox table (through the Paradox library, with its own memo reader) or the first
 * worksheet of a spreadsheet (through FreeXL) into a TConversionTable that holds field names and
 * rows as texts. LookupTableText turns such a table into the XML lookup-table format: it checks
 * the names with CheckLookupFieldNames, sizes the string fields with MeasureFieldWidths, fills a
 * TMemTable and saves it. The Paradox library reports errors through a callback into a
 * TParadoxErrors that lives only for one read, and every failure is raised as
 * ELookupConversionError naming the file.
 */
#include "devtools/unitLookupConversion.h"

#include "foundation/unitECXMLParser.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitTextCodec.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRepositoryFiles.h"

#include <freexl.h>
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {
// Each byte is passed to tolower as unsigned char, so bytes of 0x80 and above are not handed over
// as negative values; CheckLookupFieldNames uses this to compare names ignoring case.
std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Text;
}

// The shortest decimal text that reads back as Value, with "." and without grouping.
std::string DoubleText(double Value) {
    // to_chars with no format gives the shortest round-trip text, so 0.1 becomes "0.1" and 2.0
    // becomes "2"; 64 bytes hold any double.
    char Buffer[64];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    return std::string(Buffer, Result.ptr);
}

// The value is padded to at least two digits: 5 gives "05", while 123 stays "123".
std::string TwoDigits(long Value) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%02ld", Value);
    return Buffer;
}

// --- Paradox tables ---

// The library's errors become the first message of the table being read; the library goes on or gives up on
// its own, and the reader raises afterwards.
struct TParadoxErrors {
    // Only the first message is kept; ParadoxError ignores every later one.
    std::string First;
};

// Data is the &Errors that ReadParadoxTable passed to PX_new3; a null message is recorded as
// "unknown error" so that the slot still counts as filled.
void ParadoxError(pxdoc_t*, int, const char* Message, void* Data) {
    if (auto* Errors = static_cast<TParadoxErrors*>(Data); Errors && Errors->First.empty())
        Errors->First = Message ? Message : "unknown error";
}

// Frees what the library allocated for a value.
struct TParadoxText {
    // Doc is kept so that the text is released through the document's own free function; Text
    // stays null when the getter allocated nothing.
    pxdoc_t* Doc;
    char* Text = nullptr;
    ~TParadoxText() {
        if (Text)
            Doc->free(Doc, Text);
    }
};

std::string DateText(long Days) {
    int Year = 0, Month = 0, Day = 0;
    // The stored day count is shifted by a fixed offset before the library turns it into a year,
    // month and day.
    PX_SdnToGregorian(Days + 1721425, &Year, &Month, &Day);
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%04d-%02d-%02d", Year, Month, Day);
    return Buffer;
}

// Milliseconds are cut to whole seconds: 3723500 gives 3723 s, which is "01:02:03".
std::string TimeText(long Milliseconds) {
    const long Seconds = Milliseconds / 1000;
    return TwoDigits(Seconds / 3600) + ":" + TwoDigits(Seconds / 60 % 60) + ":" + TwoDigits(Seconds % 60);
}

// Bytes are combined least significant first: 10 00 00 00 gives 16. The top byte is widened to 32
// bits before its shift into bit 31.
std::uint32_t LittleEndian32(const char* Bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// The memo of a memo field: its leading bytes are kept in the record, the whole text in the memo file when it
// is longer. The field ends with the text's place in the memo file (block offset and index), its length and
// a modification number. The library's own memo file reader is not used: it overruns its stack on 64-bit
// systems.
std::string MemoValue(const char* Data, int Length, std::ifstream* Memo, const fs::path& MemoFile) {
    // Leader is the number of record bytes before the field's trailing ten; a field shorter than
    // ten bytes yields an empty memo.
    const int Leader = Length - 10;
    if (Leader < 0)
        return "";
    // The last two bytes of the field (the modification number) are not read here.
    const std::uint32_t Place = LittleEndian32(Data + Leader);
    const std::uint32_t Size = LittleEndian32(Data + Leader + 4);
    if (Size == 0)
        return "";
    // A text that fits in the leader is taken from the record itself: with Length 30 the leader is
    // 20 bytes, so a Size of 15 returns the first 15 bytes.
    if (Size <= static_cast<std::uint32_t>(Leader))
        return std::string(Data, Size);
    const auto Fail = [&](const std::string& Why) {
        return ELookupConversionError("The memo file " + QuotedFileName(MemoFile) +
                                      " cannot be read: " + Why);
    };
    // Memo is null only when ReadParadoxTable found no ".MB" file, so this fires only for a memo
    // that is longer than its leader.
    if (!Memo)
        throw ELookupConversionError("A memo is kept in a memo file (\".MB\") that is not beside the table.");
    // The low byte of Place is the index and the rest is the block offset: Place 0x1203 gives
    // block 0x1200 and index 3.
    const std::uint32_t Block = Place & ~0xFFu;
    const unsigned Index = Place & 0xFFu;
    const auto ReadAt = [&](std::uint64_t Offset, char* Into, std::size_t Count) {
        // clear() drops the fail state that an earlier short read may have set; otherwise seekg
        // and read would do nothing.
        Memo->clear();
        Memo->seekg(static_cast<std::streamoff>(Offset));
        if (!Memo->read(Into, static_cast<std::streamsize>(Count)))
            throw Fail("it ends before the memo at " + std::to_string(Offset) + ".");
    };
    char Type = 0;
    ReadAt(Block, &Type, 1);
    std::uint64_t Start = 0;
    // Index 0xFF in a type-2 block puts the text at a fixed 9 bytes into the block. An index below
    // 64 in a type-3 block selects a 5-byte entry at Block + 12 + Index * 5, and the entry's first
    // byte times 16 is the text's offset: index 2 reads Block + 22, and an entry byte of 4 starts
    // the text at Block + 64.
    if (Index == 0xFF && Type == 2)
        Start = Block + 9;
    else if (Index < 64 && Type == 3) {
        char Entry[5];
        ReadAt(Block + 12 + Index * 5u, Entry, sizeof Entry);
        Start = Block + static_cast<std::uint64_t>(static_cast<unsigned char>(Entry[0])) * 16;
    } else
        throw Fail("the block at " + std::to_string(Block) + " holds no memo.");
    // The length comes from the record, not from the memo file.
    std::string Text(Size, '\0');
    ReadAt(Start, Text.data(), Size);
    return Text;
}

// Data points at this field's bytes in the record. Each getter returns a value above zero when the
// field holds a value; otherwise the field counts as null and becomes an empty text.
std::string ParadoxValue(pxdoc_t* Doc, const pxfield_t& Field, char* Data) {
    const int Length = Field.px_flen;
    switch (Field.px_ftype) {
    case pxfAlpha: {
        TParadoxText Value{Doc};
        // TParadoxText frees the string the library allocated after it has been copied, on every
        // return path.
        return PX_get_data_alpha(Doc, Data, Length, &Value.Text) > 0 && Value.Text ? std::string(Value.Text)
                                                                                   : "";
    }
    case pxfDate: {
        long Days = 0;
        return PX_get_data_long(Doc, Data, Length, &Days) > 0 ? DateText(Days) : "";
    }
    case pxfShort: {
        short Value = 0;
        return PX_get_data_short(Doc, Data, Length, &Value) > 0 ? std::to_string(Value) : "";
    }
    case pxfLong:
    case pxfAutoInc: {
        long Value = 0;
        return PX_get_data_long(Doc, Data, Length, &Value) > 0 ? std::to_string(Value) : "";
    }
    case pxfCurrency:
    case pxfNumber: {
        double Value = 0;
        return PX_get_data_double(Doc, Data, Length, &Value) > 0 ? DoubleText(Value) : "";
    }
    case pxfLogical: {
        char Value = 0;
        if (PX_get_data_byte(Doc, Data, Length, &Value) <= 0)
            return "";
        return Value ? "True" : "False";
    }
    case pxfTime: {
        long Value = 0;
        return PX_get_data_long(Doc, Data, Length, &Value) > 0 ? TimeText(Value) : "";
    }
    case pxfTimestamp: {
        double Value = 0;
        if (PX_get_data_double(Doc, Data, Length, &Value) <= 0)
            return "";
        // The value is floored to whole seconds, then split into days and seconds of the day:
        // 90061000 ms gives 90061 s, Days 1 and InDay 3661, so the time is "01:01:01". Flooring
        // keeps negative values on the earlier day.
        const double Seconds = std::floor(Value / 1000.0);
        const long Days = static_cast<long>(std::floor(Seconds / 86400.0));
        const long InDay = static_cast<long>(Seconds - static_cast<double>(Days) * 86400.0);
        return DateText(Days) + " " + TimeText(InDay * 1000);
    }
    case pxfBCD: {
        TParadoxText Value{Doc};
        // BCD values are decoded with the field's decimal count (px_fdc) and not with its length.
        return PX_get_data_bcd(Doc, reinterpret_cast<unsigned char*>(Data), Field.px_fdc, &Value.Text) > 0 &&
                       Value.Text
                   ? std::string(Value.Text)
                   : "";
    }
    default: // binary, OLE, graphic and bytes fields
        return "";
    }
}
} // namespace

// The field names are read first, then the memo file if any field needs it, then each record in
// order. Each field's bytes are decoded in turn, with memo fields going to MemoValue and the rest
// to ParadoxValue.
TConversionTable ReadParadoxTable(const fs::path& File) {
    // A function-local static runs PX_boot exactly once per process, even when this function is
    // called from several threads.
    static const bool Booted = (PX_boot(), true);
    (void)Booted;
    TParadoxErrors Errors;
    // Errors is declared before Owner, so it outlives the document that holds a pointer to it.
    pxdoc_t* Doc = PX_new3(ParadoxError, nullptr, nullptr, nullptr, &Errors);
    if (!Doc)
        throw ELookupConversionError("The Paradox table " + QuotedFileName(File) +
                                     " cannot be read: out of memory.");
    // Owner closes and deletes the document on every exit, including each throw below.
    const std::unique_ptr<pxdoc_t, void (*)(pxdoc_t*)> Owner(Doc, [](pxdoc_t* D) {
        PX_close(D);
        PX_delete(D);
    });
    // When the library reported a message, that message replaces the reason given here.
    const auto Fail = [&](const std::string& Why) {
        return ELookupConversionError("The Paradox table " + QuotedFileName(File) +
                                      " cannot be read: " + (Errors.First.empty() ? Why : Errors.First));
    };
    if (PX_open_file(Doc, File.c_str()) < 0)
        throw Fail("it cannot be opened.");
    const int FieldCount = PX_get_num_fields(Doc);
    pxfield_t* Fields = PX_get_fields(Doc);
    if (FieldCount <= 0 || !Fields)
        throw Fail("it has no fields.");
    TConversionTable Table;
    bool HasMemo = false;
    for (int f = 0; f < FieldCount; ++f) {
        // A field without a name gets an empty name, which CheckLookupFieldNames later rejects.
        Table.Fields.emplace_back(Fields[f].px_fname ? Fields[f].px_fname : "");
        HasMemo = HasMemo || Fields[f].px_ftype == pxfMemoBLOb || Fields[f].px_ftype == pxfFmtMemoBLOb;
    }
    fs::path MemoFile;
    std::unique_ptr<std::ifstream> Memo;
    // The memo file is looked for only when a memo field exists. If it is absent, reading goes on,
    // and MemoValue raises only when some memo actually needs the file.
    if (HasMemo)
        if (const auto Found =
                RepositoryFiles::FindFileNoCase(File.parent_path(), File.stem().string() + ".MB")) {
            MemoFile = *Found;
            Memo = std::make_unique<std::ifstream>(MemoFile, std::ios::binary);
            if (!*Memo)
                throw Fail("its memo file " + QuotedFileName(MemoFile) + " cannot be opened.");
        }
    // The buffer has at least one byte, even when the record size is reported as zero or less.
    std::vector<char> Record(static_cast<std::size_t>(std::max(PX_get_recordsize(Doc), 1)));
    const int RecordCount = PX_get_num_records(Doc);
    for (int r = 0; r < RecordCount; ++r) {
        if (!PX_get_record(Doc, r, Record.data()))
            throw Fail("record " + std::to_string(r + 1) + " cannot be read.");
        std::vector<std::string> Values;
        char* Data = Record.data();
        for (int f = 0; f < FieldCount; ++f) {
            const char Type = Fields[f].px_ftype;
            if (Type == pxfMemoBLOb || Type == pxfFmtMemoBLOb)
                Values.push_back(MemoValue(Data, Fields[f].px_flen, Memo.get(), MemoFile));
            else
                Values.push_back(ParadoxValue(Doc, Fields[f], Data));
            // Fields lie one after another in the record, so advancing by each field's length
            // reaches the next one.
            Data += Fields[f].px_flen;
        }
        Table.Rows.push_back(std::move(Values));
    }
    // An error that the library reported while reading fails the whole table, even when every
    // record came back; Fail("") then shows that first message.
    if (!Errors.First.empty())
        throw Fail("");
    return Table;
}

namespace {
// --- Spreadsheets ---

std::string CellName(unsigned Row, unsigned short Column) {
    // The column becomes a letter and the row is counted from 1: row 0, column 1 gives "B1". Only
    // columns 0 and 1 reach this.
    return std::string(1, static_cast<char>('A' + Column)) + std::to_string(Row + 1);
}

std::string CellText(const void* Book, unsigned Row, unsigned short Column, const fs::path& File) {
    FreeXL_CellValue Cell{};
    // A cell the library cannot read is taken as empty.
    if (freexl_get_cell_value(Book, Row, Column, &Cell) != FREEXL_OK)
        return "";
    switch (Cell.type) {
    case FREEXL_CELL_INT:
        return std::to_string(Cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return DoubleText(Cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        const std::string Utf8 = Cell.value.text_value ? Cell.value.text_value : "";
        // Converting back must give the same UTF-8; a difference means that some character has no
        // Windows-1252 byte.
        std::string Bytes = Utf8ToWin1252(Utf8);
        if (Win1252ToUtf8(Bytes) != Utf8)
            throw ELookupConversionError(
                "The spreadsheet " + QuotedFileName(File) + " cannot be converted: cell " +
                CellName(Row, Column) + " holds a character that the data's code page (Windows-1252) lacks.");
        return Bytes;
    }
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // Date and time cells arrive as text from the library and are passed on unchanged.
        return Cell.value.text_value ? Cell.value.text_value : "";
    default:
        return "";
    }
}
} // namespace

TConversionTable ReadSpreadsheet(const fs::path& File, int Columns) {
    const void* Book = nullptr;
    // Owner takes Book before the check, so an opened book is closed on every later throw.
    const int Opened = freexl_open(File.c_str(), &Book);
    const std::unique_ptr<const void, int (*)(const void*)> Owner(Book, freexl_close);
    if (Opened != FREEXL_OK || !Book)
        throw ELookupConversionError("The spreadsheet " + QuotedFileName(File) + " cannot be read (error " +
                                     std::to_string(Opened) + ").");
    if (freexl_select_active_worksheet(Book, 0) != FREEXL_OK)
        throw ELookupConversionError("The spreadsheet " + QuotedFileName(File) + " has no worksheet.");
    unsigned Rows = 0;
    unsigned short SheetColumns = 0;
    if (freexl_worksheet_dimensions(Book, &Rows, &SheetColumns) != FREEXL_OK)
        throw ELookupConversionError("The spreadsheet " + QuotedFileName(File) + " cannot be read.");
    // Columns is clamped to 1..2: 0 reads only column A, and 5 reads A and B.
    const unsigned short Used = static_cast<unsigned short>(std::clamp(Columns, 1, 2));
    TConversionTable Table;
    bool Heading = true;
    for (unsigned r = 0; r <= Rows; ++r) {
        std::vector<std::string> Cells;
        bool Empty = true;
        for (unsigned short c = 0; c < Used; ++c) {
            Cells.push_back(CellText(Book, r, c, File));
            Empty = Empty && Cells.back().empty();
        }
        if (Empty)
            continue;
        // The first non-empty row gives the names, up to its first empty cell: "Code" followed by
        // an empty cell gives one field, and a row whose column A is empty gives none.
        if (Heading) {
            for (const std::string& Name : Cells) {
                if (Name.empty())
                    break;
                Table.Fields.push_back(Name);
            }
            Heading = false;
            continue;
        }
        // Each row is cut or padded with empty texts to the number of fields.
        Cells.resize(Table.Fields.size());
        Table.Rows.push_back(std::move(Cells));
    }
    return Table;
}

std::vector<int> MeasureFieldWidths(const TConversionTable& Table) {
    // Widths start at 1, so a column whose values are all empty still gets a width. Only the
    // values count, not the names, and lengths are in bytes.
    std::vector<int> Widths(Table.Fields.size(), 1);
    for (const auto& Row : Table.Rows)
        for (std::size_t f = 0; f < Widths.size() && f < Row.size(); ++f)
            Widths[f] = std::max(Widths[f], static_cast<int>(Row[f].size()));
    return Widths;
}

void CheckLookupFieldNames(const TConversionTable& Table) {
    std::set<std::string> Seen;
    for (std::size_t f = 0; f < Table.Fields.size(); ++f) {
        const std::string& Name = Table.Fields[f];
        if (!IsValidXMLName(Name))
            throw ELookupConversionError("Column " + std::to_string(f + 1) + " is named \"" + Name +
                                         "\", which cannot be the name of a lookup table's field.");
        // Lowercasing makes "Code" and "CODE" collide, and the later column is the one reported.
        if (!Seen.insert(Lower(Name)).second)
            throw ELookupConversionError("Column " + std::to_string(f + 1) + " is named \"" + Name +
                                         "\" like an earlier column.");
    }
}

std::string LookupTableText(const TConversionTable& Table) {
    CheckLookupFieldNames(Table);
    const std::vector<int> Widths = MeasureFieldWidths(Table);
    TMemTable Lookup;
    for (std::size_t f = 0; f < Table.Fields.size(); ++f) {
        TFieldDef Def;
        Def.Name = Table.Fields[f];
        Def.DataType = ftString;
        // Each string field is exactly as wide as its longest value, so every value fits.
        Def.Size = Widths[f];
        Lookup.FieldDefs().Add(Def);
    }
    Lookup.Open();
    for (const auto& Row : Table.Rows) {
        std::vector<Variant> Values;
        for (std::size_t f = 0; f < Table.Fields.size(); ++f)
            Values.emplace_back(f < Row.size() ? Row[f] : std::string());
        Lookup.AppendRecord(Values);
    }
    TkbmXMLStreamFormat Format;
    return Format.SaveToString(Lookup);
}
