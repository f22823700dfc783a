// The mixing constant of the site archive's 4-byte trailer. The build stamps
// the archive with CRC-32(archive) XOR this value; the web server program
// checks the trailer with the same value before it opens the archive.
#pragma once

#include <cstdint>

namespace korv {

inline constexpr std::uint32_t kArchiveTrailerMix = 0x6B3D91A7u;

}  // namespace korv
