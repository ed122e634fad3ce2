/*
 * Routes progress reports to the OnProgress handler. Without a handler, a start and an end push
 * and pop the hourglass on a cursor stack, and emptying the stack shows again the cursor seen
 * before the first push. A delayed start waits until an update comes more than 5000 ms after
 * StartProgress, and updates before then are dropped. The two regulators decide when a loop
 * reports again: after a fixed time, or after as many items as the last stretch processed in one
 * interval.
 */
#include "foundation/unitProgressStatus.h"

#include <chrono>
#include <climits>
#include <cmath>

static constexpr std::uint64_t StartDelayMilliseconds = 5000;

std::uint64_t SteadyMilliseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

TuProgressStatus ProgressStatus;

TuProgressStatus::TuProgressStatus(TMillisecondClock Clock) : FClock(std::move(Clock)) {}

void TuProgressStatus::DeliverStart(const std::string& Title, bool ShowPercent) {
    FShowPercent = ShowPercent;
    if (OnProgress)
        OnProgress(pkStart, Title, 0, ShowPercent);
    else
        SetBusy(true);
}

void TuProgressStatus::StartProgress(std::string_view Title, bool Delayed, bool ShowPercent) {
    if (Delayed) {
        FPendingTitle = std::string(Title);
        FPendingShowPercent = ShowPercent;
        FStartDue = FClock() + StartDelayMilliseconds;
        FStartPending = true;
        return;
    }
    FStartPending = false;
    DeliverStart(std::string(Title), ShowPercent);
}

void TuProgressStatus::UpdateProgress(std::string_view Msg, float Percent) {
    if (FStartPending && FClock() > FStartDue) {
        FStartPending = false;
        DeliverStart(FPendingTitle, FPendingShowPercent);
    }
    if (!FStartPending && OnProgress)
        OnProgress(pkProgress, std::string(Msg), Percent, FShowPercent);
}

void TuProgressStatus::SetProgressMessage(std::string_view Msg) {
    UpdateProgress(Msg, 0);
}

void TuProgressStatus::EndProgress() {
    if (OnProgress)
        OnProgress(pkEnd, std::string(), 100, FShowPercent);
    else
        SetBusy(false);
}

void TuProgressStatus::SetStatusText(std::string_view Msg) {
    if (OnProgress)
        OnProgress(pkStatus, std::string(Msg), 0, FShowPercent);
}

void TuProgressStatus::SetBusy(bool Busy) {
    ChangeCursor(crHourGlass, Busy);
}

void TuProgressStatus::ShowCursor(TCursor Cursor) {
    if (FCursorHooks.ShowCursor)
        FCursorHooks.ShowCursor(Cursor);
}

void TuProgressStatus::ChangeCursor(TCursor Cursor, bool Push) {
    if (Push) {
        // Pushing A and then B and popping twice shows A, then the cursor remembered here; without
        // a GetCursor hook that cursor is crDefault.
        if (FCursorStack.empty())
            FRememberedCursor = FCursorHooks.GetCursor ? FCursorHooks.GetCursor() : crDefault;
        FCursorStack.push_back(Cursor);
        ShowCursor(Cursor);
        return;
    }
    // A pop with nothing pushed, such as EndProgress after a delayed start that was never
    // delivered, does nothing.
    if (FCursorStack.empty())
        return;
    FCursorStack.pop_back();
    ShowCursor(FCursorStack.empty() ? FRememberedCursor : FCursorStack.back());
}

TProgressRegulatorOnTime::TProgressRegulatorOnTime(TMillisecondClock Clock)
    : FClock(std::move(Clock)), FLastTick(FClock()) {}

bool TProgressRegulatorOnTime::IsDue() {
    if (!FDue)
        FDue = FClock() - FLastTick > Interval;
    return FDue;
}

void TProgressRegulatorOnTime::Reset() {
    FLastTick = FClock();
    FDue = false;
}

TProgressRegulatorItemsPerInterval::TProgressRegulatorItemsPerInterval(TMillisecondClock Clock)
    : LastTick(Clock()), FClock(std::move(Clock)) {}

bool TProgressRegulatorItemsPerInterval::IsDue() {
    // ItemsPerInterval starts at -1, so the first check, with ItemCount 0, is already due.
    if (!Due)
        Due = ItemCount > ItemsPerInterval;
    return Due;
}

void TProgressRegulatorItemsPerInterval::Reset() {
    PrevTick = LastTick;
    LastTick = FClock();
    if (LastTick != PrevTick) {
        const double Elapsed = static_cast<double>(LastTick - PrevTick);
        // 500 items in 250 ms with Interval 1000 give 500 / 0.25 = 2000; a stretch of zero length
        // keeps the old rate, or sets 10 when that rate is not positive.
        const double PerInterval = std::nearbyint(ItemCount / (Elapsed / static_cast<double>(Interval)));
        ItemsPerInterval =
            PerInterval >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(PerInterval);
    } else if (ItemsPerInterval <= 0) {
        ItemsPerInterval = 10;
    }
    ItemCount = 0;
    Due = false;
}
