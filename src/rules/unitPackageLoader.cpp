/*
 * Decides whether a rule package file may be loaded, then loads it. TrustedPackageLocation
 * resolves links and uses Distrust to walk from the file up to the root. Each step must be owned
 * by a user in TrustedUsers, and a step writable by group or others is refused unless it is a
 * sticky folder. TrustedPackageFile adds ElfDamage, which reads the ELF headers and refuses tables
 * or segments that reach past the file's size. OpenRulePackage runs both checks, opens the
 * resolved path through TPackageHandle, compares the ABI export's answer and binds the register
 * export. RepositoryFolder, set by SetPackageRepositoryFolder, is shared under RepositoryLock and
 * read by every trust check.
 */
#include "rules/unitPackageLoader.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::mutex RepositoryLock;
// Read only under RepositoryLock; TrustedUsers copies it out so that stat and Distrust run without
// holding the lock.
fs::path RepositoryFolder; // the metadata repository, whose owner may be trusted

// Falls back to the bare number, as in "user 1001", when the passwd database has no entry for Uid.
std::string UserName(uid_t Uid) {
    if (const passwd* User = ::getpwuid(Uid))
        return User->pw_name + std::string(" (") + std::to_string(Uid) + ")";
    return "user " + std::to_string(Uid);
}

std::string ModeText(mode_t Mode) {
    char Text[8];
    // Keeps the permission, setuid, setgid and sticky bits; four octal digits plus the terminator
    // fit in eight bytes, e.g. a sticky folder open to all gives "1777".
    std::snprintf(Text, sizeof Text, "%04o", static_cast<unsigned>(Mode & 07777));
    return Text;
}

//! Root, this user and the owner of the program file.
std::set<uid_t> BaseTrustedUsers() {
    std::set<uid_t> Users{0, ::geteuid()};
    struct stat Program {};
    // When the program file cannot be stat'ed, only root and the effective user are trusted.
    if (::stat("/proc/self/exe", &Program) == 0)
        Users.insert(Program.st_uid);
    return Users;
}

//! Why Path (with its links followed) or a folder above it is not to be trusted, or empty. A folder that
//! group or others may write is accepted when it has the sticky bit: then nobody else can rename or delete
//! the files and folders of the trusted users in it.
std::string Distrust(const fs::path& Path, const std::set<uid_t>& Trusted) {
    std::error_code ec;
    // Following every link first means the walk below checks the folders the file really lives in,
    // not those of the link.
    const fs::path Real = fs::canonical(Path, ec);
    if (ec)
        return "\"" + Path.string() + "\" cannot be resolved: " + ec.message();
    // For /opt/r/p.so the walk checks /opt/r/p.so, /opt/r, /opt and /, in that order; the first
    // failing step gives the reason.
    for (fs::path At = Real;; At = At.parent_path()) {
        struct stat st {};
        if (::stat(At.c_str(), &st) != 0)
            return "\"" + At.string() + "\" cannot be read";
        const std::string Where =
            "\"" + At.string() + "\" (owner " + UserName(st.st_uid) + ", mode " + ModeText(st.st_mode) + ")";
        if (!Trusted.count(st.st_uid))
            return Where + " belongs to a user who is not trusted with packages";
        // The sticky exception holds only for folders, so a file writable by group or others is
        // refused.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
            return Where + " may be written by other users";
        if (At == At.parent_path())
            return {};
    }
}

std::set<uid_t> TrustedUsers() {
    std::set<uid_t> Users = BaseTrustedUsers();
    fs::path Repository;
    {
        std::lock_guard<std::mutex> Guard(RepositoryLock);
        Repository = RepositoryFolder;
    }
    struct stat st {};
    // Nothing is added when no repository is set, when it cannot be stat'ed, or when its owner is
    // already trusted.
    if (Repository.empty() || ::stat(Repository.c_str(), &st) != 0 || Users.count(st.st_uid))
        return Users;
    std::set<uid_t> WithOwner = Users;
    WithOwner.insert(st.st_uid);
    // The repository's owner counts only if the repository and every folder above it pass the same
    // checks with that owner included.
    if (Distrust(Repository, WithOwner).empty())
        return WithOwner;
    return Users;
}

