/*
 * Tests TRawRecordSpecs: loading the record tree of a FILE_FORMAT file with its fields,
 * repetitions, indexes and identification rules. It also covers the errors raised for bad field
 * parameters, a save and reload round trip, the deep copy made by Assign, the bookkeeping of
 * AddField, and a compiled identification-rules package found beside the format file. Every test
 * writes its XML into a temporary folder through LoadFormat and loads it from there, so the format
 * file's name and folder decide which package, if any, is picked up.
 */
#include "common/unitRawRecordIDRules.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRawRecordIDRuleScript.h"
#include "metadata/unitRawRecordIDRulesDLL.h"

#include "MetadataTestUtils.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Only upper-case element names count: the <Record> element and the <Name> inside a field are
// ignored. The header has two IDENTIFICATIONRULE elements, and the loaded rule has four lines
// whose third is the Copy test from the CDATA. "Yes" sets MANDATORY but not NEGATIVESALLOWED,
// while the lower-case "l" and "y" give no justification and not occurs-once.
const char* const cstrFORMAT = R"(<?xml version="1.0" encoding="ISO8859-1" ?>
<FILE_FORMAT>
  <RECORD>
    <NAME>Header</NAME>
    <OCCURSONCE>Y</OCCURSONCE>
    <IDENTIFICATIONRULE>old rule</IDENTIFICATIONRULE>
    <IDENTIFICATIONRULE>plain text<![CDATA[function IdRule(strRecord : string) : Boolean;
begin
  Result := Copy(strRecord, 1, 3) = 'H  ';
end;]]></IDENTIFICATIONRULE>
    <FIELDS>
      <FIELD><NAME>RecordId</NAME><START>1</START><SIZE>3</SIZE><MANDATORY>Yes</MANDATORY>
        <NEGATIVESALLOWED>Yes</NEGATIVESALLOWED><JUSTIFICATION>l</JUSTIFICATION><DATATYPE>X</DATATYPE>
        <FREQUENCYTABLERANGE>abc</FREQUENCYTABLERANGE><Name>Ignored</Name></FIELD>
    </FIELDS>
  </RECORD>
  <RECORD>
    <NAME>Episode</NAME>
    <OCCURSONCE>y</OCCURSONCE>
    <INDEXES><INDEX><FIELDNAME>LinkID</FIELDNAME><FIELDNAME>Seq</FIELDNAME><PRIMARY>Yes</PRIMARY></INDEX></INDEXES>
    <FIELDS>
      <FIELD><NAME>LinkID</NAME><DESCRIPTION>Episode key</DESCRIPTION><JUSTIFICATION>R</JUSTIFICATION><START>1</START>
        <SIZE>5</SIZE><DATATYPE>N</DATATYPE><FORMAT>NNNNN</FORMAT><MANDATORY>Y</MANDATORY><NEGATIVESALLOWED>Y</NEGATIVESALLOWED>
        <LOOKUPTABLE>lookupX</LOOKUPTABLE><LOOKUPFIELD>Code</LOOKUPFIELD><FREQUENCYTABLERANGE>7</FREQUENCYTABLERANGE>
        <EXCEPTIONCODEFORFAILEDFORMAT>EE001</EXCEPTIONCODEFORFAILEDFORMAT></FIELD>
      <FIELD><NAME>DIAG</NAME><START>10</START><SIZE>5</SIZE><REPETITION>3</REPETITION><DATATYPE>D</DATATYPE></FIELD>
      <FIELD><NAME>Tail</NAME><START>25</START><SIZE>2</SIZE><REPETITION>1</REPETITION></FIELD>
    </FIELDS>
    <RECORD>
      <NAME>Medical</NAME>
      <FIELDS><FIELD><NAME>LinkID</NAME><START>1</START><SIZE>5</SIZE></FIELD></FIELDS>
      <RECORD><NAME>MedicalDetail</NAME></RECORD>
    </RECORD>
  </RECORD>
  <Record><NAME>NotARecord</NAME></Record>
</FILE_FORMAT>
)";

// Each field is rendered as name@start, so the generated repetition copies and their starts can be
// compared in one vector.
std::vector<std::string> FieldNames(const TRawRecordSpec& Spec) {
    std::vector<std::string> names;
    for (const auto& field : Spec.Fields)
        names.push_back(field->Name + "@" + std::to_string(field->Start));
    return names;
}

