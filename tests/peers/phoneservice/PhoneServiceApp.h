// What the companion app does with the main program's requests, over a
// phone folder shared with the adb-server stand-in (phone path "/a/b" is
// <folder>\a\b there too):
//   "queryData"  -> "contact(N)_msg(M)_calllog(K)": what the phone holds,
//                   at first the counts of its data; each item it restores
//                   adds that item's records, as the real app does

//   "backup_M"   -> writes <stamp>.vcf/.xml/.vcl for the bits of M under
//                   /storage/emulated/0/doruvadedi/ and answers one
//                   "backup_<bit>_/<phone path>" per file, all in one send
//   "getDir"     -> empties the restore folder and names it
//   "restore_M_<stamp>_<stamp>" -> compares each pushed <stamp>.<ext> with
//                   the data it backed up, byte for byte, and answers
//                   "restore_<bit>_/ok" or "restore_<bit>_/differs"
// With legacy storage the files really live under /storage/emulated/legacy
// while the replies still name /storage/emulated/0, as on older phones.
#pragma once
#include "PhoneData.h"
#include "PhoneServicePeer.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace testpeers {

class PhoneServiceApp {
public:
    PhoneServiceApp(std::wstring phoneFolder, PhoneData data, bool legacyStorage = false);

    PhoneServicePeer::Responder Responder();
    // "<bit>:ok" or "<bit>:differs" per restored item, in order.
    std::vector<std::string> RestoreResults() const;
    std::string LastStamp() const;
    // What the phone holds from now on, as its counts reply says: a phone
    // wiped (a flash, a factory reset) holds 0 of each.
    void SetHeld(int contacts, int messages, int calls);
    void Wipe() { SetHeld(0, 0, 0); }
    // What the phone holds: contacts, messages, call records.
    std::array<int, 3> Held() const;
    // How many counts replies the app has sent.
    int CountsAnswered() const;

    static const char kRestoreFolder[];  // as the replies name it

private:
    std::vector<std::string> Answer(const std::string& request);
    std::string StoragePath(const std::string& phonePath) const;  // where the file really is
    std::wstring LocalPath(const std::string& phonePath) const;

    std::wstring phoneFolder_;
    PhoneData data_;
    bool legacy_;
    mutable std::mutex mutex_;
    std::vector<std::string> restoreResults_;
    std::string lastStamp_;
    int held_[3];  // contacts, messages, call records on the phone
    int countsAnswered_ = 0;
};

}  // namespace testpeers
