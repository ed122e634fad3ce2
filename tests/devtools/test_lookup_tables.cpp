// The lookup table facilities: compiling and deleting ".DAT" tables, and converting Paradox tables and
// spreadsheets into lookup tables.
#include "devtools_test_support.h"

#include "devtools/unitLookupConversion.h"
#include "devtools/unitXMLtoDat.h"
#include "foundation/unitDatTable.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitXMLDataset.h"

#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <cstring>

namespace fs = std::filesystem;

namespace {
const fs::path cSpreadsheets = VALDRIX_TEST_SPREADSHEETS;

// A lookup table as XML with a single String field, Code, of size 10, and one row holding Code.
std::string LookupXML(const std::string& Code) {
    return "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<table>\n  <fields>\n"
           "    <Code type=\"String\" size=\"10\"></Code>\n  </fields>\n  <indexes>\n  </indexes>\n  <rows>\n"
           "    <row><Code>" +
           Code + "</Code></row>\n  </rows>\n</table>\n";
}

// The status texts sent through the progress channel while it lives.
struct TStatusTexts {
    // Replaces the global progress handler while the object lives and keeps only status texts. The
    // destructor puts back the saved handler, so nested objects must be destroyed in reverse order
    // of creation.
    TStatusTexts() {
        Saved = ProgressStatus.OnProgress;
        ProgressStatus.OnProgress = [this](TProgressKind Kind, const std::string& Text, float, bool) {
            if (Kind == pkStatus)
                Texts.push_back(Text);
        };
    }
    ~TStatusTexts() { ProgressStatus.OnProgress = Saved; }
    TProgressStatusEvent Saved;
    std::vector<std::string> Texts;
};

// The single Code value of a table file.
std::string CodeOf(const fs::path& File) {
    // The callers pass compiled ".DAT" files here.
    TXMLDataset Table;
    Table.Load(File.string());
    // Only the first row is read; every table in these tests holds one.
    Table.First();
    return Table.FieldByName("Code").AsString();
}

// A lookup table text read back: its field names, sizes and rows.
TConversionTable ReadBack(const std::string& Text, std::vector<int>& Sizes) {
    // Loads the text into a memory table through the XML stream format. It then copies the field
    // names, their declared sizes into Sizes, and every row as strings.
    TMemTable Table;
    TkbmXMLStreamFormat Format;
    Format.LoadFromString(Table, Text);
    TConversionTable Result;
    for (int f = 0; f < Table.FieldCount(); ++f) {
        Result.Fields.push_back(Table.Fields(f).FieldName());
        Sizes.push_back(Table.Fields(f).Size());
    }
    for (Table.First(); !Table.Eof(); Table.Next()) {
        std::vector<std::string> Row;
        for (int f = 0; f < Table.FieldCount(); ++f)
            Row.push_back(Table.Fields(f).AsString());
        Result.Rows.push_back(Row);
    }
    return Result;
}

// Writes a Paradox table with an alpha, a number, a short, a logical, a date and a memo field; the memo of
// the second record is longer than the part kept in the record, so it is read from the ".MB" file.
void WriteParadoxTable(const fs::path& File, const fs::path& Memo) {
    pxdoc_t* Doc = PX_new();
    // Count must equal the number of entries in Defs, since both loops and the allocations use it.
    const int Count = 6;
    auto* Fields = static_cast<pxfield_t*>(Doc->malloc(Doc, Count * sizeof(pxfield_t), "fields"));
    const struct {
        const char* Name;
        char Type;
        int Length;
    } Defs[Count] = {{"Code", pxfAlpha, 10},    {"Amount", pxfNumber, 8}, {"Items", pxfShort, 2},
                     {"Active", pxfLogical, 1}, {"Since", pxfDate, 4},    {"Notes", pxfMemoBLOb, 15}};
    for (int f = 0; f < Count; ++f) {
        Fields[f].px_fname = PX_strdup(Doc, Defs[f].Name);
        Fields[f].px_ftype = Defs[f].Type;
        Fields[f].px_flen = Defs[f].Length;
        Fields[f].px_fdc = 0;
    }
    // The table is created without an index. An ASSERT failure returns from this void function at
    // once.
    ASSERT_GE(PX_create_file(Doc, Fields, Count, File.c_str(), pxfFileTypNonIndexDB), 0);
    // Memo text that does not fit in the record goes to this blob file.
    ASSERT_GE(PX_set_blob_file(Doc, Memo.c_str()), 0);
    const auto Insert = [&](const char* Code, double Amount, long Items, bool Active, int Year,
                            const char* Notes) {
        // A fresh value array is built for each record, typed from Defs, and freed after the
        // insert.
        pxval_t** Values = static_cast<pxval_t**>(Doc->malloc(Doc, Count * sizeof(pxval_t*), "values"));
        for (int f = 0; f < Count; ++f) {
            MAKE_PXVAL(Doc, Values[f]);
            Values[f]->type = Defs[f].Type;
        }
        // The string values point at the caller's text; FREE_PXVAL below runs only after the
        // insert has used them.
        Values[0]->value.str.val = const_cast<char*>(Code);
        Values[0]->value.str.len = static_cast<int>(std::strlen(Code));
        Values[1]->value.dval = Amount;
        Values[2]->value.lval = Items;
        Values[3]->value.lval = Active ? 1 : 0;
        // Every date is 5 March of Year, which the reader must give back as "Year-03-05".
        Values[4]->value.lval = PX_GregorianToSdn(Year, 3, 5) - 1721425;
        Values[5]->value.str.val = const_cast<char*>(Notes);
        Values[5]->value.str.len = static_cast<int>(std::strlen(Notes));
        PX_insert_record(Doc, Values);
        for (int f = 0; f < Count; ++f)
            FREE_PXVAL(Doc, Values[f]);
        Doc->free(Doc, Values);
    };
    // The first memo fits within the Notes length of 15. The second is longer, so it must come
    // from the memo file.
    Insert("ABCDEFG", 2.5, 3, true, 2024, "short");
    Insert("B", -1234567.25, -2, false, 1999, "a memo longer than the part kept in the record");
    // The table is closed before the document is deleted.
    PX_close(Doc);
    PX_delete(Doc);
}
} // namespace

