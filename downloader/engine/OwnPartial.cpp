/*
 * Checks, moves and removes the partial file and validator a package left under one of its names;
 * the ANSI paths of a TaskFilePaths are widened for each Win32 call.
 */
#include "engine/OwnPartial.h"

#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <windows.h>

std::optional<ResumeRecord> OwnPartialAt(const TaskFilePaths& paths, const std::string& name) {
    // With no partial file there are no bytes to claim, whatever validator lies there.
    if (!FileExists(AnsiToWide(paths.partial))) return std::nullopt;
    ResumeRecord record;
    // A record of an earlier build names no package: it proves nothing.
    if (!record.Load(AnsiToWide(paths.validator)) || record.owner.empty() || !record.BelongsTo(name))
        return std::nullopt;
    return record;
}

bool PartialPlaceTaken(const TaskFilePaths& paths) {
    // Any attribute read that succeeds, for a file or a folder, means the place is taken.
    return GetFileAttributesW(AnsiToWide(paths.partial).c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetFileAttributesW(AnsiToWide(paths.validator).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CarryPartial(const TaskFilePaths& from, const TaskFilePaths& to) {
    const std::wstring fromValidator = AnsiToWide(from.validator);
    const std::wstring toValidator = AnsiToWide(to.validator);
    // The final TRUE makes the copy fail when a validator already lies at `to`; the move with no
    // flags likewise fails over an existing partial file.
    if (!CopyFileW(fromValidator.c_str(), toValidator.c_str(), TRUE)) return false;
    if (!MoveFileExW(AnsiToWide(from.partial).c_str(), AnsiToWide(to.partial).c_str(), 0)) {
        // The copied validator is taken back, so `to` is left as it was.
        DeleteFileW(toValidator.c_str());
        return false;
    }
    DeleteFileW(fromValidator.c_str());
    return true;
}

bool RemovePartial(const TaskFilePaths& paths) {
    const std::wstring partial = AnsiToWide(paths.partial);
    bool gone = !FileExists(partial);
    if (!gone) {
        // A transfer winding down may still hold the file (it shares
        // deletion): moved aside first, its name is free at once.
        const std::wstring aside = partial + L"." + std::to_wstring(GetTickCount()) + L".deleted";
        gone = MoveFileExW(partial.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (gone)
            RemoveFileEvenIfReadOnly(aside);
        else
            gone = RemoveFileEvenIfReadOnly(partial);
    }
    if (gone) RemoveFileEvenIfReadOnly(AnsiToWide(paths.validator));
    return gone;
}
