// Whether a flashing step still gets anywhere. A step that stalls while its
// phone stays listed (a script that waits in a loop for a mode the phone
// never reaches, a push whose bytes no longer move) must end by itself, and
// one that works slowly must not be cut. Progress is output the step has not
// printed before: a new line (a marker, a push percentage, an installer's
// report) or a line that grows. A loop that prints the same lines again
// makes none.
//
// Some tools print nothing while they work (a stock adb pushing into a pipe,
// a recovery installing from "adb shell"): their silence says nothing. So the
// step also tells whether the work under way (since the step began or since
// its last marker line: each marker starts a new piece of work) has shown
// that it reports as it works: it printed a percentage, or new lines other
// than markers at two moments some time apart. One moment's lines (a
// script's echo of the command it starts, a tool's opening line) show
// nothing of what the tool does while it works.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

class StepProgress {
public:
    // A step begins at `now`: none of its lines is known yet.
    void Begin(ULONGLONG now);
    // A piece of the step's output came at `now`; true when it held
    // anything new.
    bool Feed(std::string_view chunk, ULONGLONG now);
    // The clock is held at `now` (the phone is away, rebooting: its absence
    // has its own allowance).
    void Hold(ULONGLONG now) { lastProgress_ = now; }

    ULONGLONG SinceProgress(ULONGLONG now) const { return now - lastProgress_; }
    // The work under way has shown that it reports as it works (see above);
    // `spacingMs` is how far apart its lines must have come.
    bool Reports(ULONGLONG spacingMs) const {
        return percentage_ || (fresh_ && lastFreshAt_ - firstFreshAt_ >= spacingMs);
    }
    ULONGLONG SinceBegin(ULONGLONG now) const { return now - begun_; }

private:
    // Counts one whole line; true when the step had not printed it yet.
    bool Line(std::string_view line, ULONGLONG now);
    // New output of the work under way came at `now`.
    void Fresh(ULONGLONG now);

    ULONGLONG begun_ = 0;
    ULONGLONG lastProgress_ = 0;
    std::unordered_set<size_t> seen_;  // hashes of the lines printed so far
    std::string partial_;               // the line still being printed
    // What the work under way has printed: a percentage; new lines, the
    // first and the last of them when.
    bool percentage_ = false;
    bool fresh_ = false;
    ULONGLONG firstFreshAt_ = 0;
    ULONGLONG lastFreshAt_ = 0;
};

// How long moving `bytes` takes at `bytesPerSecond` (a floor rate), in ms.
ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond);
