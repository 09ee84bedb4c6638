// Keeping the update dialog off the main window while the update waits for
// the user to see a flash through: beside the main window where the screen
// has room, else minimized until the update starts.
#pragma once

#include <windows.h>

struct Placement {
    POINT topLeft;
    bool clear;  // the window covers nothing of the one kept clear
};

// Where a window of `size` goes within `workArea` so as not to cover `keep`:
// beside it (right, left, below, above, in that order) where it fits
// wholly; otherwise where it covers the least of it.
Placement PlaceOutOfTheWay(SIZE size, const RECT& keep, const RECT& workArea);

// Takes `window` off `keep`, on `keep`'s screen, without activating it: no
// longer topmost, and beside `keep` where the screen has room; otherwise
// minimized, with its place where it covers the least of `keep` for when it
// is restored. (Behind `keep` would not last: the system brings a window
// it activates to the front.) Nothing is moved when `keep` is not a window.
void KeepOutOfTheWay(HWND window, HWND keep);

// Back from KeepOutOfTheWay: restored if minimized, topmost, in front.
void BringBackToFront(HWND window);
