// The room left on the running thread's machine stack, for walks that recurse as deep as their input.
#pragma once

#include <cstddef>
#include <cstdint>

//! The lowest address of the running thread's stack (for the main thread as far as RLIMIT_STACK lets it
//! grow), 0 when it cannot be told. Measured once per thread.
std::uintptr_t ThreadStackLimit() noexcept;

//! The bytes of the running thread's stack below Address, a position on that stack; SIZE_MAX when the stack
//! cannot be told.
std::size_t StackRoomBelow(std::uintptr_t Address) noexcept;

//! The bytes of the running thread's stack left below the caller's frame; SIZE_MAX when it cannot be told.
[[gnu::always_inline]] inline std::size_t StackRoomLeft() noexcept {
    return StackRoomBelow(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
}
