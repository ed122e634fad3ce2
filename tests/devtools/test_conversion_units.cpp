// The conversion-unit generators: identifiers, the record-type unit of the sample HF collection, the mapping
// unit's cases, and a compiled mapping program run over a small file.
#include "devtools_test_support.h"

#include "devtools/unitComponentInstaller.h"
#include "devtools/unitConversionUnits.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {
// Whether Part occurs anywhere in Text.
bool Has(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

// A collection made in memory: record types of fields (name, size, data type) with an identification rule
// that tests the first character.
struct TUnitFieldDef {
    std::string Name;
    int Size;
    // A field is alphanumeric unless a data type is given.
    TFieldDataType Type = fdtAlphaNumeric;
};
struct TRecordDef {
    std::string Name;
    // The first character that marks a record as this record type.
    char Code;
    std::vector<TUnitFieldDef> Fields;
};

std::unique_ptr<TRawDataCollection> MakeCollection(const std::string& Code,
                                                   const std::vector<TRecordDef>& Records) {
    auto Collection = std::make_unique<TRawDataCollection>(nullptr);
    Collection->Code = Code;
    Collection->Description = Code + " data";
    Collection->RecordSpecs = std::make_unique<TRawRecordSpecs>();
    for (const TRecordDef& Record : Records) {
        auto Spec = std::make_unique<TRawRecordSpec>(Collection->RecordSpecs.get());
        Spec->Name = Record.Name;
        // Fields are placed one after another from position 1, so sizes 1 and 5 start at 1 and 2.
        int Start = 1;
        for (const TUnitFieldDef& Def : Record.Fields) {
            auto Field = std::make_unique<TRawFieldSpec>();
            Field->Name = Def.Name;
            Field->Size = Def.Size;
            Field->Start = Start;
            Field->DataType = Def.Type;
            Start += Def.Size;
            Spec->AddField(std::move(Field));
        }
        // The identification rule is stored as source lines of a function that compares the first
        // character of a record with Code.
        for (const std::string& Line :
             {std::string("function IdRule(strRecord : string) : Boolean;"), std::string("begin"),
              "  Result := Copy(strRecord, 1, 1) = '" + std::string(1, Record.Code) + "';",
              std::string("end;")})
            Spec->RuleLines.Add(Line);
        Collection->RecordSpecs->Add(std::move(Spec));
    }
    return Collection;
}

// The sample repository's collections.
const TRawDataCollectionsValdrix& Sample() {
    // Loaded on the first call only; later calls reuse the same collections.
    static TRawDataCollectionsValdrix Collections;
    if (Collections.GetCount() == 0)
        Collections.Load(fs::path(VALDRIX_SOURCE_DIR) / "MetaData");
    return Collections;
}

// Builds Sources with Main into a program against the package build settings and runs it in Folder; its exit
// status.
int BuildAndRun(const fs::path& Folder, const std::vector<fs::path>& Sources) {
    const TPackageBuildSettings Settings = DefaultPackageBuildSettings();
    std::string Command = std::string(VALDRIX_TEST_CXX) + " -std=c++20 -O0 -w";
    // A sanitized build's run time needs the program sanitized too.
    for (const std::string& Flag : Settings.Flags)
        if (Flag.rfind("-fsanitize", 0) == 0 || Flag.rfind("-fno-sanitize", 0) == 0)
            Command += " " + Flag;
    // The package include folders come first, then Folder itself, where the generated headers are
    // written.
    for (const fs::path& Include : Settings.IncludeDirs)
        Command += " -I'" + Include.string() + "'";
    Command += " -I'" + Folder.string() + "'";
    for (const fs::path& Source : Sources)
        Command += " '" + Source.string() + "'";
    // The runtime library is linked by path, and its folder is set as the run-time search path so
    // the program finds it when run; all compiler output goes to build.log.
    Command += " '" + Settings.RuntimeLibrary.string() + "' -Wl,-rpath,'" +
               Settings.RuntimeLibrary.parent_path().string() + "' -o '" + (Folder / "mapper").string() +
               "' > '" + (Folder / "build.log").string() + "' 2>&1";
    // A failed build reports the log as a test failure and returns -1, which no passing check
    // expects.
    if (std::system(Command.c_str()) != 0) {
        ADD_FAILURE() << ReadFile(Folder / "build.log");
        return -1;
    }
    // The program runs in Folder so the relative file names it uses resolve there; the result is
    // the status returned by std::system.
    return std::system(("cd '" + Folder.string() + "' && ./mapper").c_str());
}
} // namespace

TEST(ConversionUnits, IdentifiersAreCppNames) {
    const std::vector<std::pair<std::string, std::string>> Cases{{"Episode Record", "Episode_Record"},
                                                                 {"AN-SNAP Record", "AN_SNAP_Record"},
                                                                 {"a.b/c(d)", "a_b_c_d_"},
                                                                 {"1stItem", "_1stItem"},
                                                                 {"int", "int_"},
                                                                 {"Caf\xe9", "Caf_"}};
    // Characters not allowed in a C++ name become underscores, and so does a byte above 127. A
    // leading digit gets an underscore before it, and a keyword gets one after it.
    for (const auto& [Name, Id] : Cases)
        EXPECT_EQ(ConversionIdentifier(Name), Id) << Name;
}

