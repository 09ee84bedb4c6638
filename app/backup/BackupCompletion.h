// Follows a backup the flashing page asked for, item by item, so that it is
// listed like one made in the backup window: once every chosen item's file
// is on this PC, and never while one is missing.
#pragma once

#include "backup/BackupListFile.h"
#include "backup/BackupPulls.h"

#include <string>

class BackupCompletion {
public:
    // A new backup of the contacts, messages and call records in `mask`
    // (other bits have no file); the copies still running from an earlier
    // backup will not count for it.
    void Begin(int mask);
    // A copy of a backup file was started.
    void CopyStarted() { ++copiesRunning_; }
    // An ended copy, in the order asked for. True when it completed the
    // backup; `record` is then its list entry. A failed copy leaves its item
    // missing; the phone may still name the item again.
    bool Ended(const BackupPulls::Ended& copy, const std::string& phoneName, BackupRecord& record);

private:
    int pending_ = 0;        // chosen items whose file has not arrived
    bool mixed_ = false;     // files of different stamps: no one entry names them all
    std::string stamp_;      // of the files arrived so far
    int copiesRunning_ = 0;  // copies started and not ended
    int staleCopies_ = 0;    // of those, the ones an earlier backup started
};
