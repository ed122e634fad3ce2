// The rule set of a compiled edit-rule package: loads the package, lets its library object add the rules and
// keeps the package loaded as long as the rules live.
#pragma once

#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "rules/unitPackageLoader.h"
#include "rules/unitRules.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class TDataset;
class TLogAbstractValdrix;

//! Shows the program's datasets to a package as the fields it reads; the layer that knows datasets makes it.
class TPackageDatasetAdapterAbstract {
public:
    TPackageDatasetAdapterAbstract() = default;
    virtual ~TPackageDatasetAdapterAbstract();
    TPackageDatasetAdapterAbstract(const TPackageDatasetAdapterAbstract&) = delete;
    TPackageDatasetAdapterAbstract& operator=(const TPackageDatasetAdapterAbstract&) = delete;

    //! The fields of Dataset as a package reads them, null for no dataset; valid until the next call.
    virtual TCurrentDatasetAbstract* Adapt(TDataset* Dataset) = 0;
    //! The record type's specified line size when Dataset is a raw dataset, else 0.
    virtual int GetSpecifiedLineSize(TDataset* Dataset) = 0;
};

//! What a rule package was built from, or what a collection expects of its package: the collection's code
//! and the digests of its file format and of its edit-rules table.
struct TRulePackageIdentity {
    std::string CollectionCode;
    std::string FileFormatDigest;
    std::string EditRulesDigest;
};

class TPackageHandle;

//! What the opened package Handle records of what it was built from; nothing when it records nothing.
std::optional<TRulePackageIdentity> ReadPackageIdentity(const TPackageHandle& Handle);

//! The rules of an edit-rule package; the package stays loaded as long as the rule set lives.
class TRulesDLL : public TRules {
public:
    //! Loads the package PackageFileName (an absolute path), checks its ABI version, lets its library object
    //! add the rules and hands it Log; Adapter shows datasets to the package. With Expected, a package built
    //! for another collection or another file format is refused before any of its code runs (its edit-rules
    //! digest may differ). EPackageError when any of it fails, with everything made so far freed and the
    //! package unloaded.
    TRulesDLL(const std::filesystem::path& PackageFileName,
              std::unique_ptr<TPackageDatasetAdapterAbstract> Adapter, TLogAbstractValdrix* Log,
              const TRulePackageIdentity* Expected = nullptr);
    //! Frees the rules, then the library object, then unloads the package.
    ~TRulesDLL() override;

    //! Hands Dataset to the rules when it changed, and always to the library with its specified line size.
    void SetCurrentDataset(TDataset* Dataset) override;

    //! The package file loaded.
    const std::filesystem::path& GetPackageFileName() const { return FPackageFileName; }
    //! What the package says it was built from; null when it does not say.
    const TRulePackageIdentity* GetPackageIdentity() const { return FIdentity ? &*FIdentity : nullptr; }

private:
    void FreePackageObjects() noexcept;

    std::filesystem::path FPackageFileName;                   // absolute path of the package
    std::optional<TRulePackageIdentity> FIdentity;            // what the package was built from
    std::unique_ptr<TPackageDatasetAdapterAbstract> FAdapter; // the program's view of its datasets
    TPackageHandle FHandle;                                   // declared before the library: closed last
    std::unique_ptr<TCompiledRulesLibraryAbstract> FLibrary;  // made by the package, owned here
};
