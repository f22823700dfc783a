// korvane's icons by number: the icon groups of the program's own resources.
#pragma once

#include <wx/iconbndl.h>

// Every image of icon group id; a stock icon when the group is missing, so
// that a window always has one.
wxIconBundle LoadResIcons(int id);
