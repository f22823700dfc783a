/*
 * Builds per-window geometry histories from the X server's structure notifications on the root
 * window. The constructor subscribes, and each query first drains queued events into records keyed
 * by window id.
 */
#include "TopLevelWatch.h"

#include <X11/Xlib.h>

namespace privatedisplay {

namespace {

Display* Dpy(void* display)
{
    return static_cast<Display*>(display);
}

bool operator!=(const Rect& a, const Rect& b)
{
    return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
}

} // namespace

TopLevelWatch::TopLevelWatch(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return;
    // XSync waits until the server has applied the selection, so later events are not missed.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    m_display = display;
}

TopLevelWatch::~TopLevelWatch()
{
    if (m_display)
        XCloseDisplay(Dpy(m_display));
}

std::vector<Rect> TopLevelWatch::GeometriesSinceMapped(unsigned long window)
{
    Drain();
    const auto seen = m_windows.find(window);
    return seen == m_windows.end() ? std::vector<Rect>() : seen->second.sinceMapped;
}

void TopLevelWatch::Drain()
{
    if (!m_display)
        return;
    Display* display = Dpy(m_display);
    // Syncing first puts every event produced up to this call in the queue before the loop reads
    // it.
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case CreateNotify: {
            const XCreateWindowEvent& e = event.xcreatewindow;
            // A new window replaces any old record with the same id, starting unmapped with no
            // history.
            m_windows[e.window] = Seen{Rect{e.x, e.y, e.width, e.height}, false, {}};
            break;
        }
        case ConfigureNotify: {
            const XConfigureEvent& e = event.xconfigure;
            Seen& seen = m_windows[e.window];
            const Rect now{e.x, e.y, e.width, e.height};
            // back() exists because mapped is set only after MapNotify pushed an entry. Moving 0,0
            // to 10,10 appends; repeating 10,10 appends nothing.
            if (seen.mapped && now != seen.sinceMapped.back())
                seen.sinceMapped.push_back(now);
            seen.current = now;
            break;
        }
        case MapNotify: {
            Seen& seen = m_windows[event.xmap.window];
            // Only the first mapping records a geometry; a later remap adds nothing.
            if (!seen.mapped)
                seen.sinceMapped.push_back(seen.current);
            seen.mapped = true;
            break;
        }
        default:
            break;
        }
    }
}

} // namespace privatedisplay
