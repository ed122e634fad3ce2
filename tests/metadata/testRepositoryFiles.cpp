/*
 * Tests the RepositoryFiles helpers that locate metadata files. The helpers match masks ignoring
 * case, refuse names that are not a single plain component, look up files or any kind of entry
 * ignoring case, and give sorted listings of files, entries and subfolders. Each test fills a
 * scratch TTestFolder with files, folders, a FIFO and links, to show which kinds of entry each
 * helper accepts, which one it prefers and how it reports an entry it refuses.
 */
#include "metadata/unitRepositoryFiles.h"

#include "MetadataTestUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(RepositoryFiles, MasksMatchIgnoringCase) {
    struct Case {
        const char* Name;
        const char* Mask;
        bool Matches;
    };
    // These cases show the mask rules. '*' matches any run, including an empty one ("lookup.xml").
    // '?' matches exactly one character ("lookupAB.dat" fails). The mask must cover the whole
    // name, so a ".bak" suffix or a "my" prefix fails. Case is ignored on both sides.
    const Case cases[] = {
        {"lookupSex.xml", "lookup*.xml", true},    {"LOOKUPSEX.XML", "lookup*.xml", true},
        {"lookup.xml", "lookup*.xml", true},       {"lookupSex.xml.bak", "lookup*.xml", false},
        {"mylookupSex.xml", "lookup*.xml", false}, {"abcCollection.xml", "*COLLECTION.XML", true},
        {"lookupA.dat", "lookup?.DAT", true},      {"lookupAB.dat", "lookup?.DAT", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepositoryFiles::MatchesMask(c.Name, c.Mask), c.Matches) << c.Name << " ~ " << c.Mask;
}

TEST(RepositoryFiles, PlainNamesOnly) {
    // A name is refused if it is empty, is a dot name, holds a separator of either kind, holds
    // ".." anywhere (even "x..y") or is absolute. Underscores and digits are allowed.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x..y", "/etc/passwd"})
        EXPECT_FALSE(RepositoryFiles::IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(RepositoryFiles::IsPlainFileName("lookupDRG_10.xml"));
}

TEST(RepositoryFiles, FindsFilesIgnoringCaseWithoutCreatingThem) {
    TTestFolder dir;
    WriteTextFile(dir / "tst1920collection.xml", "x");
    // This folder's name equals a name looked up below, ignoring case, so FindFileNoCase must
    // check the kind of entry and not only the name.
    fs::create_directory(dir / "TST1920FileFormat.XML");
    const auto found = RepositoryFiles::FindFileNoCase(dir.Path(), "TST1920COLLECTION.XML");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "tst1920collection.xml");
    // A folder of that name is not a file; a missing name and a name leaving the folder are not found.
    EXPECT_FALSE(RepositoryFiles::FindFileNoCase(dir.Path(), "tst1920fileformat.xml"));
    EXPECT_FALSE(RepositoryFiles::FindFileNoCase(dir.Path(), "TST1920Options.XML"));
    EXPECT_FALSE(RepositoryFiles::FindFileNoCase(dir.Path() / "sub", "../tst1920collection.xml"));
    // A failed lookup must leave nothing behind in the folder.
    EXPECT_FALSE(fs::exists(dir / "TST1920Options.XML"));
}

TEST(RepositoryFiles, ListingsAreSortedAndDoNotFollowFolderLinks) {
    TTestFolder dir;
    for (const char* name : {"lookupb.xml", "LookupA.XML", "lookupC.dat", "other.xml"})
        WriteTextFile(dir / name, "x");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "A");
    // This link points back at the folder itself. A listing that followed it would list "loop" as
    // a subfolder.
    fs::create_directory_symlink(dir.Path(), dir / "loop");

    std::vector<std::string> files;
    for (const fs::path& p : RepositoryFiles::ListFiles(dir.Path(), "lookup*.xml"))
        files.push_back(p.filename().string());
    // Only regular files that match the mask are listed. lookupC.dat fails on its extension and
    // other.xml fails on its prefix. The folders and the link are left out.
    EXPECT_EQ(files, (std::vector<std::string>{"LookupA.XML", "lookupb.xml"}));

    std::vector<std::string> folders;
    for (const fs::path& p : RepositoryFiles::ListSubFolders(dir.Path()))
        folders.push_back(p.filename().string());
    EXPECT_EQ(folders, (std::vector<std::string>{"A", "b"}));
}

TEST(RepositoryFiles, AnEntryThatIsNotAFileIsFoundAsWhatStandsThereButARegularFileComesFirst) {
    TTestFolder dir;
    // A FIFO is an existing entry that is not a regular file.
    ASSERT_EQ(::mkfifo((dir / "tst1920editrules.XML").c_str(), 0600), 0);
    fs::create_directory(dir / "LOOKUPA.XML");
    WriteTextFile(dir / "lookupa.xml", "x");
    // A dangling link: its target "gone" is never created.
    fs::create_symlink(dir / "gone", dir / "lookupB.dat");

    EXPECT_FALSE(RepositoryFiles::FindFileNoCase(dir.Path(), "TST1920EditRules.xml"));
    EXPECT_EQ(RepositoryFiles::FindEntryNoCase(dir.Path(), "TST1920EditRules.xml"),
              dir / "tst1920editrules.XML");
    // Two entries match "lookupa.xml" ignoring case, the folder LOOKUPA.XML and a regular file.
    // The regular file is returned.
    EXPECT_EQ(RepositoryFiles::FindEntryNoCase(dir.Path(), "LookupA.xml"), dir / "lookupa.xml");
    // A dangling link still counts as an entry that stands there.
    EXPECT_EQ(RepositoryFiles::FindEntryNoCase(dir.Path(), "lookupB.dat"), dir / "lookupB.dat");
    EXPECT_FALSE(RepositoryFiles::FindEntryNoCase(dir.Path(), "lookupC.xml"));

    EXPECT_EQ(RepositoryFiles::FindPresentFileNoCase(dir.Path(), "LookupA.xml"), dir / "lookupa.xml");
    // A name with nothing behind it gives an empty result rather than an exception.
    EXPECT_FALSE(RepositoryFiles::FindPresentFileNoCase(dir.Path(), "lookupC.xml"));
    // Names that exist but are not usable files make FindPresentFileNoCase throw. The message
    // quotes the full path and says why the entry was refused.
    const std::pair<const char*, std::string> Refused[] = {
        {"TST1920EditRules.xml",
         "\"" + (dir / "tst1920editrules.XML").string() + "\" is not a regular file."},
        {"lookupB.dat", "\"" + (dir / "lookupB.dat").string() + "\" is a link to a missing file."},
    };
    for (const auto& [Name, Message] : Refused)
        try {
            RepositoryFiles::FindPresentFileNoCase(dir.Path(), Name);
            ADD_FAILURE() << Name << " was taken for a file";
        } catch (const std::exception& Error) {
            EXPECT_EQ(std::string(Error.what()), Message);
        }

    std::vector<std::string> entries;
    for (const fs::path& p : RepositoryFiles::ListEntries(dir.Path(), "lookup*.*"))
        entries.push_back(p.filename().string());
    // The order ignores case: in plain byte order "lookupB.dat" would come before "lookupa.xml",
    // since 'B' is less than 'a'. The folder and the dangling link are listed. The FIFO is left
    // out because it does not match the mask.
    EXPECT_EQ(entries, (std::vector<std::string>{"LOOKUPA.XML", "lookupa.xml", "lookupB.dat"}));
}
