/*
 * Wraps a parsed zip directory in a session that callers reach through an opaque handle.
 * OpenSessionHandle opens the source (memory, file name or a duplicated disk handle), parses the
 * directory and returns a tagged handle; SessionOf checks that handle on each use, and
 * CloseSessionHandle frees both. Extract chooses by target kind. Memory extraction keeps one item
 * stream open across calls so an entry can be read in chunks; handle extraction writes the whole
 * entry. File extraction resolves the target against the working folder read when the session
 * opened, applies the session rules, makes missing folders and writes atomically. Describe caches
 * the last entry; ToFileConcurrently leaves both the cache and the open stream untouched.
 */
#include "ZipSession.h"

#include "ZipEntryName.h"
#include "ZipFileWriter.h"

namespace zipcore {

namespace {

// Names of 260 characters or more are refused or cut, so a kept name has at most 259 characters
// plus its terminator.
constexpr size_t kNameField = 260;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A path that names its drive or share in full: the caller's own choice of place.
bool IsFullyQualified(const std::wstring& path) {
    // Two leading separators mark a share path, and "C:\x" is a drive path. "C:x", which is
    // relative to that drive's current folder, does not count.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
    return path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && IsSeparator(path[2]);
}

bool IsRooted(const std::wstring& path) {
    // Rooted is broader than fully qualified: "\x" and "C:x" also count, so neither gets the base
    // folder put in front.
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == L':');
}

bool Climbs(const std::wstring& path) {
    // Only ".." followed by a separator counts, so a final "a\.." is not caught.
    return path.find(L"../") != std::wstring::npos || path.find(L"..\\") != std::wstring::npos;
}

void CreateFolderChain(const std::wstring& folder) {
    for (size_t i = 0; i < folder.size(); ++i) {
        // Skip the drive or share root; make every level after it.
        if (IsSeparator(folder[i]) && i > 0 && folder[i - 1] != L':' && !(i == 1 && IsSeparator(folder[0])))
            CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    }
    // Every CreateDirectoryW result is ignored: levels that already exist just fail, and this
    // final call makes the last level.
    CreateDirectoryW(folder.c_str(), nullptr);
}

std::wstring CurrentFolderWithSlash() {
    wchar_t folder[MAX_PATH * 2] = {};
    // When the buffer is too small, the call returns the size it needs. That leaves the base
    // empty, and targets then resolve against whatever folder is current when they are written.
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 2, folder);
    std::wstring base;
    if (length > 0 && length < MAX_PATH * 2) base.assign(folder, length);
    if (!base.empty() && !IsSeparator(base.back())) base += L'\\';
    return base;
}

DWORD CodeOf(LocateResult result) {
    // Every locate failure other than a read failure is reported as corruption.
    return result == LocateResult::Ok ? kZipOk : result == LocateResult::ReadFailed ? kZipRead : kZipCorrupt;
}

std::unique_ptr<ZipSource> OpenSource(int kind, const void* source, DWORD length, DWORD* code) {
    *code = kZipOk;
    if (!source) {
        *code = kZipArgs;
        return nullptr;
    }
    if (kind == kZipKindMemory) return std::make_unique<MemoryZipSource>(source, length);
    if (kind == kZipKindFileName) {
        auto file = OpenFileSource(static_cast<const wchar_t*>(source));
        if (!file) *code = kZipNoFile;
        return file;
    }
    if (kind != kZipKindHandle) {
        *code = kZipArgs;
        return nullptr;
    }
    HANDLE copy = nullptr;
    // The source works on its own duplicate of the caller's handle. Only disk files are accepted;
    // a pipe or console handle is refused with kZipSeek.
    if (!DuplicateHandle(GetCurrentProcess(), const_cast<HANDLE>(source), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        *code = kZipNoDuplicate;
        return nullptr;
    }
    if (GetFileType(copy) != FILE_TYPE_DISK) {
        CloseHandle(copy);
        *code = kZipSeek;
        return nullptr;
    }
    auto file = std::make_unique<FileZipSource>(copy);
    if (!file->IsValid()) {
        *code = kZipSeek;
        return nullptr;
    }
    return file;
}

}  // namespace

