// Tests of the command queue: first in first out, one command per call, freed on every path.
#include "validation/unitCommandProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
//! A command that records its run and its end.
class TRecordingCommand : public TCommand {
public:
    // Events is held by reference, so the test's vector must outlive every command, including
    // those still queued when a queue is destroyed; an empty Work makes Execute record the run and
    // do nothing else.
    TRecordingCommand(std::vector<std::string>& Events, std::string Name, std::function<void()> Work = {})
        : FEvents(Events), FName(std::move(Name)), FWork(std::move(Work)) {}
    // Pushing "free <name>" here lets each test read from the event list exactly when the
    // processor destroyed a command, relative to its run.
    ~TRecordingCommand() override { FEvents.push_back("free " + FName); }
    // The run is recorded before Work is called, so a Work that throws still leaves "run <name>"
    // in the list ahead of the free.
    void Execute() override {
        FEvents.push_back("run " + FName);
        if (FWork)
            FWork();
    }

private:
    std::vector<std::string>& FEvents;
    std::string FName;
    std::function<void()> FWork;
};
} // namespace

// After one call the list already holds "free close", so the processor destroys a command before
// ExecuteNextCommand returns, not on the next call.
TEST(CommandProcessor, RunsOneCommandPerCallInArrivalOrder) {
    std::vector<std::string> events;
    TCommandProcessor queue;
    EXPECT_FALSE(queue.HasCommands());
    queue.ExecuteNextCommand(); // nothing queued: nothing happens

    queue.AddCommand(std::make_unique<TRecordingCommand>(events, "close"));
    queue.AddCommand(std::make_unique<TRecordingCommand>(events, "validate", [&] {
        // A running command may queue another; it runs on a later call.
        queue.AddCommand(std::make_unique<TRecordingCommand>(events, "follow-up"));
    }));
    queue.ExecuteNextCommand();
    EXPECT_EQ(events, (std::vector<std::string>{"run close", "free close"}));
    queue.ExecuteNextCommand();
    queue.ExecuteNextCommand();
    EXPECT_FALSE(queue.HasCommands());
    EXPECT_EQ(events, (std::vector<std::string>{"run close", "free close", "run validate", "free validate",
                                                "run follow-up", "free follow-up"}));
}

// The throw reaches the caller only after "free bad" is recorded, so the failing command is
// released on the exception path, and "next" stays queued for a later call.
TEST(CommandProcessor, ACommandThatRaisesIsFreedAndTheNextRunsLater) {
    std::vector<std::string> events;
    TCommandProcessor queue;
    queue.AddCommand(std::make_unique<TRecordingCommand>(events, "bad",
                                                         [] { throw std::runtime_error("file not found"); }));
    queue.AddCommand(std::make_unique<TRecordingCommand>(events, "next"));
    EXPECT_THROW(queue.ExecuteNextCommand(), std::runtime_error);
    EXPECT_EQ(events, (std::vector<std::string>{"run bad", "free bad"}));
    ASSERT_TRUE(queue.HasCommands());
    queue.ExecuteNextCommand();
    EXPECT_EQ(events.back(), "free next");
}

// Neither command runs, and the frees come in reverse order of addition: "second" before "first".
TEST(CommandProcessor, DestroyingTheQueueFreesWhatIsLeftWithoutRunningIt) {
    std::vector<std::string> events;
    {
        TCommandProcessor queue;
        queue.AddCommand(std::make_unique<TRecordingCommand>(events, "first"));
        queue.AddCommand(std::make_unique<TRecordingCommand>(events, "second"));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"free second", "free first"}));
}

// The listener sees HasCommands as 1, so it is told after the command is already in the queue; the
// null command on the next lines adds nothing and raises no notice, which leaves two lines.
TEST(CommandProcessor, TellsItsListenersAfterEachAddedCommand) {
    std::vector<std::string> events;
    TCommandProcessor queue;
    queue.OnCommandAdded.Add(TNotifyEvent("listener", &events, [&](void* Sender) {
        EXPECT_EQ(Sender, &queue);
        events.push_back("added, queued " + std::to_string(queue.HasCommands()));
    }));
    queue.AddCommand(nullptr); // nothing added: nobody is told
    queue.AddCommand(std::make_unique<TRecordingCommand>(events, "close"));
    queue.AddCommand(std::make_unique<TRecordingCommand>(events, "validate"));
    EXPECT_EQ(events, (std::vector<std::string>{"added, queued 1", "added, queued 1"}));
}
