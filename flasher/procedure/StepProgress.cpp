#include "StepProgress.h"

#include <functional>

#include "FlashSteps.h"
#include "TrimmedOutput.h"

namespace {

// Enough for any script's distinct lines; a step that prints more is
// remembered afresh (its loop, if any, then counts once more).
constexpr size_t kLinesRemembered = 64 * 1024;
// A line longer than this counts as printed whole.
constexpr size_t kLongestLine = 4096;

bool IsMarkerLine(std::string_view line) {
    for (int row = 0; row < flashsteps::kRowCount; ++row)
        if (line == flashsteps::Marker(row)) return true;
    return false;
}

// A figure with a percent sign ("[ 12%]", "Pushing 12.50%").
bool ShowsPercentage(std::string_view line) {
    for (size_t at = line.find('%'); at != std::string_view::npos; at = line.find('%', at + 1))
        if (at > 0 && line[at - 1] >= '0' && line[at - 1] <= '9') return true;
    return false;
}

}  // namespace

void StepProgress::Begin(ULONGLONG now) {
    begun_ = lastProgress_ = now;
    seen_.clear();
    partial_.clear();
    percentage_ = fresh_ = false;
}

void StepProgress::Fresh(ULONGLONG now) {
    if (!fresh_) firstFreshAt_ = now;
    fresh_ = true;
    lastFreshAt_ = now;
}

bool StepProgress::Line(std::string_view line, ULONGLONG now) {
    line = TrimmedOutput(line);
    if (line.empty()) return false;
    const bool marker = IsMarkerLine(line);
    if (marker) percentage_ = fresh_ = false;  // the script goes on to its next piece of work
    if (seen_.size() >= kLinesRemembered) seen_.clear();
    const bool fresh = seen_.insert(std::hash<std::string_view>()(line)).second;
    if (fresh && !marker) {
        Fresh(now);
        if (ShowsPercentage(line)) percentage_ = true;
    }
    return fresh;
}

bool StepProgress::Feed(std::string_view chunk, ULONGLONG now) {
    bool moved = false;
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            moved = Line(partial_, now) || moved;
            partial_.clear();
            continue;
        }
        partial_ += c;
        if (partial_.size() >= kLongestLine) {
            moved = Line(partial_, now) || moved;
            partial_.clear();
        }
    }
    // A line still being printed (dots, a counter without a line end) moves
    // as it grows.
    if (!TrimmedOutput(partial_).empty() && chunk.find_first_of("\r\n") == std::string_view::npos) {
        moved = true;
        Fresh(now);
    }
    if (moved) lastProgress_ = now;
    return moved;
}

ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond) {
    if (bytes <= 0) return 0;
    const ULONGLONG rate = bytesPerSecond > 0 ? bytesPerSecond : 1;
    return static_cast<ULONGLONG>(bytes) * 1000 / rate;
}
