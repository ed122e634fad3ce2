// Tests of the headless validator as a program: its output on each sample data file against a golden file,
// and its exit status for wrong arguments and failed runs.

#include "BrelmFD1920Generator.h"
#include "ValidateToolRun.h"
#include "foundation/unitPerformanceOptions.h"

#include "foundation/unitXMLDataset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path cSource = VALDRIX_SOURCE_DIR;
const fs::path cSample = cSource / "MetaData" / "SampleData" / "BrelmFD1920Sample.txt";

//! Runs the tool in a private user-data folder; keeps its standard output and error.
//! Runs the tool in a private user-data folder; keeps its standard output and error.
class ToolTest : public ::testing::Test, protected TValidateToolRun {
protected:
    //! Makes a program folder of the test's own, with the tool and its libraries, runs the tool from there
    //! from now on and returns the folder.
    fs::path UsePrivateProgramFolder() {
        const fs::path Bin = fs::path(VALDRIX_VALIDATE_TOOL).parent_path();
        const fs::path Program = Folder / "program";
        fs::create_directories(Program);
        Tool = (Program / fs::path(VALDRIX_VALIDATE_TOOL).filename()).string();
        std::error_code Linked;
        fs::create_hard_link(VALDRIX_VALIDATE_TOOL, Tool, Linked);
        if (Linked)
            fs::copy_file(VALDRIX_VALIDATE_TOOL, Tool);
        for (const fs::directory_entry& Library : fs::directory_iterator(Bin))
            if (Library.path().extension() == ".so")
                fs::create_symlink(Library.path(), Program / Library.path().filename());
        return Program;
    }
};

} // namespace

TEST_F(ToolTest, TheSampleFilesGiveTheGoldenOutputWithScriptsAndWithThePackage) {
    for (const char* Code :
         {"BrelmFD1920", "BrelmHF1920", "BrelmFD1718", "BrelmHF1819", "Brelm2FD1920", "Gantrel1718"}) {
        SCOPED_TRACE(Code);
        const std::string Sample =
            (cSource / "MetaData" / "SampleData" / (std::string(Code) + "Sample.txt")).string();
        const std::string Expected =
            TValidateToolRun::ReadFile(fs::path(VALDRIX_TEST_DIR) / (std::string(Code) + "Sample.expected"));
        ASSERT_FALSE(Expected.empty());
        ASSERT_EQ(RunTool({"--metadata", (cSource / "MetaData").string(), "--scripts", "--collection", Code,
                           Sample}),
                  0)
            << Err;
        EXPECT_EQ(Out, Expected);
        // The repository beside the program holds the compiled package of the collection.
        ASSERT_EQ(RunTool({"--collection", Code, Sample}), 0) << Err;
        EXPECT_EQ(Out, Expected);
    }
}

// A generated file with seeded faults of every kind the generator makes, validated in both forms: the whole
// output must stay as stored. The stored text was written by the validator itself, so this guards that faster
// paths change nothing; the sample files above guard that the findings are right. When the generator changes,
// write it again (and change nothing else in that commit):
//   gen_brelmfd1920 f.txt 3000 20191101 0.02 && printf 'F\r\n\r\nep lower case\r\nE\r\n' >> f.txt &&
//   valdrix2-validate --collection BrelmFD1920 f.txt > tests/tools/BrelmFD1920Generated.expected
TEST_F(ToolTest, AGeneratedFileWithFaultsGivesTheStoredOutputWithScriptsAndWithThePackage) {
    TRawRecordSpecs Specs;
    Specs.LoadFromFile(
        (cSource / "MetaData" / "Brelm" / "BrelmFD1920" / "BrelmFD1920FileFormat.XML").string());
    TBrelmFD1920Generator Generator(Specs, 20191101, 0.02, (cSource / "MetaData").string());
    const std::string DataFile = (Folder / "f.txt").string();
    ASSERT_GT(Generator.Write(DataFile, 3000), 9000);
    ASSERT_GT(Generator.FaultyRecords(), 100);
    // Lines that no record type takes: shorter than the record code, blank, and its letters in lower case.
    std::ofstream(DataFile, std::ios::binary | std::ios::app) << "F\r\n\r\nep lower case\r\nE\r\n";
    const std::string Expected =
        TValidateToolRun::ReadFile(fs::path(VALDRIX_TEST_DIR) / "BrelmFD1920Generated.expected");
    ASSERT_FALSE(Expected.empty());
    ASSERT_EQ(RunTool({"--metadata", (cSource / "MetaData").string(), "--scripts", "--collection",
                       "BrelmFD1920", DataFile}),
              0)
        << Err;
    EXPECT_EQ(Out, Expected);
    ASSERT_EQ(RunTool({"--collection", "BrelmFD1920", DataFile}), 0) << Err;
    EXPECT_EQ(Out, Expected);
}

