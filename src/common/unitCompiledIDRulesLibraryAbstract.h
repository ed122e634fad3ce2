// The library object of an identification-rule package, and the names and ABI version of the package's
// exports.
#pragma once

class TRawRecordIDRules;

//! Version of the contract between the program and ID-rule packages; a package built for another is refused.
inline constexpr int cintIDRULES_LIBRARY_ABI_VERSION = 1 * 100000 + __GXX_ABI_VERSION;
//! Name of the export that makes the package's library object.
inline constexpr const char* cstrREGISTER_IDRULES_LIBRARY = "RegisterIDRulesLibrary";
//! Name of the export that gives the ABI version the package was built with.
inline constexpr const char* cstrIDRULES_LIBRARY_ABI_VERSION = "IDRulesLibraryABIVersion";

//! The library object of an ID-rule package: creates the package's rules into the program's list.
class TCompiledIDRulesLibraryAbstract {
public:
    TCompiledIDRulesLibraryAbstract() = default;
    virtual ~TCompiledIDRulesLibraryAbstract();
    TCompiledIDRulesLibraryAbstract(const TCompiledIDRulesLibraryAbstract&) = delete;
    TCompiledIDRulesLibraryAbstract& operator=(const TCompiledIDRulesLibraryAbstract&) = delete;

    //! Adds one object of each of the package's rule classes to objRules.
    virtual void LoadRules(TRawRecordIDRules& objRules) = 0;
};

extern "C" {
//! The export "RegisterIDRulesLibrary": a new library object that the caller owns.
using TRegisterIDRulesLibrary = TCompiledIDRulesLibraryAbstract* (*)();
//! The export "IDRulesLibraryABIVersion": the cintIDRULES_LIBRARY_ABI_VERSION the package was built with.
using TIDRulesLibraryABIVersion = int (*)();
}
