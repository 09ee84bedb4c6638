#include "backup/PartialRestores.h"

int PartialRestores::Remaining(const std::string& path, int available) const { return available & ~Restored(path); }

int PartialRestores::Restored(const std::string& path) const {
    const auto found = restored_.find(path);
    return found == restored_.end() ? 0 : found->second;
}

void PartialRestores::EndedUnfinished(const std::string& path, int restored) {
    if (restored != 0) restored_[path] |= restored;
}

void PartialRestores::Completed(const std::string& path) { restored_.erase(path); }
