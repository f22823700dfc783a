/*
 * Finds the mapped top-level windows of a process on the display named by DISPLAY, polls until one
 * appears, and asks windows to close through xclose::SendCloseRequest. A window belongs to a
 * process when its _NET_WM_PID property holds that process's id. Each public call opens its own
 * Connection and closes it on return, so no X state carries over from one call to the next.
 * WaitForWindowsOf simply repeats MappedWindowsOf.
 */
#include "TestDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <thread>

#include "common/QuietXErrors.h"
#include "common/XCloseRequest.h"

namespace testdisplay {

namespace {

// One connection per call: the tests are short and the wx toolkit of the
// test program keeps its own.
class Connection
{
public:
    // XOpenDisplay(nullptr) takes the display from DISPLAY and gives null when it cannot connect;
    // callers test the conversion to Display* first, and the destructor only closes a non-null
    // connection.
    Connection() : m_display(XOpenDisplay(nullptr)) { quietx::Keep(m_display); }
    ~Connection()
    {
        if (m_display) {
            quietx::Forget(m_display);
            XCloseDisplay(m_display);
        }
    }
    Display* operator->() const { return m_display; }
    operator Display*() const { return m_display; }

private:
    Display* m_display;
};

bool WindowPid(Display* display, Window window, pid_t& pid)
{
    // With only_if_exists set to True, None means no client ever created the atom, so no window
    // can carry the property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return false;
    // Xlib hands format-32 data back as an array of long, which is why the value is read as
    // unsigned long and not as a 32-bit integer.
    const bool found = count == 1 && format == 32;
    if (found)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return found;
}

std::string WindowTitle(Display* display, Window window)
{
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length is counted in 32-bit units, so at most 4096 bytes of title are read; for format 8
    // data, count is the number of bytes.
    if (XGetWindowProperty(display, window, nameAtom, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

} // namespace

// Only direct children of the root are checked, so a client window that a window manager has
// reparented into a frame is not among them.
std::vector<TopWindow> MappedWindowsOf(pid_t pid)
{
    std::vector<TopWindow> windows;
    Connection display;
    if (!display)
        return windows;
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(static_cast<Display*>(display)), &root, &parent, &children,
                    &count))
        return windows;
    for (unsigned int i = 0; i < count; ++i) {
        pid_t owner = 0;
        XWindowAttributes attributes;
        // IsViewable excludes windows that are unmapped or that have an unmapped ancestor.
        if (WindowPid(display, children[i], owner) && owner == pid &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            windows.push_back({children[i], WindowTitle(display, children[i])});
    }
    if (children)
        XFree(children);
    return windows;
}

std::vector<TopWindow> WaitForWindowsOf(pid_t pid, int timeoutMs)
{
    // waited counts sleeps, not elapsed time, so the X round trips come on top of it. With a
    // timeoutMs of 60000 there are up to 3001 checks, and the last one runs once waited reaches
    // 60000.
    for (int waited = 0;; waited += 20) {
        std::vector<TopWindow> windows = MappedWindowsOf(pid);
        if (!windows.empty() || waited >= timeoutMs)
            return windows;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CloseWindow(unsigned long id)
{
    Connection display;
    if (!display)
        return;
    xclose::SendCloseRequest(display, id);
}

} // namespace testdisplay
