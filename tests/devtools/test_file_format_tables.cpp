// The file-format editor's tables: numbering, repeated fields listed once, saves that keep every frequency
// range, record edits and inserted record types written, names refused, and the flat export table.
#include "devtools_test_support.h"

#include "devtools/unitFileFormatTables.h"
#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

class FileFormatTables : public ::testing::Test {
protected:
    // Each test edits a copy of the FF fixture in a temporary folder, with the tables built from
    // its loaded record specs.
    void SetUp() override {
        fs::create_directories(Dir / "MetaData");
        fs::copy(fs::path(VALDRIX_TEST_DIR) / "fixtures" / "FF", Dir / "MetaData" / "FF");
        Collections.Load(Dir / "MetaData");
        Collection = Collections.FindByCode("FF");
        ASSERT_NE(Collection, nullptr);
        Tables.Build(*Collection->RecordSpecs);
    }
    std::string FormatFile() const { return ReadFile(Dir / "MetaData" / "FF" / "FFFileFormat.XML"); }
    // Returns the first row whose name matches exactly. A missing name throws, which fails the
    // test.
    TFileFormatFieldRow& Field(const std::string& Name) {
        for (TFileFormatFieldRow& Row : Tables.Fields)
            if (Row.Name == Name)
                return Row;
        throw std::runtime_error("no field " + Name);
    }
    // Every field's range, by record type and name, as loaded from the file.
    std::vector<std::string> Ranges() {
        // Reads the file into a fresh collection, so the result shows what was saved rather than
        // what is held in memory.
        TRawDataCollectionsValdrix Reloaded;
        Reloaded.Load(Dir / "MetaData");
        std::vector<std::string> Result;
        // The generic lambda passes itself as Self to recurse into child record types, parent
        // before children. Occurrences with RepeatOf set are skipped, so a repeated field counts
        // once.
        auto Walk = [&](auto& Self, const TRawRecordSpecs& Specs) -> void {
            for (const auto& Spec : Specs.Items) {
                for (const auto& F : Spec->Fields)
                    if (!F->RepeatOf)
                        Result.push_back(Spec->Name + "." + F->Name + "=" +
                                         std::to_string(F->FrequencyTableRange));
                Self(Self, *Spec->ChildSpecs);
            }
        };
        Walk(Walk, *Reloaded.FindByCode("FF")->RecordSpecs);
        return Result;
    }

    TTempFolder Dir;
    TRawDataCollectionsValdrix Collections;
    TRawDataCollectionValdrix* Collection = nullptr;
    TFileFormatTables Tables;
};

} // namespace

TEST_F(FileFormatTables, NumbersRecordTypesDepthFirstAndListsARepeatedFieldOnce) {
    // IDs are 1-based in depth-first order: Header is 1, its child Episode is 2 with ParentID 1,
    // and Trailer is 3. A ParentID of -1 marks a top-level record, and Object is the row's 0-based
    // position.
    ASSERT_EQ(Tables.Records.size(), 3u);
    const std::vector<std::tuple<int, int, std::string>> Expected = {
        {1, -1, "Header"}, {2, 1, "Episode"}, {3, -1, "Trailer"}};
    for (std::size_t I = 0; I < Expected.size(); ++I) {
        EXPECT_EQ(Tables.Records[I].ID, std::get<0>(Expected[I]));
        EXPECT_EQ(Tables.Records[I].ParentID, std::get<1>(Expected[I]));
        EXPECT_EQ(Tables.Records[I].Name, std::get<2>(Expected[I]));
        EXPECT_EQ(Tables.Records[I].Object, static_cast<int>(I));
    }
    EXPECT_TRUE(Tables.Records[0].OccursOnce);
    EXPECT_NE(Tables.Records[1].IdentificationRule.find("\r\n  Result := Copy(strRecord, 1, 1) = 'E';"),
              std::string::npos);
    // Episode's three rows are its two other fields and Diag. Repetition 49 counts the first Diag
    // together with its 48 repeats.
    EXPECT_EQ(Tables.FieldRowsOf(2).size(), 3u) << "Diag listed once, not its 48 occurrences";
    EXPECT_EQ(Field("Diag").Repetition, 49);
    EXPECT_EQ(Field("Age").Justification, 2);
    EXPECT_EQ(Field("Period").DataType, 2);
}

