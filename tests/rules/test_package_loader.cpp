// The loading of edit-rule packages: binding, the calls into the library, unload order and faulty packages.
#include "test_package_support.h"

#include "rules/unitRulesDLL.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Variant names one build of the test package in VALDRIX_TEST_RULES_PACKAGE_DIR. The empty variant
// gives test_rules_package.so and "bad_abi" gives test_rules_package_bad_abi.so, so refusal
// messages can be checked for the exact file name.
fs::path BuiltPackage(const std::string& Variant) {
    const std::string name = Variant.empty() ? "test_rules_package" : "test_rules_package_" + Variant;
    return fs::path(VALDRIX_TEST_RULES_PACKAGE_DIR) / (name + ".so");
}

// With RTLD_NOLOAD, dlopen maps nothing and returns a handle only if the package is already loaded
// in this process. That handle still adds a reference, so it is closed at once to keep the check
// from holding the package in memory.
bool IsLoaded(const fs::path& Package) {
    void* handle = ::dlopen(Package.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// Shows every dataset to the package as one record; raw datasets are not known here, so the size is fixed.
class TTestAdapter : public TPackageDatasetAdapterAbstract {
public:
    // Every non-null dataset maps to the same record and null maps to null, so the package can
    // only report whether a dataset was given ("bound") or not ("none").
    TCurrentDatasetAbstract* Adapt(TDataset* Dataset) override { return Dataset ? &Record : nullptr; }
    // The fixed 77 appears in the package's log as "library dataset bound 77"; for a null dataset
    // the tests expect 0 instead.
    int GetSpecifiedLineSize(TDataset*) override { return 77; }
    TFieldsRecord Record{{{"A", "1"}}};
};

// The log is passed as a raw pointer, and the package writes to it until it is unloaded ("library
// freed", "unloaded"). Log must therefore outlive the returned object, which is why each test
// declares its log before the rules.
std::unique_ptr<TRulesDLL> Load(const std::string& Variant, TRecordingLog& Log) {
    return std::make_unique<TRulesDLL>(BuiltPackage(Variant), std::make_unique<TTestAdapter>(), &Log);
}

// Storage only supplies a distinct address: two ints give two datasets the package can tell apart,
// and nothing here reads through the pointer.
TDataset* FakeDataset(int& Storage) {
    return reinterpret_cast<TDataset*>(&Storage);
}
} // namespace

TEST(RulesDLL, LoadsTheRulesThenHandsTheLogAndBindsDatasets) {
    TRecordingLog log;
    auto rules = Load("", log);
    // Loading alone makes the package's one rule and hands over the log, so the only line expected
    // afterwards is "log set"; no dataset is bound yet.
    ASSERT_EQ(rules->GetCount(), 1);
    EXPECT_EQ(rules->GetItem(0)->GetTargetRecord(), "Header");
    // The package rule's prerequisites are "A, B", which gives two names, and its major order 0
    // makes the single running order.
    EXPECT_EQ(rules->GetItem(0)->PrerequisiteFields.Count(), 2);
    EXPECT_EQ(rules->GetRunningOrdersCount(), 1);
    EXPECT_EQ(log.Lines, std::vector<std::string>{"log set"});

    int first = 0, second = 0;
    // Cleared so that only the lines logged by the binding calls below are compared.
    log.Lines.clear();
    rules->SetCurrentDataset(FakeDataset(first));
    rules->SetCurrentDataset(FakeDataset(first));
    rules->SetCurrentDataset(FakeDataset(second));
    rules->SetCurrentDataset(nullptr);
    // Traced: the first dataset reaches the rule, then the library. Handing the same dataset again
    // reaches only the library. The second dataset reaches both again. Null reaches only the
    // library, with size 0, and never the rule.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"rule dataset", "library dataset bound 77",
                                                   "library dataset bound 77", "rule dataset",
                                                   "library dataset bound 77", "rule dataset",
                                                   "library dataset none 0"}));
}

TEST(RulesDLL, FreesRulesThenLibraryThenUnloadsThePackage) {
    TRecordingLog log;
    auto rules = Load("", log);
    ASSERT_TRUE(IsLoaded(BuiltPackage("")));
    log.Lines.clear();
    // Destroying the rule set frees the rules first, then unbinds the library's dataset, then
    // frees the library, and only then unloads the package; the package's static reporter logs
    // "unloaded" when its statics are destroyed.
    rules.reset();
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"rule freed", "library dataset none 0", "library freed",
                                                   "unloaded"}));
    // RTLD_NOLOAD finding nothing confirms that the package itself was unmapped, not just that its
    // objects were freed.
    EXPECT_FALSE(IsLoaded(BuiltPackage("")));
}

