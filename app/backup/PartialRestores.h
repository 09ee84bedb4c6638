// The items of each backup that restores in this run of the program have
// already put on a phone while the backup as a whole did not complete, kept
// for that phone (its adb serial). Every backup window shares the one record
// of the run, so a retry of such a backup on the same phone, from any window,
// restores only the other items: the phone adds what it restores, so an item
// restored twice would stand twice on it. Another phone, or one whose serial
// could not be read, gets the backup whole. Nothing is kept past the run: the
// phone's data may have changed before the next start, so a restore then is
// whole. Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

class PartialRestores {
public:
    // The record of this run of the program.
    static PartialRestores& ThisRun();

    // The items of `available` (bits 1, 2, 4) still to restore from the
    // backup at `path` to the phone `phone` (empty: its serial is unknown).
    int Remaining(const std::string& phone, const std::string& path, int available) const;
    // Items of the backup the phone has confirmed as restored.
    int Restored(const std::string& phone, const std::string& path) const;
    // A restore of the backup to the phone ended before every item was
    // restored; the phone confirmed `restored`. Nothing is kept for a phone
    // whose serial is unknown: it could not be told from another.
    void EndedUnfinished(const std::string& phone, const std::string& path, int restored);
    // Every item of the backup is restored on the phone: a later choice
    // restores it whole there.
    void Completed(const std::string& phone, const std::string& path);

private:
    mutable std::mutex mutex_;  // guards restored_
    std::map<std::pair<std::string, std::string>, int> restored_;  // by phone and backup path
};
