#include "backup/BackupListFile.h"

#include "util/ProcessUtil.h"
#include "win32/FileUtil.h"
#include "win32/ScopedHandle.h"
#include "win32/TextConvert.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

const char kRoot[] = "config";
const char kEntry[] = "Element";
const char* const kAttributes[] = {"time", "phoneName", "pathDir"};

struct Extension {
    int bit;
    const wchar_t* suffix;
};
const Extension kExtensions[] = {{1, L".vcf"}, {2, L".xml"}, {4, L".vcl"}};

// True when every non-ASCII text of the list is well-formed UTF-8: a list
// written by earlier builds, which stored UTF-8. Lists written now hold the
// ANSI code page, where Chinese text is almost never well-formed UTF-8; one
// text that is not decides for the whole file, which is written in one form.
bool ListIsUtf8(const std::vector<std::string_view>& texts) {
    bool anyWide = false;
    for (std::string_view text : texts) {
        bool ascii = true;
        for (char ch : text)
            if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
        if (ascii) continue;
        anyWide = true;
        if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                  0) <= 0)
            return false;
    }
    return anyWide;
}

bool ReadFileBytes(const std::wstring& file, std::string& bytes) {
    // Sharing deletion lets a save replace the list while it is being read.
    ScopedHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return false;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(handle.Get(), &size) || size.QuadPart > (64 << 20)) return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    return bytes.empty() || (::ReadFile(handle.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                             read == bytes.size());
}

// How long a save waits for a list another program holds: 40 x 50 ms.
constexpr int kReplaceAttempts = 40;
constexpr DWORD kReplacePauseMs = 50;

// Writes beside the list, then moves the new file over it. `attempts` is how
// often a list another program holds is tried again.
bool ReplaceFileContent(const std::wstring& file, const std::string& content, int attempts) {
    std::wstring temporary = file + L".tmp";
    {
        ScopedHandle handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) return false;
        DWORD written = 0;
        if (!::WriteFile(handle.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
            written != content.size() || !::FlushFileBuffers(handle.Get())) {
            handle.Reset();
            ::DeleteFileW(temporary.c_str());
            return false;
        }
    }
    // Another program reading the list (a virus scanner, an indexer) holds it
    // for a moment and the system refuses to replace it meanwhile.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                          error == ERROR_LOCK_VIOLATION;
        if (!held || attempt >= attempts) break;
        ::Sleep(kReplacePauseMs);
    }
    ::DeleteFileW(temporary.c_str());
    return false;
}

// The list as parsed, kept whole so that a rewrite holds every child and
// attribute it read, whatever a hand edit put there.
class ListDocument {
public:
    // False when the file cannot be read or is not a list.
    bool Read(const std::wstring& file) {
        if (!ReadFileBytes(file, bytes_) || bytes_.empty()) return false;
        bytes_.push_back('\0');
        try {
            document_.parse<0>(&bytes_[0]);
        } catch (const rapidxml::parse_error&) {
            return false;
        }
        root_ = document_.first_node(kRoot);
        return root_ != nullptr;
    }

    // The entries: the first child element of <config>, whatever its name,
    // then each following sibling named "Element". Lists that earlier builds
    // wrote in UTF-8 get their entries' texts in the ANSI code page here.
    std::vector<BackupRecord> Records() {
        std::vector<rapidxml::xml_attribute<>*> attributes;  // three per entry, missing ones null
        for (auto* node = FirstEntry(); node; node = node->next_sibling(kEntry))
            for (const char* name : kAttributes) attributes.push_back(node->first_attribute(name));
        std::vector<std::string_view> texts;
        for (auto* attribute : attributes)
            texts.push_back(attribute ? std::string_view(attribute->value(), attribute->value_size())
                                      : std::string_view());
        if (ListIsUtf8(texts)) {
            for (size_t i = 0; i < attributes.size(); ++i) {
                if (!attributes[i]) continue;
                const std::string ansi = WideToAnsi(Utf8ToWide(texts[i]));
                attributes[i]->value(document_.allocate_string(ansi.c_str(), ansi.size()), ansi.size());
                texts[i] = std::string_view(attributes[i]->value(), attributes[i]->value_size());
            }
        }
        std::vector<BackupRecord> records;
        for (size_t i = 0; i + 2 < texts.size(); i += 3)
            records.push_back(MakeBackupRecord(texts[i], texts[i + 1], texts[i + 2]));
        return records;
    }

    void Append(const BackupRecord& record) {
        auto* entry = document_.allocate_node(rapidxml::node_element, kEntry);
        const std::string_view values[] = {
            {record.time, BoundedLength(record.time, sizeof record.time)},
            {record.phoneName, BoundedLength(record.phoneName, sizeof record.phoneName)},
            {record.path, BoundedLength(record.path, sizeof record.path)}};
        for (int i = 0; i < 3; ++i)
            entry->append_attribute(document_.allocate_attribute(
                kAttributes[i], document_.allocate_string(values[i].data(), values[i].size()), 0, values[i].size()));
        root_->append_node(entry);
    }

    void RemoveTime(std::string_view time) {
        for (auto* node = FirstEntry(); node;) {
            auto* next = node->next_sibling(kEntry);
            auto* attribute = node->first_attribute("time");
            if (attribute && std::string_view(attribute->value(), attribute->value_size()) == time)
                root_->remove_node(node);
            node = next;
        }
    }

