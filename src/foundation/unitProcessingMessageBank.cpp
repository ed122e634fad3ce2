/*
 * Appends each new message and its topic together, so index i of both lists belongs to one banked
 * message.
 */
#include "foundation/unitProcessingMessageBank.h"

TProcessingMessageBank ProcessingMessageBank;

void TProcessingMessageBank::AddMessage(std::string_view Message, std::string_view Topic) {
    if (FMessages.IndexOf(Message) >= 0)
        return;
    FMessages.Add(std::string(Message));
    FTopics.Add(std::string(Topic));
}

void TProcessingMessageBank::Clear() {
    FMessages.Clear();
    FTopics.Clear();
}
