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

// A recovery tags each line of its log with a capital and a colon ("E:",
// "I:", "W:"); the tagged line is the recovery's to its end.
constexpr std::string_view kRecoveryTags = "EIW";

bool IsRecoveryTag(std::string_view text, size_t at) {
    return at + 1 < text.size() && kRecoveryTags.find(text[at]) != std::string_view::npos && text[at + 1] == ':';
}

// Where the first recovery tag in `text` stands; npos when it holds none.
size_t FirstRecoveryTag(std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at)
        if (IsRecoveryTag(text, at)) return at;
    return std::string_view::npos;
}

// What an ended line says of the phone. adb's whole message at its end
// counts wherever it begins, unless a recovery's tag stands before it: a
// line that begins with one is the recovery's; one after earlier text may
// be the recovery's line landing on a prompt, or adb's line after a prompt
// that ends in such letters ("... I:"), which the text cannot tell.
PhoneGoneLines::Verdict JudgeLine(std::string_view line) {
    if (SaysPhoneGone(line)) return PhoneGoneLines::Verdict::kGone;
    if (IsRecoveryTag(line, 0)) return PhoneGoneLines::Verdict::kNothing;
    PhoneGoneLines::Verdict verdict = PhoneGoneLines::Verdict::kNothing;
    for (const std::string_view prefix : kPrefixes) {
        for (size_t at = line.find(prefix, 1); at != std::string_view::npos; at = line.find(prefix, at + 1)) {
            if (!IsWholeMessage(line.substr(at))) continue;
            if (FirstRecoveryTag(line.substr(0, at)) == std::string_view::npos) return PhoneGoneLines::Verdict::kGone;
            verdict = PhoneGoneLines::Verdict::kDoubtful;
        }
    }
    return verdict;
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
    doubtful_ = false;
}

void PhoneGoneLines::Feed(std::string_view output) {
    for (char c : output) {
        if (c == '\r' || c == '\n') {
            const Verdict verdict = JudgeLine(partial_);
            if (verdict == Verdict::kGone) seen_ = true;
            if (verdict == Verdict::kDoubtful) doubtful_ = true;
            partial_.clear();
            continue;
        }
        if (partial_.size() < kLongestLine) partial_ += c;
    }
    // A line still being printed already says what it says from its start;
    // after its start, only its end shows whether adb's message is whole.
    if (SaysPhoneGone(partial_)) seen_ = true;
}

bool PhoneGoneLines::TakeDoubt() {
    const bool doubtful = doubtful_;
    doubtful_ = false;
    return doubtful;
}
