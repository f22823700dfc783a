/*
 * Formats system-call failures as text for CHalvexError messages.
 */
#include "halvex/HalvexError.h"

#include <cstring>

namespace halvex {

std::string SystemErrorText(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

} // namespace halvex
