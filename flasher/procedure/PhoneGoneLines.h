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
// nothing. The same words elsewhere do not count: a script's echo holding
// "device offline", adb's words with more text after them mid-line, and a
// recovery's own log line, tagged "E:", "I:", ..., which is the recovery's
// to its end ("E:device '...' not found", "E:mount failed: error: closed").
// A recovery's line may land on a prompt too ("Wiping data...I:error:
// closed"), and a prompt may end in the same letters before adb's line
// ("... slot I:error: closed"): there the text cannot tell, and the line is
// only doubtful; the phone's own state has to decide.
#pragma once

#include <string>
#include <string_view>

// Whether text, from where adb began printing it at the start of a line,
// is such a line.
bool SaysPhoneGone(std::string_view text);

// Follows output in order, a read at a time (a line may arrive split).
class PhoneGoneLines {
public:
    enum class Verdict { kNothing, kDoubtful, kGone };

    // A step begins: nothing of it was read yet.
    void Reset();
    // One read of the step's output.
    void Feed(std::string_view output);
    // A line read so far said the phone was gone.
    bool Seen() const { return seen_; }
    // Whether a line read since the last take may be adb's word that the
    // phone is gone; takes it.
    bool TakeDoubt();
    // The phone's state showed a doubtful line to be adb's.
    void CountAsSeen() { seen_ = true; }

private:
    std::string partial_;
    bool seen_ = false;
    bool doubtful_ = false;
};
