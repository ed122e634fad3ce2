// The main of the test executables of the Qt parts: one application object for all tests, offscreen unless
// QT_QPA_PLATFORM names another platform. The submission tests run under a QGuiApplication, as a batch
// without widgets does.
#include <QApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "TestProcessExit.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VALDRIX_TEST_GUI_APPLICATION
    QGuiApplication app(argc, argv);
#else
    QApplication app(argc, argv);
#endif
    return valdrix_test::FinishTestProcess(RUN_ALL_TESTS());
}
