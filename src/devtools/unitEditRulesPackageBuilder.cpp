/*
 * Builds the C++ source of a collection's compiled edit-rules package and checks a built package
 * against the current edit-rules table. GenerateUnit reads the rules through TRulesScript exactly
 * as the script rules read them, turns each rule's script into a TRule subclass with
 * TScriptEmitter, and adds a record accessor whose layout tables come from the file format, a
 * library class and the exported entry points. The identity export carries the collection code and
 * digests of the file format and the edit-rules table; CheckCompiledPackage reads that identity
 * back from a built copy and compares its table digest with the current one. FCollectionValdrix
 * refers to the same collection as the base class's FCollection, giving access to its edit rules,
 * which are loaded on demand.
 */
#include "devtools/unitEditRulesPackageBuilder.h"

#include "devtools/unitRulePackageBindings.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRulePackageIdentity.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "rules/unitPackageLoader.h"
#include "rules/unitRulesDLL.h"
#include "script/ScriptEmitter.h"
#include "validation/unitRulesScript.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {
// VALDRIX_EXPORT gives the package's entry points unmangled C names with default visibility, so
// they can be found by name once the library is loaded.
const char* const cstrUNIT_INCLUDES = R"(#include "common/unitLogAbstractValdrix.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "rules/unitRuleUtilityFunctionsAbstract.h"
#include "rules/unitRules.h"
#include "rules/unitValidateLogAbstract.h"
#include "script/runtime/ScriptRtl.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#define VALDRIX_EXPORT extern "C" __attribute__((visibility("default")))

)";

// The layout of every record type of Specs, depth first in file order: per type the start (from 1) and size
// of each field in turn, as the raw datasets cut their lines.
void CollectLayouts(const TRawRecordSpecs& Specs, std::vector<std::vector<int>>& Layouts) {
    // Each record type's layout is pushed before those of its children, so table index i follows
    // this depth-first order; a field at start 1 of size 3 and one at start 4 of size 5 give {1,
    // 3, 4, 5}, and negative sizes are written as 0.
    for (const auto& spec : Specs.Items) {
        std::vector<int> layout;
        for (const auto& field : spec->Fields) {
            layout.push_back(field->Start);
            layout.push_back(std::max(field->Size, 0));
        }
        Layouts.push_back(std::move(layout));
        if (spec->ChildSpecs)
            CollectLayouts(*spec->ChildSpecs, Layouts);
    }
}

// The record layouts as C++ tables: cLayouts[i] the starts and sizes of record type i, cLayoutCounts[i] the
// number of its fields.
std::string LayoutTables(const TRawRecordSpecs& Specs) {
    // For layouts {1, 3, 4, 5} and {} the output is cLayout0 = {1, 3, 4, 5}, cLayout1 = {0} and
    // cLayoutCounts = {2, 0}; the count is the number of start/size pairs, and numbers wrap to a
    // new line after every 16.
    std::vector<std::vector<int>> layouts;
    CollectLayouts(Specs, layouts);
    std::string tables, pointers, counts;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const std::string name = "cLayout" + std::to_string(i);
        tables += "static const int " + name + "[] = {";
        for (std::size_t j = 0; j < layouts[i].size(); ++j)
            tables += (j ? (j % 16 ? ", " : ",\n    ") : "") + std::to_string(layouts[i][j]);
        // An empty layout still needs an element.
        tables += std::string(layouts[i].empty() ? "0" : "") + "};\n";
        pointers += "    " + name + ",\n";
        counts += (i ? ", " : "") + std::to_string(layouts[i].size() / 2);
    }
    return "// The record layouts of the file format the rules were compiled against: per record type the "
           "start "
           "and size\n// of each field in turn. A dataset cutting its lines with one of them has its fields "
           "read "
           "from the line.\n" +
           tables + "static const int* const cLayouts[] = {\n" + pointers + "};\n" +
           "static const int cLayoutCounts[] = {" + counts + "};\n\n";
}

