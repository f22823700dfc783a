// korvane's texts by number: the string table of the program's own
// resources (res/korvane.rc).
#pragma once

#include <wx/string.h>

// The string of that id; empty when the table has none.
wxString LoadResString(unsigned id);

// The two halves of the string "<status prompt>\n<tool tip>" of the command
// whose wx id is id; a string without a line break is a prompt only.
wxString CommandPrompt(unsigned id);
wxString CommandTip(unsigned id);
