/*
 * Generates the C++ source of an identification-rules library for a collection: one class per
 * record type that decides whether a data line is of that type, plus a library class that
 * registers them all and two exported entry points. Each rule's script is translated through the
 * script engine and emitter. A rule that TIDRuleCodeTest recognises gets a direct record-code
 * comparison instead of a call to its translated function. GenerateUnit logs every rule it cannot
 * use and still goes through the rest, so one run reports all of them.
 */
#include "devtools/unitIDRulesPackageBuilder.h"

#include "metadata/unitIDRuleCodeTest.h"
#include "metadata/unitRawDataCollections.h"
#include "metadata/unitRawDataSpecs.h"
#include "script/ScriptEmitter.h"

namespace fs = std::filesystem;

namespace {
// What every generated identification-rule unit starts with.
const char* const cstrUNIT_HEAD = R"(#include "common/unitCompiledIDRulesLibraryAbstract.h"
#include "common/unitLogAbstract.h"
#include "common/unitRawRecordIDRules.h"
#include "script/runtime/ScriptRtl.h"

#include <memory>
#include <string>
#include <string_view>

#define VALDRIX_EXPORT extern "C" __attribute__((visibility("default")))

// A rule that failed: its lines while logging, then the error, as a script rule writes them.
static void LogIDRuleFailure(const TRawRecordIDRule& Rule, const std::string& Message) {
    if (!AbstractLog)
        return;
    if (AbstractLog->Logging() && !Rule.GetRuleLines().empty()) {
        for (const std::string& line : Rule.GetRuleLines())
            AbstractLog->AddCommonLine({lfInfo}, line, 0);
        AbstractLog->AddCommonLine({lfInfo}, "", 0);
    }
    const auto first = Message.find_first_not_of(" \t\r\n");
    const std::string trimmed =
        first == std::string::npos ? "" : Message.substr(first, Message.find_last_not_of(" \t\r\n") - first + 1);
    AbstractLog->AddCommonLine({lfError, lfCommitBuffer}, "*EXCEPTION*: " + trimmed, 2);
}

)";
} // namespace

TIDRuleTranslation TranslateIDRule(const std::vector<std::string>& Lines, const std::string& Prefix,
                                   const std::string& ClassName) {
    // A fresh engine per rule; GenerateUnit passes the prefix R1_, R2_ and so on, one per record
    // type, for the names emitted into the shared unit.
    TScriptEngine engine;
    engine.SetSourceLines(Lines);
    TScriptEmitter emitter(engine, Prefix);
    return {emitter.MemberDeclarations(), emitter.FunctionDefinitions(ClassName),
            emitter.FunctionName("IdRule")};
}

TIDRulesPackageBuilder::TIDRulesPackageBuilder(const TRawDataCollection& Collection, fs::path MetadataFolder)
    : TRulePackageBuilder(Collection, std::move(MetadataFolder), "IDRules") {}

fs::path TIDRulesPackageBuilder::GetInstalledPackageFile() const {
    // The package's file name is derived from "<Code>FileFormat.XML" and placed in the
    // collection's folder.
    return FCollection.Folder / TRawRecordSpecs::GetIDRulesPackageName(FCollection.Code + "FileFormat.XML");
}

void TIDRulesPackageBuilder::AfterInstall() {
    Log("The program goes on using the identification rules it has loaded until it loads the metadata "
        "again.");
}

