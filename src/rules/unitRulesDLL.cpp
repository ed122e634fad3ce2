#include "rules/unitRulesDLL.h"

namespace fs = std::filesystem;

TPackageDatasetAdapterAbstract::~TPackageDatasetAdapterAbstract() = default;

TRulesDLL::TRulesDLL(const fs::path& PackageFileName, std::unique_ptr<TPackageDatasetAdapterAbstract> Adapter,
                     TLogAbstractValdrix* Log)
    : FPackageFileName(fs::absolute(PackageFileName).lexically_normal()), FAdapter(std::move(Adapter)) {
    if (!FAdapter)
        throw EPackageError("Package " + QuotedPackageName(FPackageFileName) +
                            " cannot be used without a dataset adapter.");
    TOpenedPackage package = OpenRulePackage(FPackageFileName, cstrRULES_LIBRARY_ABI_VERSION,
                                             cintRULES_LIBRARY_ABI_VERSION, cstrREGISTER_RULES_LIBRARY);
    auto registerLibrary = reinterpret_cast<TRegisterRulesLibrary>(package.Register);

    // From here on objects made by package code exist; they must all be gone before the package is unloaded,
    // and an exception of the package is turned into ours first.
    const std::string failure =
        CreatePackageLibrary(FPackageFileName, cstrREGISTER_RULES_LIBRARY, registerLibrary, FLibrary,
                             [&](TCompiledRulesLibraryAbstract& Library) {
                                 Library.LoadRules(*this);
                                 Library.SetLog(Log);
                             });
    if (!failure.empty()) {
        FreePackageObjects();
        throw EPackageError(failure);
    }
    FHandle = std::move(package.Handle);
}

TRulesDLL::~TRulesDLL() {
    FreePackageObjects();
}

void TRulesDLL::FreePackageObjects() noexcept {
    Clear();
    if (FLibrary) {
        // The record accessor is shared by every library object of a load: leave it bound to nothing of ours.
        try {
            FLibrary->SetCurrentDataset(nullptr, 0);
        } catch (...) {
        }
        FLibrary.reset();
    }
}

void TRulesDLL::SetCurrentDataset(TDataset* Dataset) {
    TRules::SetCurrentDataset(Dataset);
    if (FLibrary)
        FLibrary->SetCurrentDataset(FAdapter->Adapt(Dataset),
                                    Dataset ? FAdapter->GetSpecifiedLineSize(Dataset) : 0);
}
