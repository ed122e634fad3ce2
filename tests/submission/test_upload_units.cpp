// The parts of the upload that need no database: names, mappings, the connection text, filing helpers.
#include "submission/unitDataLoadingPlugin.h"
#include "submission/unitFieldMapping.h"
#include "submission/unitRawDataExporter.h"
#include "submission/unitSubmissionsDatabase.h"
#include "submission/unitUploadExceptions.h"
#include "submission/unitUploadFiling.h"
#include "submission/unitUploadJournal.h"

#include "upload_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using uploadtest::ReadAll;

// A unique folder in the system temporary directory for one test. mkdtemp replaces the XXXXXX of
// the pattern in place and makes the folder. The destructor removes the folder and everything in
// it, taking any error through Ec instead of throwing.
struct TTempFolder {
    TTempFolder() {
        std::string Pattern = (fs::temp_directory_path() / "valdrix-upload-XXXXXX").string();
        Path = ::mkdtemp(Pattern.data());
    }
    ~TTempFolder() {
        std::error_code Ec;
        fs::remove_all(Path, Ec);
    }
    fs::path Path;
};

} // namespace

// The built-in mapping has 146 entries, and lookups ignore case. A layout code that ends in the
// year's four digits finds the entries kept under the code without them, as the next test shows
// with T0809 and T08091920.
TEST(FieldMapping, TranslatesTheLayoutsOfTheCollectionCodeLessItsYear) {
    const TFieldNameMappingList& Mapping = FieldNameMapping();
    EXPECT_EQ(Mapping.Count(), 146u);
    EXPECT_EQ(Mapping.Lookup("BrelmFD08091920", "Medical Record", "MBSItem"), "cmbsfull");
    EXPECT_EQ(Mapping.Lookup("brelmfd08091920", "medical record", "mbsitem"), "cmbsfull");
    // A field the layout does not map gives an empty name. So does a current code with no entries.
    EXPECT_EQ(Mapping.Lookup("BrelmFD08091920", "Medical Record", "NoSuchField"), "");
    EXPECT_EQ(Mapping.Lookup("BrelmFD1920", "Medical Record", "MBSItem"), "")
        << "today's codes keep their names";
    EXPECT_EQ(Mapping.Lookup("Mondrel08091920", "File Header", "Provider"), "ep_prov");
    // A field may map to its own name.
    EXPECT_EQ(Mapping.Lookup("Mondrel08091920", "File Header", "TestFlag"), "TestFlag");
}

TEST(FieldMapping, RepeatedFieldsCountOnFromTheColumnsDigitAndTheFirstKeyStays) {
    TFieldNameMappingList Mapping;
    // Repeats are numbered on from the column's trailing digit, or from 1 when it has none. So
    // ddx2 gives ddx2, ddx3 and ddx4 for AdditionalDiagnosis, AdditionalDiagnosis2 and
    // AdditionalDiagnosis3, and misc gives misc1 and misc2.
    Mapping.AddMapping("T0809", "R", "AdditionalDiagnosis", "ddx2", 3);
    Mapping.AddMapping("T0809", "R", "Misc", "misc", 2);
    // A second mapping for a key already mapped does not replace the first; ddx2 stays.
    Mapping.AddMapping("T0809", "R", "AdditionalDiagnosis", "other", 0);
    EXPECT_EQ(Mapping.Lookup("T08091920", "R", "AdditionalDiagnosis"), "ddx2");
    EXPECT_EQ(Mapping.Lookup("T08091920", "R", "AdditionalDiagnosis2"), "ddx3");
    EXPECT_EQ(Mapping.Lookup("T08091920", "R", "AdditionalDiagnosis3"), "ddx4");
    EXPECT_EQ(Mapping.Lookup("T08091920", "R", "Misc"), "misc1");
    EXPECT_EQ(Mapping.Lookup("T08091920", "R", "Misc2"), "misc2");
}

