// Tests of the XML table format, the binary table file and TXMLDataset.
#include "foundation/unitDatTable.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitXMLDataset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Builds the path of a named fixture under the fixtures/xmltable folder inside the
// VALDRIX_TEST_DIR folder.
std::string TableFixture(const std::string& Name) {
    return std::string(VALDRIX_TEST_DIR) + "/fixtures/xmltable/" + Name;
}

// Reads the whole file in binary mode, so CR LF pairs and NUL bytes compare exactly. A missing
// file reads as an empty string.
std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Writes the text unchanged in binary mode, so a rewritten golden file keeps its line endings.
void WriteFile(const fs::path& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary);
    Out << Text;
}

// A private folder for the files a test writes, removed afterwards.
class XMLTableFiles : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the buffer itself, so afterwards Pattern holds the created
    // folder's name. If it fails, the test stops before Dir is set.
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "xmltableXXXXXX").string();
        ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
        Dir = Pattern;
    }
    // Removes the folder together with every file the test left in it.
    void TearDown() override { fs::remove_all(Dir); }
    fs::path Dir;
};

// A table with one field of each kind the system writes, and two rows.
void DefineSample(TMemTable& T) {
    // Code has size 10 and the flag true. The XML round trip later checks Required() and Size() ==
    // 10 on the table it reads back.
    T.FieldDefs().Add("Code", ftString, 10, true);
    T.FieldDefs().Add("Qty", ftInteger);
    T.FieldDefs().Add("Big", ftLargeint);
    T.FieldDefs().Add("Rate", ftFloat);
    T.FieldDefs().Add("Active", ftBoolean);
    T.FieldDefs().Add("StartDate", ftDate);
    T.FieldDefs().Add("Stamp", ftDateTime);
    T.FieldDefs().Add("Notes", ftMemo);
    T.FieldDefs().Add("Data", ftBlob);
    // The index runs on Code;Qty with Qty descending. The XML reader returns it as "Code;Qty:D",
    // and the binary format keeps DescFields "Qty".
    T.AddIndex("IDX01", "Code;Qty", {ixCaseInsensitive}, "Qty");
}

void FillSample(TMemTable& T) {
    // The first row fills every field, including a Largeint above 32 bits. Its blob needs the
    // explicit length 4 because the literal starts with NUL. Date serial 43647 is 2019-07-01, as
    // the StrToDateISO check shows, and 43647.5 adds noon.
    T.AppendRecord({"A", 1, 5000000000LL, 0.1, true, Variant::DateTime(43647), Variant::DateTime(43647.5),
                    "plain", std::string("\x00\x01 z", 4)});
    // The second row holds nulls, a tiny negative float and memo text with spaces, CR LF and angle
    // brackets, which exercises the escaping paths.
    T.AppendRecord({"B", -2, Variant::Null(), -1.5e-300, false, Variant::Null(), Variant::Null(),
                    " a  b\r\n<c>", Variant::Null()});
}

// Renders each record as every field's DebugText followed by "|", so two tables compare by type
// and value. It walks the whole table and leaves the cursor at Eof.
std::vector<std::string> Dump(TDataset& T) {
    std::vector<std::string> Rows;
    for (T.First(); !T.Eof(); T.Next()) {
        std::string Row;
        for (int I = 0; I < T.FieldCount(); ++I)
            Row += T.Fields(I).Value().DebugText() + "|";
        Rows.push_back(Row);
    }
    return Rows;
}

} // namespace

TEST(XMLTableText, NeedsCDataAndBinaryText) {
    struct Case {
        const char* Text;
        bool CData;
    } Cases[] = {{"plain text", false}, {"", false},     {" lead", true},  {"trail ", true},
                 {"a  b", true},        {"a\tb", true},  {"x\x01y", true}, {"a/b", true},
                 {"'q'", true},         {"\"q\"", true}, {"<b>", true},    {"a & b", false}};
    // As the cases show, leading or trailing blanks, double spaces, tabs, control bytes, slashes,
    // quotes and angle brackets need CDATA. Empty text and an ampersand do not.
    for (const Case& C : Cases)
        EXPECT_EQ(NeedsCData(C.Text), C.CData) << C.Text;
    // A fixed three-byte encoding pins the text form. The loop then checks round trips for empty
    // input, NUL and 0xFF bytes, and a 100-byte run.
    EXPECT_EQ(EncodeBinaryText("abc"), "A)V8");
    for (std::string Bytes :
         {std::string(), std::string("a"), std::string("\0\0 \xff", 4), std::string(100, ' ')})
        EXPECT_EQ(DecodeBinaryText(EncodeBinaryText(Bytes)), Bytes);
    // An ISO date gives its day serial. A non-ISO form gives 0 rather than an exception.
    EXPECT_EQ(StrToDateISO("2019-07-01"), 43647);
    EXPECT_EQ(StrToDateISO("1/7/2019"), 0);
}

