// The USB devices plugged in while no phone is known, each of which may be
// the phone until an identification names the phone's own ids. A hub with
// the phone on it, or a flash drive or receiver plugged in just before or
// after the phone, arrives as a device of its own beside the phone.
#pragma once

#include <string>
#include <vector>

#include "device/UsbArrival.h"

class ArrivalCandidates {
public:
    struct Device {
        std::wstring path;
        UsbIds ids;
    };

    // Adds the device as the newest; a device already among them (the same
    // path) moves to the end. Only the newest few are kept.
    void Add(const std::wstring& path, const UsbIds& ids);
    // False when the device is not among them.
    bool Remove(const std::wstring& path);
    void Clear() { devices_.clear(); }

    bool Empty() const { return devices_.empty(); }
    // The last device that arrived; only while not empty.
    const Device& Newest() const { return devices_.back(); }
    // The arrival path of the newest device with these ids (compared without
    // regard to case); empty when none has them.
    std::wstring PathOf(const UsbIds& ids) const;
    // The devices' ids, the newest first.
    std::vector<UsbIds> IdsNewestFirst() const;

    static constexpr size_t kMostKept = 16;

private:
    std::vector<Device> devices_;
};