TEST(RawDataNames, AbbreviationsAndTheirChecks) {
    // As the cases show, the spaces go, and so do the vowels after a word's first letter, while an
    // underscore prefix and trailing digits are kept. A name holding a quote or a semicolon comes
    // back unchanged.
    struct TCase {
        const char* Text;
        const char* Expected;
    } const Cases[] = {{"File Header", "FlHdr"},    {"Episode Record", "EpsdRcrd"},
                       {"Errors", "Errrs"},         {"m12_Errors1920", "m12_Errrs1920"},
                       {"m12_episode", "m12_epsd"}, {"12\";X", "12\";X"}};
    for (const TCase& Case : Cases)
        EXPECT_EQ(TRawDataExporter::AbbreviateName(Case.Text), Case.Expected) << Case.Text;

    // A stub whose database steps do nothing, so only the base class's naming is exercised.
    struct TExporter : TRawDataExporter {
        std::unique_ptr<TRawDataTable> NewTable() override { return nullptr; }
        void SetTableName(TRawDataTable&, const std::string&) override {}
        bool TableExists(TRawDataTable&) override { return false; }
        void CreateTable(TRawDataTable&) override {}
        void SetFieldAsDate(TRawDataTable&, int, double) override {}
        void SetFieldAsDateTime(TRawDataTable&, int, double) override {}
        void Post(TRawDataTable&) override {}
        void AfterPost(TRawDataTable&, int&) override {}
        void AppendTable(const std::string&, const std::string&,
                         const std::vector<TRawDataColumn>&) override {}
        void DeleteHeaderRows(std::int32_t, const std::string&) override {}
        void DeleteAllRows(const std::string&) override {}
        void DropTable(const std::string&) override {}
        int CountHeaderRows(std::int32_t, const std::string&) override { return -1; }
        void CountRowsPerHeader(const std::string&, bool, std::vector<int>&) override {}
    } Exporter;
    Exporter.TablePrefix = "m12_";
    Exporter.TableSuffix = "1920";
    // TableName joins prefix, abbreviation and suffix. A prefix holding a quote or semicolon is
    // refused with EUploadFailed, and so is one starting with SQLITE_, which SQLite reserves for
    // its own tables.
    EXPECT_EQ(Exporter.TableName("Errors"), "m12_Errrs1920");
    Exporter.TablePrefix = "1920_12\";X_July";
    EXPECT_THROW(Exporter.TableName("Errors"), EUploadFailed);
    Exporter.TablePrefix = "SQLITE_";
    EXPECT_THROW(Exporter.TableName("x"), EUploadFailed);
}

// The exact names File Header, Header and Fund Trailer are left out of the counts. Matching is
// case-sensitive, so "file header" is counted, and so is an empty name.
TEST(UploadCounts, RecordTypesOfHeadersAndTrailersAreLeftOut) {
    struct TCase {
        const char* Name;
        bool Included;
    } const Cases[] = {{"", true},        {"File Header", false},  {"file header", true},
                       {"Header", false}, {"Fund Trailer", false}, {"Episode Record", true}};
    for (const TCase& Case : Cases)
        EXPECT_EQ(IncludeRecordType(Case.Name), Case.Included) << '"' << Case.Name << '"';
}

TEST(SubmissionsConnection, KeywordsDefaultsAndRefusedPasswords) {
    // A value may be quoted to hold spaces; the display name is host:port/dbname.
    const TPostgresConnection C = TPostgresConnection::Parse(
        "host=db.dept port=5433 dbname='sub missions' user=valdrix application_name=v2");
    EXPECT_EQ(C.DisplayName(), "db.dept:5433/sub missions");
    EXPECT_EQ(C.User, "valdrix");
    // Keywords the driver takes, such as application_name, are passed on, with sslmode=verify-full
    // and connect_timeout=10 added when not given. Given values are kept, as for the socket
    // folder, and localhost gets no sslmode.
    EXPECT_EQ(C.DriverOptions(), "application_name=v2;sslmode=verify-full;connect_timeout=10");
    EXPECT_EQ(
        TPostgresConnection::Parse("host=/tmp/x dbname=s sslmode=disable connect_timeout=3").DriverOptions(),
        "sslmode=disable;connect_timeout=3");
    EXPECT_EQ(TPostgresConnection::Parse("host=localhost dbname=s").DriverOptions(), "connect_timeout=10");
    // A password keyword is refused whatever its case and with spaces around the equals sign, and
    // both forms give the same message.
    for (const char* Text : {"host=h password=S3cret dbname=s", "PASSWORD = 'S3cret'"}) {
        try {
            TPostgresConnection::Parse(Text);
            ADD_FAILURE() << Text;
        } catch (const EUploadFailed& Error) {
            EXPECT_EQ(Error.Message(), cstrPASSWORD_REFUSED);
        }
    }
    // A quoted value with a space is refused for sslrootcert, though the database name above may
    // hold one. A keyword with no value is refused too.
    EXPECT_THROW(TPostgresConnection::Parse("host=h sslrootcert='a b'"), EUploadFailed);
    EXPECT_THROW(TPostgresConnection::Parse("host"), EUploadFailed);
    // RemovePasswords replaces each password value, quoted or not, and any spaces around its
    // equals sign, with (removed).
    EXPECT_EQ(RemovePasswords("FATAL: x password=S3cret y password = 'a b' z"),
              "FATAL: x password=(removed) y password=(removed) z");
}

