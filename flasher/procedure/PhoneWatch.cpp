#include "PhoneWatch.h"

#include <string>

namespace {

const char kListHeader[] = "List of devices attached";

}  // namespace

PhonePresence ReadDeviceList(std::string_view output) {
    const size_t header = output.find(kListHeader);
    if (header == std::string_view::npos) return PhonePresence::Unknown;
    size_t at = output.find('\n', header);
    while (at != std::string_view::npos && at < output.size()) {
        const size_t begin = at + 1;
        size_t end = output.find('\n', begin);
        std::string_view line = output.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const size_t tab = line.find('\t');
        if (tab != std::string_view::npos && tab > 0 && line.substr(tab + 1) != "offline") return PhonePresence::Listed;
        at = end;
    }
    return PhonePresence::Unlisted;
}

PhoneWatch::PhoneWatch(Probe probe, std::shared_ptr<const std::atomic<int>> removals, DWORD pollMs)
    : probe_(std::move(probe)), removals_(std::move(removals)), pollMs_(pollMs) {}

void PhoneWatch::Arm(DWORD absenceAllowedMs) {
    allowedMs_ = absenceAllowedMs;
    removalsSeen_ = removals_ ? removals_->load() : 0;
    removalReported_ = false;
    polled_ = false;
    emptyPolls_ = 0;
    away_ = false;
}

bool PhoneWatch::Gone() {
    const ULONGLONG now = GetTickCount64();
    bool pollNow = !polled_ || now - lastPoll_ >= pollMs_;
    if (removals_) {
        const int reported = removals_->load();
        if (reported != removalsSeen_) {
            removalsSeen_ = reported;
            removalReported_ = true;
            pollNow = true;  // a removal is checked at once
        }
    }
    if (pollNow && probe_) {
        const PhonePresence presence = probe_();
        lastPoll_ = GetTickCount64();
        polled_ = true;
        if (presence == PhonePresence::Listed) {
            removalReported_ = false;
            emptyPolls_ = 0;
            away_ = false;
        } else {
            if (presence == PhonePresence::Unlisted) ++emptyPolls_;
            // A removal report that the list cannot deny counts; an
            // unreadable list alone proves nothing.
            const bool missing = emptyPolls_ >= 2 || removalReported_;
            if (missing && !away_) {
                away_ = true;
                awaySince_ = now;
            }
        }
    }
    return away_ && GetTickCount64() - awaySince_ >= allowedMs_;
}
