// Runs a piece of start-up work on a thread of its own with an 8 MiB stack
// and waits for it, so that deep work (decoding the configuration and the
// file table) has the same room on every platform.
#pragma once

#include <cstddef>
#include <functional>

namespace corvexa::shell {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;  // 8,388,608 bytes

// Runs `work` on a new thread with a stack of `stackSize` bytes and joins it.
// False when the thread cannot be created (`work` has not run).
bool runOnThreadWithStack(std::size_t stackSize, const std::function<void()>& work);

}  // namespace corvexa::shell
