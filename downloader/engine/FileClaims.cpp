/*
 * Keeps a registry of which file name each download task holds, so tasks sharing a folder and a
 * stem get numbered names that differ. A chosen name must not meet another task's target or its
 * .TMP, .SKIP or .TMP.VALIDATOR companions, must not be a refused name, and must not be a file on
 * disk that cannot be the task's. Holdings live in holdings_ under lock_ and are compared by
 * upper-case, normalised keys. Enter and EnterAll register tasks, Claim fixes or rechooses a name
 * once the extension is known, Held reads it, and Leave drops it. ClaimPathsOf and HeldPathsOf
 * route a task through its claims, or work from the disk alone when it has none.
 */
#include "engine/FileClaims.h"

#include "engine/DownloadTask.h"
#include "engine/ResumeRecord.h"
#include "engine/TargetOnDisk.h"
#include "win32/TextConvert.h"

#include <windows.h>

#include <algorithm>

namespace {

// Candidates tried before a name counts as taken for good.
constexpr int kMaxCandidates = 999;

// The companions every target has (SafeFileName.h).
const wchar_t* const kCompanions[] = {L".TMP", L".SKIP", L".TMP.VALIDATOR"};

// Names as the file system compares them: case ignored.
std::wstring UpperCase(const std::string& ansi) {
    std::wstring wide = AnsiToWide(ansi);
    if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return wide;
}

// A folder as one comparable text: one backslash between parts, none at the end.
std::wstring FolderKey(const std::string& folder) {
    // For example, "C:/Dl//apps\" becomes "C:\DL\APPS": the text is upper-cased, '/' turns into
    // '\', doubled backslashes collapse and the trailing one is dropped.
    std::wstring key;
    for (wchar_t c : UpperCase(folder)) {
        if (c == L'/') c = L'\\';
        if (c == L'\\' && !key.empty() && key.back() == L'\\') continue;
        key += c;
    }
    while (!key.empty() && key.back() == L'\\') key.pop_back();
    return key;
}

// Both texts are upper-case keys, so the upper-case companion suffixes compare directly.
bool EndsAs(const std::wstring& longer, const std::wstring& shorter, const wchar_t* companion) {
    const std::wstring spelled = shorter + companion;
    return longer == spelled;
}

// True when one file's target or companions are the other's.
bool FilesMeet(const std::wstring& a, const std::wstring& b) {
    // "A.APK" meets "A.APK.TMP": one task's partial file would be the other's target.
    if (a == b) return true;
    for (const wchar_t* companion : kCompanions)
        if (EndsAs(a, b, companion) || EndsAs(b, a, companion)) return true;
    return false;
}

// Each refused name is upper-cased for every comparison, so the case of the refused list does not
// matter.
bool IsRefused(const std::wstring& fileKey, const std::vector<std::string>& refused) {
    for (const std::string& name : refused)
        if (UpperCase(name) == fileKey) return true;
    return false;
}

// The first numbered name of `stem` + `extension` in `folder` that `usable`
// accepts; empty when the name cannot be made safe or none fits.
template <class Usable>
std::optional<std::string> FirstUsableName(const std::string& folder, const std::string& stem,
                                           const std::string& extension, Usable usable) {
    // Tries n from 1 to 999. When NumberedFileName gives nothing, the search ends at once rather
    // than trying higher numbers.
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::optional<std::string> file = NumberedFileName(folder, stem, extension, n);
        if (!file) return std::nullopt;
        if (usable(*file)) return file;
    }
    return std::nullopt;
}

// A name is free on disk unless a file there cannot be the task's download.
bool FreeOnDisk(const IProgress& task, const std::string& folder, const std::string& file) {
    // Only NotTheTasks rejects a name: a missing file, or one that may be the task's own download,
    // leaves the name free.
    return LookAtTarget(task, folder + "\\" + file) != TargetOnDisk::NotTheTasks;
}

}  // namespace

