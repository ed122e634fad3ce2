#include "rules/unitPackageLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
bool WritableByOthers(const fs::path& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

using TAbiVersionExport = int (*)();
} // namespace

std::string QuotedPackageName(const fs::path& PackageFileName) {
    return "\"" + PackageFileName.string() + "\"";
}

TPackageHandle::TPackageHandle(const fs::path& FileName) {
    if (!FileName.is_absolute())
        throw EPackageError("Package " + QuotedPackageName(FileName) +
                            " could not be loaded: the name is not an absolute path.");
    ::dlerror();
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
    return ::dlsym(FHandle, Name);
}

void CheckPackageFile(const fs::path& PackageFileName) {
    std::error_code ec;
    if (!fs::is_regular_file(PackageFileName, ec))
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) + " is not a file.");
    if (WritableByOthers(PackageFileName) || WritableByOthers(PackageFileName.parent_path()))
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) +
                            " is not loaded because it or its folder may be written by other users.");
}

TOpenedPackage OpenRulePackage(const fs::path& PackageFileName, const char* AbiExport, int AbiVersion,
                               const char* RegisterExport) {
    CheckPackageFile(PackageFileName);
    TOpenedPackage package{TPackageHandle(PackageFileName), nullptr};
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
