#include "PhoneGoneLines.h"

namespace {

// A longer line is judged on its start.
constexpr size_t kLongestLine = 4096;

}  // namespace

bool SaysPhoneGone(std::string_view line) {
    // adb prints its errors at the start of a line; the same words elsewhere
    // (a recovery's "E:device '/dev/block/...' not found", a script's echo)
    // are not adb's.
    std::string_view said;
    for (const std::string_view prefix : {"error: ", "adb: error: "})
        if (line.substr(0, prefix.size()) == prefix) said = line.substr(prefix.size());
    if (said.empty()) return false;
    if (said.substr(0, 6) == "closed") return true;
    for (const std::string_view gone : {"no devices/emulators found", "device offline"})
        if (said.find(gone) != std::string_view::npos) return true;
    // "error: device 'E2E0001' not found", "adb: error: failed to get feature
    // set: device 'E2E0001' not found"
    const size_t named = said.find("device '");
    return named != std::string_view::npos && said.find("' not found", named) != std::string_view::npos;
}

void PhoneGoneLines::Reset() {
    partial_.clear();
    seen_ = false;
}

void PhoneGoneLines::Line() {
    if (SaysPhoneGone(partial_)) seen_ = true;
    partial_.clear();
}

void PhoneGoneLines::Feed(std::string_view output) {
    for (char c : output) {
        if (c == '\r' || c == '\n') {
            Line();
            continue;
        }
        if (partial_.size() < kLongestLine) partial_ += c;
    }
    // A line still being printed already says what it says.
    if (SaysPhoneGone(partial_)) seen_ = true;
}
