// Batch validation without a window: the resume list, the cancel flag, the save options with their flags and
// refusals, the values handed between options, and the current file put back.
#include "batch_test_support.h"

#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTempFileManager.h"
#include "submission/unitBatchManager.h"
#include "validation/unitValidatedDataFile.h"

#include <gtest/gtest.h>

namespace {

using namespace BatchTest;
using uploadtest::ReadAll;
using uploadtest::TSqliteReader;
using uploadtest::WriteDataFile;

// Each test gets a new fixture, so HOME, the configuration folder and the documents folder are
// private to that test.
class BatchTest : public ::testing::Test {
protected:
    TBatchFixture F;
    TRawDataCollectionValdrix* Collection(const std::string& Code) {
        return F.System.DataCollections()->FindByCode(Code);
    }
    //! Adds File with the collection of Code to M.
    void Add(TBatchManager& M, const fs::path& File, const std::string& Code) {
        M.AddFile(std::make_unique<TBatchValidatedFile>(File.string(), Collection(Code), Code));
    }
    //! Switches the options of M: export, upload, e-mail.
    static void Switch(TBatchManager& M, bool Export, bool Upload, bool Email) {
        // The indices follow the option order that the options test checks by name: export,
        // upload, e-mail.
        M.Options.Items(0).Enabled = Export;
        M.Options.Items(1).Enabled = Upload;
        M.Options.Items(2).Enabled = Email;
    }
    //! The notes of each file of M after a run, by file name.
    std::map<std::string, std::vector<std::string>> Notes;
    // Notes are kept by file name alone, so two files with the same name in different folders
    // would overwrite each other; the validated file is released once its notes are copied.
    void Record(TBatchManager& M) {
        M.OnFileEnd = [this](void*, TBatchValidatedFile& File) {
            Notes[fs::path(File.FileName).filename().string()] = File.Notes;
            File.ReleaseValidatedFile();
        };
    }
    static bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
        return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    }
};

TEST_F(BatchTest, TheResumeListKeepsNamesWithCommasQuotesAndBlanksAndCodesOfUnknownCollections) {
    TBatchManager M(F.System);
    const std::vector<std::string> Names{"/d/a, b.txt", "/d/say \"hi\" there.txt", "/d/plain.txt"};
    Add(M, Names[0], "BrelmFD1920");
    Add(M, Names[1], "Mondrel1920");
    M.AddFile(std::make_unique<TBatchValidatedFile>(Names[2], nullptr, "NoSuchCode"));
    M.SaveResumeList();
    ASSERT_TRUE(TBatchManager::ResumeListExists());
    const std::string Text = ReadAll(TBatchManager::GetResumeListFileName());
    // A field is quoted only when needed: the comma forces quotes, embedded quotes are doubled,
    // and the plain path stays bare; each line is code, path and CR LF.
    EXPECT_EQ(Text, "BrelmFD1920,\"/d/a, b.txt\"\r\nMondrel1920,\"/d/say \"\"hi\"\" there.txt\"\r\n"
                    "NoSuchCode,/d/plain.txt\r\n");
    // A one-field line and an empty line are appended to check that loading skips both.
    std::ofstream(TBatchManager::GetResumeListFileName(), std::ios::app) << "lonely\r\n\r\n";

    TBatchManager Back(F.System);
    Back.LoadResumeList();
    ASSERT_EQ(Back.Count(), 3) << "a line with one field is skipped";
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(Back.Items(I).FileName, Names[static_cast<std::size_t>(I)]);
    EXPECT_EQ(Back.Items(0).Collection, Collection("BrelmFD1920"));
    // An unknown code keeps a null collection but keeps the code text, so it can be saved again.
    EXPECT_EQ(Back.Items(2).Collection, nullptr);
    EXPECT_EQ(Back.Items(2).CollectionCode, "NoSuchCode");

    // A file without a collection is not validated and stays listed.
    M.Clear();
    M.AddFile(std::make_unique<TBatchValidatedFile>("/d/plain.txt", nullptr, "NoSuchCode"));
    Record(M);
    M.ProcessAll();
    EXPECT_EQ(Notes["plain.txt"], std::vector<std::string>{"Unknown data collection \"NoSuchCode\""});
    EXPECT_EQ(ReadAll(TBatchManager::GetResumeListFileName()), "NoSuchCode,/d/plain.txt\r\n");
}

