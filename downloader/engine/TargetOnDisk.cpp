/*
 * Decides from a file's attributes alone whether what lies at a target can be the task's download.
 * When the task names a Hash, the MD5 of the file confirms it; LookAtTarget reads no bytes, and
 * IsTheTasksFile adds the hash.
 */
#include "engine/TargetOnDisk.h"

#include "archive/ZMD5.h"
#include "engine/DownloadTask.h"
#include "win32/TextConvert.h"

#include <windows.h>

#include <cctype>

TargetOnDisk LookAtTarget(const IProgress& task, const std::string& target) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(AnsiToWide(target).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        // Only a name that is surely free counts as absent.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TargetOnDisk::Absent
                                                                             : TargetOnDisk::NotTheTasks;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return TargetOnDisk::NotTheTasks;
    const int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // An expected size of 0 or less counts as unknown.
    const bool sizeKnown = task.expectedSize > 0;
    if (sizeKnown && size != task.expectedSize) return TargetOnDisk::NotTheTasks;
    // With neither a size nor a Hash there is nothing to prove the file is the task's, so it is
    // left alone.
    if (!task.expectedMd5.empty() || sizeKnown) return TargetOnDisk::MayBeTheTasks;
    return TargetOnDisk::NotTheTasks;
}

bool IsTheTasksFile(const IProgress& task, const std::string& target) {
    return LookAtTarget(task, target) == TargetOnDisk::MayBeTheTasks && Md5Matches(target, task.expectedMd5);
}

bool Md5Matches(const std::string& path, const std::string& expected) {
    if (expected.empty()) return true;
    ZMD5 md5;
    std::string actual = md5.GetMD5OfFile(path.c_str());
    // Only the computed digest is lower-cased; `expected` is compared as given.
    for (char& c : actual) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return actual == expected;
}
