#include "win32/FlashUnderWay.h"

namespace {

const wchar_t kUnderWayName[] = L"Local\\TorvanikFlashUnderWay";
const wchar_t kResultShownName[] = L"Local\\TorvanikFlashResultShown";

HANDLE OpenMark(const wchar_t* name) { return OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name); }

// A mark exists while any handle to its mutex is open: its holder keeps one
// for as long as it holds it.
bool MarkExists(const wchar_t* name) {
    HANDLE mutex = OpenMark(name);
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

DWORD TimeLeft(ULONGLONG start, DWORD timeoutMs) {
    if (timeoutMs == INFINITE) return INFINITE;
    const ULONGLONG spent = GetTickCount64() - start;
    return spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
}

// Waits until no one holds the mark, until the time from `start` is up.
bool WaitUntilGone(const wchar_t* name, ULONGLONG start, DWORD timeoutMs) {
    for (;;) {
        HANDLE mutex = OpenMark(name);
        if (!mutex) return true;
        const DWORD left = TimeLeft(start, timeoutMs);
        const DWORD got = WaitForSingleObject(mutex, left);
        // Abandoned: its holder died, which frees the mark as well.
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) ReleaseMutex(mutex);
        CloseHandle(mutex);
        if (got == WAIT_TIMEOUT || left == 0) return !MarkExists(name);
        // The holder has let go and closes its handle a moment later (or
        // the wait failed): look again shortly.
        Sleep(got == WAIT_FAILED ? 50 : 20);
    }
}

}  // namespace

FlashMark::FlashMark(const wchar_t* name) {
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    if (!mutex_) return;
    // Another holder (an earlier holder still letting go, a waiter that has
    // just taken it to see it free) is waited for briefly; the mark counts
    // as held either way, since its handle keeps the name alive.
    const DWORD got = WaitForSingleObject(mutex_, 5000);
    owned_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

FlashMark::~FlashMark() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
}

FlashUnderWayMark::FlashUnderWayMark() : FlashMark(kUnderWayName) {}

FlashResultShownMark::FlashResultShownMark() : FlashMark(kResultShownName) {}

bool FlashUnderWayAnywhere() { return MarkExists(kUnderWayName); }

bool FlashResultShownAnywhere() { return MarkExists(kResultShownName); }

bool FlashNotSeenThroughAnywhere() {
    // In this order: the result's mark is taken before the flash's is let
    // go, so a flash seen ended here has its result page seen next.
    return FlashUnderWayAnywhere() || FlashResultShownAnywhere();
}

bool WaitUntilFlashSeenThrough(DWORD timeoutMs, const std::function<void(FlashWait)>& waiting) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        // The flash's mark first, then its result's (see above); after each
        // wait both are looked at again, since the user may start another.
        if (FlashUnderWayAnywhere()) {
            if (waiting) waiting(FlashWait::UnderWay);
            if (!WaitUntilGone(kUnderWayName, start, timeoutMs)) return false;
            continue;
        }
        if (FlashResultShownAnywhere()) {
            if (waiting) waiting(FlashWait::ResultShown);
            if (!WaitUntilGone(kResultShownName, start, timeoutMs)) return false;
            continue;
        }
        return true;
    }
}