TEST(BatchCsvTest, FieldsAreQuotedAndReadBackByTheSameRules) {
    const std::vector<std::string> Fields{"a", "b,c", "say \"x\"", "two\nlines", "", "plain text"};
    // Round trip across a comma, quotes, an embedded newline and an empty field; a bare LF also
    // ends a record, while CR LF inside quotes stays in the field.
    EXPECT_EQ(ParseCsv(CsvLine(Fields) + "\r\n").at(0), Fields);
    EXPECT_EQ(CsvLine({"plain text", "x"}, false), "plain text,x") << "blanks alone are not quoted here";
    EXPECT_EQ(ParseCsv("a,b\nc,\"d\r\ne\"\r\n"),
              (std::vector<std::vector<std::string>>{{"a", "b"}, {"c", "d\r\ne"}}));
}

TEST_F(BatchTest, TheOptionsFileRoundTripsAndOnlyExactTRUEEnables) {
    {
        TBatchManager M(F.System);
        ASSERT_EQ(M.Options.Count(), 3);
        EXPECT_EQ(M.Options.Items(0).Name, "Export validation report (Korvane Internal)");
        EXPECT_EQ(M.Options.Items(1).Name, "Submission upload (Korvane Internal)");
        EXPECT_EQ(M.Options.Items(2).Name, "Email validation reports (Korvane Internal)");
        // With no options file present, every option starts enabled.
        for (int I = 0; I < 3; ++I)
            EXPECT_TRUE(M.Options.Items(I).Enabled) << "no options file: every option is on";
        EXPECT_EQ(M.Options.FindByName("Submission upload (Korvane Internal)"), &M.Options.Items(1));
        // Lookup by name is case sensitive.
        EXPECT_EQ(M.Options.FindByName("submission upload (Korvane Internal)"), nullptr);
        M.Options.Items(1).Enabled = false;
        M.Options.Save();
    }
    {
        TXMLFile File(TBatchOptionList::GetOptionsFileName());
        // In the saved keys, each space and parenthesis of the option name becomes an underscore,
        // and values are written as "TRUE" or "FALSE".
        EXPECT_EQ(File.ReadString("Submission_upload__Korvane_Internal_", ""), "FALSE");
        EXPECT_EQ(File.ReadString("Export_validation_report__Korvane_Internal_", ""), "TRUE");
        File.WriteString("Email_validation_reports__Korvane_Internal_", "true");
    }
    TBatchManager Back(F.System);
    EXPECT_TRUE(Back.Options.Items(0).Enabled);
    EXPECT_FALSE(Back.Options.Items(1).Enabled);
    EXPECT_FALSE(Back.Options.Items(2).Enabled) << "\"true\" is not \"TRUE\"";

    // A system built without the "/PX" argument is outside internal mode and gets an empty option
    // list.
    TPlyxValidationSystem Plain{std::vector<std::string>{}};
    EXPECT_EQ(TBatchOptionList(Plain).Count(), 0) << "outside internal mode there are no options";
}

TEST_F(BatchTest, RunAllDeletesReportFilesOfThePrivateTemporaryFolderOnly) {
    const fs::path Private = TempFileManager().Folder();
    const fs::path Shared = fs::path(FilesAndFolderUtils::GetTempFolder("")) / "valdrix-batch-test.rpt";
    std::ofstream(Private / "old.rpt") << "x";
    std::ofstream(Private / "keep.txt") << "x";
    std::ofstream(Shared) << "x";
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    TBatchManager M(F.System);
    Switch(M, false, false, false);
    // All options are off, yet RunAll still removes .rpt files, but only in the private temporary
    // folder and only that extension.
    M.Options.RunAll(*F.System.CurrentFile());
    EXPECT_FALSE(fs::exists(Private / "old.rpt"));
    EXPECT_TRUE(fs::exists(Private / "keep.txt"));
    EXPECT_TRUE(fs::exists(Shared));
    fs::remove(Shared);
    fs::remove(Private / "keep.txt");
}