    // The texts go out as the narrow bytes they hold, in the ANSI code page,
    // whatever the declaration says: the other readers of the list expect
    // them so. The declaration is not carried over (it is not parsed).
    bool Write(const std::wstring& file, int attempts) const {
        std::string content;
        rapidxml::print(std::back_inserter(content), document_, 0);
        return ReplaceFileContent(file, content, attempts);
    }

private:
    rapidxml::xml_node<>* FirstEntry() const {
        for (auto* node = root_->first_node(); node; node = node->next_sibling())
            if (node->type() == rapidxml::node_element) return node;
        return nullptr;
    }

    std::string bytes_;  // parsed in place: the document points into it
    rapidxml::xml_document<> document_;
    rapidxml::xml_node<>* root_ = nullptr;
};

// Entries whose list could not be written when their backup completed, by
// list file; each list operation writes them first. Process-wide: a backup
// window may close before its list is free.
struct PendingEntries {
    std::mutex mutex;
    std::vector<std::pair<std::wstring, BackupRecord>> entries;

    static PendingEntries& Get() {
        static PendingEntries* pending = new PendingEntries;  // never destroyed: used until the process ends
        return *pending;
    }
    std::vector<BackupRecord> Of(const std::wstring& file) {
        std::vector<BackupRecord> found;
        for (const auto& entry : entries)
            if (_wcsicmp(entry.first.c_str(), file.c_str()) == 0) found.push_back(entry.second);
        return found;
    }
    void Forget(const std::wstring& file) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const auto& entry) { return _wcsicmp(entry.first.c_str(), file.c_str()) == 0; }),
                      entries.end());
    }
};

// Reads the list, adds the entries waiting for it and applies `change`,
// then writes it; the waiting entries are forgotten once written. False
// when the list cannot be read or written.
template <typename Change>
bool ChangeList(const std::wstring& file, int attempts, Change change, std::vector<BackupRecord>* records = nullptr) {
    PendingEntries& pending = PendingEntries::Get();
    std::lock_guard<std::mutex> lock(pending.mutex);
    const std::vector<BackupRecord> waiting = pending.Of(file);
    ListDocument document;
    if (!document.Read(file)) {
        if (records) *records = waiting;
        return false;
    }
    std::vector<BackupRecord> read = document.Records();
    for (const BackupRecord& record : waiting) {
        document.Append(record);
        read.push_back(record);
    }
    change(document);
    if (records) *records = read;
    if (!document.Write(file, attempts)) return false;
    pending.Forget(file);
    return true;
}

}  // namespace

BackupRecord MakeBackupRecord(std::string_view time, std::string_view phoneName, std::string_view path) {
    BackupRecord record = {};
    CopyToFixedBuffer(time, record.time, sizeof record.time);
    CopyToFixedBuffer(phoneName, record.phoneName, sizeof record.phoneName);
    CopyToFixedBuffer(path, record.path, sizeof record.path);
    return record;
}

bool BackupRecordOfFile(const std::wstring& localFile, std::string_view phoneName, BackupRecord& record) {
    const std::string path = WideToAnsi(localFile);
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('\\');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string base = path.substr(0, dot);
    const std::string stamp = slash == std::string::npos ? base : base.substr(slash + 1);
    record = MakeBackupRecord(stamp, phoneName, base);
    return true;
}

int BackupFileMask(const BackupRecord& record) {
    std::wstring base = AnsiToWide({record.path, BoundedLength(record.path, sizeof record.path)});
    int mask = 0;
    for (const Extension& extension : kExtensions)
        if (FileExists(base + extension.suffix)) mask |= extension.bit;
    return mask;
}

std::wstring BackupListPath() { return GetModuleFolderW() + L"\\data\\DataBackRes.xml"; }

bool CreateBackupList(const std::wstring& file) {
    const std::string content = "<?xml version='1.0' encoding='utf-8'?>\n<config/>\n\n";
    return ReplaceFileContent(file, content, kReplaceAttempts);
}

bool LoadBackupList(const std::wstring& file, std::vector<BackupRecord>& records) {
    // Read well, the list is written back as it was parsed, with the entries
    // that waited for it; a list that cannot be written now still shows them.
    records.clear();
    if (ChangeList(file, 0, [](ListDocument&) {}, &records)) return true;
    ListDocument document;
    return document.Read(file);
}

bool AppendBackupRecord(const std::wstring& file, const BackupRecord& record) {
    return ChangeList(file, kReplaceAttempts, [&](ListDocument& document) { document.Append(record); });
}

bool ListBackupRecord(const std::wstring& file, const BackupRecord& record) {
    if (!FileExists(file)) CreateBackupList(file);
    if (AppendBackupRecord(file, record)) return true;
    PendingEntries& pending = PendingEntries::Get();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.entries.emplace_back(file, record);
    return false;
}

bool WritePendingBackupRecords(const std::wstring& file) {
    {
        PendingEntries& pending = PendingEntries::Get();
        std::lock_guard<std::mutex> lock(pending.mutex);
        if (pending.Of(file).empty()) return true;
    }
    if (!FileExists(file)) CreateBackupList(file);
    return ChangeList(file, 0, [](ListDocument&) {});
}

size_t PendingBackupRecordCount(const std::wstring& file) {
    PendingEntries& pending = PendingEntries::Get();
    std::lock_guard<std::mutex> lock(pending.mutex);
    return pending.Of(file).size();
}

bool DeleteBackupRecords(const std::wstring& file, std::string_view time) {
    return ChangeList(file, kReplaceAttempts, [&](ListDocument& document) { document.RemoveTime(time); });
}
