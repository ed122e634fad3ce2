// The compiler driver of the developer facilities: builds a rule package with the system C++ compiler.
#pragma once

#include "common/Exceptions.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

//! Receives one log line of the driver; NewLine is always true.
using TInstallerLogEvent = std::function<void(const std::string& Text, bool NewLine)>;

//! The compiler flags, include folders and shared run time a rule package is built with.
struct TPackageBuildSettings {
    std::vector<std::string> Flags;                 //!< compile and link flags, in order
    std::vector<std::filesystem::path> IncludeDirs; //!< include roots ("-I")
    std::filesystem::path RuntimeLibrary;           //!< the shared run time the package links
};

//! The settings of this build: its flags, its source root and its shared run time.
TPackageBuildSettings DefaultPackageBuildSettings();

//! Builds one rule package from one C++ unit: runs the compiler with an argument list, no shell, waits for
//! it, reads its output and exit status. One object serves one compile.
class TComponentInstaller {
public:
    //! A driver with the build's settings, the compiler "c++" from PATH and a timeout of ten minutes.
    TComponentInstaller();

    //! Compiles SourceFile into PackageFile (an earlier PackageFile is deleted first); PackageName is passed
    //! to the compiler as VALDRIX_PACKAGE_NAME. True when the compiler exits with status 0 and PackageFile
    //! exists; the compiler's output goes to the log line by line as it arrives.
    bool CompilePackage(const std::filesystem::path& SourceFile, const std::filesystem::path& PackageFile,
                        const std::string& PackageName);
    //! Deletes PackageFile after a compile that failed before the compiler ran, so that no earlier package is
    //! left to install; left alone while another compile holds its folder. EInOutError when it stays.
    static void DiscardPackage(const std::filesystem::path& PackageFile);
    //! The argument list CompilePackage starts the compiler with (the compiler first).
    std::vector<std::string> CompilerArguments(const std::filesystem::path& Compiler,
                                               const std::filesystem::path& SourceFile,
                                               const std::filesystem::path& PackageFile,
                                               const std::string& PackageName) const;
    //! The compiler to run: the setting Compiler when it names a file, else the name looked up on PATH; empty
    //! when none is found.
    std::filesystem::path FindCompiler() const;
    //! Passes Text to OnLog when it is set.
    void WriteLog(const std::string& Text, bool NewLine) const;

    //! Receives the driver's log lines; each line of the compiler's output as soon as it is complete.
    TInstallerLogEvent OnLog;
    //! Called at least every 100 ms while the driver waits for the compiler (a window keeps itself alive).
    std::function<void()> OnIdle;
    //! The compiler: a path, or a name looked up on PATH ("c++" when empty).
    std::string Compiler;
    //! Seconds the compiler may run before it is stopped and the compile fails.
    int TimeoutSeconds = 600;
    //! Flags, include folders and run time of the package.
    TPackageBuildSettings Settings;

private:
    // Deletes the package an earlier compile left; EInOutError when it stays.
    static void RemoveEarlierPackage(const std::filesystem::path& PackageFile);
};
