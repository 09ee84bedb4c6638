/*
 * Finds where a window can sit in a monitor's work area without covering another window, and moves
 * it there. The four sides of the kept rectangle are tried first, each clamped into the area. If
 * none of them works, the spot covering the least, among those sides and the area's corners, is
 * taken, and KeepOutOfTheWay minimizes the window if even that spot covers something.
 */
#include "ui/OutOfTheWay.h"

#include <algorithm>
#include <vector>

namespace {

// Length two spans share, zero when they are apart: spans 0..100 and 50..200 share min(100,200) -
// max(0,50) = 50.
LONG Overlap(LONG aFrom, LONG aTo, LONG bFrom, LONG bTo) {
    return std::max(0L, std::min(aTo, bTo) - std::max(aFrom, bFrom));
}

long long CoveredArea(POINT at, SIZE size, const RECT& keep) {
    return static_cast<long long>(Overlap(at.x, at.x + size.cx, keep.left, keep.right)) *
           Overlap(at.y, at.y + size.cy, keep.top, keep.bottom);
}

// Inside the work area as far as it can be; a window larger than the area
// keeps its top-left corner in it.
POINT Clamped(POINT at, SIZE size, const RECT& workArea) {
    // The max is applied last, so the left or top edge wins: with an area of 0..1920 and a width
    // of 400, x 1700 becomes min(1700, 1520) = 1520.
    at.x = std::max(workArea.left, std::min(at.x, workArea.right - size.cx));
    at.y = std::max(workArea.top, std::min(at.y, workArea.bottom - size.cy));
    return at;
}

}  // namespace

Placement PlaceOutOfTheWay(SIZE size, const RECT& keep, const RECT& workArea) {
    const std::vector<POINT> beside = {{keep.right, keep.top},
                                       {keep.left - size.cx, keep.top},
                                       {keep.left, keep.bottom},
                                       {keep.left, keep.top - size.cy}};
    for (const POINT& wanted : beside) {
        const POINT at = Clamped(wanted, size, workArea);
        // Clamping can push a side spot back onto keep, and it leaves a window larger than the
        // area hanging past the right or bottom edge, so both are checked again after it.
        if (at.x + size.cx <= workArea.right && at.y + size.cy <= workArea.bottom && CoveredArea(at, size, keep) == 0)
            return {at, true};
    }
    std::vector<POINT> candidates;
    for (const POINT& wanted : beside) candidates.push_back(Clamped(wanted, size, workArea));
    for (const POINT& corner : std::vector<POINT>{{workArea.left, workArea.top},
                                                  {workArea.right - size.cx, workArea.top},
                                                  {workArea.left, workArea.bottom - size.cy},
                                                  {workArea.right - size.cx, workArea.bottom - size.cy}})
        candidates.push_back(Clamped(corner, size, workArea));
    // min_element keeps the first of equal minima, so sides win ties over corners, in the order
    // right, left, below, above.
    const auto least = std::min_element(candidates.begin(), candidates.end(), [&](POINT a, POINT b) {
        return CoveredArea(a, size, keep) < CoveredArea(b, size, keep);
    });
    return {*least, CoveredArea(*least, size, keep) == 0};
}

void KeepOutOfTheWay(HWND window, HWND keep) {
    // Topmost is dropped even when keep is no longer a window and nothing is moved.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!keep || !IsWindow(keep)) return;
    RECT own = {}, kept = {};
    if (!GetWindowRect(window, &own) || !GetWindowRect(keep, &kept)) return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(keep, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const SIZE size = {own.right - own.left, own.bottom - own.top};
    const Placement place = PlaceOutOfTheWay(size, kept, monitor.rcWork);
    SetWindowPos(window, HWND_NOTOPMOST, place.topLeft.x, place.topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (!place.clear) ShowWindow(window, SW_SHOWMINNOACTIVE);
}

void BringBackToFront(HWND window) {
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}
