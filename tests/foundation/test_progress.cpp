// Tests of the progress channel (handler reports, delayed starts, the busy-cursor stack) and the regulators.
#include "foundation/unitProgressStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Records one handler call. The defaulted == lets a whole expected sequence be compared in one
// EXPECT_EQ.
struct Report {
    TProgressKind Kind;
    std::string Msg;
    float Percent;
    bool ShowPercent;
    bool operator==(const Report&) const = default;
};

class ProgressStatusTest : public ::testing::Test {
protected:
    // The clock is a lambda returning Now, so tests move time by changing Now. The cursor hooks
    // read and write ScreenCursor, whose starting value 7 tells the saved screen cursor apart from
    // the hourglass.
    ProgressStatusTest() : Status([this] { return Now; }) {
        Status.SetCursorHooks({[this] { return ScreenCursor; }, [this](TCursor C) { ScreenCursor = C; }});
    }
    // Until this is called OnProgress is empty, which is the path where starts and ends drive the
    // hourglass instead.
    void InstallHandler() {
        Status.OnProgress = [this](TProgressKind Kind, const std::string& Msg, float Percent,
                                   bool ShowPercent) {
            Reports.push_back({Kind, Msg, Percent, ShowPercent});
        };
    }
    std::uint64_t Now = 1000;
    TCursor ScreenCursor = 7;
    std::vector<Report> Reports;
    // Declared last, so Now and ScreenCursor already hold their starting values when its
    // constructor runs.
    TuProgressStatus Status;
};

TEST_F(ProgressStatusTest, HandlerReceivesEveryKind) {
    InstallHandler();
    Status.StartProgress("Scanning file...", false, false);
    Status.UpdateProgress("line 10", 12.5f);
    Status.SetProgressMessage("@NewTitle=Validating ...");
    Status.SetStatusText("HINT: text");
    Status.EndProgress();
    // The end is reported with an empty message and 100 percent. A message starting with "@" is
    // passed on as plain progress here.
    EXPECT_EQ(Reports, (std::vector<Report>{{pkStart, "Scanning file...", 0, false},
                                            {pkProgress, "line 10", 12.5f, false},
                                            {pkProgress, "@NewTitle=Validating ...", 0, false},
                                            {pkStatus, "HINT: text", 0, false},
                                            {pkEnd, "", 100, false}}));
    // With a handler installed, the cursor is left untouched.
    EXPECT_EQ(ScreenCursor, 7);
    EXPECT_EQ(Status.CursorDepth(), 0);
}

TEST_F(ProgressStatusTest, WithoutHandlerStartsAndEndsNestTheHourglass) {
    Status.StartProgress("a");
    Status.StartProgress("b");
    Status.UpdateProgress("ignored", 50);
    Status.SetStatusText("ignored");
    // Only the outer end restores the cursor; after the inner one the hourglass stays.
    Status.EndProgress();
    EXPECT_EQ(ScreenCursor, crHourGlass);
    Status.EndProgress();
    EXPECT_EQ(ScreenCursor, 7);
    // An extra end with nothing on the stack changes nothing: the cursor set by hand stays and the
    // depth stays 0.
    ScreenCursor = 3;
    Status.EndProgress();
    EXPECT_EQ(ScreenCursor, 3);
    EXPECT_EQ(Status.CursorDepth(), 0);
}

TEST_F(ProgressStatusTest, CursorStackShowsTheNewTopAfterAPop) {
    Status.ChangeCursor(1, true);
    Status.ChangeCursor(2, true);
    EXPECT_EQ(ScreenCursor, 2);
    // Popping shows the new top, 1. Popping the last entry brings back the cursor saved before the
    // first push, 7.
    Status.ChangeCursor(0, false);
    EXPECT_EQ(ScreenCursor, 1);
    Status.ChangeCursor(0, false);
    EXPECT_EQ(ScreenCursor, 7);
}

TEST_F(ProgressStatusTest, DelayedStartIsDeliveredByTheFirstUpdateAfterFiveSeconds) {
    InstallHandler();
    Status.StartProgress("Slow", true, false);
    // After 4000 and then 1000 more ticks the clock sits exactly 5000 past the start. The start is
    // due only once the clock is past that.
    Now += 4000;
    Status.UpdateProgress("early", 10);
    Now += 1000; // exactly due: not yet past
    Status.UpdateProgress("at due", 20);
    // Updates made before the start is delivered are dropped, not queued; only "late" follows the
    // start.
    EXPECT_TRUE(Reports.empty());
    Now += 1;
    Status.UpdateProgress("late", 30);
    EXPECT_EQ(Reports, (std::vector<Report>{{pkStart, "Slow", 0, false}, {pkProgress, "late", 30, false}}));
    EXPECT_FALSE(Status.StartPending());
}