// Each case gives the database kind, native code, Qt error type and driver text, and the failure
// class expected. The same SQLite code 1 is sorted by its text into MissingTable or Other. A
// PostgreSQL error with no code is taken as a lost connection by its text.
TEST(SubmissionsConnection, DriverErrorsAreClassifiedByTheirNativeCodes) {
    using K = TSubmissionsDatabaseKind;
    using F = TDatabaseFailure;
    struct TCase {
        K Kind;
        const char* Code;
        QSqlError::ErrorType Type;
        F Expected;
        const char* Text = "";
    } const Cases[] = {
        {K::SQLite, "1", QSqlError::StatementError, F::MissingTable, "no such table: MasterContactList"},
        {K::SQLite, "1", QSqlError::StatementError, F::Other, "near \"x\": syntax error"},
        {K::PostgreSQL, "57P01", QSqlError::StatementError, F::ConnectionLost,
         "FATAL: terminating connection due to administrator command"},
        {K::PostgreSQL, "", QSqlError::StatementError, F::ConnectionLost,
         "server closed the connection unexpectedly QPSQL: Unable to create query"},
        {K::PostgreSQL, "42P01", QSqlError::StatementError, F::MissingTable},
        {K::SQLite, "5", QSqlError::StatementError, F::Locked},
        {K::SQLite, "517", QSqlError::StatementError, F::Locked},
        {K::SQLite, "13", QSqlError::StatementError, F::Full},
        {K::SQLite, "26", QSqlError::StatementError, F::CannotOpen},
        {K::SQLite, "19", QSqlError::StatementError, F::Other},
        {K::SQLite, "19", QSqlError::ConnectionError, F::Other},
        {K::PostgreSQL, "55P03", QSqlError::StatementError, F::Locked},
        {K::PostgreSQL, "57014", QSqlError::StatementError, F::Locked},
        {K::PostgreSQL, "53100", QSqlError::StatementError, F::Full},
        {K::PostgreSQL, "08006", QSqlError::StatementError, F::CannotOpen},
        {K::PostgreSQL, "28P01", QSqlError::ConnectionError, F::CannotOpen},
        {K::PostgreSQL, "23514", QSqlError::StatementError, F::Other},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(ClassifyDatabaseError(Case.Kind, Case.Code, Case.Type, Case.Text), Case.Expected)
            << Case.Code;
    // The lock key ignores the case of the file name and differs between names.
    EXPECT_EQ(UploadLockKey("ABC2003.txt"), UploadLockKey("abc2003.TXT"));
    EXPECT_NE(UploadLockKey("ABC2003.txt"), UploadLockKey("ABC2004.txt"));
}

TEST(UploadFiling, OnlyEmptyLinesAfterTheLastLineAreCutAndItKeepsItsOwnLineEnd) {
    struct TCase {
        const char* Before;
        const char* After;
        int Count;
    } const Cases[] = {{"x\r\n\r\n\r\n\r\n", "x\r\n", 3},
                       {"ab\nc\n", "ab\nc\n", 0},
                       {"ab\r\nc", "ab\r\nc", 0},
                       {"a\n\n", "a\n", 1},
                       {"a\r\n", "a\r\n", 0},
                       {"a\n\r\n\n\r", "a\n", 3},
                       {"\r\n\r\n", "\r\n\r\n", 0},
                       {"", "", 0}};
    // In a\n\r\n\n\r the last line a keeps its own \n, and the three blank lines \r\n, \n and \r
    // are cut. A text of nothing but blank lines, such as \r\n\r\n, is left whole.
    TTempFolder Folder;
    const fs::path File = Folder.Path / "copy.txt", Data = Folder.Path / "data.txt";
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(Case.Before)));
        // The data file is rewritten and copied on every pass, so the cut is made on the copy
        // while the data keeps its blank lines.
        std::ofstream(Data, std::ios::binary | std::ios::trunc) << Case.Before;
        fs::copy_file(Data, File, fs::copy_options::overwrite_existing);
        EXPECT_EQ(UploadFiling::RemoveTrailingBlankLines(File.string()), Case.Count);
        EXPECT_EQ(ReadAll(File), Case.After);
        // The cut copy still counts as a filed copy of the uncut data.
        EXPECT_TRUE(UploadFiling::IsFiledCopyOf(File.string(), Data.string())) << "the copy is what is filed";
    }
    // The data here has one trailing blank line. A copy that still has that line is not a filed
    // copy. Neither is one whose last line differs, ends with another line end, or has no line
    // end. The copy must be the data exactly as filing leaves it.
    std::ofstream(Data, std::ios::binary | std::ios::trunc) << "ab\r\nc\r\n\r\n";
    for (const char* Other : {"ab\r\nc\r\n\r\n", "ab\r\nd\r\n", "ab\r\nc\n", "ab\r\nc"}) {
        std::ofstream(File, std::ios::binary | std::ios::trunc) << Other;
        EXPECT_FALSE(UploadFiling::IsFiledCopyOf(File.string(), Data.string()))
            << testing::PrintToString(std::string(Other));
    }
}

