/*
 * Thin wrappers over the Win32 attribute and file calls. The existence tests read the attributes
 * once and tell files from folders. Deletion and read-only clearing change the attribute before
 * acting, and folder creation recurses up the path. IsDeviceFileName checks a name against the
 * reserved device names without touching the file system.
 */
#include "win32/FileUtil.h"

#include <windows.h>

#include <cwctype>


bool RemoveFileEvenIfReadOnly(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing file or path counts as success, since the aim is that the file be gone. Other
    // failures, such as denied access, give false.
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    // Folders are never deleted here, even empty ones.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // The result of clearing the bit is not checked; if the bit is still set, DeleteFileW reports
    // the failure.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // The file may vanish between reading its attributes and the delete, and that also counts as
    // gone.
    return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// A missing file reads as INVALID_FILE_ATTRIBUTES, so nothing is changed.
void ClearReadOnly(const std::wstring& path) { ClearReadOnly(path, GetFileAttributesW(path.c_str())); }

void ClearReadOnly(const std::wstring& path, unsigned long attributes) {
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

bool FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolderTree(const std::wstring& path) {
    if (path.empty()) return false;
    if (FolderExists(path)) return true;
    size_t cut = path.find_last_of(L"\\/");
    // Recursion stops at a leading separator (cut 0) and at a drive root. For "C:\a\b" it makes
    // "C:\a" and then "C:\a\b", and never tries to make "C:".
    if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':') {
        if (!CreateFolderTree(path.substr(0, cut))) return false;
    }
    // CreateDirectoryW fails when the folder appeared meanwhile or when a file has that name; the
    // recheck accepts only the first case.
    return CreateDirectoryW(path.c_str(), nullptr) || FolderExists(path);
}

bool IsDeviceFileName(const std::wstring& name) {
    // With no dot, npos keeps the whole name. "NUL .zip" gives "NUL ", which the trailing-blank
    // loop trims to "NUL".
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$")
        return true;
    // Only four-character names qualify, so "COM10" and "COM" are not devices.
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        const wchar_t digit = base[3];
        return (digit >= L'1' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}
