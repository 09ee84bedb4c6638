#include "backup/FlashedPhoneWatch.h"

#include "backup/PartialRestores.h"
#include "phonelink/PhoneSerial.h"
#include "win32/FlashUnderWay.h"

#include <thread>

void FlashedPhoneWatch::Look() {
    const bool flashing = FlashUnderWayAnywhere();
    if (flashing && !flashSeen_) {
        // A serial that cannot be read forgets every phone's records.
        std::thread([] { PartialRestores::ThisRun().Flashed(ConnectedPhoneSerial()); }).detach();
    }
    flashSeen_ = flashing;
}