TEST(RulesDLL, RefusesFaultyPackagesNamingThemAndUnloadsThem) {
    struct Case {
        const char* Variant;
        const char* Message;
    };
    // Each variant fails one step of loading: RegisterRulesLibrary is absent, it returns null, the
    // ABI version differs, or loading the rules throws after one rule was already added.
    const Case cases[] = {
        {"no_export", "RegisterRulesLibrary not found in"},
        {"no_object", "returned no library object"},
        {"bad_abi", "was built for ABI version"},
        {"throws", "the second rule could not be made"},
    };
    for (const Case& c : cases) {
        TRecordingLog log;
        try {
            // The returned rule set is a discarded temporary, so a load that wrongly succeeds is
            // destroyed at once, before the failure is recorded.
            Load(c.Variant, log);
            ADD_FAILURE() << c.Variant << " was loaded";
        } catch (const EPackageError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.Message), std::string::npos) << message;
            // Every refusal must name the package file as well as the reason; here that is the
            // variant's own file name.
            EXPECT_NE(message.find("test_rules_package_" + std::string(c.Variant) + ".so"), std::string::npos)
                << message;
        }
        // Checked after the catch: a refused package must not stay loaded, including the variant
        // that had already added a rule.
        EXPECT_FALSE(IsLoaded(BuiltPackage(c.Variant))) << c.Variant;
    }
    TRecordingLog log;
    // A file that does not exist is refused with the same exception type.
    EXPECT_THROW(Load("missing", log), EPackageError);
    // A bare file name with no folder is refused as well.
    EXPECT_THROW(TPackageHandle("test_rules_package.so"), EPackageError);
}

TEST(RulesDLL, RefusesAPackageOfAnotherCollectionOrFileFormatBeforeItRuns) {
    struct Case {
        TRulePackageIdentity Expected;
        const char* Refusal; // empty: loaded
    };
    // The package declares TestCollection, format-1 and rules-1. Only the collection and the
    // format must match, so the rules digest may differ and still load.
    const Case cases[] = {
        {{"TestCollection", "format-1", "rules-1"}, ""},
        // Codes compare ignoring case; other edit rules still load (the run asks to compile them again).
        {{"testcollection", "format-1", "rules-2"}, ""},
        {{"OtherCollection", "format-1", "rules-1"},
         "holds the rules of the data collection TestCollection, not of OtherCollection: it cannot be used "
         "to validate OtherCollection."},
        {{"TestCollection", "format-2", "rules-1"},
         "was built for the file format of TestCollection format-1, not for that of TestCollection format-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected.CollectionCode + " " + c.Expected.FileFormatDigest);
        TRecordingLog log;
        // An empty refusal text marks a case that must load.
        if (*c.Refusal == '\0') {
            TRulesDLL rules(BuiltPackage(""), std::make_unique<TTestAdapter>(), &log, &c.Expected);
            EXPECT_EQ(rules.GetCount(), 1);
            // The identity reported is the package's own, not the expected one: the case expecting
            // rules-2 still gets rules-1.
            ASSERT_NE(rules.GetPackageIdentity(), nullptr);
            EXPECT_EQ(rules.GetPackageIdentity()->CollectionCode, "TestCollection");
            EXPECT_EQ(rules.GetPackageIdentity()->EditRulesDigest, "rules-1");
            continue;
        }
        try {
            TRulesDLL rules(BuiltPackage(""), std::make_unique<TTestAdapter>(), &log, &c.Expected);
            ADD_FAILURE() << "loaded";
        } catch (const EPackageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Refusal), std::string::npos) << e.what();
        }
        // No object of the package was made (it never got the log), and it is unloaded again.
        EXPECT_TRUE(log.Lines.empty()) << testing::PrintToString(log.Lines);
        EXPECT_FALSE(IsLoaded(BuiltPackage("")));
    }
}

TEST(RulesDLL, RefusesDamagedPackageFilesBeforeMappingThem) {
    std::ifstream in(BuiltPackage(""), std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(whole.size(), 4096u);
    std::string otherMachine = whole;
    // Changing bits of the e_machine field makes the ELF header name another processor while the
    // rest of the file stays intact. The offset assumes the 64-bit ELF header layout.
    otherMachine[offsetof(Elf64_Ehdr, e_machine)] ^= 0x7f;
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Reason;
    };
    // Cutting the file, even by only its last byte, leaves headers pointing past its end. An empty
    // file is shorter than any header, and 200 'x' bytes lack the ELF signature.
    const Case cases[] = {
        {"half", whole.substr(0, whole.size() / 2), "outside the file"},
        {"lastbyte", whole.substr(0, whole.size() - 1), "outside the file"},
        {"machine", otherMachine, "another processor"},
        {"empty", "", "too short"},
        {"text", std::string(200, 'x'), "not a shared library"},
    };
    // mkdtemp replaces the X's and creates a fresh folder, so the damaged copies never overwrite
    // the built package.
    char pattern[] = "/tmp/valdrix-damaged-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    for (const Case& c : cases) {
        const fs::path package = folder / (std::string(c.Name) + ".so");
        std::ofstream(package, std::ios::binary) << c.Bytes;
        TRecordingLog log;
        try {
            TRulesDLL rules(package, std::make_unique<TTestAdapter>(), &log);
            ADD_FAILURE() << c.Name << " was loaded";
        } catch (const EPackageError& e) {
            const std::string message = e.what();
            // Every refusal has the form quoted name, then " is damaged: ", then the reason;
            // QuotedPackageName supplies the quoted name.
            EXPECT_NE(message.find(QuotedPackageName(package) + " is damaged: "), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        }
    }
    fs::remove_all(folder);
}