TEST_F(BatchTest, ABatchExportsUploadsAndLeavesNoResumeList) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.ConfigureProduction("Mondrel", "Mondrel/RawData");
    const fs::path Brelm = F.SampleBrelmFile("Brelm.txt");
    const fs::path Mondrel = F.DataFile("Mondrel.txt");
    WriteDataFile(Mondrel, MondrelJuly());
    TBatchManager M(F.System);
    Switch(M, true, true, false);
    Add(M, Brelm, "BrelmFD1920");
    Add(M, Mondrel, "Mondrel1920");
    std::vector<std::string> Started;
    // The sender handed to the events must be the manager itself, and files start in the order
    // they were added.
    M.OnFileStart = [&](void* Sender, TBatchValidatedFile& File) {
        EXPECT_EQ(Sender, &M);
        Started.push_back(File.FileName);
    };
    std::vector<std::array<std::string, 2>> Printed;
    Record(M);
    // The recording handler is kept and called from the wrapper, so the notes are still collected.
    const TBatchFileEvent Recorder = M.OnFileEnd;
    M.OnFileEnd = [&](void* Sender, TBatchValidatedFile& File) {
        EXPECT_TRUE(File.Processed);
        EXPECT_NE(File.ValidatedFile, nullptr);
        // PDFDocumentNameArray is read while the file is in hand: two report names per file, each
        // written to the documents folder as a PDF.
        Printed.push_back(PDFDocumentNameArray);
        Recorder(Sender, File);
    };
    M.ProcessAll();
    EXPECT_EQ(Started, (std::vector<std::string>{Brelm.string(), Mondrel.string()}));
    EXPECT_FALSE(TBatchManager::ResumeListExists());
    ASSERT_EQ(Printed.size(), 2u);
    for (const auto& Names : Printed)
        for (const std::string& Name : Names) {
            ASSERT_FALSE(Name.empty());
            EXPECT_EQ(ReadAll(F.Documents() / (Name + ".pdf")).substr(0, 5), "%PDF-") << Name;
        }
    // The documents folder must be created with owner-only access.
    EXPECT_EQ(fs::status(F.Documents()).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_directories(VALDRIX_TEST_OUTPUT_DIR); // for reviewers: the Mondrel file's two reports
    for (const std::string& Name : Printed[1])
        fs::copy_file(F.Documents() / (Name + ".pdf"),
                      fs::path(VALDRIX_TEST_OUTPUT_DIR) / ("batch-" + Name + ".pdf"),
                      fs::copy_options::overwrite_existing);
    // Each collection's production database gets exactly one header row, one per uploaded file.
    EXPECT_EQ(
        TSqliteReader(F.Production / "Brelm/RawData/Submissions.sqlite").Count("SELECT count(*) FROM Header"),
        1);
    EXPECT_EQ(TSqliteReader(F.Production / "Mondrel/RawData/Submissions.sqlite")
                  .Count("SELECT count(*) FROM Header"),
              1);
    EXPECT_EQ(F.System.CurrentFile(), nullptr) << "the batch leaves the system's current file alone";
}

