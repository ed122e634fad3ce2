// A small identification-rule package for the loader's tests; what it does wrong is chosen when it is built.
#include "common/unitCompiledIDRulesLibraryAbstract.h"
#include "common/unitRawRecordIDRules.h"

#include <memory>
#include <stdexcept>
#include <string>

// The macro gives the two exported functions C linkage and default visibility, so they keep their
// unmangled names and stay visible in the shared object.
#define VALDRIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Recognises lines whose first character is 'H'. The script text it carries states the same test,
// so the compiled answer and the script answer agree.
class TRawRecordIDRule1 : public TRawRecordIDRule {
public:
    TRawRecordIDRule1() {
        AddRuleLine("function IdRule(strRecord : string) : Boolean;");
        AddRuleLine("begin");
        AddRuleLine("  Result := Copy(strRecord, 1, 1) = 'H';");
        AddRuleLine("end;");
        SetRecordName("HEADER");
    }
    // compare(0, 1, ...) on an empty line compares an empty substring with "H" and returns
    // non-zero rather than throwing, so an empty line is not a header.
    bool ExecuteIsRecordType(const std::string& strDataLine) override {
        return strDataLine.compare(0, 1, "H") == 0;
    }
};

class TRawRecordIDRule2 : public TRawRecordIDRule {
public:
    TRawRecordIDRule2() {
        AddRuleLine("function IdRule(strRecord : string) : Boolean;");
        AddRuleLine("begin");
        AddRuleLine("  Result := Copy(strRecord, 1, 1) = 'D';");
        AddRuleLine("end;");
        SetRecordName("Detail");
    }
    bool ExecuteIsRecordType(const std::string& strDataLine) override {
        return strDataLine.compare(0, 1, "D") == 0;
    }
};

// LoadRules adds the header rule first and the detail rule second. When built with
// TEST_PACKAGE_THROWS it throws only after both are in the list, so the loader faces a partly
// filled list together with an exception.
class TCompiledIDRulesLibrary : public TCompiledIDRulesLibraryAbstract {
public:
    void LoadRules(TRawRecordIDRules& objRules) override {
        objRules.AddRule(std::make_unique<TRawRecordIDRule1>());
        objRules.AddRule(std::make_unique<TRawRecordIDRule2>());
#ifdef TEST_PACKAGE_THROWS
        throw std::runtime_error("the third rule could not be made");
#endif
    }
};
} // namespace

// Under TEST_PACKAGE_BAD_ABI this reports one more than the header constant, so the loader sees a
// version that does not match its own.
VALDRIX_EXPORT int IDRulesLibraryABIVersion() {
#ifdef TEST_PACKAGE_BAD_ABI
    return cintIDRULES_LIBRARY_ABI_VERSION + 1;
#else
    return cintIDRULES_LIBRARY_ABI_VERSION;
#endif
}

#ifndef TEST_PACKAGE_NO_EXPORT
// Under TEST_PACKAGE_NO_EXPORT this entry point is absent altogether, and under
// TEST_PACKAGE_NO_OBJECT it answers null. Otherwise release() hands ownership of the new library
// object to the caller.
VALDRIX_EXPORT TCompiledIDRulesLibraryAbstract* RegisterIDRulesLibrary() {
#ifdef TEST_PACKAGE_NO_OBJECT
    return nullptr;
#else
    return std::make_unique<TCompiledIDRulesLibrary>().release();
#endif
}
#endif
