// Helpers of the log tests: a private scratch folder and reading a log file back as lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

//! A fresh folder under the system temporary folder, removed with its files at the end of the test.
class TLogTestFolder {
public:
    TLogTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "valdrix-logtest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TLogTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TLogTestFolder(const TLogTestFolder&) = delete;
    TLogTestFolder& operator=(const TLogTestFolder&) = delete;

    //! The folder.
    const std::filesystem::path& Path() const { return path_; }
    //! A file name inside the folder.
    std::string File(const std::string& Name) const { return (path_ / Name).string(); }

private:
    std::filesystem::path path_;
};

//! The whole file as bytes; empty when it does not exist.
inline std::string ReadLogFile(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

//! The file's lines, each without its line break.
inline std::vector<std::string> ReadLogLines(const std::string& FileName) {
    std::vector<std::string> lines;
    std::string text = ReadLogFile(FileName);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
