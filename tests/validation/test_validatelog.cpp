// Tests of the validate log on the VLOG fixture: findings and record actions, prerequisites, the processing
// log's buffers, duplicates, and the reject operations with their cache.
#include "validation/unitValidateLog.h"

#include "common/unitStringList.h"
#include "foundation/unitMemTable.h"
#include "test_validatelog_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

using namespace vlog;

namespace {

class ValidateLogTest : public TVlogTest {
protected:
    void SetUp() override {
        TVlogTest::SetUp();
        Raw = BuildRawData(cValidateLogFixtures / "VLOG" / "VLOG.txt");
    }
    void TearDown() override {
        Log.reset();
        Errors.reset();
        Raw.reset();
        TVlogTest::TearDown();
    }

    //! A new errors dataset and log over Raw (after the test has set its options).
    void MakeLog() {
        Log.reset();
        Errors = std::make_unique<TErrorsDataset>(Collection, Raw.get());
        Errors->SetCalcFieldsEnabled(false);
        Log = std::make_unique<TValidateLog>(Errors.get(), Raw.get(), Collection.ErrorCodes.get());
    }
    //! The dataset of RecordName.
    TRawdatasetValdrix& Dataset(const char* RecordName) const { return *Raw->GetDataset(RecordName, "test"); }
    //! Makes the record of RecordName on line LineNo current, with action Action and no current field.
    TRawdatasetValdrix& StartRecord(const char* RecordName, int LineNo, TValidateAction Action = vaGood) {
        TRawdatasetValdrix& Records = Dataset(RecordName);
        Records.SetIndexName("");
        for (Records.First(); !Records.Eof() && Records.GetCurrentLineNo() != LineNo; Records.Next()) {
        }
        EXPECT_FALSE(Records.Eof());
        Log->SetRecordName(RecordName);
        Log->SetRecordIndex(Raw->Datasets().IndexOf(RecordName));
        Log->SetCurrentDataset(&Records);
        Log->SetLineNo(LineNo);
        Log->GetValidationState().reset();
        Log->GetValidationState().ForceAction(Action);
        Log->SetCurrentField(-1, "");
        Log->SetDataValue("Multiple");
        return Records;
    }
    //! Makes field FieldIndex of the current record current, with its value.
    void StartField(int FieldIndex) {
        auto& Records = dynamic_cast<TRawDataset&>(*Log->GetCurrentDataset());
        Log->SetCurrentField(FieldIndex, Records.RecordSpec()->GetField(FieldIndex).Name);
        Log->SetDataValue(Records.FieldView(FieldIndex));
    }
    //! The stored action of line LineNo of RecordName.
    TValidateAction StoredAction(const char* RecordName, int LineNo) const {
        return GetLineAction(Dataset(RecordName).Actions(), LineNo);
    }
    //! One text per row: "record index/line/field index/code row/value/Sex/Postcode".
    std::vector<std::string> Rows() const {
        std::vector<std::string> Result;
        TMemTable& Table = Errors->Table();
        for (Table.First(); !Table.Eof(); Table.Next()) {
            std::string Row;
            for (const char* Column : {"RecordNameIndex", "LineNo", "FieldNameIndex", "ErrorCodeIndex",
                                       "DataValue", "Sex", "Postcode"}) {
                if (!Row.empty())
                    Row += '/';
                const TField& Field = Table.FieldByName(Column);
                Row += Field.IsNull() ? std::string("-") : Field.AsString();
            }
            Result.push_back(Row);
        }
        return Result;
    }
    int CodeRow(const char* Code) const { return Errors->ErrorCodeList().Find(Code); }

    std::unique_ptr<TRawDataValdrix> Raw;
    std::unique_ptr<TErrorsDataset> Errors;
    std::unique_ptr<TValidateLog> Log;
};

TStringList Names(std::initializer_list<const char*> Items) {
    TStringList List;
    for (const char* Item : Items)
        List.Add(Item);
    return List;
}

} // namespace

