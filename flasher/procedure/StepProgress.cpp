#include "StepProgress.h"

#include <functional>

#include "TrimmedOutput.h"

namespace {

// Enough for any script's distinct lines; a step that prints more is
// remembered afresh (its loop, if any, then counts once more).
constexpr size_t kLinesRemembered = 64 * 1024;
// A line longer than this counts as printed whole.
constexpr size_t kLongestLine = 4096;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A digit after one of these belongs to a word or a name, not to a figure.
bool JoinsAWord(char c) { return IsDigit(c) || IsLetter(c) || c == '-' || c == '_' || c == '/' || c == '\\' || c == '.'; }

// A report short of its end: a percentage under 100 leads the line.
StepProgress::Underway Judge(std::string_view line) {
    const double percent = LeadingPercentage(line);
    return percent >= 0 && percent < 100 ? StepProgress::Underway::kPercentage : StepProgress::Underway::kNothing;
}

}  // namespace

double LeadingPercentage(std::string_view line) {
    for (size_t at = 0; at < line.size(); ++at) {
        if (!IsDigit(line[at]) || (at > 0 && JoinsAWord(line[at - 1]))) continue;
        double value = 0;
        size_t end = at;
        for (; end < line.size() && IsDigit(line[end]); ++end) value = value * 10 + (line[end] - '0');
        if (end + 1 < line.size() && line[end] == '.' && IsDigit(line[end + 1])) {
            double scale = 1;
            for (++end; end < line.size() && IsDigit(line[end]); ++end) value += (line[end] - '0') * (scale /= 10);
        }
        return end < line.size() && line[end] == '%' ? value : -1;
    }
    return -1;
}

void StepProgress::Begin(ULONGLONG now) {
    begun_ = lastProgress_ = now;
    seen_.clear();
    partial_.clear();
    underway_ = Underway::kNothing;
}

bool StepProgress::Line(std::string_view line) {
    line = TrimmedOutput(line);
    if (line.empty()) return false;
    underway_ = Judge(line);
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
    const std::string_view growing = TrimmedOutput(partial_);
    if (!growing.empty()) {
        // A line still being printed (dots, a counter without a line end)
        // is a report in progress, and moves as it grows.
        underway_ = Judge(growing) == Underway::kPercentage ? Underway::kPercentage : Underway::kGrowingLine;
        if (chunk.find_first_of("\r\n") == std::string_view::npos) moved = true;
    }
    if (moved) lastProgress_ = now;
    return moved;
}

ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond) {
    if (bytes <= 0) return 0;
    const ULONGLONG rate = bytesPerSecond > 0 ? bytesPerSecond : 1;
    return static_cast<ULONGLONG>(bytes) * 1000 / rate;
}
