/*
 * Runs downloads on a pool of worker threads that share one locked FIFO of IProgress tasks and one
 * manual-reset wake event. Hand queues a task and signals the event; each CDownloader thread waits
 * on its own stop event or the wake event, claims the front task by swapping its status to 0, and
 * runs DownloadTask. DownloadTask makes up to three attempts, each resolving the effective URL and
 * calling download_proc, and ends with status 3 on success or 4 on failure. A failed task can be
 * pushed back for another round up to iconRequeueLimit rounds. Stop signals every worker and waits
 * for them against one shared deadline; workers that miss it are leaked together with the shared
 * state.
 */
#include "engine/Downloader.h"
#include "engine/EngineTimings.h"

#include "engine/UrlHelpers.h"

#include <cstring>

// A function-local static gives every caller the same settings object, built on first use with
// thread-safe initialisation.
EngineTimingSettings& EngineTimings() {
    static EngineTimingSettings settings;
    return settings;
}

namespace {
// Atomic so SetEngineLogSink can swap the sink while worker threads are logging.
std::atomic<EngineLogSink> g_logSink{nullptr};
}

void SetEngineLogSink(EngineLogSink sink) { g_logSink = sink; }

void EngineLog(const std::string& line) {
    // The sink is loaded once, so the one tested is the one called; with no sink the line goes to
    // the debugger output with a newline added.
    if (EngineLogSink sink = g_logSink.load()) {
        sink(line.c_str());
    } else {
        OutputDebugStringA((line + "\n").c_str());
    }
}

IProgress::IProgress(const std::string& folderPath, bool generated, bool absolute, int curl)
    : folder(folderPath), folderIsAbsolute(absolute), generatedName(generated), useCurl(curl) {}

// Both events are manual-reset and start unsignalled. The thread starts last, so it sees fully
// built members, and it signals stoppedEvent_ only after WaitTask has returned; DownloadPool::Stop
// waits on that.
CDownloader::CDownloader(HANDLE wakeEvent, CQueueMutex* queueLock, TaskQueue* queue, bool noRequeue)
    : wakeEvent_(wakeEvent),
      queueLock_(queueLock),
      queue_(queue),
      noRequeue_(noRequeue),
      stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      stoppedEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] {
        WaitTask();
        SetEvent(stoppedEvent_);
    });
}

// Blocks until the worker thread has left WaitTask; DownloadPool leaks a stuck worker rather than
// reaching this destructor for it.
CDownloader::~CDownloader() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
    CloseHandle(stopEvent_);
    CloseHandle(stoppedEvent_);
}

// The flag is read by Stopping and handed by address to GetEffectiveUrl and download_proc; the
// event cuts short any wait on stopEvent_.
void CDownloader::RequestStop() {
    stopping_ = true;
    SetEvent(stopEvent_);
}

// Returns false only when the lock cannot be taken; an empty queue still returns true, leaving
// current_ null.
bool CDownloader::TakeTask() {
    if (!queueLock_->Lock()) return false;
    if (queue_->empty()) {
        // The wake event is manual-reset, so it is cleared here once the queue is empty; otherwise
        // idle workers would spin.
        ResetEvent(wakeEvent_);
    } else {
        IProgress* task = queue_->front();
        queue_->pop();
        int expected = task->status.load();
        // A deleted task is dropped; any other is claimed unless the UI
        // changed it in between (then it is left as the UI set it).
        if (expected != 2 && task->status.compare_exchange_strong(expected, 0)) current_ = task;
    }
    queueLock_->Unlock();
    return true;
}

void CDownloader::WaitTask() {
    const HANDLE waits[2] = {stopEvent_, wakeEvent_};
    while (!Stopping()) {
        // Index 0 is stop and index 1 is wake; any other result, such as a failed wait, just
        // loops.
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 || Stopping()) break;
        if (woke != WAIT_OBJECT_0 + 1) continue;
        if (!TakeTask()) continue;
        // A stop during the pause after taking a task abandons it before any transfer starts.
        if (WaitForSingleObject(stopEvent_, EngineTimings().afterTakeMs) == WAIT_OBJECT_0) break;
        // Re-checked because the task may have been deleted during that pause.
        if (current_ == nullptr || current_->status.load() == 2) {
            current_ = nullptr;
            continue;
        }
        // Returns 3 only when every attempt was used up; any other value means the task was
        // settled or the worker was stopped.
        const int attempts = DownloadTask();
        // After a stop nothing of the task is touched: its owner may be gone.
        if (Stopping()) break;
        if (attempts == 3) {
            current_->failure = kFailureTransfer;
            int expected = 0;
            // The swap from 0 to 4 fires OnProgress only on a real transition and leaves a status
            // the UI set in the meantime alone.
            if (current_->status.compare_exchange_strong(expected, 4)) current_->OnProgress();
            EngineLog("Download_error\n\t" + std::string(current_->name) + "\n\t" + current_->url);
        }
        // failedRounds grows only when requeueing applies; with a limit of 3, the first and second
        // failures requeue (1 < 3, 2 < 3) and the third (3 < 3 is false) does not. A requeued task
        // keeps status 4, which TakeTask swaps back to 0.
        if (!noRequeue_ && current_->status.load() == 4 &&
            ++current_->failedRounds < EngineTimings().iconRequeueLimit) {
            queueLock_->LockWait();
            queue_->push(current_);
            queueLock_->Unlock();
            // Needed because TakeTask may have reset the event when it found the queue empty.
            SetEvent(wakeEvent_);
        }
        current_ = nullptr;
    }
    // A task cut off by the shutdown keeps its partial file and status 0;
    // the owner decides what to make of it.
    current_ = nullptr;
}

