/*
 * Runs a record-identification rule written as script. The rule lines are compiled only when their
 * version differs from the version last compiled. Each data line is then passed to the script's
 * IdRule function, and its Boolean result says whether the line is of this record type. When the
 * compiled text is recognised as a plain record-code comparison, a byte test answers and the
 * engine is not called. Compile and call errors are logged and banked, and the line then counts as
 * not matching. DoesRuleHaveErrors checks the text with a separate engine, so the rule's own
 * compiled state is left as it was.
 */
#include "metadata/unitRawRecordIDRuleScript.h"

#include "common/unitLogAbstract.h"
#include "common/unitTextUtils.h"
#include "foundation/unitProcessingMessageBank.h"
#include "script/ScriptEngine.h"

#include <string_view>

namespace {
//! The argument of IdRule for Line: the rules tried on one line share one Variant (a shared string) instead
//! of each copying the line into a new one.
const Variant& LineArgument(const std::string& Line) {
    // The cached Variant is per thread, so rules running on different threads never overwrite each
    // other's argument. It is replaced only when the line's bytes differ, so rules tried one after
    // another on the same line reuse it.
    thread_local Variant Shared{std::string_view()};
    if (Shared.StringView() != std::string_view(Line))
        Shared = Variant(Line);
    return Shared;
}

} // namespace

TRawRecordIDRuleScript::TRawRecordIDRuleScript() : FEngine(std::make_unique<TScriptEngine>()) {}

TRawRecordIDRuleScript::~TRawRecordIDRuleScript() = default;

void TRawRecordIDRuleScript::SetScript(const std::string& RecordName, const std::vector<std::string>& Lines) {
    SetRecordName(RecordName);
    SetRuleLines(Lines);
}

bool TRawRecordIDRuleScript::IsCompiled() const {
    // An empty rule text counts as compiled once compiled, since Compile records no error for it.
    return FCompiledVersion == GetRuleLinesVersion() && FCompileError.empty();
}

void TRawRecordIDRuleScript::Compile() {
    // A text that failed is remembered as failed until the lines change; it is not compiled again per line.
    FCompiledVersion = GetRuleLinesVersion();
    FCompileError.clear();
    // Reset before compiling, so that a failure keeps no IdRule index or byte test from earlier
    // lines.
    FIdRuleIndex = -1;
    FCodeTest.reset();
    FEngine->SetSourceLines(GetRuleLines());
    // An empty text leaves no error and FIdRuleIndex at -1, so ExecuteIsRecordType then reports
    // that IdRule was not found.
    if (GetRuleLines().empty())
        return;
    try {
        if (!FEngine->Compile())
            FCompileError = FEngine->CompileError().Message;
        else
            FIdRuleIndex = FEngine->FindFunction("IdRule");
    } catch (const std::exception& e) {
        FCompileError = e.what();
    }
    // An engine whose Compile reported success but which is not Compiled still counts as a
    // failure.
    if (FCompileError.empty() && !FEngine->Compiled())
        FCompileError = "The script did not compile.";
    // A text that compiled to the record-code comparison is answered by comparing bytes; it cannot fail.
    if (FCompileError.empty() && FIdRuleIndex >= 0)
        FCodeTest = TIDRuleCodeTest::Recognise(GetRuleLines());
}

void TRawRecordIDRuleScript::LogCompileFailure() const {
    if (AbstractLog) {
        const TLogLineFlags flags{lfError, lfCommitBuffer};
        AbstractLog->AddCommonLine(
            flags, "*Compilation Failure*: \"" + std::string(TrimWhiteSpaceView(FCompileError)) + "\"", 2);
        AbstractLog->AddCommonLine(flags, "occured while running the following script:", 0);
        for (const std::string& line : GetRuleLines())
            AbstractLog->AddCommonLine(flags, line, 0);
    }
    ProcessingMessageBank.AddMessage(cstrCOMPILE_FAILED_MESSAGE, "");
}

void TRawRecordIDRuleScript::LogCallFailure(const std::string& Message) const {
    if (AbstractLog) {
        // The script lines and a blank line go to the log as info only when logging is on and
        // there are lines; the error line is written whenever a log exists.
        if (AbstractLog->Logging() && !GetRuleLines().empty()) {
            for (const std::string& line : GetRuleLines())
                AbstractLog->AddCommonLine({lfInfo}, line, 0);
            AbstractLog->AddCommonLine({lfInfo}, "", 0);
        }
        AbstractLog->AddCommonLine({lfError, lfCommitBuffer},
                                   "*EXCEPTION*: " + std::string(TrimWhiteSpaceView(Message)), 2);
    }
    ProcessingMessageBank.AddMessage(cstrRUN_FAILED_MESSAGE, cstrRUN_FAILED_TOPIC);
}

bool TRawRecordIDRuleScript::ExecuteIsRecordType(const std::string& strDataLine) {
    // The text is compiled at most once per version of the rule lines. A failed version stays
    // failed, so each later call logs the same compile failure again without recompiling.
    if (FCompiledVersion != GetRuleLinesVersion())
        Compile();
    if (!FCompileError.empty()) {
        LogCompileFailure();
        LogCallFailure("The script could not be compiled: " + FCompileError);
        return false;
    }
    if (FCodeTest)
        return FCodeTest->Matches(strDataLine);
    try {
        if (FIdRuleIndex < 0)
            throw EScriptError("Function IdRule not found in the identification rule of " + GetRecordName());
        // The line goes through the shared per-thread Variant instead of a fresh copy.
        const Variant args[] = {LineArgument(strDataLine)};
        const Variant result = FEngine->CallFunction(FIdRuleIndex, args);
        if (!result.IsBoolean())
            throw EScriptError("IdRule of " + GetRecordName() + " did not return a Boolean");
        return result.AsBoolean();
    } catch (const std::exception& e) {
        LogCallFailure(e.what());
        return false;
    }
}

bool TRawRecordIDRuleScript::DoesRuleHaveErrors() {
    TScriptEngine engine;
    bool hasCompileError = false;
    // Compile errors set the flag, and Raise is set to false so the engine does not throw for
    // them; anything still thrown is caught below.
    engine.OnCompileError = [&hasCompileError](const std::string&, int, int, bool& Raise) {
        hasCompileError = true;
        Raise = false;
    };
    engine.SetSourceLines(GetRuleLines());
    try {
        if (!engine.Compile())
            hasCompileError = true;
    } catch (const std::exception&) {
        hasCompileError = true;
    }
    return hasCompileError;
}
