/*
 * Plays the companion app on the far side of PhoneServicePeer. Answer handles each request through
 * the Responder lambda. It writes backup files into a local folder that mirrors phone paths, and
 * compares pushed restore files byte for byte with the PhoneData it holds. The held counts,
 * restore results, last stamp and pacing settings share one mutex with the worker threads of paced
 * restores. With no pace set, a restore updates the counts and returns its replies at once. After
 * RestoreAtPace with a nonzero pace, Answer passes the items and the connection's sender to a
 * worker running Restore, and the destructor joins every such worker.
 */
#include "PhoneServiceApp.h"

#include <windows.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace testpeers {

namespace {

const char kBackupFolder[] = "/storage/emulated/0/doruvadedi/";
const int kItemBits[] = {1, 2, 4};

// With a four-digit year the stamp is exactly 19 characters, which is what the restore request's
// two .{19} groups expect.
std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H-%M-%S", &local);
    return text;
}

// Missing parent folders are created first, and errors there are ignored. Success is judged only
// by the stream state after the write.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The result is false only when the file cannot be opened; an empty file reads as an empty string.
bool ReadBytes(const std::wstring& path, std::string& bytes) {
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The app's word on one restored item.
std::string RestoreReply(int bit, bool same) { return "restore_" + std::to_string(bit) + "_/" + (same ? "ok" : "differs"); }

}  // namespace

const char PhoneServiceApp::kRestoreFolder[] = "/storage/emulated/0/doruvadedi/restore/";

// held_ starts at the data's own counts, so the first queryData reports the full data set.
PhoneServiceApp::PhoneServiceApp(std::wstring phoneFolder, PhoneData data, bool legacyStorage)
    : phoneFolder_(std::move(phoneFolder)),
      data_(std::move(data)),
      legacy_(legacyStorage),
      held_{data_.contacts, data_.messages, data_.calls} {}

// Blocks until every paced restore started by Answer has sent its last reply.
PhoneServiceApp::~PhoneServiceApp() {
    for (std::thread& worker : workers_) worker.join();
}

// The pace applies only to restore requests that arrive later; a pace of 0 restores inline.
void PhoneServiceApp::RestoreAtPace(unsigned msPerItem, std::function<void(int bit)> itemDone) {
    std::lock_guard<std::mutex> lock(mutex_);
    msPerItem_ = msPerItem;
    itemDone_ = std::move(itemDone);
}

bool PhoneServiceApp::Restoring() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return restoring_ > 0;
}

// The pushed file is looked up under the restore folder by the request's first stamp. A missing
// file counts as different.
bool PhoneServiceApp::PushedSame(const std::string& stamp, int bit) const {
    std::string pushed;
    const std::string file = kRestoreFolder + stamp + "." + PhoneData::ExtensionOf(bit);
    return ReadBytes(LocalPath(file), pushed) && pushed == data_.FileOf(bit);
}

// Each item's records are added in ten steps across its time, then its
// reply is sent.
void PhoneServiceApp::Restore(const std::vector<std::pair<int, bool>>& items, unsigned msPerItem,
                              const std::function<bool(const std::string&)>& send,
                              const std::function<void(int)>& itemDone) {
    // Each step sleeps msPerItem/10 with integer division, so 250 ms gives ten sleeps of 25 ms.
    constexpr int kSteps = 10;
    for (const auto& [bit, same] : items) {
        const int records = data_.CountOf(bit);
        for (int step = 1; step <= kSteps; ++step) {
            ::Sleep(msPerItem / kSteps);
            // A differing item still takes its full time but adds no records.
            if (!same) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            // bit/2 maps bits 1, 2, 4 to slots 0, 1, 2. Each step adds the difference of two
            // floored shares, so the ten additions sum exactly to records. For example, 7 records
            // add 0,1,1,0,1,1,0,1,1,1.
            held_[bit / 2] += records * step / kSteps - records * (step - 1) / kSteps;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            restoreResults_.push_back(std::to_string(bit) + (same ? ":ok" : ":differs"));
        }
        // A failed send, such as after the connection was cut, is ignored, and itemDone is still
        // called.
        if (send) send(RestoreReply(bit, same));
        if (itemDone) itemDone(bit);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Decremented only after the last item's reply and callback, so Restoring stays true until
    // then.
    --restoring_;
}

void PhoneServiceApp::SetHeld(int contacts, int messages, int calls) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_[0] = contacts;
    held_[1] = messages;
    held_[2] = calls;
}

