/*
 * Reads and writes the program's INI settings file through the Windows profile functions,
 * converting the path to ANSI for the narrow reads. Folder settings are read through Read, which
 * treats an over-long value as absent, and stored through SaveFolder, which refuses over-long or
 * non-existent folders before Write creates the file's folder. EnsureFolders and
 * PrepareBackupFolder fall back to folders under DefaultRoot.
 */
#include "SettingsFile.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

namespace {

constexpr wchar_t kDownloadSection[] = L"DownLoadDir";
constexpr wchar_t kDownloadKey[] = L"DownLoadPath";
constexpr wchar_t kBackupSection[] = L"BackupDir";
constexpr wchar_t kBackupKey[] = L"BackupPath";

// A value longer than the 260-byte buffer comes back cut by the profile function; a missing key
// gives `fallback`.
std::string ReadNarrow(const std::wstring& path, const char* section, const char* key, const char* fallback) {
    char value[260] = {};
    GetPrivateProfileStringA(section, key, fallback, value, sizeof value, WideToAnsi(path).c_str());
    return value;
}

}  // namespace

SettingsFile::SettingsFile(const std::wstring& programFolder) : path_(programFolder + L"\\data\\BrushConfig.dat") {}

std::wstring SettingsFile::Read(const wchar_t* section, const wchar_t* key) const {
    // A full-length buffer: a stored path is read whole, never cut.
    std::vector<wchar_t> value(kMaxSettingsPath + 2);
    // The buffer holds 261 characters, so a value that does not fit makes the call return 260
    // (size minus one), which the next check rejects, while a 259-character value returns 259 and
    // is kept.
    const DWORD length = GetPrivateProfileStringW(section, key, L"", value.data(), static_cast<DWORD>(value.size()),
                                                  path_.c_str());
    if (length > kMaxSettingsPath) return {};  // longer than any usable folder: as if absent
    return std::wstring(value.data(), length);
}

bool SettingsFile::Write(const wchar_t* section, const wchar_t* key, const std::wstring& value) const {
    // The path always ends in \data\BrushConfig.dat, so this finds the backslash before the file
    // name, and the data folder is created before writing.
    const size_t slash = path_.find_last_of(L'\\');
    CreateFolderTree(path_.substr(0, slash));
    return WritePrivateProfileStringW(section, key, value.c_str(), path_.c_str()) != FALSE;
}

std::wstring SettingsFile::DownloadFolder() const { return Read(kDownloadSection, kDownloadKey); }
std::wstring SettingsFile::BackupFolder() const { return Read(kBackupSection, kBackupKey); }
std::string SettingsFile::Channel(const char* fallback) const { return ReadNarrow(path_, "channel", "value", fallback); }
std::string SettingsFile::RecommendedPackageId() const { return ReadNarrow(path_, "AppRecommand", "value", "none"); }
int SettingsFile::WebApiIndex() const {
    return static_cast<int>(GetPrivateProfileIntA("Webapi", "index", 1, WideToAnsi(path_).c_str()));
}

// Keeps the first two characters of the system folder, so "C:\Windows\system32" gives
// "C:\Torvanik"; a failed lookup or a shorter result falls back to drive C.
std::wstring SettingsFile::DefaultRoot() {
    wchar_t system[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, system, CSIDL_SYSTEM, FALSE) || wcslen(system) < 2)
        return L"C:\\Torvanik";
    return std::wstring(system, 2) + L"\\Torvanik";
}

std::wstring SettingsFile::DefaultBackupFolder() { return DefaultRoot() + L"\\Backup"; }

bool SettingsFile::PrepareBackupFolder(std::wstring& folder) const {
    folder = BackupFolder();
    if (folder.empty()) folder = DefaultBackupFolder();
    return FolderExists(folder) || (CreateFolderTree(folder) && FolderExists(folder));
}

bool SettingsFile::EnsureFolders() {
    const std::wstring download = DownloadFolder(), backup = BackupFolder();
    const bool downloadMissing = download.empty() || !PathFileExistsW(download.c_str());
    const bool backupMissing = backup.empty() || !PathFileExistsW(backup.c_str());
    if (!downloadMissing && !backupMissing) return true;
    const std::wstring root = DefaultRoot();
    // CreateDirectoryW makes only the last level, so the root is made before its children; its
    // result is not checked, and the FolderExists calls decide.
    CreateDirectoryW(root.c_str(), nullptr);
    bool ok = true;
    if (downloadMissing) {
        const std::wstring folder = root + L"\\DownLoad";
        CreateDirectoryW(folder.c_str(), nullptr);
        // `ok` is tested last, so a failure of the download folder still lets the backup folder be
        // made and written.
        ok = FolderExists(folder) && Write(kDownloadSection, kDownloadKey, folder) && ok;
    }
    if (backupMissing) {
        const std::wstring folder = DefaultBackupFolder();
        CreateDirectoryW(folder.c_str(), nullptr);
        ok = FolderExists(folder) && Write(kBackupSection, kBackupKey, folder) && ok;
    }
    return ok;
}

bool SettingsFile::SaveFolder(const wchar_t* section, const wchar_t* key, const std::wstring& folder) const {
    // An over-long path is refused whole: cutting it would create and store
    // a different, truncated folder.
    if (folder.empty() || folder.size() > kMaxSettingsPath) return false;
    // An existing folder or a missing parent makes this fail without effect; the existence check
    // below decides.
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!PathFileExistsW(folder.c_str())) return false;
    return Write(section, key, folder);
}

bool SettingsFile::SaveDownloadFolder(const std::wstring& folder) {
    return SaveFolder(kDownloadSection, kDownloadKey, folder);
}

bool SettingsFile::SaveBackupFolder(const std::wstring& folder) { return SaveFolder(kBackupSection, kBackupKey, folder); }
