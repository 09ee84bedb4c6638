// What the plug-in's page and its worker threads share for the process: the
// program folder, the phone the main program reported and the device
// bridge's entry points. Written on the UI thread; workers get copies.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "HemlarEntries.h"

struct PluginState {
    std::wstring exeFolder;  // the main program's folder, with a trailing backslash
    bool connected = false;
    std::string recoveryUrl;
    int phoneTypeId = 0;
    int sid = 0;
    std::shared_ptr<const HemlarEntries> hemlar;
    std::shared_ptr<std::atomic<bool>> installing = std::make_shared<std::atomic<bool>>(false);
    // Flashes started whose result has not shown yet (a new one may be
    // waiting for the last one to finish ending): app installs are refused.
    std::shared_ptr<std::atomic<int>> flashesRefusingInstalls = std::make_shared<std::atomic<int>>(0);
    // Held by the flash thread that runs a flash, from its start to its end:
    // one at a time in this process.
    std::shared_ptr<std::timed_mutex> flashTurn = std::make_shared<std::timed_mutex>();
    // How often the main program reported the phone removed: a running flash
    // checks at once whether its phone is gone.
    std::shared_ptr<std::atomic<int>> removals = std::make_shared<std::atomic<int>>(0);

    static PluginState& Get();
    // Remembers the folder of the running program.
    static void CaptureExeFolder();
};
