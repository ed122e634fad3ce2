// The identification pass: the walk through the record tree, both ways of running it, progress and raw data.
#include "foundation/unitProgressStatus.h"
#include "rawdata/unitRawFileProcessorValdrix.h"
#include "rawdata_test_support.h"
#include "test_textfile_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::string Lines(const std::string& Letters) {
    std::string Text;
    for (char C : Letters)
        Text += std::string(1, C) + "K001 123\r\n";
    return Text;
}

// The record type of every line ("?" for an unidentified line), one letter each.
std::string Identify(TTinyFormat& Format, const std::string& Letters) {
    TTestFolder Folder;
    std::string File = Folder.Write("data.txt", Lines(Letters));
    TRawAllFilesProcessorValdrix P;
    P.FileIndexesOnDisk = P.RawDatasetIndexesOnDisk = false;
    P.StartScan(*Format.Specs, {File}, true);
    std::string Types;
    while (P.NextLine())
        Types += P.CurrentRecordName().empty() ? "?" : P.CurrentRecordName();
    P.FinishScan();
    return Types;
}

TEST(IdentificationWalk, FollowsTheRecordTreeForwardOnly) {
    auto F = MakeEpisodeFormat();
    struct {
        const char* Lines;
        const char* Types;
    } Cases[] = {
        {"HEDDPEDT", "HEDDPEDT"}, // children below their parent, a parent repeated
        {"HEPDT", "HEP?T"},       // no way back to an earlier sibling; the next line searches afresh
        {"HEHE", "HE?E"},         // a record type that occurs once does not come again
        {"DPE", "DPE"},           // a nested record type at the start is found depth first
        {"XH", "?H"},             // an unidentified line, then a fresh search
        {"TH", "T?"},             // nothing after the last top-level record type
        {"HDT", "HDT"},           // a child without its parent's line
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Identify(*F, Case.Lines), Case.Types) << Case.Lines;
}

TEST(IdentificationWalk, ARecordTypeWithoutRuleAcceptsEveryLine) {
    TTinyFormat F;
    F.Specs->Add(F.Record("Any", 0, false, {{"All", 1, 5}}));
    EXPECT_EQ(Identify(F, "XYZ"), "AnyAnyAny");
}

TEST(IdentificationPass, ItsOwnPassReportsProgressInOrderAndBuildsTheDatasets) {
    TTestFolder Folder;
    std::string File = Folder.Write("episodes.txt", Lines("HEDXPET"));
    auto F = MakeEpisodeFormat();
    std::vector<std::string> Seen;
    ProgressStatus.OnProgress = [&](TProgressKind Kind, const std::string& Msg, float, bool) {
        if (Seen.empty() || Seen.back() != std::to_string(Kind) + Msg)
            Seen.push_back(std::to_string(Kind) + Msg);
    };
    TRawAllFilesProcessorValdrix P;
    P.StartScan(*F->Specs, {File}, false);
    while (P.NextLine()) {
    }
    P.FinishScan();
    ProgressStatus.OnProgress = nullptr;
    ASSERT_GE(Seen.size(), 6u);
    EXPECT_EQ(Seen[0], "1@NewTitle=Scanning file...");
    EXPECT_EQ(Seen[1], "1@ValidationFile=episodes.txt");
    EXPECT_EQ(Seen[2].substr(0, 25), "1episodes.txt - 1 Line(s)");
    EXPECT_EQ(Seen[Seen.size() - 3], "1episodes.txt - 7 Total Line(s)");
    EXPECT_EQ(Seen[Seen.size() - 2], "2");
    EXPECT_EQ(Seen.back(), "36 records found.");
    EXPECT_EQ(P.LinesRead(), 7);

    auto Unidentified = P.DetachUnidentifiedLines();
    ASSERT_EQ(Unidentified->StoredRowCount(), 1u);
    Unidentified->First();
    EXPECT_EQ(Unidentified->FieldByName("LineNo").AsInteger(), 4);
    EXPECT_EQ(Unidentified->FieldByName("FilePos").AsInteger(), 33); // three lines of 9 characters and CR LF
    EXPECT_EQ(P.MaxUnidentifiedLineLength(), 9);

    auto Raw = P.ProvideRawData();
    auto& Data = dynamic_cast<TRawDataValdrix&>(*Raw);
    std::string Names;
    for (int I = 0; I < Data.Datasets().GetCount(); ++I)
        Names += Data.Datasets().GetItem(I)->GetRecordName() +
                 std::to_string(Data.Datasets().GetItem(I)->RecordCount());
    EXPECT_EQ(Names, "H1E2D1P1T1");
    EXPECT_NE(Data.GetDataset("e", "Test"), nullptr); // names ignore case
}

