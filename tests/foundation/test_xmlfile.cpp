// Tests of the settings files: creation, keys and sections, CDATA values, atomic saves and write errors.
#include "common/unitStringList.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitXMLFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Copies the file through rdbuf in binary mode. A missing file gives empty text.
std::string ReadAll(const fs::path& Name) {
    std::ifstream Stream(Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

class XMLFileTest : public ::testing::Test {
protected:
    // Makes a private folder. Name points at Settings.xml inside it, which is not created here.
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "xmlfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern;
        Name = (Folder / "Settings.xml").string();
    }
    void TearDown() override { fs::remove_all(Folder); }
    // Counts the folder's entries, which shows whether a save left a temporary file behind.
    int FileCount() const { return static_cast<int>(std::distance(fs::directory_iterator(Folder), {})); }

    fs::path Folder;
    std::string Name;
};

// The exact text of a file with an empty root: a declaration, then the root indented two spaces,
// with CR LF line ends.
const std::string EmptyRootFile =
    "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n  <Root>\r\n  </Root>\r\n";

} // namespace

// Reading returns the default without creating the file. The first write creates it, and the
// result must match a fixture byte for byte.
TEST_F(XMLFileTest, ReadingAMissingFileDoesNotCreateItTheFirstWriteDoes) {
    TXMLFile File(Name);
    EXPECT_EQ(File.ReadString("Key", "default"), "default");
    EXPECT_FALSE(fs::exists(Name));
    File.WriteString("Key", "Value");
    EXPECT_EQ(ReadAll(Name), ReadAll(std::string(VALDRIX_TEST_DIR) + "/fixtures/xml/settings_one_key.xml"));
}

TEST_F(XMLFileTest, ValidatorOptionsCreateTheFileWhenOpened) {
    { TValidatorOptions File(Name); }
    EXPECT_EQ(ReadAll(Name), EmptyRootFile);
}

TEST_F(XMLFileTest, AnUnwritableNewOptionsFileRaisesAtOpenAndAPlainOneAtTheFirstWrite) {
    // The parent folder does not exist and is never made, so creation fails with the system's "No
    // such file or directory" text.
    const std::string Missing = (Folder / "no-such-folder" / "Options.xml").string();
    const std::string Expected = "XML File write error in " + Missing + ": No such file or directory";
    try {
        TValidatorOptions File(Missing);
        FAIL() << "no error";
    } catch (const EFCreateError& Error) {
        EXPECT_EQ(std::string(Error.what()), Expected);
    }
    // A plain TXMLFile on the same path opens and reads the default. The error comes only at the
    // first write.
    TXMLFile File(Missing);
    EXPECT_EQ(File.ReadString("Key", "7"), "7");
    try {
        File.WriteString("Key", "8");
        FAIL() << "no error";
    } catch (const EFCreateError& Error) {
        EXPECT_EQ(std::string(Error.what()), Expected);
    }
    EXPECT_FALSE(fs::exists(Folder / "no-such-folder"));
}

TEST_F(XMLFileTest, AGivenModeHoldsForNewAndEarlierFiles) {
    // Sets umask 022 so that a plain new file gets 0644. The old mask is restored at the end.
    const mode_t Saved = ::umask(022);
    const auto ModeOf = [](const std::string& File) {
        struct stat Info {};
        EXPECT_EQ(::stat(File.c_str(), &Info), 0);
        return Info.st_mode & 07777;
    };
    { TValidatorOptions File(Name, FilesAndFolderUtils::PrivateFileMode); }
    EXPECT_EQ(ModeOf(Name), 0600u);
    ::chmod(Name.c_str(), 0644);
    // After the chmod to 0644, a write with the private mode brings the file back to 0600, so the
    // mode also applies to a file made earlier.
    TValidatorOptions(Name, FilesAndFolderUtils::PrivateFileMode).WriteString("Key", "1");
    EXPECT_EQ(ModeOf(Name), 0600u);
    const std::string Plain = (Folder / "Plain.xml").string();
    TValidatorOptions(Plain).WriteString("Key", "1");
    EXPECT_EQ(ModeOf(Plain), 0644u);
    ::umask(Saved);
}

// Writing MYKEY replaces MyKey's value but keeps the first spelling, as GetKeys shows. DeleteKey
// needs the exact case and returns false for "mykey", while RemoveKey matches any case.
TEST_F(XMLFileTest, KeysAreMatchedIgnoringCaseExceptByDeleteKey) {
    TXMLFile File(Name);
    File.WriteString("MyKey", "1");
    File.WriteString("MYKEY", "2");
    File.WriteString("Other", "");
    TXMLFile Read(Name);
    EXPECT_EQ(Read.ReadString("mykey", "x"), "2");
    EXPECT_EQ(Read.ReadString("Other", "x"), ""); // present with an empty value, not the default
    EXPECT_FALSE(Read.DeleteKey("mykey"));
    TStringList Keys;
    Keys.Add("existing");
    // GetKeys appends to the list rather than clearing it, so "existing" stays first.
    Read.GetKeys(Keys);
    EXPECT_EQ(Keys.CommaText(), "existing,MyKey,Other");
    Read.RemoveKey("mykey");
    EXPECT_FALSE(TXMLFile(Name).KeyExists("MyKey"));
    EXPECT_TRUE(Read.DeleteKey("Other"));
    // With both keys gone, the file is back to the empty-root text.
    EXPECT_EQ(ReadAll(Name), EmptyRootFile);
}

