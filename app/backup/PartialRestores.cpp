#include "backup/PartialRestores.h"

int PartialRestores::Remaining(const std::string& phone, const std::string& path, int available) const {
    return available & ~Restored(phone, path);
}

int PartialRestores::Restored(const std::string& phone, const std::string& path) const {
    if (phone.empty()) return 0;
    const auto found = restored_.find({phone, path});
    return found == restored_.end() ? 0 : found->second;
}

void PartialRestores::EndedUnfinished(const std::string& phone, const std::string& path, int restored) {
    if (!phone.empty() && restored != 0) restored_[{phone, path}] |= restored;
}

void PartialRestores::Completed(const std::string& phone, const std::string& path) { restored_.erase({phone, path}); }
