#include "HeldFlashMark.h"

#include <memory>

#include "win32/FlashUnderWay.h"

namespace testsupport {

HeldFlashMark::HeldFlashMark(Which which)
    : held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    holder_ = std::thread([this, which] {
        // Owned by this thread, as the flash's worker (or the UI thread) owns its own.
        std::unique_ptr<FlashUnderWayMark> underWay;
        std::unique_ptr<FlashResultShownMark> resultShown;
        if (which == kResultShown) resultShown = std::make_unique<FlashResultShownMark>();
        else underWay = std::make_unique<FlashUnderWayMark>();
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
