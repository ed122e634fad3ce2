/*
 * Tests the loader of a compiled rule package. Each test copies a prebuilt variant of a test
 * shared library into a fresh folder, under the one file name the file format looks for, and then
 * constructs TRawRecordIDRulesDLL on it. A good package must give its rules in their order, with
 * lookups that are checked against the bounds. Construction must throw EPackageError in several
 * cases: the package is faulty, the file or its folder can be written by others, the file is not a
 * library, or the file is missing.
 */
#include "metadata/unitRawRecordIDRulesDLL.h"

#include "MetadataTestUtils.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Maps a variant to a built package in the configured directory. An empty variant gives the base
// package; "bad_abi" gives test_idrules_package_bad_abi.so.
fs::path BuiltPackage(const std::string& Variant) {
    const std::string name = Variant.empty() ? "test_idrules_package" : "test_idrules_package_" + Variant;
    return fs::path(VALDRIX_TEST_IDRULES_PACKAGE_DIR) / (name + ".so");
}

//! Copies a built test package into Folder under the name the file format looks for.
fs::path InstallPackage(const fs::path& Folder, const std::string& Variant) {
    const fs::path target = Folder / "TSTFileFormatIDRules.so";
    fs::copy_file(BuiltPackage(Variant), target, fs::copy_options::overwrite_existing);
    // The permissions are set after copying so the installed file is writable only by its owner.
    // Otherwise the permission checks in the third test could refuse even the good package.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return target;
}
} // namespace

TEST(RawRecordIDRulesDLL, BindsThePackageRulesInTheirOrder) {
    TTestFolder dir;
    TRawRecordIDRulesDLL rules(InstallPackage(dir.Path(), ""));
    ASSERT_EQ(rules.GetCount(), 2);
    EXPECT_EQ(rules.GetItem(0)->GetRecordName(), "HEADER");
    EXPECT_EQ(rules.GetItem(1)->GetRecordName(), "Detail");
    EXPECT_EQ(rules.GetItem(0)->GetRuleLines().size(), 4u);
    EXPECT_TRUE(rules.GetItem(0)->IsRecordType("H123"));
    EXPECT_FALSE(rules.GetItem(0)->IsRecordType("D123"));
    // RunCount is read after exactly two IsRecordType calls on this item.
    EXPECT_EQ(rules.GetItem(0)->RunCount, 2);
    // An index below zero or at the count gives null and does not throw.
    EXPECT_EQ(rules.GetItem(-1), nullptr);
    EXPECT_EQ(rules.GetItem(2), nullptr);
    EXPECT_EQ(rules.IndexOf(rules.GetItem(1)), 1);
    EXPECT_TRUE(rules.GetPackageFileName().is_absolute());
}

TEST(RawRecordIDRulesDLL, RefusesFaultyPackagesNamingThem) {
    struct Case {
        const char* Variant;
        const char* Message;
    };
    // Each variant breaks a different step of loading. The exception text must name the failure
    // and also the installed package file.
    const Case cases[] = {
        {"no_export", "RegisterIDRulesLibrary not found in"},
        {"no_object", "returned no library object"},
        {"bad_abi", "was built for ABI version"},
        {"throws", "the third rule could not be made"},
    };
    for (const Case& c : cases) {
        TTestFolder dir;
        const fs::path package = InstallPackage(dir.Path(), c.Variant);
        try {
            TRawRecordIDRulesDLL rules(package);
            // This is reached only when construction did not throw. An exception of another type
            // escapes the loop and fails the test.
            ADD_FAILURE() << c.Variant << " was loaded";
        } catch (const EPackageError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.Message), std::string::npos) << message;
            EXPECT_NE(message.find("TSTFileFormatIDRules.so"), std::string::npos) << message;
        }
    }
}

TEST(RawRecordIDRulesDLL, RefusesFilesOthersMayChangeOrThatAreNotLibraries) {
    TTestFolder dir;
    const fs::path package = InstallPackage(dir.Path(), "");
    // Each permission is added for one check and removed before the next, so that each refusal
    // comes from one cause: first a file that others may write, then a folder that the group may
    // write.
    fs::permissions(package, fs::perms::others_write, fs::perm_options::add);
    EXPECT_THROW(TRawRecordIDRulesDLL{package}, EPackageError);
    fs::permissions(package, fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(dir.Path(), fs::perms::group_write, fs::perm_options::add);
    EXPECT_THROW(TRawRecordIDRulesDLL{package}, EPackageError);
    fs::permissions(dir.Path(), fs::perms::group_write, fs::perm_options::remove);

    WriteTextFile(dir / "junk.so", "not a library");
    // The file gets owner-only permissions, so only its text contents, not its permissions, can
    // make the load fail.
    fs::permissions(dir / "junk.so", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(TRawRecordIDRulesDLL{dir / "junk.so"}, EPackageError);
    EXPECT_THROW(TRawRecordIDRulesDLL{dir / "missing.so"}, EPackageError);
}
