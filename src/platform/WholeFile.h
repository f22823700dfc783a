// Reading a small file whole by its exact name: project files, icons. Only a
// regular file is read, so that a named pipe or a device put in its place
// cannot hold the program up.
#pragma once

#include <string>
#include <wx/string.h>

namespace platform {

// The bytes of the regular file that path names (symbolic links followed).
// False when there is none or it cannot be read.
bool ReadWholeFile(const wxString& path, std::string& bytes);

} // namespace platform
