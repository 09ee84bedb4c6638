/*
 * Checks a backup file's form by reading at most 256 bytes from each end and trimming blanks and a
 * byte-order mark. It then matches the item's opening and closing marks: vCard begin and end lines
 * for bit 1, angle brackets for 2 and square brackets for 4.
 */
#include "backup/BackupFileKind.h"

#include "win32/ScopedHandle.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Enough of each end for its mark with the blanks around it.
constexpr DWORD kEndBytes = 256;

// Reads `count` bytes from `offset`; false when they cannot be read.
bool ReadAt(HANDLE file, LONGLONG offset, DWORD count, std::string& bytes) {
    LARGE_INTEGER at = {};
    at.QuadPart = offset;
    if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    bytes.assign(count, '\0');
    DWORD read = 0;
    // A zero count succeeds without reading, so an empty file reaches the blank check in
    // BackupFileIntact instead of failing here.
    return count == 0 || (::ReadFile(file, &bytes[0], count, &read, nullptr) && read == count);
}

std::string_view Trimmed(std::string_view text) {
    // A UTF-8 byte-order mark leads some files written on Windows.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    // The end also drops trailing 0x1A bytes, which the start search keeps.
    const size_t last = text.find_last_not_of(" \t\r\n\x1A");
    return text.substr(first, last + 1 - first);
}

bool SameLetters(std::string_view text, std::string_view mark) {
    return text.size() == mark.size() && std::equal(text.begin(), text.end(), mark.begin(), [](char a, char b) {
               // Letters compare case-insensitively, so "begin:vcard" also matches.
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

bool StartsWith(std::string_view text, std::string_view mark) { return SameLetters(text.substr(0, mark.size()), mark); }

bool EndsWith(std::string_view text, std::string_view mark) {
    return text.size() >= mark.size() && SameLetters(text.substr(text.size() - mark.size()), mark);
}

}  // namespace

bool BackupFileIntact(const std::wstring& file, int bit) {
    ScopedHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return false;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(handle.Get(), &size)) return false;
    // For a file under 256 bytes, both reads cover the whole file: a 100-byte file gives a head
    // and a tail of 100 bytes each, both read from offset 0.
    const DWORD headBytes = static_cast<DWORD>(std::min<LONGLONG>(size.QuadPart, kEndBytes));
    const DWORD tailBytes = headBytes;
    std::string head, tail;
    if (!ReadAt(handle.Get(), 0, headBytes, head) || !ReadAt(handle.Get(), size.QuadPart - tailBytes, tailBytes, tail))
        return false;
    const std::string_view start = Trimmed(head);
    const std::string_view end = Trimmed(tail);
    if (start.empty() || end.empty()) return false;  // nothing in it but blanks
    switch (bit) {
        case 1:
            return StartsWith(start, "BEGIN:VCARD") && EndsWith(end, "END:VCARD");
        case 2:
            // Only the first and last non-blank characters are checked, so a file cut short
            // usually fails at its tail.
            return start.front() == '<' && end.back() == '>';
        case 4:
            return start.front() == '[' && end.back() == ']';
        default:
            return false;
    }
}
