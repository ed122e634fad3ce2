/*
 * Puts a version block into a dedicated section of the program and reads such blocks back. For any
 * file, ReadVersionSection walks the 64-bit ELF section headers, checks every read against the
 * file's size, and locates the section by its name. ParseVersionBlock then splits the
 * NUL-separated key=value entries into TVersionInfo fields. GetBuiltVersionInfo parses the
 * compiled-in array directly and does not read a file. VersionText and VersionTag take the running
 * program's file name from /proc/self/exe, read its version block, and VersionText also adds the
 * local date of the file's last change.
 */
#include "validation/unitVersionInfo.h"

#include "common/unitDateUtils.h"
#include "validation/unitVersionBuild.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

//! The mark that begins a version block.
constexpr char cBLOCK_MARK[] = "ValdrixVersion1";
//! The largest version block and section-name table read from a file.
constexpr std::uint64_t cMAX_BLOCK_SIZE = 64 * 1024;
constexpr std::uint64_t cMAX_NAMES_SIZE = 1024 * 1024;

// The version block of this program: the mark, then "key=value" texts, each ended by a NUL, then an empty
// text.
__attribute__((section(".valdrix_version"), used)) const char cVersionBlock[] =
    "ValdrixVersion1\0"
    "Signature=FEEF04BD\0"
    "Major=" VALDRIX_VERSION_MAJOR "\0"
    "Minor=" VALDRIX_VERSION_MINOR "\0"
    "Release=" VALDRIX_VERSION_RELEASE "\0"
    "Build=" VALDRIX_VERSION_BUILD "\0"
    "Debug=" VALDRIX_VERSION_DEBUG "\0"
    "PrivateBuild=" VALDRIX_VERSION_PRIVATE_BUILD "\0"
    "Translation=" VALDRIX_VERSION_TRANSLATION "\0"
    "FileDescription=" VALDRIX_VERSION_FILE_DESCRIPTION "\0"
    "FileVersion=" VALDRIX_VERSION_MAJOR "." VALDRIX_VERSION_MINOR "." VALDRIX_VERSION_RELEASE
    "." VALDRIX_VERSION_BUILD "\0"
    "InternalName=" VALDRIX_VERSION_INTERNAL_NAME "\0"
    "LegalCopyright=" VALDRIX_VERSION_LEGAL_COPYRIGHT "\0"
    "LegalTradeMarks=" VALDRIX_VERSION_LEGAL_TRADEMARKS "\0"
    "ProductName=" VALDRIX_VERSION_PRODUCT_NAME "\0"
    "ProductVersion=" VALDRIX_VERSION_PRODUCT_VERSION "\0"
    "DataGroup=" VALDRIX_VERSION_DATA_GROUP "\0"
    "Comments=" VALDRIX_VERSION_COMMENTS "\0"
    "CompanyName=" VALDRIX_VERSION_COMPANY_NAME "\0";

//! Reads Size bytes at Offset of File into Data; false when the file is shorter.
bool ReadAt(std::ifstream& File, std::uint64_t FileSize, std::uint64_t Offset, std::uint64_t Size,
            void* Data) {
    // Compares Size with FileSize - Offset rather than computing Offset + Size, so a huge offset
    // from a corrupt header cannot wrap around; Offset 100 and Size 50 in a 120-byte file fail
    // because 50 > 20.
    if (Offset > FileSize || Size > FileSize - Offset)
        return false;
    // Resets the eof or fail flags left by an earlier short read; otherwise the seek and the read
    // would do nothing.
    File.clear();
    File.seekg(static_cast<std::streamoff>(Offset));
    File.read(static_cast<char*>(Data), static_cast<std::streamsize>(Size));
    // A short read (fewer than Size bytes) reports false, so a partly filled structure is never
    // used.
    return static_cast<std::uint64_t>(File.gcount()) == Size;
}

//! The header of section Index; false when it lies outside the file.
bool ReadSectionHeader(std::ifstream& File, std::uint64_t FileSize, const Elf64_Ehdr& Header,
                       std::uint64_t Index, Elf64_Shdr& Section) {
    // Section headers lie at a stride of sizeof(Elf64_Shdr), which is 64 bytes: with e_shoff 1000,
    // header 3 is read at 1192.
    return ReadAt(File, FileSize, Header.e_shoff + Index * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr), &Section);
}

