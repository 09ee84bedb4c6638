// Reading the device console's listing of USB devices into one record per
// device. A device begins with an unindented line that starts "USB\": its
// instance id, optionally followed by " : <name>" (as "devcon find" prints
// it; also without blanks around the colon). Indented lines below it may give "Name: <name>" and the sections
// "Hardware IDs:" and "Compatible IDs:", one id a line (as "devcon hwids"
// prints them). Any other unindented line (a summary, another bus's device)
// ends the device before it. Lines may end in CR LF or a bare LF.
#pragma once

#include <string>
#include <vector>

struct ListedDevice {
    std::wstring instanceId;
    std::wstring name;
    std::wstring hardwareId;    // the first one listed; empty without the section
    std::wstring compatibleId;  // the first one listed
    bool compatibleIdsListed = false;  // the listing has a compatible-id section for it
};

constexpr size_t kMaxListingBytes = 1 << 20;
constexpr size_t kMaxListedText = 512;
constexpr size_t kMaxListedDevices = 256;

// The devices of the listing (text in the system's code page), in its order.
// Only the first kMaxListingBytes bytes and kMaxListedDevices devices are
// read; a line longer than kMaxListedText characters is cut there.
std::vector<ListedDevice> ParseDevconListing(const std::string& output);
