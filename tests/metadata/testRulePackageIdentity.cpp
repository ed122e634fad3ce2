// Tests of the digests that tie a compiled rule package to its collection's file format and edit rules: what
// changes them and what does not.
#include "metadata/unitRulePackageIdentity.h"

#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

// Loads a shipped file format and changes one field of the first record that has at least two
// fields. Changes to size, start, name and type must change the digest; changes to the description
// and the lookup table must not.
TEST(RulePackageIdentity, TheFileFormatDigestFollowsTheRecordLayoutsOnly) {
    const fs::path Format =
        fs::path(VALDRIX_SOURCE_DIR) / "MetaData" / "Brelm" / "BrelmFD1920" / "BrelmFD1920FileFormat.XML";
    TRawRecordSpecs Specs;
    Specs.LoadFromFile(Format);
    const std::string Original = FileFormatDigest(Specs);
    // The digest is a string of fixed length, 64 characters.
    EXPECT_EQ(Original.size(), 64u);
    const struct {
        const char* Change;
        std::function<void(TRawFieldSpec&)> Apply;
        bool Changes;
    } Cases[] = {
        {"size", [](TRawFieldSpec& F) { F.Size += 1; }, true},
        {"start", [](TRawFieldSpec& F) { F.Start += 1; }, true},
        {"name", [](TRawFieldSpec& F) { F.Name += "X"; }, true},
        {"type", [](TRawFieldSpec& F) { F.DataType = F.DataType == fdtDate ? fdtNumeric : fdtDate; }, true},
        {"description", [](TRawFieldSpec& F) { F.Description += " (changed)"; }, false},
        {"lookup table", [](TRawFieldSpec& F) { F.LookupTable = "lookupOther"; }, false},
    };
    // Field index 1 is changed, so the record must have two fields. The assert stops the test if
    // no record has.
    int Record = 0;
    while (Record < Specs.GetCount() && Specs.GetItem(Record).GetFieldCount() < 2)
        ++Record;
    ASSERT_LT(Record, Specs.GetCount());
    for (const auto& C : Cases) {
        // Each case reloads from the file, so the changes never pile up and each comparison tests
        // one change.
        TRawRecordSpecs Changed;
        Changed.LoadFromFile(Format);
        C.Apply(Changed.GetItem(Record).GetField(1));
        EXPECT_EQ(FileFormatDigest(Changed) != Original, C.Changes) << C.Change;
    }
    TRawRecordSpecs Renamed;
    Renamed.LoadFromFile(Format);
    // The name of a record type counts as well as the fields.
    Renamed.GetItem(0).Name += "X";
    EXPECT_NE(FileFormatDigest(Renamed), Original);
}

TEST(RulePackageIdentity, TheEditRulesDigestFollowsTheColumnsRulesAreMadeOf) {
    struct TRow {
        std::string Target, Fields, Script, Description;
    };
    // Builds an in-memory table with the rule columns. Only target, fields, script and description
    // are filled; the prerequisite and run-order columns are left empty. The cursor is placed on
    // the 0-based row StandOn, which is table record StandOn + 1. The check after the digest shows
    // that EditRulesDigest puts the cursor back where it was.
    auto Digest = [](const std::vector<TRow>& Rows, int StandOn = 0) {
        auto Table = DatasetUtils::CreateMemoryTable();
        for (const char* Name : {"TargetRecord", "Fields", "Script", "PrerequisiteFields", "RunOrderMajor",
                                 "RunOrderMinor", "Description"})
            Table->FieldDefs().Add(Name, ftString, 200);
        Table->Open();
        for (const TRow& R : Rows)
            Table->AppendRecord({Variant(R.Target), Variant(R.Fields), Variant(R.Script), Variant(""),
                                 Variant(""), Variant(""), Variant(R.Description)});
        Table->SetRecNo(StandOn + 1);
        const std::string Result = EditRulesDigest(Table.get());
        EXPECT_EQ(Table->RecNo(), StandOn + 1) << "the current record moved";
        return Result;
    };
    const std::vector<TRow> Rules = {{"Episode", "Sex", "ValidateLog.LogException('E1');", "first"},
                                     {"Episode", "", "ValidateLog.LogException('E2');", "second"}};
    // The digest is taken on the second record and then compared with one taken on the first, so
    // the cursor position must not affect it.
    const std::string Original = Digest(Rules, 1);
    EXPECT_EQ(Digest(Rules), Original);
    // Rewording a description keeps the digest. A trailing space in a script, swapping the order
    // of rules or dropping a rule changes it. A null table gives a digest distinct from this one.
    EXPECT_EQ(Digest({{Rules[0].Target, Rules[0].Fields, Rules[0].Script, "reworded"}, Rules[1]}), Original);
    EXPECT_NE(Digest({{Rules[0].Target, Rules[0].Fields, Rules[0].Script + " ", "first"}, Rules[1]}),
              Original);
    EXPECT_NE(Digest({Rules[1], Rules[0]}), Original);
    EXPECT_NE(Digest({Rules[0]}), Original);
    EXPECT_NE(EditRulesDigest(nullptr), Original);
}
