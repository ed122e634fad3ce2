// The identification-rule package builder: the record types' identification scripts translated into one C++
// unit with one rule class per record type and the export RegisterIDRulesLibrary.
#pragma once

#include "devtools/unitRulePackageBuilder.h"

#include <string>
#include <vector>

//! An identification rule translated to C++ for a class the caller writes.
struct TIDRuleTranslation {
    std::string Members;     //!< the declarations inside the class body
    std::string Definitions; //!< the member functions, written after the class
    std::string Function;    //!< the member that runs IdRule with the line as a Variant; empty without IdRule
};

//! Translates the rule Lines, its members named with Prefix and its functions qualified by ClassName; raises
//! the script engine's error when the rule does not compile.
TIDRuleTranslation TranslateIDRule(const std::vector<std::string>& Lines, const std::string& Prefix,
                                   const std::string& ClassName);

//! Builds the identification-rule package of one data collection.
class TIDRulesPackageBuilder : public TRulePackageBuilder {
public:
    //! A builder for Collection (not owned, with its file format loaded) of the repository MetadataFolder.
    TIDRulesPackageBuilder(const TRawDataCollection& Collection, std::filesystem::path MetadataFolder);

    //! The file-format file's name without extension followed by "IDRules.so", in the collection's folder.
    std::filesystem::path GetInstalledPackageFile() const override;

protected:
    std::string UnitFileName() const override { return "unitCompiledIDRulesLibrary.cpp"; }
    std::string UnitLogText() const override { return "Created ID rules library "; }
    bool GenerateUnit(std::string& Unit) override;
    //! Notes that the program keeps the identification rules it has loaded until it loads its metadata again.
    void AfterInstall() override;
};
