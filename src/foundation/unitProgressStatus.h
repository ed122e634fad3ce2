// The program-wide progress and status channel with its busy-cursor stack, and the pacing of progress
// reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

//! What a progress report is.
enum TProgressKind : std::uint8_t {
    pkStart = 0,    //!< an operation starts; the message is its title
    pkProgress = 1, //!< progress text (or an "@" command) and a percentage 0..100
    pkEnd = 2,      //!< the operation ended; percentage 100
    pkStatus = 3    //!< a status-bar text
};

//! The progress handler: kind, message, percentage, and whether the current operation shows a percentage.
using TProgressStatusEvent =
    std::function<void(TProgressKind Kind, const std::string& Msg, float Percent, bool ShowPercent)>;

//! A screen cursor.
using TCursor = int;
//! The normal cursor.
constexpr TCursor crDefault = 0;
//! The busy (hourglass) cursor.
constexpr TCursor crHourGlass = -11;

//! How the screen cursor is read and shown; the window installs them, a headless run has none.
struct TCursorHooks {
    std::function<TCursor()> GetCursor;      //!< the cursor on screen now
    std::function<void(TCursor)> ShowCursor; //!< puts a cursor on screen
};

//! A millisecond tick count that only moves forward.
using TMillisecondClock = std::function<std::uint64_t()>;
//! Milliseconds of the steady clock.
std::uint64_t SteadyMilliseconds();

//! Forwards progress reports to the installed handler, or shows the busy cursor when there is none.
class TuProgressStatus {
public:
    //! No handler, an empty cursor stack, the steady clock.
    explicit TuProgressStatus(TMillisecondClock Clock = &SteadyMilliseconds);
    TuProgressStatus(const TuProgressStatus&) = delete;
    TuProgressStatus& operator=(const TuProgressStatus&) = delete;

    //! Starts an operation now, or (Delayed) records it to be shown once an update comes more than 5 s later.
    void StartProgress(std::string_view Title, bool Delayed = false, bool ShowPercent = true);
    //! Delivers a due delayed start, then reports progress to the handler unless a start is still pending.
    void UpdateProgress(std::string_view Msg, float Percent);
    //! UpdateProgress with percentage 0 (used for the "@" commands).
    void SetProgressMessage(std::string_view Msg);
    //! Ends an operation: kind 2 to the handler, or pops the busy cursor; a pending delayed start stays
    //! pending.
    void EndProgress();
    //! Sends a status text to the handler; nothing without one.
    void SetStatusText(std::string_view Msg);
    //! Sets Cancelled.
    void Cancel() { Cancelled = true; }
    //! Pushes (Busy) or pops the busy cursor.
    void SetBusy(bool Busy);
    //! Pushes Cursor and shows it, or pops the top one and shows the one below (or the cursor before the
    //! first).
    void ChangeCursor(TCursor Cursor, bool Push);

    //! Installs the window's cursor hooks.
    void SetCursorHooks(TCursorHooks Hooks) { FCursorHooks = std::move(Hooks); }
    //! True while a delayed start waits.
    bool StartPending() const { return FStartPending; }
    //! The number of cursors pushed and not yet popped.
    int CursorDepth() const { return static_cast<int>(FCursorStack.size()); }

    //! The installed handler, or none; a window swaps its own in and puts the previous one back.
    TProgressStatusEvent OnProgress;
    //! Set by Cancel; cleared by the windows that show progress when a new operation starts.
    bool Cancelled = false;

private:
    void DeliverStart(const std::string& Title, bool ShowPercent);
    void ShowCursor(TCursor Cursor);

    std::vector<TCursor> FCursorStack;     // busy cursors pushed and not yet popped
    TCursor FRememberedCursor = crDefault; // the cursor before the first push
    std::uint64_t FStartDue = 0;           // when the delayed start becomes due
    bool FStartPending = false;            // a delayed start waits
    std::string FPendingTitle;             // the title of the waiting start
    bool FPendingShowPercent = true;       // ShowPercent of the waiting start
    bool FShowPercent = true;              // ShowPercent of the operation started last
    TCursorHooks FCursorHooks;
    TMillisecondClock FClock;
};

//! The program's progress channel.
extern TuProgressStatus ProgressStatus;

//! The busy cursor of the program's progress channel for the object's lifetime, taken down on every way out.
class TBusyCursor {
public:
    TBusyCursor() { ProgressStatus.SetBusy(true); }
    ~TBusyCursor() { ProgressStatus.SetBusy(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

//! Ends the operation started on the program's progress channel on every way out of a scope.
class TProgressEnd {
public:
    TProgressEnd() = default;
    ~TProgressEnd() { ProgressStatus.EndProgress(); }
    TProgressEnd(const TProgressEnd&) = delete;
    TProgressEnd& operator=(const TProgressEnd&) = delete;
};

//! Decides when a long loop should report progress again.
class TProgressRegulator {
public:
    virtual ~TProgressRegulator() = default;
    //! True once a report is due; stays true until Reset.
    virtual bool IsDue() = 0;
    //! Starts a new stretch after a report.
    virtual void Reset() = 0;
};

//! Due when more than Interval milliseconds passed since the last reset.
class TProgressRegulatorOnTime : public TProgressRegulator {
public:
    //! Interval 1000, not due, timed from now.
    explicit TProgressRegulatorOnTime(TMillisecondClock Clock = &SteadyMilliseconds);
    bool IsDue() override;
    void Reset() override;

    //! Milliseconds between reports.
    std::uint64_t Interval = 1000;

private:
    TMillisecondClock FClock;
    bool FDue = false;
    std::uint64_t FLastTick;
};

//! Due after as many items as the last stretch processed per interval; due at once after creation.
class TProgressRegulatorItemsPerInterval : public TProgressRegulator {
public:
    //! Interval 1000, ItemsPerInterval -1, ItemCount 0, timed from now.
    explicit TProgressRegulatorItemsPerInterval(TMillisecondClock Clock = &SteadyMilliseconds);
    bool IsDue() override;
    void Reset() override;
    //! Counts one more item.
    void IncItemCount() { ++ItemCount; }

    //! Milliseconds per stretch.
    std::uint64_t Interval = 1000;
    //! Latched due flag.
    bool Due = false;
    //! Items per interval measured at the last reset (-1 before the first): the speed in items per second.
    int ItemsPerInterval = -1;
    //! Tick of the reset before the last.
    std::uint64_t PrevTick = 0;
    //! Tick of the last reset.
    std::uint64_t LastTick;
    //! Items counted since the last reset.
    int ItemCount = 0;

private:
    TMillisecondClock FClock;
};
