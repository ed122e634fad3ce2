#include "metadata/unitRawRecordIDRulesDLL.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

namespace fs = std::filesystem;

namespace {
std::string Quoted(const fs::path& FileName) {
    return "\"" + FileName.string() + "\"";
}

bool WritableByOthers(const fs::path& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}
} // namespace

TPackageHandle::TPackageHandle(const fs::path& FileName) {
    ::dlerror();
    FHandle = ::dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char* reason = ::dlerror();
        throw EPackageError("Package " + Quoted(FileName) +
                            " could not be loaded: " + (reason ? reason : "unknown reason"));
    }
}

TPackageHandle::~TPackageHandle() {
    if (FHandle)
        ::dlclose(FHandle);
}

TPackageHandle& TPackageHandle::operator=(TPackageHandle&& Other) noexcept {
    if (this != &Other) {
        if (FHandle)
            ::dlclose(FHandle);
        FHandle = std::exchange(Other.FHandle, nullptr);
    }
    return *this;
}

void* TPackageHandle::Symbol(const char* Name) const {
    if (!FHandle)
        return nullptr;
    ::dlerror();
    return ::dlsym(FHandle, Name);
}

void TRawRecordIDRulesDLL::CheckPackageFile(const fs::path& PackageFileName) {
    std::error_code ec;
    if (!fs::is_regular_file(PackageFileName, ec))
        throw EPackageError("Package " + Quoted(PackageFileName) + " is not a file.");
    if (WritableByOthers(PackageFileName) || WritableByOthers(PackageFileName.parent_path()))
        throw EPackageError("Package " + Quoted(PackageFileName) +
                            " is not loaded because it or its folder may be written by other users.");
}

TRawRecordIDRulesDLL::TRawRecordIDRulesDLL(const fs::path& PackageFileName)
    : FPackageFileName(fs::absolute(PackageFileName).lexically_normal()) {
    CheckPackageFile(FPackageFileName);
    TPackageHandle handle(FPackageFileName);

    auto version =
        reinterpret_cast<TIDRulesLibraryABIVersion>(handle.Symbol(cstrIDRULES_LIBRARY_ABI_VERSION));
    if (!version)
        throw EPackageError(std::string(cstrIDRULES_LIBRARY_ABI_VERSION) + " not found in " +
                            Quoted(FPackageFileName));
    const int packageVersion = version();
    if (packageVersion != cintIDRULES_LIBRARY_ABI_VERSION)
        throw EPackageError("Package " + Quoted(FPackageFileName) + " was built for ABI version " +
                            std::to_string(packageVersion) + "; this program needs version " +
                            std::to_string(cintIDRULES_LIBRARY_ABI_VERSION) + ".");
    auto registerLibrary =
        reinterpret_cast<TRegisterIDRulesLibrary>(handle.Symbol(cstrREGISTER_IDRULES_LIBRARY));
    if (!registerLibrary)
        throw EPackageError(std::string(cstrREGISTER_IDRULES_LIBRARY) + " not found in " +
                            Quoted(FPackageFileName));

    // From here on objects made by package code exist; they must all be gone before the package is unloaded,
    // and an exception of the package is turned into ours before that, since its type may live in the
    // package.
    std::string failure;
    try {
        FLibrary.reset(registerLibrary());
        if (!FLibrary)
            failure = std::string(cstrREGISTER_IDRULES_LIBRARY) + " of " + Quoted(FPackageFileName) +
                      " returned no library object.";
        else
            FLibrary->LoadRules(*this);
    } catch (const std::exception& e) {
        failure = "Package " + Quoted(FPackageFileName) + " failed to load its rules: " + e.what();
    } catch (...) {
        failure = "Package " + Quoted(FPackageFileName) + " failed to load its rules.";
    }
    if (!failure.empty()) {
        Clear();
        FLibrary.reset();
        throw EPackageError(failure);
    }
    FHandle = std::move(handle);
}

TRawRecordIDRulesDLL::~TRawRecordIDRulesDLL() {
    Clear();
    FLibrary.reset();
}
