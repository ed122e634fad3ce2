// The compiled identification rules of a file format, bound from an identification-rule package.
#pragma once

#include "common/Exceptions.h"
#include "common/unitCompiledIDRulesLibraryAbstract.h"
#include "common/unitRawRecordIDRules.h"
#include "rules/unitPackageLoader.h"

#include <filesystem>
#include <memory>

//! The rules of an identification-rule package; the package stays loaded as long as the list lives.
class TRawRecordIDRulesDLL : public TRawRecordIDRules {
public:
    //! Loads the package PackageFileName, checks its ABI version and lets its library object add the rules.
    explicit TRawRecordIDRulesDLL(const std::filesystem::path& PackageFileName);
    //! Frees the rules, then the library object, then unloads the package.
    ~TRawRecordIDRulesDLL() override;

    //! The package file loaded.
    const std::filesystem::path& GetPackageFileName() const { return FPackageFileName; }

    //! Refuses a package file that is not a regular file, is damaged, or that a user not trusted with
    //! packages owns or may write (the file or a folder above it).
    static void CheckPackageFile(const std::filesystem::path& PackageFileName);

private:
    std::filesystem::path FPackageFileName;                    // absolute path of the package
    TPackageHandle FHandle;                                    // declared before the library: closed last
    std::unique_ptr<TCompiledIDRulesLibraryAbstract> FLibrary; // made by the package, owned here
};
