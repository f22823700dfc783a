// What wxWebView 3.2 leaves to WebKitGTK's defaults, taken over through the
// view's native backend: downloads, which WebKit would save silently into
// the download folder (and lose the user's file of the same name there), and
// new windows, which wx neither opens nor says whether the user asked for.
// The hooks live as long as the web view they are installed on.
#pragma once

#include <functional>
#include <wx/string.h>

class wxWebView;

namespace platform {

// Every download of view asks the user where to save it: the save dialog
// (AskSaveFileName) opens on the download folder (XDG, else the home
// folder) with the server's suggested name and asks before it replaces a
// file. The data goes to a temporary file beside the chosen one, which
// takes the chosen name only once the download is complete. A cancelled
// download leaves every file as it was; a failed one too, and says in a
// message box, captioned with the application's name, what failed.
void AskWhereToSaveDownloads(wxWebView* view);

// The web view's requests for a new window (a link with a target of its
// own) that WebKit says the user started, with a click or a key, go to open
// with the address they name; the others go nowhere, as a browser blocks
// pop-ups. No new view is made, and the context menu offers to open
// nothing in a new window.
void OnNewWindowsStartedByUser(wxWebView* view, std::function<void(const wxString& url)> open);

} // namespace platform
