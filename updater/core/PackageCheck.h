// What the updater checks of a package before anything depends on it, and
// before the main program is closed for it: it opens as a zip, every item is
// readable and names a place inside the installation, no two items are one
// file on disk, no file item lands where the installation has a folder (or
// below one of its files), and no item names a file or folder of the
// installation by its short 8.3 name ("DOWN~QMH" for "DownModule"), which
// Windows resolves to that entry behind the other tests' backs. A package that fails for what it holds is
// refused for good; one that cannot be read now is tried again later.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

enum class PackageVerdict {
    Acceptable,
    Refused,     // for what it holds: the same package fails every time
    Unreadable,  // the file could not be read now (missing, held, a read error)
};

// What the installation holds under the names a package writes to, each
// folder listed once: under Wine every look at a path is a round trip, and a
// package has thousands of files in a few folders. Names compare as Windows
// resolves them (case, trailing dots and blanks).
class InstallationShape {
public:
    explicit InstallationShape(std::wstring installation) : base_(std::move(installation)) {}

    // `relative` uses backslashes and has no trailing one.
    bool IsFolder(const std::wstring& relative);
    bool IsFile(const std::wstring& relative);
    // True when the last part of `relative` is the short 8.3 name of an entry
    // whose long name differs, in a folder that is there.
    bool IsShortName(const std::wstring& relative);

private:
    // Lists the folder `relative` lies in; false when that folder is not there.
    bool ListFolderOf(const std::wstring& relative);
    // Lists the entries of a folder that is there, on first use.
    void List(const std::wstring& relative);

    std::wstring base_;
    std::unordered_set<std::wstring> listed_;   // keys of the folders listed
    std::unordered_set<std::wstring> folders_;  // keys of the folders found in them
    std::unordered_set<std::wstring> files_;    // keys of the files found in them
    std::unordered_set<std::wstring> shortNames_;  // keys of their short names that differ from the long
};

// The package against the installation it would be unpacked into (ending in
// a backslash); items on the keep list are never unpacked and not checked
// against it.
PackageVerdict CheckPackage(const std::wstring& package, const std::wstring& installation,
                            const std::vector<std::wstring>& keepList);

// The same against an installation the caller goes on looking at; `names`
// receives the stored names (with '/') of every item, folders included.
PackageVerdict CheckPackage(const std::wstring& package, InstallationShape& installation,
                            const std::vector<std::wstring>& keepList, std::vector<std::wstring>& names);
