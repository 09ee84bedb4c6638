/*
 * Finds script markers in streamed output and keeps the furthest step reached. Each Feed searches
 * the previous tail plus the new chunk, then keeps the last LongestMarker()-1 bytes as the next
 * tail, so a marker split across two reads is found once whole.
 */
#include "MarkerScanner.h"

#include <algorithm>
#include <cstring>

#include "FlashSteps.h"

namespace {

// Enough of the previous chunk to complete any marker that starts in it.
size_t LongestMarker() {
    size_t longest = 0;
    for (int row = 0; row < flashsteps::kRowCount; ++row) longest = std::max(longest, std::strlen(flashsteps::Marker(row)));
    return longest;
}

constexpr size_t kPercentageLookBack = 7;

}  // namespace

size_t MarkerScanner::BytesBefore(std::string_view chunk, int row) const {
    std::string text = carry_;
    text.append(chunk.data(), chunk.size());
    size_t first = std::string::npos;
    for (; row < flashsteps::kRowCount; ++row) first = std::min(first, text.find(flashsteps::Marker(row)));
    if (first == std::string::npos) return chunk.size();
    // With a 10-byte tail, a marker at 14 leaves 4 chunk bytes before it; one at 7 began in the
    // tail, giving 0.
    return first > carry_.size() ? first - carry_.size() : 0;
}

MarkerScanner::Result MarkerScanner::Feed(std::string_view chunk) {
    Result result;
    std::string text = carry_;
    text.append(chunk.data(), chunk.size());
    const size_t keep = LongestMarker() - 1;
    // A marker already counted may be found again in this tail; the row > current_ test ignores
    // it.
    carry_ = text.size() > keep ? text.substr(text.size() - keep) : text;

    // The highest row whose marker appears wins.
    for (int row = flashsteps::kRowCount - 1; row >= 0; --row) {
        // Searching from the highest row lets a chunk with several markers jump to the furthest;
        // the step never moves back.
        if (text.find(flashsteps::Marker(row)) == std::string::npos) continue;
        if (row > current_) {
            previous_ = current_;
            current_ = row;
            result.moved = true;
            result.raise = row != flashsteps::kPushing;
        }
        break;
    }
    if (current_ == flashsteps::kPushing) {
        const size_t percent = chunk.rfind('%');
        if (percent != std::string_view::npos) {
            // A '%' at index 20 gives text from 13; at index 5, from 0.
            const size_t start = percent > kPercentageLookBack ? percent - kPercentageLookBack : 0;
            result.percentage = true;
            result.percentageText.assign(chunk.substr(start));
        }
    }
    return result;
}