TEST(IdentificationPass, DrivenByTheValidatorDatasetsAreRefusedUntilTheScanEnds) {
    TTestFolder Folder;
    std::string File = Folder.Write("driven.txt", Lines("HEDDT"));
    auto F = MakeEpisodeFormat();
    TRawAllFilesProcessorValdrix P;
    P.StartScan(*F->Specs, {File}, true);
    auto Early = P.ProvideRawData();
    auto& EarlyData = dynamic_cast<TRawDataValdrix&>(*Early);
    EXPECT_THROW(EarlyData.GetDataset("D", "IsDuplicate"), Exception);
    int N = 0;
    while (P.NextLine()) {
        ASSERT_NE(P.CurrentLine(), nullptr);
        EXPECT_EQ(P.CurrentLine()->FieldByName("Rec").AsString(), P.CurrentRecordName());
        P.SetCurrentLineAction(++N == 3 ? vaReject : vaGood);
    }
    EXPECT_THROW(EarlyData.GetDataset("D", "IsDuplicate"), Exception);
    P.FinishScan();
    auto Raw = P.ProvideRawData();
    auto* D = dynamic_cast<TRawDataValdrix&>(*Raw).GetDataset("D", "IsDuplicate");
    ASSERT_NE(D, nullptr);
    D->First();
    EXPECT_EQ(D->FieldByName("Action").AsInteger(), vaReject);
    D->Next();
    EXPECT_EQ(D->GetRecordAction(), vaGood);
}

TEST(IdentificationPass, AnEmptyFileAndTheFileCountRule) {
    TTestFolder Folder;
    auto F = MakeEpisodeFormat();
    TRawAllFilesProcessorValdrix P;
    P.StartScan(*F->Specs, {Folder.Write("empty.txt", "")}, false);
    EXPECT_FALSE(P.NextLine());
    P.FinishScan();
    auto Raw = P.ProvideRawData();
    EXPECT_EQ(Raw->Datasets().GetCount(), 0);
    EXPECT_TRUE(Raw->Datasets().Loaded());

    TRawAllFilesProcessorValdrix Two;
    EXPECT_THROW(Two.StartScan(*F->Specs, {Folder.Write("a", "H"), Folder.Write("b", "T")}, true), Exception);
    TRawAllFilesProcessorValdrix Missing;
    EXPECT_THROW(Missing.StartScan(*F->Specs, {Folder.File("none.txt")}, true), Exception);
}

// A line's length is kept as a 32-bit integer: a longer line stops the pass, both ways of running it, with an
// error that names the line and the limit (lowered here, so that the file stays small).
TEST(IdentificationPass, ALineLongerThanTheLimitStopsThePassNamingTheLineAndTheLimit) {
    EXPECT_EQ(RawMaxLineLength, std::size_t{2147483647});
    EXPECT_EQ(TRawAllFilesProcessorValdrix().MaxLineLength, RawMaxLineLength);
    TTestFolder Folder;
    auto F = MakeEpisodeFormat();
    const std::string File = Folder.Write("long.txt", "HK001 123\r\nEK001 123 45\r\nT\r\n");
    for (const bool DrivenByValidator : {false, true}) {
        TRawAllFilesProcessorValdrix P;
        P.FileIndexesOnDisk = P.RawDatasetIndexesOnDisk = false;
        P.MaxLineLength = 11;
        P.StartScan(*F->Specs, {File}, DrivenByValidator);
        EXPECT_TRUE(P.NextLine());
        try {
            P.NextLine();
            ADD_FAILURE() << "the line of 12 bytes was read";
        } catch (const EInOutError& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      "Line 2 of \"" + File +
                          "\" is longer than 11 bytes; longer lines cannot be validated.");
        }
    }
}

TEST(IdentificationPass, OneFilePerTopLevelRecordTypeRestartsLineNumbers) {
    TTestFolder Folder;
    TTinyFormat F;
    F.Specs->Add(F.Record("A", 'A', false, {{"Rec", 1, 1}}));
    F.Specs->Add(F.Record("B", 'B', false, {{"Rec", 1, 1}}));
    TRawAllFilesProcessor P;
    P.StartScan(*F.Specs, {Folder.Write("a.txt", "A\nA\n"), Folder.Write("b.txt", "B\n")}, true);
    std::string Seen;
    while (P.NextLine())
        Seen += P.CurrentRecordName() + std::to_string(P.CurrentLineNo());
    P.FinishScan();
    EXPECT_EQ(Seen, "A1A2B1");
    EXPECT_EQ(P.LinesRead(), 3);
}

