#include "StepProgress.h"

#include "TrimmedOutput.h"

namespace {

// Enough for any script's distinct lines; a step that prints more is
// remembered afresh (its loop, if any, then counts once more).
constexpr size_t kTextRemembered = 4 * 1024 * 1024;
// A line longer than this counts as printed whole.
constexpr size_t kLongestLine = 4096;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A digit after one of these belongs to a word or a name, not to a figure.
bool JoinsAWord(char c) { return IsDigit(c) || IsLetter(c) || c == '-' || c == '_' || c == '/' || c == '\\' || c == '.'; }

}  // namespace

ReportLine ReadReportLine(std::string_view line) {
    ReportLine report;
    for (size_t at = 0; at < line.size();) {
        const char c = line[at];
        if (c == ' ' || c == '\t') {
            // Blanks pad a figure to a width ("[  9%]", "[ 10%]").
            if (!report.text.empty() && report.text.back() != ' ') report.text += ' ';
            ++at;
            continue;
        }
        if (!IsDigit(c) || (at > 0 && JoinsAWord(line[at - 1]))) {
            report.text += c;
            ++at;
            continue;
        }
        double value = 0;
        size_t end = at;
        for (; end < line.size() && IsDigit(line[end]); ++end) value = value * 10 + (line[end] - '0');
        if (end + 1 < line.size() && line[end] == '.' && IsDigit(line[end + 1])) {
            double scale = 1;
            for (++end; end < line.size() && IsDigit(line[end]); ++end) value += (line[end] - '0') * (scale /= 10);
        }
        if (report.percent < 0 && end < line.size() && line[end] == '%') report.percent = value;
        report.text += '#';
        report.figures.append(line.substr(at, end - at)).push_back(' ');
        at = end;
    }
    return report;
}

StepProgress::ReportRun StepProgress::Then(ReportRun run, std::string_view line, ULONGLONG at) {
    ReportLine report = ReadReportLine(line);
    // A line of another text, or one without a percentage, begins a run of its own.
    const bool sameReport = report.percent >= 0 && run.last.percent >= 0 && report.text == run.last.text;
    if (!sameReport) return {std::move(report), at, false};
    // The same figures again are no update; new ones are a meter's only when
    // they came soon after the figures before them.
    if (report.figures == run.last.figures) return {std::move(report), run.figuresSince, run.metered};
    const bool metered = at - run.figuresSince <= kMeterPaceMs;
    return {std::move(report), at, metered};
}

void StepProgress::Begin(ULONGLONG now) {
    begun_ = lastProgress_ = now;
    seen_.clear();
    seenBytes_ = 0;
    partial_.clear();
    partialGrew_ = false;
    run_ = ReportRun();
    partialAt_ = now;
}

bool StepProgress::PrintedBefore(std::string_view text) const {
    const auto next = seen_.lower_bound(text);
    return next != seen_.end() && std::string_view(*next).substr(0, text.size()) == text;
}

bool StepProgress::Line(std::string_view line, ULONGLONG now) {
    line = TrimmedOutput(line);
    if (line.empty()) return false;
    run_ = Then(run_, line, now);
    if (seenBytes_ >= kTextRemembered) {
        seen_.clear();
        seenBytes_ = 0;
    }
    const bool fresh = seen_.emplace(line).second;
    if (fresh) seenBytes_ += line.size();
    return fresh;
}

bool StepProgress::Feed(std::string_view chunk, ULONGLONG now) {
    bool moved = false;
    // Whether the line not yet ended began in an earlier read, and where
    // this read's text of it begins.
    bool carried = !TrimmedOutput(partial_).empty();
    size_t from = partial_.size();
    const auto endLine = [&] {
        moved = Line(partial_, now) || moved;
        partial_.clear();
        partialGrew_ = false;
        carried = false;
        from = 0;
    };
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            endLine();
            continue;
        }
        partial_ += c;
        partialAt_ = now;
        if (partial_.size() >= kLongestLine) endLine();
    }
    // Text of a line not yet ended is progress when no line printed before
    // starts with it; it shows the line growing only when it came in a
    // later read than the line's beginning.
    const bool newText = !TrimmedOutput(std::string_view(partial_).substr(from)).empty();
    if (newText && !PrintedBefore(TrimmedOutput(partial_))) {
        moved = true;
        if (carried) partialGrew_ = true;
    }
    if (moved) lastProgress_ = now;
    return moved;
}

StepProgress::Underway StepProgress::Shows() const {
    // A line not yet ended is the last line the output shows.
    const std::string_view partial = TrimmedOutput(partial_);
    const ReportRun run = partial.empty() ? run_ : Then(run_, partial, partialAt_);
    if (run.metered && run.last.percent < 100) return Underway::kPercentage;
    if (!partial.empty() && partialGrew_) return Underway::kGrowingLine;
    return Underway::kNothing;
}

ULONGLONG WorkAtFloorMs(long long bytes, DWORD bytesPerSecond) {
    if (bytes <= 0) return 0;
    const ULONGLONG rate = bytesPerSecond > 0 ? bytesPerSecond : 1;
    return static_cast<ULONGLONG>(bytes) * 1000 / rate;
}
