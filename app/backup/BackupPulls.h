// The copies to this PC of the files the phone wrote for a backup, on copy
// threads. The phone names all of a backup's files in one answer; copied
// side by side they cross the link in about the time of the largest one
// instead of the time of all of them, and the window stays responsive
// meanwhile. Starting a thread is slow under Wine (every loaded DLL hears of
// it), so the threads are started with the backup request, while the phone
// is still writing the files, and are kept for later backups. Each copy that
// ends posts kBackupFileCopied to the window; the window then takes the
// ended copies in the order they were asked for, so it reports the items in
// the order the phone named them.
//
// The owner never waits for a copy: once stopped (or destroyed), the copies
// not started yet are dropped, a copy under way ends on its thread, which
// then leaves, and nothing more is posted. The threads share their state
// with the owner, and hold the device library, until the last of them ends.
#pragma once

#include "backup/BackupReply.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class BackupPulls {
public:
    struct Ended {
        BackupReply reply;
        std::wstring localFile;  // where the copy went
        bool pulled = false;     // true only when the whole file arrived
        bool folderMade = true;  // false: the backup folder could not be made
        std::wstring backupFolder;  // the folder the copy went to, or could not be made
    };

    BackupPulls();
    ~BackupPulls();  // stops; never waits for a copy under way
    BackupPulls(const BackupPulls&) = delete;
    BackupPulls& operator=(const BackupPulls&) = delete;

    // Starts the copy threads unless they run already. Copies report to
    // `window` and go through the device library `hemlar`.
    void Prepare(HWND window, HMODULE hemlar);
    // Copies the replied file into the backup folder the settings in
    // `programFolder` name (or the default one where none is named), made
    // when missing; prepares first. Nothing once stopped.
    void Start(HWND window, HMODULE hemlar, const std::wstring& programFolder, const BackupReply& reply);
    // The copies that ended, in the order they were asked for, up to the
    // first one not ended yet.
    std::vector<Ended> TakeEnded();
    // Drops the copies not started, and no copy reports to the window any
    // more; returns at once.
    void Stop();

private:
    struct Copy;
    struct Shared;
    void StartThreads(HWND window, HMODULE hemlar);  // with the shared mutex held

    std::shared_ptr<Shared> shared_;
    std::deque<std::shared_ptr<Copy>> copies_;  // asked for and not taken yet, in order
    size_t threads_ = 0;                        // copy threads started
};
