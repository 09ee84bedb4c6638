/*
 * Keeps, under one mutex, a record by phone and backup of the items a restore asked for, and
 * decides from counts read at a retry which items to leave out. Asked stores each item's baseline
 * when the request goes out. Heard sends each service reply either to Confirmed, which marks an
 * item and asks for counts, or to CountsRead, which stores the count read after that confirmation.
 * Decide later compares a retry's counts with those stored values and drops the items the phone no
 * longer shows. Flashed and ForgetBackup drop whole entries, and countsFor_ with countsDue_ tie
 * each counts reply to the restore that asked for it.
 */
#include "backup/PartialRestores.h"

#include "backup/BackupReply.h"

namespace {

// These are the item bits walked when a request is recorded; CountOf maps 1 to contacts, 2 to
// messages and any other bit to calls.
constexpr int kItemBits[] = {1, 2, 4};

int CountOf(const PhoneCounts& counts, int bit) {
    return bit == 1 ? counts.contacts : bit == 2 ? counts.messages : counts.calls;
}

}  // namespace

// A function-local static is built on the first call and shared by every caller for the rest of
// the run.
PartialRestores& PartialRestores::ThisRun() {
    static PartialRestores record;
    return record;
}

bool PartialRestores::Has(const std::string& phone, const std::string& path) const {
    // An unknown serial is never recorded, so there is nothing to find for it.
    if (phone.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count({phone, path}) != 0;
}

PartialRestores::Decision PartialRestores::Decide(const std::string& phone, const std::string& path,
                                                  const PhoneCounts& now) {
    Decision decision;
    if (phone.empty()) return decision;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find({phone, path});
    if (found == entries_.end()) return decision;
    Entry& entry = found->second;
    for (auto it = entry.begin(); it != entry.end();) {
        const int bit = it->first;
        ItemState& item = it->second;
        const int count = CountOf(now, bit);
        // This is -1 when Records was never told of this file; then, without an after count, whole
        // is -1 and only a rise above the baseline can keep the item.
        const int records = RecordsOf(path, bit);
        // The count that shows the item whole: the one read after the phone
        // confirmed it, else the baseline with the backup's records added
        // (an item of no records tells nothing, and restoring it adds none).
        const int whole = item.after >= 0 ? item.after
                          : item.before >= 0 && records > 0 ? item.before + records
                                                            : -1;
        // Example: a baseline of 10 contacts, 5 records in the backup and no after count give
        // whole 15; a retry count of 15 or more sets onPhone, 12 sets unclear, and 10 or fewer
        // drops the item.
        if (whole >= 0 && count >= whole) {
            decision.onPhone |= bit;
            item.unclear = false;
            ++it;
        } else if (item.before >= 0 && count > item.before) {
            decision.unclear |= bit;
            item.unclear = true;
            ++it;
        } else {
            // The item is dropped from the record and, missing from the decision, is restored
            // again.
            it = entry.erase(it);
        }
    }
    // An entry with no items left is removed, so Has then answers false for this phone and backup.
    if (entry.empty()) entries_.erase(found);
    return decision;
}

int PartialRestores::Restored(const std::string& phone, const std::string& path) const {
    if (phone.empty()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find({phone, path});
    if (found == entries_.end()) return 0;
    int mask = 0;
    for (const auto& [bit, item] : found->second)
        if (item.confirmed || item.unclear) mask |= bit;
    return mask;
}

void PartialRestores::Asked(const std::string& phone, const std::string& path, int asked, bool whole,
                            const PhoneCounts& before) {
    std::lock_guard<std::mutex> lock(mutex_);
    // underWay_ is replaced even for an unknown serial, so replies about this request still match
    // it.
    underWay_ = UnderWay{{phone, path}, asked, 0, whole, true};
    // Counts still due for another backup would show this restore's items too.
    if (countsFor_ != underWay_.key) countsDue_ = 0;
    if (phone.empty()) return;
    // From the request on, the phone may restore an item without the reply
    // reaching this PC (the cable pulled): the baseline tells a retry.
    Entry& entry = entries_[underWay_.key];
    // Items asked this time are reset to the new baseline with no after count; the entry's other
    // items keep their state.
    for (const int bit : kItemBits)
        if (asked & bit) entry[bit] = ItemState{CountOf(before, bit), -1, false, false};
}

void PartialRestores::Records(const std::string& path, int bit, int records) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_[{path, bit}] = records;
}

int PartialRestores::RecordsOf(const std::string& path, int bit) const {
    const auto found = records_.find({path, bit});
    return found == records_.end() ? -1 : found->second;
}

bool PartialRestores::Heard(std::string_view reply) {
    // A nonzero restore-reply bit is a confirmation; otherwise a reply holding '(' that parses as
    // counts is taken as counts read.
    if (const int bit = ParseRestoreReplyBit(reply)) return Confirmed(bit);
    PhoneCounts counts;
    if (reply.find('(') != std::string_view::npos && ParsePhoneCounts(reply, counts)) CountsRead(counts);
    return false;
}

bool PartialRestores::Confirmed(int bit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replies with no restore under way, for an item that was not asked, or repeating an item
    // already confirmed are ignored, so each bit counts once.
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
    // If the restore was partial and the serial is unknown, nothing is recorded and no counts are
    // asked.
    if (key.first.empty()) return false;
    ItemState& item = entries_[key][bit];
    item.confirmed = true;
    // This clears any earlier count so that only the counts reply due next can fill it in.
    item.after = -1;
    countsFor_ = key;
    // Each confirmation waits for one counts reply; the true return tells the caller to request
    // it.
    ++countsDue_;
    return true;
}

void PartialRestores::CountsRead(const PhoneCounts& counts) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts nobody asked for, or those left over after LinkRenewed, are ignored.
    if (countsDue_ == 0) return;
    --countsDue_;
    const auto found = entries_.find(countsFor_);
    if (found == entries_.end()) return;
    for (auto& [bit, item] : found->second)
        if (item.confirmed) item.after = CountOf(counts, bit);
}

void PartialRestores::ForgetBackup(const Key& key) {
    if (!key.first.empty()) {
        entries_.erase(key);
        return;
    }
    // The caller already holds the mutex; with an empty serial, every phone's entry for this path
    // is erased.
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->first.second == key.second ? entries_.erase(it) : std::next(it);
}

void PartialRestores::LinkRenewed() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts replies still pending are no longer matched; confirmations of the restore under way
    // still count.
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
    // The stored mask only grows: calls with 3 and then 1 both return 3.
    return backupItems_[path] |= now;
}