TEST_F(ValidateLogTest, FindingsRaiseTheRecordActionAndCountCriticalCodes) {
    MakeLog();
    ProcessingMessageBank.Clear();
    struct {
        TValidateAction Start;
        std::vector<const char*> Codes;
        TValidateAction Expected;
        int Critical;
    } const Cases[] = {
        {vaGood, {"NOSUCH"}, vaNoAction, 0},          // a missing code still moves Good to NoAction
        {vaReject, {"E02"}, vaReject, 1},             // Critical is no worse than Reject, but counts
        {vaGood, {"E03", "E01", "e03"}, vaReject, 1}, // never lowered, codes ignoring case
        {vaGood, {"E04"}, vaRejectByAssociation, 1},
        {vaNonCritical, {"Vdx1"}, vaNonCritical, 0}, // Identify is not more severe than NonCritical
        {vaNoAction, {"W01", "E02", "RE001M1"}, vaCritical, 2}, // Reject does not replace Critical
    };
    int Critical = 0;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Codes.front());
        StartRecord("Episode Record", 1, Case.Start);
        for (const char* Code : Case.Codes)
            Log->LogException(Code);
        Critical += Case.Critical;
        EXPECT_EQ(Log->GetValidationState().GetRecordAction(), Case.Expected);
        EXPECT_EQ(Log->GetCriticalCount(), Critical);
    }
    EXPECT_EQ(ProcessingMessageBank.Count(), 1);
    EXPECT_TRUE(Banked("One or more error codes were not found."));
}

TEST_F(ValidateLogTest, FindingRowsCarryTheRecordFieldValueAndAdditionalFields) {
    MakeLog();
    StartRecord("Episode Record", 4);
    StartField(3); // Postcode
    Log->LogException("E03");
    EXPECT_FALSE(Log->GetValidationState().GetCurrentField()->Valid);
    EXPECT_TRUE(Log->GetValidationState().GetCurrentField()->Checked);
    StartRecord("Diagnosis", 5);
    Log->LogException("nosuch"); // a record-level finding: no current field
    StartRecord("Trailer", 8);
    Log->SetDataValue("0123456789012345678901234");
    Log->LogException("Vdx1");

    const std::string E03 = std::to_string(CodeRow("E03"));
    const std::string Vdx1 = std::to_string(CodeRow("Vdx1"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "0/4/3/" + E03 + "/3000/F/3000",
                          "1/5/-1/-1/Multiple/MAL/-", // Diagnosis has Sex (3 wide) but no Postcode
                          "2/8/-1/" + Vdx1 + "/01234567890123456789/-/-",
                      }));
}

TEST_F(ValidateLogTest, DisabledExceptionsLogWritesNoRowsButStillActs) {
    PerformanceOptions().SetDisableExceptionsLog(true);
    MakeLog();
    EXPECT_TRUE(Log->GetDisableErrorRows());
    StartRecord("Episode Record", 1);
    StartField(2);
    Log->LogException("E01");
    EXPECT_EQ(Errors->Table().RecordCount(), 0);
    EXPECT_EQ(Log->GetValidationState().GetRecordAction(), vaReject);
    EXPECT_EQ(Log->GetCriticalCount(), 1);
    EXPECT_FALSE(Log->GetValidationState().GetCurrentField()->Valid);
}

