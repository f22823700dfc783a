// Undoes the build's scrambling of the archive password: base64 text (lines
// broken with CR LF) of the password's bytes, each XORed with the 13-byte
// scrambling key. Used by CHalvexApp before it opens a built program's archive.
#pragma once

#include <string>

namespace halvex {

// Throws CHalvexError when the text is not valid base64.
std::string UnscrambleArchivePassword(const std::string& scrambled);

} // namespace halvex
