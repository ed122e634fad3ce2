/*
 * Builds one data collection's rule package in several steps. It derives a compile folder from the
 * metadata folder, writes the generated unit there together with a CMake build file, and hands the
 * compile to TComponentInstaller. It then installs the resulting shared library into the
 * collection's folder, or removes it again. Subclasses supply the unit's file name, its text and
 * the installed file's path, and can hook in before and after an install. CopyCompiled and
 * DeleteCompiled call ReleaseInstalledPackage first, so a loaded package is let go before its file
 * is replaced or removed.
 */
#include "devtools/unitRulePackageBuilder.h"

#include "foundation/unitFilesAndFolders.h"
#include "metadata/unitRawDataCollections.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "rules/unitPackageLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {
// Binary mode keeps the text byte for byte, and trunc drops any longer old content.
void WriteTextFile(const fs::path& File, const std::string& Text) {
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out << Text;
    out.close();
    // The stream state is checked after close so that a failure while flushing the buffered text
    // is also reported, not only a failure to open.
    if (!out)
        throw EInOutError("The file " + QuotedFileName(File) + " could not be written.");
}

// Copies Source to a new temporary file in Target's folder, lets Check refuse the copy (a new file, so that
// no library loaded earlier under the same name stands in for it) and renames it over Target, so that Target
// is always either the old package or the whole new one (and a loaded old package keeps its own file).
void InstallByRename(const fs::path& Source, const fs::path& Target,
                     const std::function<void(const fs::path&)>& Check) {
    // The hidden temporary sits in Target's own folder, so the final rename stays within one file
    // system. For Target "/pkgs/ABCEditRules.so" the pattern is "/pkgs/.ABCEditRules.so.XXXXXX",
    // and mkstemp replaces the X's with a unique suffix.
    std::string pattern = (Target.parent_path() / ("." + Target.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file itself, so no other file can take the name between choosing it and
    // copying; the descriptor is only needed to close it.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EPackageBuildError("No temporary file could be made beside " + QuotedFileName(Target) + ".");
    ::close(fd);
    const fs::path temporary = pattern;
    std::error_code ec;
    // The temporary already exists (mkstemp made it), so the copy must be allowed to overwrite it.
    fs::copy_file(Source, temporary, fs::copy_options::overwrite_existing, ec);
    // mkstemp makes the file readable by its owner only; 0644 lets other users read the installed
    // package too.
    if (!ec)
        ::chmod(temporary.c_str(), 0644);
    // A refusal from Check removes the temporary and passes Check's own exception on unchanged,
    // leaving Target as it was.
    try {
        if (!ec)
            Check(temporary);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    // A copy error skips Check and the rename, and falls through to the shared cleanup below.
    if (!ec)
        fs::rename(temporary, Target, ec);
    // Either a failed copy or a failed rename ends here: the temporary is removed and Target is
    // untouched.
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw EPackageBuildError("The package " + QuotedFileName(Source) + " could not be copied to " +
                                 QuotedFileName(Target) + ": " + ec.message());
    }
}
} // namespace

// Lengthens the run of '=' until the closing delimiter appears nowhere in Text. For example,
// "a]]b" contains "]]", so one '=' is added, and the result is "[=[a]]b]=]".
std::string CMakeBracketArgument(std::string_view Text) {
    std::string equals;
    while (Text.find("]" + equals + "]") != std::string_view::npos)
        equals += '=';
    return "[" + equals + "[" + std::string(Text) + "]" + equals + "]";
}

// The code becomes a folder name in GetCompileFolder and part of the file name in GetPackageName,
// so anything that is not a plain name is refused here, before any path is built.
TRulePackageBuilder::TRulePackageBuilder(const TRawDataCollection& Collection, fs::path MetadataFolder,
                                         std::string Kind)
    : FCollection(Collection), FMetadataFolder(std::move(MetadataFolder)), FKind(std::move(Kind)) {
    if (!IsPlainFileNameComponent(FCollection.Code))
        throw EPackageBuildError("The collection code \"" + FCollection.Code +
                                 "\" cannot name a package: it must be a plain file name.");
}

TRulePackageBuilder::~TRulePackageBuilder() = default;

void TRulePackageBuilder::Log(const std::string& Text) const {
    if (OnLog)
        OnLog(Text, true);
}

// Example: code "ABC" and kind "EditRules" give "ABCEditRules", and the compiled file becomes
// "ABCEditRules.so".
std::string TRulePackageBuilder::GetPackageName() const {
    return FCollection.Code + FKind;
}

// Example: metadata folder "/data/repo/" with code "ABC" and kind "EditRules" gives
// "/data/repo-Compilation/ABC/EditRules", a sibling of the repository folder.
fs::path TRulePackageBuilder::GetCompileFolder() const {
    fs::path folder = fs::absolute(FMetadataFolder).lexically_normal();
    // A trailing separator leaves an empty file name ("/data/repo/"). Stepping to the parent
    // ("/data/repo") makes the "-Compilation" suffix attach to "repo" and not to an empty name.
    if (!folder.has_filename())
        folder = folder.parent_path();
    return folder.parent_path() / (folder.filename().string() + "-Compilation") / FCollection.Code / FKind;
}

fs::path TRulePackageBuilder::GetUnitFile() const {
    return GetCompileFolder() / UnitFileName();
}

fs::path TRulePackageBuilder::GetCompiledPackageFile() const {
    return GetCompileFolder() / (GetPackageName() + ".so");
}

bool TRulePackageBuilder::Generate() {
    std::string unit;
    // Translation comes first, so rules that cannot be translated leave the compile folder and its
    // files untouched.
    if (!GenerateUnit(unit))
        return false;
    fs::create_directories(GetCompileFolder());
    // The build file is written before the unit, and only when missing.
    WriteBuildFile();
    WriteTextFile(GetUnitFile(), unit);
    Log(UnitLogText() + QuotedFileName(GetUnitFile()));
    return true;
}

void TRulePackageBuilder::WriteBuildFile() const {
    const fs::path file = GetCompileFolder() / "CMakeLists.txt";
    // An existing build file is kept as it is, so hand edits to it survive every later Generate.
    if (fs::exists(file))
        return;
    std::string compileFlags, linkFlags;
    // "-shared" and every "-Wl," flag go to the link options, and all other flags go to the
    // compile options. Each flag is bracket-quoted so that spaces or semicolons in it stay within
    // one CMake argument.
    for (const std::string& flag : Settings.Flags)
        ((flag == "-shared" || flag.rfind("-Wl,", 0) == 0) ? linkFlags : compileFlags) +=
            " " + CMakeBracketArgument(flag);
    std::string includes;
    for (const fs::path& folder : Settings.IncludeDirs)
        includes += " " + CMakeBracketArgument(folder.string());
    // Include folders, the unit name and the run-time library are bracket-quoted as well, so paths
    // with spaces or brackets reach CMake unchanged.
    std::string text =
        "# Builds the rule package of this folder by hand, with the settings of the program it belongs to:\n"
        "#   cmake -S . -B build -DVALDRIX_PACKAGE_NAME=<package name> && cmake --build build\n"
        "# The unit is generated again at every compile; this file is written only when it is missing.\n"
        "cmake_minimum_required(VERSION 3.25)\n"
        "project(ValdrixRulePackage LANGUAGES CXX)\n"
        "set(VALDRIX_PACKAGE_NAME \"package\" CACHE STRING \"File name of the package without .so\")\n"
        "add_library(rule_package MODULE " +
        CMakeBracketArgument(UnitFileName()) +
        ")\n"
        "set_target_properties(rule_package PROPERTIES PREFIX \"\" OUTPUT_NAME \"${VALDRIX_PACKAGE_NAME}\"\n"
        "    LIBRARY_OUTPUT_DIRECTORY \"${CMAKE_CURRENT_SOURCE_DIR}\")\n"
        "target_include_directories(rule_package PRIVATE" +
        includes + ")\ntarget_compile_options(rule_package PRIVATE" + compileFlags +
        ")\ntarget_link_options(rule_package PRIVATE" + linkFlags +
        ")\ntarget_link_libraries(rule_package PRIVATE " +
        CMakeBracketArgument(Settings.RuntimeLibrary.string()) + ")\n";
    WriteTextFile(file, text);
    Log("Created package " + QuotedFileName(file));
}

bool TRulePackageBuilder::Compile() {
    // When the rules cannot be translated, the compiled package left from an earlier compile is
    // handed to DiscardPackage before the failure is reported.
    if (!Generate()) {
        TComponentInstaller::DiscardPackage(GetCompiledPackageFile());
        Log("##### Compilation failed!");
        return false;
    }
    // A fresh installer is given copies of this builder's callbacks and settings for each compile.
    TComponentInstaller installer;
    installer.OnLog = OnLog;
    installer.OnIdle = OnIdle;
    installer.Compiler = Compiler;
    installer.TimeoutSeconds = TimeoutSeconds;
    installer.Settings = Settings;
    return installer.CompilePackage(GetUnitFile(), GetCompiledPackageFile(), GetPackageName());
}

void TRulePackageBuilder::CopyCompiled() {
    // The package in use is released before anything is checked or copied.
    ReleaseInstalledPackage();
    fs::create_directories(GetCompileFolder());
    const fs::path source = GetCompiledPackageFile();
    const fs::path target = GetInstalledPackageFile();
    if (!fs::is_regular_file(source))
        throw EPackageBuildError(QuotedFileName(source) +
                                 " Doesnt exist - please compile with the C++ compiler and Retry.");
    // The copy is the program's own file and would pass the owner and mode checks: the compiled package and
    // the folders above it must pass the loader's before anything is copied or opened.
    fs::path trusted;
    try {
        // The path the loader's checks return is the one copied from, not source itself.
        trusted = TrustedPackageLocation(source);
    } catch (const EPackageError& Error) {
        throw EPackageBuildError(std::string(Error.what()) + " Nothing was installed.");
    }
    // Recorded before the install, because afterwards the target always exists and the log could
    // no longer tell a replacement from a first install.
    const bool replaced = fs::exists(target);
    // The check runs on the fresh temporary copy but names source in its error. A refusal leaves
    // the installed package as it was.
    InstallByRename(trusted, target, [&](const fs::path& Copy) { CheckCompiledPackage(Copy, source); });
    if (replaced)
        Log("Deleted " + QuotedFileName(target));
    Log("Copied " + QuotedFileName(source));
    Log("to " + QuotedFileName(target));
    AfterInstall();
}

// Removing a missing file returns false with no error, so a package that was never installed is
// neither logged nor treated as a failure.
void TRulePackageBuilder::DeleteCompiled() {
    ReleaseInstalledPackage();
    const fs::path target = GetInstalledPackageFile();
    std::error_code ec;
    if (fs::remove(target, ec))
        Log("Deleted " + QuotedFileName(target));
    else if (ec)
        throw EPackageBuildError("The package " + QuotedFileName(target) +
                                 " could not be deleted: " + ec.message());
}