TEST_F(ValidateLogTest, RecordActionQuestions) {
    MakeLog();
    struct {
        TValidateAction Action;
        bool Rejected;
        bool Passed;
    } const Cases[] = {
        {vaGood, false, true},     {vaNoAction, false, true},    {vaReject, true, false},
        {vaIdentify, false, true}, {vaInternal, false, true},    {vaRejectByAssociation, true, true},
        {vaCritical, true, false}, {vaNonCritical, false, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(cstrACTIONS[Case.Action]);
        StartRecord("Episode Record", 1, Case.Action);
        EXPECT_EQ(Log->IsRejected(), Case.Rejected);
        EXPECT_EQ(Log->HasPassedValidation(), Case.Passed);
    }
}

// The value of the current field is a copy: whatever its length against the one before, also when it is taken
// from the value kept itself.
TEST_F(ValidateLogTest, DataValueIsACopyOfEveryValueGiven) {
    MakeLog();
    std::string Source = "a value longer than the short text kept in place";
    const struct {
        std::string_view Value;
        const char* Expected;
    } Cases[] = {
        {"1", "1"},
        {Source, "a value longer than the short text kept in place"},
        {std::string_view(Source).substr(2, 5), "value"},
        {"", ""},
        {Source, "a value longer than the short text kept in place"},
    };
    for (const auto& Case : Cases) {
        Log->SetDataValue(Case.Value);
        EXPECT_EQ(Log->GetDataValue(), Case.Expected);
    }
    Source.assign(Source.size(), 'x');
    EXPECT_EQ(Log->GetDataValue(), "a value longer than the short text kept in place");
    // A part of the value kept, before and after the capacity the last value needed.
    Log->SetDataValue(std::string_view(Log->GetDataValue()).substr(8, 6));
    EXPECT_EQ(Log->GetDataValue(), "longer");
    Log->SetDataValue(std::string_view(Log->GetDataValue()).substr(0, 3));
    EXPECT_EQ(Log->GetDataValue(), "lon");
}

TEST_F(ValidateLogTest, PrerequisiteFields) {
    MakeLog();
    StartRecord("Episode Record", 1);
    StartField(1); // LinkID: checked and failed
    Log->LogException("E03");
    StartField(2); // Sex: checked and valid
    Log->GetValidationState().GetCurrentField()->Checked = true;
    StartField(3); // Postcode: not checked

    struct {
        TStringList Fields;
        bool Expected;
        bool NotFoundMessage;
    } const Cases[] = {
        {Names({}), true, false},
        {Names({"Sex", "Postcode"}), true, false},
        {Names({"Sex", "LINKID", "Postcode"}), false, false},
        {Names({"Code"}), true, true}, // a field of another record type
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Fields.CommaText());
        ProcessingMessageBank.Clear();
        EXPECT_EQ(Log->ArePrerequisiteFieldsValid(Case.Fields), Case.Expected);
        EXPECT_EQ(Banked("One or more prerequisite fields were not found."), Case.NotFoundMessage);
    }
}

TEST_F(ValidateLogTest, ProcessingLogKeepsOnlyTracesThatAFindingCommitted) {
    MakeLog();
    StartLog();
    StartRecord("Episode Record", 1);
    StartField(1);
    Log->GetValidationState().GetCurrentField()->Checked = true;

    MainLog->BeginBuffer(); // a record's trace
    MainLog->AddLine({clfInfo}, "Validating Line: first");
    EXPECT_TRUE(Log->ArePrerequisiteFieldsValid(Names({"LinkID"})));
    MainLog->EndBuffer();

    MainLog->BeginBuffer();
    MainLog->AddLine({clfInfo}, "Validating Line: second");
    Log->LogException("E01");
    EXPECT_FALSE(Log->ArePrerequisiteFieldsValid(Names({"LinkID"})));
    MainLog->EndBuffer();

    const std::string Text = StopLog();
    EXPECT_EQ(Text.find("Validating Line: first"), std::string::npos);
    EXPECT_EQ(Text.find("Checked=True, Valid=True"), std::string::npos);
    EXPECT_NE(Text.find("Validating Line: second"), std::string::npos);
    EXPECT_NE(Text.find("LogException(\"E01\") [N.B. Value of \"LinkID\" = \"0001\"]"), std::string::npos);
    EXPECT_NE(Text.find("Field state for \"LinkID\" - Checked=True, Valid=False"), std::string::npos);
    EXPECT_NE(Text.find("ArePrerequisiteFieldsValid(\"LinkID\")=False"), std::string::npos);
}

TEST_F(ValidateLogTest, DuplicatesAreLaterRecordsOfAnEarlierKey) {
    MakeLog();
    TRawdatasetValdrix& Episodes = StartRecord("Episode Record", 6);
    const TBookmark Position = Episodes.GetBookmark();
    EXPECT_TRUE(Log->IsDuplicate()); // LinkID 0002 first came on line 4
    EXPECT_EQ(Episodes.GetBookmark(), Position);
    EXPECT_EQ(Episodes.IndexName(), "");
    StartRecord("Episode Record", 4);
    EXPECT_FALSE(Log->IsDuplicate());
    StartRecord("Diagnosis", 5); // LinkID;Code 0002/A0001 occurs once
    EXPECT_FALSE(Log->IsDuplicate());

    StartRecord("Trailer", 8);
    try {
        Log->IsDuplicate();
        FAIL() << "no index";
    } catch (const EValidateLogError& Error) {
        EXPECT_STREQ(Error.what(), "Index not set for Trailer.  Reported by IsDuplicate.");
    }

    // An unidentified line has no raw dataset: not a duplicate once the datasets are built, refused before.
    Log->SetCurrentDataset(nullptr);
    EXPECT_FALSE(Log->IsDuplicate());
    Raw->SetScanUnfinished(true);
    EXPECT_THROW(Log->IsDuplicate(), Exception);
}

