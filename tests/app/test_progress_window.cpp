// Tests of the processing progress window: remaining-time texts, the estimate and its refresh rule, the "@"
// commands, the pie per action, the placing of its marks and the end of a run.
#include "AppTestSupport.h"

#include "app/formDetailProcessingProgress.h"
#include "app/unitPieMarkLayout.h"
#include "rules/unitValidateAction.h"

#include <QLabel>
#include <QMainWindow>
#include <QPieSeries>
#include <QPieSlice>
#include <QProgressBar>
#include <QPushButton>

using namespace valtest;

namespace {

// True when Rect and the circle inscribed in Square share a point.
bool MeetsCircle(const QRectF& Rect, const QRectF& Square) {
    // Clamping the centre to Rect gives Rect's nearest point to the centre. For example, with
    // Square at 0,0 sized 100, the centre is (50,50) and the radius 50; a rect spanning 90–100 has
    // nearest point (90,90), which lies about 56.6 away, so there is no contact. Touching at
    // exactly the radius does not count.
    const QPointF Centre = Square.center();
    const double Radius = Square.width() / 2;
    const double X = std::clamp(Centre.x(), Rect.left(), Rect.right());
    const double Y = std::clamp(Centre.y(), Rect.top(), Rect.bottom());
    return std::hypot(X - Centre.x(), Y - Centre.y()) < Radius;
}

// Every mark stands inside Area, clear of the pie and of every other mark, and its leader line reaches it.
void ExpectMarksClear(const TPieMarkLayout& Layout, const QRectF& Area, const std::string& Case) {
    // Every failure inside the helper is labelled with the case's name.
    SCOPED_TRACE(Case);
    EXPECT_TRUE(Area.contains(Layout.Pie)) << "pie outside the area";
    for (std::size_t Index = 0; Index < Layout.Places.size(); ++Index) {
        const TPieMarkPlace& Place = Layout.Places[Index];
        EXPECT_TRUE(Area.contains(Place.Rect)) << "mark " << Index << " outside the area";
        EXPECT_FALSE(MeetsCircle(Place.Rect, Layout.Pie)) << "mark " << Index << " on the pie";
        // A failing ASSERT returns only from this helper, and the caller goes on.
        ASSERT_GE(Place.Leader.size(), 2u);
        const QPointF Centre = Layout.Pie.center();
        const double Radius = Layout.Pie.width() / 2;
        // The leader's first point must lie on the pie's edge, within 0.01.
        EXPECT_NEAR(std::hypot(Place.Leader.front().x() - Centre.x(), Place.Leader.front().y() - Centre.y()),
                    Radius, 0.01)
            << "leader of mark " << Index << " does not start at the pie's edge";
        // Checks start at the second point, because the first segment begins on the circle itself.
        for (std::size_t Point = 1; Point + 1 < Place.Leader.size(); ++Point)
            EXPECT_FALSE(SegmentMeetsCircle(Place.Leader[Point], Place.Leader[Point + 1], Centre, Radius))
                << "leader of mark " << Index << " crosses the pie";
        const QPointF End = Place.Leader.back();
        // The leader must end exactly at the mark's left or right edge, at its vertical centre;
        // the comparison is exact, not approximate.
        EXPECT_TRUE((End.x() == Place.Rect.left() || End.x() == Place.Rect.right()) &&
                    End.y() == Place.Rect.center().y())
            << "leader of mark " << Index << " does not reach it";
        // Each pair of marks is checked once, against later marks only.
        for (std::size_t Other = Index + 1; Other < Layout.Places.size(); ++Other)
            EXPECT_FALSE(Place.Rect.intersects(Layout.Places[Other].Rect))
                << "marks " << Index << " and " << Other << " overlap";
    }
}

} // namespace

