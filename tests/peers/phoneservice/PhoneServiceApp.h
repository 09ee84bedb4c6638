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
// Paced (RestoreAtPace), the app restores as a phone does: on a worker of
// its own, item after item, its counts rising record by record meanwhile
// (the counts it answers show them); each item's reply goes on the
// connection the request came on once the item is done, and the work goes
// on when that connection is cut.
#pragma once
#include "PhoneData.h"
#include "PhoneServicePeer.h"

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testpeers {

class PhoneServiceApp {
public:
    PhoneServiceApp(std::wstring phoneFolder, PhoneData data, bool legacyStorage = false);
    ~PhoneServiceApp();  // waits for a paced restore to end
    PhoneServiceApp(const PhoneServiceApp&) = delete;
    PhoneServiceApp& operator=(const PhoneServiceApp&) = delete;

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
    // From now on each restored item takes `msPerItem`; `itemDone` is told
    // each item's bit once its reply has gone (or been lost).
    void RestoreAtPace(unsigned msPerItem, std::function<void(int bit)> itemDone = nullptr);
    // Whether a paced restore is still at work.
    bool Restoring() const;

    static const char kRestoreFolder[];  // as the replies name it

private:
    std::vector<std::string> Answer(const std::string& request);
    std::string StoragePath(const std::string& phonePath) const;  // where the file really is
    std::wstring LocalPath(const std::string& phonePath) const;
    // The pushed file of the item, compared with what the app backed up.
    bool PushedSame(const std::string& stamp, int bit) const;
    void Restore(const std::vector<std::pair<int, bool>>& items, unsigned msPerItem,
                 const std::function<bool(const std::string&)>& send, const std::function<void(int)>& itemDone);

    std::wstring phoneFolder_;
    PhoneData data_;
    bool legacy_;
    mutable std::mutex mutex_;
    std::vector<std::string> restoreResults_;
    std::string lastStamp_;
    int held_[3];  // contacts, messages, call records on the phone
    int countsAnswered_ = 0;
    unsigned msPerItem_ = 0;  // 0: restores at once, in the reply
    std::function<void(int)> itemDone_;
    int restoring_ = 0;  // paced restores at work
    std::vector<std::thread> workers_;
};

}  // namespace testpeers
