// Watches the top-level windows of a display as the X server sees them:
// where and how large each was when it was mapped, and every place and size
// it took after. Polling a window's geometry can miss a first showing at a
// wrong size; the server's own notifications cannot.
#pragma once

#include "PrivateDisplay.h"

#include <map>
#include <string>
#include <vector>

namespace privatedisplay {

class TopLevelWatch
{
public:
    // Starts watching the display's root window at once: windows created
    // before this are seen from their next change only.
    explicit TopLevelWatch(const std::string& displayName);
    ~TopLevelWatch();
    TopLevelWatch(const TopLevelWatch&) = delete;
    TopLevelWatch& operator=(const TopLevelWatch&) = delete;

    bool IsReady() const { return m_display != nullptr; }
    // The geometries of the window from its first mapping on: the first is
    // the one it was mapped with, then one for each change. Empty when it
    // was never mapped.
    std::vector<Rect> GeometriesSinceMapped(unsigned long window);

private:
    void Drain();

    struct Seen
    {
        Rect current;
        bool mapped = false;
        std::vector<Rect> sinceMapped;
    };
    void* m_display = nullptr;
    std::map<unsigned long, Seen> m_windows;
};

} // namespace privatedisplay