// Both separators count. A path without any is returned whole, and a trailing separator gives an
// empty name.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileClaims::Holding* FileClaims::Find(const IProgress* task) {
    for (Holding& holding : holdings_)
        if (holding.task == task) return &holding;
    return nullptr;
}

// Replacing the existing holding keeps at most one holding per task, which Find relies on.
void FileClaims::Place(const Holding& holding) {
    if (Holding* existing = Find(holding.task))
        *existing = holding;
    else
        holdings_.push_back(holding);
}

bool FileClaims::MeetsAnother(const Holding& holding) const {
    for (const Holding& other : holdings_) {
        // The task's own holding is skipped, so its old name never blocks it. So are holdings
        // without a file, and holdings in other folders.
        if (other.task == holding.task || other.file.empty() || other.folderKey != holding.folderKey) continue;
        if (FilesMeet(other.fileKey, holding.fileKey)) return true;
    }
    return false;
}

bool FileClaims::Choose(Holding& holding, const std::string& stem, const std::vector<std::string>& refused) const {
    holding.folderKey = FolderKey(holding.folder);
    const std::optional<std::string> file =
        FirstUsableName(holding.folder, stem, holding.extension, [&](const std::string& candidate) {
            // Each candidate is written into the holding before testing, because MeetsAnother
            // reads the holding's keys.
            holding.file = candidate;
            holding.fileKey = UpperCase(candidate);
            return !MeetsAnother(holding) && !IsRefused(holding.fileKey, refused) &&
                   FreeOnDisk(*holding.task, holding.folder, candidate);
        });
    if (file) return true;
    // On failure the holding stays entered but, with an empty file, blocks no other task.
    holding.file.clear();
    holding.fileKey.clear();
    return false;
}

namespace {

// A finished task's file is where its record says, whoever else meets it.
bool HoldDoneFile(const std::string& doneFile, std::string& folder, std::string& file) {
    const size_t slash = doneFile.find_last_of("\\/");
    // "D:\a\x.apk" gives folder "D:\a" and file "x.apk". "x.apk" or "D:\a\" gives false, and the
    // task then chooses a name like any other.
    if (slash == std::string::npos || slash + 1 >= doneFile.size()) return false;
    folder = doneFile.substr(0, slash);
    file = doneFile.substr(slash + 1);
    return true;
}

}  // namespace

void FileClaims::Enter(const IProgress* task, const std::string& folder, const std::string& stem,
                       const std::string& extension, const std::string& doneFile) {
    std::lock_guard<std::mutex> hold(lock_);
    Holding entered;
    entered.task = task;
    // A done file is taken as recorded, without checking it against other holdings or the disk.
    if (HoldDoneFile(doneFile, entered.folder, entered.file)) {
        entered.folderKey = FolderKey(entered.folder);
        entered.fileKey = UpperCase(entered.file);
    } else {
        entered.folder = folder;
        entered.extension = extension;
        // No names are refused yet; Choose's result is not needed, since a task left without a
        // name chooses again in Claim.
        Choose(entered, stem, {});
    }
    Place(entered);
}

