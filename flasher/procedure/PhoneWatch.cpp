#include "PhoneWatch.h"

namespace {

const char kListHeader[] = "List of devices attached";

}  // namespace

const char kOfflineState[] = "offline";

PhoneListing ReadDeviceList(std::string_view output) {
    PhoneListing listing;
    const size_t header = output.find(kListHeader);
    if (header == std::string_view::npos) return listing;
    listing.presence = PhonePresence::Unlisted;
    size_t at = output.find('\n', header);
    while (at != std::string_view::npos && at < output.size()) {
        const size_t begin = at + 1;
        size_t end = output.find('\n', begin);
        std::string_view line = output.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const size_t tab = line.find('\t');
        if (tab != std::string_view::npos && tab > 0) {
            const std::string_view state = line.substr(tab + 1);
            // An offline phone is not there for a step, but the start check names it.
            if (state == kOfflineState) {
                listing.state = kOfflineState;
            } else {
                listing.presence = PhonePresence::Listed;
                listing.state.assign(state);
                return listing;
            }
        }
        at = end;
    }
    return listing;
}

bool IsRecoveryState(std::string_view state) {
    return state == "recovery" || state == "sideload" || state == "rescue";
}

PhoneWatch::PhoneWatch(Probe probe, std::shared_ptr<const std::atomic<int>> removals, DWORD pollMs)
    : probe_(std::move(probe)), removals_(std::move(removals)), pollMs_(pollMs) {
    removalsSeen_ = removals_ ? removals_->load() : 0;
}

void PhoneWatch::Arm(DWORD absenceAllowedMs, bool recoveryExpected) {
    allowedMs_ = absenceAllowedMs;
    recoveryExpected_ = recoveryExpected;
    polled_ = false;  // the step's first look asks the list at once
    emptyPolls_ = 0;
    TakeReports();
    awaySpell_ = away_;
    checkpointSpell_ = awaySpell_;
    // A phone still away when the step begins gets the step's own allowance,
    // but its absence is not forgotten.
    if (away_) awaySince_ = GetTickCount64();
}

bool PhoneWatch::TakeReports() {
    if (!removals_) return false;
    const int reported = removals_->load();
    if (reported == removalsSeen_) return false;
    removalsSeen_ = reported;
    removalReported_ = true;
    lookDue_ = true;
    // The phone's own device left USB, however briefly: a list that shows
    // it again does not undo that.
    awaySpell_ = true;
    return true;
}

bool PhoneWatch::Count(const PhoneListing& listing, ULONGLONG now) {
    lastPoll_ = GetTickCount64();
    polled_ = true;
    lookDue_ = false;
    if (listing.presence == PhonePresence::Listed) {
        const bool hadGone = away_ || removalReported_;
        if (!hadGone || !recoveryExpected_ || IsRecoveryState(listing.state)) {
            removalReported_ = false;
            emptyPolls_ = 0;
            away_ = false;
            return true;
        }
        // Back, but not in the mode the step works in: still away.
    } else if (listing.presence == PhonePresence::Unlisted) {
        // One such list is no absence yet: the phone offline for a moment, a
        // restarted adb server that has not found it yet.
        ++emptyPolls_;
    }
    // A removal report that the list cannot deny counts; an unreadable list
    // alone proves nothing.
    const bool missing = emptyPolls_ >= 2 || removalReported_;
    if (missing && !away_) {
        away_ = true;
        awaySince_ = now;
    }
    if (away_) awaySpell_ = true;
    return false;
}

bool PhoneWatch::Gone() {
    const ULONGLONG now = GetTickCount64();
    TakeReports();
    // A removal is checked at once.
    const bool pollNow = !polled_ || lookDue_ || now - lastPoll_ >= pollMs_;
    if (pollNow && probe_) Count(probe_(), now);
    return away_ && GetTickCount64() - awaySince_ >= allowedMs_;
}

bool PhoneWatch::Missing() {
    TakeReports();
    return away_ || removalReported_;
}

bool PhoneWatch::ConfirmPresent() {
    TakeReports();
    if (!probe_) return false;
    return Count(probe_(), GetTickCount64());
}
