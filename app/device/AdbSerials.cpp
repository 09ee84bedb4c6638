/*
 * Turns the text of adb's "devices" command into the serials it lists, cutting each line at its
 * first tab; AdbListedSerials runs that command and parses what it prints.
 */
#include "AdbSerials.h"

#include "adb/AdbCommandLine.h"

std::vector<std::string> SerialsOfDeviceList(const std::string& list) {
    std::vector<std::string> serials;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        const std::string line = list.substr(at, end - at);
        at = end + 1;
        const size_t tab = line.find('\t');
        // A line without a tab, or with the tab first, gives no serial, so the heading line adds
        // nothing.
        if (tab != std::string::npos && tab > 0) serials.push_back(line.substr(0, tab));
    }
    return serials;
}

std::vector<std::string> AdbListedSerials() {
    std::string list;
    if (AdbRunCommandLine(L"devices", list) != 0) return {};
    return SerialsOfDeviceList(list);
}
