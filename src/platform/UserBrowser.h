// The user's web browser: which commands open an address in it, and starting
// the first that starts. Browser mode shows the site there, and a page of the
// hosted browser that asks for a new window gets one there.
//
// Whatever asks for a window, a page included, only ever hands the browser a
// web address: an absolute http: or https: URL, normalised so that it cannot
// be read as anything but one argument that starts with "http". That holds
// however the user's commands take their URL (as the last word, inside a
// word through %s, or through xdg-open, which splits $BROWSER's %s commands
// at blanks and refuses arguments that start with '-').
#pragma once

#include "platform/Process.h"

#include <vector>
#include <wx/string.h>

namespace platform {

// The web address that text names, as the browser gets it: text must be an
// absolute http: or https: URL with a host (blanks and control characters
// at either end are dropped, tabs and line breaks inside it too, as a browser
// reads an address). The scheme becomes lower case; a backslash in the path
// becomes a slash, as a browser reads it; blanks, control characters,
// characters outside ASCII (as UTF-8) and the characters that no URL holds
// unescaped (" < > \ ^ ` { | }) after the host are %-escaped. False
// for anything else: a relative address, another scheme (javascript:, file:,
// data:), text that starts with '-', a host part that holds a blank or a
// character outside ASCII.
bool NormaliseWebAddress(const wxString& text, wxString& address);

// The part of an address after its host, from a name that is bytes (a page
// named by FromPathBytes): each byte of the name as itself or, where no URL
// holds it unescaped (blanks, controls, bytes outside ASCII, " < > ^ ` { | }),
// %-escaped. So a page whose name is not UTF-8 is asked for by its own bytes.
// "?", "#", "%" and "\" stay as they are.
wxString EscapeAddressBytes(const wxString& name);

// The commands (program and arguments) that open url in the user's web
// browser, in the order to try them: each command of $BROWSER, read as the
// usual colon-separated list whose commands are words separated by blanks,
// "%s" standing for the URL (and "%%" for "%"), the URL last when no word
// names it; then x-www-browser when it is on PATH; then xdg-open. url is put
// in as given: StartUserBrowser normalises it first.
std::vector<std::vector<wxString>> UserBrowserCommands(const wxString& url);

// Starts the first of those commands that can be started, with the address
// that url names (NormaliseWebAddress); an invalid handle when url names no
// web address or no command can be started.
ProcessHandle StartUserBrowser(const wxString& url);

} // namespace platform
