// A flash under way as the suite's programs see it, held by a thread of the
// test: the flash-under-way mark, taken on construction and let go by
// Release() or the destructor. It stands for a flash whose end the test
// chooses.
#pragma once

#include <windows.h>

#include <thread>

namespace testsupport {

class HeldFlashMark {
public:
    // Returns once the mark is held (or could not be taken within 30 s).
    HeldFlashMark();
    ~HeldFlashMark();
    HeldFlashMark(const HeldFlashMark&) = delete;
    HeldFlashMark& operator=(const HeldFlashMark&) = delete;

    // Ends the flash: the mark is gone when this returns.
    void Release();

private:
    HANDLE held_;
    HANDLE release_;
    std::thread holder_;
};

}  // namespace testsupport