TEST_F(ProgressStatusTest, PendingStartSurvivesEndProgressAndAStartNowClearsIt) {
    InstallHandler();
    Status.StartProgress("Stale", true);
    Status.EndProgress();
    // The end is reported even though its start never was, and the start stays pending.
    EXPECT_EQ(Reports, (std::vector<Report>{{pkEnd, "", 100, true}}));
    EXPECT_TRUE(Status.StartPending());
    Now += 6000;
    Reports.clear();
    Status.UpdateProgress("next", 1);
    // The stale start is delivered first, after its end already went out.
    EXPECT_EQ(Reports.front(), (Report{pkStart, "Stale", 0, true}));

    Reports.clear();
    // A start without delay replaces the pending one, so "Later" is never delivered.
    Status.StartProgress("Later", true);
    Status.StartProgress("Now", false);
    Now += 6000;
    Status.UpdateProgress("x", 2);
    EXPECT_EQ(Reports, (std::vector<Report>{{pkStart, "Now", 0, true}, {pkProgress, "x", 2, true}}));
}

TEST_F(ProgressStatusTest, DelayedStartWithoutHandlerPushesTheHourglassWhenDue) {
    Status.StartProgress("Slow", true);
    // 5001 ticks is past the 5000 mark, so this update is what pushes the hourglass.
    Now += 5001;
    Status.UpdateProgress("x", 1);
    EXPECT_EQ(ScreenCursor, crHourGlass);
    Status.EndProgress();
    EXPECT_EQ(ScreenCursor, 7);
}

TEST_F(ProgressStatusTest, CancelIsKeptUntilSomeoneClearsIt) {
    Status.Cancel();
    Status.StartProgress("a");
    Status.EndProgress();
    // Neither StartProgress nor EndProgress clears Cancelled; it stays set until the caller resets
    // it.
    EXPECT_TRUE(Status.Cancelled);
    InstallHandler();
    Status.Cancelled = false;
    // With a handler installed, Cancel still sets the flag.
    Status.Cancel();
    EXPECT_TRUE(Status.Cancelled);
}

TEST(ProgressRegulatorTest, OnTimeIsDueAfterTheIntervalAndLatches) {
    std::uint64_t Now = std::numeric_limits<std::uint64_t>::max() - 10; // the tick count wraps on the way
    TProgressRegulatorOnTime Regulator([&] { return Now; });
    // 1000 ticks after creation is not yet due, but 1001 is, even though the count wraps in
    // between.
    Now += 1000;
    EXPECT_FALSE(Regulator.IsDue());
    Now += 1;
    EXPECT_TRUE(Regulator.IsDue());
    Now -= 1000; // a latched regulator stays due whatever the clock says
    EXPECT_TRUE(Regulator.IsDue());
    Regulator.Reset();
    EXPECT_FALSE(Regulator.IsDue());
}

TEST(ProgressRegulatorTest, ItemsPerIntervalMeasuresTheLastStretch) {
    std::uint64_t Now = 100;
    TProgressRegulatorItemsPerInterval Regulator([&] { return Now; });
    // A fresh regulator is due at once.
    EXPECT_TRUE(Regulator.IsDue());
    for (int I = 0; I < 5000; ++I)
        Regulator.IncItemCount();
    Now += 500;
    // 5000 items in 500 ticks scale to 10000 per 1000 ticks.
    Regulator.Reset();
    EXPECT_EQ(Regulator.ItemsPerInterval, 10000);
    EXPECT_FALSE(Regulator.IsDue());
    Regulator.ItemCount = 10000;
    // The regulator becomes due only once ItemCount exceeds ItemsPerInterval: 10000 is not due,
    // 10001 is.
    EXPECT_FALSE(Regulator.IsDue());
    Regulator.IncItemCount();
    EXPECT_TRUE(Regulator.IsDue());
    // A count of 0 is due as well.
    Regulator.ItemCount = 0;
    EXPECT_TRUE(Regulator.IsDue());

    Regulator.Reset(); // no time elapsed: a positive speed is kept
    EXPECT_EQ(Regulator.ItemsPerInterval, 10000);
    EXPECT_EQ(Regulator.ItemCount, 0);
}

TEST(ProgressRegulatorTest, ItemsPerIntervalRoundsHalvesToEvenAndStartsAtTen) {
    std::uint64_t Now = 0;
    TProgressRegulatorItemsPerInterval Regulator([&] { return Now; });
    // With no items and no time elapsed, Reset gives the starting value 10.
    Regulator.Reset();
    EXPECT_EQ(Regulator.ItemsPerInterval, 10);
    struct Case {
        int Items;
        std::uint64_t Elapsed;
        int Expected;
    } Cases[] = {{5, 2000, 2}, {7, 2000, 4}, {3, 3000, 1}, {0, 1000, 0}};
    for (const Case& C : Cases) {
        Regulator.ItemCount = C.Items;
        Now += C.Elapsed;
        Regulator.Reset();
        EXPECT_EQ(Regulator.ItemsPerInterval, C.Expected) << C.Items << " in " << C.Elapsed;
    }
    Regulator.Reset();
    EXPECT_EQ(Regulator.ItemsPerInterval, 10); // zero speed, no time elapsed
}

TEST(ProgressStatusGlobalTest, TheProgramWideChannelStartsWithoutHandler) {
    // The shared ProgressStatus object begins with no handler, not cancelled and with nothing on
    // the cursor stack.
    EXPECT_FALSE(ProgressStatus.OnProgress);
    EXPECT_FALSE(ProgressStatus.Cancelled);
    EXPECT_EQ(ProgressStatus.CursorDepth(), 0);
}

} // namespace