TEST(UploadFiling, UniqueNamesAndPathChecks) {
    TTempFolder Folder;
    const QDateTime Time(QDate(2019, 11, 3), QTime(12, 0));
    const std::string Base = (Folder.Path / "ABC1911.txt").string();
    // The name gains the time as _ddMMyy, so 3 November 2019 gives _031119. It gains _2 when that
    // name already exists.
    EXPECT_EQ(UploadFiling::MakeUniqueName(Base, Time), Base + "_031119");
    std::ofstream(Base + "_031119") << "x";
    EXPECT_EQ(UploadFiling::MakeUniqueName(Base, Time), Base + "_031119_2");

    // IsPathUnder works on the text alone. The ".." parts are resolved, the root must match whole
    // folder names (so /upload is not under /up), and an empty root holds nothing.
    EXPECT_TRUE(UploadFiling::IsPathUnder("/up/Brelm2020/Data/x.txt", "/up/"));
    EXPECT_TRUE(UploadFiling::IsPathUnder("/up/a/../b/x.txt", "/up"));
    EXPECT_FALSE(UploadFiling::IsPathUnder("/up/../etc/x", "/up/"));
    EXPECT_FALSE(UploadFiling::IsPathUnder("/upload/x", "/up"));
    EXPECT_FALSE(UploadFiling::IsPathUnder("/up/x", ""));
    // SamePath drops the "." parts but keeps case.
    EXPECT_TRUE(UploadFiling::SamePath("/a/./b", "/a/b"));
    EXPECT_FALSE(UploadFiling::SamePath("/a/B", "/a/b"));
}

