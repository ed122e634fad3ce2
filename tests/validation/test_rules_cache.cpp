// Tests of the rules cache: one rule set for the program, keyed by collection code and kind, and the
// collection's way to it.
#include "validation/unitRulesCache.h"

#include "foundation/unitTempFileManager.h"
#include "metadata/unitRawDataCollectionsValdrix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
//! A rule set that reports its end.
class TTrackedRules : public TRules {
public:
    // Keeps a reference to the shared event list and the label its maker gave, so the destructor
    // can report which set went.
    TTrackedRules(std::vector<std::string>& Events, std::string Name)
        : FEvents(Events), FName(std::move(Name)) {}
    // Each destruction appends "free <label>", so Events shows both that a set was freed and where
    // that fell among the makes.
    ~TTrackedRules() override { FEvents.push_back("free " + FName); }

private:
    std::vector<std::string>& FEvents;
    std::string FName;
};

//! A cache whose makers record what they made and when.
class RulesCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (TRulesKind kind : {rkScripts, rkPackage})
            Cache.RegisterRulesFactory(
                kind, [this, kind](TRawDataCollectionValdrix& Collection, const fs::path& PackageFileName) {
                    const std::string name =
                        Collection.Code +
                        (kind == rkPackage ? " package " + PackageFileName.filename().string() : " scripts");
                    Events.push_back("make " + name);
                    return std::make_unique<TTrackedRules>(Events, name);
                });
    }

    // A collection made with a null argument and only Code set, which is the only thing the makers
    // read.
    static std::unique_ptr<TRawDataCollectionValdrix> Collection(const std::string& Code) {
        auto collection = std::make_unique<TRawDataCollectionValdrix>(nullptr);
        collection->Code = Code;
        return collection;
    }

    // Declared before Cache so it is destroyed after it: a rule set still held when Cache goes
    // writes into Events from its destructor.
    std::vector<std::string> Events;
    TRulesCache Cache;
};
} // namespace

TEST_F(RulesCacheTest, KeepsOneSetPerCodeAndKindAndFreesItBeforeMakingAnother) {
    auto fd = Collection("BrelmFD1920");
    auto fdLower = Collection("brelmfd1920");
    auto hf = Collection("BrelmHF1920");
    const fs::path package = "/repo/BrelmFD1920EditRules.so";

    // The first request makes the scripts set. Asking again with the same code and kind returns
    // the same object, and no second make is recorded.
    TRules& first = Cache.GetCachedRules(*fd, rkScripts, {});
    EXPECT_EQ(&Cache.GetCachedRules(*fd, rkScripts, {}), &first);
    EXPECT_EQ(Cache.GetCollectionCode(), "BrelmFD1920");

    Cache.GetCachedRules(*fd, rkPackage, package); // the other kind
    Cache.GetCachedRules(*hf, rkPackage, {});      // another collection
    Cache.GetCachedRules(*fdLower, rkPackage, {}); // the code is compared with case
    // Each of the three requests above changed the code or the kind, so the events alternate: the
    // held set is freed before the next is made, and clearing frees the last one.
    Cache.ClearRulesCache();
    EXPECT_EQ(Cache.GetRules(), nullptr);
    EXPECT_EQ(Cache.GetCollectionCode(), "");
    EXPECT_EQ(Events, (std::vector<std::string>{"make BrelmFD1920 scripts", "free BrelmFD1920 scripts",
                                                "make BrelmFD1920 package BrelmFD1920EditRules.so",
                                                "free BrelmFD1920 package BrelmFD1920EditRules.so",
                                                "make BrelmHF1920 package ", "free BrelmHF1920 package ",
                                                "make brelmfd1920 package ", "free brelmfd1920 package "}));
}

