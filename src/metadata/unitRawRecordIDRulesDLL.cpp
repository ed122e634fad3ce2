#include "metadata/unitRawRecordIDRulesDLL.h"

#include <string>

namespace fs = std::filesystem;

void TRawRecordIDRulesDLL::CheckPackageFile(const fs::path& PackageFileName) {
    ::CheckPackageFile(PackageFileName);
}

TRawRecordIDRulesDLL::TRawRecordIDRulesDLL(const fs::path& PackageFileName)
    : FPackageFileName(fs::absolute(PackageFileName).lexically_normal()) {
    TOpenedPackage package = OpenRulePackage(FPackageFileName, cstrIDRULES_LIBRARY_ABI_VERSION,
                                             cintIDRULES_LIBRARY_ABI_VERSION, cstrREGISTER_IDRULES_LIBRARY);
    auto registerLibrary = reinterpret_cast<TRegisterIDRulesLibrary>(package.Register);

    // From here on objects made by package code exist; they must all be gone before the package is unloaded,
    // and an exception of the package is turned into ours before that, since its type may live in the
    // package.
    const std::string failure =
        CreatePackageLibrary(FPackageFileName, cstrREGISTER_IDRULES_LIBRARY, registerLibrary, FLibrary,
                             [this](TCompiledIDRulesLibraryAbstract& Library) { Library.LoadRules(*this); });
    if (!failure.empty()) {
        Clear();
        FLibrary.reset();
        throw EPackageError(failure);
    }
    FHandle = std::move(package.Handle);
}

TRawRecordIDRulesDLL::~TRawRecordIDRulesDLL() {
    Clear();
    FLibrary.reset();
}