TEST_F(FileFormatTables, TwoSavesKeepEveryRangeAndWriteEditsDeletionsAndRecordChanges) {
    // Ranges as first loaded, to compare with the file after two saves.
    const std::vector<std::string> Before = Ranges();
    Field("Period").Format = "ddmmyyyy";
    Tables.Save(*Collection);
    Field("Age").Description = "Age in years";
    // Records[2] is Trailer, which is GetItem(1) at the top level of the specs.
    Tables.Records[2].OccursOnce = false;
    Tables.Records[2].Name = "Footer";
    Tables.Save(*Collection);
    EXPECT_FALSE(Collection->RecordSpecs->GetItem(1).OccursOnce);
    EXPECT_EQ(Collection->RecordSpecs->GetItem(1).Name, "Footer");
    std::vector<std::string> After = Ranges();
    EXPECT_EQ(FormatFile().find("Trailer"), std::string::npos);
    // "Footer" is 6 characters, so replace(0, 6, ...) turns each "Footer." entry back into
    // "Trailer." before the comparison.
    for (std::string& Range : After)
        if (Range.starts_with("Footer."))
            Range.replace(0, 6, "Trailer");
    EXPECT_EQ(After, Before);
    const std::string File = FormatFile();
    EXPECT_NE(File.find("ddmmyyyy"), std::string::npos);
    EXPECT_NE(File.find("Age in years"), std::string::npos);
    EXPECT_NE(File.find("49"), std::string::npos);
    const TRawRecordSpec& Episode = Collection->RecordSpecs->GetItem(0).ChildSpecs->GetItem(0);
    // The saved spec expands Diag again into 49 fields, besides Episode's 2 others.
    EXPECT_EQ(Episode.GetFieldCount(), 2 + 49) << "occurrences derived again after the save";

    // FieldRowsOf returns indices into Fields. Rows[1] is Episode's Age row, whose removal drops
    // Age from the spec and its description from the file.
    const std::vector<int> Rows = Tables.FieldRowsOf(2);
    Tables.Fields.erase(Tables.Fields.begin() + Rows[1]);
    Tables.Save(*Collection);
    EXPECT_EQ(Collection->RecordSpecs->GetItem(0).ChildSpecs->GetItem(0).FindField("Age"), nullptr);
    EXPECT_EQ(FormatFile().find("Age in years"), std::string::npos);
}

TEST_F(FileFormatTables, AnInsertedRecordTypeIsSavedWithItsFieldsAndReloaded) {
    // The new record goes in at index 2, after Episode, with the next free ID 4 and Episode's
    // parent 1, so it is saved as Header's second child.
    const int At = Tables.InsertRecordAfter(1);
    EXPECT_EQ(At, 2);
    Tables.Records[2].Name = "Procedure";
    EXPECT_EQ(Tables.Records[2].ID, 4);
    EXPECT_EQ(Tables.Records[2].ParentID, 1);
    // AppendField takes a record ID and returns the new row's index in Fields.
    TFileFormatFieldRow& Id = Tables.Fields[static_cast<std::size_t>(Tables.AppendField(4))];
    Id.Name = "RecordId";
    Id.Start = 1;
    Id.Size = 1;
    TFileFormatFieldRow& Code = Tables.Fields[static_cast<std::size_t>(Tables.AppendField(4))];
    Code.Name = "ProcCode";
    Code.Start = 2;
    Code.Size = 7;
    Tables.Save(*Collection);

    TRawDataCollectionsValdrix Reloaded;
    Reloaded.Load(Dir / "MetaData");
    const TRawRecordSpecs& Specs = *Reloaded.FindByCode("FF")->RecordSpecs;
    ASSERT_EQ(Specs.GetItem(0).ChildSpecs->GetCount(), 2);
    const TRawRecordSpec& Procedure = Specs.GetItem(0).ChildSpecs->GetItem(1);
    EXPECT_EQ(Procedure.Name, "Procedure");
    ASSERT_EQ(Procedure.GetFieldCount(), 2);
    EXPECT_EQ(Procedure.GetField(1).Name, "ProcCode");
    // The record length follows from the last field: start 2 plus size 7, less 1, gives 8.
    EXPECT_EQ(Procedure.RecordLength, 8);
    EXPECT_EQ(Tables.Records.size(), 4u);
    // After the save the tables are rebuilt from the file. The inserted record keeps index 2 in
    // depth-first order, and Trailer moves to index 3.
    EXPECT_EQ(Tables.Records[2].Name, "Procedure") << "the tables are built again from the file";
}

