#include "win32/FlashUnderWay.h"

namespace {

const wchar_t kFlashMutexName[] = L"Local\\TorvanikFlashUnderWay";

HANDLE OpenFlashMutex() { return OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kFlashMutexName); }

}  // namespace

FlashUnderWayMark::FlashUnderWayMark() {
    mutex_ = CreateMutexW(nullptr, FALSE, kFlashMutexName);
    if (!mutex_) return;
    // Another holder (an earlier flash still letting go) is waited for briefly;
    // the mark counts as held either way, since its handle keeps the name alive.
    const DWORD got = WaitForSingleObject(mutex_, 5000);
    owned_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

FlashUnderWayMark::~FlashUnderWayMark() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
}

bool FlashUnderWayAnywhere() {
    HANDLE mutex = OpenFlashMutex();
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

bool WaitUntilNoFlash(DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        HANDLE mutex = OpenFlashMutex();
        if (!mutex) return true;
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG spent = GetTickCount64() - start;
            left = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
        }
        const DWORD got = WaitForSingleObject(mutex, left);
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) ReleaseMutex(mutex);
        CloseHandle(mutex);
        if (got == WAIT_TIMEOUT || (got == WAIT_FAILED && left == 0)) return !FlashUnderWayAnywhere();
        // The holder has let go and closes its handle a moment later (or
        // the wait failed): look again shortly.
        Sleep(got == WAIT_FAILED ? 50 : 20);
    }
}