//! The contents of the version section of a 64-bit ELF file of this machine's byte order; empty when it has
//! none or the file is not such a file. Every offset and size is checked against the file.
std::string ReadVersionSection(const std::string& FileName) {
    std::error_code Error;
    // The error_code overload reports a missing or unreadable file instead of throwing.
    const std::uintmax_t Size = fs::file_size(FileName, Error);
    if (Error)
        return {};
    std::ifstream File(FileName, std::ios::binary);
    if (!File)
        return {};
    const std::uint64_t FileSize = Size;
    Elf64_Ehdr Header{};
    if (!ReadAt(File, FileSize, 0, sizeof(Header), &Header))
        return {};
    // Accepts only files that start with the ELF magic bytes and use the 64-bit class.
    if (std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 || Header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    // The structures are read raw with no byte swapping, so only files in this machine's byte
    // order can be read correctly.
    const unsigned char OwnOrder = (std::endian::native == std::endian::little) ? ELFDATA2LSB : ELFDATA2MSB;
    // Headers are read at the stride of the struct, so a different entry size is rejected; an
    // e_shoff of 0 means the file has no section header table.
    if (Header.e_ident[EI_DATA] != OwnOrder || Header.e_shoff == 0 ||
        Header.e_shentsize != sizeof(Elf64_Shdr))
        return {};
    Elf64_Shdr First{};
    if (!ReadSectionHeader(File, FileSize, Header, 0, First))
        return {};
    // By the ELF convention, when the real values do not fit, e_shnum is 0 and e_shstrndx is
    // SHN_XINDEX; the true count and names index are then stored in sh_size and sh_link of section
    // 0.
    const std::uint64_t Count = Header.e_shnum != 0 ? Header.e_shnum : First.sh_size;
    const std::uint64_t NamesIndex = Header.e_shstrndx != SHN_XINDEX ? Header.e_shstrndx : First.sh_link;
    // A table cannot hold more 64-byte headers than the whole file could contain, and the names
    // section must be one of them.
    if (Count == 0 || Count > FileSize / sizeof(Elf64_Shdr) || NamesIndex >= Count)
        return {};
    Elf64_Shdr NamesSection{};
    // A SHT_NOBITS section has no bytes in the file; the size cap keeps a corrupt header from
    // causing a huge allocation.
    if (!ReadSectionHeader(File, FileSize, Header, NamesIndex, NamesSection) ||
        NamesSection.sh_type == SHT_NOBITS || NamesSection.sh_size > cMAX_NAMES_SIZE)
        return {};
    std::string Names(NamesSection.sh_size, '\0');
    if (!ReadAt(File, FileSize, NamesSection.sh_offset, Names.size(), Names.data()))
        return {};
    const std::string Wanted = VersionInfoFunctions::VersionSectionName;
    // Starts at 1 because section 0 is the reserved null section.
    for (std::uint64_t Index = 1; Index < Count; ++Index) {
        Elf64_Shdr Section{};
        if (!ReadSectionHeader(File, FileSize, Header, Index, Section))
            return {};
        // Compares the name together with its terminating NUL, so a section named
        // ".valdrix_version2" does not match; a name cut off at the end of the table compares
        // unequal.
        if (Section.sh_name >= Names.size() ||
            Names.compare(Section.sh_name, Wanted.size() + 1, Wanted.c_str(), Wanted.size() + 1) != 0)
            continue;
        // The first section with the wanted name decides the result: if it is unusable, the search
        // stops there and returns empty.
        if (Section.sh_type == SHT_NOBITS || Section.sh_size > cMAX_BLOCK_SIZE)
            return {};
        std::string Block(Section.sh_size, '\0');
        if (!ReadAt(File, FileSize, Section.sh_offset, Block.size(), Block.data()))
            return {};
        return Block;
    }
    return {};
}

//! The local date of the last change of FileName; 0 when it cannot be read.
double FileChangeDate(const std::string& FileName) {
    std::error_code Error;
    const fs::file_time_type Written = fs::last_write_time(FileName, Error);
    if (Error)
        return 0;
    // Converts the file clock to the system clock so that to_time_t and localtime_r can be used.
    const auto System = std::chrono::file_clock::to_sys(Written);
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(System));
    std::tm Local{};
    if (!::localtime_r(&Seconds, &Local))
        return 0;
    // Only the calendar date is kept; tm_year counts from 1900 and tm_mon from 0, hence the
    // offsets.
    return EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday);
}

std::string DateText(double Date) {
    // A zero or negative date gives empty text, so FormatVersionText then ends with ", ".
    if (Date <= 0)
        return {};
    int Year = 0, Month = 0, Day = 0;
    DecodeDate(Date, Year, Month, Day);
    char Text[16];
    // Day first, both day and month zero-padded: day 5 and month 3 give "05/03/" followed by the
    // four-digit year.
    std::snprintf(Text, sizeof(Text), "%02d/%02d/%04d", Day, Month, Year);
    return Text;
}

} // namespace

