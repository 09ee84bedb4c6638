#include "backup/PartialRestores.h"

#include "backup/BackupReply.h"

namespace {

constexpr int kItemBits[] = {1, 2, 4};

int CountOf(const PhoneCounts& counts, int bit) {
    return bit == 1 ? counts.contacts : bit == 2 ? counts.messages : counts.calls;
}

}  // namespace

PartialRestores& PartialRestores::ThisRun() {
    static PartialRestores record;
    return record;
}

bool PartialRestores::Has(const std::string& phone, const std::string& path) const {
    if (phone.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count({phone, path}) != 0;
}

int PartialRestores::StillOnPhone(const std::string& phone, const std::string& path, const PhoneCounts& now) {
    if (phone.empty()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find({phone, path});
    if (found == entries_.end()) return 0;
    Entry& entry = found->second;
    // A count never read, or fallen below what the restore left, is no
    // evidence the item is still there.
    int kept = 0;
    for (const int bit : kItemBits) {
        const int after = CountOf(entry.after, bit);
        if ((entry.restored & bit) && after >= 0 && CountOf(now, bit) >= after) kept |= bit;
    }
    entry.restored = kept;
    if (kept == 0) entries_.erase(found);
    return kept;
}

int PartialRestores::Restored(const std::string& phone, const std::string& path) const {
    if (phone.empty()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find({phone, path});
    return found == entries_.end() ? 0 : found->second.restored;
}

void PartialRestores::Asked(const std::string& phone, const std::string& path, int asked, bool whole) {
    std::lock_guard<std::mutex> lock(mutex_);
    underWay_ = UnderWay{{phone, path}, asked, 0, whole, true};
    // Counts still due for another backup would show this restore's items too.
    if (countsFor_ != underWay_.key) countsDue_ = 0;
}

bool PartialRestores::Heard(std::string_view reply) {
    if (const int bit = ParseRestoreReplyBit(reply)) return Confirmed(bit);
    PhoneCounts counts;
    if (reply.find('(') != std::string_view::npos && ParsePhoneCounts(reply, counts)) CountsRead(counts);
    return false;
}

bool PartialRestores::Confirmed(int bit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!underWay_.active || !(underWay_.asked & bit) || (underWay_.confirmed & bit)) return false;
    underWay_.confirmed |= bit;
    const bool ended = underWay_.confirmed == underWay_.asked;
    if (ended) underWay_.active = false;
    const Key& key = underWay_.key;
    if (ended && underWay_.whole) {
        // Every item of the backup is on the phone: a later choice restores
        // it whole. A phone whose serial is unknown may be any of them.
        ForgetBackup(key);
        return false;
    }
    if (key.first.empty()) return false;
    Entry& entry = entries_[key];
    entry.restored |= bit;
    entry.after = PhoneCounts{-1, -1, -1};
    countsFor_ = key;
    ++countsDue_;
    return true;
}

void PartialRestores::CountsRead(const PhoneCounts& counts) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (countsDue_ == 0) return;
    --countsDue_;
    const auto found = entries_.find(countsFor_);
    if (found != entries_.end()) found->second.after = counts;
}

void PartialRestores::ForgetBackup(const Key& key) {
    if (!key.first.empty()) {
        entries_.erase(key);
        return;
    }
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->first.second == key.second ? entries_.erase(it) : std::next(it);
}

void PartialRestores::LinkRenewed() {
    std::lock_guard<std::mutex> lock(mutex_);
    countsDue_ = 0;
}

void PartialRestores::Flashed(const std::string& phone) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();)
        it = phone.empty() || it->first.first == phone ? entries_.erase(it) : std::next(it);
    if (phone.empty() || underWay_.key.first == phone) underWay_.active = false;
}

int PartialRestores::BackupItems(const std::string& path, int now) {
    std::lock_guard<std::mutex> lock(mutex_);
    return backupItems_[path] |= now;
}