TEST(LookupCompile, WritesMissingAndOlderTablesOnlyAndNamesEach) {
    struct Case {
        const char* Name;
        int DatAge; // seconds the .DAT is newer than the XML; no .DAT when below -1000
        bool Written;
    };
    // The cases are: no .DAT, a .DAT 60 seconds older than the XML, one with the same time, and
    // one 60 seconds newer. Only the first two are rewritten, so equal times count as up to date.
    for (const Case& c : {Case{"missing", -10000, true}, Case{"older", -60, true},
                          Case{"same time", 0, false}, Case{"newer", 60, false}}) {
        TTempFolder dir;
        WriteFile(dir / "lookupA.XML", LookupXML("new"));
        const auto XmlTime = fs::last_write_time(dir / "lookupA.XML");
        // When a .DAT exists, it is first saved holding "new". The XML is then rewritten with
        // "newer" and its time reset to XmlTime, so the .DAT's content shows whether it was
        // rebuilt.
        if (c.DatAge > -1000) {
            TXMLDataset Old;
            Old.SetFileName((dir / "lookupA.XML").string());
            Old.LoadXML();
            Old.First();
            TDatTableFormat::SaveToFile(Old, (dir / "lookupA.DAT").string());
            // A DatAge of -60 puts the .DAT a minute before the XML; 0 and 60 put it at or after.
            fs::last_write_time(dir / "lookupA.DAT", XmlTime + std::chrono::seconds(c.DatAge));
            WriteFile(dir / "lookupA.XML", LookupXML("newer"));
            fs::last_write_time(dir / "lookupA.XML", XmlTime);
        }
        // Status must exist before the call so that its handler catches the compile's texts.
        TStatusTexts Status;
        const auto Written = CompileLookupFolder(dir.Path());
        EXPECT_EQ(Written.size(), c.Written ? 1u : 0u) << c.Name;
        if (c.Written) {
            EXPECT_EQ(Status.Texts,
                      std::vector<std::string>{"Compiled \"" + (dir / "lookupA.DAT").string() + "\""});
            // A rebuilt .DAT holds the XML's current code: "newer" when the XML was rewritten
            // after the first save, and "new" when there was no .DAT before.
            EXPECT_EQ(CodeOf(dir / "lookupA.DAT"), c.DatAge > -1000 ? "newer" : "new") << c.Name;
        } else {
            EXPECT_TRUE(Status.Texts.empty()) << c.Name;
            // An untouched .DAT keeps its first content, "new".
            EXPECT_EQ(CodeOf(dir / "lookupA.DAT"), "new") << c.Name;
        }
    }
}

