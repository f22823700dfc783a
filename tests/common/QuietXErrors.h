// X errors on the tests' own display connections are expected (a window can
// vanish between listing it and reading its properties) and must not end the
// test process through Xlib's default handler. Errors on any other
// connection, such as the toolkit's, still go to the handler that was there.
#pragma once

#include <X11/Xlib.h>
#include <algorithm>
#include <mutex>
#include <vector>

namespace quietx {

inline std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

inline std::vector<Display*>& Quiet()
{
    static std::vector<Display*> displays;
    return displays;
}

inline XErrorHandler& Previous()
{
    static XErrorHandler previous = nullptr;
    return previous;
}

inline int OnError(Display* display, XErrorEvent* error)
{
    XErrorHandler previous;
    {
        std::lock_guard<std::mutex> guard(Lock());
        const auto& quiet = Quiet();
        if (std::find(quiet.begin(), quiet.end(), display) != quiet.end())
            return 0;
        previous = Previous();
    }
    return previous ? previous(display, error) : 0;
}

// Call right after XOpenDisplay; Forget before XCloseDisplay.
inline void Keep(Display* display)
{
    if (!display)
        return;
    std::lock_guard<std::mutex> guard(Lock());
    const XErrorHandler current = XSetErrorHandler(OnError);
    if (current != OnError)
        Previous() = current;
    Quiet().push_back(display);
}

inline void Forget(Display* display)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto& quiet = Quiet();
    quiet.erase(std::remove(quiet.begin(), quiet.end(), display), quiet.end());
}

} // namespace quietx
