// Tests of the processing progress window: remaining-time texts, the estimate and its refresh rule, the "@"
// commands, the pie per action and the end of a run.
#include "AppTestSupport.h"

#include "app/formDetailProcessingProgress.h"
#include "rules/unitValidateAction.h"

#include <QLabel>
#include <QMainWindow>
#include <QPieSeries>
#include <QPieSlice>
#include <QProgressBar>
#include <QPushButton>

using namespace valtest;

TEST(ProgressWindow, RemainingTimeTextsDoNotWrapHoursAtADay) {
    const std::vector<std::pair<double, QString>> Cases = {
        {0, ""},
        {0.9, ""},
        {1, "1 second(s) remaining"},
        {59.7, "59 second(s) remaining"},
        {60, "1 minute(s) remaining"},
        {3599, "59 minute(s) remaining"},
        {3600 + 120 + 5, "1 hour(s), 2 minute(s) remaining"},
        {25 * 3600.0, "25 hour(s), 0 minute(s) remaining"}};
    for (const auto& [Seconds, Text] : Cases)
        EXPECT_EQ(RemainingTimeText(Seconds), Text) << Seconds;
}

TEST(ProgressWindow, TheEstimateRestartsWithEachPhaseAndRefreshesWhenItFallsOrRisesFiveMinutes) {
    double Now = 0;
    TProgressEstimate Estimate([&] { return Now; });
    Estimate.Start();
    struct TStep {
        double At;
        float Percent;
        std::optional<QString> Label;
    };
    const std::vector<TStep> Steps = {
        {10, 10, QString("1 minute(s) remaining")},   // first estimate: 90 s
        {20, 20, QString("1 minute(s) remaining")},   // 80 s: fell
        {100, 25, std::nullopt},                      // 300 s: rose by less than five minutes
        {410, 40, QString("10 minute(s) remaining")}, // 615 s: rose by more than five minutes
        {420, 5, QString("")},                        // a new phase begins: timed from here
        {440, 10, QString("3 minute(s) remaining")},  // 20 s for 10 % of the new phase: 180 s
    };
    for (const TStep& Step : Steps) {
        Now = Step.At;
        EXPECT_EQ(Estimate.Update(Step.Percent), Step.Label) << Step.At;
    }
    EXPECT_EQ(Estimate.Update(0), std::nullopt);
}

TEST(ProgressWindow, CommandsFillTheLabelsAndThePieGainsASliceForEachActionCounted) {
    QMainWindow Main;
    Main.setWindowTitle("Program");
    TfrmDetailProcessingProgress Window(&Main, [] { return 0.0; });
    auto* File = Window.findChild<QLabel*>("lblValidationFile");
    auto* Caption = Window.findChild<QLabel*>("lblCaption");
    EXPECT_EQ(File->text(), "(Validation File)");
    EXPECT_EQ(Caption->text(), "Not Started");
    EXPECT_EQ(Window.Title(), "Validation in progress - please wait...");
    Window.ProgressHandler(pkStart, "Validating", 0);
    EXPECT_EQ(Caption->text(), "Validating");
    Window.ProgressHandler(pkProgress, "@DataCollection=TEST", 0);
    EXPECT_EQ(File->text(), "TEST");
    Window.ProgressHandler(pkProgress, "@validationfile=/data/a.txt", 0);
    EXPECT_EQ(File->text(), "/data/a.txt (TEST)");
    Window.ProgressHandler(pkProgress, "@NewTitle=Checking rules", 0);
    EXPECT_EQ(Caption->text(), "Checking rules");
    Window.ProgressHandler(pkProgress, "@Unknown=1", 0);

    for (int Count = 0; Count < 3; ++Count)
        Window.ProgressHandler(pkProgress, "@IncAction=" + std::to_string(vaGood), 0);
    ASSERT_EQ(Window.Series()->count(), 1);
    EXPECT_EQ(Window.Series()->slices()[0]->value(), 0); // counts catch up at the next progress message
    Window.ProgressHandler(pkProgress, "Reading records", 30);
    EXPECT_EQ(Window.Series()->slices()[0]->value(), 3);
    EXPECT_EQ(Window.Series()->slices()[0]->label(),
              QString("%1: 3").arg(cstrACTIONS_SHORT_REPORTING_TEXT[vaGood]));
    EXPECT_EQ(Window.Series()->slices()[0]->color(), QColor(0, 187, 0));
    EXPECT_EQ(Window.findChild<QLabel*>("lblScanningProgressMsg")->text(), "Reading records");
    EXPECT_EQ(Window.findChild<QProgressBar*>("cxProgressBarScanningFile")->value(), 30);

    Window.ProgressHandler(pkProgress, "@IncAction=" + std::to_string(vaCritical), 0);
    Window.ProgressHandler(pkProgress, "@IncAction=" + std::to_string(vaCritical), 0);
    Window.ProgressHandler(pkProgress, "@DecAction=" + std::to_string(vaCritical), 0);
    Window.ProgressHandler(pkProgress, "Reading records", 60);
    ASSERT_EQ(Window.Series()->count(), 2);
    EXPECT_EQ(Window.Series()->slices()[1]->value(), 1);
    EXPECT_EQ(Window.Series()->slices()[1]->color(), QColor(255, 0, 0));
    Window.ProgressHandler(pkStatus, "Status line", 0);
    EXPECT_EQ(Window.findChild<QLabel*>("lblStatus1")->text(), "Status line");
    Window.resize(700, 500);
    Window.show();
    SavePicture(Window, "formDetailProcessingProgress");

    // Minimised, the program's title shows the progress; the end puts the title back.
    Main.showMinimized();
    if (Main.isMinimized()) {
        Window.ProgressHandler(pkProgress, "Reading records", 75);
        EXPECT_TRUE(Main.windowTitle().startsWith("Validating /data/a.txt (TEST),     75.0% complete"))
            << Main.windowTitle().toStdString();
    }
    Window.ProgressHandler(pkEnd, "", 100);
    EXPECT_EQ(Window.findChild<QLabel*>("lblScanningProgressMsg")->text(), "Complete");
    EXPECT_EQ(Window.findChild<QProgressBar*>("cxProgressBarScanningFile")->value(), 100);
    EXPECT_EQ(Main.windowTitle(), "Program");
    // A new start empties the pie.
    Window.ProgressHandler(pkStart, "Again", 0);
    EXPECT_EQ(Window.Series()->count(), 0);
}

TEST_F(TAppTest, CancelInTheProgressWindowAsksFirst) {
    TfrmDetailProcessingProgress Window(nullptr);
    ProgressStatus.Cancelled = false;
    Prompts.Expect(TPrompt::Confirm, "Stop processing file?", {false});
    Prompts.Expect(TPrompt::Confirm, "Stop processing file?", {true});
    Window.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_FALSE(ProgressStatus.Cancelled);
    Window.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(ProgressStatus.Cancelled);
    ProgressStatus.Cancelled = false;
}
