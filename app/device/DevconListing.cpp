/*
 * Splits the console's listing into lines and runs a small state machine over them. An unindented
 * "USB\" line opens a new record, indented lines fill the open record, and the current Section
 * says which list an id line belongs to. The input is bounded before parsing: the byte count, the
 * line length and the device count are all capped.
 */
#include "DevconListing.h"

#include <algorithm>

#include "device/UsbArrival.h"
#include "win32/TextConvert.h"

namespace {

enum class Section { None, HardwareIds, CompatibleIds };

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trimmed(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    // Both sides are upper-cased, so "hardware ids:" matches "Hardware IDs:".
    return text.size() >= prefix.size() && UpperCase(text.substr(0, prefix.size())) == UpperCase(prefix);
}

// "USB\<id>", "USB\<id> : <name>", "USB\<id>: <name>" or "USB\<id>:<name>":
// the id runs up to the first blank or colon (no instance id holds either).
ListedDevice DeviceOfLine(const std::wstring& line) {
    ListedDevice device;
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != L':') ++end;
    device.instanceId = line.substr(0, end);
    const std::wstring rest = Trimmed(line.substr(end));
    // For "USB\X : Phone" the rest is ": Phone", so the name is "Phone"; text after a blank with
    // no colon is dropped.
    if (!rest.empty() && rest[0] == L':') device.name = Trimmed(rest.substr(1));
    return device;
}

// Reads one indented line into the device being listed.
void ReadDetail(const std::wstring& detail, ListedDevice& device, Section& section) {
    if (StartsWithNoCase(detail, L"Name:")) {
        device.name = Trimmed(detail.substr(5));
        // A Name line closes any id section, so the lines after it are not taken as ids.
        section = Section::None;
    } else if (StartsWithNoCase(detail, L"Hardware IDs:")) {
        section = Section::HardwareIds;
    } else if (StartsWithNoCase(detail, L"Compatible IDs:")) {
        section = Section::CompatibleIds;
        device.compatibleIdsListed = true;
    } else if (section == Section::HardwareIds && device.hardwareId.empty()) {
        device.hardwareId = detail;
    } else if (section == Section::CompatibleIds && device.compatibleId.empty()) {
        device.compatibleId = detail;
    }
}

}  // namespace

std::vector<ListedDevice> ParseDevconListing(const std::string& output) {
    const std::wstring text = AnsiToWide(std::string_view(output).substr(0, kMaxListingBytes));
    std::vector<ListedDevice> devices;
    bool inDevice = false;
    Section section = Section::None;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 1;
        // Dropping the CR lets CR LF and bare LF listings parse alike.
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        line.resize(std::min(line.size(), kMaxListedText));
        // A blank line neither ends the device nor changes the section.
        if (Trimmed(line).empty()) continue;
        if (!IsBlank(line[0])) {
            // Any unindented line closes the open device. Only a "USB\" line opens another, and
            // none past kMaxListedDevices, so detail lines under a skipped line are ignored.
            section = Section::None;
            inDevice = StartsWithNoCase(line, L"USB\\") && devices.size() < kMaxListedDevices;
            if (inDevice) devices.push_back(DeviceOfLine(line));
            continue;
        }
        // line[0] is blank here, so the detail is trimmed before its headings are matched.
        if (inDevice) ReadDetail(Trimmed(line), devices.back(), section);
    }
    return devices;
}
