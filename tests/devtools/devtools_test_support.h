// Temporary folders and small file helpers for the tests of the developer facilities.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

//! A private folder under the system temporary folder, removed with everything in it.
class TTempFolder {
public:
    TTempFolder() {
        std::random_device random;
        FPath = std::filesystem::temp_directory_path() / ("valdrix-devtools-" + std::to_string(random()));
        std::filesystem::create_directories(FPath);
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all);
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    //! The folder.
    const std::filesystem::path& Path() const { return FPath; }
    //! A path in the folder.
    std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

private:
    std::filesystem::path FPath;
};

//! Writes Text to File, replacing it.
inline void WriteFile(const std::filesystem::path& File, const std::string& Text) {
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out << Text;
}

//! The whole content of File.
inline std::string ReadFile(const std::filesystem::path& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

//! The lines of File.
inline std::vector<std::string> ReadLines(const std::filesystem::path& File) {
    std::vector<std::string> lines;
    std::ifstream in(File);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

//! Whether Lines holds Line.
inline bool Contains(const std::vector<std::string>& Lines, const std::string& Line) {
    for (const std::string& l : Lines)
        if (l == Line)
            return true;
    return false;
}

//! Whether a line of Lines contains Text.
inline bool ContainsText(const std::vector<std::string>& Lines, const std::string& Text) {
    for (const std::string& l : Lines)
        if (l.find(Text) != std::string::npos)
            return true;
    return false;
}
