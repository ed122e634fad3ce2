// Test support of the batch tests: an internal-mode validation system over the sample repository with private
// home, documents and configuration folders, and Mondrel files made to measure.
#pragma once

#include "upload_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace BatchTest {

namespace fs = std::filesystem;

//! Sets an environment variable for the life of the object and puts the old value back.
class TEnvironmentValue {
public:
    TEnvironmentValue(const char* Name, const std::string& Value) : FName(Name) {
        if (const char* Old = std::getenv(Name))
            FOld = Old;
        ::setenv(Name, Value.c_str(), 1);
    }
    ~TEnvironmentValue() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }
    TEnvironmentValue(const TEnvironmentValue&) = delete;
    TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

//! An internal-mode ("/PX") system over the sample repository and the fixtures, HOME, XDG_CONFIG_HOME and the
//! documents folder in the test's temporary folder.
class TBatchFixture : public uploadtest::TUploadFixture {
public:
    TBatchFixture()
        : uploadtest::TUploadFixture({"/PX"}), FHome("HOME", (Folders.Root / "home").string()),
          FConfig("XDG_CONFIG_HOME", (Folders.Root / "config").string()) {
        fs::create_directories(Folders.Root / "home");
    }
    //! The folder the reports are written to.
    fs::path Documents() const { return Folders.Root / "home" / "Documents"; }
    //! A data file in the data folder.
    fs::path DataFile(const std::string& Name) const { return Folders.Root / "data" / Name; }

private:
    TEnvironmentValue FHome, FConfig;
};

//! One Mondrel episode line (60 characters) separated on Separation (DDMMYYYY).
inline std::string MondrelEpisode(int Id, const std::string& Separation, const std::string& Care = "01") {
    char Number[16];
    std::snprintf(Number, sizeof Number, "%08d", Id);
    return std::string("E") + Number + "01011980" + "1" + "1200" + Separation + Separation + "1" + Care +
           "2300" + "000015000" + "A01   ";
}

//! A Mondrel file: its header (57 characters) for Provider and the period, then the episodes, lines ended by
//! CR LF.
inline std::string MondrelText(const std::string& Provider, const std::string& From, const std::string& To,
                               const std::vector<std::string>& Episodes) {
    char Count[8];
    std::snprintf(Count, sizeof Count, "%04d", static_cast<int>(Episodes.size()) % 10000);
    std::string Text = (Provider + "        ").substr(0, 8) + "ABC" + "00000001" + "01082019" + Count + "N" +
                       "N" + From + To + "V1  " + "12  " + "\r\n";
    for (const std::string& Episode : Episodes)
        Text += Episode + "\r\n";
    return Text;
}

//! A July 2019 Mondrel file of Provider with N episodes.
inline std::string MondrelJuly(const std::string& Provider = "12345678", int N = 3) {
    std::vector<std::string> Episodes;
    for (int I = 1; I <= N; ++I)
        Episodes.push_back(MondrelEpisode(I, "03072019"));
    return MondrelText(Provider, "01072019", "31072019", Episodes);
}

} // namespace BatchTest