TEST(RulesDLL, LoadsOnlyPackagesThatNoUntrustedUserCouldHaveWritten) {
    char pattern[] = "/tmp/valdrix-trust-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path marker = root / "constructor-ran";
    ::setenv("VALDRIX_TEST_PACKAGE_MARKER", marker.c_str(), 1);
    // Giving a copy to another owner needs chown, so the cases that need it only run as root.
    const bool asRoot = ::geteuid() == 0;
    const uid_t stranger = 4242;
    // A copy of the working package at Folder/Name, the folders made with Mode and the copy owned by Owner.
    const auto place = [&](const fs::path& Folder, mode_t Mode, uid_t Owner = ::geteuid()) {
        // create_directories makes any missing parents with default permissions; only Folder
        // itself gets Mode.
        fs::create_directories(Folder);
        ::chmod(Folder.c_str(), Mode);
        const fs::path package = Folder / "package.so";
        fs::copy_file(BuiltPackage(""), package);
        ::chmod(package.c_str(), 0755);
        // chown runs only when Owner differs from the current user, and a failure is recorded
        // without stopping the test.
        if (Owner != ::geteuid() && ::chown(package.c_str(), Owner, Owner) != 0)
            ADD_FAILURE() << "chown " << package;
        return package;
    };
    // The rule set is destroyed when the lambda returns, so a package that loads is unloaded again
    // before the next case.
    const auto load = [](const fs::path& Package) {
        TRecordingLog log;
        TRulesDLL rules(Package, std::make_unique<TTestAdapter>(), &log);
    };
    struct Case {
        const char* Name;
        std::function<fs::path()> Make;
        const char* Refusal; // empty: loaded
        bool NeedsRoot;
    };
    // These load: a folder only the user may write, and a sticky folder, where others cannot
    // replace files they do not own. These are refused: a folder others may write, a parent
    // further up that others may write, a link whose target lies in such a folder, and a package
    // owned by another user, even in a folder only its owner writes.
    const Case cases[] = {
        {"own folder", [&] { return place(root / "own", 0755); }, "", false},
        {"sticky shared folder", [&] { return place(root / "sticky", 01777); }, "", false},
        {"folder others may write", [&] { return place(root / "open", 0777); },
         "may be written by other users", false},
        {"below an open parent",
         [&] {
             fs::create_directories(root / "parent");
             ::chmod((root / "parent").c_str(), 0777);
             return place(root / "parent/sub", 0755);
         },
         "may be written by other users", false},
        {"link to a package in an open folder",
         [&] {
             const fs::path target = place(root / "open2", 0777);
             fs::create_directories(root / "safe");
             fs::create_symlink(target, root / "safe/package.so");
             return root / "safe/package.so";
         },
         "may be written by other users", false},
        {"package of another user", [&] { return place(root / "theirs", 0755, stranger); },
         "belongs to a user who is not trusted with packages", true},
        {"another user's package in a sticky folder",
         [&] { return place(root / "sticky2", 01777, stranger); },
         "belongs to a user who is not trusted with packages", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without root the copy cannot be given to another user, so these cases are skipped.
        if (c.NeedsRoot && !asRoot)
            continue;
        const fs::path package = c.Make();
        if (*c.Refusal == '\0') {
            EXPECT_NO_THROW(load(package));
            EXPECT_TRUE(fs::exists(marker)) << "the package's constructor ran";
            // Removed so that the next case starts without a marker.
            fs::remove(marker);
            continue;
        }
        try {
            load(package);
            ADD_FAILURE() << "loaded";
        } catch (const EPackageError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.Refusal), std::string::npos) << message;
            // Refusals also state the mode they found, which appears after ", mode ".
            EXPECT_NE(message.find(", mode "), std::string::npos) << message;
        }
        // The refusal must come before the package is loaded, since loading would run its
        // constructor and write the marker.
        EXPECT_FALSE(fs::exists(marker)) << "no code of a refused package ran";
    }
    if (asRoot) {
        // The owner of a repository folder that only its owner may write is trusted with its packages.
        const fs::path repository = root / "repository";
        // The package and, after the chown below, its folder both belong to the other user, and
        // only that user may write the folder.
        const fs::path package = place(repository, 0755, stranger);
        ASSERT_EQ(::chown(repository.c_str(), stranger, stranger), 0);
        // Before the folder is named as the repository, the package is refused as another user's.
        EXPECT_THROW(load(package), EPackageError);
        SetPackageRepositoryFolder(repository);
        EXPECT_NO_THROW(load(package));
        fs::remove(marker);
        ::chmod(repository.c_str(), 0777);
        // Opening the repository to every writer withdraws the allowance its owner had.
        EXPECT_THROW(load(package), EPackageError) << "not when others may write the repository";
        EXPECT_FALSE(fs::exists(marker));
        // Cleared so that later tests see no repository folder.
        SetPackageRepositoryFolder({});
    }
    ::unsetenv("VALDRIX_TEST_PACKAGE_MARKER");
    fs::remove_all(root);
}

