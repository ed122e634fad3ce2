// Test support of the program's windows: private folders, a validation system on the fixture repository, the
// scripted prompter and the recording desktop.
#pragma once

#include "ui/ScriptedUserPrompter.h"
#include "validation/test_system_support.h"

#include "app/formMain.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace valtest {

namespace fs = std::filesystem;

//! The fixture folder of the window tests.
inline fs::path AppFixtures() {
    return fs::path(VALDRIX_TEST_DIR) / "fixtures";
}

//! One test's world: private program and data folders, a private copy of the fixture repository (collections
//! "TEST" and "TESTB") and of the data files, a validation system over it with the validation run installed,
//! the scripted prompter and the recording desktop.
class TAppTest : public ::testing::Test {
protected:
    TAppTest() {
        Metadata = Folders.Root / "MetaData";
        fs::create_directories(Metadata);
        fs::copy(AppFixtures() / "repository", Metadata, fs::copy_options::recursive);
        Data = Folders.Root / "files";
        fs::create_directories(Data);
        fs::copy(AppFixtures() / "data", Data, fs::copy_options::recursive);
    }
    ~TAppTest() override {
        ValidationRunFactory = nullptr;
        System.reset();
    }

    //! Makes the validation system with the command line Parameters, not yet initialised.
    TPlyxValidationSystem& MakeSystem(const std::vector<std::string>& Parameters = {}) {
        System = std::make_unique<TPlyxValidationSystem>(Parameters);
        InstallProcessFile(System.get());
        return *System;
    }
    //! Makes the validation system and points its stored metadata folder at the fixture repository.
    TPlyxValidationSystem& MakeSystemOnFixture(const std::vector<std::string>& Parameters = {}) {
        TPlyxValidationSystem& Made = MakeSystem(Parameters);
        Made.WriteUserOption(TPlyxValidationSystem::cstrMETADATA_PATH_OPTION, Metadata.string() + "/");
        return Made;
    }
    //! Copies the program's help pages into the private program folder.
    void InstallHelp() {
        fs::copy(fs::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Help", Folders.Program / "Help",
                 fs::copy_options::recursive);
    }
    //! A data file of the fixture copy.
    std::string DataFile(const std::string& Name) const { return (Data / Name).string(); }

    TSystemTestFolders Folders;                    //!< private program and data folders
    TScriptedUserPrompter Prompts;                 //!< the program's prompter during the test
    TRecordingDesktop Desk;                        //!< the program's desktop during the test
    fs::path Metadata;                             //!< the copy of the fixture repository
    fs::path Data;                                 //!< the copy of the fixture data files
    std::unique_ptr<TPlyxValidationSystem> System; //!< the validation system of the test
};

//! Processes events until Condition holds or Timeout milliseconds passed; the condition's last value.
template <class F> bool WaitFor(F Condition, int Timeout = 5000) {
    return QTest::qWaitFor(Condition, Timeout);
}

//! Runs the after-processing sequence that a validation run armed on Main's timer now, so that it never runs
//! at whatever later step happens to let events through: processes events until the timer has fired and the
//! sequence has returned. Its messages dialog goes to the test's prompter. True once nothing is pending.
inline bool RunAfterProcessing(TfrmMain& Main) {
    const auto* Timer = Main.findChild<QTimer*>(QStringLiteral("tmrAfterProcessingCommand"));
    return Timer && WaitFor([Timer] { return !Timer->isActive(); }, 60000);
}

} // namespace valtest
