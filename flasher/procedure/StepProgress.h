// Whether a flashing step still gets anywhere. A step that stalls while its
// phone stays listed (a script that waits in a loop for a mode the phone
// never reaches, a push whose bytes no longer move) must end by itself, and
// one that works slowly must not be cut. Progress is output the step has not
// printed before: a new line (a marker, a push percentage, an installer's
// report), or a read that adds text to a line not yet ended when no line
// printed before starts with that line as it now stands. A loop that prints
// the same lines again makes none, however its lines are split across reads.
//
// Some tools print nothing while they work (a stock adb pushing into a pipe,
// a recovery installing from "adb shell"), and text printed in one go says
// nothing of the tool that follows it, with or without its line end (a
// prompt, a stage label, an installer's single report, a checksum, a marker,
// a 100%). So the step also tells what its output shows under way, and a
// report counts as in progress only once it has been seen moving:
// - percentages: the output ends with a run of lines (blank ones aside) that
//   each lead with a percentage, at least two of them different, the last
//   short of 100 (a line not yet ended counts as the last line);
// - a line still growing: a line not yet ended that a read after the one
//   that began it extended with text, when no line printed before started
//   with it as it then stood; it counts until its line ends.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

class StepProgress {
public:
    // What the output shows under way, as of what it printed last.
    enum class Underway {
        kNothing,     // nothing printed yet, or what came last is a finished message
        kPercentage,  // percentages that moved, the last short of 100
        kGrowingLine  // a line not yet ended that grows across reads
    };

    // A step begins at `now`: none of its lines is known yet.
    void Begin(ULONGLONG now);
    // A piece of the step's output (one read) came at `now`; true when it
    // held anything new.
    bool Feed(std::string_view chunk, ULONGLONG now);
    // The clock is held at `now` (the phone is away, rebooting: its absence
    // has its own allowance).
    void Hold(ULONGLONG now) { lastProgress_ = now; }

    ULONGLONG SinceProgress(ULONGLONG now) const { return now - lastProgress_; }
    ULONGLONG SinceBegin(ULONGLONG now) const { return now - begun_; }
    Underway Shows() const;

private:
    // Counts one whole line; true when the step had not printed it yet.
    bool Line(std::string_view line);
    // Whether a line the step printed before starts with `text`.
    bool PrintedBefore(std::string_view text) const;

    ULONGLONG begun_ = 0;
    ULONGLONG lastProgress_ = 0;
    std::set<std::string, std::less<>> seen_;  // the lines printed so far, trimmed
    size_t seenBytes_ = 0;
    std::string partial_;       // the line not yet ended
    bool partialGrew_ = false;  // ... grew across reads with text not printed before
    // The run of percentage lines that lines end with: its last percentage
    // (negative: the last line leads with none), and whether the run held
    // two different ones.
    struct PercentRun {
        double last = -1;
        bool moved = false;
    };
    static PercentRun Then(PercentRun run, std::string_view line);
    PercentRun run_;  // of the whole lines printed so far
};

// The percentage a progress report leads with ("Pushing  12.50%", "[ 12%]
// /sdcard/update.zip"): the line's first figure, when a percent sign follows
// it; else a negative value. A figure inside a word ("dm-0", "mmcblk0p28")
// is none, and a percentage after other figures (a `df` line's "... 40%
// /sdcard") is a table's column, not a report.
double LeadingPercentage(std::string_view line);

// How long moving `bytes` takes at `bytesPerSecond` (a floor rate), in ms.
ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond);
