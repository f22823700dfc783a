// Where the shell's main window goes on the screen when the shell places it:
// at start-up with a fixed size, and when the top-level page moves it. There
// may be no window manager to keep it reachable (the X server then takes
// every place as it is, and keeps coordinates in 16 bits), so these keep the
// caption where a window manager keeps it: inside the work area.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// The work area of the screen that shows window (the first screen's when it
// shows on none).
wxRect WorkAreaOf(const wxWindow* window);

// A window of size centred over area; one larger than area has its top-left
// corner, and so its caption, at area's top-left corner in that direction.
wxPoint CentredPlace(const wxSize& size, const wxRect& area);

// Where a page's move of a window of size to wanted lands: as asked, as long
// as its top edge stays inside area and a strip of it stays over area to the
// left and right and at the bottom.
wxPoint PagePlace(const wxPoint& wanted, const wxSize& size, const wxRect& area);
