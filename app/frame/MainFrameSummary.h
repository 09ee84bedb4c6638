// What the main frame keeps of the phone data summary: the popup while it is
// open (the phone's counts are the frame's own).
#pragma once

#include <windows.h>

#include "phonelink/PhoneCounts.h"

class PhoneMsg;

struct FrameSummary {
    HWND popup = nullptr;        // the summary window; its object lives while the window does
    PhoneMsg* window = nullptr;  // deletes itself when its window goes

    PhoneMsg* Open() const { return IsWindow(popup) ? window : nullptr; }
};
