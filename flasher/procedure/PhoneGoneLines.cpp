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

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A recovery tags each line of its log with a letter and a colon ("E:",
// "I:", "W:"): text right after such a tag is the recovery's, not adb's.
bool AfterRecoveryTag(std::string_view line, size_t at) {
    return at >= 2 && line[at - 1] == ':' && IsLetter(line[at - 2]) && (at == 2 || !IsLetter(line[at - 3]));
}

// adb's whole message as the tail of the line, wherever it begins.
bool EndsWithWholeMessage(std::string_view line) {
    for (const std::string_view prefix : kPrefixes) {
        for (size_t at = line.find(prefix, 1); at != std::string_view::npos; at = line.find(prefix, at + 1))
            if (!AfterRecoveryTag(line, at) && IsWholeMessage(line.substr(at))) return true;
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
    seen_ = false;
}

void PhoneGoneLines::Feed(std::string_view output) {
    for (char c : output) {
        if (c == '\r' || c == '\n') {
            if (SaysPhoneGone(partial_) || EndsWithWholeMessage(partial_)) seen_ = true;
            partial_.clear();
            continue;
        }
        if (partial_.size() < kLongestLine) partial_ += c;
    }
    // A line still being printed already says what it says from its start;
    // after its start, only its end shows whether adb's message is whole.
    if (SaysPhoneGone(partial_)) seen_ = true;
}