TEST(ConversionUnits, TheRecordTypesUnitOfTheSampleHFCollection) {
    const TRawDataCollection* HF = Sample().FindByCode("BrelmHF1920");
    ASSERT_NE(HF, nullptr);
    // The date text is copied into the header comment as given.
    const TGeneratedUnit Unit = GenerateRecordTypesUnit(*HF, "05/03/2024");
    // The header is named after the collection code. Each record type becomes a struct named T,
    // the code, an underscore and the record name made into an identifier, with one char array per
    // field of the field's size.
    EXPECT_EQ(Unit.HeaderName, "unitBrelmHF1920Records.h");
    EXPECT_EQ(Unit.Header.substr(0, 30), "// unitBrelmHF1920Records.h\n//");
    EXPECT_TRUE(Has(Unit.Header, "// Initial Coding Date : 05/03/2024, AUTO GENERATED CODE BY VALDRIX\n"));
    EXPECT_TRUE(Has(Unit.Header, "// Summary Description: Implements a set of hard coded record for \n"));
    EXPECT_TRUE(Has(Unit.Header, "// Usuage (eg):\n"));
    EXPECT_TRUE(Has(Unit.Header, "struct TBrelmHF1920_Episode_Record {\n"));
    EXPECT_TRUE(Has(Unit.Header, "    char PostCode[4];\n"));
    EXPECT_TRUE(Has(Unit.Header, "struct TBrelmHF1920_AN_SNAP_Record {\n"));
    // Each record type gets an identification function, declared in the header and defined in the
    // source, that keeps the original rule lines as comments.
    EXPECT_TRUE(Has(Unit.Header, "bool BrelmHF1920_Episode_Record_IDRule(const std::string& strRecord);\n"));
    EXPECT_TRUE(Has(Unit.Source, "bool BrelmHF1920_Episode_Record_IDRule(const std::string& strRecord) {\n"));
    EXPECT_TRUE(Has(Unit.Source, "// function IdRule(strRecord : string) : Boolean;\n"));
}

TEST(ConversionUnits, MappingUnitCases) {
    struct Case {
        const char* Name;
        std::string FromCode, ToCode;
        std::vector<TRecordDef> From, To;
        std::vector<std::string> Present, Absent;
    };
    const std::vector<Case> Cases{
        {"a record type without a match",
         "CONVA",
         "CONVB",
         {{"Head", 'H', {{"A", 2}}}},
         {{"Tail", 'T', {{"Code", 1}, {"Count", 3, fdtNumeric}, {"Name", 3}}}},
         {"void MapTail(TCONVB_Tail& Dest); // Source : ???\n",
          "    // \"Code\" NOTE - Destination field not in source\n    Dest.Code[0] = ' ';\n",
          "    std::memcpy(Dest.Count, \"000\", 3);\n", "    std::memcpy(Dest.Name, \"   \", 3);\n",
          "            strOutLine = strInLine;\n"},
         {"CONVA_Head_IDRule(strInLine)"}},
        {"renamed fields and cents stripped",
         "BrelmFD0607",
         "BrelmFD0203",
         {{"Item", 'I', {{"MBSCharges", 9, fdtNumeric}, {"Extra", 2}}}},
         {{"Item", 'I', {{"CMBSCharges", 7, fdtNumeric}}}},
         {"    // \"CMBSCharges\"\n    strTemp = Text(Source.MBSCharges);\n",
          "    strTemp = RoundToWholeDollar(strTemp);\n",
          "    strTemp = DropLast(strTemp, 2); // 06/07 -> 02/03 Strip cents off charge/benefit\n",
          "    // NOTE - Source field \"Extra\" not found\n"},
         {"Source field \"MBSCharges\""}},
        {"cents added",
         "BrelmHF0203",
         "BrelmHF0607",
         {{"Item", 'I', {{"Benefit", 7, fdtNumeric}}}},
         {{"Item", 'I', {{"Benefit", 7, fdtNumeric}}}},
         {"\"00\"; // 02/03 -> 06/07 Add cents to charge/benefit\n"},
         {"RoundToWholeDollar(strTemp);"}},
        {"a longer numeric source trimmed",
         "CONVA",
         "CONVB",
         {{"Item", 'I', {{"Amount", 11, fdtNumeric}, {"Note", 5}, {"When", 6, fdtDate}}}},
         {{"Item", 'I', {{"Amount", 9, fdtNumeric}, {"Note", 3}, {"When", 8, fdtDate}}}},
         {"    strTemp = LastChars(strTemp, sizeof(Dest.Amount)); // Trim to destination length\n",
          "    std::memcpy(Dest.Note, Source.Note, sizeof(Dest.Note)); // NOTE - Destination < Source "
          "length\n",
          "    // \"When\"\n}\n"},
         {}},
    };
    // Each case builds both collections, generates the mapping unit and searches header and source
    // together, so a part may be found in either.
    for (const Case& c : Cases) {
        const auto From = MakeCollection(c.FromCode, c.From);
        const auto To = MakeCollection(c.ToCode, c.To);
        const TGeneratedUnit Unit = GenerateMappingUnit(*From, *To, "05/03/2024");
        const std::string Text = Unit.Header + Unit.Source;
        // In the last case a longer numeric source keeps its last digits, and a longer
        // alphanumeric one is copied only up to the destination size. A date field of another size
        // gets its comment and no copy.
        for (const std::string& Part : c.Present)
            EXPECT_TRUE(Has(Text, Part)) << c.Name << ": no " << Part << "\n" << Unit.Source;
        for (const std::string& Part : c.Absent)
            EXPECT_FALSE(Has(Text, Part)) << c.Name << ": " << Part;
    }
}