namespace {
constexpr DWORD kReaderKind = 1;
}  // namespace

SessionHandle* OpenSessionHandle(int kind, const void* source, DWORD length, const SessionRules& rules, DWORD* code) {
    auto session = ZipSession::Open(kind, source, length, rules, code);
    if (!session) return nullptr;
    // The kind field tags a live reader handle. SessionOf refuses any other value, and
    // CloseSessionHandle zeroes it before freeing.
    return new SessionHandle{kReaderKind, session.release()};
}

ZipSession* SessionOf(SessionHandle* handle, DWORD* code) {
    *code = !handle ? kZipArgs : (handle->kind != kReaderKind || !handle->session) ? kZipMode : kZipOk;
    return *code == kZipOk ? handle->session : nullptr;
}

DWORD CloseSessionHandle(SessionHandle* handle) {
    DWORD code;
    ZipSession* session = SessionOf(handle, &code);
    if (!session) return code;
    delete session;
    handle->kind = 0;
    handle->session = nullptr;
    delete handle;
    return kZipOk;
}

// Only A to Z are folded, so bytes above 127, such as UTF-8 parts, must match exactly.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

ZipSession::ZipSession(std::unique_ptr<ZipDirectory> zip, const SessionRules& rules)
    : zip_(std::move(zip)), rules_(rules), base_(CurrentFolderWithSlash()) {}

std::unique_ptr<ZipSession> ZipSession::Open(int kind, const void* source, DWORD length, const SessionRules& rules,
                                             DWORD* code) {
    auto opened = OpenSource(kind, source, length, code);
    if (!opened) return nullptr;
    auto zip = ZipDirectory::Open(std::move(opened));
    if (!zip) {
        *code = kZipCorrupt;
        return nullptr;
    }
    *code = kZipOk;
    return std::unique_ptr<ZipSession>(new ZipSession(std::move(zip), rules));
}

int ZipSession::FindIndex(const std::function<bool(const std::string&)>& matches) const {
    const auto& entries = zip_->Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (matches(entries[i].name)) return static_cast<int>(i);
    }
    return -1;
}

DWORD ZipSession::DescribeUncached(int index, EntryDescription* entry) const {
    if (index < 0 || index >= Count()) return kZipArgs;
    // CodeOf gives kZipOk only for Ok; any other value returns at once.
    if (DWORD code = CodeOf(DescribeEntry(*zip_, index, entry))) return code;
    if (entry->name.size() >= kNameField) {
        // A cut name would extract under another name than the archive's.
        if (rules_.refuseLongNames) return kZipCorrupt;
        // Otherwise the name is cut to 259 characters.
        entry->name.resize(kNameField - 1);
    }
    return kZipOk;
}

DWORD ZipSession::Describe(int index, EntryDescription* entry) {
    // A negative index never matches, and only successful descriptions are stored, so a failed
    // call keeps the earlier cache.
    if (index >= 0 && index == cachedIndex_) {
        *entry = cached_;
        return kZipOk;
    }
    EntryDescription d;
    if (DWORD code = DescribeUncached(index, &d)) return code;
    cached_ = d;
    cachedIndex_ = index;
    *entry = d;
    return kZipOk;
}

DWORD ZipSession::ToMemory(int index, unsigned char* buffer, DWORD length) {
    // A different index drops any half-read stream and locates the new entry; repeated calls for
    // the same index continue where the last stopped.
    if (index != openIndex_ || !openItem_) {
        openItem_.reset();
        openIndex_ = -1;
        if (index < 0 || index >= Count()) return kZipArgs;
        ZipItemLocation location;
        if (DWORD code = CodeOf(zip_->Locate(index, &location))) return code;
        openItem_ = std::make_unique<ZipItemStream>(zip_->Source(), location);
        openIndex_ = index;
    }
    size_t written = 0;
    const auto status = openItem_->Read(buffer, length, &written);
    // kZipMore means the buffer filled before the entry ended. On completion or error the stream
    // is dropped, so the next call starts over.
    if (status == ZipItemStream::More) return kZipMore;
    openItem_.reset();
    openIndex_ = -1;
    return status == ZipItemStream::Done ? kZipOk : kZipFlate;
}

