// Runs the headless validator as a program in a private user-data folder and keeps its output, for tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

//! One private folder for runs of the headless validator; removed with the object.
class TValidateToolRun {
public:
    TValidateToolRun() {
        std::string Pattern = (std::filesystem::temp_directory_path() / "valdrix-tool-XXXXXX").string();
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("no temporary folder for the validator");
        Folder = Pattern;
    }
    ~TValidateToolRun() {
        std::error_code Error;
        std::filesystem::remove_all(Folder, Error);
    }
    TValidateToolRun(const TValidateToolRun&) = delete;
    TValidateToolRun& operator=(const TValidateToolRun&) = delete;

    //! Runs the validator with Arguments; keeps Out and Err and returns the exit status (-1 when it did not
    //! exit normally).
    int RunTool(const std::vector<std::string>& Arguments) {
        std::string Command = "XDG_DATA_HOME=" + Quoted((Folder / "data").string()) + " " + Quoted(Tool);
        for (const std::string& Argument : Arguments)
            Command += " " + Quoted(Argument);
        Command += " >" + Quoted((Folder / "out").string()) + " 2>" + Quoted((Folder / "err").string());
        const int Status = std::system(Command.c_str());
        Out = ReadFile(Folder / "out");
        Err = ReadFile(Folder / "err");
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }

    //! The whole content of a file ('' when it cannot be read).
    static std::string ReadFile(const std::filesystem::path& Name) {
        std::ifstream In(Name, std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }

    //! The program that RunTool runs.
    std::string Tool = VALDRIX_VALIDATE_TOOL;
    //! The private folder.
    std::filesystem::path Folder;
    //! Standard output of the last run.
    std::string Out;
    //! Standard error of the last run.
    std::string Err;

private:
    // Text as one shell word.
    static std::string Quoted(const std::string& Text) {
        std::string Result = "'";
        for (char C : Text)
            Result += C == '\'' ? std::string("'\\''") : std::string(1, C);
        return Result + "'";
    }
};