TEST_F(XMLTableFiles, XmlWriterMatchesGoldenFileAndReadsBack) {
    TMemTable T;
    DefineSample(T);
    T.Open();
    FillSample(T);
    TkbmXMLStreamFormat Format;
    // The second comment contains the CDATA end marker, and the read-back check requires it to
    // survive unchanged.
    Format.Comments = {"first line", "second ]]> line"};
    // When VALDRIX_UPDATE_GOLDEN is set, this text overwrites the fixture first, so the comparison
    // then only confirms the rewrite.
    std::string Text = Format.SaveToString(T);
    if (std::getenv("VALDRIX_UPDATE_GOLDEN"))
        WriteFile(TableFixture("golden_sample.xml"), Text);
    EXPECT_EQ(Text, ReadFile(TableFixture("golden_sample.xml")));

    TMemTable Back;
    TkbmXMLStreamFormat Reader;
    Reader.LoadFromString(Back, Text);
    EXPECT_EQ(Reader.Comments, Format.Comments);
    // The writer stamps file version 100, and the reader reports it.
    EXPECT_EQ(Reader.FileVersion, 100);
    EXPECT_EQ(Dump(Back), Dump(T));
    // Loading does not count as a change, so the loaded table starts unmodified.
    EXPECT_FALSE(Back.IsDataModified());
    ASSERT_EQ(Back.IndexDefs().Count(), 1);
    EXPECT_EQ(Back.IndexDefs()[0].Fields, "Code;Qty:D");
    EXPECT_TRUE(Back.FieldByName("Code").Required());
    EXPECT_EQ(Back.FieldByName("Code").Size(), 10);
}

TEST_F(XMLTableFiles, TextValuesSurviveAsCDataAndEmptyReadsAsNull) {
    TMemTable T;
    T.FieldDefs().Add("S", ftString, 40);
    T.Open();
    const char* Values[] = {"  lead",  "trail  ", "a  b", "x]]>y", "<tag>", "tab\there",
                            "ctl\x02", "'q\"",    "a/b",  "plain", ""};
    for (const char* V : Values)
        T.AppendRecord({V});
    TkbmXMLStreamFormat Format;
    std::string Text = Format.SaveToString(T);
    // A plain value is written as element text on its own line, indented and framed by CR LF.
    EXPECT_NE(Text.find("<S>\r\n          plain\r\n"), std::string::npos); // plain text stays element text
    TMemTable Back;
    Format.LoadFromString(Back, Text);
    Back.First();
    for (const char* V : Values) {
        // An empty string is saved and read back as null, not as empty text.
        if (*V)
            EXPECT_EQ(Back.FieldByName("S").AsString(), V);
        else
            EXPECT_TRUE(Back.FieldByName("S").IsNull());
        Back.Next();
    }
}

