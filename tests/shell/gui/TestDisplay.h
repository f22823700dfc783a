// The test display as a window manager sees it: the top-level windows of a
// process (by their _NET_WM_PID), their titles, and closing them as a user
// does with the title bar's close button (WM_DELETE_WINDOW).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testdisplay {

struct TopWindow
{
    unsigned long id = 0;
    std::string title;
};

// The mapped top-level windows of process pid, in stacking order.
std::vector<TopWindow> MappedWindowsOf(pid_t pid);

// Waits up to timeoutMs for pid to map a window; the windows then.
std::vector<TopWindow> WaitForWindowsOf(pid_t pid, int timeoutMs);

// Asks the window to close, as the window manager does.
void CloseWindow(unsigned long id);

} // namespace testdisplay
