#include "engine/OwnPartial.h"

#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <windows.h>

std::optional<ResumeRecord> OwnPartialAt(const TaskFilePaths& paths, const std::string& name) {
    if (!FileExists(AnsiToWide(paths.partial))) return std::nullopt;
    ResumeRecord record;
    // A record of an earlier build names no package: it proves nothing.
    if (!record.Load(AnsiToWide(paths.validator)) || record.owner.empty() || !record.BelongsTo(name))
        return std::nullopt;
    return record;
}

bool PartialPlaceTaken(const TaskFilePaths& paths) {
    return GetFileAttributesW(AnsiToWide(paths.partial).c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetFileAttributesW(AnsiToWide(paths.validator).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CarryPartial(const TaskFilePaths& from, const TaskFilePaths& to) {
    const std::wstring fromValidator = AnsiToWide(from.validator);
    const std::wstring toValidator = AnsiToWide(to.validator);
    if (!CopyFileW(fromValidator.c_str(), toValidator.c_str(), TRUE)) return false;
    if (!MoveFileExW(AnsiToWide(from.partial).c_str(), AnsiToWide(to.partial).c_str(), 0)) {
        DeleteFileW(toValidator.c_str());
        return false;
    }
    DeleteFileW(fromValidator.c_str());
    return true;
}

void RemovePartial(const TaskFilePaths& paths) {
    DeleteFileW(AnsiToWide(paths.partial).c_str());
    DeleteFileW(AnsiToWide(paths.validator).c_str());
}
