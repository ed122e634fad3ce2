// What the rule-package builders of the developer facilities share: the compile folder, the generated unit
// and its build file, the compile, and installing or removing the package in the collection's folder.
#pragma once

#include "common/Exceptions.h"
#include "devtools/unitComponentInstaller.h"

#include <filesystem>
#include <string>
#include <string_view>

class TRawDataCollection;

//! A rule package could not be generated, installed or removed.
VALDRIX_DECLARE_EXCEPTION(EPackageBuildError, Exception);

//! The bracket argument of CMake that holds Text unchanged ("[=[...]=]" with a delimiter Text lacks).
std::string CMakeBracketArgument(std::string_view Text);

//! Generates, compiles, installs and removes one kind of rule package of one data collection.
class TRulePackageBuilder {
public:
    //! A builder for Collection (not owned) of the repository MetadataFolder; Kind ends the package name and
    //! names the compile folder ("EditRules", "IDRules"). EPackageBuildError when the collection code cannot
    //! name files.
    TRulePackageBuilder(const TRawDataCollection& Collection, std::filesystem::path MetadataFolder,
                        std::string Kind);
    virtual ~TRulePackageBuilder();
    TRulePackageBuilder(const TRulePackageBuilder&) = delete;
    TRulePackageBuilder& operator=(const TRulePackageBuilder&) = delete;

    //! The package name: the collection code followed by the kind.
    std::string GetPackageName() const;
    //! The compile folder: the repository folder with "-Compilation" added, then the code and the kind.
    std::filesystem::path GetCompileFolder() const;
    //! The generated unit in the compile folder.
    std::filesystem::path GetUnitFile() const;
    //! The package the compile makes in the compile folder.
    std::filesystem::path GetCompiledPackageFile() const;
    //! The package in the collection's folder, under the name the program loads it by.
    virtual std::filesystem::path GetInstalledPackageFile() const = 0;

    //! The text of the generated unit; false, with the reason logged, when the rules cannot be translated.
    bool MakeUnit(std::string& Unit) { return GenerateUnit(Unit); }
    //! Writes the unit (every time) and the build file (only when missing) into the compile folder; false,
    //! with the reason logged, when the rules cannot be translated.
    bool Generate();
    //! Generate, then compile the unit into the compiled package; true when the package was built.
    bool Compile();
    //! Installs the compiled package in the collection's folder through a temporary copy and a rename;
    //! EPackageBuildError, with the installed package untouched, when there is no compiled package, when it
    //! or a folder above it fails the loader's owner and mode checks (TrustedPackageLocation, whose reason it
    //! gives; nothing is copied or opened then), or when it was not built from what the collection holds now.
    void CopyCompiled();
    //! Removes the installed package.
    void DeleteCompiled();

    //! Receives every log line.
    TInstallerLogEvent OnLog;
    //! Handed to the compiler driver: called at least every 100 ms while it waits for the compiler.
    std::function<void()> OnIdle;
    //! The compiler setting handed to the driver (empty: "c++" on PATH).
    std::string Compiler;
    //! Seconds the compiler may run.
    int TimeoutSeconds = 600;
    //! Flags, include folders and run time of the package.
    TPackageBuildSettings Settings = DefaultPackageBuildSettings();

protected:
    //! The name of the generated unit ("unitCompiledEditRulesLibrary.cpp").
    virtual std::string UnitFileName() const = 0;
    //! The log text before the unit's quoted name ("Created edit rules library ").
    virtual std::string UnitLogText() const = 0;
    //! The text of the unit; false, with the reason logged, when it cannot be made.
    virtual bool GenerateUnit(std::string& Unit) = 0;
    //! Called before the installed package is replaced or removed.
    virtual void ReleaseInstalledPackage() {}
    //! Called after the package was installed.
    virtual void AfterInstall() {}
    //! Refuses (EPackageBuildError, naming Source) to install the compiled package Source, of which Copy is a
    //! fresh copy, when it was not built from what the collection holds now.
    virtual void CheckCompiledPackage(const std::filesystem::path& /*Copy*/,
                                      const std::filesystem::path& /*Source*/) const {}
    //! Writes one line to the log.
    void Log(const std::string& Text) const;

    const TRawDataCollection& FCollection; //!< the collection (not owned)

private:
    void WriteBuildFile() const;

    std::filesystem::path FMetadataFolder;
    std::string FKind;
};
