#include "PhoneGoneLines.h"

namespace {

// Of a longer line, this much is judged.
constexpr size_t kLongestLine = 4096;

constexpr std::string_view kPrefixes[] = {"error: ", "adb: error: "};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// adb's message and nothing after it: its words that the phone is gone end
// the text.
bool IsWholeMessage(std::string_view text) {
    text = WithoutTrailingBlanks(text);
    if (!SaysPhoneGone(text)) return false;
    for (const std::string_view end : {"error: closed", "no devices/emulators found", "device offline", "' not found"})
        if (EndsWith(text, end)) return true;
    return false;
}

// adb's whole message as the tail of the line, after a blank.
bool EndsWithWholeMessage(std::string_view line) {
    for (size_t at = 1; at < line.size(); ++at) {
        if (!IsBlank(line[at - 1])) continue;
        for (const std::string_view prefix : kPrefixes)
            if (line.substr(at, prefix.size()) == prefix && IsWholeMessage(line.substr(at))) return true;
    }
    return false;
}

}  // namespace

bool SaysPhoneGone(std::string_view text) {
    // adb prints its errors where its output begins; the same words elsewhere
    // (a recovery's "E:device '/dev/block/...' not found", a script's echo)
    // are not adb's.
    std::string_view said;
    for (const std::string_view prefix : kPrefixes)
        if (text.substr(0, prefix.size()) == prefix) said = text.substr(prefix.size());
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
    readsBegan_.clear();
    seen_ = false;
}

bool PhoneGoneLines::SaysMidLine() const {
    for (const size_t at : readsBegan_)
        if (IsWholeMessage(std::string_view(partial_).substr(at))) return true;
    return EndsWithWholeMessage(partial_);
}

void PhoneGoneLines::Feed(std::string_view output) {
    const bool resumed = !partial_.empty() && partial_.size() < kLongestLine;
    if (resumed && (readsBegan_.empty() || readsBegan_.back() != partial_.size())) readsBegan_.push_back(partial_.size());
    for (char c : output) {
        if (c == '\r' || c == '\n') {
            if (SaysPhoneGone(partial_) || SaysMidLine()) seen_ = true;
            partial_.clear();
            readsBegan_.clear();
            continue;
        }
        if (partial_.size() < kLongestLine) partial_ += c;
    }
    // A line still being printed already says what it says from its start;
    // after its start, only its end shows whether adb's message is whole.
    if (SaysPhoneGone(partial_)) seen_ = true;
}