TEST_F(ValidateLogTest, DuplicatesAmongManyRepeatedKeysAreEveryOccurrenceAfterTheFirst) {
    // Keys that come back throughout the file, some only once, for both an index of one field and one of two.
    std::vector<std::string> Lines;
    std::map<std::string, int> Seen;
    std::vector<bool> Expected; // per line: its key came on an earlier line
    for (int I = 0; I < 300; ++I) {
        const bool Episode = I % 3 != 2;
        char Line[32];
        if (Episode)
            std::snprintf(Line, sizeof Line, "EP%04dM2000", I % 7 == 6 ? 1000 + I : (I * 5) % 9);
        else
            std::snprintf(Line, sizeof Line, "DX%04dA%04dFEM", (I * 5) % 9, I % 4);
        const std::string Text = Line;
        Expected.push_back(Seen[Text.substr(0, Episode ? 6 : 11)]++ > 0);
        Lines.push_back(Text);
    }
    const fs::path File = Folder / "repeated.txt";
    {
        std::ofstream Out(File, std::ios::binary);
        for (const std::string& Line : Lines)
            Out << Line << "\n";
    }
    Raw = BuildRawData(File);
    MakeLog();
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        const int LineNo = static_cast<int>(I) + 1;
        StartRecord(Lines[I][0] == 'E' ? "Episode Record" : "Diagnosis", LineNo);
        EXPECT_EQ(Log->IsDuplicate(), Expected[I]) << "line " << LineNo << ": " << Lines[I];
    }
}

TEST_F(ValidateLogTest, RejectRecordAppliesAMoreSevereCodeToTheRecordFoundByKey) {
    MakeLog();
    StartRecord("Episode Record", 1);
    TRawdatasetValdrix& Diagnoses = Dataset("Diagnosis");
    Diagnoses.First();
    Diagnoses.Next();
    const TBookmark Position = Diagnoses.GetBookmark();

    Log->RejectRecord("Diagnosis", "E01", "0001,\"A0001\""); // NoAction -> Reject, row written
    EXPECT_EQ(StoredAction("Diagnosis", 2), vaReject);
    EXPECT_TRUE(Log->IsRecordRejected("Diagnosis", "0001,A0001"));
    EXPECT_FALSE(Log->IsRecordRejected("Diagnosis", "0001,B0002"));
    Log->RejectRecord2("Diagnosis", "RE001M", "0001,A0001", true); // Critical is not worse: no row
    Log->RejectRecord("Diagnosis", "RE001M", "0001,A0001");        // the same without the flag: a row
    EXPECT_EQ(StoredAction("Diagnosis", 2), vaReject);
    Log->RejectRecord("Diagnosis", "E04", "0002"); // a leading part of the key: the first such record
    EXPECT_EQ(StoredAction("Diagnosis", 5), vaRejectByAssociation);

    const std::string Diagnosis = std::to_string(Raw->Datasets().IndexOf("Diagnosis"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          Diagnosis + "/2/-/" + std::to_string(CodeRow("E01")) + "/-/FEM/-",
                          Diagnosis + "/2/-/" + std::to_string(CodeRow("RE001M")) + "/-/FEM/-",
                          Diagnosis + "/5/-/" + std::to_string(CodeRow("E04")) + "/-/MAL/-",
                      }));
    // The current record is not touched, and the other dataset is where it stood.
    EXPECT_EQ(Log->GetValidationState().GetRecordAction(), vaGood);
    EXPECT_EQ(Log->GetCriticalCount(), 0);
    EXPECT_EQ(Diagnoses.GetBookmark(), Position);
}

