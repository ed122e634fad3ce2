// Every edit rule of every sample collection compiles against the bindings of script rules over its
// collection: a misspelt field, operation or argument count fails here, before any file is validated.
#include "SampleRecordCases.h"

#include "script/ScriptEngine.h"

using namespace samplecases;

class SampleCollectionRules : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleCollectionRules, EveryScriptCompiles) {
    TRawDataCollectionValdrix& Rules = Collection(GetParam());
    TRulesScript Set(Rules.EditRules.get(), Rules);
    ASSERT_GT(Set.GetCount(), 0);
    TRuleScripterFunctions Bindings(&Rules);
    for (int I = 0; I < Set.GetCount(); ++I) {
        TRule& Rule = *Set.GetItem(I);
        TScriptEngine Engine(Bindings.Registry());
        Bindings.RegisterFunctions(Engine);
        Bindings.RegisterDesignObjects(Engine);
        Engine.SetSourceLines(Rule.GetRuleLines());
        bool Compiled = false;
        EXPECT_NO_THROW(Compiled = Engine.Compile()) << "rule " << I + 1;
        EXPECT_TRUE(Compiled) << "rule " << I + 1 << ": " << Engine.CompileError().Message << " at "
                              << Engine.CompileError().Line << ":" << Engine.CompileError().Col;
        EXPECT_FALSE(Rule.DoesRuleHaveErrors()) << "rule " << I + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(All, SampleCollectionRules,
                         ::testing::Values("BrelmFD1920", "BrelmHF1920", "BrelmFD1718", "BrelmHF1819",
                                           "Brelm2FD1920", "Gantrel1718", "Mondrel1920"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });
