/*
 * Asks the adb server for the serial of the phone that a target naming no phone reaches, and
 * returns it only when IsPhoneSerial accepts it; a failed query gives empty.
 */
#include "phonelink/PhoneSerial.h"

#include "adb/AdbClient.h"

namespace {
constexpr size_t kMaxSerialLength = 64;
}

std::string ConnectedPhoneSerial() {
    std::string failure;
    const std::optional<std::string> serial = AdbQueryText(AdbTarget{}, "host:get-serialno", failure);
    return serial && IsPhoneSerial(*serial) ? *serial : std::string();
}

bool IsPhoneSerial(const std::string& serial) {
    if (serial.empty() || serial.size() > kMaxSerialLength || serial == "unknown") return false;
    for (const char c : serial)
        if (c <= ' ' || c > '~') return false;
    return true;
}
