// A small edit-rule package for the loader's tests; what it does wrong is chosen when it is built. It reports
// what happens to it through the log the program hands it.
#include "common/unitLogAbstractValdrix.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "rules/unitRules.h"
#include "rules/unitValidateLogAbstract.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#define VALDRIX_EXPORT extern "C" __attribute__((visibility("default")))

TLogAbstractValdrix* PackageLog = nullptr;

void Report(const std::string& Event) {
    if (PackageLog)
        PackageLog->AddLine({clfInfo}, Event);
}

// Reports when the package's static objects are destroyed, which happens when it is unloaded.
struct TUnloadReporter {
    ~TUnloadReporter() { Report("unloaded"); }
} UnloadReporter;

class TRule1 : public TRule {
public:
    TRule1() {
        AddRuleLine("ValidateLog.LogException('T1');");
        SetTargetRecord("Header");
        PrerequisiteFields.SetCommaText("A, B");
        SetRunOrderMajor(0);
    }
    ~TRule1() override { Report("rule freed"); }
    void SetCurrentDataset(TDataset* Dataset) override {
        TRule::SetCurrentDataset(Dataset);
        Report("rule dataset");
    }

protected:
    void Execute() override { ValidateLog->LogException("T1"); }
};

class TCompiledRulesLibrary : public TCompiledRulesLibraryAbstract {
public:
    ~TCompiledRulesLibrary() override { Report("library freed"); }
    void SetLog(TLogAbstractValdrix* objLog) override {
        PackageLog = objLog;
        Report("log set");
    }
    void LoadRules(TRules& objRules) override {
        objRules.AddRule(std::make_unique<TRule1>());
#ifdef TEST_PACKAGE_THROWS
        throw std::runtime_error("the second rule could not be made");
#endif
    }
    void SetCurrentDataset(TCurrentDatasetAbstract* objDS, int intSpecifiedLineSize) override {
        Report("library dataset " + std::string(objDS ? "bound" : "none") + " " +
               std::to_string(intSpecifiedLineSize));
    }
};

VALDRIX_EXPORT int RulesLibraryABIVersion() {
#ifdef TEST_PACKAGE_BAD_ABI
    return cintRULES_LIBRARY_ABI_VERSION + 1;
#else
    return cintRULES_LIBRARY_ABI_VERSION;
#endif
}

VALDRIX_EXPORT const TRulesLibraryIdentity* RulesLibraryIdentity() {
    static const TRulesLibraryIdentity identity = {"TestCollection", "format-1", "rules-1"};
    return &identity;
}

#ifndef TEST_PACKAGE_NO_EXPORT
VALDRIX_EXPORT TCompiledRulesLibraryAbstract* RegisterRulesLibrary() {
#ifdef TEST_PACKAGE_NO_OBJECT
    return nullptr;
#else
    return std::make_unique<TCompiledRulesLibrary>().release();
#endif
}
#endif

// Leaves a mark when the package's code runs as it is loaded (the loader must refuse some packages before).
__attribute__((constructor)) static void MarkLoaded() {
    if (const char* Marker = std::getenv("VALDRIX_TEST_PACKAGE_MARKER"))
        std::ofstream(Marker) << "loaded";
}
