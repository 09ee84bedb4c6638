/*
 * Reads and writes a resume record as a small text file of "key value" lines and compares a kept
 * record with what a later reply says. Save writes every key on its own line; Load reads at most
 * 4096 bytes and takes each line by its prefix, so fields it does not find keep their defaults.
 */
#include "engine/ResumeRecord.h"

#include "win32/ScopedHandle.h"

#include <windows.h>

#include <cstdlib>

namespace {

// Save refuses longer text and Load reads no more, so a saved record fits what Load reads.
constexpr DWORD kMaxRecordBytes = 4096;
const char kTotal[] = "total ";
const char kEtag[] = "etag ";
const char kLastModified[] = "last-modified ";
const char kOwner[] = "owner ";
const char kExtension[] = "extension ";

bool TakeField(const std::string& line, const char* key, std::string& value) {
    const std::string prefix(key);
    // The prefix match is case-sensitive and includes the trailing blank: "etag " gives an empty
    // value, while "etag" alone matches nothing.
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    value = line.substr(prefix.size());
    return true;
}

// A name as one line of the record.
std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

}  // namespace

void ResumeRecord::SetOwner(const std::string& name) { owner = OneLine(name); }

// An empty owner, from an earlier build's record, belongs to every name; otherwise the name is
// compared after the same line-break mapping SetOwner applied.
bool ResumeRecord::BelongsTo(const std::string& name) const { return owner.empty() || owner == OneLine(name); }

std::string ResumeRecord::ExtensionFor(const std::string& file) const {
    if (extensionKnown) return extension;
    const size_t dot = file.rfind('.');
    // A dot at 0 starts the name rather than an extension: ".profile" gives "", and "a.tar.gz"
    // gives ".gz".
    return dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
}

std::string ResumeRecord::IfRangeValue() const {
    // A weak ETag starts with "W/" and falls back to Last-Modified.
    if (!etag.empty() && etag.compare(0, 2, "W/") != 0) return etag;
    return lastModified;
}

bool ResumeRecord::ContradictedBy(const ResumeRecord& reply) const {
    // Each pair is compared only when both sides have it: totals 100 and 120 contradict. An ETag
    // on both sides decides on its own, so Last-Modified counts only when one side has no ETag.
    if (total >= 0 && reply.total >= 0 && total != reply.total) return true;
    if (!etag.empty() && !reply.etag.empty()) return etag != reply.etag;
    return !lastModified.empty() && !reply.lastModified.empty() && lastModified != reply.lastModified;
}

bool ResumeRecord::Load(const std::wstring& path) {
    *this = ResumeRecord();
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::string text(kMaxRecordBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), text.data(), kMaxRecordBytes, &read, nullptr)) return false;
    text.resize(read);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        std::string value;
        if (TakeField(line, kTotal, value)) {
            // strtoll gives 0 for a value that is not a number.
            total = std::strtoll(value.c_str(), nullptr, 10);
        } else if (!TakeField(line, kEtag, etag) && !TakeField(line, kLastModified, lastModified) &&
                   !TakeField(line, kOwner, owner)) {
            // An "extension " line, even with an empty value, sets extensionKnown, which tells a
            // recorded empty extension from an earlier build's missing one.
            extensionKnown |= TakeField(line, kExtension, extension);
        }
        // A last line without a newline ends the loop too, since end is then the text's size.
        start = end + 1;
    }
    return true;
}

bool ResumeRecord::Save(const std::wstring& path) const {
    const std::string text = kTotal + std::to_string(total) + "\n" + kEtag + etag + "\n" + kLastModified +
                             lastModified + "\n" + kOwner + owner + "\n" + kExtension + OneLine(extension) + "\n";
    if (text.size() > kMaxRecordBytes) return false;
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file) return false;
    DWORD written = 0;
    // A short write counts as a failure.
    return WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}