TEST(XMLTableRead, ValuesByFileVersionAndErrors) {
    TMemTable T;
    TkbmXMLStreamFormat Format;
    // A file with no version reads as FileVersion 0. Its rows show the older date and boolean
    // forms: the second date is day zero, 30/12/1899, and the third row is null.
    Format.LoadFromFile(T, TableFixture("noversion.xml"));
    EXPECT_EQ(Format.FileVersion, 0);
    EXPECT_EQ(Dump(T), (std::vector<std::string>{"String('A1')|Date(01/07/2019)|Boolean(False)|",
                                                 "String('B2')|Date(30/12/1899)|Boolean(True)|",
                                                 "String('C3')|Null|Null|"}));
    // Loading into the already-open table replaces its content. The Start values carry a time of
    // day.
    Format.LoadFromFile(T, TableFixture("olddates.xml"));
    T.First();
    EXPECT_EQ(FormatISODateTime(T.FieldByName("Start").AsDateTime()), "2019-12-25T13:45:00");
    T.Next();
    EXPECT_EQ(FormatISODateTime(T.FieldByName("Start").AsDateTime()), "2020-01-31T08:00:00");

    struct Case {
        const char* File;
        const char* Message;
    } Cases[] = {{"unknownfield.xml", "Unknown field (\"Extra\")"},
                 {"unknowntype.xml", "Unknown field type (Cursor)"},
                 {"notwellformed.xml",
                  "XML is not well formed - Please correct using an XML editor or notepad!\r\n"
                  "\r\nNote: The file was read up until position "}};
    // Each bad file must raise EMemTableError starting with the expected text; only the prefix is
    // compared because the position varies. The table must be closed afterwards, even though the
    // earlier load opened it.
    for (const Case& C : Cases) {
        try {
            Format.LoadFromFile(T, TableFixture(C.File));
            ADD_FAILURE() << C.File;
        } catch (const EMemTableError& E) {
            EXPECT_EQ(std::string(E.what()).substr(0, std::strlen(C.Message)), C.Message);
        }
        EXPECT_FALSE(T.Active());
    }
}

// Field names with a space, '<' or '/' cannot be XML element names, so saving throws instead of
// writing the file.
TEST(XMLTableWrite, NamesThatCannotBeElementsAreRefused) {
    for (const char* Name : {"Two words", "a<b", "x/y"}) {
        TMemTable T;
        T.FieldDefs().Add(Name, ftString, 4);
        T.Open();
        TkbmXMLStreamFormat Format;
        EXPECT_THROW(Format.SaveToString(T), EMemTableError) << Name;
    }
}

TEST(DatTable, RoundTripAndDamagedFiles) {
    TMemTable T;
    DefineSample(T);
    T.Open();
    FillSample(T);
    // A third row whose Code is 300 characters against a defined size of 10. The dump comparison
    // requires the binary file to give back exactly what the table holds.
    T.AppendRecord({std::string(300, 'x')});
    std::string Bytes = TDatTableFormat::SaveToString(T);
    TMemTable Back;
    TDatTableFormat::LoadFromString(Back, Bytes, "t.DAT");
    EXPECT_EQ(Dump(Back), Dump(T));
    EXPECT_EQ(Back.IndexDefs()[0].DescFields, "Qty");
    EXPECT_FALSE(Back.IsDataModified());

    // Copies the file bytes with one byte replaced, so each case damages a single spot.
    auto Corrupt = [&](std::size_t Pos, char Value) {
        std::string B = Bytes;
        B[Pos] = Value;
        return B;
    };
    // Each entry is damaged in one way, and the empty string has no header at all. Every one must
    // raise EDatFileError and leave the table closed.
    std::string Damaged[] = {
        Bytes.substr(0, Bytes.size() - 1), // cut short
        Corrupt(0, 'X'),                   // not a table file
        Corrupt(8, 2),                     // another version
        Corrupt(Bytes.size() / 2, '\x7f'), // checksum
        Bytes + "extra",                   // length
        std::string(),
    };
    for (const std::string& B : Damaged) {
        TMemTable Bad;
        EXPECT_THROW(TDatTableFormat::LoadFromString(Bad, B, "t.DAT"), EDatFileError);
        EXPECT_FALSE(Bad.Active());
    }
}

