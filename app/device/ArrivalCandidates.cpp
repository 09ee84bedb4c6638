/*
 * Keeps up to kMostKept arriving devices in arrival order, oldest first. Lookups walk from the
 * back so the newest device wins, and paths match without regard to case.
 */
#include "ArrivalCandidates.h"

#include <algorithm>

void ArrivalCandidates::Add(const std::wstring& path, const UsbIds& ids) {
    // Removing first keeps each path unique and moves a repeated arrival to the end instead of
    // holding it twice.
    Remove(path);
    // At 16 entries the oldest is dropped, so a 17th arrival still fits.
    if (devices_.size() >= kMostKept) devices_.erase(devices_.begin());
    devices_.push_back(Device{path, ids});
}

bool ArrivalCandidates::Remove(const std::wstring& path) {
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [&](const Device& device) { return SameDevicePath(device.path, path); });
    if (found == devices_.end()) return false;
    devices_.erase(found);
    return true;
}

std::wstring ArrivalCandidates::PathOf(const UsbIds& ids) const {
    for (auto device = devices_.rbegin(); device != devices_.rend(); ++device)
        if (SameUsbIds(device->ids, ids)) return device->path;
    return {};
}

std::vector<UsbIds> ArrivalCandidates::IdsNewestFirst() const {
    std::vector<UsbIds> ids;
    for (auto device = devices_.rbegin(); device != devices_.rend(); ++device) ids.push_back(device->ids);
    return ids;
}
