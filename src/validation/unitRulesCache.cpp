/*
 * Makes rule sets through makers registered per kind, and keeps at most one set, tied to a
 * collection code and a kind, for reuse between validations. MakeRules is the one path both makers
 * take: it picks the maker by the kind's slot and throws ERuleError when no maker is registered or
 * the maker returns null. CreateRules hands a new set to the caller, while GetCachedRules reuses
 * the kept set or frees it before making another. RulesCache is a function-local static, and
 * InstallRulesCache makes it the global provider.
 */
#include "validation/unitRulesCache.h"

#include "metadata/unitRawDataCollectionsValdrix.h"

namespace {
const char* KindText(TRulesKind Kind) {
    return Kind == rkPackage ? "rule package" : "rule scripts";
}

void FreeRules(TRules* Rules) {
    delete Rules;
}
} // namespace

TRulesCache::~TRulesCache() {
    Clear();
    // The global provider is cleared only when it points at this cache, so it never points at a
    // destroyed cache.
    if (RulesProvider == this)
        RulesProvider = nullptr;
}

void TRulesCache::RegisterRulesFactory(TRulesKind Kind, TRulesFactory Factory) {
    // at() throws std::out_of_range for a kind outside the two slots.
    FFactories.at(static_cast<std::size_t>(Kind)) = std::move(Factory);
}

bool TRulesCache::HasRulesFactory(TRulesKind Kind) const {
    return static_cast<bool>(FFactories.at(static_cast<std::size_t>(Kind)));
}

std::unique_ptr<TRules> TRulesCache::MakeRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                                               const std::filesystem::path& PackageFileName) const {
    const TRulesFactory& factory = FFactories.at(static_cast<std::size_t>(Kind));
    if (!factory)
        throw ERuleError("The edit rules of " + Collection.Code + " cannot be used: the " + KindText(Kind) +
                         " are not available in this program.");
    std::unique_ptr<TRules> rules = factory(Collection, PackageFileName);
    if (!rules)
        throw ERuleError("The " + std::string(KindText(Kind)) + " of " + Collection.Code +
                         " gave no rule set.");
    return rules;
}

TRulesOwner TRulesCache::CreateRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                                     const std::filesystem::path& PackageFileName) {
    // The caller's owner frees the set through FreeRules, which deletes it in this file.
    return TRulesOwner(MakeRules(Collection, Kind, PackageFileName).release(), TRulesDeleter{&FreeRules});
}

TRules& TRulesCache::GetCachedRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                                    const std::filesystem::path& PackageFileName) {
    // Codes are compared with case, so "ABC" after "abc" frees the kept set and makes a new one.
    if (FRules && FKind == Kind && FCollectionCode == Collection.Code)
        return *FRules;
    // The old set goes first: its package is unloaded before another is loaded.
    Clear();
    FRules = MakeRules(Collection, Kind, PackageFileName);
    FCollectionCode = Collection.Code;
    FKind = Kind;
    return *FRules;
}

void TRulesCache::Clear() {
    FRules.reset();
    FCollectionCode.clear();
    // rkScripts is only the reset value; FRules being null, not FKind, shows that no set is
    // cached.
    FKind = rkScripts;
}

TRulesCache& RulesCache() {
    static TRulesCache cache;
    return cache;
}

TRulesCache& InstallRulesCache() {
    TRulesCache& cache = RulesCache();
    RulesProvider = &cache;
    return cache;
}
