#include "shell/WindowPlacement.h"

#include <algorithm>
#include <wx/display.h>
#include <wx/window.h>

namespace {

// What of a moved window stays over the work area, at most: enough to take
// it by the caption and drag it back.
constexpr int kReachableStrip = 64;

// X keeps window positions as signed 16-bit numbers; a larger one wraps
// round to the other side.
constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;

int ToCoordinate(long v)
{
    return int(std::clamp<long>(v, kMinCoordinate, kMaxCoordinate));
}

} // namespace

wxRect WorkAreaOf(const wxWindow* window)
{
    const int index = wxDisplay::GetFromWindow(window);
    return wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
}

wxPoint CentredPlace(const wxSize& size, const wxRect& area)
{
    const long x = area.x + std::max(0L, (long(area.width) - size.x) / 2);
    const long y = area.y + std::max(0L, (long(area.height) - size.y) / 2);
    return wxPoint(ToCoordinate(x), ToCoordinate(y));
}

wxPoint PagePlace(const wxPoint& wanted, const wxSize& size, const wxRect& area)
{
    const long stripX = std::clamp(size.x, 1, kReachableStrip);
    const long stripY = std::clamp(size.y, 1, kReachableStrip);
    const long leftmost = long(area.x) - size.x + stripX;
    const long rightmost = std::max(leftmost, long(area.x) + area.width - stripX);
    const long lowest = std::max(long(area.y), long(area.y) + area.height - stripY);
    const long x = std::min(std::max(long(wanted.x), leftmost), rightmost);
    const long y = std::min(std::max(long(wanted.y), long(area.y)), lowest);
    return wxPoint(ToCoordinate(x), ToCoordinate(y));
}
