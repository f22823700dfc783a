// Milliseconds since boot, as the original tick count.
#pragma once

#include <cstdint>

namespace platform {

// CLOCK_MONOTONIC in milliseconds, truncated to 32 bits (wraps like the
// original tick count after 49.7 days).
std::uint32_t GetTickCount();

} // namespace platform