void FileClaims::EnterAll(const std::vector<Entry>& entries, const std::vector<KeptName>& kept) {
    std::lock_guard<std::mutex> hold(lock_);
    // Marks the entries that got a holding in an earlier pass, so later passes skip them.
    std::vector<bool> placed(entries.size(), false);
    // Finished tasks first: their files are theirs.
    for (size_t i = 0; i < entries.size(); ++i) {
        Holding done;
        done.task = entries[i].task;
        if (!HoldDoneFile(entries[i].doneFile, done.folder, done.file)) continue;
        done.folderKey = FolderKey(done.folder);
        done.fileKey = UpperCase(done.file);
        Place(done);
        placed[i] = true;
    }
    // Then the names whose partial files wait for their tasks, the fullest
    // one where a task left more than one.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (placed[i]) continue;
        ResumeRecord owner;
        // A kept name belongs to this entry when its owner equals what ResumeRecord makes of the
        // entry's stem.
        owner.SetOwner(entries[i].stem);
        const KeptName* best = nullptr;
        Holding again;
        again.task = entries[i].task;
        again.folderKey = FolderKey(entries[i].folder);
        for (const KeptName& name : kept) {
            if (name.owner != owner.owner || FolderKey(name.folder) != again.folderKey) continue;
            again.fileKey = UpperCase(name.file);
            // Among matching kept names that meet no holding, the one with the most bytes wins.
            // With 500 and 800 bytes, 800 is chosen; on a tie the first one seen stays.
            if (MeetsAnother(again) || (best != nullptr && best->bytes >= name.bytes)) continue;
            best = &name;
        }
        if (best == nullptr) continue;
        again.folder = entries[i].folder;
        // The extension comes from the kept name, because the partial file was written under it.
        again.extension = best->extension;
        again.file = best->file;
        again.fileKey = UpperCase(best->file);
        Place(again);
        placed[i] = true;
    }
    // The rest, in list order.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (placed[i]) continue;
        Holding entered;
        entered.task = entries[i].task;
        entered.folder = entries[i].folder;
        entered.extension = entries[i].extension;
        // Holdings placed in the earlier passes are already in holdings_, so these names avoid
        // them.
        Choose(entered, entries[i].stem, {});
        Place(entered);
    }
}

void FileClaims::Leave(const IProgress* task) {
    std::lock_guard<std::mutex> hold(lock_);
    holdings_.erase(std::remove_if(holdings_.begin(), holdings_.end(),
                                   [task](const Holding& holding) { return holding.task == task; }),
                    holdings_.end());
}

std::optional<TaskFilePaths> FileClaims::Claim(const IProgress* task, const std::string& folder,
                                               const std::string& stem, const std::string& extension,
                                               const std::vector<std::string>& refused) {
    std::lock_guard<std::mutex> hold(lock_);
    Holding* holding = Find(task);
    // A task that left (deleted while its worker probed the URL) takes no name back.
    if (holding == nullptr) return std::nullopt;
    // The held name is reused only when it is still in the same folder, with the same extension,
    // and not now refused. Example: a task holding "A.APK" whose effective URL now gives ".zip"
    // chooses again.
    if (!holding->file.empty() && holding->folderKey == FolderKey(folder) && holding->extension == extension &&
        !IsRefused(holding->fileKey, refused))
        return PathsOfFile(holding->folder, holding->file);
    // The holding is changed in place. If Choose fails it clears the file, so the task gives up
    // its old name as well.
    holding->folder = folder;
    holding->extension = extension;
    if (!Choose(*holding, stem, refused)) return std::nullopt;
    return PathsOfFile(holding->folder, holding->file);
}

// Only reads: nothing is chosen here, and a holding without a file gives nothing.
std::optional<TaskFilePaths> FileClaims::Held(const IProgress* task) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Holding& holding : holdings_)
        if (holding.task == task && !holding.file.empty()) return PathsOfFile(holding.folder, holding.file);
    return std::nullopt;
}

std::optional<TaskFilePaths> ClaimPathsOf(IProgress& task, const std::vector<std::string>& refused) {
    if (task.claims != nullptr) return task.claims->Claim(&task, task.folder, task.name, task.extension, refused);
    // Without a claims registry, other tasks are not considered; only refused names and the disk
    // decide.
    const std::optional<std::string> file =
        FirstUsableName(task.folder, task.name, task.extension, [&](const std::string& candidate) {
            return !IsRefused(UpperCase(candidate), refused) && FreeOnDisk(task, task.folder, candidate);
        });
    if (!file) return std::nullopt;
    return PathsOfFile(task.folder, *file);
}

std::optional<TaskFilePaths> HeldPathsOf(const IProgress& task) {
    if (task.claims != nullptr) return task.claims->Held(&task);
    // Without a registry, the plain path of folder, name and extension is returned, and the disk
    // is not checked.
    return FilePathsOf(task.folder, task.name, task.extension);
}
