// The distinct messages of a validation run that deserve the user's attention, each with an optional help
// topic.
#pragma once

#include "common/unitStringList.h"

#include <string>
#include <string_view>

//! Messages in banking order with a topic each (empty for none); a message is banked once, whatever its case.
class TProcessingMessageBank {
public:
    //! Banks Message with Topic unless the same message (ignoring case) is already banked.
    void AddMessage(std::string_view Message, std::string_view Topic = {});
    //! Empties the bank.
    void Clear();
    //! The banked messages in banking order.
    const TStringList& Messages() const { return FMessages; }
    //! The topic of each banked message, entry i belonging to message i.
    const TStringList& Topics() const { return FTopics; }
    //! The number of banked messages.
    int Count() const { return FMessages.Count(); }

private:
    TStringList FMessages;
    TStringList FTopics;
};

//! The program's message bank.
extern TProcessingMessageBank ProcessingMessageBank;