// A run that stops at the critical exception limit prints what it found, says why it stopped, is not accepted
// and exits with a status of its own. The limit is an option of the file beside the program: the test runs a
// link to the program in a private folder beside such a file.
TEST_F(ToolTest, ARunStoppedAtTheCriticalLimitPrintsWhyIsNotAcceptedAndExitsWithThree) {
    const fs::path Bin = fs::path(VALDRIX_VALIDATE_TOOL).parent_path();
    const fs::path Program = UsePrivateProgramFolder();
    TPerformanceOptions(((Program / TPerformanceOptions::OptionsFileName).string()))
        .SetCriticalExceptionLimit(50);

    // A fifth of the records carry a seeded fault.
    TRawRecordSpecs Specs;
    Specs.LoadFromFile(
        (cSource / "MetaData" / "Brelm" / "BrelmFD1920" / "BrelmFD1920FileFormat.XML").string());
    TBrelmFD1920Generator Generator(Specs, 20191101, 0.2, (cSource / "MetaData").string());
    const std::string DataFile = (Folder / "f.txt").string();
    ASSERT_GT(Generator.Write(DataFile, 1000), 3000);
    const std::string Stopped =
        "File not accepted: validation stopped at the critical exception limit of 50.";
    EXPECT_EQ(RunTool({"--metadata", (Bin / "MetaData").string(), "--collection", "BrelmFD1920", DataFile}),
              3)
        << Err;
    EXPECT_NE(Out.find("\nSTOPPED\t" + Stopped + "\nACCEPTED\tN\nMESSAGE\t" + Stopped + "\n"),
              std::string::npos)
        << Out;
    EXPECT_EQ(Out.rfind("FINDING\t", 0), 0u) << "the findings so far are printed";
    EXPECT_NE(Out.find("\nRECORDS\t"), std::string::npos);

    // Without the limit the same file runs to its end.
    TPerformanceOptions(((Program / TPerformanceOptions::OptionsFileName).string()))
        .SetCriticalExceptionLimit(0);
    EXPECT_EQ(RunTool({"--metadata", (Bin / "MetaData").string(), "--collection", "BrelmFD1920", DataFile}),
              0)
        << Err;
    EXPECT_EQ(Out.find("STOPPED"), std::string::npos);
}

TEST_F(ToolTest, WrongArgumentsExitWithTwo) {
    const std::vector<std::vector<std::string>> Cases = {
        {},
        {cSample.string()},
        {"--collection"},
        {"--collection", "BrelmFD1920"},
        {"--collection", "BrelmFD1920", "--fast", cSample.string()},
        {"--collection", "BrelmFD1920", "a.txt", "b.txt"}};
    for (const auto& Arguments : Cases) {
        EXPECT_EQ(RunTool(Arguments), 2) << testing::PrintToString(Arguments);
        EXPECT_NE(Err.find("usage: valdrix2-validate"), std::string::npos);
        EXPECT_TRUE(Out.empty());
    }
}

