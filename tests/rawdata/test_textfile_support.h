// Helpers of the raw-data tests: a private temporary folder and whole-file reads and writes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

//! A private temporary folder, removed with everything in it when the object goes.
class TTestFolder {
public:
    TTestFolder() {
        std::string Pattern = (std::filesystem::temp_directory_path() / "valdrix-raw-XXXXXX").string();
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    ~TTestFolder() {
        std::error_code Error;
        std::filesystem::remove_all(FPath, Error);
    }
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;

    //! The full name of Name in the folder.
    std::string File(const std::string& Name) const { return (FPath / Name).string(); }
    //! Writes Bytes as the file Name and returns its full name.
    std::string Write(const std::string& Name, const std::string& Bytes) const {
        std::ofstream Out(File(Name), std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        return File(Name);
    }
    //! The bytes of the file Name.
    std::string Read(const std::string& Name) const {
        std::ifstream In(File(Name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path FPath;
};
