// A flash as the suite's programs see it, held by a thread of the test: the
// flash-under-way mark (or the mark of its result page showing), taken on
// construction and let go by Release() or the destructor. It stands for a
// flash, or a result page, whose end the test chooses.
#pragma once

#include <windows.h>

#include <thread>

namespace testsupport {

class HeldFlashMark {
public:
    enum Which { kUnderWay, kResultShown };

    // Returns once the mark is held (or could not be taken within 30 s).
    explicit HeldFlashMark(Which which = kUnderWay);
    ~HeldFlashMark();
    HeldFlashMark(const HeldFlashMark&) = delete;
    HeldFlashMark& operator=(const HeldFlashMark&) = delete;

    // Ends the flash (or leaves its result page): the mark is gone when this returns.
    void Release();

private:
    HANDLE held_;
    HANDLE release_;
    std::thread holder_;
};

}  // namespace testsupport
