#include "rules/unitRulesDLL.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {
bool SameCode(const std::string& A, const std::string& B) {
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(),
                      [](unsigned char X, unsigned char Y) { return std::tolower(X) == std::tolower(Y); });
}

std::string Text(const char* Value) {
    return Value ? std::string(Value) : std::string();
}

//! The first digits of a digest, enough to tell two apart in a message.
std::string Short(const std::string& Digest) {
    return Digest.empty() ? std::string("none") : Digest.substr(0, 12);
}

//! What the opened package says it was built from; refuses it when that does not fit Expected.
std::optional<TRulePackageIdentity> CheckIdentity(const fs::path& PackageFileName,
                                                  const TPackageHandle& Handle,
                                                  const TRulePackageIdentity* Expected) {
    const std::optional<TRulePackageIdentity> identity = ReadPackageIdentity(Handle);
    if (!identity) {
        if (Expected)
            throw EPackageError(
                "Package " + QuotedPackageName(PackageFileName) +
                " does not say which data collection it was built for; compile the rules of " +
                Expected->CollectionCode + " again.");
        return std::nullopt;
    }
    const TRulePackageIdentity& built = *identity;
    if (!Expected)
        return built;
    if (!SameCode(built.CollectionCode, Expected->CollectionCode))
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) +
                            " holds the rules of the data collection " + built.CollectionCode + ", not of " +
                            Expected->CollectionCode + ": it cannot be used to validate " +
                            Expected->CollectionCode + ".");
    if (built.FileFormatDigest != Expected->FileFormatDigest)
        throw EPackageError("Package " + QuotedPackageName(PackageFileName) +
                            " was built for the file format of " + built.CollectionCode + " " +
                            Short(built.FileFormatDigest) + ", not for that of " + Expected->CollectionCode +
                            " " + Short(Expected->FileFormatDigest) + ": compile the rules of " +
                            Expected->CollectionCode + " again.");
    return built;
}
} // namespace

std::optional<TRulePackageIdentity> ReadPackageIdentity(const TPackageHandle& Handle) {
    const auto identityExport =
        reinterpret_cast<TRulesLibraryIdentityExport>(Handle.Symbol(cstrRULES_LIBRARY_IDENTITY));
    const TRulesLibraryIdentity* identity = identityExport ? identityExport() : nullptr;
    if (!identity)
        return std::nullopt;
    return TRulePackageIdentity{Text(identity->CollectionCode), Text(identity->FileFormatDigest),
                                Text(identity->EditRulesDigest)};
}

TPackageDatasetAdapterAbstract::~TPackageDatasetAdapterAbstract() = default;

TRulesDLL::TRulesDLL(const fs::path& PackageFileName, std::unique_ptr<TPackageDatasetAdapterAbstract> Adapter,
                     TLogAbstractValdrix* Log, const TRulePackageIdentity* Expected)
    : FPackageFileName(fs::absolute(PackageFileName).lexically_normal()), FAdapter(std::move(Adapter)) {
    if (!FAdapter)
        throw EPackageError("Package " + QuotedPackageName(FPackageFileName) +
                            " cannot be used without a dataset adapter.");
    TOpenedPackage package = OpenRulePackage(FPackageFileName, cstrRULES_LIBRARY_ABI_VERSION,
                                             cintRULES_LIBRARY_ABI_VERSION, cstrREGISTER_RULES_LIBRARY);
    // Nothing of the package has run but its exports of plain facts: a package of another collection or file
    // format is refused before it makes any object.
    FIdentity = CheckIdentity(FPackageFileName, package.Handle, Expected);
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
