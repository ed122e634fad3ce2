// The main of the report tests: like the batch, it runs without a display and without widgets, with a
// QGuiApplication on the offscreen platform.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "TestProcessExit.h"

#include <cstdlib>

int main(int argc, char** argv) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication App(argc, argv);
    return valdrix_test::FinishTestProcess(RUN_ALL_TESTS());
}
