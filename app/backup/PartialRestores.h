// The items of each backup that restores in this window have already put on
// the phone while the backup as a whole did not complete. A retry of such a
// backup restores only the other items: the phone adds what it restores, so
// an item restored twice would stand twice on the phone. A new window
// restores a backup whole again.
#pragma once

#include <map>
#include <string>

class PartialRestores {
public:
    // The items of `available` (bits 1, 2, 4) still to restore from the
    // backup at `path`.
    int Remaining(const std::string& path, int available) const;
    // Items of the backup the phone has confirmed as restored.
    int Restored(const std::string& path) const;
    // A restore of the backup ended before every item was restored; the
    // phone confirmed `restored`.
    void EndedUnfinished(const std::string& path, int restored);
    // Every item of the backup is restored: a later choice restores it whole.
    void Completed(const std::string& path);

private:
    std::map<std::string, int> restored_;  // by the backup's path
};
