#include "backup/BackupPulls.h"

#include "device/DeviceBridge.h"
#include "messages/AppMessages.h"
#include "settings/SettingsFile.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// One thread for each of contacts, messages and call records.
constexpr size_t kCopyThreads = 3;
}  // namespace

struct BackupPulls::Copy {
    Ended result;
    std::wstring programFolder;
    bool ended = false;  // guarded by the shared mutex
};

// What the owner and its copy threads share; the last of them frees it.
struct BackupPulls::Shared {
    std::mutex mutex;  // guards everything below
    std::condition_variable queued;
    bool stopping = false;
    HWND window = nullptr;
    HMODULE hemlar = nullptr;  // a reference of its own, so the library stays while a copy runs
    std::deque<std::shared_ptr<Copy>> waiting;  // not started yet

    ~Shared() {
        if (hemlar) ::FreeLibrary(hemlar);
    }
    void Serve();
};

void BackupPulls::Shared::Serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        queued.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping) return;
        std::shared_ptr<Copy> copy = waiting.front();
        waiting.pop_front();
        const DeviceBridge bridge(hemlar);
        lock.unlock();
        Ended& result = copy->result;
        result.folderMade = SettingsFile(copy->programFolder).PrepareBackupFolder(result.backupFolder);
        result.pulled =
            result.folderMade && PullRepliedBackup(bridge, result.backupFolder, result.reply, result.localFile);
        lock.lock();
        copy->ended = true;
        // Posted under the lock: once Stop has returned, nothing reaches the
        // window, which may be gone.
        if (!stopping) ::PostMessageW(window, appmsg::kBackupFileCopied, 0, 0);
    }
}

BackupPulls::BackupPulls() : shared_(std::make_shared<Shared>()) {}

BackupPulls::~BackupPulls() { Stop(); }

void BackupPulls::Stop() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        shared_->waiting.clear();
    }
    shared_->queued.notify_all();
}

void BackupPulls::StartThreads(HWND window, HMODULE hemlar) {
    shared_->window = window;
    if (!shared_->hemlar && hemlar) {
        // The module's own address takes a reference to it.
        HMODULE held = nullptr;
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(hemlar), &held))
            shared_->hemlar = held;
    }
    for (; threads_ < kCopyThreads; ++threads_)
        std::thread([shared = shared_] { shared->Serve(); }).detach();
}

void BackupPulls::Prepare(HWND window, HMODULE hemlar) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->stopping) StartThreads(window, hemlar);
}

void BackupPulls::Start(HWND window, HMODULE hemlar, const std::wstring& programFolder, const BackupReply& reply) {
    auto copy = std::make_shared<Copy>();
    copy->result.reply = reply;
    copy->programFolder = programFolder;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->stopping) return;
        copies_.push_back(copy);
        shared_->waiting.push_back(copy);
        StartThreads(window, hemlar);
    }
    shared_->queued.notify_one();
}

std::vector<BackupPulls::Ended> BackupPulls::TakeEnded() {
    std::vector<Ended> ended;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    while (!copies_.empty() && copies_.front()->ended) {
        ended.push_back(std::move(copies_.front()->result));
        copies_.pop_front();
    }
    return ended;
}
