// Showing a file in the desktop's file manager with the file selected: the
// stand-in for starting "Explorer /select,<path>".
//
// The desktop is asked over D-Bus (org.freedesktop.FileManager1.ShowItems,
// through gdbus); when no file manager answers, the file's folder is opened
// with xdg-open. Tests install a handler and see the path instead.
#pragma once

#include <functional>
#include <wx/string.h>

namespace platform {

// Asks the file manager to show the file's folder with the file selected.
// Does not wait for it; what the desktop does with the request is not
// reported. With a handler installed, the handler's result.
bool ShowInFileManager(const wxString& path);

using FileManagerHandler = std::function<bool(const wxString& path)>;

// Replaces the handler; returns the previous one. An empty handler restores
// the desktop's file manager.
FileManagerHandler SetFileManagerHandler(FileManagerHandler handler);

} // namespace platform
