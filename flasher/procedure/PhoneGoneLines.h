// adb's own lines that say its call failed because the phone is gone: the
// connection closed under the call, no device is attached, the named device
// is not found, or it is offline. A script's output reaches the flash with
// its errors, so a step can tell a failed call of a phone that went away
// even when the script goes on as if it had not.
//
// adb's line counts where adb's output begins ("error: ...", "adb: error:
// ..."): at the start of a line, as soon as it is read; or after earlier
// text of its line, once the line has ended, when adb's whole message runs
// from there to the line's end. A batch file's prompt printed with `set /p`
// leaves its line open, with or without a closing blank, and adb's line
// lands on it; the prompt and adb's line come from two processes and reach
// the flash in one read or in several, so where the reads fall changes
// nothing. The same words elsewhere do not count: a recovery's own log
// lines ("E:device '...' not found", "I:error: closed", after a prompt too),
// a script's echo holding "device offline", adb's words with more text after
// them mid-line.
#pragma once

#include <string>
#include <string_view>

// Whether text, from where adb began printing it at the start of a line,
// is such a line.
bool SaysPhoneGone(std::string_view text);

// Follows output in order, a read at a time (a line may arrive split).
class PhoneGoneLines {
public:
    // A step begins: nothing of it was read yet.
    void Reset();
    // One read of the step's output.
    void Feed(std::string_view output);
    // A line read so far said the phone was gone.
    bool Seen() const { return seen_; }

private:
    std::string partial_;
    bool seen_ = false;
};
