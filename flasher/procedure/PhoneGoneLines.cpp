#include "PhoneGoneLines.h"

namespace {

// A longer line is judged on its start.
constexpr size_t kLongestLine = 4096;

}  // namespace

bool SaysPhoneGone(std::string_view line) {
    for (const std::string_view said : {"error: closed", "no devices/emulators found", "device offline"})
        if (line.find(said) != std::string_view::npos) return true;
    // "error: device 'E2E0001' not found"
    const size_t named = line.find("device '");
    return named != std::string_view::npos && line.find("' not found", named) != std::string_view::npos;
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