TEST_F(FileFormatTables, RefusesEmptyAndRepeatedRecordNamesBeforeChangingAnything) {
    const std::string File = FormatFile();
    // A blank name and "header", which differs from "Header" only in case, are both refused.
    for (const std::string& Name : {std::string("  "), std::string("header")}) {
        Tables.Records[2].Name = Name;
        Field("Period").Format = "changed";
        EXPECT_THROW(Tables.Save(*Collection), EDataCollectionError) << Name;
        // The refusal comes before any write. The file is unchanged, and the loaded spec keeps
        // Period's old format even though the row was edited.
        EXPECT_EQ(FormatFile(), File);
        EXPECT_EQ(Collection->RecordSpecs->GetItem(0).FindField("Period")->Format, "yyyymmdd");
    }
    Tables.Records[2].Name = "header";
    try {
        Tables.Save(*Collection);
    } catch (const EDataCollectionError& E) {
        EXPECT_EQ(std::string(E.what()), "The record type name \"header\" is used twice.");
    }
}

TEST_F(FileFormatTables, ExportTableRepeatsTheRecordTypeBeforeEachFieldDepthFirst) {
    // One row per field row, so Diag counts once: 7 rows, made of Header's 2, Episode's 3 and
    // Trailer's 2.
    auto Table = CreateFileFormatExportTable(*Collection->RecordSpecs);
    ASSERT_EQ(Table->FieldCount(), 16);
    EXPECT_EQ(Table->RecordCount(), 7);
    Table->First();
    EXPECT_EQ(Table->Fields(0).FieldName(), "RecordName");
    EXPECT_EQ(Table->FieldByName("RecordName").AsString(), "Header");
    EXPECT_TRUE(Table->FieldByName("RecordOccursOnce").AsBoolean());
    EXPECT_EQ(Table->FieldByName("FieldName").AsString(), "RecordId");
    EXPECT_EQ(Table->Fields(4).FieldName(), "FieldName");
    // SetRecNo counts from 1 here: rows 1-2 are Header's and rows 3-5 are Episode's, so row 5 is
    // Diag.
    Table->SetRecNo(5);
    EXPECT_EQ(Table->FieldByName("RecordName").AsString(), "Episode");
    EXPECT_EQ(Table->FieldByName("FieldName").AsString(), "Diag");
    EXPECT_EQ(Table->FieldByName("FieldRepetition").AsInteger(), 49);
    EXPECT_EQ(Table->FieldByName("FieldLookupTable").AsString(), "lookupDiag");
}

TEST_F(FileFormatTables, AFailedWriteLeavesRowsThatSaveAgainOnceTheFileCanBeWritten) {
    const int At = Tables.InsertRecordAfter(1);
    Tables.Records[static_cast<std::size_t>(At)].Name = "Inserted";
    TFileFormatFieldRow& Id = Tables.Fields[static_cast<std::size_t>(Tables.AppendField(4))];
    Id.Name = "RecordId";
    Id.Start = 1;
    Id.Size = 1;
    const fs::path File = Dir / "MetaData" / "FF" / "FFFileFormat.XML";
    // Replacing the format file with a non-empty folder of the same name makes the write fail.
    fs::remove(File);
    fs::create_directories(File / "in the way");
    EXPECT_ANY_THROW(Tables.Save(*Collection));
    // remove_all clears that folder so the next save can write the file.
    fs::remove_all(File);
    Tables.Records[static_cast<std::size_t>(At)].Name = "Inserted again";
    // The inserted record is written once, under its new name, as Header's second child. The
    // reload gives 8 ranges: the 7 loaded plus the new RecordId.
    Tables.Save(*Collection);
    const TRawRecordSpecs& Specs = *Collection->RecordSpecs;
    ASSERT_EQ(Specs.GetItem(0).ChildSpecs->GetCount(), 2);
    EXPECT_EQ(Specs.GetItem(0).ChildSpecs->GetItem(0).Name, "Episode");
    EXPECT_EQ(Specs.GetItem(0).ChildSpecs->GetItem(1).Name, "Inserted again");
    EXPECT_EQ(Ranges().size(), 8u);
}