namespace {

//! The journal files in Folder, set aside or not.
std::vector<fs::path> JournalsIn(const fs::path& Folder) {
    std::vector<fs::path> Found;
    for (const auto& Entry : fs::directory_iterator(Folder))
        if (Entry.path().filename().string().find(".journal") != std::string::npos)
            Found.push_back(Entry.path());
    return Found;
}

//! A resubmission's filing in a temporary folder: the earlier copy "old" at Target, the staged "new" copy
//! beside it, and a journal (committed, unlocked) that moves the earlier copy away and files the new one.
struct TResubmissionFiling {
    // Builds the state a committed resubmission filing starts from. The plan records the earlier
    // copy's identity while that copy is still at Target, and the plan is written before it is
    // marked committed.
    TResubmissionFiling() {
        fs::create_directories(Previous.parent_path());
        fs::create_directories(Target.parent_path());
        std::unique_ptr<TUploadJournal> Journal = TUploadJournal::Create(Folder.Path.string());
        Journal->Target = Target.string();
        Journal->Staged = Journal->StagedNameFor(Journal->Target);
        std::ofstream(Target, std::ios::binary) << "old\r\n";
        std::ofstream(Journal->Staged, std::ios::binary) << "new\r\n";
        Journal->Moves.push_back({Target.string(), Previous.string(), TFileIdentity::Of(Target.string())});
        Journal->Write();
        Journal->MarkCommitted();
    }
    //! The journal as the next start reads it.
    std::unique_ptr<TUploadJournal> Read() {
        // Abandoned collects the journals left in the folder, which a new start rolls forward;
        // exactly one is expected.
        auto Journals = TUploadJournal::Abandoned(Folder.Path.string());
        EXPECT_EQ(Journals.size(), 1u);
        return Journals.empty() ? nullptr : std::move(Journals[0]);
    }
    // Folder is declared before Target and Previous, so it is made first and their initializers
    // can use its path.
    TTempFolder Folder;
    fs::path Target = Folder.Path / "Rawdata/ABC1911.txt";
    fs::path Previous = Folder.Path / "Previously Submitted/ABC1911.txt_031119";
};

} // namespace

// The filing must end the same way however far a killed run got and however often it is rolled
// forward: the new copy at Target and the old one in Previously Submitted.
TEST(UploadJournal, RollingForwardAgainAfterAnyStepGivesTheFilingOfOneRun) {
    // Each case does part of the filing by hand, as a run killed there left it, then rolls forward twice.
    const std::vector<std::pair<const char*, std::function<void(TResubmissionFiling&, TUploadJournal&)>>>
        Cases = {
            {"nothing done", [](TResubmissionFiling&, TUploadJournal&) {}},
            {"earlier copy moved, not recorded",
             [](TResubmissionFiling& F, TUploadJournal&) { fs::rename(F.Target, F.Previous); }},
            {"every step done, journal left",
             [](TResubmissionFiling&, TUploadJournal& J) { J.RollForward(); }},
            {"every step done by the earlier version, whose journal has only the plan",
             [](TResubmissionFiling&, TUploadJournal& J) {
                 // Rolls forward, then cuts the journal back to its plan and adds the committed
                 // mark. This drops the records of steps done, so the next roll forward must see
                 // from the files themselves that those steps are done.
                 J.RollForward();
                 std::string Text = ReadAll(J.FileName());
                 Text = Text.substr(0, Text.find("End\n") + 4) + "Committed\n";
                 std::ofstream(J.FileName(), std::ios::binary | std::ios::trunc) << Text;
             }},
        };
    for (const auto& [Name, Before] : Cases) {
        SCOPED_TRACE(Name);
        TResubmissionFiling F;
        // Each roll forward reads the journal anew from the folder, as a new start would.
        Before(F, *F.Read());
        for (int Run = 0; Run < 2; ++Run)
            F.Read()->RollForward();
        EXPECT_EQ(ReadAll(F.Target), "new\r\n");
        EXPECT_EQ(ReadAll(F.Previous), "old\r\n");
    }
}

