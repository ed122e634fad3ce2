// Test support of the developer windows: a private repository of three collections (TEST, TESTB, PKG), a
// validation system over it in development mode, the scripted prompter and the recording desktop.
#pragma once

#include "ui/ScriptedUserPrompter.h"
#include "validation/test_system_support.h"

#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace valtest {

namespace fs = std::filesystem;

//! Writes Text to File, replacing it.
inline void WriteTextFile(const fs::path& File, const std::string& Text) {
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out << Text;
}

//! The whole content of File.
inline std::string ReadTextFile(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

//! One test's world: private program and data folders, the repository "MetaData" holding the window tests'
//! collections TEST and TESTB and the package builder's PKG, and a validation system over it.
class TDevtoolsTest : public ::testing::Test {
protected:
    TDevtoolsTest() {
        Metadata = Folders.Root / "MetaData";
        fs::create_directories(Metadata);
        const fs::path Tests = fs::path(VALDRIX_SOURCE_DIR) / "tests";
        fs::copy(Tests / "app/fixtures/repository", Metadata, fs::copy_options::recursive);
        fs::copy(Tests / "devtools/fixtures/PKG", Metadata / "PKG", fs::copy_options::recursive);
    }
    ~TDevtoolsTest() override {
        ValidationRunFactory = nullptr;
        System.reset();
    }

    //! Makes and initialises the validation system over the repository ("/DEVELOPMENT" given).
    TPlyxValidationSystem& MakeSystem() {
        System = std::make_unique<TPlyxValidationSystem>(std::vector<std::string>{"/DEVELOPMENT"});
        InstallProcessFile(System.get());
        System->InitializeWithMetadataPath(Metadata.string() + "/");
        return *System;
    }

    TSystemTestFolders Folders;                    //!< private program and data folders
    TScriptedUserPrompter Prompts;                 //!< the program's prompter during the test
    TRecordingDesktop Desk;                        //!< the program's desktop during the test
    fs::path Metadata;                             //!< the repository
    std::unique_ptr<TPlyxValidationSystem> System; //!< the validation system of the test
};

//! The button of Window named Name; fails the test when there is none.
template <class W> QPushButton& ButtonOf(W& Window, const char* Name) {
    auto* Found = Window.template findChild<QPushButton*>(QString::fromLatin1(Name));
    if (!Found)
        throw std::runtime_error(std::string("no button ") + Name);
    return *Found;
}

} // namespace valtest
