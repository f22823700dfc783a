// Reading a file by its exact name: project files, icons, the site files
// that korvane shows. Only a regular file is read, so that a named pipe or a
// device put in its place cannot hold the program up.
#pragma once

#include <string>
#include <wx/string.h>

namespace platform {

// A descriptor open for reading on the regular file that path names
// (symbolic links followed), opened without waiting for a named pipe's
// writer; the caller closes it. -1 when there is none or it cannot be
// opened (errno set; EINVAL for something other than a regular file).
int OpenRegularFile(const wxString& path);

// The bytes of the regular file that path names (symbolic links followed).
// False when there is none or it cannot be read.
bool ReadWholeFile(const wxString& path, std::string& bytes);

} // namespace platform
