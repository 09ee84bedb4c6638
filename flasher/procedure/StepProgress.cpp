#include "StepProgress.h"

#include <functional>

#include "TrimmedOutput.h"

namespace {

// Enough for any script's distinct lines; a step that prints more is
// remembered afresh (its loop, if any, then counts once more).
constexpr size_t kLinesRemembered = 64 * 1024;
// A line longer than this counts as printed whole.
constexpr size_t kLongestLine = 4096;

}  // namespace

void StepProgress::Begin(ULONGLONG now) {
    begun_ = lastProgress_ = now;
    seen_.clear();
    partial_.clear();
}

bool StepProgress::Line(std::string_view line) {
    line = TrimmedOutput(line);
    if (line.empty()) return false;
    if (seen_.size() >= kLinesRemembered) seen_.clear();
    return seen_.insert(std::hash<std::string_view>()(line)).second;
}

bool StepProgress::Feed(std::string_view chunk, ULONGLONG now) {
    bool moved = false;
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            moved = Line(partial_) || moved;
            partial_.clear();
            continue;
        }
        partial_ += c;
        if (partial_.size() >= kLongestLine) {
            moved = Line(partial_) || moved;
            partial_.clear();
        }
    }
    // A line still being printed (dots, a counter without a line end) moves
    // as it grows.
    if (!TrimmedOutput(partial_).empty() && chunk.find_first_of("\r\n") == std::string_view::npos) moved = true;
    if (moved) lastProgress_ = now;
    return moved;
}

ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond) {
    if (bytes <= 0) return 0;
    const ULONGLONG rate = bytesPerSecond > 0 ? bytesPerSecond : 1;
    return static_cast<ULONGLONG>(bytes) * 1000 / rate;
}
