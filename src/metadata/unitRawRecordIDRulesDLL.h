// The compiled identification rules of a file format, bound from an identification-rule package.
#pragma once

#include "common/Exceptions.h"
#include "common/unitCompiledIDRulesLibraryAbstract.h"
#include "common/unitRawRecordIDRules.h"

#include <filesystem>
#include <memory>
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

private:
    void* FHandle = nullptr; // dlopen handle
};

//! The rules of an identification-rule package; the package stays loaded as long as the list lives.
class TRawRecordIDRulesDLL : public TRawRecordIDRules {
public:
    //! Loads the package PackageFileName, checks its ABI version and lets its library object add the rules.
    explicit TRawRecordIDRulesDLL(const std::filesystem::path& PackageFileName);
    //! Frees the rules, then the library object, then unloads the package.
    ~TRawRecordIDRulesDLL() override;

    //! The package file loaded.
    const std::filesystem::path& GetPackageFileName() const { return FPackageFileName; }

    //! Refuses a package file that is not a regular file or that group or others may write, or whose folder
    //! they may.
    static void CheckPackageFile(const std::filesystem::path& PackageFileName);

private:
    std::filesystem::path FPackageFileName;                    // absolute path of the package
    TPackageHandle FHandle;                                    // declared before the library: closed last
    std::unique_ptr<TCompiledIDRulesLibraryAbstract> FLibrary; // made by the package, owned here
};