TEST_F(ValidateLogTest, KeysThatFindNothingOrCannotBeSearched) {
    MakeLog();
    StartRecord("Episode Record", 1);
    EXPECT_FALSE(Log->IsRecordRejected("Diagnosis", "0009,A0001"));
    EXPECT_TRUE(Banked("One or more \"Diagnosis\" records could not be found."));
    ProcessingMessageBank.Clear();
    Log->RejectRecord("Episode Record", "E01", "");
    EXPECT_TRUE(Banked("One or more \"Episode Record\" records could not be found."));
    EXPECT_FALSE(Log->IsRecordRejected("NoSuchRecord", "0001"));
    Log->RejectRecord("NoSuchRecord", "E01", "0001");
    EXPECT_THROW(Log->RejectRecord("Diagnosis", "E01", "0001,A0001,FEM"), EValidateLogError);
    EXPECT_THROW(Log->IsRecordRejected("Trailer", "000008"), EValidateLogError);
    EXPECT_EQ(Errors->Table().RecordCount(), 0);
}

TEST_F(ValidateLogTest, RejectAllRecordsOnceForEachDistinctCall) {
    for (const bool OnDisk : {false, true}) {
        SCOPED_TRACE(OnDisk ? "cache on disk" : "cache in memory");
        PerformanceOptions().SetRejectAllRecordsCommandsCacheOnDisk(OnDisk);
        Raw = BuildRawData(cValidateLogFixtures / "VLOG" / "VLOG.txt");
        MakeLog();
        StartLog({liDebug});
        StartRecord("Episode Record", 4);
        TRawdatasetValdrix& Diagnoses = Dataset("Diagnosis");
        Diagnoses.Last();
        const TBookmark Position = Diagnoses.GetBookmark();

        Log->RejectAllRecords("Diagnosis", "E04", "0002");
        EXPECT_EQ(StoredAction("Diagnosis", 5), vaRejectByAssociation);
        EXPECT_EQ(StoredAction("Diagnosis", 7), vaRejectByAssociation);
        EXPECT_EQ(StoredAction("Diagnosis", 2), vaNoAction);
        EXPECT_EQ(Errors->Table().RecordCount(), 2);
        EXPECT_EQ(Diagnoses.GetBookmark(), Position);
        EXPECT_FALSE(Diagnoses.RangeActive());

        Log->RejectAllRecords("Diagnosis", "E04", "0002"); // a repeat: nothing
        EXPECT_EQ(Errors->Table().RecordCount(), 2);
        Log->RejectAllRecords2("Diagnosis", "E01", "0002", true); // another code: worse, two rows
        EXPECT_EQ(Errors->Table().RecordCount(), 4);
        EXPECT_EQ(StoredAction("Diagnosis", 7), vaReject);

        // Calls that differ only beyond some length are different calls.
        Log->RejectAllRecords2("Diagnosis", "RE001M1", "0001", true); // two rows
        Log->RejectAllRecords2("Diagnosis", "RE001M", "0001", true);  // not worse than Reject: no rows
        EXPECT_EQ(Errors->Table().RecordCount(), 6);
        Log->RejectAllRecords("Diagnosis", "RE001M", "0001"); // the flag is not part of the call's key
        EXPECT_EQ(Errors->Table().RecordCount(), 6);
        const std::string Long(60, 'x');
        Log->RejectAllRecords("Diagnosis", "E01", Long + "1");
        Log->RejectAllRecords("Diagnosis", "E01", Long + "2");
        Log->RejectAllRecords("Diagnosis", "E01", Long + "2"); // the one true repeat

        const std::string Text = StopLog();
        std::size_t Notes = 0;
        for (std::size_t At = Text.find("Note: Duplicate RejectAllRecords Call"); At != std::string::npos;
             At = Text.find("Note: Duplicate RejectAllRecords Call", At + 1))
            ++Notes;
        EXPECT_EQ(Notes, 3u);
        EXPECT_NE(Text.find("RejectAllRecords(Diagnosis, E04, 0002)"), std::string::npos);
    }
}