int CDownloader::DownloadTask() {
    IProgress* task = current_;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A status other than 0 means the task was changed from outside, so the attempt loop ends.
        if (Stopping() || task->status.load() != 0) return attempt;
        std::string effective;
        const std::string url = task->url;
        // A URL that fails to resolve, or resolves to empty, uses up an attempt without the pause
        // at the end of the loop.
        if (!GetEffectiveUrl(url, effective, &stopping_) || effective.empty()) continue;
        if (Stopping()) return attempt;
        task->url = effective;
        std::string stem, extension;
        GetUrlExtension(effective, stem, extension);
        // Zeroed first so a shorter extension leaves no tail of an earlier one.
        std::memset(task->extension, 0, sizeof task->extension);
        std::memcpy(task->extension, extension.data(), extension.size());

        const int result = download_proc(task, &task->transfer, &stopping_);
        if (Stopping()) return attempt;
        if (result == kDownloadOk) {
            int expected = 0;
            task->status.compare_exchange_strong(expected, 3);
            // After a failed swap, expected holds the current status; a task already at 3 still
            // gets OnProgress, while one the UI changed to something else does not.
            if (expected == 0 || expected == 3) task->OnProgress();
            return attempt;
        }
        if (result == kDownloadCannotOpen || result == kDownloadNameRefused) {
            // No later attempt can do better: failed at once.
            task->failure = result == kDownloadNameRefused ? kFailureNameRefused : kFailureTransfer;
            int expected = 0;
            if (task->status.compare_exchange_strong(expected, 4)) task->OnProgress();
            return attempt;
        }
        // An aborted transfer returns without touching the status.
        if (result == kDownloadAborted) return attempt;
        if (result == kDownloadRangeRestart) continue;  // the next attempt starts from zero at once
        // Other failures pause before the next attempt; a stop during the pause ends the loop.
        if (WaitForSingleObject(stopEvent_, EngineTimings().failedAttemptPauseMs) == WAIT_OBJECT_0) return attempt;
    }
    return 3;
}

// lock_ and queue_ are bound into the heap Shared object, so shared_ must be initialised first;
// this lets them outlive the pool when it is released.
DownloadPool::DownloadPool(int workers, bool noRequeue)
    : shared_(std::make_unique<Shared>()),
      lock_(shared_->lock),
      queue_(shared_->queue),
      wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    for (int i = 0; i < workers; ++i)
        workers_.push_back(std::make_unique<CDownloader>(wake_, &lock_, &queue_, noRequeue));
}

DownloadPool::~DownloadPool() {
    // wake_ is closed only when every worker exited; otherwise a leaked worker may still wait on
    // it.
    if (Stop()) {
        CloseHandle(wake_);
        return;
    }
    // A worker is still inside a call that has not seen the stop: it keeps
    // its CDownloader, the queue, the lock and the event until the process ends.
    (void)shared_.release();
}

// Repeat calls do nothing and return the first result. All workers are signalled before any wait
// so they stop in parallel.
bool DownloadPool::Stop() {
    if (stopped_) return !abandoned_;
    stopped_ = true;
    for (auto& worker : workers_) worker->RequestStop();
    // One deadline spans all waits: with a bound of 5000 ms and a first worker taking 3000 ms, the
    // next gets at most 2000 ms, and once it passes the rest are only polled.
    const ULONGLONG deadline = GetTickCount64() + kWorkerStopBoundMs;
    for (auto& worker : workers_) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(worker->Stopped(), left) == WAIT_OBJECT_0) {
            // The thread has left WaitTask, so the destructor's join returns promptly.
            worker.reset();
        } else {
            (void)worker.release();
            abandoned_ = true;
        }
    }
    workers_.clear();
    return !abandoned_;
}

void DownloadPool::Hand(IProgress* task) {
    // Status -1 marks the task as queued; TakeTask claims any status except 2.
    task->status = -1;
    lock_.LockWait();
    queue_.push(task);
    lock_.Unlock();
    SetEvent(wake_);
}
