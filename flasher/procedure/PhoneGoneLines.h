// adb's own lines that say its call failed because the phone is gone: the
// connection closed under the call, no device is attached, the named device
// is not found, or it is offline. A script's output reaches the flash with
// its errors, so a step can tell a failed call of a phone that went away
// even when the script goes on as if it had not.
//
// adb's line counts where adb's output begins ("error: ...", "adb: error:
// ..."): at the start of a line, as soon as it is read; or where the step's
// earlier text ended without a line end (a prompt that a batch file prints
// with `set /p`, read before adb's line), once the line has ended, when
// adb's whole message runs from there to the line's end. The prompt and
// adb's line come from two processes and may also reach the flash in one
// read, so adb's whole message standing as the tail of a line after a blank
// (a prompt that ended in one) counts too. The same words elsewhere do not: a
// recovery's "E:device '...' not found", a script's echo holding "device
// offline", "I:error: closed", adb's words with more text after them
// mid-line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
    // The line, ended now, says it after its start: adb's whole message
    // from where a later read began it, or after a blank.
    bool SaysMidLine() const;

    std::string partial_;
    // Where, in the line not yet ended, a read began after earlier text.
    std::vector<size_t> readsBegan_;
    bool seen_ = false;
};