TEST_F(BatchTest, UploadRefusalsAreNotesAndTheBatchGoesOn) {
    F.ConfigureProduction("Mondrel", "Mondrel/RawData");
    struct TCase {
        const char* Name;
        std::string Text;
        const char* Note; // empty: uploaded
        const char* Code = "Mondrel1920";
    };
    std::string Critical = MondrelJuly(); // a critical File Header finding other than FiH03
    // Index 31 is the first "N" flag after the four-digit count in the header (8 + 3 + 8 + 8 + 4 =
    // 31).
    Critical[31] = 'X';
    // One header, two episodes and seven junk lines give ten lines, seven of them unidentified;
    // the next case has one header, three episodes and six junk lines.
    std::string Seven = MondrelJuly("12345678", 2); // ten lines, seven unidentified
    for (int I = 0; I < 7; ++I)
        Seven += "junk line " + std::to_string(I) + "\r\n";
    std::string Six = MondrelJuly("12345678", 3); // ten lines, six unidentified
    for (int I = 0; I < 6; ++I)
        Six += "junk line " + std::to_string(I) + "\r\n";
    // The first case differs from the others only in its provider number; the last uses a
    // different collection code.
    const TCase Cases[] = {
        {"fih03.txt", MondrelJuly("99999999"), "Wrong Provider Number in File Header - Not Uploaded!"},
        {"seven.txt", Seven, "Too many unidentified lines. Please check the file."},
        {"six.txt", Six, ""},
        {"critical.txt", Critical, "Critical Error in File Header - Not Uploaded!", "Mondrel2021"},
    };
    TBatchManager M(F.System);
    Switch(M, false, true, false);
    for (const TCase& Case : Cases) {
        WriteDataFile(F.DataFile(Case.Name), Case.Text);
        Add(M, F.DataFile(Case.Name), Case.Code);
    }
    Record(M);
    M.ProcessAll();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto& Lines = Notes[Case.Name];
        if (*Case.Note) {
            ASSERT_FALSE(Lines.empty());
            EXPECT_EQ(Lines.front(), "Processing messages:");
            EXPECT_TRUE(Has(Lines, Case.Note));
        } else {
            for (const std::string& Line : Lines)
                EXPECT_EQ(Line.find("Not Uploaded"), std::string::npos) << Line;
        }
    }
    // The single header row shows that only the six-of-ten file passed, so the refusal threshold
    // lies between six and seven unidentified lines of ten.
    EXPECT_EQ(TSqliteReader(F.Production / "Mondrel/RawData/Submissions.sqlite")
                  .Count("SELECT count(*) FROM Header"),
              1)
        << "only the file with six unidentified lines of ten is uploaded";
}

// A file whose validation stopped at the critical exception limit fails with the reason as its first note,
// and its upload is refused as a note while the batch goes on to the next file.
TEST_F(BatchTest, AFileStoppedAtTheCriticalLimitFailsWithItsReasonAndIsNotUploaded) {
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    // With the critical exception limit set to 1, both sample files stop early; the second checks
    // that the batch goes on after the first.
    uploadtest::TPrivateCriticalLimit Limit(F.Folders.Root, 1);
    const std::string Reason = "File not accepted: validation stopped at the critical exception limit of 1.";
    TBatchManager M(F.System);
    Switch(M, false, true, false);
    Add(M, F.SampleBrelmFile("stopped.txt"), "BrelmFD1920");
    Add(M, F.SampleBrelmFile("next.txt"), "BrelmFD1920");
    std::vector<bool> Accepted;
    M.OnFileEnd = [&](void*, TBatchValidatedFile& File) {
        Notes[fs::path(File.FileName).filename().string()] = File.Notes;
        Accepted.push_back(File.ValidatedFile && File.ValidatedFile->Accepted);
        File.ReleaseValidatedFile();
    };
    M.ProcessAll();
    EXPECT_EQ(Accepted, (std::vector<bool>{false, false}));
    for (const char* Name : {"stopped.txt", "next.txt"}) {
        SCOPED_TRACE(Name);
        // The same four notes are expected for each file: the reason, the heading, the reason
        // marked not uploaded, and an empty line.
        EXPECT_EQ(Notes[Name], (std::vector<std::string>{
                                   Reason, "Processing messages:", Reason + " - Not Uploaded!", ""}));
    }
    EXPECT_FALSE(fs::exists(F.Production / "Brelm/RawData/Submissions.sqlite"));
}

