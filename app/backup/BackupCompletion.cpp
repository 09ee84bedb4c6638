/*
 * Tracks which chosen backup items' files have arrived. It skips copies started before the latest
 * Begin, and it yields the list entry only when the last pending file arrives and every file
 * shares one stamp.
 */
#include "backup/BackupCompletion.h"

namespace {
constexpr int kFileItems = 1 | 2 | 4;
}  // namespace

void BackupCompletion::Begin(int mask) {
    pending_ = mask & kFileItems;
    mixed_ = false;
    stamp_.clear();
    // Copies running now belong to the earlier backup, so Ended discards that many endings first.
    staleCopies_ = copiesRunning_;
}

bool BackupCompletion::Ended(const BackupPulls::Ended& copy, const std::string& phoneName, BackupRecord& record) {
    if (copiesRunning_ > 0) --copiesRunning_;
    if (staleCopies_ > 0) {
        --staleCopies_;
        return false;
    }
    const int bit = copy.reply.bit;
    if (!copy.pulled || !(pending_ & bit)) return false;
    // The entry names one stamp's folder: every file must lie in it.
    if (!stamp_.empty() && copy.reply.stamp != stamp_) mixed_ = true;
    stamp_ = copy.reply.stamp;
    pending_ &= ~bit;
    return pending_ == 0 && !mixed_ && BackupRecordOfFile(copy.localFile, phoneName, record);
}