// The record accessor: one field position and one getter per field, bound by name to the current dataset. A
// field of a dataset that cuts its lines with a layout of the file format is read as the bytes at its start
// and size in the line while the line is at hand and nothing is being logged.
std::string CurrentRecordText(const std::vector<std::string>& Fields, const TRawRecordSpecs& Specs) {
    // Per field it emits a Variant getter and a string_view getter sharing one Read, an index
    // member starting at -1 and a line span, plus the binding statements for SetCurrentDataset.
    // The bindings are placed after the layout search there, so LineSpan already sees the chosen
    // layout; Read takes the line bytes directly only when the dataset keeps a line at hand, the
    // field has a span and the log is not open, otherwise SlowRead asks the dataset.
    std::string getters, members, binds;
    for (const std::string& field : Fields) {
        const std::string ident = AccessorIdentifier(field);
        const std::string name = CppStringLiteral(field);
        getters += "    Variant Get" + ident + "() const {\n        return Variant(Read(f" + ident + ", l" +
                   ident + ", " + name + "));\n    }\n" + "    std::string_view View" + ident +
                   "() const {\n        return Read(f" + ident + ", l" + ident + ", " + name + ");\n    }\n";
        members += "    int f" + ident + " = -1;\n    TLineSpan l" + ident + ";\n";
        binds += "    f" + ident + " = CurrentRecordReads::Bind(objDS, " + name + ");\n    l" + ident +
                 " = LineSpan(f" + ident + ");\n";
    }
    // The emitted accessor lives in one static object shared by every library object of a load;
    // TCompiledRulesLibrary forwards SetLog and SetCurrentDataset to it.
    return LayoutTables(Specs) +
           "// The current record of the record type being validated, as the rules read it.\n"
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
           "    TLogAbstractValdrix* Log = nullptr;\n"
           "    const bool* LogOpen = nullptr; // the flag Log->Logging() answers, where the log gives it\n\n"
           "private:\n"
           "    // Where a field lies in the line: Offset cGeneralRead when it is read through the dataset.\n"
           "    struct TLineSpan {\n        std::size_t Offset = cGeneralRead;\n        std::size_t Size = "
           "0;\n"
           "    };\n"
           "    static constexpr std::size_t cGeneralRead = static_cast<std::size_t>(-1);\n\n"
           "    // The span of the dataset's field at Index in the layout fLayout (the general read when "
           "none).\n"
           "    TLineSpan LineSpan(int Index) const {\n"
           "        if (!fLayout || Index < 0 || Index >= fLayoutCount)\n            return {};\n"
           "        const int start = fLayout[2 * Index];\n"
           "        // A field starting before the line reads as empty, as one starting after it.\n"
           "        return {start < 1 ? cGeneralRead - 1 : static_cast<std::size_t>(start - 1),\n"
           "                static_cast<std::size_t>(fLayout[2 * Index + 1])};\n    }\n"
           "    // The bytes of the field's span in the line the dataset keeps at hand, else SlowRead.\n"
           "    __attribute__((always_inline)) std::string_view Read(int Index, TLineSpan Span, const char* "
           "Name) const {\n"
           "        if (const char* line = fLineSlot ? fLineSlot->Line : nullptr;\n"
           "            line && Span.Offset != cGeneralRead && !(LogOpen ? *LogOpen : Log && "
           "Log->Logging()))\n"
           "            return CurrentRecordReads::LineBytes(line, fLineSlot->Size, Span.Offset, "
           "Span.Size);\n"
           "        return SlowRead(Index, Span, Name);\n    }\n"
           "    __attribute__((noinline)) std::string_view SlowRead(int Index, TLineSpan Span, const char* "
           "Name) const {\n"
           "        if (Span.Offset != cGeneralRead && !(Log && Log->Logging())) {\n"
           "            std::size_t size = 0;\n"
           "            if (const char* line = fDataset->LayoutLine(size))\n"
           "                return CurrentRecordReads::LineBytes(line, size, Span.Offset, Span.Size);\n"
           "        }\n"
           "        return CurrentRecordReads::FieldBytes(fDataset, Index, Name, Log);\n    }\n\n"
           "    std::uint16_t fSpecifiedLineSize = 0;\n"
           "    TCurrentDatasetAbstract* fDataset = nullptr;\n"
           "    const TLayoutLineSlot* fLineSlot = nullptr; // where the dataset keeps its line at hand\n"
           "    const int* fLayout = nullptr; // the layout the dataset cuts its lines with, null: none of "
           "ours\n"
           "    int fLayoutCount = 0;\n" +
           members +
           "    int f_LineSize = -1;\n};\n\n"
           "void TCurrentRecord::SetCurrentDataset(TCurrentDatasetAbstract* objDS, int intSpecifiedLineSize) "
           "{\n"
           "    fSpecifiedLineSize = static_cast<std::uint16_t>(intSpecifiedLineSize);\n"
           "    fDataset = objDS;\n"
           "    fLineSlot = objDS ? objDS->LayoutLineSlot() : nullptr;\n"
           "    fLayout = nullptr;\n    fLayoutCount = 0;\n"
           "    for (std::size_t i = 0; objDS && i < std::size(cLayouts); ++i)\n"
           "        if (CurrentRecordReads::ReadsLayout(objDS, cLayouts[i], cLayoutCounts[i])) {\n"
           "            fLayout = cLayouts[i];\n            fLayoutCount = cLayoutCounts[i];\n"
           "            break;\n        }\n" +
           binds +
           "    f_LineSize = CurrentRecordReads::Bind(objDS, \"LineSize\");\n}\n\n"
           "// Made when the package is loaded and freed when it is unloaded; every library object of a load "
           "shares "
           "it.\n"
           "static TCurrentRecord CurrentRecordObject;\n"
           "static TCurrentRecord* const CurrentRecord = &CurrentRecordObject;\n\n";
}
} // namespace