TEST_F(BatchTest, ACancelStopsAfterTheCurrentFileAndANewStartTakesUpTheRest) {
    std::vector<fs::path> Files;
    for (const char* Name : {"one.txt", "two.txt", "three.txt"}) {
        Files.push_back(F.DataFile(Name));
        WriteDataFile(Files.back(), MondrelJuly());
    }
    // ProcessAll must reset this flag at its start, or the first file would already be skipped.
    ProgressStatus.Cancelled = true; // a stale cancel of an earlier run must not skip this one
    TBatchManager M(F.System);
    Switch(M, false, false, false);
    for (const fs::path& File : Files)
        Add(M, File, "Mondrel1920");
    int Ended = 0;
    M.OnFileStart = [&](void*, TBatchValidatedFile& File) {
        if (File.FileName == Files[1].string())
            ProgressStatus.Cancel();
    };
    M.OnFileEnd = [&](void*, TBatchValidatedFile& File) {
        ++Ended;
        File.ReleaseValidatedFile();
    };
    M.ProcessAll();
    // The second file is still finished after the cancel, yet it stays in the resume list together
    // with the third.
    EXPECT_EQ(Ended, 2) << "the file in hand ends, the third is skipped";
    EXPECT_EQ(ReadAll(TBatchManager::GetResumeListFileName()),
              "Mondrel1920," + Files[1].string() + "\r\nMondrel1920," + Files[2].string() + "\r\n");

    TBatchManager Again(F.System);
    Again.LoadResumeList();
    ASSERT_EQ(Again.Count(), 2);
    // The loaded entries are taken out, the manager is cleared, and the entries are added back
    // through AddFile before the run.
    std::vector<std::unique_ptr<TBatchValidatedFile>> Loaded = std::move(Again.Files);
    Again.Clear();
    Switch(Again, false, false, false);
    for (auto& File : Loaded)
        Again.AddFile(std::move(File));
    Again.ProcessAll();
    EXPECT_TRUE(Again.Items(0).Processed);
    EXPECT_TRUE(Again.Items(1).Processed);
    EXPECT_FALSE(TBatchManager::ResumeListExists());
}

TEST_F(BatchTest, EachFileStartsWithoutTheValuesOfThePreviousFile) {
    F.ConfigureProduction("Mondrel", "Mondrel/RawData");
    WriteDataFile(F.DataFile("a.txt"), MondrelJuly());
    WriteDataFile(F.DataFile("b.txt"), MondrelJuly("23456789"));
    TBatchManager M(F.System);
    Switch(M, true, true, false);
    Add(M, F.DataFile("a.txt"), "Mondrel1920");
    Add(M, F.DataFile("b.txt"), "Mondrel1920");
    std::vector<std::pair<std::array<std::string, 2>, std::int32_t>> Seen;
    M.OnFileStart = [&](void*, TBatchValidatedFile& File) {
        if (File.FileName == F.DataFile("b.txt").string()) {
            // Export and a usable upload for the second file are removed only once it starts, so
            // any leftover values would come from the first file.
            M.Options.Items(0).Enabled = false;       // export off for the second file
            F.ConfigureTest("Mondrel", false, false); // and its upload refused: the TEST folder is gone
            fs::remove_all(F.TestFolder());
        }
    };
    M.OnFileEnd = [&](void*, TBatchValidatedFile& File) {
        // PDFDocumentNameArray and UploadHeaderId are read after each file, to show what that file
        // left behind.
        Seen.push_back({PDFDocumentNameArray, UploadHeaderId});
        File.ReleaseValidatedFile();
    };
    M.ProcessAll();
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_FALSE(Seen[0].first[0].empty());
    EXPECT_GT(Seen[0].second, 0);
    EXPECT_TRUE(Seen[1].first[0].empty() && Seen[1].first[1].empty()) << "no foreign attachment";
    EXPECT_EQ(Seen[1].second, 0) << "no foreign header row";
}