bool VersionInfoFunctions::ParseVersionBlock(const std::string& Block, TVersionInfo& Info) {
    // sizeof counts the literal's NUL, so the 15-character mark must be followed by a NUL (16
    // bytes in all).
    const std::size_t MarkSize = sizeof(cBLOCK_MARK); // with its NUL
    if (Block.size() < MarkSize || Block.compare(0, MarkSize, cBLOCK_MARK, MarkSize) != 0)
        return false;
    std::size_t Pos = MarkSize;
    while (Pos < Block.size()) {
        // When the last entry has no closing NUL, find returns npos; min clamps it to the size, so
        // substr takes the rest and Pos moves past the end, which ends the loop.
        const std::size_t End = std::min(Block.find('\0', Pos), Block.size());
        const std::string Entry = Block.substr(Pos, End - Pos);
        Pos = End + 1;
        // An empty entry ends the block; the compiled array ends with an explicit NUL plus the
        // literal's own NUL, which produces exactly that empty entry.
        if (Entry.empty())
            break;
        const std::size_t Equals = Entry.find('=');
        // Entries without '=' are skipped and do not end parsing.
        if (Equals == std::string::npos)
            continue;
        const std::string Key = Entry.substr(0, Equals);
        // Only the first '=' splits the entry, so a value may itself contain '='.
        const std::string Value = Entry.substr(Equals + 1);
        std::string* Text = Key == "Signature"         ? &Info.Signature
                            : Key == "Major"           ? &Info.Major
                            : Key == "Minor"           ? &Info.Minor
                            : Key == "Release"         ? &Info.Release
                            : Key == "Build"           ? &Info.Build
                            : Key == "Translation"     ? &Info.Translation
                            : Key == "FileVersion"     ? &Info.FileVersion
                            : Key == "CompanyName"     ? &Info.CompanyName
                            : Key == "FileDescription" ? &Info.FileDescription
                            : Key == "InternalName"    ? &Info.InternalName
                            : Key == "LegalCopyright"  ? &Info.LegalCopyright
                            : Key == "LegalTradeMarks" ? &Info.LegalTradeMarks
                            : Key == "ProductName"     ? &Info.ProductName
                            : Key == "ProductVersion"  ? &Info.ProductVersion
                            : Key == "DataGroup"       ? &Info.DataGroup
                            : Key == "Comments"        ? &Info.Comments
                                                       : nullptr;
        // Unknown keys are ignored; Debug and PrivateBuild are true only for the exact value "1".
        if (Text)
            *Text = Value;
        else if (Key == "Debug")
            Info.Debug = Value == "1";
        else if (Key == "PrivateBuild")
            Info.PrivateBuild = Value == "1";
    }
    // Returns true once the mark matched, even if no key was recognised.
    return true;
}

TVersionInfo VersionInfoFunctions::GetVersionInfo(const std::string& FileName) {
    TVersionInfo Info;
    Info.FileName = fs::path(FileName).filename().string();
    // Parsing fills a copy; when the file has no block with the mark, the result carries only the
    // file name.
    TVersionInfo Read = Info;
    if (ParseVersionBlock(ReadVersionSection(FileName), Read))
        return Read;
    return Info;
}

TVersionInfo VersionInfoFunctions::GetBuiltVersionInfo() {
    TVersionInfo Info;
    // When /proc/self/exe cannot be read, the program name is empty and so is FileName.
    Info.FileName = fs::path(ProgramFileName()).filename().string();
    // The result is not checked because the compiled array begins with the mark and its NUL;
    // sizeof includes the final NUL, which gives the closing empty entry.
    ParseVersionBlock(std::string(cVersionBlock, sizeof(cVersionBlock)), Info);
    return Info;
}

std::string VersionInfoFunctions::ProgramFileName() {
    std::error_code Error;
    // On Linux, /proc/self/exe is a symbolic link to the running executable.
    const fs::path Program = fs::read_symlink("/proc/self/exe", Error);
    return Error ? std::string() : Program.string();
}

std::string VersionInfoFunctions::FormatVersionText(const TVersionInfo& Info, double FileDate) {
    return "Ver: " + Info.Major + "." + Info.Minor + "." + Info.Release + "." + Info.Build + ", " +
           DateText(FileDate);
}

std::string VersionInfoFunctions::FormatVersionTag(const TVersionInfo& Info) {
    // The parts are joined with no separators: 10, 2, 0 and 1 give "V10201".
    return "V" + Info.Major + Info.Minor + Info.Release + Info.Build;
}

std::string VersionInfoFunctions::VersionText() {
    // The name is looked up once, so the version and the date come from the same file.
    const std::string Program = ProgramFileName();
    return FormatVersionText(GetVersionInfo(Program), FileChangeDate(Program));
}

std::string VersionInfoFunctions::VersionTag() {
    // Unlike VersionText, the tag reads no file date.
    return FormatVersionTag(GetVersionInfo(ProgramFileName()));
}