TEST_F(RulesCacheTest, NewSetsBelongToTheCallerAndLeaveTheCacheAlone) {
    auto fd = Collection("BrelmFD1920");
    TRules& cached = Cache.GetCachedRules(*fd, rkScripts, {});
    {
        // CreateRules makes a second set although the cache holds one for the same key. Leaving
        // this scope frees it, which gives the third event, while the cached set is not freed.
        TRulesOwner own = Cache.CreateRules(*fd, rkScripts, {});
        EXPECT_NE(own.get(), &cached);
    }
    EXPECT_EQ(Events, (std::vector<std::string>{"make BrelmFD1920 scripts", "make BrelmFD1920 scripts",
                                                "free BrelmFD1920 scripts"}));
    EXPECT_EQ(Cache.GetRules(), &cached);
}

TEST_F(RulesCacheTest, AFailedMakeLeavesTheCacheEmpty) {
    auto fd = Collection("BrelmFD1920");
    Cache.GetCachedRules(*fd, rkScripts, {});
    // A maker that throws: the held scripts set has already been freed when it does, and the cache
    // stays empty, as the next two checks show.
    Cache.RegisterRulesFactory(rkPackage,
                               [](TRawDataCollectionValdrix&, const fs::path&) -> std::unique_ptr<TRules> {
                                   throw std::runtime_error("cannot open shared object file");
                               });
    EXPECT_THROW(Cache.GetCachedRules(*fd, rkPackage, "/x.so"), std::runtime_error);
    EXPECT_EQ(Cache.GetRules(), nullptr);
    EXPECT_EQ(Events.back(), "free BrelmFD1920 scripts");

    // A maker that returns null makes CreateRules throw ERuleError rather than hand back an empty
    // owner.
    Cache.RegisterRulesFactory(
        rkPackage, [](TRawDataCollectionValdrix&, const fs::path&) { return std::unique_ptr<TRules>(); });
    EXPECT_THROW(Cache.CreateRules(*fd, rkPackage, "/x.so"), ERuleError);

    // Registering null removes the maker, so asking the cache for that kind throws ERuleError and
    // leaves it empty.
    Cache.RegisterRulesFactory(rkPackage, nullptr);
    EXPECT_FALSE(Cache.HasRulesFactory(rkPackage));
    EXPECT_THROW(Cache.GetCachedRules(*fd, rkPackage, "/x.so"), ERuleError);
    EXPECT_EQ(Cache.GetRules(), nullptr);
}

TEST_F(RulesCacheTest, CollectionsReachTheInstalledCache) {
    // RulesProvider is a program-wide pointer, so the test keeps the previous value and puts it
    // back.
    TRulesProviderAbstract* const previous = RulesProvider;
    const fs::path folder = fs::path(TempFileManager().Folder()) / "RulesCacheCollection";
    fs::create_directories(folder);
    {
        RulesProvider = &Cache;
        auto tst = Collection("TST1920");
        tst->Folder = folder;
        // Through the installed provider, a collection whose Folder holds no package file gets the
        // scripts set.
        TRules& scripts = tst->GetCachedRules();
        EXPECT_EQ(&tst->GetCachedRules(), &scripts);
        // Once tst1920editrules.so exists in the collection's folder, the next request makes the
        // package kind and frees the scripts set first.
        std::ofstream(folder / "tst1920editrules.so") << "package";
        tst->GetCachedRules();
        EXPECT_EQ(Cache.GetRulesKind(), rkPackage);
        // Freeing any collection empties the cache.
        auto other = Collection("OTHER");
        other.reset();
        EXPECT_EQ(Cache.GetRules(), nullptr);
    }
    EXPECT_EQ(Events, (std::vector<std::string>{"make TST1920 scripts", "free TST1920 scripts",
                                                "make TST1920 package tst1920editrules.so",
                                                "free TST1920 package tst1920editrules.so"}));
    fs::remove_all(folder);
    RulesProvider = previous;

    // InstallRulesCache hands back the program's cache and makes it the provider.
    EXPECT_EQ(&InstallRulesCache(), &RulesCache());
    EXPECT_EQ(RulesProvider, &RulesCache());
    {
        // A cache that is the provider when it is destroyed resets RulesProvider to null, as the
        // check below shows.
        TRulesCache local;
        RulesProvider = &local;
    }
    EXPECT_EQ(RulesProvider, nullptr) << "a cache that goes stops being the provider";
    RulesProvider = previous;
}