TEST(ConversionUnits, GeneratedUnitsCompileAndMapAFile) {
    TTempFolder Dir;
    // A pair with differing layouts, and the sample HF collection mapped onto itself.
    const auto From =
        MakeCollection("CONVA", {{"Head", 'H', {{"Kind", 1}, {"Name", 5}}},
                                 {"Item", 'I', {{"Kind", 1}, {"Amount", 5, fdtNumeric}, {"Note", 4}}}});
    // The layouts differ: Name shrinks from 5 to 3, Amount grows from 5 to 7 and Note from 4 to 6,
    // and the destination Head has a Flag with no source.
    const auto To =
        MakeCollection("CONVB", {{"Head", 'H', {{"Kind", 1}, {"Name", 3}, {"Flag", 1}}},
                                 {"Item", 'I', {{"Kind", 1}, {"Amount", 7, fdtNumeric}, {"Note", 6}}}});
    const TRawDataCollection* HF = Sample().FindByCode("BrelmHF1920");
    ASSERT_NE(HF, nullptr);
    std::vector<fs::path> Sources;
    for (const TGeneratedUnit& Unit :
         {GenerateRecordTypesUnit(*From, "05/03/2024"), GenerateRecordTypesUnit(*To, "05/03/2024"),
          GenerateMappingUnit(*From, *To, "05/03/2024"), GenerateRecordTypesUnit(*HF, "05/03/2024"),
          GenerateMappingUnit(*HF, *HF, "05/03/2024")}) {
        // Each unit's header and source are written to the temporary folder, and the source paths
        // are kept in order: three for the CONVA to CONVB pair, then two for HF.
        WriteGeneratedUnit(Unit, Dir.Path());
        Sources.push_back(Dir / Unit.SourceName);
    }
    const TGeneratedUnit Same = GenerateMappingUnit(*HF, *HF, "05/03/2024");
    // Mapping a collection onto itself needs no NOTE comments, and its header includes the
    // record-types header once even though source and destination are the same collection.
    EXPECT_FALSE(Has(Same.Source, "NOTE"));
    EXPECT_EQ(Same.Header.find("#include \"unitBrelmHF1920Records.h\""),
              Same.Header.rfind("#include \"unitBrelmHF1920Records.h\""));
    // Both mapping units define the same names; the program is built from one pair at a time.
    WriteFile(Dir / "main.cpp", R"(#include "unitMappingCONVATOCONVB.h"
#include <fstream>
#include <string>
std::string RoundToWholeDollar(const std::string& strTemp);
int main() {
    std::ofstream("in.txt", std::ios::binary) << "HAbcdeX\r\nI12 45Memo\nZunchanged\n";
    int Lines = 0;
    MapFile("in.txt", "out.txt", [&Lines](int intLines) { Lines = intLines; });
    std::ifstream In("out.txt", std::ios::binary);
    const std::string Out((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (Out != "HAbc \r\nI0012045Memo00\r\nZunchanged\r\n" || Lines != 3)
        return 1;
    if (RoundToWholeDollar("0001250") != "0001200" || RoundToWholeDollar("0001350") != "0001400" ||
        RoundToWholeDollar("00x") != "00x")
        return 2;
    try {
        MapFile("missing.txt", "x.txt", nullptr);
        return 3;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
)");
    // The program maps a file with CRLF and LF lines and an unknown Z record into CRLF output and
    // checks the line count of 3 given to the callback. It checks RoundToWholeDollar, where 1250
    // gives 1200, 1350 gives 1400 and text that is not a number stays as it is, and expects a
    // missing input file to throw. Each check has its own exit status.
    EXPECT_EQ(BuildAndRun(Dir.Path(), {Dir / "main.cpp", Sources[0], Sources[1], Sources[2]}), 0);

    // The second program only needs the HF mapping header to compile and declare the record
    // struct.
    WriteFile(Dir / "main.cpp", R"(#include "unitMappingBrelmHF1920TOBrelmHF1920.h"
int main() {
    TBrelmHF1920_Episode_Record Record;
    (void)Record;
    return 0;
}
)");
    EXPECT_EQ(BuildAndRun(Dir.Path(), {Dir / "main.cpp", Sources[3], Sources[4]}), 0);
}
