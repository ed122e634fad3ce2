// Helpers of the metadata tests: a private temporary folder and small file writers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

//! A folder made for one test (mode 0700) and removed with everything in it afterwards.
class TTestFolder {
public:
    TTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "valdrix-meta-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TTestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& Rel) const { return FPath / Rel; }

private:
    std::filesystem::path FPath;
};

//! Writes Text to FileName, making its folders.
inline void WriteTextFile(const std::filesystem::path& FileName, const std::string& Text) {
    std::filesystem::create_directories(FileName.parent_path());
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    out << Text;
    if (!out)
        throw std::runtime_error("cannot write " + FileName.string());
}

//! The whole content of a file.
inline std::string ReadTextFile(const std::filesystem::path& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
