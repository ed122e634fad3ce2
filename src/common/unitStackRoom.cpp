/*
 * Finds the lowest address of the running thread's stack through that thread's pthread attributes,
 * caches it once per thread, and measures how many bytes lie between a given stack address and
 * that limit.
 */
#include "common/unitStackRoom.h"

#include <limits>
#include <pthread.h>

namespace {

std::uintptr_t FindStackLimit() noexcept {
    std::uintptr_t Low = 0;
    pthread_attr_t Attributes;
    if (pthread_getattr_np(pthread_self(), &Attributes) != 0)
        return Low;
    void* Address = nullptr;
    std::size_t Size = 0;
    if (pthread_attr_getstack(&Attributes, &Address, &Size) == 0)
        Low = reinterpret_cast<std::uintptr_t>(Address);
    pthread_attr_destroy(&Attributes);
    return Low;
}

} // namespace

std::uintptr_t ThreadStackLimit() noexcept {
    static thread_local const std::uintptr_t Limit = FindStackLimit();
    return Limit;
}

std::size_t StackRoomBelow(std::uintptr_t Address) noexcept {
    const std::uintptr_t Limit = ThreadStackLimit();
    // A zero limit means the lookup failed; an address at or below the limit also gives SIZE_MAX
    // instead of a wrapped difference.
    if (Limit == 0 || Address <= Limit)
        return std::numeric_limits<std::size_t>::max();
    return Address - Limit;
}