PhoneServicePeer::Responder PhoneServiceApp::Responder() {
    return [this](const std::string& request) { return Answer(request); };
}

// regex_replace rewrites every occurrence. Only local file locations use this; the replies keep
// the /storage/emulated/0 form.
std::string PhoneServiceApp::StoragePath(const std::string& phonePath) const {
    if (!legacy_) return phonePath;
    return std::regex_replace(phonePath, std::regex("storage/emulated/0"), "storage/emulated/legacy");
}

// Each byte of the phone path is widened on its own, and '/' becomes '\\'.
std::wstring PhoneServiceApp::LocalPath(const std::string& phonePath) const {
    std::wstring path = phoneFolder_;
    for (char c : StoragePath(phonePath)) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

std::vector<std::string> PhoneServiceApp::Answer(const std::string& request) {
    std::smatch match;
    if (request == "queryData") {
        std::lock_guard<std::mutex> lock(mutex_);
        ++countsAnswered_;
        return {"contact(" + std::to_string(held_[0]) + ")_msg(" + std::to_string(held_[1]) + ")_calllog(" +
                std::to_string(held_[2]) + ")"};
    }
    if (request == "getDir") {
        std::error_code ec;
        // Emptying and recreating the restore folder means files pushed before this getDir cannot
        // match a later restore.
        fs::remove_all(fs::path(LocalPath(kRestoreFolder)), ec);
        fs::create_directories(fs::path(LocalPath(kRestoreFolder)), ec);
        return {std::string("restoreDir_") + kRestoreFolder + "/"};
    }
    // Bits are tested in the order 1, 2, 4. For example, backup_5 writes the .vcf and .vcl files
    // and returns both replies joined into one chunk. Write failures do not change the reply.
    if (std::regex_match(request, match, std::regex(R"(backup_(\d+))"))) {
        int mask = std::stoi(match[1]);
        std::string stamp = Stamp();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastStamp_ = stamp;
        }
        std::string replies;
        for (int bit : kItemBits) {
            if (!(mask & bit)) continue;
            std::string phonePath = kBackupFolder + stamp + "." + PhoneData::ExtensionOf(bit);
            WriteBytes(LocalPath(phonePath), data_.FileOf(bit));
            replies += "backup_" + std::to_string(bit) + "_" + phonePath;
        }
        return {replies};
    }
    // The pushed files are compared here, before pacing is decided, so a paced worker only replays
    // results that are already known.
    if (std::regex_match(request, match, std::regex(R"(restore_(\d+)_(.{19})_(.{19}))"))) {
        int mask = std::stoi(match[1]);
        std::vector<std::pair<int, bool>> items;  // bit, pushed file the same as backed up
        for (int bit : kItemBits)
            if (mask & bit) items.emplace_back(bit, PushedSame(match[2].str(), bit));
        std::lock_guard<std::mutex> lock(mutex_);
        if (msPerItem_ != 0) {
            // The files are read now; the app then works on its own.
            ++restoring_;
            // CurrentSender works only while the peer is inside the responder call, as it is now.
            // The worker captures the sender and items by value and returns no chunks, so every
            // reply comes from the worker.
            workers_.emplace_back([this, items, pace = msPerItem_, send = PhoneServicePeer::CurrentSender(),
                                   done = itemDone_] { Restore(items, pace, send, done); });
            return {};
        }
        std::vector<std::string> replies;
        for (const auto& [bit, same] : items) {
            restoreResults_.push_back(std::to_string(bit) + (same ? ":ok" : ":differs"));
            // Unpaced, a matching item adds its whole record count at once.
            if (same) held_[bit / 2] += data_.CountOf(bit);
            replies.push_back(RestoreReply(bit, same));
        }
        return replies;
    }
    // Any other request gets no reply.
    return {};
}

std::vector<std::string> PhoneServiceApp::RestoreResults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return restoreResults_;
}

std::array<int, 3> PhoneServiceApp::Held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {held_[0], held_[1], held_[2]};
}

int PhoneServiceApp::CountsAnswered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countsAnswered_;
}

std::string PhoneServiceApp::LastStamp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastStamp_;
}

}  // namespace testpeers
