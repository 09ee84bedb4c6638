#include "core/PackageCheck.h"

#include <windows.h>

#include <algorithm>

#include "ItemNames.h"
#include "ZipReader.h"
#include "win32/ScopedHandle.h"
#include "zip/ZipEntryName.h"

namespace {

struct PackageEntry {
    std::wstring name;  // as stored
    bool folder;
};

// Every entry of the package; false when one cannot be read or names a
// place outside the folder it is unpacked into.
bool ReadEntries(ZipReaderHandle* zip, std::vector<PackageEntry>& entries) {
    ZipItemInfo entry;
    if (ZipReadEntry(zip, -1, &entry) != ZRC_OK) return false;
    const int count = entry.index;
    for (int index = 0; index < count; ++index) {
        if (ZipReadEntry(zip, index, &entry) != ZRC_OK || !zipcore::IsContainedEntryName(entry.name)) return false;
        const std::wstring name = entry.name;
        const bool folder = (!name.empty() && (name.back() == L'/' || name.back() == L'\\')) ||
                            (entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
        entries.push_back({name, folder});
    }
    return true;
}

// The folders above a relative name (backslashes), nearest last.
std::vector<std::wstring> FoldersAbove(const std::wstring& relative) {
    std::vector<std::wstring> folders;
    for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos; slash = relative.find(L'\\', slash + 1))
        folders.push_back(relative.substr(0, slash));
    return folders;
}

std::wstring WithoutTrailingSlash(std::wstring name) {
    while (!name.empty() && name.back() == L'\\') name.pop_back();
    return name;
}

}  // namespace

PackageVerdict CheckPackage(const std::wstring& package, const std::wstring& installation,
                            const std::vector<std::wstring>& keepList) {
    InstallationShape shape(installation);
    std::vector<std::wstring> names;
    return CheckPackage(package, shape, keepList, names);
}

PackageVerdict CheckPackage(const std::wstring& package, InstallationShape& shape,
                            const std::vector<std::wstring>& keepList, std::vector<std::wstring>& names) {
    {
        ScopedHandle file(CreateFileW(package.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return PackageVerdict::Unreadable;
    }
    ZipReaderHandle* zip = ZipArchiveOpen(package.c_str(), 0, ZIPKIND_FILENAME);
    if (!zip) return PackageVerdict::Refused;
    std::vector<PackageEntry> entries;
    const bool readable = ReadEntries(zip, entries);
    ZipArchiveClose(zip);
    if (!readable) return PackageVerdict::Refused;

    std::unordered_set<std::wstring> keys, files, parents;
    for (const PackageEntry& entry : entries) {
        names.push_back(entry.name);
        if (std::find(keepList.begin(), keepList.end(), entry.name) != keepList.end()) continue;
        // Two items that are one file on disk, as the unpacking refuses them.
        if (!keys.insert(DiskKey(entry.name)).second) return PackageVerdict::Refused;
        const std::wstring relative = WithoutTrailingSlash(WithBackslashes(entry.name));
        for (const std::wstring& folder : FoldersAbove(relative)) {
            if (shape.IsFile(folder) || shape.IsShortName(folder)) return PackageVerdict::Refused;
            parents.insert(LooseKey(folder));
        }
        if (shape.IsShortName(relative)) return PackageVerdict::Refused;
        if (entry.folder) continue;
        if (shape.IsFolder(relative)) return PackageVerdict::Refused;
        files.insert(LooseKey(relative));
    }
    // A file item that another item needs as its folder.
    for (const std::wstring& file : files)
        if (parents.count(file)) return PackageVerdict::Refused;
    return PackageVerdict::Acceptable;
}

bool InstallationShape::IsFolder(const std::wstring& relative) {
    if (relative.empty()) return true;
    return ListFolderOf(relative) && folders_.count(LooseKey(relative)) != 0;
}

bool InstallationShape::IsFile(const std::wstring& relative) {
    return ListFolderOf(relative) && files_.count(LooseKey(relative)) != 0;
}

bool InstallationShape::IsShortName(const std::wstring& relative) {
    return ListFolderOf(relative) && shortNames_.count(LooseKey(relative)) != 0;
}

bool InstallationShape::ListFolderOf(const std::wstring& relative) {
    const size_t cut = relative.find_last_of(L'\\');
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : relative.substr(0, cut);
    if (!IsFolder(folder)) return false;
    List(folder);
    return true;
}

void InstallationShape::List(const std::wstring& relative) {
    if (!listed_.insert(LooseKey(relative)).second) return;
    const std::wstring prefix = relative.empty() ? std::wstring() : relative + L"\\";
    WIN32_FIND_DATAW found;
    // The standard level, for the short names.
    HANDLE search = FindFirstFileExW((base_ + prefix + L"*").c_str(), FindExInfoStandard, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring key = LooseKey(prefix + name);
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders_ : files_).insert(key);
        const std::wstring shortKey = found.cAlternateFileName[0] ? LooseKey(prefix + found.cAlternateFileName) : key;
        if (shortKey != key) shortNames_.insert(shortKey);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
