// korvane's icons by number: the icon groups of the program's own resources.
#pragma once

#include <wx/iconbndl.h>

// Every image of icon group id; a stock icon when the group is missing, so
// that a window always has one.
wxIconBundle LoadResIcons(int id);

class wxBitmap;

// The 16 x 16 image of a command (by wx id) that has one: those of the
// "Standard" toolbar, Project stop, Document stop, the excluded-files view's
// include command and Help. Menus, context menus and the toolbar show it;
// an invalid bitmap for any other command.
wxBitmap CommandBitmap(int id);
