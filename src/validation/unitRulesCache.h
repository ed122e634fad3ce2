// The program's rules cache: the one rule set kept between validations, and the makers of rule sets by kind.
#pragma once

#include "metadata/unitCollectionServices.h"
#include "rules/unitRules.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

//! Makes a new rule set for Collection (PackageFileName: the package file for rkPackage, else empty).
using TRulesFactory = std::function<std::unique_ptr<TRules>(TRawDataCollectionValdrix& Collection,
                                                            const std::filesystem::path& PackageFileName)>;

//! Makes rule sets with the makers registered per kind and keeps one rule set for the whole program.
class TRulesCache : public TRulesProviderAbstract {
public:
    //! No makers, no cached rule set.
    TRulesCache() = default;
    //! Frees the cached rule set; stops being the program's provider when it was.
    ~TRulesCache() override;
    TRulesCache(const TRulesCache&) = delete;
    TRulesCache& operator=(const TRulesCache&) = delete;

    //! Registers the maker of rule sets of Kind, replacing the previous one (an empty Factory removes it).
    void RegisterRulesFactory(TRulesKind Kind, TRulesFactory Factory);
    //! Whether a maker of rule sets of Kind is registered.
    bool HasRulesFactory(TRulesKind Kind) const;

    //! A new rule set of Kind for Collection, owned by the caller; ERuleError when none can be made.
    TRulesOwner CreateRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                            const std::filesystem::path& PackageFileName) override;
    //! The cached set when it is of Collection's Code (with case) and of Kind; otherwise the cached set is
    //! freed first and a new one is made and kept.
    TRules& GetCachedRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                           const std::filesystem::path& PackageFileName) override;
    //! Frees the cached rule set (unloading its package) and forgets its code.
    void ClearRulesCache() override { Clear(); }
    //! Frees the cached rule set and forgets its code.
    void Clear();

    //! The collection code of the cached rule set; empty when none is cached.
    const std::string& GetCollectionCode() const { return FCollectionCode; }
    //! The kind of the cached rule set.
    TRulesKind GetRulesKind() const { return FKind; }
    //! The cached rule set, null when none.
    TRules* GetRules() const { return FRules.get(); }

private:
    std::unique_ptr<TRules> MakeRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                                      const std::filesystem::path& PackageFileName) const;

    std::array<TRulesFactory, 2> FFactories; // makers by TRulesKind
    std::string FCollectionCode;             // code of the cached set (with case)
    TRulesKind FKind = rkScripts;            // kind of the cached set
    std::unique_ptr<TRules> FRules;          // the cached set, owned
};

//! The program's rules cache, made at first use and freed when the program ends.
TRulesCache& RulesCache();
//! Makes RulesCache() the provider of rule sets that the data collections ask; returns it.
TRulesCache& InstallRulesCache();
