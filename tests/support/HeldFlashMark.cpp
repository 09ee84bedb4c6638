#include "HeldFlashMark.h"

#include "win32/FlashUnderWay.h"

namespace testsupport {

HeldFlashMark::HeldFlashMark()
    : held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    holder_ = std::thread([this] {
        FlashUnderWayMark mark;  // owned by this thread, as the flash's worker owns its own
        SetEvent(held_);
        // A test that never lets go still ends its flash after five minutes.
        WaitForSingleObject(release_, 300000);
    });
    WaitForSingleObject(held_, 30000);
}

HeldFlashMark::~HeldFlashMark() {
    Release();
    CloseHandle(held_);
    CloseHandle(release_);
}

void HeldFlashMark::Release() {
    SetEvent(release_);
    if (holder_.joinable()) holder_.join();
}

}  // namespace testsupport
