// Drives the tool stand-ins (devcon, getmac, netstat, taskkill) from a test:
// sets their replies, puts the system-tool stand-ins in front of PATH and
// reads back the calls they logged. One object per test; it restores the
// environment when it goes away.
#pragma once

#include <string>
#include <vector>

#include "TestPaths.h"

// The process ids of the stand-in calls that stayed alive after their reply
// ("#wait", "#until"), as logged in the stand-ins' folder `dir`, that are
// still alive after waiting up to `timeoutMs` for each.
std::vector<unsigned long> StillWaitingIn(const std::wstring& dir, unsigned long timeoutMs);

class ToolStandIns {
public:
    ToolStandIns();
    ~ToolStandIns();
    ToolStandIns(const ToolStandIns&) = delete;
    ToolStandIns& operator=(const ToolStandIns&) = delete;

    // The tool prints `reply` (bytes as given) when `pattern` stands in its
    // arguments; earlier replies are tried first, "" matches every call.
    void Reply(const std::string& tool, const std::string& pattern, const std::string& reply);
    // The tool answers with this reply alone, its earlier replies forgotten.
    // The change is made at once: a call that runs meanwhile reads either
    // the earlier replies or this one, never none.
    void ReplyOnly(const std::string& tool, const std::string& pattern, const std::string& reply);

    // "<tool> <arguments>" per call, in order.
    std::vector<std::string> Calls() const;
    // The process ids of the calls that stayed alive after their reply ("#wait").
    std::vector<unsigned long> WaitingIds() const;
    // Of those, the ones still alive after waiting up to `timeoutMs` for each.
    std::vector<unsigned long> StillWaiting(unsigned long timeoutMs) const;

    const testsupport::ScratchDir& Dir() const { return dir_; }

private:
    testsupport::ScratchDir dir_;
    std::wstring oldPath_;
};