// A line is filed under one record type only, so the record types of a file keep their line actions in one
// array of the file's lines; line numbers restart in each file, so files never share one.
TEST(IdentificationPass, LineActionsAreKeptPerFileAndReadBackPerRecordType) {
    TTestFolder Folder;
    TTinyFormat F;
    auto Parent = F.Record("A", 'A', false, {{"Rec", 1, 1}});
    TTinyFormat::Child(*Parent, F.Record("C", 'C', false, {{"Rec", 1, 1}}));
    F.Specs->Add(std::move(Parent));
    F.Specs->Add(F.Record("B", 'B', false, {{"Rec", 1, 1}}));
    TRawAllFilesProcessorValdrix P;
    P.StartScan(*F.Specs, {Folder.Write("a.txt", "A\nC\nA\nC\n"), Folder.Write("b.txt", "B\nB\n")}, true);
    const std::map<std::string, TValidateAction> Given = {{"A1", vaReject},      {"C2", vaGood},
                                                          {"A3", vaGood},        {"C4", vaCritical},
                                                          {"B1", vaNonCritical}, {"B2", vaGood}};
    while (P.NextLine())
        P.SetCurrentLineAction(Given.at(P.CurrentRecordName() + std::to_string(P.CurrentLineNo())));
    P.FinishScan();
    auto Raw = P.ProvideRawData();
    auto& Data = dynamic_cast<TRawDataValdrix&>(*Raw);
    std::string Read;
    for (const char* Name : {"A", "C", "B"}) {
        TRawdatasetValdrix* D = Data.GetDataset(Name, "Test");
        ASSERT_NE(D, nullptr);
        for (D->First(); !D->Eof(); D->Next())
            Read += std::string(Name) + std::to_string(D->GetCurrentLineNo()) + "=" +
                    cstrACTIONS[D->GetRecordAction()] + " ";
    }
    EXPECT_EQ(Read, std::string("A1=") + cstrACTIONS[vaReject] + " A3=" + cstrACTIONS[vaGood] +
                        " C2=" + cstrACTIONS[vaGood] + " C4=" + cstrACTIONS[vaCritical] +
                        " B1=" + cstrACTIONS[vaNonCritical] + " B2=" + cstrACTIONS[vaGood] + " ");
    const TValidateActionArray& OfA = Data.GetDataset("A", "Test")->Actions();
    EXPECT_EQ(&OfA, &Data.GetDataset("C", "Test")->Actions());
    EXPECT_NE(&OfA, &Data.GetDataset("B", "Test")->Actions());
    EXPECT_EQ(OfA.size(), 5u); // one byte per line of the file (line numbers start at 1)
    // A changed action of one record type leaves the other's lines as they were.
    TRawdatasetValdrix* A = Data.GetDataset("A", "Test");
    A->First();
    A->SetRecordAction(vaGood);
    TRawdatasetValdrix* C = Data.GetDataset("C", "Test");
    C->First();
    EXPECT_EQ(A->GetRecordAction(), vaGood);
    EXPECT_EQ(C->GetRecordAction(), vaGood);
    C->Next();
    EXPECT_EQ(C->GetRecordAction(), vaCritical);
}

TEST(IdentificationPass, TheLineDatasetGivesWhatTheLineHolds) {
    TTestFolder Folder;
    auto F = MakeEpisodeFormat();
    TRawAllFilesProcessor P;
    P.StartScan(*F->Specs, {Folder.Write("short.txt", "EK0\n")}, true);
    ASSERT_TRUE(P.NextLine());
    TRawLineDataset& L = *P.CurrentLine();
    EXPECT_EQ(L.FieldByName("Key").AsString(), "K0"); // the line ends inside the field
    EXPECT_EQ(L.FieldByName("Val").AsString(), "");   // and before this one
    EXPECT_EQ(L.FieldByName("LineSize").AsInteger(), 3);
    EXPECT_EQ(L.FieldByName("LineNo").AsInteger(), 1);
}

TEST(IdentificationPass, EveryLineOfTheSampleFileIsIdentified) {
    TRawRecordSpecs Specs;
    Specs.LoadFromFile(std::string(VALDRIX_SOURCE_DIR) +
                       "/MetaData/Brelm/BrelmFD1920/BrelmFD1920FileFormat.XML");
    TRawAllFilesProcessorValdrix P;
    P.StartScan(Specs, {std::string(VALDRIX_SOURCE_DIR) + "/MetaData/SampleData/BrelmFD1920Sample.txt"},
                true);
    int Lines = 0, Identified = 0;
    while (P.NextLine()) {
        ++Lines;
        Identified += P.CurrentLine() != nullptr;
    }
    P.FinishScan();
    EXPECT_EQ(Lines, 35);
    EXPECT_EQ(Identified, 35);
    auto Raw = P.ProvideRawData();
    int Records = 0;
    for (int I = 0; I < Raw->Datasets().GetCount(); ++I)
        Records += Raw->Datasets().GetItem(I)->RecordCount();
    EXPECT_EQ(Records, 35);
}

} // namespace