using TAbiVersionExport = int (*)();

#if defined(__x86_64__)
constexpr int cMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int cMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int cMachine = EM_386;
#elif defined(__arm__)
constexpr int cMachine = EM_ARM;
#elif defined(__riscv)
constexpr int cMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr int cMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr int cMachine = EM_S390;
#else
constexpr int cMachine = EM_NONE; // not checked
#endif

// Whether [Offset, Offset + Count * Size) lies inside a file of FileSize bytes, without overflow.
bool InsideFile(std::uint64_t Offset, std::uint64_t Count, std::uint64_t Size, std::uint64_t FileSize) {
    // Checked first so that FileSize - Offset below cannot wrap.
    if (Offset > FileSize)
        return false;
    // Dividing instead of multiplying catches an overflowing Count * Size: Count 2 with Size 2^63
    // would wrap to 0, but here Size exceeds (FileSize - Offset) / 2 and fails.
    if (Count != 0 && Size > (FileSize - Offset) / Count)
        return false;
    // Count 0 reaches this line with any Size and passes as an empty range.
    return Count * Size <= FileSize - Offset;
}

template <typename T> bool ReadAt(std::ifstream& In, std::uint64_t Offset, T& Value) {
    In.seekg(static_cast<std::streamoff>(Offset));
    return static_cast<bool>(In.read(reinterpret_cast<char*>(&Value), sizeof(Value)));
}

// Why the file is not a shared object that this process could map, or empty when it looks whole: the checks
// of a loader made before anything is mapped, so that a cut or overwritten file is refused instead of
// faulting inside the loader.
std::string ElfDamage(const fs::path& FileName) {
    std::error_code ec;
    // Every range check below compares against this one size.
    const std::uint64_t fileSize = fs::file_size(FileName, ec);
    if (ec)
        return "its size cannot be read";
    std::ifstream in(FileName, std::ios::binary);
    if (!in)
        return "it cannot be read";
    ElfW(Ehdr) header{};
    if (fileSize < sizeof(header) || !ReadAt(in, 0, header))
        return "it is too short to be a shared library";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "it is not a shared library";
    // Class and byte order must match this process, because the header structs are read in native
    // layout.
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32))
        return "it is built for another word size";
    const bool littleEndian = std::endian::native == std::endian::little;
    if (header.e_ident[EI_DATA] != (littleEndian ? ELFDATA2LSB : ELFDATA2MSB))
        return "it is built for another byte order";
    if (header.e_type != ET_DYN)
        return "it is not a shared library";
    if (cMachine != EM_NONE && header.e_machine != cMachine)
        return "it is built for another processor";
    // An entry size other than the native Phdr would make the loop misread entries; at least one
    // program header is required.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        !InsideFile(header.e_phoff, header.e_phnum, header.e_phentsize, fileSize))
        return "its program header table lies outside the file";
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        if (!ReadAt(in, header.e_phoff + std::uint64_t{i} * sizeof(segment), segment))
            return "its program header table cannot be read";
        // Only PT_LOAD and PT_DYNAMIC segments are range-checked; a p_filesz of 0 passes.
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
            !InsideFile(segment.p_offset, 1, segment.p_filesz, fileSize))
            return "a segment lies outside the file";
    }
    // A section header table is checked only when its offset or count is nonzero.
    if (header.e_shoff != 0 || header.e_shnum != 0) {
        if (header.e_shentsize != sizeof(ElfW(Shdr)) ||
            !InsideFile(header.e_shoff, header.e_shnum, header.e_shentsize, fileSize))
            return "its section header table lies outside the file";
        for (unsigned i = 0; i < header.e_shnum; ++i) {
            ElfW(Shdr) section{};
            if (!ReadAt(in, header.e_shoff + std::uint64_t{i} * sizeof(section), section))
                return "its section header table cannot be read";
            // SHT_NOBITS sections take no bytes of the file, so their size is not compared with
            // it.
            if (section.sh_type != SHT_NOBITS && !InsideFile(section.sh_offset, 1, section.sh_size, fileSize))
                return "a section lies outside the file";
        }
    }
    return {};
}
} // namespace

