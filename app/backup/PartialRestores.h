// What restores in this run of the program have put on phones while a
// backup as a whole did not reach them: for a phone (its adb serial) and a
// backup, each item the restore asked the phone for, the phone's count of
// that item read just before the request (the baseline), whether the phone
// confirmed it and its count read right after. A retry of such a backup on
// that phone decides by the phone's counts read at the retry:
//   - an item whose count shows it whole (at least the count read after its
//     confirmation, or the baseline plus the backup's records of it, for an
//     item the phone finished while the link was down) is left out;
//   - an item whose count rose above the baseline but not that far is in
//     part on the phone: it cannot be told what is missing, and restoring it
//     again would double what is there, so it is left out and named;
//   - an item whose count did not rise (never restored, or the phone wiped
//     since) is restored again.
// The phone adds what it restores, so an item restored twice stands twice
// on it. Another phone, or one whose serial cannot be read, gets the backup
// whole; nothing is kept past the run.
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
    // What a retry's counts say of the items an earlier restore asked for.
    struct Decision {
        int onPhone = 0;  // whole on the phone: left out
        int unclear = 0;  // in part on the phone: left out, and named
    };

    // The record of this run of the program.
    static PartialRestores& ThisRun();

    // Whether a restore of the backup at `path` was asked of the phone
    // `phone` (empty: its serial is unknown, never recorded) and did not end
    // with the backup whole on it.
    bool Has(const std::string& phone, const std::string& path) const;
    // Of the items an earlier restore asked for, what the phone's counts
    // `now` show of each; the items they do not show leave the record and
    // are restored again.
    Decision Decide(const std::string& phone, const std::string& path, const PhoneCounts& now);
    // Items of the backup the record holds as on the phone, whole or in part.
    int Restored(const std::string& phone, const std::string& path) const;
    // The restore request went to the phone: the items `asked` of the
    // backup, with the phone's counts `before` read just before; `whole`
    // when with them the phone holds every item of it.
    void Asked(const std::string& phone, const std::string& path, int asked, bool whole, const PhoneCounts& before);
    // How many records the backup's file of item `bit` holds.
    void Records(const std::string& path, int bit, int records);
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
    struct ItemState {
        int before = -1;  // the phone's count of the item just before the request
        int after = -1;   // its count read after the phone confirmed the item
        bool confirmed = false;
        bool unclear = false;  // a retry found it in part on the phone
    };
    using Entry = std::map<int, ItemState>;  // by item bit, the items asked for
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
    int RecordsOf(const std::string& path, int bit) const;

    mutable std::mutex mutex_;  // guards the members below
    std::map<Key, Entry> entries_;
    UnderWay underWay_;  // the restore asked for last
    Key countsFor_;      // the entry whose counts are awaited
    int countsDue_ = 0;  // counts replies asked for it and not heard yet
    std::map<std::string, int> backupItems_;  // by backup path
    std::map<std::pair<std::string, int>, int> records_;  // by backup path and item bit
};