TEST_F(ToolTest, AFailedRunExitsWithOneAndSaysWhy) {
    const std::string Metadata = (cSource / "MetaData").string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> Cases = {
        {{"--metadata", (Folder / "nowhere").string(), "--collection", "BrelmFD1920", cSample.string()},
         "Metadata directory does not exists!"},
        {{"--metadata", Metadata, "--collection", "NOSUCH", cSample.string()}, "NOSUCH"},
        {{"--metadata", Metadata, "--collection", "BrelmFD1920", (Folder / "missing.txt").string()},
         "missing.txt"}};
    for (const auto& [Arguments, Part] : Cases) {
        EXPECT_EQ(RunTool(Arguments), 1) << Part;
        EXPECT_NE(Err.find(Part), std::string::npos) << Err;
        EXPECT_TRUE(Out.empty()) << Out;
    }
}

TEST_F(ToolTest, CollectionsThatCannotBeLoadedAreNamedWithTheirErrors) {
    struct Case {
        const char* Name;
        std::function<void(std::string&)> Damage;
        const char* Part;
    };
    const Case Cases[] = {
        {"start beyond any line",
         [](std::string& Format) {
             const std::size_t Value = Format.find_first_not_of(" \r\n", Format.find("<START>") + 7);
             Format.replace(Value, 1, "99999");
         },
         "value \"99999\""},
        {"cut in half", [](std::string& Format) { Format.resize(Format.size() / 2); },
         "BrelmFD1920FileFormat.XML\" cannot be read: The document ends on line"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path Metadata = Folder / "MetaData";
        fs::remove_all(Metadata);
        fs::copy(cSource / "MetaData", Metadata, fs::copy_options::recursive);
        const fs::path FormatFile = Metadata / "Brelm" / "BrelmFD1920" / "BrelmFD1920FileFormat.XML";
        std::string Format = ReadFile(FormatFile);
        C.Damage(Format);
        std::ofstream(FormatFile, std::ios::binary | std::ios::trunc) << Format;
        EXPECT_EQ(RunTool({"--metadata", Metadata.string(), "--collection", "BrelmFD1920", cSample.string()}),
                  1);
        EXPECT_NE(Err.find(C.Part), std::string::npos) << Err;
        EXPECT_LT(Err.find(C.Part), Err.find("No Data collections found in")) << Err;
        EXPECT_TRUE(Out.empty()) << Out;
    }
}

namespace {
//! A private copy of the repository beside the program, compiled rule packages included.
fs::path CopyOfInstalledMetadata(const fs::path& Folder) {
    const fs::path Copy = Folder / "MetaData";
    fs::remove_all(Copy);
    fs::copy(fs::path(VALDRIX_VALIDATE_TOOL).parent_path() / "MetaData", Copy, fs::copy_options::recursive);
    return Copy;
}

//! The lines of Text that begin with Prefix.
std::vector<std::string> LinesStartingWith(const std::string& Text, const std::string& Prefix) {
    std::vector<std::string> Lines;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);)
        if (Line.compare(0, Prefix.size(), Prefix) == 0)
            Lines.push_back(Line);
    return Lines;
}
} // namespace