std::string QuotedPackageName(const fs::path& PackageFileName) {
    return "\"" + PackageFileName.string() + "\"";
}

TPackageHandle::TPackageHandle(const fs::path& FileName) {
    // The path must be absolute so that the library opened is the named file, not one found by
    // dlopen's search or relative to the working folder.
    if (!FileName.is_absolute())
        throw EPackageError("Package " + QuotedPackageName(FileName) +
                            " could not be loaded: the name is not an absolute path.");
    ::dlerror();
    // The dlerror call just before clears any old message, so the text read on failure belongs to
    // this dlopen; RTLD_NOW makes a missing symbol fail here.
    FHandle = ::dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char* reason = ::dlerror();
        throw EPackageError("Package " + QuotedPackageName(FileName) +
                            " could not be loaded: " + (reason ? reason : "unknown reason"));
    }
}

TPackageHandle::~TPackageHandle() {
    Close();
}

// The self-move guard keeps Close from unloading the library this object would then take over.
TPackageHandle& TPackageHandle::operator=(TPackageHandle&& Other) noexcept {
    if (this != &Other) {
        Close();
        FHandle = std::exchange(Other.FHandle, nullptr);
    }
    return *this;
}

void TPackageHandle::Close() noexcept {
    if (FHandle)
        ::dlclose(std::exchange(FHandle, nullptr));
}

void* TPackageHandle::Symbol(const char* Name) const {
    if (!FHandle)
        return nullptr;
    ::dlerror();
    // A null result is reported as a missing export; the dlerror text is not read.
    return ::dlsym(FHandle, Name);
}

void SetPackageRepositoryFolder(const fs::path& Folder) {
    std::lock_guard<std::mutex> Guard(RepositoryLock);
    // Takes effect at the next trust check; checks already running keep the copy they took.
    RepositoryFolder = Folder;
}

fs::path TrustedPackageLocation(const fs::path& PackageFileName) {
    std::error_code ec;
    // The test follows links, and a missing file or an error reads as false, giving the same
    // message.
    if (!fs::is_regular_file(PackageFileName, ec))
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) + " is not a file.");
    const fs::path Real = fs::canonical(PackageFileName, ec);
    if (ec)
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) + " is not a file.");
    // The trusted users are computed afresh on each call, so a repository folder set meanwhile
    // counts.
    if (const std::string Why = Distrust(Real, TrustedUsers()); !Why.empty())
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) + " is not loaded: " + Why + ".");
    return Real;
}

fs::path TrustedPackageFile(const fs::path& PackageFileName) {
    // The location check comes first, so ElfDamage never reads a file in an untrusted place.
    const fs::path Real = TrustedPackageLocation(PackageFileName);
    if (std::string damage = ElfDamage(Real); !damage.empty())
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) + " is damaged: " + damage + ".");
    return Real;
}

void CheckPackageFile(const fs::path& PackageFileName) {
    TrustedPackageFile(PackageFileName);
}

TOpenedPackage OpenRulePackage(const fs::path& PackageFileName, const char* AbiExport, int AbiVersion,
                               const char* RegisterExport) {
    // The resolved path returned by the checks is what is opened; if a later step throws, the
    // handle in package closes the library as it unwinds.
    TOpenedPackage package{TPackageHandle(TrustedPackageFile(PackageFileName)), nullptr};
    auto version = reinterpret_cast<TAbiVersionExport>(package.Handle.Symbol(AbiExport));
    if (!version)
        throw EPackageError(std::string(AbiExport) + " not found in " + QuotedPackageName(PackageFileName));
    const int packageVersion = version();
    if (packageVersion != AbiVersion)
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) + " was built for ABI version " +
                            std::to_string(packageVersion) + "; this program needs version " +
                            std::to_string(AbiVersion) + ".");
    package.Register = package.Handle.Symbol(RegisterExport);
    if (!package.Register)
        throw EPackageError(std::string(RegisterExport) + " not found in " +
                            QuotedPackageName(PackageFileName) + ": the package does not export it.");
    return package;
}
