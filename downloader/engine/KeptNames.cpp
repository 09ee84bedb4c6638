#include "engine/KeptNames.h"

#include "engine/ResumeRecord.h"
#include "engine/SafeFileName.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <windows.h>

#include <cwchar>

namespace {

const wchar_t kValidatorTail[] = L".tmp.validator";

// The size of a file, or -1 when it is not a file.
int64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    // The two 32-bit halves make one size: high 1 and low 5 give 4294967301.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

std::vector<KeptName> FindKeptNames(const std::string& folder) {
    std::vector<KeptName> kept;
    const std::wstring wideFolder = AnsiToWide(folder) + L"\\";
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW((wideFolder + L"*" + kValidatorTail).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return kept;
    const size_t tail = std::wcslen(kValidatorTail);
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring validator = found.cFileName;
        // FindFirstFileW also matches short 8.3 names, so the tail is checked again on the long
        // name, ignoring case, and a name that is only the tail is skipped.
        if (validator.size() <= tail || _wcsicmp(validator.c_str() + validator.size() - tail, kValidatorTail) != 0)
            continue;
        const std::wstring file = validator.substr(0, validator.size() - tail);
        KeptName name;
        name.file = WideToAnsi(file);
        // A name that changes on the way to ANSI and back could not be reached again by its ANSI
        // path.
        if (AnsiToWide(name.file) != file || !IsPlainFileName(name.file)) continue;
        ResumeRecord record;
        if (!record.Load(wideFolder + validator) || record.owner.empty()) continue;
        const int64_t partial = FileBytes(wideFolder + file + L".tmp");
        // A validator with neither its partial file nor its finished file beside it leaves nothing
        // to take back.
        if (partial < 0 && FileBytes(wideFolder + file) < 0) continue;
        name.owner = record.owner;
        name.folder = folder;
        name.extension = record.ExtensionFor(name.file);
        // A finished file with no partial file counts as 0 bytes fetched.
        name.bytes = partial < 0 ? 0 : partial;
        kept.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return kept;
}
