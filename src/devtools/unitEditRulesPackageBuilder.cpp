#include "devtools/unitEditRulesPackageBuilder.h"

#include "devtools/unitRulePackageBindings.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRulePackageIdentity.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "script/ScriptEmitter.h"
#include "validation/unitRulesScript.h"

namespace fs = std::filesystem;

namespace {
const char* const cstrUNIT_INCLUDES = R"(#include "common/unitLogAbstractValdrix.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "rules/unitRuleUtilityFunctionsAbstract.h"
#include "rules/unitRules.h"
#include "rules/unitValidateLogAbstract.h"
#include "script/runtime/ScriptRtl.h"

#include <cstdint>
#include <memory>
#include <string>

#define VALDRIX_EXPORT extern "C" __attribute__((visibility("default")))

)";

// The record accessor: one field position and one getter per field, bound by name to the current dataset.
std::string CurrentRecordText(const std::vector<std::string>& Fields) {
    std::string getters, members, binds;
    for (const std::string& field : Fields) {
        const std::string ident = AccessorIdentifier(field);
        const std::string name = CppStringLiteral(field);
        getters += "    Variant Get" + ident +
                   "() const {\n        return CurrentRecordReads::FieldString(fDataset, f" + ident + ", " +
                   name + ", Log);\n    }\n" + "    std::string_view View" + ident +
                   "() const {\n        return CurrentRecordReads::FieldBytes(fDataset, f" + ident + ", " +
                   name + ", Log);\n    }\n";
        members += "    int f" + ident + " = -1;\n";
        binds += "    f" + ident + " = CurrentRecordReads::Bind(objDS, " + name + ");\n";
    }
    return "// The current record of the record type being validated, as the rules read it.\n"
           "class TCurrentRecord {\npublic:\n"
           "    void SetCurrentDataset(TCurrentDatasetAbstract* objDS, int intSpecifiedLineSize);\n" +
           getters +
           "    int Get_LineSize() const { return CurrentRecordReads::LineSize(fDataset, f_LineSize, Log); "
           "}\n"
           "    std::uint16_t Get_SpecifiedLineSize() const {\n"
           "        return CurrentRecordReads::SpecifiedLineSize(fSpecifiedLineSize, Log);\n    }\n"
           "    // CurrentDataset.FieldByName(...) and the Value of the field it gives.\n"
           "    Variant FieldByName(const std::string& Name) const {\n"
           "        return CurrentRecordReads::DatasetField(fDataset, Name);\n    }\n"
           "    Variant FieldValue(const Variant& Field) const {\n"
           "        return CurrentRecordReads::DatasetFieldValue(fDataset, Field);\n    }\n\n"
           "    TLogAbstractValdrix* Log = nullptr;\n\nprivate:\n"
           "    std::uint16_t fSpecifiedLineSize = 0;\n"
           "    TCurrentDatasetAbstract* fDataset = nullptr;\n" +
           members +
           "    int f_LineSize = -1;\n};\n\n"
           "void TCurrentRecord::SetCurrentDataset(TCurrentDatasetAbstract* objDS, int intSpecifiedLineSize) "
           "{\n"
           "    fSpecifiedLineSize = static_cast<std::uint16_t>(intSpecifiedLineSize);\n"
           "    fDataset = objDS;\n" +
           binds +
           "    f_LineSize = CurrentRecordReads::Bind(objDS, \"LineSize\");\n}\n\n"
           "// Made when the package is loaded and freed when it is unloaded; every library object of a load "
           "shares "
           "it.\n"
           "static TCurrentRecord CurrentRecordObject;\n"
           "static TCurrentRecord* const CurrentRecord = &CurrentRecordObject;\n\n";
}
} // namespace

TEditRulesPackageBuilder::TEditRulesPackageBuilder(TRawDataCollectionValdrix& Collection,
                                                   fs::path MetadataFolder)
    : TRulePackageBuilder(Collection, std::move(MetadataFolder), "EditRules"),
      FCollectionValdrix(Collection) {}

fs::path TEditRulesPackageBuilder::GetInstalledPackageFile() const {
    return FCollection.Folder / RulePackageFileName(FCollection.Code);
}

void TEditRulesPackageBuilder::ReleaseInstalledPackage() {
    TRawDataCollectionValdrix::ClearRulesCache();
}

