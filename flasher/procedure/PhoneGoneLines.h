// adb's own lines that say its call failed because the phone is gone: the
// connection closed under the call, no device is attached, the named device
// is not found, or it is offline. A script's output reaches the flash with
// its errors, so a step can tell a failed call of a phone that went away
// even when the script goes on as if it had not. adb prints them at the
// start of their line ("error: ...", "adb: error: ..."), and only there do
// they count.
#pragma once

#include <string>
#include <string_view>

// Whether one line of output is such a line.
bool SaysPhoneGone(std::string_view line);

// Follows output in order, a piece at a time (a line may arrive split).
class PhoneGoneLines {
public:
    // A step begins: nothing of it was read yet.
    void Reset();
    void Feed(std::string_view output);
    // A line read so far said the phone was gone.
    bool Seen() const { return seen_; }

private:
    void Line();

    std::string partial_;
    bool seen_ = false;
};