TEST(UploadJournal, AStepStopsRatherThanMoveOrReplaceAFileItDidNotPlanFor) {
    struct TCase {
        const char* Name;
        bool OtherAtTarget;   // the earlier copy moved away and another file took its name
        bool MoveRecorded;    // that move was recorded as done: the staged copy's step finds the other file
        bool OtherAtPrevious; // a file took the name planned in "Previously Submitted"
    } const Cases[] = {{"another file at the filed name", true, false, false},
                       {"another file at the filed name once the move was recorded", true, true, false},
                       {"another file at the earlier copy's new name", false, false, true}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TResubmissionFiling F;
        if (Case.OtherAtTarget) {
            fs::rename(F.Target, F.Previous);
            std::ofstream(F.Target, std::ios::binary) << "other\r\n";
        }
        // Appends Done 0 to the journal, recording its first move as made.
        if (Case.MoveRecorded)
            std::ofstream(JournalsIn(F.Folder.Path).at(0), std::ios::app) << "Done 0\n";
        if (Case.OtherAtPrevious)
            std::ofstream(F.Previous, std::ios::binary) << "other\r\n";
        std::string Step;
        try {
            F.Read()->RollForward();
            ADD_FAILURE() << "rolled forward";
        } catch (const EFilingStepFailed& Error) {
            Step = Error.Message();
            // The step that stopped names the file it found in the way.
            EXPECT_NE(Step.find(Case.OtherAtTarget ? F.Target.string() : F.Previous.string()),
                      std::string::npos)
                << Step;
            EXPECT_TRUE(Error.Replaced) << "no run of the program can make this step: " << Step;
        }
        // Neither the other file nor the earlier copy was changed.
        EXPECT_EQ(ReadAll(Case.OtherAtTarget ? F.Target : F.Previous), "other\r\n") << "never replaced";
        EXPECT_EQ(ReadAll(Case.OtherAtTarget ? F.Previous : F.Target), "old\r\n") << "never moved";
        // Changed, read back from the journal, gives the same message the failing step raised.
        EXPECT_EQ(F.Read()->Changed(), Step) << "the journal says where its filing stopped";
    }
}