bool TEditRulesPackageBuilder::GenerateUnit(std::string& Unit) {
    if (!FCollection.RecordSpecs) {
        Log("The file format of " + FCollection.Code + " is not loaded.");
        return false;
    }
    FCollectionValdrix.LoadEditRules();
    if (!FCollectionValdrix.EditRules) {
        Log("The data collection " + FCollection.Code + " has no edit rules table.");
        return false;
    }
    // The rules are read exactly as the script rules read them: the same rows, occurrences and order.
    TRulesScript rules(FCollectionValdrix.EditRules.get(), FCollection);
    TRuleScripterFunctions* functions = rules.Functions();
    if (!functions) {
        Log("The edit rules table of " + FCollection.Code + " could not be read.");
        return false;
    }
    const std::vector<std::string> fields = CollectAccessorFields(*FCollection.RecordSpecs);
    AddRulePackageCppForms(*functions->Registry(), fields);

    std::string classes, loads;
    bool complete = true;
    for (int i = 0; i < rules.GetCount(); ++i) {
        const TRule& rule = *rules.GetItem(i);
        const std::string number = std::to_string(i + 1);
        const std::string cls = "TRule" + number;
        std::string members, body, definitions;
        if (!rule.GetRuleLines().empty()) {
            try {
                TScriptEngine engine(functions->Registry());
                functions->RegisterFunctions(engine);
                engine.SetSourceLines(rule.GetRuleLines());
                TScriptEmitter emitter(engine, "R" + number + "_");
                members = emitter.MemberDeclarations();
                body = emitter.MainBody();
                definitions = emitter.FunctionDefinitions(cls);
            } catch (const std::exception& e) {
                Log("Rule " + number + " (" + rule.GetTargetRecord() +
                    (rule.GetTargetFields().empty() ? "" : ", " + rule.GetTargetFields()) + "): " + e.what());
                complete = false;
                continue;
            }
        }
        classes += "class " + cls + " : public TRule {\npublic:\n    " + cls + "() {\n";
        for (const std::string& line : rule.GetRuleLines())
            classes += "        AddRuleLine(" + CppStringLiteral(line) + ");\n";
        classes += "        SetTargetRecord(" + CppStringLiteral(rule.GetTargetRecord()) + ");\n";
        classes += "        SetTargetFields(" + CppStringLiteral(rule.GetTargetFields()) + ");\n";
        classes += "        PrerequisiteFields.SetCommaText(" +
                   CppStringLiteral(rule.PrerequisiteFields.CommaText()) + ");\n";
        classes += "        SetRunOrderMajor(" + std::to_string(rule.GetRunOrderMajor()) + ");\n";
        classes += "        SetRunOrderMinor(" + std::to_string(rule.GetRunOrderMinor()) + ");\n";
        if (rule.GetGeneratedRule())
            classes += "        SetGeneratedRule(true);\n";
        classes += "    }\n\nprotected:\n    void Execute() override;\n\nprivate:\n" + members + "};\n\n";
        classes += "void " + cls + "::Execute() {\n" + body + "}\n\n" + definitions;
        loads += "        objRules.AddRule(std::make_unique<" + cls + ">());\n";
    }
    if (!complete)
        return false;
    // What the rules were built from: the loader refuses them for another collection or file format.
    const std::string identity = "VALDRIX_EXPORT const TRulesLibraryIdentity* RulesLibraryIdentity() {\n"
                                 "    static const TRulesLibraryIdentity identity = {" +
                                 CppStringLiteral(FCollection.Code) + ",\n        " +
                                 CppStringLiteral(FileFormatDigest(*FCollection.RecordSpecs)) +
                                 ",\n        " +
                                 CppStringLiteral(EditRulesDigest(FCollectionValdrix.EditRules.get())) +
                                 "};\n    return &identity;\n}\n\n";
    Unit = "// The edit rules of " + FCollection.Code +
           " compiled from its edit-rules table; generated again at every compile.\n" + cstrUNIT_INCLUDES +
           CurrentRecordText(fields) + classes +
           "// The library object: makes the rules and binds the record accessor.\n"
           "class TCompiledRulesLibrary : public TCompiledRulesLibraryAbstract {\npublic:\n"
           "    void SetLog(TLogAbstractValdrix* objLog) override {\n"
           "        Log = objLog;\n        CurrentRecord->Log = objLog;\n    }\n"
           "    void LoadRules(TRules& objRules) override {\n" +
           loads +
           "    }\n"
           "    void SetCurrentDataset(TCurrentDatasetAbstract* objDS, int intSpecifiedLineSize) override {\n"
           "        CurrentRecord->SetCurrentDataset(objDS, intSpecifiedLineSize);\n    }\n\n"
           "    TLogAbstractValdrix* Log = nullptr;\n};\n\n"
           "VALDRIX_EXPORT int RulesLibraryABIVersion() {\n    return cintRULES_LIBRARY_ABI_VERSION;\n}\n\n" +
           identity +
           "VALDRIX_EXPORT TCompiledRulesLibraryAbstract* RegisterRulesLibrary() {\n"
           "    return std::make_unique<TCompiledRulesLibrary>().release();\n}\n";
    return true;
}
