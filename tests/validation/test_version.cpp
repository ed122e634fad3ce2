// Tests of the version information: the block the build puts into the program file, files without one, and
// the version texts.
#include "test_system_support.h"

#include "validation/unitVersionInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

//! The first Limit bytes of FileName (all of it when shorter), read in one piece.
std::string ReadFile(const std::string& FileName, std::size_t Limit = 65536) {
    // Reads at most Limit bytes and trims the buffer to gcount, so a shorter file gives just its
    // bytes and a missing file gives an empty string.
    std::ifstream File(FileName, std::ios::binary);
    std::string Data(Limit, '\0');
    File.read(Data.data(), static_cast<std::streamsize>(Limit));
    Data.resize(static_cast<std::size_t>(File.gcount()));
    return Data;
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before it is read back.
void WriteFile(const fs::path& FileName, const std::string& Data) {
    std::ofstream(FileName, std::ios::binary | std::ios::trunc) << Data;
}

//! Every field of Info but FileName is empty or false.
void ExpectOnlyFileName(const TVersionInfo& Info, const std::string& FileName) {
    EXPECT_EQ(Info.FileName, FileName);
    // Each listed string field must be empty, and a failure prints the file name and the stray
    // value.
    for (const std::string* Field :
         {&Info.Signature, &Info.Major, &Info.Minor, &Info.Release, &Info.Build, &Info.Translation,
          &Info.FileVersion, &Info.CompanyName, &Info.FileDescription, &Info.InternalName,
          &Info.LegalCopyright, &Info.LegalTradeMarks, &Info.ProductName, &Info.ProductVersion,
          &Info.DataGroup, &Info.Comments})
        EXPECT_TRUE(Field->empty()) << FileName << ": " << *Field;
    EXPECT_FALSE(Info.Debug);
    EXPECT_FALSE(Info.PrivateBuild);
}

} // namespace

TEST(VersionInfo, TheProgramFileCarriesTheVersionTheBuildMade) {
    const std::string Program = VersionInfoFunctions::ProgramFileName();
    ASSERT_FALSE(Program.empty());
    const TVersionInfo Info = VersionInfoFunctions::GetVersionInfo(Program);
    const TVersionInfo Built = VersionInfoFunctions::GetBuiltVersionInfo();

    EXPECT_EQ(Info.FileName, fs::path(Program).filename().string());
    // Signature and Translation must each be exactly eight uppercase hex digits.
    EXPECT_TRUE(std::regex_match(Info.Signature, std::regex("[0-9A-F]{8}"))) << Info.Signature;
    EXPECT_TRUE(std::regex_match(Info.Translation, std::regex("[0-9A-F]{8}"))) << Info.Translation;
    for (const std::string* Part : {&Info.Major, &Info.Minor, &Info.Release, &Info.Build})
        EXPECT_TRUE(std::regex_match(*Part, std::regex("[0-9]+"))) << *Part;
    // FileVersion must be the four parts joined by dots, for example 2.1.0.5.
    EXPECT_EQ(Info.FileVersion, Info.Major + "." + Info.Minor + "." + Info.Release + "." + Info.Build);
    EXPECT_EQ(Info.ProductName, "Valdrix2");
    // rfind from position 0 finds a match only at the start, so this checks that ProductVersion
    // begins with Major.Minor.Release.
    EXPECT_EQ(Info.ProductVersion.rfind(Info.Major + "." + Info.Minor + "." + Info.Release, 0), 0u);
    // The file read back holds what the build embedded.
    EXPECT_EQ(Info.Major, Built.Major);
    EXPECT_EQ(Info.Build, Built.Build);
    EXPECT_EQ(Info.CompanyName, Built.CompanyName);
    EXPECT_EQ(Info.FileDescription, Built.FileDescription);
    EXPECT_EQ(Info.Debug, Built.Debug);
}

TEST(VersionInfo, FilesWithoutAVersionBlockGiveOnlyTheirName) {
    TSystemTestFolders Folders;
    // The head of the program is enough: the cases cut it short or point its sections beyond its end.
    const std::string Program = ReadFile(VersionInfoFunctions::ProgramFileName());
    // The program must be at least 64 KiB, so ReadFile returns a full head and the offset bytes
    // below exist.
    ASSERT_EQ(Program.size(), 65536u);
    std::string BadSections = Program;
    BadSections[0x28] = '\x7f'; // e_shoff far beyond the end of the file
    BadSections[0x2f] = '\x7f';
    // Cases: plain text, an empty file, a 4096-byte cut of the program, the program head with the
    // bad section offset, and text shaped like a version block with no ELF header.
    const std::pair<const char*, std::string> Cases[] = {
        {"text.txt", "Ver: 1.2.3.4\n"},
        {"empty", ""},
        {"truncated", Program.substr(0, 4096)},
        {"badsections", BadSections},
        {"notelf", "ValdrixVersion1" + std::string(1, '\0') + "Major=9" + std::string(2, '\0')},
    };
    // Each case is written under its bare name, and that same bare name is expected back as
    // FileName.
    for (const auto& [Name, Data] : Cases) {
        WriteFile(Folders.Root / Name, Data);
        ExpectOnlyFileName(VersionInfoFunctions::GetVersionInfo((Folders.Root / Name).string()), Name);
    }
    // A file that does not exist also yields only its name, not an error.
    ExpectOnlyFileName(VersionInfoFunctions::GetVersionInfo((Folders.Root / "missing.exe").string()),
                       "missing.exe");
}

TEST(VersionInfo, VersionTextAndTag) {
    TVersionInfo Info;
    Info.Major = "2";
    Info.Minor = "1";
    Info.Release = "0";
    Info.Build = "5";
    // The tag is V followed by the four parts with no separators: 2, 1, 0 and 5 give V2105.
    EXPECT_EQ(VersionInfoFunctions::FormatVersionTag(Info), "V2105");
    EXPECT_EQ(VersionInfoFunctions::FormatVersionText(Info, 43864.75), "Ver: 2.1.0.5, 03/02/2020");
    // The same day count with and without .75 shows the same date, so the fraction does not reach
    // the text, and empty parts leave only the three dots.
    EXPECT_EQ(VersionInfoFunctions::FormatVersionText(TVersionInfo{}, 43864), "Ver: ..., 03/02/2020");

    const TVersionInfo Built = VersionInfoFunctions::GetBuiltVersionInfo();
    const std::string Text = VersionInfoFunctions::VersionText();
    const std::string Head =
        "Ver: " + Built.Major + "." + Built.Minor + "." + Built.Release + "." + Built.Build;
    // The date of the running build is not fixed, so only its two-two-four digit shape is checked.
    EXPECT_TRUE(std::regex_match(Text, std::regex(Head + ", [0-9]{2}/[0-9]{2}/[0-9]{4}"))) << Text;
    EXPECT_EQ(VersionInfoFunctions::VersionTag(),
              "V" + Built.Major + Built.Minor + Built.Release + Built.Build);
}
