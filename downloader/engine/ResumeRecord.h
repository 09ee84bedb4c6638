// What a partial file was fetched under, kept beside it: the total the
// server announced when the download began, the server's validator (ETag,
// Last-Modified), the package it was fetched for and the extension its name
// was made with (so a restart finds the package's name again). A resume
// asks for the rest only if the file is
// still the same (If-Range), and a reply that names a different total or
// validator means the file changed: the bytes on disk are worthless.
#pragma once

#include <cstdint>
#include <string>

struct ResumeRecord {
    int64_t total = -1;        // bytes of the whole file; -1 when not announced
    std::string etag;          // as the server sent it, or empty
    std::string lastModified;  // as the server sent it, or empty
    std::string owner;         // the package's name; empty in records of earlier builds
    std::string extension;     // the extension the file's name was made with, from the URL
    bool extensionKnown = false;  // false in records of earlier builds

    // The If-Range value: a strong ETag, else Last-Modified; empty when the
    // server gave neither (a weak ETag never matches a range request).
    std::string IfRangeValue() const;
    // True when a later reply's total or validators contradict this record.
    bool ContradictedBy(const ResumeRecord& reply) const;
    // Records the package, by its name, the bytes are fetched for.
    void SetOwner(const std::string& name);
    // False when the record names another package (bytes left under a name
    // that was another package's file before).
    bool BelongsTo(const std::string& name) const;
    // The extension the download's file name `file` was made with: the one
    // recorded, else (a record of an earlier build) the name's own.
    std::string ExtensionFor(const std::string& file) const;

    // One small file; false when it is missing or unreadable.
    bool Load(const std::wstring& path);
    bool Save(const std::wstring& path) const;
};