TEST_F(ValidateLogTest, ARejectAllCallRefusedBeforeTheDatasetsAreWholeIsCarriedOutLater) {
    MakeLog();
    StartRecord("Episode Record", 1);
    Raw->SetScanUnfinished(true);
    EXPECT_THROW(Log->RejectAllRecords("Diagnosis", "E01", "0001"), Exception);
    Raw->SetScanUnfinished(false);
    Log->RejectAllRecords("Diagnosis", "E01", "0001");
    EXPECT_EQ(StoredAction("Diagnosis", 2), vaReject);
    EXPECT_EQ(StoredAction("Diagnosis", 3), vaReject);
}

// The log keeps, per list of names, the positions the state gave: its answers must stay those of asking the
// state name by name, over records, record types, fields not yet visited and a position renamed in place.
TEST_F(ValidateLogTest, PrerequisiteAnswersStayTheStatesOverRecordsAndRecordTypes) {
    MakeLog();
    TValidateLog Reference(nullptr, Raw.get(), Collection.ErrorCodes.get());
    // Asked only with positions its caller keeps, as the validator's plans ask.
    TValidateLog Planned(nullptr, Raw.get(), Collection.ErrorCodes.get());
    TValidateLog::TPrerequisitePositions Known;
    const TStringList Fields = Names({"Sex", "LINKID", "Postcode", "Code"});
    // The answer asked name by name through the state, stopping at the first failed field.
    auto Asked = [&Fields](TValidateLog& L, bool& NotFound) {
        NotFound = false;
        for (int i = 0; i < Fields.Count(); ++i) {
            const TFieldState* Field = L.GetValidationState().GetPrerequisiteField(Fields[i]);
            if (!Field)
                NotFound = true;
            else if (Field->Checked && !Field->Valid)
                return false;
        }
        return true;
    };
    static const std::string Renamed = "Other";
    struct {
        const char* Record;
        int Line;
        std::vector<int> Visited;
        int Failed;         // a visited field checked and failed; -1 for none
        int RenamedInPlace; // a position named "Other" through the state's own copy; -1 for none
    } const Steps[] = {
        {"Episode Record", 1, {}, -1, -1},
        {"Episode Record", 1, {1, 2, 3}, 2, -1},
        {"Episode Record", 4, {1}, -1, -1},
        {"Episode Record", 4, {1, 2, 3}, 1, -1},
        {"Diagnosis", 5, {1, 3}, 3, -1},
        {"Episode Record", 6, {2, 3}, 3, -1},
        {"Episode Record", 6, {1, 2, 3}, -1, 2},
        {"Episode Record", 4, {1, 2, 3}, 2, -1},
        {"Trailer", 8, {}, -1, -1},
        {"Episode Record", 1, {3}, 3, -1},
    };
    int StepNo = 0;
    for (const auto& Step : Steps) {
        SCOPED_TRACE(StepNo++);
        TRawdatasetValdrix& Records = StartRecord(Step.Record, Step.Line);
        for (TValidateLog* L : {&Reference, &Planned}) {
            L->SetRecordName(Step.Record);
            L->SetCurrentDataset(&Records);
            L->GetValidationState().reset();
        }
        for (TValidateLog* L : {Log.get(), &Reference, &Planned}) {
            for (const int Index : Step.Visited) {
                L->SetCurrentField(Index, Records.RecordSpec()->GetField(Index).Name);
                L->GetValidationState().GetCurrentField()->Checked = true;
                L->GetValidationState().GetCurrentField()->Valid = Index != Step.Failed;
            }
            if (Step.RenamedInPlace >= 0)
                L->GetValidationState().SetCurrentField(Step.RenamedInPlace, Renamed);
        }
        ProcessingMessageBank.Clear();
        const bool Answer = Log->ArePrerequisiteFieldsValid(Fields);
        const bool AnswerNotFound = Banked("One or more prerequisite fields were not found.");
        ProcessingMessageBank.Clear();
        const bool PlannedAnswer = Planned.ArePrerequisiteFieldsValid(Fields, Known);
        const bool PlannedNotFound = Banked("One or more prerequisite fields were not found.");
        bool ReferenceNotFound;
        EXPECT_EQ(Answer, Asked(Reference, ReferenceNotFound));
        EXPECT_EQ(AnswerNotFound, ReferenceNotFound);
        EXPECT_EQ(PlannedAnswer, Answer);
        EXPECT_EQ(PlannedNotFound, AnswerNotFound);
    }
}