TEST(ProgressWindow, PieMarksStandApartOutsideThePieForAnyDistribution) {
    // The cases cover extremes: one slice dominating, tiny slices on either side of a large one, a
    // single slice, many slices, and every count still zero.
    const std::vector<std::pair<std::string, std::vector<double>>> Distributions = {
        {"one large, several tiny", {100000, 1, 3, 2, 1, 4, 1}},
        {"tiny ones before a large one", {1, 1, 2, 1, 1, 1, 90000}},
        {"all equal", {5, 5, 5, 5, 5, 5, 5, 5}},
        {"one slice", {42}},
        {"many slices", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"nothing counted yet", {0, 0, 0}}};
    const std::vector<QRectF> Areas = {QRectF(0, 0, 700, 360), QRectF(20, 10, 420, 240),
                                       QRectF(0, 0, 900, 600)};
    for (const auto& [Name, Values] : Distributions) {
        const std::vector<double> Angles = PieMidAngles(Values);
        std::vector<TPieMark> Marks;
        for (std::size_t Index = 0; Index < Values.size(); ++Index)
            Marks.push_back({Angles[Index], QSizeF(64 + 9 * static_cast<double>(Index % 5), 21)});
        for (const QRectF& Area : Areas) {
            const TPieMarkLayout Layout = LayOutPieMarks(Area, Marks);
            ASSERT_EQ(Layout.Places.size(), Marks.size());
            // The pie must keep at least a third of the area's height; a 360-high area needs a pie
            // at least 120 wide.
            EXPECT_GE(Layout.Pie.width(), Area.height() / 3) << Name << ": the pie shrank for nothing";
            ExpectMarksClear(Layout, Area, Name + " in " + std::to_string(static_cast<int>(Area.width())));
        }
    }
}

TEST(ProgressWindow, PieMidAnglesGoClockwiseFromTwelveOClock) {
    // With values 1, 1 and 2 the total is 4, so the slices span 0–90, 90–180 and 180–360 degrees,
    // and their mid angles are 45, 135 and 270.
    const std::vector<double> Angles = PieMidAngles({1, 1, 2});
    ASSERT_EQ(Angles.size(), 3u);
    EXPECT_DOUBLE_EQ(Angles[0], 45);
    EXPECT_DOUBLE_EQ(Angles[1], 135);
    EXPECT_DOUBLE_EQ(Angles[2], 270);
}

TEST(ProgressWindow, TheWindowsPieMarksStandApartDuringARun) {
    // Each run lists pairs of action number and count. The all-equal run uses the numbers 0 to 7
    // directly.
    const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> Runs = {
        {"one-large-several-tiny",
         {{vaGood, 20000},
          {vaCritical, 2},
          {vaReject, 1},
          {vaIdentify, 3},
          {vaNoAction, 1},
          {vaNonCritical, 1}}},
        {"all-equal", {{0, 50}, {1, 50}, {2, 50}, {3, 50}, {4, 50}, {5, 50}, {6, 50}, {7, 50}}},
        {"one-slice", {{vaGood, 10}}}};
    for (const auto& [Name, Counts] : Runs) {
        // The second argument is a function that always returns 0.0.
        TfrmDetailProcessingProgress Window(nullptr, [] { return 0.0; });
        Window.resize(760, 560);
        Window.show();
        Window.ProgressHandler(pkStart, "Validating", 0);
        for (const auto& [Action, Count] : Counts)
            for (int Record = 0; Record < Count; ++Record)
                Window.ProgressHandler(pkProgress, "@IncAction=" + std::to_string(Action), 0);
        Window.ProgressHandler(pkProgress, "Reading records", 50);
        QCoreApplication::processEvents();
        ASSERT_EQ(Window.MarkLayout().Places.size(), Counts.size()) << Name;
        ExpectMarksClear(Window.MarkLayout(), Window.ChartArea(), Name);
        valtest::SavePicture(Window, QString::fromStdString("formDetailProcessingProgress-pie-" + Name));
        // A smaller window places the marks again.
        Window.resize(520, 420);
        QCoreApplication::processEvents();
        ExpectMarksClear(Window.MarkLayout(), Window.ChartArea(), Name + " resized");
    }
}

TEST(ProgressWindow, RemainingTimeTextsDoNotWrapHoursAtADay) {
    // Below one second the text is empty, and seconds and minutes are truncated, as in 59.7 giving
    // 59. Hours carry on past a day: 25 hours stays 25 hours.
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
    // Now is captured by reference, so each step moves the estimate's clock.
    TProgressEstimate Estimate([&] { return Now; });
    Estimate.Start();
    struct TStep {
        double At;
        float Percent;
        std::optional<QString> Label;
    };
    // The figures in the comments below follow from remaining = elapsed × (100 − percent) /
    // percent: 410 s at 40 % gives 615 s, shown as 10 minutes. At 420 s the percent falls, the
    // phase restarts with no time elapsed, and the estimate is 0 s, which shows as the empty text.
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
    // An update at zero percent gives no label.
    EXPECT_EQ(Estimate.Update(0), std::nullopt);
}