DWORD ZipSession::ToHandle(int index, HANDLE file) {
    EntryDescription entry;
    if (DWORD code = Describe(index, &entry)) return code;
    // Folder entries write nothing and succeed.
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) return kZipOk;
    switch (ExtractToHandle(*zip_, index, file)) {
    case WriteResult::Ok: break;
    case WriteResult::DataFailed: return rules_.dataErrorsAreWriteErrors ? kZipWrite : kZipFlate;
    default: return kZipWrite;
    }
    // Times are set only on disk files, not on pipes or other handle types.
    if (GetFileType(file) == FILE_TYPE_DISK) SetFileTime(file, &entry.creation, &entry.access, &entry.modification);
    return kZipOk;
}

DWORD ZipSession::ToFile(int index, const wchar_t* target) {
    EntryDescription entry;
    if (DWORD code = Describe(index, &entry)) return code;
    return WriteItemFile(index, entry, target, nullptr);
}

DWORD ZipSession::ToFileConcurrently(int index, const wchar_t* target, HANDLE folder) const {
    EntryDescription entry;
    if (DWORD code = DescribeUncached(index, &entry)) return code;
    return WriteItemFile(index, entry, target, folder);
}

DWORD ZipSession::WriteItemFile(int index, const EntryDescription& entry, const wchar_t* target,
                                HANDLE folder) const {
    if (!target || !*target) return kZipArgs;
    std::wstring path(target);
    bool makeFolders = true;
    // Under this rule a relative target must stay below the base folder, and a full path is
    // written as given.
    if (rules_.relativeTargetsStayInside) {
        if (!IsFullyQualified(path)) {
            // Below the base folder, by the same test as an entry name.
            if (!IsContainedEntryName(path)) return kZipNoFile;
            // Example: with base "C:\work\", the target "out\a.txt" becomes "C:\work\out\a.txt",
            // while "..\a.txt" is refused with kZipNoFile.
            path = base_ + path;
        } else {
            makeFolders = false;  // a full path's folders are the caller's to make
        }
    } else if (!IsRooted(path)) {
        path = base_ + path;
        // A target that climbs with ".." is written where it says; no folders are made for it.
        makeFolders = !Climbs(path);
    } else {
        makeFolders = false;
    }
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Folder entries make their whole chain, even when makeFolders is false.
        CreateFolderChain(path);
        return kZipOk;
    }
    const size_t cut = path.find_last_of(L"\\/");
    if (makeFolders && cut != std::wstring::npos) CreateFolderChain(path.substr(0, cut));
    FileStamp stamp;
    // Only these four attribute bits are copied from the entry to the written file.
    stamp.attributes = entry.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                           FILE_ATTRIBUTE_ARCHIVE);
    stamp.creation = entry.creation;
    stamp.access = entry.access;
    stamp.modification = entry.modification;
    // The folder handle stands for the target's folder only as the caller named it.
    if (path != target) folder = nullptr;
    switch (ExtractToFileAtomically(*zip_, index, path, stamp, {}, folder)) {
    case WriteResult::Ok: return kZipOk;
    case WriteResult::CannotCreate: return kZipNoFile;
    case WriteResult::DataFailed: return rules_.dataErrorsAreWriteErrors ? kZipWrite : kZipFlate;
    case WriteResult::CannotLocate: return rules_.dataErrorsAreWriteErrors ? kZipWrite : kZipCorrupt;
    default: return kZipWrite;
    }
}

DWORD ZipSession::Extract(int index, void* target, DWORD length, int kind) {
    switch (kind) {
    case kZipKindMemory:
        // A null buffer is accepted only with a zero length.
        if (!target && length > 0) return kZipArgs;
        return ToMemory(index, static_cast<unsigned char*>(target), length);
    case kZipKindHandle:
        return ToHandle(index, static_cast<HANDLE>(target));
    case kZipKindFileName:
        return ToFile(index, static_cast<const wchar_t*>(target));
    default:
        return kZipArgs;
    }
}

}  // namespace zipcore