TEST(LookupCompile, MatchesNamesIgnoringCaseAndNamesADatThatCannotBeWritten) {
    TTempFolder dir;
    // "LOOKUPB.xml" is compiled while "other.XML" is not. The result keeps the XML's base name
    // with ".DAT", so names are matched ignoring case.
    WriteFile(dir / "LOOKUPB.xml", LookupXML("b"));
    WriteFile(dir / "other.XML", LookupXML("x"));
    EXPECT_EQ(CompileLookupFolder(dir.Path()), std::vector<fs::path>{dir / "LOOKUPB.DAT"});
    EXPECT_FALSE(fs::exists(dir / "other.DAT"));

    // A directory at the .DAT path makes the write fail, and the error must name that path.
    fs::create_directory(dir / "lookupC.DAT");
    WriteFile(dir / "lookupC.XML", LookupXML("c"));
    try {
        CompileLookupFolder(dir.Path());
        ADD_FAILURE() << "no error";
    } catch (const Exception& Error) {
        EXPECT_NE(std::string(Error.what()).find((dir / "lookupC.DAT").string()), std::string::npos)
            << Error.what();
    }
}

TEST(LookupCompile, DeleteReportsAFileThatCannotBeDeletedAndDeletesTheOthers) {
    TTempFolder dir;
    // Only lookupA.DAT and lookupB.dat are compiled lookups; lookupA.XML and other.DAT must
    // survive.
    for (const char* Name : {"lookupA.DAT", "lookupB.dat", "lookupA.XML", "other.DAT"})
        WriteFile(dir / Name, "x");
    std::vector<std::pair<std::string, std::string>> Events;
    // The first callback receives each file tried, with an empty error text on success. The second
    // callback performs the removal and fails for lookupA.DAT with permission denied.
    DeleteCompiledLookups(
        dir.Path(),
        [&](const fs::path& File, const std::string& Error) { Events.emplace_back(File.filename(), Error); },
        [](const fs::path& File, std::error_code& Error) {
            if (File.filename() == "lookupA.DAT") {
                Error = std::make_error_code(std::errc::permission_denied);
                return false;
            }
            return fs::remove(File, Error);
        });
    // One event per compiled lookup: the failure carries a message, and the deletion carries on to
    // lookupB.dat.
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].first, "lookupA.DAT");
    EXPECT_FALSE(Events[0].second.empty());
    EXPECT_EQ(Events[1], (std::pair<std::string, std::string>{"lookupB.dat", ""}));
    EXPECT_TRUE(fs::exists(dir / "lookupA.DAT"));
    EXPECT_FALSE(fs::exists(dir / "lookupB.dat"));
    EXPECT_TRUE(fs::exists(dir / "other.DAT"));
}