bool TIDRulesPackageBuilder::GenerateUnit(std::string& Unit) {
    if (!FCollection.RecordSpecs) {
        Log("The file format of " + FCollection.Code + " is not loaded.");
        return false;
    }
    // Record types are numbered from 1 in this list's order, giving class names such as
    // TRawRecordIDRule3 with prefix R3_.
    const TStringList records = FCollection.RecordSpecs->GetAllRecordSpecsList();
    Unit = "// The identification rules of " + FCollection.Code +
           " compiled from its file format; generated again at every compile.\n" + cstrUNIT_HEAD;
    std::string loads;
    bool complete = true;
    for (int i = 0; i < records.Count(); ++i) {
        const TRawRecordSpec& spec = *records.Objects<TRawRecordSpec>(i);
        const std::string cls = "TRawRecordIDRule" + std::to_string(i + 1);
        const std::vector<std::string>& lines = spec.RuleLines.Lines();
        // A missing, failing or incomplete rule marks the unit incomplete and skips its class, but
        // the loop goes on so every problem gets logged.
        if (lines.empty()) {
            Log("no identification rule for " + spec.Name);
            complete = false;
            continue;
        }
        std::string members, definitions, function;
        try {
            TIDRuleTranslation translation = TranslateIDRule(lines, "R" + std::to_string(i + 1) + "_", cls);
            function = std::move(translation.Function);
            members = std::move(translation.Members);
            definitions = std::move(translation.Definitions);
        } catch (const std::exception& e) {
            Log("The identification rule of " + spec.Name + " cannot be compiled: " + e.what());
            complete = false;
            continue;
        }
        if (function.empty()) {
            Log("The identification rule of " + spec.Name + " has no function IdRule.");
            complete = false;
            continue;
        }
        Unit += "class " + cls + " : public TRawRecordIDRule {\npublic:\n    " + cls + "() {\n";
        for (const std::string& line : lines)
            Unit += "        AddRuleLine(" + CppStringLiteral(line) + ");\n";
        Unit += "        SetRecordName(" + CppStringLiteral(spec.Name) + ");\n    }\n";
        Unit += "    bool ExecuteIsRecordType(const std::string& strDataLine) override {\n";
        // From is 1-based: From 5, Count 2 and literal "AB" compare line.substr(4, 2) with "AB"
        // when the line has at least 5 bytes, and an empty view otherwise. The literal's length is
        // passed explicitly so the view covers all its bytes; the translated members and
        // definitions are still emitted.
        if (const auto test = TIDRuleCodeTest::Recognise(lines)) {
            // The record-code comparison, as the script computes it: at most Count bytes from From.
            Unit += "        const std::string_view line(strDataLine);\n"
                    "        return (" +
                    std::to_string(test->From) + "u <= line.size() ? line.substr(" +
                    std::to_string(test->From - 1) + ", " + std::to_string(test->Count) +
                    ") : std::string_view()) == std::string_view(" + CppStringLiteral(test->Literal) + ", " +
                    std::to_string(test->Literal.size()) + ");\n    }\n\nprivate:\n" + members + "};\n\n" +
                    definitions;
            loads += "        objRules.AddRule(std::make_unique<" + cls + ">());\n";
            continue;
        }
        // The translated IdRule is called; a result that is not a Boolean, or any exception, is
        // logged through LogIDRuleFailure and the line counts as not of this record type.
        Unit += "        try {\n"
                "            const Variant result = " +
                function +
                "(Variant(strDataLine));\n"
                "            if (!result.IsBoolean())\n"
                "                throw EScriptError(" +
                CppStringLiteral("IdRule of " + spec.Name + " did not return a Boolean") +
                ");\n"
                "            return result.BooleanValue();\n"
                "        } catch (const std::exception& e) {\n"
                "            LogIDRuleFailure(*this, e.what());\n"
                "            return false;\n"
                "        }\n"
                "    }\n\nprivate:\n" +
                members + "};\n\n" + definitions;
        loads += "        objRules.AddRule(std::make_unique<" + cls + ">());\n";
    }
    // One unusable rule makes the whole call return false, with Unit left half written and no
    // library class added.
    if (!complete)
        return false;
    // The library adds the rules in record-type order; the exported functions give the ABI version
    // and a heap-allocated library whose ownership passes to the caller through release.
    Unit +=
        "class TCompiledIDRulesLibrary : public TCompiledIDRulesLibraryAbstract {\npublic:\n"
        "    void LoadRules(TRawRecordIDRules& objRules) override {\n" +
        loads +
        "    }\n};\n\n"
        "VALDRIX_EXPORT int IDRulesLibraryABIVersion() {\n    return cintIDRULES_LIBRARY_ABI_VERSION;\n}\n\n"
        "VALDRIX_EXPORT TCompiledIDRulesLibraryAbstract* RegisterIDRulesLibrary() {\n"
        "    return std::make_unique<TCompiledIDRulesLibrary>().release();\n}\n";
    return true;
}
