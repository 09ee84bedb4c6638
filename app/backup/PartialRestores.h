// What restores in this run of the program have put on phones while a
// backup as a whole did not reach them: for a phone (its adb serial) and a
// backup, the items the phone confirmed and the phone's own counts read
// right after. A retry of such a backup on that phone leaves an item out
// only while the phone's counts still show what the restore put there: the
// phone adds what it restores, so an item restored twice stands twice on it,
// but one that was wiped since (a flash, a factory reset, another phone
// reporting the same serial) must be restored again. Another phone, or one
// whose serial cannot be read, gets the backup whole; nothing is kept past
// the run.
//
// The record hears every reply of the phone service (the restore replies
// and the counts), whether or not a backup window is open to show them, so
// a window closed while its restore runs still records what the phone
// confirmed. Safe to use from any thread.
#pragma once

#include "phonelink/PhoneCounts.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

class PartialRestores {
public:
    // The record of this run of the program.
    static PartialRestores& ThisRun();

    // Whether a restore of the backup at `path` ended in part on the phone
    // `phone` (empty: its serial is unknown, never recorded).
    bool Has(const std::string& phone, const std::string& path) const;
    // Of the items an earlier restore put on the phone, those its counts
    // `now` still show; the others leave the record and are restored again.
    int StillOnPhone(const std::string& phone, const std::string& path, const PhoneCounts& now);
    // Items of the backup the record holds as restored on the phone.
    int Restored(const std::string& phone, const std::string& path) const;
    // The restore request went to the phone: the items `asked` of the
    // backup; `whole` when with them the phone holds every item of it.
    void Asked(const std::string& phone, const std::string& path, int asked, bool whole);
    // A reply of the phone service. True when the record wants the phone's
    // counts read now: the phone confirmed an item of a restore that does
    // not complete the backup.
    bool Heard(std::string_view reply);
    // The link to the phone service was made anew: counts asked before may
    // come from another phone, or from the phone after it was wiped. (A
    // restore asked for goes on over the new link: its replies still count.)
    void LinkRenewed();
    // A flash ran on the phone: what restores put there is gone. An empty
    // serial (the phone could not be told) forgets every phone's records.
    void Flashed(const std::string& phone);
    // The items of the backup at `path`: those whose files are on this PC
    // `now`, and those whose files were there when an earlier restore of it
    // started in this run (a file gone since is still an item of it).
    int BackupItems(const std::string& path, int now);

private:
    using Key = std::pair<std::string, std::string>;  // phone, backup path
    struct Entry {
        int restored = 0;              // items the phone confirmed
        PhoneCounts after{-1, -1, -1};  // its counts read after the last of them
    };
    struct UnderWay {
        Key key;
        int asked = 0;
        int confirmed = 0;
        bool whole = false;
        bool active = false;
    };
    bool Confirmed(int bit);
    void CountsRead(const PhoneCounts& counts);
    void ForgetBackup(const Key& key);

    mutable std::mutex mutex_;  // guards the members below
    std::map<Key, Entry> entries_;
    UnderWay underWay_;  // the restore asked for last
    Key countsFor_;      // the entry whose counts are awaited
    int countsDue_ = 0;  // counts replies asked for it and not heard yet
    std::map<std::string, int> backupItems_;  // by backup path
};
