// An identification rule whose test is the script function IdRule of the file format's rule text.
#pragma once

#include "common/unitRawRecordIDRules.h"
#include "metadata/unitIDRuleCodeTest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TScriptEngine;

//! A script identification rule: compiles its lines at first use (and after they change) and calls
//! IdRule(line).
class TRawRecordIDRuleScript : public TRawRecordIDRule {
public:
    TRawRecordIDRuleScript();
    ~TRawRecordIDRuleScript() override;

    //! Sets the record name and the whole source text.
    void SetScript(const std::string& RecordName, const std::vector<std::string>& Lines);
    //! Calls the script's IdRule with the line; false when the script does not compile or fails.
    bool ExecuteIsRecordType(const std::string& strDataLine) override;
    //! Whether the source fails to compile (checked with a separate engine; this rule's state is untouched).
    bool DoesRuleHaveErrors() override;
    //! Whether the current source has been compiled successfully.
    bool IsCompiled() const;

    //! The text logged for a compilation failure.
    static constexpr const char* cstrCOMPILE_FAILED_MESSAGE = "One or more scripts could not be compiled.";
    //! The text banked for a failed call.
    static constexpr const char* cstrRUN_FAILED_MESSAGE = "One or more scripts failed to run.";
    //! The help topic of a failed call.
    static constexpr const char* cstrRUN_FAILED_TOPIC = "After Processing - Script Crash";

private:
    void Compile();
    void LogCompileFailure() const;
    void LogCallFailure(const std::string& Message) const;

    std::unique_ptr<TScriptEngine> FEngine;   // this rule's engine instance
    std::string FCompileError;                // why the lines of FCompiledVersion did not compile
    int FIdRuleIndex = -1;                    // the compiled IdRule function, -1 when none
    std::optional<TIDRuleCodeTest> FCodeTest; // the compiled rule as a byte comparison, if it is one
    std::uint64_t FCompiledVersion = ~std::uint64_t{0}; // rule-lines version last compiled (or failed)
};