TEST_F(BatchTest, AfterAnOptionThrowsTheCurrentFileIsTheSameObjectAsBefore) {
    F.Validate(F.SampleBrelmFile(), "BrelmFD1920");
    TValidatedDataFile* Before = F.System.CurrentFile();
    ASSERT_NE(Before, nullptr);
    WriteDataFile(F.DataFile("m.txt"), MondrelJuly());
    TBatchManager M(F.System);
    // The upload is on, but the Mondrel upload settings are not configured, so it raises; the
    // system's current file must survive that.
    Switch(M, false, true, false); // Mondrel upload settings are incomplete: the upload raises
    Add(M, F.DataFile("m.txt"), "Mondrel1920");
    TValidatedDataFile* During = nullptr;
    M.OnFileEnd = [&](void*, TBatchValidatedFile& File) {
        During = F.System.CurrentFile();
        Notes["m.txt"] = File.Notes;
        File.ReleaseValidatedFile();
    };
    M.ProcessAll();
    EXPECT_EQ(During, Before);
    EXPECT_EQ(F.System.CurrentFile(), Before);
    ASSERT_EQ(Notes["m.txt"].size(), 1u);
    // The exception becomes the only note, starting with Exception and a quote and containing
    // "encountered during processing.".
    EXPECT_EQ(Notes["m.txt"][0].rfind("Exception \"", 0), 0u) << Notes["m.txt"][0];
    EXPECT_NE(Notes["m.txt"][0].find("encountered during processing."), std::string::npos);
}

// An option that fails keeps the later ones from running; the notes say what did not happen.
TEST_F(BatchTest, AFailedOptionSaysWhatTheLaterOptionsDidNotDo) {
    // An export failure is reported against both later options, while an upload failure is
    // reported against the e-mail only.
    struct TCase {
        const char* Name;
        bool Export;                        // with the documents folder unusable: the export fails
        std::vector<std::string> Following; // the notes after the exception's
    } const Cases[] = {
        {"export.txt",
         true,
         {"Report export failed - Not Uploaded!", "Report export failed - Email Not Out."}},
        {"upload.txt", false, {"Upload failed - Email Not Out."}},
    };
    fs::create_directories(F.Documents().parent_path());
    // A plain file at the documents path keeps the export from writing its reports.
    std::ofstream(F.Documents()) << "a file where the documents folder should be";
    TBatchManager M(F.System); // Mondrel upload settings are incomplete: the upload raises
    Record(M);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteDataFile(F.DataFile(Case.Name), MondrelJuly());
        M.Clear();
        Add(M, F.DataFile(Case.Name), "Mondrel1920");
        Switch(M, Case.Export, true, true);
        M.ProcessAll();
        const std::vector<std::string>& Lines = Notes[Case.Name];
        ASSERT_EQ(Lines.size(), 1 + Case.Following.size()) << ::testing::PrintToString(Lines);
        EXPECT_EQ(Lines[0].rfind("Exception \"", 0), 0u) << Lines[0];
        EXPECT_EQ(std::vector<std::string>(Lines.begin() + 1, Lines.end()), Case.Following);
    }
}

// A collection the department does not load is not uploaded, which is a note; the e-mail still runs.
TEST_F(BatchTest, ACollectionWithoutAnUploadCommandIsANoteAndTheLaterOptionsRun) {
    // The BrelmHF sample is used because that collection has neither an upload command nor a
    // report e-mail.
    WriteDataFile(F.DataFile("hf.txt"),
                  ReadAll(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/SampleData/BrelmHF1920Sample.txt"));
    TBatchManager M(F.System);
    Switch(M, true, true, true);
    Add(M, F.DataFile("hf.txt"), "BrelmHF1920");
    Record(M);
    M.ProcessAll();
    EXPECT_EQ(
        Notes["hf.txt"],
        (std::vector<std::string>{
            "Processing messages:", "No upload command for data collection \"BrelmHF1920\" - not uploaded.",
            "", "No report e-mail for data collection \"BrelmHF1920\" - Email Not Out.", ""}));
}

} // namespace

namespace {

using namespace BatchTest;
using uploadtest::ReadAll;
using uploadtest::WriteDataFile;

class BatchRunTest : public ::testing::Test {
protected:
    TBatchFixture F;
    // ProgressStatus is global, and a handler capturing test locals must not outlive the test.
    ~BatchRunTest() override { ProgressStatus.OnProgress = nullptr; }
    void Add(TBatchManager& M, const std::string& Name, const std::string& Provider = "12345678") {
        WriteDataFile(F.DataFile(Name), MondrelJuly(Provider));
        M.AddFile(std::make_unique<TBatchValidatedFile>(
            F.DataFile(Name).string(), F.System.DataCollections()->FindByCode("Mondrel1920")));
    }
    std::string Listed(const std::string& Name) const {
        return "Mondrel1920," + F.DataFile(Name).string() + "\r\n";
    }
};

// A batch started again while it runs (a click that reaches the window while a file is in hand) is refused:
// every file is treated once, and the files of the running batch stay as they are.
TEST_F(BatchRunTest, AStartWhileTheBatchRunsIsRefused) {
    TBatchManager M(F.System);
    // All options are off, so only validation runs and the nested start is the only thing under
    // test.
    M.Options.Items(0).Enabled = M.Options.Items(1).Enabled = M.Options.Items(2).Enabled = false;
    Add(M, "one.txt");
    Add(M, "two.txt");
    std::vector<std::string> Started;
    bool Again = true;
    M.OnFileStart = [&](void*, TBatchValidatedFile& File) {
        Started.push_back(fs::path(File.FileName).filename().string());
        // Only the first start tries the nested run; the nested ProcessAll returns without
        // running, and Clear and AddFile must throw while the batch runs.
        if (!std::exchange(Again, false))
            return;
        M.ProcessAll();
        EXPECT_THROW(M.Clear(), Exception);
        EXPECT_THROW(M.AddFile(std::make_unique<TBatchValidatedFile>("/d/x.txt", nullptr, "Mondrel1920")),
                     Exception);
    };
    M.OnFileEnd = [](void*, TBatchValidatedFile& File) { File.ReleaseValidatedFile(); };
    // The outer run still reports success and starts each file exactly once.
    EXPECT_TRUE(M.ProcessAll());
    EXPECT_EQ(Started, (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(M.Count(), 2);
    EXPECT_FALSE(TBatchManager::ResumeListExists());
}

// A file leaves the resume list only once its save options are done, so that a run that dies in the upload
// of a file offers that file again.
TEST_F(BatchRunTest, AFileStaysInTheResumeListUntilItsOptionsAreDone) {
    F.ConfigureProduction("Mondrel", "Mondrel/RawData");
    TBatchManager M(F.System);
    M.Options.Items(0).Enabled = M.Options.Items(2).Enabled = false;
    Add(M, "one.txt");
    Add(M, "two.txt", "23456789");
    std::vector<std::string> DuringUpload;
    ProgressStatus.OnProgress = [&](TProgressKind Kind, const std::string& Message, float, bool) {
        // A status message starting with "***** Configuration=" marks an upload in progress, so
        // the resume list is sampled at that moment.
        if (Kind == pkStatus && Message.rfind("***** Configuration=", 0) == 0)
            DuringUpload.push_back(TBatchManager::ResumeListExists()
                                       ? ReadAll(TBatchManager::GetResumeListFileName())
                                       : std::string("(none)"));
    };
    M.OnFileEnd = [](void*, TBatchValidatedFile& File) { File.ReleaseValidatedFile(); };
    M.ProcessAll();
    // During the first upload both files are listed; during the second only the second one is,
    // which shows a file leaves the list after its options finish.
    EXPECT_EQ(DuringUpload,
              (std::vector<std::string>{Listed("one.txt") + Listed("two.txt"), Listed("two.txt")}));
    EXPECT_FALSE(TBatchManager::ResumeListExists());
}

} // namespace
