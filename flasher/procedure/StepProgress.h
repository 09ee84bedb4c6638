// Whether a flashing step still gets anywhere. A step that stalls while its
// phone stays listed (a script that waits in a loop for a mode the phone
// never reaches, a push whose bytes no longer move) must end by itself, and
// one that works slowly must not be cut. Progress is output the step has not
// printed before: a new line (a marker, a push percentage, an installer's
// report) or a line that grows. A loop that prints the same lines again
// makes none.
//
// Some tools print nothing while they work (a stock adb pushing into a pipe,
// a recovery installing from "adb shell"), and a line that ends a piece of
// work (a checksum, a tool's summary, an echo, a marker, a 100%) says nothing
// of the tool that follows it. So the step also tells what its output shows
// under way: a report in progress is its last line being a percentage short
// of 100, or a line still growing (no line end yet).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

class StepProgress {
public:
    // What the output shows under way, as of its last line.
    enum class Underway {
        kNothing,     // nothing printed yet, or the last line ended a piece of work
        kPercentage,  // the last line reports a percentage short of 100
        kGrowingLine  // a line is still being printed
    };

    // A step begins at `now`: none of its lines is known yet.
    void Begin(ULONGLONG now);
    // A piece of the step's output came at `now`; true when it held
    // anything new.
    bool Feed(std::string_view chunk, ULONGLONG now);
    // The clock is held at `now` (the phone is away, rebooting: its absence
    // has its own allowance).
    void Hold(ULONGLONG now) { lastProgress_ = now; }

    ULONGLONG SinceProgress(ULONGLONG now) const { return now - lastProgress_; }
    ULONGLONG SinceBegin(ULONGLONG now) const { return now - begun_; }
    Underway Shows() const { return underway_; }

private:
    // Counts one whole line; true when the step had not printed it yet.
    bool Line(std::string_view line);

    ULONGLONG begun_ = 0;
    ULONGLONG lastProgress_ = 0;
    std::unordered_set<size_t> seen_;  // hashes of the lines printed so far
    std::string partial_;               // the line still being printed
    Underway underway_ = Underway::kNothing;
};

// The percentage a progress report leads with ("Pushing  12.50%", "[ 12%]
// /sdcard/update.zip"): the line's first figure, when a percent sign follows
// it; else a negative value. A figure inside a word ("dm-0", "mmcblk0p28")
// is none, and a percentage after other figures (a `df` line's "... 40%
// /sdcard") is a table's column, not a report.
double LeadingPercentage(std::string_view line);

// How long moving `bytes` takes at `bytesPerSecond` (a floor rate), in ms.
ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond);