TEST(LookupConversion, ReadsColumnsOfTheFirstWorksheetSkippingEmptyRows) {
    // The second argument is the number of columns read from the first worksheet.
    const TConversionTable Two = ReadSpreadsheet(cSpreadsheets / "codes.xls", 2);
    EXPECT_EQ(Two.Fields, (std::vector<std::string>{"Code", "Description"}));
    // Numbers come back as their text, "42" and "0.1". The accented cell is kept as a single byte.
    const std::vector<std::vector<std::string>> Rows{{"A", "Alpha"}, {"B", "Caf\xe9 au lait"}, {"42", "0.1"}};
    EXPECT_EQ(Two.Rows, Rows);
    // Widths are the longest cell per column, headings excluded. "Code" has 4 letters but the
    // longest cell, "42", gives 2; "Café au lait" gives 12.
    EXPECT_EQ(MeasureFieldWidths(Two), (std::vector<int>{2, 12}));
    std::vector<int> Sizes;
    // The text from LookupTableText reads back with the same rows, and with field sizes equal to
    // the measured widths.
    EXPECT_EQ(ReadBack(LookupTableText(Two), Sizes).Rows, Rows);
    EXPECT_EQ(Sizes, (std::vector<int>{2, 12}));

    // Asking for one column keeps only the first.
    const TConversionTable One = ReadSpreadsheet(cSpreadsheets / "codes.xls", 1);
    EXPECT_EQ(One.Fields, std::vector<std::string>{"Code"});
    EXPECT_EQ(One.Rows, (std::vector<std::vector<std::string>>{{"A"}, {"B"}, {"42"}}));

    // A date cell comes back as ISO text.
    EXPECT_EQ(ReadSpreadsheet(cSpreadsheets / "dates.xls", 2).Rows,
              (std::vector<std::vector<std::string>>{{"D", "2024-03-05"}}));
    // An empty sheet gives no fields and no rows rather than an error.
    const TConversionTable Empty = ReadSpreadsheet(cSpreadsheets / "empty.xls", 2);
    EXPECT_TRUE(Empty.Fields.empty());
    EXPECT_TRUE(Empty.Rows.empty());
}

TEST(LookupConversion, RefusesWhatCannotBeALookupTable) {
    struct Case {
        std::function<void()> Run;
        std::string Named;
    };
    // The two headings differ only in case, and the error must name the second, "code".
    const TConversionTable Blank{{"Code", "code"}, {}};
    // Each case must throw ELookupConversionError with a message containing Named. Any other
    // exception type escapes the loop and fails the test.
    for (const Case& c : std::vector<Case>{
             {[] { LookupTableText(ReadSpreadsheet(cSpreadsheets / "badheading.xls", 2)); },
              "\"Code Value\""},
             {[] {
                  // A heading with a character that XML names cannot hold is refused by name.
                  LookupTableText(TConversionTable{{"a<b"}, {}});
              },
              "\"a<b\""},
             {[&Blank] { LookupTableText(Blank); }, "\"code\""},
             {[] { ReadSpreadsheet(cSpreadsheets / "notcp1252.xls", 2); }, "cell B2"},
             {[] { ReadSpreadsheet(cSpreadsheets / "missing.xls", 2); }, "missing.xls"},
             {[] { ReadParadoxTable(cSpreadsheets / "codes.xls"); }, "codes.xls"},
         }) {
        // Reaching ADD_FAILURE means the case threw nothing.
        try {
            c.Run();
            ADD_FAILURE() << "no error for " << c.Named;
        } catch (const ELookupConversionError& Error) {
            EXPECT_NE(std::string(Error.what()).find(c.Named), std::string::npos) << Error.what();
        }
    }
}

TEST(LookupConversion, ReadsEveryFieldKindOfAParadoxTableWithItsMemoFile) {
    TTempFolder dir;
    // The memo file is named in capitals beside a lower-case table, and the reader must still find
    // it.
    WriteParadoxTable(dir / "codes.db", dir / "CODES.MB");
    const TConversionTable Table = ReadParadoxTable(dir / "codes.db");
    EXPECT_EQ(Table.Fields,
              (std::vector<std::string>{"Code", "Amount", "Items", "Active", "Since", "Notes"}));
    // Numbers appear without trailing zeros, logicals as True or False and dates in ISO form. The
    // long memo is read whole from the memo file.
    const std::vector<std::vector<std::string>> Rows{
        {"ABCDEFG", "2.5", "3", "True", "2024-03-05", "short"},
        {"B", "-1234567.25", "-2", "False", "1999-03-05", "a memo longer than the part kept in the record"}};
    EXPECT_EQ(Table.Rows, Rows);
    // The Code column's width is its longest value, "ABCDEFG", 7.
    EXPECT_EQ(MeasureFieldWidths(Table)[0], 7);
}
