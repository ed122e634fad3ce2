// The command queue: work that the window's handlers queue and the main window runs one at a time when idle.
#pragma once

#include "foundation/unitNotifyEventList.h"

#include <deque>
#include <memory>

//! A piece of queued work.
class TCommand {
public:
    TCommand() = default;
    virtual ~TCommand() = default;
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    //! Does the work.
    virtual void Execute() = 0;
};

//! Queued commands, first in first out; the queue owns each command until it has run.
class TCommandProcessor {
public:
    //! An empty queue.
    TCommandProcessor() = default;
    //! Frees the commands still queued without running them, last first.
    ~TCommandProcessor();
    TCommandProcessor(const TCommandProcessor&) = delete;
    TCommandProcessor& operator=(const TCommandProcessor&) = delete;

    //! Appends Command at the end; the queue owns it from now on.
    void AddCommand(std::unique_ptr<TCommand> Command);
    //! Whether at least one command is queued.
    bool HasCommands() const { return !FCommands.empty(); }
    //! Takes the first command out, runs it and frees it, also when it raises; nothing when the queue is
    //! empty.
    void ExecuteNextCommand();

    //! Fired (Sender = the queue) after a command was added, so that a window can schedule running it.
    TNotifyEventList OnCommandAdded;

private:
    std::deque<std::unique_ptr<TCommand>> FCommands; // in arrival order
};