TEST_F(ToolTest, ADamagedLookupTableIsNamedWithItsError) {
    struct Case {
        const char* Name;
        const char* File; // in the Shared folder
        std::function<void(const fs::path& Shared)> Damage;
        const char* Reason;
    };
    const Case Cases[] = {
        {"truncated XML", "lookupPalliativeCareStatus.xml",
         [](const fs::path& Shared) {
             const fs::path File = Shared / "lookupPalliativeCareStatus.xml";
             const std::string Whole = ReadFile(File);
             std::ofstream(File, std::ios::binary | std::ios::trunc) << Whole.substr(0, Whole.size() / 2);
         },
         "XML is not well formed"},
        {"DAT with a bad checksum", "lookupPalliativeCareStatus.DAT",
         [](const fs::path& Shared) {
             TXMLDataset Table;
             Table.Load((Shared / "lookupPalliativeCareStatus.xml").string());
             const fs::path File = Shared / "lookupPalliativeCareStatus.DAT";
             Table.SetFileName(File.string());
             Table.Save();
             std::string Bytes = ReadFile(File);
             Bytes[Bytes.size() / 2] ^= 0x20;
             std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
         },
         "checksum"},
    };
    const std::string Expected =
        TValidateToolRun::ReadFile(fs::path(VALDRIX_TEST_DIR) / "BrelmFD1920Sample.expected");
    std::vector<std::string> DamagedFindings;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path Metadata = CopyOfInstalledMetadata(Folder);
        C.Damage(Metadata / "Shared");
        ASSERT_EQ(RunTool({"--metadata", Metadata.string(), "--collection", "BrelmFD1920", cSample.string()}),
                  0)
            << Err;
        const std::vector<std::string> Notices = LinesStartingWith(Out, "NOTICE\t");
        ASSERT_EQ(Notices.size(), 2u) << Out;
        EXPECT_EQ(Notices[0], "NOTICE\tOne or more lookup tables could not be loaded.");
        const std::string Named = "NOTICE\tThe lookup table \"" + (Metadata / "Shared" / C.File).string() +
                                  "\" could not be loaded: ";
        EXPECT_EQ(Notices[1].substr(0, Named.size()), Named) << Notices[1];
        EXPECT_NE(Notices[1].find(C.Reason), std::string::npos) << Notices[1];
        // Each record that asks the table gets the software exception of its rule (and the field that needs
        // it a failed prerequisite); the other findings stay, and both kinds of damage give the same
        // findings.
        const std::vector<std::string> Findings = LinesStartingWith(Out, "FINDING\t");
        int Failed = 0;
        for (const std::string& Finding : Findings) {
            if (Finding.find("\tPalliativeCare\tVdx10\t") != std::string::npos)
                ++Failed;
            else if (Finding.find("\tPalliativeCareDays\tVdx9\t") == std::string::npos) {
                EXPECT_NE(Expected.find(Finding + "\n"), std::string::npos) << Finding;
            }
        }
        EXPECT_GT(Failed, 0) << Out;
        if (!DamagedFindings.empty()) {
            EXPECT_EQ(Findings, DamagedFindings);
        }
        DamagedFindings = Findings;
    }
}

