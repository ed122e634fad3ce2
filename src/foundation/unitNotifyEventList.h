// A list of notification handlers (a routine and its object, taking the Sender) called in the order added.
#pragma once

#include "foundation/unitMethodList.h"

//! A notification handler: a routine bound to its object, called with the Sender of the notification.
using TNotifyEvent = TMethod<void(void* Sender)>;

//! Handlers called in the order added; safe against handlers that add or remove handlers while it notifies.
class TNotifyEventList {
public:
    TNotifyEventList() = default;
    TNotifyEventList(const TNotifyEventList&) = delete;
    TNotifyEventList& operator=(const TNotifyEventList&) = delete;

    //! Appends a handler; a handler added twice is called twice.
    void Add(TNotifyEvent Handler);
    //! Appends Routine called on Object.
    template <class Obj, class C> void Add(void (C::*Routine)(void*), Obj* Object) {
        Add(TNotifyEvent(Routine, Object));
    }
    //! Removes the first handler with the same routine and object; nothing when there is none.
    void Remove(const TNotifyEvent& Handler);
    //! Removes the first handler that is Routine called on Object.
    template <class Obj, class C> void Remove(void (C::*Routine)(void*), Obj* Object) {
        Remove(TNotifyEvent(Routine, Object));
    }
    //! Calls the handlers listed when it starts, in order, with Sender; skips those removed meanwhile.
    void Notify(void* Sender);
    //! The number of handlers.
    int Count() const { return FMethods.Count(); }

private:
    using TNotifyEventItem = TMethodClassOf<void(void*)>;
    TMethodList FMethods;
};
