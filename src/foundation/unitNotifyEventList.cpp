#include "foundation/unitNotifyEventList.h"

void TNotifyEventList::Add(TNotifyEvent Handler) {
    FMethods.Add(std::make_shared<TNotifyEventItem>(std::move(Handler)));
}

void TNotifyEventList::Remove(const TNotifyEvent& Handler) {
    FMethods.Remove(Handler.Key());
}

void TNotifyEventList::Notify(void* Sender) {
    // Only the snapshot is touched from here on: a handler may change this list or even free it.
    const std::vector<std::shared_ptr<TMethodClass>> Handlers = FMethods.Snapshot();
    for (const std::shared_ptr<TMethodClass>& Item : Handlers)
        if (!Item->Removed())
            static_cast<const TNotifyEventItem&>(*Item).Method(Sender);
}
