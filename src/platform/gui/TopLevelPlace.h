// Where a shown top-level window is asked to go, past the toolkit's memory of
// where it already is.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace platform {

// Asks for window's frame to be at place even when the toolkit believes it
// is there already. A place set before the window was shown is only a
// program's suggestion, which a window manager may overrule when it maps the
// window; until the window manager's own word arrives, wx still holds the
// suggested place and would take a move to it as no move at all.
void MoveShownTopLevel(wxTopLevelWindow& window, const wxPoint& place);

} // namespace platform
