// Rules that one sample collection carries as copies of another collection's rules: each collection's table
// stands alone, so every copy must equal its original line for line.
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitRulesScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

//! A copied rule: the collection and number of the copy, then of the original.
struct TRuleCopy {
    const char* Collection;
    int Rule;
    const char* OriginalCollection;
    int OriginalRule;
};

const TRuleCopy cCopies[] = {
    {"BrelmHF1920", 1, "BrelmFD1920", 1},     {"BrelmHF1920", 144, "BrelmFD1920", 169},
    {"BrelmHF1920", 146, "BrelmFD1920", 171}, {"BrelmHF1920", 149, "BrelmFD1920", 174},
    {"BrelmHF1920", 151, "BrelmFD1920", 187},
};

//! The rule set the program makes of a sample collection's table, made once per collection.
const TRulesScript& RulesOf(const std::string& Code) {
    static TRawDataCollectionsValdrix Collections;
    static std::map<std::string, std::unique_ptr<TRulesScript>> Sets;
    if (Collections.GetCount() == 0)
        Collections.Load(std::filesystem::path(VALDRIX_SOURCE_DIR) / "MetaData");
    std::unique_ptr<TRulesScript>& Set = Sets[Code];
    if (!Set) {
        TRawDataCollectionValdrix* Collection = Collections.FindByCode(Code);
        if (Collection == nullptr)
            throw std::runtime_error("no sample collection " + Code);
        Collection->LoadEditRules();
        Set = std::make_unique<TRulesScript>(Collection->EditRules.get(), *Collection);
    }
    return *Set;
}

} // namespace

TEST(SharedRules, EveryCopyEqualsItsOriginal) {
    for (const TRuleCopy& Copy : cCopies) {
        const std::string Name = std::string(Copy.Collection) + " rule " + std::to_string(Copy.Rule) +
                                 " copies " + Copy.OriginalCollection + " rule " +
                                 std::to_string(Copy.OriginalRule) + ": change both together";
        SCOPED_TRACE(Name);
        const TRulesScript& Copies = RulesOf(Copy.Collection);
        const TRulesScript& Originals = RulesOf(Copy.OriginalCollection);
        ASSERT_LE(Copy.Rule, Copies.GetCount());
        ASSERT_LE(Copy.OriginalRule, Originals.GetCount());
        const TRule& A = *Copies.GetItem(Copy.Rule - 1);
        const TRule& B = *Originals.GetItem(Copy.OriginalRule - 1);
        EXPECT_EQ(A.GetRuleLines(), B.GetRuleLines());
        EXPECT_EQ(A.GetTargetRecord(), B.GetTargetRecord());
        EXPECT_EQ(A.GetTargetFields(), B.GetTargetFields());
        EXPECT_EQ(A.PrerequisiteFields.CommaText(), B.PrerequisiteFields.CommaText());
        EXPECT_EQ(A.GetRunOrderMajor(), B.GetRunOrderMajor());
        EXPECT_EQ(A.GetRunOrderMinor(), B.GetRunOrderMinor());
    }
}