TEST_F(FileFormatTables, RefusesFieldsTheLoaderWouldRefuseNamingThemBeforeChangingAnything) {
    struct TCase {
        std::function<void(TFileFormatTables&)> Edit;
        std::string Message;
    };
    // Fields[3] is Episode's second field, Age, and Fields[4] is Diag. Field numbers in the
    // messages are 1-based within the record type. Diag spans columns 5-102, 2 columns for each of
    // its 49 occurrences, so 20000 occurrences would end far past column 32767.
    const std::vector<TCase> Cases = {
        {[](TFileFormatTables& T) { T.Fields[3].Name = " "; },
         "Field 2 of record type \"Episode\" has no name."},
        {[](TFileFormatTables& T) { T.Fields[4].Name = "age"; },
         "The field name \"age\" is used twice in record type \"Episode\"."},
        {[](TFileFormatTables& T) { T.Fields[3].Size = 0; },
         "The field \"Age\" of record type \"Episode\" has size 0: it must be from 1 to 32766."},
        {[](TFileFormatTables& T) { T.Fields[3].Start = 0; },
         "The field \"Age\" of record type \"Episode\" starts at column 0: it must start from column 1 to "
         "32767."},
        {[](TFileFormatTables& T) { T.Fields[4].Repetition = 20000; },
         "The field \"Diag\" of record type \"Episode\" repeats 20000 times: a repetition must be 0 or more "
         "and "
         "end by column 32767."},
    };
    const std::string File = FormatFile();
    for (const TCase& Case : Cases) {
        // Each case edits a copy of the tables, so the fixture's rows stay untouched for the next
        // case.
        TFileFormatTables Edited = Tables;
        Case.Edit(Edited);
        try {
            Edited.Save(*Collection);
            ADD_FAILURE() << "saved: " << Case.Message;
        } catch (const EDataCollectionError& E) {
            EXPECT_EQ(std::string(E.what()), Case.Message);
        }
        EXPECT_EQ(FormatFile(), File);
        // Age's loaded size stays 3 after every refusal.
        EXPECT_EQ(Collection->RecordSpecs->GetItem(0).ChildSpecs->GetItem(0).FindField("Age")->Size, 3);
    }
}

TEST_F(FileFormatTables, WarnsOfOverlappingFieldsAndFieldsPastTheRecordsSize) {
    // The fixture's fields neither overlap nor run past their record's size.
    EXPECT_TRUE(Tables.FieldWarnings().empty());
    Field("Age").Size = 4;    // into Diag, which starts at 5
    Field("Count").Start = 3; // the trailer's size stays 7: the field now ends at 8
    // Age at columns 2-5 meets Diag at column 5. Count at 3-8 (size 6) ends past the trailer's
    // size of 7.
    EXPECT_EQ(Tables.FieldWarnings(),
              (std::vector<std::string>{"The fields \"Age\" (columns 2-5) and \"Diag\" (columns 5-102) of "
                                        "record type \"Episode\" overlap.",
                                        "The field \"Count\" (columns 3-8) of record type \"Trailer\" ends "
                                        "past the record's size of 7."}));
}

namespace {

// Files of this process cannot grow past Bytes while it lives: a write beyond fails instead of raising a
// signal.
class TFileSizeLimit {
public:
    // Saves the current limit and the SIGXFSZ handler, then ignores SIGXFSZ so that an over-limit
    // write returns an error instead of ending the process. Only the soft limit is lowered to
    // Bytes.
    explicit TFileSizeLimit(rlim_t Bytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Limit = FSaved;
        Limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Limit);
    }
    // Restores the saved limit first and then the handler, the reverse of the constructor's order.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FHandler);
    }
    // Not copyable, so the saved limit and handler are restored exactly once.
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FSaved{};
    void (*FHandler)(int) = nullptr;
};

} // namespace

TEST_F(FileFormatTables, AFailedWriteLeavesTheRecordTypesAsTheFileHoldsThemAndTheRowsAsEdited) {
    Field("Period").Format = "changed";
    {
        // With a 64-byte limit the save's write fails inside this scope, and the limit is lifted
        // again at its end.
        TFileSizeLimit Limit(64);
        EXPECT_ANY_THROW(Tables.Save(*Collection));
    }
    // A failed write leaves the collection's record types as the file holds them, while the row
    // keeps its edit for the next save.
    EXPECT_EQ(Collection->RecordSpecs->GetItem(0).FindField("Period")->Format, "yyyymmdd");
    EXPECT_EQ(Field("Period").Format, "changed");
    Tables.Save(*Collection);
    EXPECT_EQ(Collection->RecordSpecs->GetItem(0).FindField("Period")->Format, "changed");
    // The save after the failure writes each field once: 7 ranges, as loaded.
    EXPECT_EQ(Ranges().size(), 7u) << "every field once, as before";
}