TEST_F(XMLFileTest, ValuesComeBackAsWritten) {
    // The values cover edge blanks, double blanks, CR LF, the CDATA end marker (alone and next to
    // spaces) and markup characters. Each is written both as a root key and inside Section.
    const std::string Values[] = {"plain", "  padded ", "two  blanks", "line 1\r\n\r\nline 3\r\n",
                                  "a]]>b", " x]]>y ",   "<&\">"};
    {
        TXMLFile File(Name);
        for (std::size_t I = 0; I < std::size(Values); ++I) {
            File.WriteString("K" + std::to_string(I), Values[I]);
            File.WriteSectionString("Section", "K" + std::to_string(I), Values[I]);
        }
    }
    TXMLFile File(Name);
    for (std::size_t I = 0; I < std::size(Values); ++I) {
        EXPECT_EQ(File.ReadString("K" + std::to_string(I), "?"), Values[I]);
        // Section and key names are read back in a different case.
        EXPECT_EQ(File.ReadSectionString("SECTION", "k" + std::to_string(I), "?"), Values[I]);
    }
    EXPECT_EQ(File.ReadSectionString("Section", "Missing", "d"), "d");
    EXPECT_EQ(File.ReadSectionString("Missing", "K0", "d"), "d");
}

TEST_F(XMLFileTest, CDataAndTextOfOneKey) {
    TXMLFile File(Name);
    File.WriteCData("Script", "begin\r\n  x := 1;\r\nend;");
    EXPECT_EQ(TXMLFile(Name).ReadString("Script", ""), "begin\r\n  x := 1;\r\nend;");
    File.WriteString("Script", "plain");
    // For a root key, writing text leaves no CDATA anywhere in the file.
    EXPECT_EQ(ReadAll(Name).find("CDATA"), std::string::npos); // writing text drops the CDATA

    // In a section, a CDATA set first is kept as the key item's CData after text is written, and
    // ReadSectionString returns the text.
    File.SetSectionValue("Sec", "Key", true, "kept cdata");
    File.WriteSectionString("Sec", "Key", "text");
    TXMLFile Read(Name);
    EXPECT_EQ(Read.ReadSectionString("Sec", "Key", ""), "text");
    EXPECT_EQ(Read.Root().FindSubItem("Sec")->GetSubItem(0).CData(), "kept cdata");
}

TEST_F(XMLFileTest, EmptyOrRootlessFilesAreSavedWithARootNamedRoot) {
    // An empty file, a declaration alone, or text with no element each gets a root named Root on
    // the first write.
    for (const std::string Content : {"", "<?xml version=\"1.0\"?>\r\n", "just text"}) {
        std::ofstream(Name, std::ios::binary) << Content;
        TXMLFile File(Name);
        File.WriteString("Key", "Value");
        TXMLFile Read(Name);
        EXPECT_EQ(Read.Root().Name(), "Root") << Content;
        EXPECT_EQ(Read.ReadString("Key", ""), "Value") << Content;
    }
}

TEST_F(XMLFileTest, InvalidKeyNamesAreRefusedBeforeAnythingChanges) {
    TXMLFile File(Name);
    File.WriteString("Key", "1");
    // A space or '<' in a key name throws EXMLError. The write that follows shows the file still
    // works and holds only the valid key.
    EXPECT_THROW(File.WriteString("two words", "x"), EXMLError);
    EXPECT_THROW(File.WriteSectionString("Sec", "a<b", "x"), EXMLError);
    File.WriteString("Key", "2");
    EXPECT_EQ(TXMLFile(Name).ReadString("Key", ""), "2");
}

TEST_F(XMLFileTest, SavesReplaceTheFileWholeKeepingItsModeAndLinks) {
    const fs::path Real = Folder / "real.xml";
    std::ofstream(Real, std::ios::binary) << EmptyRootFile;
    ::chmod(Real.c_str(), 0640);
    // Name becomes a relative symlink to real.xml, which has mode 0640. The save must write
    // through the link.
    fs::create_symlink("real.xml", Name);
    TXMLFile File(Name);
    File.WriteString("Key", "Value");
    // The link stays a link, the target holds the new value and keeps mode 0640, and the folder
    // still holds exactly two entries.
    EXPECT_TRUE(fs::is_symlink(Name));
    EXPECT_EQ(TXMLFile(Real.string()).ReadString("Key", ""), "Value");
    struct stat Info {};
    ASSERT_EQ(::stat(Real.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0640u);
    EXPECT_EQ(FileCount(), 2); // no temporary file left beside them
}