TEST_F(XMLTableFiles, LoadPrefersDatAndKeepsUnchangedFilesUntouched) {
    TMemTable T;
    DefineSample(T);
    T.Open();
    FillSample(T);
    TkbmXMLStreamFormat Format;
    // The XML file keeps Code "A", while the .dat written after the edit holds "FromDat", so the
    // value read shows which file was loaded.
    Format.SaveToFile(T, (Dir / "lookupA.xml").string());
    T.First();
    T.Edit();
    T.FieldByName("Code").SetValue("FromDat");
    T.Post();
    TDatTableFormat::SaveToFile(T, (Dir / "lookupA.dat").string());
    const std::string XmlBefore = ReadFile(Dir / "lookupA.xml");
    const std::string DatBefore = ReadFile(Dir / "lookupA.dat");
    {
        TXMLDataset D;
        // Asked for lookupA.XML, the dataset opens lookupA.dat instead. Both its file name and the
        // FromDat value confirm this.
        D.Load((Dir / "lookupA.XML").string()); // extensions match ignoring case
        EXPECT_EQ(fs::path(D.FileName()).filename(), "lookupA.dat");
        D.First();
        EXPECT_EQ(D.FieldByName("Code").AsString(), "FromDat");
        D.AddIndex("IDX02", "Qty"); // indexing is not a change
        D.Close();
    }
    // The .dat is byte-for-byte unchanged after Close, because adding an index does not mark the
    // table changed.
    EXPECT_EQ(ReadFile(Dir / "lookupA.dat"), DatBefore);
    {
        TXMLDataset D;
        // A name with no extension also resolves to the .dat.
        D.Load((Dir / "lookupA").string());
        D.Last();
        D.Delete();
        D.Close(); // a changed table from a binary file is written back in binary
    }
    // After the delete, only the .dat was rewritten: the XML is untouched and the .dat now holds
    // one row.
    EXPECT_EQ(ReadFile(Dir / "lookupA.xml"), XmlBefore);
    TMemTable Back;
    TDatTableFormat::LoadFromFile(Back, (Dir / "lookupA.dat").string());
    EXPECT_EQ(Back.RecordCount(), 1);

    // With the .dat gone, the same name falls back to the .xml, which still has the two original
    // rows.
    fs::remove(Dir / "lookupA.dat");
    {
        TXMLDataset D;
        D.Load((Dir / "lookupA").string());
        EXPECT_EQ(fs::path(D.FileName()).filename(), "lookupA.xml");
        EXPECT_EQ(D.RecordCount(), 2);
        // Comments set on the dataset are saved with the table when it is destroyed, and a plain
        // reader reads them back.
        D.Comments() = {"note"};
        D.First();
        D.Edit();
        D.FieldByName("Qty").SetValue(7);
        D.Post();
    } // freed after a change: written back as XML
    TkbmXMLStreamFormat Reader;
    TMemTable Again;
    Reader.LoadFromFile(Again, (Dir / "lookupA.xml").string());
    EXPECT_EQ(Reader.Comments, std::vector<std::string>{"note"});
    Again.First();
    EXPECT_EQ(Again.FieldByName("Qty").AsInteger(), 7);

    TXMLDataset None;
    // For a missing file, the name becomes the .XML form, the dataset stays closed and no file is
    // created.
    None.Load((Dir / "missing.dat").string());
    EXPECT_EQ(fs::path(None.FileName()).filename(), "missing.XML");
    EXPECT_FALSE(None.Active());
    EXPECT_FALSE(fs::exists(Dir / "missing.XML"));
}

// A FIFO under a table's name in another case is no missing file: the load fails by name instead of finding
// no table, or the ".xml" file beside it, and never opens the FIFO.
TEST_F(XMLTableFiles, LoadRefusesAFifoUnderTheNameInAnyCase) {
    TMemTable T;
    DefineSample(T);
    T.Open();
    FillSample(T);
    TkbmXMLStreamFormat().SaveToFile(T, (Dir / "lookupB.xml").string());
    // In the first case the table has no file, so only the case-insensitive match reaches the
    // FIFO. In the second, the regular lookupB.xml exists, but the .dat name is looked at first.
    const std::pair<const char*, const char*> Cases[] = {
        {"lookupa.xml", "lookupA.XML"}, // the table's only file
        {"LOOKUPB.DAT", "lookupB.xml"}, // the binary form, which is read first
    };
    for (const auto& [Fifo, Asked] : Cases) {
        SCOPED_TRACE(Fifo);
        // Mode 0600. ASSERT stops the test if a FIFO cannot be made.
        ASSERT_EQ(::mkfifo((Dir / Fifo).c_str(), 0600), 0);
        TXMLDataset D;
        try {
            D.Load((Dir / Asked).string());
            ADD_FAILURE() << "loaded " << D.FileName();
        } catch (const ENotRegularFile& Error) {
            // The message names the FIFO's own path and case, not the name that was asked for.
            EXPECT_EQ(Error.Message(), "\"" + (Dir / Fifo).string() + "\" is not a regular file.");
        }
    }
}
