// Opening rule packages: the shared library handle, the checks before a package's code runs, and the ABI
// check.
#pragma once

#include "common/Exceptions.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

//! A rule package could not be loaded or bound.
VALDRIX_DECLARE_EXCEPTION(EPackageError, Exception);

//! An open shared library, closed when the handle is destroyed.
class TPackageHandle {
public:
    TPackageHandle() = default;
    //! Opens the library at the absolute path FileName, binding every symbol at once.
    explicit TPackageHandle(const std::filesystem::path& FileName);
    ~TPackageHandle();
    TPackageHandle(const TPackageHandle&) = delete;
    TPackageHandle& operator=(const TPackageHandle&) = delete;
    //! Takes over Other's library; Other is left closed.
    TPackageHandle(TPackageHandle&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}
    //! Closes this library and takes over Other's.
    TPackageHandle& operator=(TPackageHandle&& Other) noexcept;

    //! The address of the export Name, or nullptr when the library has none.
    void* Symbol(const char* Name) const;
    //! Whether a library is open.
    bool IsOpen() const { return FHandle != nullptr; }
    //! Closes the library now (nothing made by its code may be left).
    void Close() noexcept;

private:
    void* FHandle = nullptr; // dlopen handle
};

//! Refuses a package file as TrustedPackageFile does.
void CheckPackageFile(const std::filesystem::path& PackageFileName);
//! The package file with its links followed, once it and every folder above it are owned by a trusted user
//! (root, this user, the owner of the program file, or of the repository folder) and only a folder with the
//! sticky bit may be written by group or others. EPackageError with the reason otherwise; the file is not
//! read.
std::filesystem::path TrustedPackageLocation(const std::filesystem::path& PackageFileName);
//! The package file with its links followed, once it passes TrustedPackageLocation and is not damaged.
//! EPackageError otherwise.
std::filesystem::path TrustedPackageFile(const std::filesystem::path& PackageFileName);
//! Makes the owner of Folder (the metadata repository) trusted with packages, when Folder itself passes the
//! checks of a package's folders; an empty Folder trusts no one more.
void SetPackageRepositoryFolder(const std::filesystem::path& Folder);

//! An opened package with its register export bound; its ABI version was checked.
struct TOpenedPackage {
    TPackageHandle Handle; //!< the open library
    void* Register;        //!< the address of the register export
};

//! Checks and opens the package at the absolute path PackageFileName, checks that the export AbiExport gives
//! AbiVersion and binds the export RegisterExport; EPackageError naming the package otherwise.
TOpenedPackage OpenRulePackage(const std::filesystem::path& PackageFileName, const char* AbiExport,
                               int AbiVersion, const char* RegisterExport);

//! The package file name in double quotes, as the loader's messages show it.
std::string QuotedPackageName(const std::filesystem::path& PackageFileName);

//! Creates a package's library object with Register and lets Load fill it; any failure (no object, or an
//! exception of package code, whose type may live in the package) becomes the returned text naming the
//! package, empty on success. The caller frees what the package made before it unloads the package.
template <typename TLibrary, typename TRegister, typename TLoad>
std::string CreatePackageLibrary(const std::filesystem::path& PackageFileName, const char* RegisterExport,
                                 TRegister Register, std::unique_ptr<TLibrary>& Library, TLoad Load) {
    try {
        Library.reset(Register());
        if (!Library)
            return std::string(RegisterExport) + " of " + QuotedPackageName(PackageFileName) +
                   " returned no library object.";
        Load(*Library);
        return {};
    } catch (const std::exception& e) {
        return "Package " + QuotedPackageName(PackageFileName) + " failed to load its rules: " + e.what();
    } catch (...) {
        return "Package " + QuotedPackageName(PackageFileName) + " failed to load its rules.";
    }
}
