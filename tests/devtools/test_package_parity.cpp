// The same edit rules run as scripts and from the generated package give the same findings, record by record,
// on the sample file and on records made from it with edge values in every field.
#include "devtools_test_support.h"

#include "common/unitRawRecordIDRules.h"
#include "devtools/unitEditRulesPackageBuilder.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "rawdata/unitRawFileProcessorValdrix.h"
#include "rules/unitValidateLogAbstract.h"
#include "validation/unitRuleUtilityFunctions.h"
#include "validation/unitRulesDLLValdrix.h"
#include "validation/unitRulesScript.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

namespace fs = std::filesystem;

namespace {
const fs::path cSampleRoot = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";

// Values tried in every field: blanks, signs, numbers at the limits, dates, times and codes of the catalogue.
const char* const cProbes[] = {"",         "0",   "1",        "2",        "3",     "-1",    "+7",    "X",
                               "99999999", "1.5", "01012020", "30022020", "2400",  "0930",  "12 5",  "Z74.2",
                               "1Z74.2",   "N",   "Y",        "M",        "S",     "\"'",   "PHFEE", "EXGRA",
                               "OVERSEAS", "GEN", "4J01",     "O",        "01",    "04",    "8",     " 8",
                               "08",       "70",  "30062007", "01072007", "GS901", "CA149", "5",     "1A01"};

// The sanitized build runs every third probe: the Release suite runs them all, and the sanitizers look for
// faults of memory, not of findings.
#ifdef VALDRIX_SANITIZED
constexpr std::size_t cProbeStep = 3;
#else
// In other builds every probe is tried.
constexpr std::size_t cProbeStep = 1;
#endif

// A validate log that records the codes and the reject calls of a rule's run.
class TRecordingValidateLog : public TValidateLogAbstract {
public:
    TRecordingValidateLog() : TValidateLogAbstract(std::make_unique<TValidationStateAbstract>()) {}
    // Each hook appends a tagged text to Calls, so a script run and a package run can be compared
    // as plain strings.
    void LogException(const std::string& Code) override { Calls.push_back(Code); }
    void AddMessageToLog(const std::string& Text) override { Calls.push_back("message " + Text); }
    // Prerequisites always pass, so every rule body runs.
    bool ArePrerequisiteFieldsValid(const TStringList&) override { return true; }
    // Answers true for records 1, 4, 7 and so on. HasPassedValidation answers true on even
    // records, so both answers of each come up in a long run.
    bool IsDuplicate() override { return Record % 3 == 1; }
    bool IsRejected() override { return false; }
    // Rejection queries are recorded with their arguments and always answer false.
    bool IsRecordRejected(const std::string& R, const std::string& K) override {
        Calls.push_back("rejected? " + R + "|" + K);
        return false;
    }
    bool HasPassedValidation() override { return Record % 2 == 0; }
    void RejectRecord(const std::string& R, const std::string& C, const std::string& K) override {
        Calls.push_back("reject " + R + "|" + C + "|" + K);
    }
    void RejectRecord2(const std::string& R, const std::string& C, const std::string& K, bool B) override {
        Calls.push_back("reject2 " + R + "|" + C + "|" + K + (B ? "|1" : "|0"));
    }
    void RejectAllRecords(const std::string& R, const std::string& C, const std::string& K) override {
        Calls.push_back("reject all " + R + "|" + C + "|" + K);
    }
    void RejectAllRecords2(const std::string& R, const std::string& C, const std::string& K,
                           bool B) override {
        Calls.push_back("reject all2 " + R + "|" + C + "|" + K + (B ? "|1" : "|0"));
    }
    std::vector<std::string> Calls;
    //! The number of the record the rules run on: IsDuplicate and HasPassedValidation answer by it, the same
    //! in both forms.
    int Record = 0;
};

// The sample lines, then for each record type copies of its first line with each probe in each field, then
// for the FD layout the lines of the FD rule fixtures.
std::vector<std::string> FixtureLines(const TRawRecordSpecs& Specs, const fs::path& SampleFile,
                                      bool FDLayout) {
    std::vector<std::string> lines;
    // Each line is copied so that a trailing '\r' can be dropped.
    for (std::string line : ReadLines(SampleFile)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // Only the first sampleCount lines, the sample itself, serve as bases; lines appended below
    // are never scanned for bases.
    const std::size_t sampleCount = lines.size();
    const fs::path fixtures = fs::path(VALDRIX_SOURCE_DIR) / "tests" / "validation" / "fixtures" / "fdrules";
    std::vector<std::string> fixtureLines;
    // The fixture files are always read, but their lines are kept only for the FD layout, and
    // lines beginning "FH" or "FT" are skipped.
    for (const char* name : {"FDRulesCodes", "FDRulesEpisode", "FDRulesMedicalProsthetic", "FDRulesSnap",
                             "FDRulesSnap2007", "FDRulesLinks"})
        for (const std::string& line : ReadLines(fixtures / (std::string(name) + ".txt")))
            if (FDLayout && line.rfind("FH", 0) != 0 && line.rfind("FT", 0) != 0)
                fixtureLines.push_back(line);
    const TStringList records = Specs.GetAllRecordSpecsList();
    // For each record type, the first sample line its identification rule accepts becomes the
    // base. The break ends the search after one base, and types with no rule or no accepted line
    // get none.
    for (int r = 0; r < records.Count(); ++r) {
        const TRawRecordSpec& spec = *records.Objects<TRawRecordSpec>(r);
        for (std::size_t i = 0; i < sampleCount; ++i) {
            if (!spec.IdentificationRule || !spec.IdentificationRule->IsRecordType(lines[i]))
                continue;
            const std::string base = lines[i];
            // Two length variants of the base: one character short and one space long.
            lines.push_back(base.substr(0, base.size() - 1));
            lines.push_back(base + " ");
            for (const auto& field : spec.Fields)
                for (std::size_t p = 0; p < std::size(cProbes); p += cProbeStep) {
                    const char* probe = cProbes[p];
                    std::string line = base;
                    // Field Start is 1-based; start is the 0-based offset.
                    const std::size_t start = static_cast<std::size_t>(field->Start - 1);
                    const std::size_t size = static_cast<std::size_t>(field->Size);
                    // Base lines too short for the field are padded with spaces so the replace
                    // stays in range.
                    if (start + size > line.size())
                        line.resize(start + size, ' ');
                    // The probe is cut to the field size. For example, "99999999" in a 4-wide
                    // field becomes "9999", and "1" in a right-justified 4-wide field becomes "
                    // 1".
                    std::string value = std::string(probe).substr(0, size);
                    // Numbers right-justified as the file format has them, everything else left-justified.
                    value = field->Justification == fjRight ? std::string(size - value.size(), ' ') + value
                                                            : value + std::string(size - value.size(), ' ');
                    line.replace(start, size, value);
                    lines.push_back(line);
                }
            break;
        }
    }
    // The fixture lines come last, after every probe line.
    lines.insert(lines.end(), fixtureLines.begin(), fixtureLines.end());
    return lines;
}

// One run of a rule on the current record: the calls it made, then "raised" when it failed. A script rule
// that fails logs "Vdx8"; the package rule raises instead (the validator records that as "Vdx10" to "Vdx12").
std::string Outcome(TRule& Rule, TRecordingValidateLog& Log, bool Script, bool& Unbound) {
    Log.Calls.clear();
    bool raised = false;
    // EFieldNotBound only sets Unbound and is not counted as raised; any other std::exception is.
    try {
        Rule.Run();
    } catch (const EFieldNotBound&) {
        Unbound = true;
    } catch (const std::exception&) {
        raised = true;
    }
    // Only the last call is checked, so a "Vdx8" that the rule logs earlier stays in the text.
    if (Script && !Log.Calls.empty() && Log.Calls.back() == "Vdx8") {
        Log.Calls.pop_back();
        raised = true;
    }
    std::string text;
    for (const std::string& call : Log.Calls)
        text += call + "; ";
    // For example, calls "A" and "B" give "A; B; ", or "A; B; raised" after a failure. No calls
    // and no failure give the empty string, which counts as no finding.
    return raised ? text + "raised" : text;
}
} // namespace

// A sample collection: its code and its folder in the repository.
struct TSampleCollection {
    const char* Code;
    const char* Folder;
};

class PackageParity : public ::testing::TestWithParam<TSampleCollection> {};

TEST_P(PackageParity, ScriptsAndTheGeneratedPackageGiveTheSameFindings) {
    const std::string code = GetParam().Code;
    TRawDataCollectionsValdrix collections;
    collections.Load(cSampleRoot);
    TRawDataCollectionValdrix* collection = collections.FindByCode(code);
    ASSERT_NE(collection, nullptr);
    // The script form runs from the loaded rule table. The package form loads a prebuilt library
    // from the copy of the sample metadata.
    collection->LoadEditRules();
    ASSERT_TRUE(collection->EditRules);
    TRulesScript scripts(collection->EditRules.get(), *collection);
    std::unique_ptr<TRules> package = CreatePackageRules(fs::path(VALDRIX_SAMPLE_METADATA_COPY) /
                                                         GetParam().Folder / (code + "EditRules.so"));

    // The same rules in the same order.
    ASSERT_EQ(package->GetCount(), scripts.GetCount());
    ASSERT_GT(scripts.GetCount(), 0);
    // Each pair is reported with its 1-based rule number.
    for (int i = 0; i < scripts.GetCount(); ++i) {
        const TRule& s = *scripts.GetItem(i);
        const TRule& p = *package->GetItem(i);
        EXPECT_EQ(p.GetTargetRecord(), s.GetTargetRecord()) << i + 1;
        EXPECT_EQ(p.GetTargetFields(), s.GetTargetFields()) << i + 1;
        EXPECT_EQ(p.PrerequisiteFields.Lines(), s.PrerequisiteFields.Lines()) << i + 1;
        EXPECT_EQ(p.GetRunOrderMajor(), s.GetRunOrderMajor()) << i + 1;
        EXPECT_EQ(p.GetRunOrderMinor(), s.GetRunOrderMinor()) << i + 1;
        EXPECT_EQ(p.GetRuleLines(), s.GetRuleLines()) << i + 1;
    }

    TTempFolder dir;
    // The data file is written with CRLF endings. The FD layout is chosen by the "BrelmFD" prefix,
    // so Brelm2FD1920 gets no fixture lines.
    WriteFile(dir / "data.txt", [&] {
        std::string text;
        for (const std::string& line :
             FixtureLines(*collection->RecordSpecs, cSampleRoot / "SampleData" / (code + "Sample.txt"),
                          code.rfind("BrelmFD", 0) == 0))
            text += line + "\r\n";
        return text;
    }());
    TRawAllFilesProcessorValdrix processor;
    // The scan runs to the end before the raw data is handed over and cast to the Valdrix type.
    processor.StartScan(*collection->RecordSpecs, {(dir / "data.txt").string()}, false);
    while (processor.NextLine()) {
    }
    processor.FinishScan();
    std::unique_ptr<TRawDataValdrix> raw(static_cast<TRawDataValdrix*>(processor.ProvideRawData().release()));
    // Both forms share one utility library and the same datasets, but each has its own log, so
    // their calls never mix.
    TRuleUtilityFunctions utils(collection, raw.get());
    TRecordingValidateLog scriptLog, packageLog;
    scripts.SetValidateLog(&scriptLog);
    scripts.SetUtilsLibrary(&utils);
    package->SetValidateLog(&packageLog);
    package->SetUtilsLibrary(&utils);

    int runs = 0, findings = 0, unbound = 0, mismatches = 0, rejects = 0;
    const TStringList records = collection->RecordSpecs->GetAllRecordSpecsList();
    for (int r = 0; r < records.Count(); ++r) {
        const std::string& name = records[r];
        TRawdatasetValdrix* dataset = raw->GetDataset(name, "PackageParity");
        // Record types with no lines in the data have no dataset and are skipped.
        if (!dataset)
            continue;
        scripts.SetCurrentDataset(dataset);
        package->SetCurrentDataset(dataset);
        for (dataset->First(); !dataset->Eof(); dataset->Next()) {
            // Both counters advance for each record before any rule runs on it, so IsDuplicate and
            // HasPassedValidation answer both forms alike.
            ++scriptLog.Record;
            ++packageLog.Record;
            for (int i = 0; i < scripts.GetCount(); ++i) {
                // Rules are paired by index; the first loop has already checked that each pair
                // shares its target record.
                if (scripts.GetItem(i)->GetTargetRecord() != name)
                    continue;
                // readUnbound is shared by both runs, so it ends up set if either form reads an
                // unbound field.
                bool readUnbound = false;
                const std::string expected = Outcome(*scripts.GetItem(i), scriptLog, true, readUnbound);
                const std::string actual = Outcome(*package->GetItem(i), packageLog, false, readUnbound);
                ++runs;
                // findings counts runs where the script form logged or raised anything; rejects
                // counts runs that made a reject call.
                findings += !expected.empty();
                rejects += expected.find("reject") != std::string::npos;
                // A field of another record type reads as empty text in a script and raises in a package.
                if (readUnbound) {
                    ++unbound;
                    continue;
                }
                EXPECT_EQ(actual, expected)
                    << "rule " << i + 1 << " on " << name << " line "
                    << dataset->FieldByName("LineNo").AsString() << ": " << dataset->GetCurrentLineText();
            }
        }
    }
    // Bindings are dropped while raw, utils and the logs are still alive.
    scripts.ForgetBindings();
    package->ForgetBindings();
    EXPECT_GT(runs, 1000);
    EXPECT_GT(findings, 0);
    // Both answers of IsDuplicate and HasPassedValidation come up, so the reject calls are compared too.
    bool rejectRules = false;
    // Reject calls are required only when some rule text calls ValidateLog.Reject.
    for (int i = 0; i < scripts.GetCount(); ++i)
        for (const std::string& line : scripts.GetItem(i)->GetRuleLines())
            rejectRules = rejectRules || line.find("ValidateLog.Reject") != std::string::npos;
    if (rejectRules) {
        EXPECT_GT(rejects, 0);
    }
    // No rule may read a field of another record type on this data.
    EXPECT_EQ(unbound, 0);
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(SampleCollections, PackageParity,
                         ::testing::Values(TSampleCollection{"BrelmFD1920", "Brelm/BrelmFD1920"},
                                           TSampleCollection{"BrelmHF1920", "Brelm/BrelmHF1920"},
                                           TSampleCollection{"BrelmFD1718", "Brelm/BrelmFD1718"},
                                           TSampleCollection{"BrelmHF1819", "Brelm/BrelmHF1819"},
                                           TSampleCollection{"Brelm2FD1920", "Brelm/Brelm2FD1920"},
                                           TSampleCollection{"Gantrel1718", "Gantrel/Gantrel1718"}),
                         [](const ::testing::TestParamInfo<TSampleCollection>& Info) {
                             // Each instance is named by its collection code.
                             return std::string(Info.param.Code);
                         });

// CurrentDataset.FieldByName(...).Value in both forms on the small collection: a text field, LineSize (an
// integer), a name in another case, a field kept in a variable, a field of the second record type, and a
// name the dataset lacks, which raises the dataset's own error in the package.
TEST(PackageParity, CurrentDatasetReadsTheSameInBothForms) {
    TTempFolder dir;
    fs::create_directories(dir / "MetaData");
    // Works on a private copy of PKG, because rows are appended to its edit rules and a package is
    // built from them.
    fs::copy(fs::path(VALDRIX_TEST_DIR) / "fixtures" / "PKG", dir / "MetaData" / "PKG");
    TRawDataCollectionsValdrix collections;
    collections.Load(dir / "MetaData");
    auto* pkg = dynamic_cast<TRawDataCollectionValdrix*>(collections.FindByCode("PKG"));
    ASSERT_NE(pkg, nullptr);
    pkg->LoadEditRules();
    TXMLDataset& table = *pkg->EditRules;
    const std::pair<const char*, const char*> rows[] = {
        {"Episode Record", "ValidateLog.LogException('T' + CurrentDataset.FieldByName('Sex').Value);"},
        {"Episode Record",
         "var v : Variant;\nv := CurrentDataset.FieldByName('LineSize').Value;\n"
         "if VarType(v) = varInteger then ValidateLog.LogException('L' + IntToStr(v + 1));"},
        {"Episode Record", "ValidateLog.LogException('C' + CurrentDataset.FieldByName('dIaG3').Value);"},
        {"Episode Record", "var f : TField;\nf := CurrentDataset.FieldByName('Diag2');\n"
                           "if f.Value <> '' then ValidateLog.LogException('K' + f.Value);\n"
                           "ValidateLog.LogException('K' + f.Value);"},
        {"Diagnosis", "ValidateLog.LogException('P' + CurrentDataset.FieldByName('POSTCODE').Value);"},
        {"Episode Record", "ValidateLog.LogException('M');\n"
                           "ValidateLog.LogException(CurrentDataset.FieldByName('NoSuchField').Value);"},
    };
    // The rows follow the rules already in the table, so they take the last six indexes.
    for (const auto& [record, script] : rows) {
        table.Append();
        table.FieldByName("TargetRecord").SetAsString(record);
        table.FieldByName("Script").SetAsString(script);
        table.Post();
    }
    TEditRulesPackageBuilder builder(*pkg, dir / "MetaData");
    std::vector<std::string> log;
    builder.OnLog = [&log](const std::string& Text, bool) { log.push_back(Text); };
    builder.Compiler = VALDRIX_TEST_CXX;
    ASSERT_TRUE(builder.Compile()) << ::testing::PrintToString(log);

    TRulesScript scripts(pkg->EditRules.get(), *pkg);
    std::unique_ptr<TRules> package = CreatePackageRules(builder.GetCompiledPackageFile());
    ASSERT_EQ(package->GetCount(), scripts.GetCount());
    // The index of the first added rule; only the added rules run below.
    const int first = scripts.GetCount() - static_cast<int>(std::size(rows));

    // Two episode lines and one diagnosis line. LineSize is the length without CRLF: 19 for
    // "EP0001MA01B02C03D04" and 16 for the second episode, which gives "L20" and "L17".
    WriteFile(dir / "data.txt", "EP0001MA01B02C03D04\r\nDX2600\r\nEP0002F   B12   \r\n");
    TRawAllFilesProcessorValdrix processor;
    processor.StartScan(*pkg->RecordSpecs, {(dir / "data.txt").string()}, false);
    while (processor.NextLine()) {
    }
    processor.FinishScan();
    std::unique_ptr<TRawDataValdrix> raw(static_cast<TRawDataValdrix*>(processor.ProvideRawData().release()));
    TRuleUtilityFunctions utils(pkg, raw.get());
    TRecordingValidateLog scriptLog, packageLog;
    scripts.SetValidateLog(&scriptLog);
    scripts.SetUtilsLibrary(&utils);
    package->SetValidateLog(&packageLog);
    package->SetUtilsLibrary(&utils);

    std::vector<std::string> outcomes;
    for (const char* name : {"Episode Record", "Diagnosis"}) {
        TRawdatasetValdrix* dataset = raw->GetDataset(name, "PackageParity");
        ASSERT_NE(dataset, nullptr) << name;
        scripts.SetCurrentDataset(dataset);
        package->SetCurrentDataset(dataset);
        for (dataset->First(); !dataset->Eof(); dataset->Next())
            for (int i = first; i < scripts.GetCount(); ++i) {
                if (scripts.GetItem(i)->GetTargetRecord() != name)
                    continue;
                bool unbound = false;
                const std::string expected = Outcome(*scripts.GetItem(i), scriptLog, true, unbound);
                // The package run sees the same dataset position as the script run, since both are
                // bound to one dataset.
                const std::string actual = Outcome(*package->GetItem(i), packageLog, false, unbound);
                EXPECT_FALSE(unbound);
                EXPECT_EQ(actual, expected) << "rule " << i + 1 << " on " << name;
                outcomes.push_back(actual);
            }
    }
    // "CC03" reads dIaG3 as Diag3 ignoring case, "C   " keeps a blank field's spaces, "KB02; KB02;
    // " reads the kept field twice, and "M; raised" fails after its first call. The diagnosis rule
    // runs once, last.
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"TM; ", "L20; ", "CC03; ", "KB02; KB02; ", "M; raised", "TF; ",
                                        "L17; ", "C   ; ", "KB12; KB12; ", "M; raised", "P2600; "}));

    // The package raises the dataset's own error for a name it lacks, and reading with no dataset bound
    // raises as reading an unbound field does.
    TRawdatasetValdrix* episodes = raw->GetDataset("Episode Record", "PackageParity");
    package->SetCurrentDataset(episodes);
    episodes->First();
    std::string datasetMessage;
    try {
        // The dataset's own message for the missing name is taken first, to compare with the
        // package's error.
        episodes->FieldByName("NoSuchField");
    } catch (const EDatabaseError& e) {
        datasetMessage = e.what();
    }
    ASSERT_FALSE(datasetMessage.empty());
    // The last rule is the one that reads NoSuchField.
    TRule& missing = *package->GetItem(scripts.GetCount() - 1);
    try {
        missing.Run();
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), datasetMessage);
    }
    package->SetCurrentDataset(nullptr);
    // With no dataset bound, the first added rule, which reads Sex, raises EFieldNotBound.
    EXPECT_THROW(package->GetItem(first)->Run(), EFieldNotBound);
    scripts.ForgetBindings();
    package->ForgetBindings();
}
