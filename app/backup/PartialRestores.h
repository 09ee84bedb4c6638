// The items of each backup that restores in this window have already put on
// a phone while the backup as a whole did not complete, kept for that phone
// (its adb serial). A retry of such a backup on the same phone restores only
// the other items: the phone adds what it restores, so an item restored twice
// would stand twice on it. Another phone, or one whose serial could not be
// read, gets the backup whole; so does a new window.
#pragma once

#include <map>
#include <string>
#include <utility>

class PartialRestores {
public:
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
    std::map<std::pair<std::string, std::string>, int> restored_;  // by phone and backup path
};
