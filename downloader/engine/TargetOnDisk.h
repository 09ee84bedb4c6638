// Whether a file already at a download's target is that download. A file
// that no task holds (a user's own, a deleted package's) is a package's only
// when it has the package's MD5 (its Hash) or, with no Hash, the byte count
// its record names; anything else there is left alone and the package takes
// another name.
#pragma once

#include <string>

class IProgress;

enum class TargetOnDisk {
    Absent,        // nothing of that name
    MayBeTheTasks, // the size allows it; a Hash is still to be checked
    NotTheTasks,   // a folder, another size, or nothing to check it by
};

// From the file's presence and size alone (no reading).
TargetOnDisk LookAtTarget(const IProgress& task, const std::string& target);

// The whole check: the size, and the MD5 when the task names one.
bool IsTheTasksFile(const IProgress& task, const std::string& target);

// True when `expected` is empty or the file's MD5 (lower-case hex) equals it.
bool Md5Matches(const std::string& path, const std::string& expected);
