// Tells the record of partial restores about the flashes this program runs:
// a flash wipes the phone, so nothing a restore put there is left. The
// plug-in's flash holds the suite's flash-under-way mark for its whole life;
// the watch looks for the mark now and then and, once per flash, reads the
// serial of the phone the flash runs on (at its start the phone is still in
// its system, where adb tells it) and forgets that phone's records.
#pragma once

class FlashedPhoneWatch {
public:
    // How often the frame looks; a flash lasts minutes.
    static constexpr unsigned kLookMs = 1000;
    // Called on the frame's thread; the serial is read on a thread of its own.
    void Look();

private:
    bool flashSeen_ = false;  // the flash under way was told already
};
