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
// a 100%). Nor do several lines of different texts, however they are read
// (a script's stage labels "[30%] 推送完成", then "[50%] 正在刷入系统..."), nor
// lines that come seldom, whatever figures they carry (labels worded alike a
// minute apart, "[30%] 第1步完成" then "[50%] 第2步完成", or a script's own
// "刷机进度：30%" lines): they are messages, not a meter. So the step also
// tells what its output shows under way:
// - a meter: the output ends with a run of lines (blank ones aside) of one
//   report: each holds a percentage, all keep the same text apart from their
//   figures (and the blanks that pad them), the last percentage is short of
//   100, and its figures last moved within `kMeterPaceMs` of their move
//   before (a line not yet ended counts as the last line, dated by the read
//   that last extended it; updates a tool rewrites in place after a carriage
//   return are lines too). adb's "[ NN%]" updates, its "Transferring: n/m
//   (x%)" counts and an installer's running percentages move at that pace;
//   a meter that moves slower than that is a run of messages again;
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

// A line as a progress report reads: the percentage it reports ("Pushing
// 12.50%", "[ 12%] /sdcard/update.zip", "Transferring: 1048576/8388608
// (12%)", "Installing update... 45%"), its text with each figure taken out
// and runs of blanks made one (the same for every update of one report), and
// its figures in order. The percentage is the line's first figure that a
// percent sign follows, negative when there is none. A figure is a run of
// digits, with its decimals, that does not continue a word or a name: the
// digits of "dm-0", "mmcblk0p28", "App12.apk" or "/8388608" are text.
struct ReportLine {
    double percent = -1;
    std::string text;
    std::string figures;
};
ReportLine ReadReportLine(std::string_view line);

// The slowest pace of a meter: a report whose figures move less often than
// this is read as messages.
constexpr ULONGLONG kMeterPaceMs = 10000;

class StepProgress {
public:
    // What the output shows under way, as of what it printed last.
    enum class Underway {
        kNothing,     // nothing printed yet, or what came last is a finished message
        kPercentage,  // a meter: one report whose figures move at a meter's pace, short of 100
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
    // Counts one whole line that came at `now`; true when the step had not
    // printed it yet.
    bool Line(std::string_view line, ULONGLONG now);
    // Whether a line the step printed before starts with `text`.
    bool PrintedBefore(std::string_view text) const;

    ULONGLONG begun_ = 0;
    ULONGLONG lastProgress_ = 0;
    std::set<std::string, std::less<>> seen_;  // the lines printed so far, trimmed
    size_t seenBytes_ = 0;
    std::string partial_;       // the line not yet ended
    bool partialGrew_ = false;  // ... grew across reads with text not printed before
    // The run of lines of one report that the lines end with: the report's
    // last line (its percentage negative when the last line holds none), when
    // its figures first showed, and whether they moved there at a meter's
    // pace from the figures before them.
    struct ReportRun {
        ReportLine last;
        ULONGLONG figuresSince = 0;
        bool metered = false;
    };
    // The run once `line` has come at `at`.
    static ReportRun Then(ReportRun run, std::string_view line, ULONGLONG at);
    ReportRun run_;  // of the whole lines printed so far
    ULONGLONG partialAt_ = 0;  // when the line not yet ended last grew
};

// How long moving `bytes` takes at `bytesPerSecond` (a floor rate), in ms.
ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond);
