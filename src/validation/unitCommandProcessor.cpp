#include "validation/unitCommandProcessor.h"

TCommandProcessor::~TCommandProcessor() {
    while (!FCommands.empty())
        FCommands.pop_back();
}

void TCommandProcessor::AddCommand(std::unique_ptr<TCommand> Command) {
    if (!Command)
        return;
    FCommands.push_back(std::move(Command));
    OnCommandAdded.Notify(this);
}

void TCommandProcessor::ExecuteNextCommand() {
    if (FCommands.empty())
        return;
    // Out of the queue before it runs, so that it may queue further commands.
    const std::unique_ptr<TCommand> command = std::move(FCommands.front());
    FCommands.pop_front();
    command->Execute();
}