TEST(ProgressWindow, CommandsFillTheLabelsAndThePieGainsASliceForEachActionCounted) {
    // A parent window is given so the tests can see the progress shown in its title and the title
    // restored at the end.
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
    // "@Key=value" commands fill the labels. The file label then shows the file followed by the
    // collection in parentheses, even though the key was sent in lower case.
    Window.ProgressHandler(pkProgress, "@DataCollection=TEST", 0);
    EXPECT_EQ(File->text(), "TEST");
    Window.ProgressHandler(pkProgress, "@validationfile=/data/a.txt", 0);
    EXPECT_EQ(File->text(), "/data/a.txt (TEST)");
    Window.ProgressHandler(pkProgress, "@NewTitle=Checking rules", 0);
    EXPECT_EQ(Caption->text(), "Checking rules");
    // An unknown command is sent, and the checks that follow must hold as before.
    Window.ProgressHandler(pkProgress, "@Unknown=1", 0);

    for (int Count = 0; Count < 3; ++Count)
        Window.ProgressHandler(pkProgress, "@IncAction=" + std::to_string(vaGood), 0);
    // Three increments of one action make a single slice, not three.
    ASSERT_EQ(Window.Series()->count(), 1);
    EXPECT_EQ(Window.Series()->slices()[0]->value(), 0); // counts catch up at the next progress message
    Window.ProgressHandler(pkProgress, "Reading records", 30);
    EXPECT_EQ(Window.Series()->slices()[0]->value(), 3);
    EXPECT_EQ(Window.Series()->slices()[0]->label(),
              QString("%1: 3").arg(cstrACTIONS_SHORT_REPORTING_TEXT[vaGood]));
    // Each action has its own slice colour: good is green here, and critical, below, is red.
    EXPECT_EQ(Window.Series()->slices()[0]->color(), QColor(0, 187, 0));
    EXPECT_EQ(Window.findChild<QLabel*>("lblScanningProgressMsg")->text(), "Reading records");
    EXPECT_EQ(Window.findChild<QProgressBar*>("cxProgressBarScanningFile")->value(), 30);

    Window.ProgressHandler(pkProgress, "@IncAction=" + std::to_string(vaCritical), 0);
    Window.ProgressHandler(pkProgress, "@IncAction=" + std::to_string(vaCritical), 0);
    // A DecAction undoes one IncAction, so two increments and one decrement leave the critical
    // slice at 1.
    Window.ProgressHandler(pkProgress, "@DecAction=" + std::to_string(vaCritical), 0);
    Window.ProgressHandler(pkProgress, "Reading records", 60);
    ASSERT_EQ(Window.Series()->count(), 2);
    EXPECT_EQ(Window.Series()->slices()[1]->value(), 1);
    EXPECT_EQ(Window.Series()->slices()[1]->color(), QColor(255, 0, 0));
    Window.ProgressHandler(pkStatus, "Status line", 0);
    EXPECT_EQ(Window.findChild<QLabel*>("lblStatus1")->text(), "Status line");
    Window.resize(700, 500);
    Window.show();
    valtest::SavePicture(Window, "formDetailProcessingProgress");

    // Minimised, the program's title shows the progress; the end puts the title back.
    Main.showMinimized();
    // Minimising may not take effect on every platform, so the title check runs only when it did.
    if (Main.isMinimized()) {
        Window.ProgressHandler(pkProgress, "Reading records", 75);
        EXPECT_TRUE(Main.windowTitle().startsWith("Validating /data/a.txt (TEST),     75.0% complete"))
            << Main.windowTitle().toStdString();
    }
    // The end of a run sets "Complete" and 100 percent, and gives the parent back its own title.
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
    // Two confirmations are queued: the first click is answered no and leaves the run going, and
    // the second is answered yes and cancels it.
    Prompts.Expect(TPrompt::Confirm, "Stop processing file?", {false});
    Prompts.Expect(TPrompt::Confirm, "Stop processing file?", {true});
    Window.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_FALSE(ProgressStatus.Cancelled);
    Window.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(ProgressStatus.Cancelled);
    // The shared cancel flag is cleared so that later tests start uncancelled.
    ProgressStatus.Cancelled = false;
}