TEST(UploadJournal, OnlyAJournalWhosePlanWasNeverFinishedIsDeleted) {
    struct TCase {
        const char* Name;
        std::function<std::string(const std::string&)> Text; // the journal's text, from the one written
        bool Read;                                           // false: the read of the file fails with EIO
        bool Kept;                                           // the journal is still there
        const char* Aside;                                   // what its name has gained
        const char* Told;                                    // what the notice says; "" none
    } const Cases[] = {
        {"a read that fails", [](const std::string& Text) { return Text; }, false, true, "",
         "could not be read (Input/output error); it was left as it is"},
        {"a plan cut short", [](const std::string& Text) { return Text.substr(0, Text.find("\nEnd\n") + 1); },
         true, false, "", ""},
        {"an ended plan that cannot be parsed",
         [](const std::string& Text) { return "Token\n" + Text.substr(Text.find("Target")); }, true, true,
         ".refused", "ends its plan but cannot be read as an upload journal"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TResubmissionFiling F;
        const fs::path Journal = JournalsIn(F.Folder.Path).at(0);
        // Each case rewrites the journal. A failing read gets the whole text, a plan cut short is
        // cut before its End line, and an unparsable plan gets a lone Token line in place of
        // everything before Target.
        const std::string Text = Case.Text(ReadAll(Journal));
        std::ofstream(Journal, std::ios::binary | std::ios::trunc) << Text;
        std::vector<std::string> Told;
        // Fails every read with EIO.
        const TJournalRead FailingRead = [](int, void*, std::size_t, off_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
        // Abandoned is given a sink for notices, an empty third argument, and the read to use; an
        // empty TJournalRead means the usual read. In no case is a journal handed back to roll
        // forward.
        const auto Given = TUploadJournal::Abandoned(
            F.Folder.Path.string(), [&](const std::string& Notice) { Told.push_back(Notice); }, {},
            Case.Read ? TJournalRead() : FailingRead);
        EXPECT_TRUE(Given.empty());
        const std::vector<fs::path> Left = JournalsIn(F.Folder.Path);
        // A journal cut before its End is deleted without notice. A failed read leaves the journal
        // under its own name, and an unparsable ended plan is kept with .refused added. Both of
        // these give one notice naming the journal in quotes.
        ASSERT_EQ(Left.size(), Case.Kept ? 1u : 0u);
        if (!Left.empty()) {
            EXPECT_EQ(Left[0].string(), Journal.string() + Case.Aside);
            EXPECT_EQ(ReadAll(Left[0]), Text) << "kept as it was";
        }
        EXPECT_EQ(Told.size(), *Case.Told ? 1u : 0u);
        if (!Told.empty()) {
            EXPECT_NE(Told[0].find("\"" + Journal.string() + "\""), std::string::npos) << Told[0];
            EXPECT_NE(Told[0].find(Case.Told), std::string::npos) << Told[0];
        }
        // The file the plan names stays where it was.
        EXPECT_EQ(ReadAll(F.Target), "old\r\n") << "nothing it names was touched";
    }
}

// The resolved check follows links of folders, so a path is judged by where it really leads.
TEST(UploadFiling, ResolvedPathChecksFollowTheLinksOfFolders) {
    TTempFolder Folder;
    const fs::path Up = Folder.Path / "up", Outside = Folder.Path / "outside";
    fs::create_directories(Up / "real");
    fs::create_directories(Outside);
    std::ofstream(Outside / "file") << "x";
    fs::create_directory_symlink("../outside", Up / "linked");
    fs::create_directory_symlink("real", Up / "inner");
    fs::create_symlink("/nonexistent-valdrix/folder", Up / "nowhere");
    fs::create_symlink(Outside / "file", Up / "file-link");
    fs::create_directory_symlink("up", Folder.Path / "up-link");
    struct TCase {
        fs::path Path;
        bool Under;
    } const Cases[] = {
        {Up / "new/deeper/x.txt", true},
        {Up / "inner/x.txt", true},              // a link that stays inside
        {Up / "file-link", true},                // the last name is not followed: a rename replaces the link
        {Up / "linked/x.txt", false},            // a linked folder leads outside
        {Up / "linked/../x.txt", false},         // ".." after a link is taken from where the link leads
        {Up / "new/../../outside/x.txt", false}, // ".." through a folder that does not exist yet
        {Up / "nowhere/x.txt", false},           // a link that leads nowhere
        {Folder.Path / "up-link/x.txt", true},   // the folder reached through a link
    };
    // Each path is checked against the upload folder both by its own name and by a name through
    // up-link, and the two answers must be the same.
    for (const TCase& Case : Cases) {
        EXPECT_EQ(UploadFiling::IsResolvedPathUnder(Case.Path.string(), Up.string()), Case.Under)
            << Case.Path;
        EXPECT_EQ(UploadFiling::IsResolvedPathUnder(Case.Path.string(), (Folder.Path / "up-link/").string()),
                  Case.Under)
            << Case.Path << " (upload folder named through a link)";
    }
}

TEST(UploadFiling, PathsAreComparedWhereTheSystemTakesThem) {
    using UploadFiling::SamePlace;
    // SamePlace follows the file system as far as a path's folders exist and takes the rest by its
    // text.
    TTempFolder Folder;
    const fs::path A = Folder.Path / "a", Elsewhere = Folder.Path / "elsewhere";
    fs::create_directories(A / "Rawdata");
    fs::create_directories(Elsewhere / "sub");
    fs::create_directories(Elsewhere / "Rawdata");
    fs::create_directory_symlink(Elsewhere / "sub", A / "link");
    fs::create_directory_symlink(A, Folder.Path / "a-link");
    struct TCase {
        fs::path One, Other;
        bool Same;
    } const Cases[] = {
        // ".." after a link is taken from where the link leads
        {A / "link/../Rawdata/X", Elsewhere / "Rawdata/X", true},
        {A / "link/../Rawdata/X", A / "Rawdata/X", false},
        // names that do not exist yet are taken by their text, ".." among them
        {A / "new/../Rawdata/X", A / "Rawdata/X", true},
        {A / "new/deeper/X", Folder.Path / "a-link/new/deeper/X", true},
        {A / "new/deeper/X", A / "new/X", false},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(SamePlace(Case.One.string(), Case.Other.string()), Case.Same)
            << Case.One << " " << Case.Other;
    // A folder made on the way while the other path is looked up.
    std::error_code Ec;
    // The callback runs while the other path is looked up. Making Rawdata/BRM at that moment must
    // not make the same place compare unequal.
    EXPECT_TRUE(SamePlace((A / "Rawdata/BRM/X").string(), (Folder.Path / "a-link/Rawdata/BRM/X").string(),
                          [&] { fs::create_directory(A / "Rawdata/BRM", Ec); }));
}