TEST_F(ToolTest, ARulePackageOfAnotherCollectionIsRefused) {
    const fs::path Metadata = CopyOfInstalledMetadata(Folder);
    fs::copy_file(Metadata / "Brelm" / "BrelmHF1920" / "BrelmHF1920EditRules.so",
                  Metadata / "Brelm" / "BrelmFD1920" / "BrelmFD1920EditRules.so",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(RunTool({"--metadata", Metadata.string(), "--collection", "BrelmFD1920", cSample.string()}), 1);
    EXPECT_NE(Err.find("holds the rules of the data collection BrelmHF1920, not of BrelmFD1920: it cannot be "
                       "used to validate BrelmFD1920."),
              std::string::npos)
        << Err;
    EXPECT_TRUE(Out.empty()) << Out;
}

TEST_F(ToolTest, ARulePackageFromAnEarlierEditRulesTableRunsAndAsksToBeCompiledAgain) {
    const fs::path Metadata = CopyOfInstalledMetadata(Folder);
    const fs::path Rules = Metadata / "Brelm" / "BrelmFD1920" / "BrelmFD1920EditRules.xml";
    std::string Text = ReadFile(Rules);
    const std::string Check = "ValidateLog.LogException('EW061.0');";
    const std::size_t At = Text.find(Check);
    ASSERT_NE(At, std::string::npos);
    Text.insert(At + Check.size(), " { edited after the compile }");
    std::ofstream(Rules, std::ios::binary | std::ios::trunc) << Text;
    ASSERT_EQ(RunTool({"--metadata", Metadata.string(), "--collection", "BrelmFD1920", cSample.string()}), 0)
        << Err;
    EXPECT_EQ(Out,
              TValidateToolRun::ReadFile(fs::path(VALDRIX_TEST_DIR) / "BrelmFD1920Sample.expected") +
                  "NOTICE\tThe compiled rules of BrelmFD1920 were built from an earlier edit-rules table; "
                  "compile them again.\n");
}

TEST_F(ToolTest, AFileWithoutRecordsIsNotAccepted) {
    const std::pair<const char*, std::string> Cases[] = {
        {"empty", ""},
        {"NUL bytes", std::string(4096, '\0')},
        {"unidentified lines", "not a record\nnor this\n"},
    };
    for (const char* Collection : {"BrelmFD1920", "Mondrel1920"})
        for (const auto& [Name, Bytes] : Cases) {
            SCOPED_TRACE(std::string(Collection) + ", " + Name);
            const fs::path DataFile = Folder / "data.txt";
            std::ofstream(DataFile, std::ios::binary | std::ios::trunc) << Bytes;
            EXPECT_EQ(RunTool({"--collection", Collection, DataFile.string()}), 0) << Err;
            EXPECT_NE(
                Out.find("ACCEPTED\tN\nMESSAGE\tFile not accepted: no record was identified in the file\n"),
                std::string::npos)
                << Out;
        }
}

// Damaged files of the user's (options that do not parse, a history nested deeper than any reader goes) are
// moved aside and named in a notice; the run goes on and its results are those of a clean start.
TEST_F(ToolTest, DamagedOptionsAndHistoryFilesAreNamedInANoticeAndTheRunGoesOn) {
    const std::string Expected =
        TValidateToolRun::ReadFile(fs::path(VALDRIX_TEST_DIR) / "BrelmFD1920Sample.expected");
    const fs::path User = Folder / "data" / "Valdrix2";
    fs::create_directories(User);
    std::ofstream(User / "Valdrix2UserOptions.xml", std::ios::binary) << "<Root><EnableLog>Y</Root>";
    {
        std::ofstream History(User / "OpenedFileHistory.XML", std::ios::binary);
        for (int I = 0; I < 200000; ++I)
            History << "<Table>\n";
    }
    ASSERT_EQ(RunTool({"--collection", "BrelmFD1920", cSample.string()}), 0) << Err;
    EXPECT_EQ(Out, Expected);
    for (const char* Name : {"Valdrix2UserOptions.xml", "OpenedFileHistory.XML"}) {
        const std::string File = (User / Name).string();
        EXPECT_NE(Err.find("valdrix2-validate: notice: The file \"" + File + "\" could not be read: "),
                  std::string::npos)
            << Err;
        EXPECT_NE(Err.find("It was moved aside as \"" + File + ".damaged\""), std::string::npos) << Err;
        EXPECT_TRUE(fs::exists(File + ".damaged")) << Name;
    }
    // The next run starts clean and says nothing.
    ASSERT_EQ(RunTool({"--collection", "BrelmFD1920", cSample.string()}), 0) << Err;
    EXPECT_EQ(Err.find("notice"), std::string::npos) << Err;
}

// Script rules at the limits: one that does not compile is named by its row and line, and one that recurses
// through deep expressions ends as "Vdx8" under a small stack instead of crashing the validator.
TEST_F(ToolTest, AScriptThatDoesNotCompileIsNamedAndDeepRecursionUnderASmallStackIsAFinding) {
    const fs::path Metadata = CopyOfInstalledMetadata(Folder);
    const fs::path Rules = Metadata / "Brelm" / "BrelmFD1920" / "BrelmFD1920EditRules.xml";
    TXMLDataset Table;
    Table.Load(Rules.string());
    const int Rows = Table.RecordCount();
    std::string Terms;
    for (int I = 0; I < 1000; ++I)
        Terms += "+1";
    const std::pair<const char*, std::string> Added[] = {
        {"Episode Record", "if 1 = 2 then ValidateLog.LogException('X');\nif 1" + Terms +
                               " = 0 then ValidateLog.LogException('X');"},
        {"Episode Record",
         "function F(N : Integer) : Integer;\nbegin\n  Result := 1;\n  if N > 0 then Result := "
         "F(N - 1)" +
             Terms.substr(40) + ";\nend;\n\nif F(390) = 0 then ValidateLog.LogException('X');"},
    };
    for (const auto& [Record, Script] : Added) {
        Table.Append();
        Table.FieldByName("TargetRecord").SetAsString(Record);
        Table.FieldByName("Script").SetAsString(Script);
        Table.Post();
    }
    Table.SetFileName(Rules.string());
    Table.Save();

    Tool = "sh";
    // Two megabytes of stack (eight under the sanitizers, whose frames are several times larger).
#ifdef VALDRIX_SANITIZED
    const std::string Stack = "ulimit -s 8192; ";
#else
    const std::string Stack = "ulimit -s 2048; ";
#endif
    ASSERT_EQ(RunTool({"-c", Stack + "exec \"$0\" \"$@\"", VALDRIX_VALIDATE_TOOL, "--metadata",
                       Metadata.string(), "--scripts", "--collection", "BrelmFD1920", cSample.string()}),
              0)
        << Err;
    EXPECT_NE(Out.find("\nNOTICE\tEdit rule " + std::to_string(Rows + 1) +
                       " (Episode Record) could not be compiled: \"Expression too complex\" at line 2.\n"),
              std::string::npos)
        << Out;
    // The recursion compiled and failed when it ran.
    EXPECT_EQ(Out.find("Edit rule " + std::to_string(Rows + 2)), std::string::npos) << Out;
    EXPECT_NE(Out.find("\nNOTICE\tOne or more scripts failed to run.\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("\tVdx8\t"), std::string::npos) << Out;
}

// A rule whose deep expression counts records by a filter as deep as filters may be: under a small stack the
// filter ends with its refusal, which is the rule's finding, instead of crashing the validator.
TEST_F(ToolTest, AFilterTooDeepForTheStackLeftUnderADeepRuleIsTheRulesFinding) {
    const fs::path Metadata = CopyOfInstalledMetadata(Folder);
    const fs::path Rules = Metadata / "Brelm" / "BrelmFD1920" / "BrelmFD1920EditRules.xml";
    TXMLDataset Table;
    Table.Load(Rules.string());
    std::string Terms;
    for (int I = 0; I < 989; ++I)
        Terms += "+1";
    const std::string Open(499, '('), Close(499, ')');
    Table.Append();
    Table.FieldByName("TargetRecord").SetAsString("Episode Record");
    // The field's name in brackets makes the filter (((RecordId)))='EP'.
    Table.FieldByName("Script").SetAsString("if UtilsLibrary.GetCountFromDataset('Episode Record', '" + Open +
                                            "RecordId" + Close + "', 'EP')" + Terms +
                                            " = 0 then ValidateLog.LogException('X');");
    Table.Post();
    Table.SetFileName(Rules.string());
    Table.Save();

    Tool = "sh";
    // One megabyte of stack (four under the sanitizers, whose frames are several times larger).
#ifdef VALDRIX_SANITIZED
    const std::string Stack = "ulimit -s 4096; ";
#else
    const std::string Stack = "ulimit -s 1024; ";
#endif
    ASSERT_EQ(RunTool({"-c", Stack + "exec \"$0\" \"$@\"", VALDRIX_VALIDATE_TOOL, "--metadata",
                       Metadata.string(), "--scripts", "--collection", "BrelmFD1920", cSample.string()}),
              0)
        << Err;
    // The sanitizers' frames grow by their own measure: whether the filter has room there is not told.
#ifndef VALDRIX_SANITIZED
    EXPECT_NE(Out.find("\nNOTICE\tOne or more scripts failed to run.\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("\tVdx8\t"), std::string::npos) << Out;
#endif
}

TEST_F(ToolTest, AFifoInPlaceOfAFileOfTheProgramOrTheUserIsRefusedByNameAndTheRunGoesOn) {
    const std::string Expected =
        TValidateToolRun::ReadFile(fs::path(VALDRIX_TEST_DIR) / "BrelmFD1920Sample.expected");
    const fs::path Program = UsePrivateProgramFolder();
    const fs::path User = Folder / "data" / "Valdrix2";
    fs::create_directories(User);
    const std::vector<fs::path> Fifos{Program / "ProcessedLog.Txt",
                                      Program / TPerformanceOptions::OptionsFileName,
                                      User / "Valdrix2UserOptions.xml", User / "OpenedFileHistory.XML"};
    for (const fs::path& Fifo : Fifos)
        ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0) << Fifo;
    // A run that waits on a FIFO is ended by the timeout and fails.
    const std::string Program0 = Tool;
    Tool = "timeout";
    ASSERT_EQ(RunTool({"20", Program0, "--metadata",
                       (fs::path(VALDRIX_VALIDATE_TOOL).parent_path() / "MetaData").string(), "--collection",
                       "BrelmFD1920", cSample.string()}),
              0)
        << Err;
    EXPECT_EQ(Out.substr(0, Out.find("NOTICE\t")), Expected.substr(0, Expected.find("NOTICE\t")));
    for (const fs::path& Fifo : Fifos) {
        EXPECT_NE((Err + Out).find("\"" + Fifo.string() + "\" is not a regular file."), std::string::npos)
            << Fifo << "\n"
            << Err << Out;
        EXPECT_TRUE(fs::is_fifo(Fifo)) << Fifo << " is left where it is";
        EXPECT_FALSE(fs::exists(Fifo.string() + ".damaged")) << Fifo;
    }
}

// A FIFO in place of a collection file is never taken for a missing one, nor waited on: the collection's own
// file, edit rules, error codes and a rule package fail the collection's load by name, with or without the
// compiled rules; an options file keeps its defaults and a notice names it.
TEST_F(ToolTest, AFifoInPlaceOfACollectionFileIsNamedAndNeverTakenForAMissingFile) {
    const fs::path Metadata = CopyOfInstalledMetadata(Folder);
    const std::string Program = Tool;
    Tool = "timeout"; // a run that waits on a FIFO is ended by the timeout and fails
    const std::tuple<const char*, const char*, bool> Cases[] = {
        {"Brelm/BrelmHF1920", "BrelmHF1920COLLECTION.XML", true},
        {"Brelm/BrelmHF1920", "BrelmHF1920EditRules.xml", true},
        {"Brelm/BrelmHF1920", "BrelmHF1920ErrorCodes.xml", true},
        {"Brelm/BrelmHF1920", "BrelmHF1920EditRules.so", true},
        {"Mondrel/Mondrel1920", "Mondrel1920EditRules.xml", true},
        {"Brelm/BrelmHF1920", "BrelmHF1920Options.XML", false},
    };
    for (const auto& [CollectionFolder, File, LoadFails] : Cases)
        for (const bool Scripts : {false, true}) {
            const std::string Code = fs::path(CollectionFolder).filename().string();
            SCOPED_TRACE(std::string(File) + (Scripts ? " with scripts" : ""));
            const fs::path Entry = Metadata / CollectionFolder / File;
            const fs::path Aside = Entry.string() + ".aside";
            std::error_code Missing;
            fs::rename(Entry, Aside, Missing);
            ASSERT_EQ(::mkfifo(Entry.c_str(), 0600), 0);
            std::vector<std::string> Arguments{
                "20",
                Program,
                "--metadata",
                Metadata.string(),
                "--collection",
                Code,
                (cSource / "MetaData" / "SampleData" / (Code + "Sample.txt")).string()};
            if (Scripts)
                Arguments.insert(Arguments.begin() + 2, "--scripts");
            const int Status = RunTool(Arguments);
            const std::string Named = "\"" + Entry.string() + "\" is not a regular file.";
            if (LoadFails) {
                EXPECT_EQ(Status, 1) << Out << Err;
                EXPECT_NE(Err.find("Error loading data collection (" + Code + ")"), std::string::npos) << Err;
                EXPECT_NE(Err.find(Named), std::string::npos) << Err;
                EXPECT_NE(Err.find("Data collection \"" + Code + "\" could not be loaded from "),
                          std::string::npos)
                    << Err;
                EXPECT_EQ(Err.find("not found in"), std::string::npos) << Err;
                EXPECT_TRUE(Out.empty()) << Out;
            } else {
                EXPECT_EQ(Status, 0) << Err;
                const std::string Notice = "NOTICE\tThe options file of the data collection " + Code +
                                           " was not read: " + Named + " Its options keep their defaults.\n";
                EXPECT_EQ(Out, ReadFile(fs::path(VALDRIX_TEST_DIR) / (Code + "Sample.expected")) + Notice);
            }
            fs::remove(Entry);
            if (!Missing)
                fs::rename(Aside, Entry);
        }
}