// The base is told this is an "EditRules" package; the collection is also kept under its derived
// type for the edit-rules members the base does not know.
TEditRulesPackageBuilder::TEditRulesPackageBuilder(TRawDataCollectionValdrix& Collection,
                                                   fs::path MetadataFolder)
    : TRulePackageBuilder(Collection, std::move(MetadataFolder), "EditRules"),
      FCollectionValdrix(Collection) {}

fs::path TEditRulesPackageBuilder::GetInstalledPackageFile() const {
    // The installed package sits in the collection's own folder under the name RulePackageFileName
    // gives for its code.
    return FCollection.Folder / RulePackageFileName(FCollection.Code);
}

void TEditRulesPackageBuilder::ReleaseInstalledPackage() {
    // Releasing goes through the collection class's static rules cache, not through this builder's
    // collection.
    TRawDataCollectionValdrix::ClearRulesCache();
}

// Only a package whose identity yields a table digest is checked; one that cannot be opened, or
// reports no digest, returns without error. A digest differing from that of the currently loaded
// edit-rules table raises EPackageBuildError naming both digests and asking for a recompile.
void TEditRulesPackageBuilder::CheckCompiledPackage(const fs::path& Copy, const fs::path& Source) const {
    std::string built;
    try {
        // Only the package's export of plain facts is called; it is unloaded again at once. The copy is
        // opened through the loader's checks as every package is.
        if (const auto identity = ReadPackageIdentity(TPackageHandle(TrustedPackageFile(fs::absolute(Copy)))))
            built = identity->EditRulesDigest;
    } catch (const EPackageError&) {
        // A package that cannot be opened here tells nothing; the loader refuses it when it is used.
    }
    if (built.empty())
        return;
    FCollectionValdrix.LoadEditRules();
    const std::string current = EditRulesDigest(FCollectionValdrix.EditRules.get());
    if (built != current)
        throw EPackageBuildError("The package " + QuotedFileName(Source) +
                                 " was built from the edit-rules table " + built +
                                 ", not from the current one " + current + ": compile the rules of " +
                                 FCollection.Code + " again.");
}

// Returns false after logging when the file format is not loaded, the collection has no edit-rules
// table or its functions cannot be read; Unit is assigned only on success.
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
    // The C++ forms for the record accessor's fields are added to the registry before any rule is
    // emitted, so the emitter can translate field reads into the generated getters.
    AddRulePackageCppForms(*functions->Registry(), fields);

    std::string classes, loads;
    bool complete = true;
    // Rules are numbered from 1 in script order, giving classes TRule1, TRule2 and member prefixes
    // "R1_", "R2_"; a rule without lines still gets a class with an empty Execute.
    for (int i = 0; i < rules.GetCount(); ++i) {
        const TRule& rule = *rules.GetItem(i);
        const std::string number = std::to_string(i + 1);
        const std::string cls = "TRule" + number;
        std::string members, body, definitions;
        if (!rule.GetRuleLines().empty()) {
            try {
                // Each rule gets its own engine with the functions registered afresh, so one
                // rule's declarations cannot reach another's translation.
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
                // A failing rule is logged and skipped but the loop goes on, so every failing rule
                // is reported in one pass before the build returns false.
                complete = false;
                continue;
            }
        }
        // The constructor replays the table row's lines, target record and fields, prerequisites,
        // run order and generated flag, so the compiled rule carries the same data as the scripted
        // one.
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
        // Rules are added to objRules in the same order as the table, keeping that order for the
        // compiled package.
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
    // The unit's order is fixed: includes and macro, layout tables and record accessor, rule
    // classes and their Execute definitions, then the library class and the exports. SetLog also
    // hands the log's open flag to the accessor, and RegisterRulesLibrary releases the new library
    // object to its caller.
    Unit = "// The edit rules of " + FCollection.Code +
           " compiled from its edit-rules table; generated again at every compile.\n" + cstrUNIT_INCLUDES +
           CurrentRecordText(fields, *FCollection.RecordSpecs) + classes +
           "// The library object: makes the rules and binds the record accessor.\n"
           "class TCompiledRulesLibrary : public TCompiledRulesLibraryAbstract {\npublic:\n"
           "    void SetLog(TLogAbstractValdrix* objLog) override {\n"
           "        Log = objLog;\n        CurrentRecord->Log = objLog;\n"
           "        CurrentRecord->LogOpen = objLog ? objLog->OpenFlag() : nullptr;\n    }\n"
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
