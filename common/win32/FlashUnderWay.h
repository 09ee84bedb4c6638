// Whether a flash is under way, as every program of the suite sees it: the
// flash's worker holds one named mutex from its start to its end. A killed
// program's handle closes with it, so the mark never outlives its flash.
#pragma once

#include <windows.h>

// Held by the flash's worker thread for the flash's whole life. Construct
// and destroy it on that thread: the mutex is owned by the thread that made
// it, and waiters see the flash end when that thread lets it go.
class FlashUnderWayMark {
public:
    FlashUnderWayMark();
    ~FlashUnderWayMark();
    FlashUnderWayMark(const FlashUnderWayMark&) = delete;
    FlashUnderWayMark& operator=(const FlashUnderWayMark&) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

// True while a flash is under way in any program of this session.
bool FlashUnderWayAnywhere();

// Waits until no flash is under way, for at most `timeoutMs` (INFINITE
// allowed). True once none is; false when the time ran out first. Never
// call it on the flash's own thread.
bool WaitUntilNoFlash(DWORD timeoutMs);
