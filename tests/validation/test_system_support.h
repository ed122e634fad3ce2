// Test support of the validation system tests: private program and user-data folders for one test.
#pragma once

#include "TestTempFolder.h"
#include "foundation/unitFilesAndFolders.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

//! Makes a temporary folder with "program" (the program's folder) and "data" ($XDG_DATA_HOME) for one test,
//! and puts the environment back and removes the folder at the end.
class TSystemTestFolders {
public:
    TSystemTestFolders() {
        std::string Pattern = (valdrix_test::TempFolderBase() / "valdrix-system-XXXXXX").string();
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        Root = Pattern;
        Program = Root / "program";
        Data = Root / "data";
        std::filesystem::create_directories(Program);
        if (const char* Old = std::getenv("XDG_DATA_HOME"))
            FOldDataHome = Old;
        ::setenv("XDG_DATA_HOME", Data.c_str(), 1);
        FilesAndFolderUtils::SetProgramFolder(Program.string());
    }
    ~TSystemTestFolders() {
        FilesAndFolderUtils::SetProgramFolder("");
        if (FOldDataHome)
            ::setenv("XDG_DATA_HOME", FOldDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code Error;
        std::filesystem::remove_all(Root, Error);
    }
    TSystemTestFolders(const TSystemTestFolders&) = delete;
    TSystemTestFolders& operator=(const TSystemTestFolders&) = delete;

    //! The user's data folder of the program.
    std::filesystem::path UserFolder() const { return Data / "Valdrix2"; }
    //! Copies a fixture folder of tests/validation/fixtures/system to Target.
    static void CopyFixture(const std::string& Name, const std::filesystem::path& Target) {
        std::filesystem::create_directories(Target);
        std::filesystem::copy(Fixture(Name), Target, std::filesystem::copy_options::recursive);
    }
    //! The fixture folder Name, with a trailing delimiter.
    static std::string Fixture(const std::string& Name) {
        return std::string(VALDRIX_TEST_DIR) + "/fixtures/system/" + Name + "/";
    }

    std::filesystem::path Root;    //!< the temporary folder
    std::filesystem::path Program; //!< the program's folder
    std::filesystem::path Data;    //!< $XDG_DATA_HOME

private:
    std::optional<std::string> FOldDataHome;
};
