#include "backup/PartialRestores.h"

PartialRestores& PartialRestores::ThisRun() {
    static PartialRestores record;
    return record;
}

int PartialRestores::Remaining(const std::string& phone, const std::string& path, int available) const {
    return available & ~Restored(phone, path);
}

int PartialRestores::Restored(const std::string& phone, const std::string& path) const {
    if (phone.empty()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = restored_.find({phone, path});
    return found == restored_.end() ? 0 : found->second;
}

void PartialRestores::EndedUnfinished(const std::string& phone, const std::string& path, int restored) {
    if (phone.empty() || restored == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    restored_[{phone, path}] |= restored;
}

void PartialRestores::Completed(const std::string& phone, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    restored_.erase({phone, path});
}