TEST(CurrentRecordReads, ReadsBoundFieldsLoggingThemAndRefusesUnboundOnes) {
    TRecordingLog log;
    TFieldsRecord record{{{"PostCode", "26\"00"}, {"LineSize", "752"}}};
    // Binding finds the index ignoring case, so "POSTCODE" binds to PostCode. An unknown name or a
    // null record gives -1.
    const int postcode = CurrentRecordReads::Bind(&record, "POSTCODE");
    const int lineSize = CurrentRecordReads::Bind(&record, "LineSize");
    EXPECT_EQ(CurrentRecordReads::Bind(&record, "Sex"), -1);
    EXPECT_EQ(CurrentRecordReads::Bind(nullptr, "PostCode"), -1);

    // The log line wraps the text in quotes as it stands; the inner quote is not doubled.
    EXPECT_EQ(CurrentRecordReads::FieldText(&record, postcode, "PostCode", &log), "26\"00");
    // The String the compiled rules hold reads and logs the field as its text does.
    EXPECT_TRUE(
        CurrentRecordReads::FieldString(&record, postcode, "PostCode", &log).Identical(Variant("26\"00")));
    EXPECT_EQ(CurrentRecordReads::LineSize(&record, lineSize, &log), 752);
    // 70000 % 65536 is 4464. It is logged as _SpecifiedLineSize, just as the line size is logged
    // as _LineSize.
    EXPECT_EQ(CurrentRecordReads::SpecifiedLineSize(70000 % 65536, &log), 4464);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{
                             "CurrentRecord.PostCode=\"26\"00\"", "CurrentRecord.PostCode=\"26\"00\"",
                             "CurrentRecord._LineSize=752", "CurrentRecord._SpecifiedLineSize=4464"}));

    // With the log closed, reads still return the text but write nothing. A null log is accepted
    // as well.
    log.Open = false;
    log.Lines.clear();
    EXPECT_EQ(CurrentRecordReads::FieldText(&record, postcode, "PostCode", &log), "26\"00");
    EXPECT_EQ(CurrentRecordReads::FieldText(&record, postcode, "PostCode", nullptr), "26\"00");
    // The binding is an index, so changed text is read afresh through the same binding.
    record.Set("PostCode", "2600");
    EXPECT_TRUE(
        CurrentRecordReads::FieldString(&record, postcode, "PostCode", &log).Identical(Variant("2600")));
    EXPECT_TRUE(log.Lines.empty());
    try {
        // Index -1 is what Bind returns for an unknown field; reading it throws EFieldNotBound,
        // and the message carries the name passed in.
        CurrentRecordReads::FieldText(&record, -1, "Sex", &log);
        ADD_FAILURE() << "an unbound field was read";
    } catch (const EFieldNotBound& e) {
        EXPECT_STREQ(e.what(), "CurrentRecord.Sex: field not bound");
    }
    // A null record throws the same error even when the index is bound.
    EXPECT_THROW(CurrentRecordReads::FieldString(nullptr, postcode, "PostCode", &log), EFieldNotBound);
    EXPECT_THROW(CurrentRecordReads::LineSize(nullptr, 0, &log), EFieldNotBound);
}

TEST(RulePackageNames, CollectionCodesMustBePlainFileNames) {
    // The file name is the collection code followed by EditRules.so.
    EXPECT_EQ(RulePackageFileName("BrelmFD1920"), "BrelmFD1920EditRules.so");
    // Refused: the empty name, the exact names "." and "..", and any name containing a slash, a
    // backslash or a newline. Shell characters, and a name that merely starts with dots, still
    // pass.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\nb"})
        EXPECT_FALSE(IsPlainFileNameComponent(bad)) << bad;
    for (const char* good : {"BrelmFD1920", "A&B;C $(x)", "..x"})
        EXPECT_TRUE(IsPlainFileNameComponent(good)) << good;
}
