/*
 * Parses the phone's backup, restore and restore-folder answers and checks that a backup stamp and
 * phone path are plain. It pulls the named file into a per-stamp folder under the backup folder,
 * pushes restore files and counts the records in a backup file. PullRepliedBackup builds the local
 * path from a reply that ParseBackupReply accepted. PullBackupFile deletes any old file first and
 * retries under the legacy storage path when the first pull fails.
 */
#include "backup/BackupReply.h"

#include "device/DeviceBridge.h"
#include "util/Helpers.h"
#include "win32/FileUtil.h"
#include "win32/ScopedHandle.h"
#include "win32/TextConvert.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const char kBackupHead[] = "backup_";
const char kRestoreHead[] = "restore_";
const char kRestoreDirHead[] = "restoreDir_";
const wchar_t kCurrentStorage[] = L"storage/emulated/0";
const wchar_t kLegacyStorage[] = L"storage/emulated/legacy";

// The bit of "<head><digits>_/..."; 0 when the text does not have that form.
int ItemBit(std::string_view text, std::string_view head, size_t& pathStart) {
    // A text shorter than the head compares unequal and gives 0.
    if (text.compare(0, head.size(), head) != 0) return 0;
    size_t digits = head.size();
    size_t end = digits;
    while (end < text.size() && end - digits < 9 && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits || text.compare(end, 2, "_/") != 0) return 0;
    pathStart = end + 1;
    return std::atoi(std::string(text.substr(digits, end - digits)).c_str());
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool ReadWholeFile(const std::wstring& file, std::string& bytes) {
    ScopedHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return false;
    LARGE_INTEGER size = {};
    // Files over 1 GiB are refused, so CountBackupItems counts them as zero items.
    if (!::GetFileSizeEx(handle.Get(), &size) || size.QuadPart > (1LL << 30)) return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    return bytes.empty() || (::ReadFile(handle.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                             read == bytes.size());
}

// Removes a folder the pull of a phone folder made, with everything in it.
// A link or junction inside is removed itself, never followed.
void RemovePulledFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            const DWORD attributes = found.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemovePulledFolder(path);
            else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(path.c_str());
            else
                RemoveFileEvenIfReadOnly(path);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// One pull of a phone file to `localFile`. A phone path that is a folder
// fails: the pull would copy the folder's files (only those with plain
// names, inside `localFile`), which are no backup; what it made is removed.
bool PullOneBackupFile(const DeviceBridge& bridge, const std::wstring& phonePath, const std::wstring& localFile) {
    const bool pulled = bridge.PullFile(L"pull " + Quoted(phonePath) + L" " + Quoted(localFile));
    // This is checked whether or not the bridge reported success, since a pull that fails partway
    // may still have made a folder.
    if (FolderExists(localFile)) {
        RemovePulledFolder(localFile);
        return false;
    }
    // Success needs both the bridge's report and a plain file actually present.
    return pulled && FileExists(localFile);
}

size_t Occurrences(std::string_view text, std::string_view what) {
    size_t count = 0;
    // Searching resumes after each match, so matches never overlap: "aaa" holds "aa" once.
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

}  // namespace

bool IsPlainBackupStamp(std::string_view stamp) {
    // 29 characters fit BackupRecord's 30-byte time field with its terminator.
    if (stamp.empty() || stamp.size() > 29) return false;
    for (char c : stamp)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    // Device names stay devices whatever extension follows them.
    return !IsDeviceFileName(AnsiToWide(std::string(stamp)));
}

bool IsPlainPhonePath(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    for (char c : path)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    // The added slash lets a final ".." match too: "/a/.." becomes "/a/../".
    const std::string slashed = std::string(path) + "/";
    return slashed.find("/../") == std::string::npos;
}

int BackupReplyBit(std::string_view text) {
    size_t pathStart = 0;
    return ItemBit(text, kBackupHead, pathStart);
}

bool ParseBackupReply(std::string_view text, BackupReply& reply) {
    size_t pathStart = 0;
    reply = BackupReply();
    reply.bit = ItemBit(text, kBackupHead, pathStart);
    if (reply.bit == 0) return false;
    // The path keeps the slash that ItemBit required, as IsPlainPhonePath needs.
    reply.phonePath = std::string(text.substr(pathStart));
    size_t slash = reply.phonePath.find_last_of('/');
    // Since the path starts with a slash, one is always found: "/sdcard/b/s1.vcf" gives the file
    // name "s1.vcf" and then the stamp "s1".
    reply.fileName = reply.phonePath.substr(slash + 1);
    size_t dot = reply.fileName.find_last_of('.');
    // A name with no dot, or one that starts with its dot such as ".vcf", has no stamp and is
    // refused.
    if (reply.fileName.empty() || dot == std::string::npos || dot == 0) return false;
    reply.stamp = reply.fileName.substr(0, dot);
    // The name becomes a folder and a file under the backup folder: only a
    // plain stamp with the item's own extension is taken.
    const std::string extension = WideToAnsi(BackupExtension(reply.bit));
    // The extension compare ignores case. A bit other than 1, 2 or 4 has no extension and fails
    // here.
    return IsPlainPhonePath(reply.phonePath) && IsPlainBackupStamp(reply.stamp) && !extension.empty() &&
           _stricmp(reply.fileName.c_str() + dot, extension.c_str()) == 0;
}

int ParseRestoreReplyBit(std::string_view text) {
    size_t pathStart = 0;
    return ItemBit(text, kRestoreHead, pathStart);
}

bool ParseRestoreDirReply(std::string_view text, std::string& folder) {
    const size_t head = sizeof kRestoreDirHead - 1;
    // At least two characters must follow the head, and the last character is always dropped:
    // "restoreDir_ab" gives "a".
    if (text.compare(0, head, kRestoreDirHead) != 0 || text.size() < head + 2) return false;
    folder = std::string(text.substr(head, text.size() - head - 1));
    return true;
}

const wchar_t* BackupExtension(int bit) {
    switch (bit) {
        case 1: return L".vcf";
        case 2: return L".xml";
        case 4: return L".vcl";
        default: return L"";
    }
}

bool PullBackupFile(const DeviceBridge& bridge, const std::string& phonePath, const std::wstring& localFile) {
    std::wstring phone = AnsiToWide(phonePath);
    // What arrives is this pull's file, not an older one; a folder standing
    // there would take the file inside it instead.
    ::DeleteFileW(localFile.c_str());
    // DeleteFileW removes only a file, so a folder of that name survives and is refused here.
    if (FolderExists(localFile)) return false;
    if (PullOneBackupFile(bridge, phone, localFile)) return true;
    // Only a path naming the current storage has a legacy form to retry.
    if (phone.find(kCurrentStorage) == std::wstring::npos) return false;
    OutputDebugStringW(L"Databackup_Backup_二次拉取");
    ReplaceAll(kCurrentStorage, kLegacyStorage, phone);
    return PullOneBackupFile(bridge, phone, localFile);
}

bool PushRestoreFile(const DeviceBridge& bridge, const std::wstring& localFile, const std::string& phoneFolder,
                     const std::wstring& name, const std::function<bool()>& goOn) {
    std::wstring folder = AnsiToWide(phoneFolder);
    // This keeps one slash between folder and name; an empty folder becomes "/".
    if (folder.empty() || folder.back() != L'/') folder += L'/';
    std::wstring target = folder + name;
    // A target under this folder of the current storage is first pushed to its legacy path as
    // well. That push's result is ignored; only the main push decides.
    if (target.find(L"emulated/0/doruvadedi") != std::wstring::npos) {
        std::wstring legacy = target;
        ReplaceAll(L"emulated/0/doruvadedi", L"emulated/legacy/doruvadedi", legacy);
        if (!goOn()) return false;
        bridge.PullFile(L"push " + Quoted(localFile) + L" " + Quoted(legacy));
    }
    // goOn is asked before each push, so a cancel between the two pushes stops before the main
    // one.
    if (!goOn()) return false;
    return bridge.PullFile(L"push " + Quoted(localFile) + L" " + Quoted(target));
}

int CountBackupItems(const std::wstring& file, int bit) {
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) return 0;
    if (bit == 1) {
        // Lines holding the start of a card.
        size_t count = 0;
        size_t start = 0;
        while (start < bytes.size()) {
            // A last line without a newline ends at the file's end.
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            if (std::string_view(bytes).substr(start, end - start).find("BEGIN:VCARD") != std::string_view::npos)
                ++count;
            start = end + 1;
        }
        return static_cast<int>(count);
    }
    // Messages are counted as the occurrences of "date=" anywhere in the file.
    if (bit == 2) return static_cast<int>(Occurrences(bytes, "date="));
    if (bit == 4) {
        // The call records stand in the last line, one "{" each.
        size_t end = bytes.find_last_not_of("\r\n");
        if (end == std::string::npos) return 0;
        // The search runs backward from end; with no earlier newline, the line starts at offset 0.
        size_t start = bytes.find_last_of('\n', end);
        start = start == std::string::npos ? 0 : start + 1;
        return static_cast<int>(Occurrences(std::string_view(bytes).substr(start, end + 1 - start), "{"));
    }
    return 0;
}

bool PullRepliedBackup(const DeviceBridge& bridge, const std::wstring& backupFolder, const BackupReply& reply,
                       std::wstring& localFile) {
    if (!IsPlainBackupStamp(reply.stamp)) return false;  // never a path outside the backup folder
    // Each stamp gets its own subfolder; the result of making it is not checked, so an existing
    // folder is reused.
    const std::wstring folder = backupFolder + L"\\" + AnsiToWide(reply.stamp);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    localFile = folder + L"\\" + AnsiToWide(reply.fileName);
    return PullBackupFile(bridge, reply.phonePath, localFile);
}