// The text is written to disk before loading because loading reads a file, and the name given
// becomes the format file's name.
std::unique_ptr<TRawRecordSpecs> LoadFormat(const fs::path& FileName, const std::string& Text) {
    WriteTextFile(FileName, Text);
    auto specs = std::make_unique<TRawRecordSpecs>();
    specs->LoadFromFile(FileName);
    return specs;
}

// Wraps the given elements as the only field of a record named R.
std::string FieldFormat(const std::string& FieldElements) {
    return "<FILE_FORMAT><RECORD><NAME>R</NAME><FIELDS><FIELD>" + FieldElements +
           "</FIELD></FIELDS></RECORD></FILE_FORMAT>";
}
} // namespace

TEST(RawDataSpecs, LoadsRecordTreeFieldsAndRepetitions) {
    TTestFolder dir;
    const auto specs = LoadFormat(dir / "TSTFileFormat.XML", cstrFORMAT);
    ASSERT_EQ(specs->GetCount(), 2);
    // No package lies beside this format file, so there are no compiled rules.
    EXPECT_FALSE(specs->CompiledRules);

    const TRawRecordSpec& header = specs->GetItem(0);
    EXPECT_TRUE(header.OccursOnce);
    EXPECT_EQ(header.RuleLines.Count(), 4);
    EXPECT_EQ(header.RuleLines[2], "  Result := Copy(strRecord, 1, 3) = 'H  ';");
    EXPECT_TRUE(header.OwnsRule());
    ASSERT_EQ(header.GetFieldCount(), 1);
    const TRawFieldSpec& id = header.GetField(0);
    EXPECT_TRUE(id.Mandatory);
    EXPECT_FALSE(id.NegativesAllowed);
    EXPECT_EQ(id.Justification, fjNotSpecified);
    EXPECT_EQ(id.DataType, fdtAlphaNumeric);
    // A non-numeric FREQUENCYTABLERANGE gives -1, while an absent one gives 0, as checked on Tail
    // below.
    EXPECT_EQ(id.FrequencyTableRange, -1);
    EXPECT_EQ(id.Name, "RecordId");
    EXPECT_EQ(id.RecordName, "Header");

    const TRawRecordSpec& episode = specs->GetItem(1);
    EXPECT_FALSE(episode.OccursOnce);
    // Episode has no rule text, owns no rule and takes any line as its type.
    EXPECT_FALSE(episode.OwnsRule());
    EXPECT_TRUE(episode.IsRecordType("anything"));
    // DIAG with REPETITION 3 and SIZE 5 at START 10 becomes DIAG@10, DIAG2@15 and DIAG3@20, each
    // start 5 past the previous one. REPETITION 1 adds no copy.
    EXPECT_EQ(FieldNames(episode),
              (std::vector<std::string>{"LinkID@1", "DIAG@10", "DIAG2@15", "DIAG3@20", "Tail@25"}));
    // The length ends at the last byte of Tail: 25 + 2 - 1 = 26.
    EXPECT_EQ(episode.RecordLength, 26);
    EXPECT_EQ(episode.GetField(2).RepeatOf, &episode.GetField(1));
    EXPECT_EQ(episode.GetField(3).DataType, fdtDate);
    EXPECT_EQ(episode.GetField(0).FrequencyTableRange, 7);
    EXPECT_EQ(episode.GetField(4).FrequencyTableRange, 0);
    // FindField and IndexOfField ignore letter case.
    EXPECT_EQ(episode.FindField("diag2"), &episode.GetField(2));
    EXPECT_EQ(episode.IndexOfField("TAIL"), 4);
    ASSERT_EQ(episode.Indexes.size(), 1u);
    EXPECT_EQ(episode.Indexes[0]->FieldNames, (std::vector<std::string>{"LinkID", "Seq"}));
    EXPECT_TRUE(episode.Indexes[0]->Primary);

    // Nested record types share the root list as owner and are found depth first, with case.
    const TRawRecordSpec* detail = specs->FindRecordSpec("MedicalDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->Owner, specs.get());
    // Unlike fields, record names are matched with their exact case, so "medical" is not found.
    // NotARecord was never loaded.
    EXPECT_EQ(specs->FindRecordSpec("medical"), nullptr);
    EXPECT_EQ(specs->FindRecordSpec("NotARecord"), nullptr);
    EXPECT_EQ(specs->GetAllRecordSpecsList().Lines(),
              (std::vector<std::string>{"Header", "Episode", "Medical", "MedicalDetail"}));
    EXPECT_EQ(specs->GetAllRecordSpecsList().Objects<TRawRecordSpec>(3), detail);
    // The longest name is "MedicalDetail", 13 characters.
    EXPECT_EQ(specs->GetMaxRecordNameLength(), 13);
    EXPECT_TRUE(specs->HasHierarchy());
    // Medical's children hold only MedicalDetail, which has none of its own, so that list has no
    // hierarchy.
    EXPECT_FALSE(specs->FindRecordSpec("Medical")->ChildSpecs->HasHierarchy());
}

// Each message names the parameter, its raw text and the field name read so far. Elements are read
// in document order, so a SIZE before NAME reports an empty field name. A START of 0 or a missing
// START is reported as value "0", and negative sizes and oversized repetitions are refused.
TEST(RawDataSpecs, FieldLoadErrorsNameParamValueAndField) {
    struct Case {
        const char* Elements;
        const char* Message;
    };
    const Case cases[] = {
        {"<NAME>DIAG</NAME><START>abc</START><SIZE>1</SIZE>",
         R"(Exception encountered loading param "START", value "abc" for field "DIAG")"},
        {"<START>1</START><SIZE>x1</SIZE><NAME>DIAG</NAME>",
         R"(Exception encountered loading param "SIZE", value "x1" for field "")"},
        {"<NAME>D</NAME><START>1</START><SIZE>1</SIZE><REPETITION>2.5</REPETITION>",
         R"(Exception encountered loading param "REPETITION", value "2.5" for field "D")"},
        {"<NAME>D</NAME><START>0</START><SIZE>1</SIZE>", R"(param "START", value "0")"},
        {"<NAME>D</NAME><SIZE>1</SIZE>", R"(param "START", value "0")"},
        {"<NAME>D</NAME><START>1</START><SIZE>-3</SIZE>", R"(param "SIZE", value "-3")"},
        {"<NAME>D</NAME><START>1</START><SIZE>10</SIZE><REPETITION>100000000</REPETITION>",
         R"(param "REPETITION", value "100000000")"},
    };
    for (const Case& c : cases) {
        TTestFolder dir;
        try {
            // Reaching ADD_FAILURE means the load did not throw.
            LoadFormat(dir / "F.xml", FieldFormat(c.Elements));
            ADD_FAILURE() << c.Elements;
        } catch (const EFileFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
}

TEST(RawDataSpecs, SaveAndLoadGiveTheSameTree) {
    TTestFolder dir;
    const auto specs = LoadFormat(dir / "A.XML", cstrFORMAT);
    specs->SaveToFile(dir / "B.XML");
    const std::string saved = ReadTextFile(dir / "B.XML");
    // Repetition copies are not written as fields of their own. The reload expands them again, and
    // the field lists must match.
    EXPECT_EQ(saved.find("DIAG2"), std::string::npos);
    EXPECT_NE(saved.find("<FILE_FORMAT"), std::string::npos);
    const auto again = LoadFormat(dir / "C.XML", saved);
    const auto before = specs->GetAllRecordSpecsList(), after = again->GetAllRecordSpecsList();
    ASSERT_EQ(before.Lines(), after.Lines());
    for (int i = 0; i < before.Count(); ++i) {
        const auto* a = before.Objects<TRawRecordSpec>(i);
        const auto* b = after.Objects<TRawRecordSpec>(i);
        EXPECT_EQ(a->OccursOnce, b->OccursOnce);
        EXPECT_EQ(a->RuleLines.Lines(), b->RuleLines.Lines()) << a->Name; // blanks inside the rule survive
        EXPECT_EQ(FieldNames(*a), FieldNames(*b));
        EXPECT_EQ(a->RecordLength, b->RecordLength);
        EXPECT_EQ(a->Indexes.size(), b->Indexes.size());
        for (int f = 0; f < a->GetFieldCount(); ++f) {
            const TRawFieldSpec &x = a->GetField(f), &y = b->GetField(f);
            EXPECT_EQ(std::tie(x.Mandatory, x.Repetition, x.NegativesAllowed, x.Size, x.Description,
                               x.LookupTable, x.Format, x.LookupField, x.Justification, x.DataType,
                               x.FrequencyTableRange, x.ExceptionCodeForFailedFormat),
                      std::tie(y.Mandatory, y.Repetition, y.NegativesAllowed, y.Size, y.Description,
                               y.LookupTable, y.Format, y.LookupField, y.Justification, y.DataType,
                               y.FrequencyTableRange, y.ExceptionCodeForFailedFormat))
                << x.Name;
        }
    }
}

// Assign makes a deep copy. The copy keeps the rule lines but no rule object, so it takes any
// line, and each RepeatOf and Owner points into the copy.
TEST(RawDataSpecs, AssignCopiesWithoutRuleAndRepointsOccurrences) {
    TTestFolder dir;
    auto specs = LoadFormat(dir / "A.XML", cstrFORMAT);
    TRawRecordSpecs copy;
    copy.Assign(*specs);
    // Freeing the source makes any pointer left into it dangle, and the checks below then touch
    // those pointers.
    specs.reset(); // the copy must not point into the source
    ASSERT_EQ(copy.GetCount(), 2);
    const TRawRecordSpec& header = copy.GetItem(0);
    EXPECT_EQ(header.RuleLines.Count(), 4);
    EXPECT_EQ(header.IdentificationRule, nullptr);
    EXPECT_TRUE(header.IsRecordType("X"));
    const TRawRecordSpec& episode = copy.GetItem(1);
    EXPECT_EQ(episode.GetField(3).RepeatOf, &episode.GetField(1));
    EXPECT_EQ(episode.RecordLength, 26);
    EXPECT_EQ(copy.FindRecordSpec("MedicalDetail")->Owner, &copy);
}

// The default field becomes index 0 and the added one index 1. The record length is 4 + 6 - 1 = 9,
// the last byte of the field. Clearing brings the length back to 0, and indexing an empty field
// list throws EListError.
TEST(RawDataSpecs, AddFieldSetsIndexAndRecordLength) {
    TRawRecordSpec spec;
    auto field = std::make_unique<TRawFieldSpec>();
    field->Start = 4;
    field->Size = 6;
    spec.AddField(std::make_unique<TRawFieldSpec>());
    TRawFieldSpec& added = spec.AddField(std::move(field));
    EXPECT_EQ(added.FieldIndex, 1);
    EXPECT_EQ(spec.RecordLength, 9);
    spec.ClearFields();
    EXPECT_EQ(spec.RecordLength, 0);
    EXPECT_THROW(spec.GetField(0), EListError);
}

// The package is found under the format file's name plus "IDRules" in lower case. Its rules are
// taken by record name, regardless of letter case: HEADER replaces Header's script, whose own text
// answers False. Detail matches no record, so Trailer keeps its own script.
TEST(RawDataSpecs, CompiledRulesOfThePackageBesideTheFormatWin) {
    TTestFolder dir;
    const fs::path package = dir / "tstfileformatidrules.so";
    fs::copy_file(fs::path(VALDRIX_TEST_IDRULES_PACKAGE_DIR) / "test_idrules_package.so", package);
    fs::permissions(package, fs::perms::owner_all);
    const auto specs = LoadFormat(dir / "TSTFileFormat.XML", R"(<FILE_FORMAT>
  <RECORD><NAME>Header</NAME><IDENTIFICATIONRULE>function IdRule(s : string) : Boolean; begin Result := False; end;</IDENTIFICATIONRULE></RECORD>
  <RECORD><NAME>Trailer</NAME><IDENTIFICATIONRULE>function IdRule(s : string) : Boolean; begin Result := True; end;</IDENTIFICATIONRULE></RECORD>
</FILE_FORMAT>)");
    ASSERT_TRUE(specs->CompiledRules);
    const TRawRecordSpec& header = specs->GetItem(0);
    EXPECT_EQ(header.IdentificationRule, specs->CompiledRules->GetItem(0));
    EXPECT_FALSE(header.OwnsRule());
    EXPECT_TRUE(header.IsRecordType("H1"));
    EXPECT_FALSE(header.IsRecordType("D1"));
    EXPECT_TRUE(specs->GetItem(1).OwnsRule());
}
