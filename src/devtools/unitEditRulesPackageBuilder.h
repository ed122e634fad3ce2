// The edit-rule package builder: a collection's edit rules translated into one C++ unit with the record
// accessor, the library object, one rule class per rule occurrence and the export RegisterRulesLibrary.
#pragma once

#include "devtools/unitRulePackageBuilder.h"

class TRawDataCollectionValdrix;

//! Builds the edit-rule package of one data collection from its edit-rules table and file format.
class TEditRulesPackageBuilder : public TRulePackageBuilder {
public:
    //! A builder for Collection (not owned, with its file format loaded) of the repository MetadataFolder.
    TEditRulesPackageBuilder(TRawDataCollectionValdrix& Collection, std::filesystem::path MetadataFolder);

    //! The collection code followed by "EditRules.so", in the collection's folder.
    std::filesystem::path GetInstalledPackageFile() const override;

protected:
    std::string UnitFileName() const override { return "unitCompiledEditRulesLibrary.cpp"; }
    std::string UnitLogText() const override { return "Created edit rules library "; }
    bool GenerateUnit(std::string& Unit) override;
    //! Frees the program's cached rule set, which unloads a loaded package.
    void ReleaseInstalledPackage() override;
    //! Refuses a package whose recorded edit-rules digest is not that of the collection's table now (one that
    //! records none is left to the loader, which refuses it when it is used).
    void CheckCompiledPackage(const std::filesystem::path& Copy,
                              const std::filesystem::path& Source) const override;

private:
    TRawDataCollectionValdrix& FCollectionValdrix;
};
