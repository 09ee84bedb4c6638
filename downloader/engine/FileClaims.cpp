#include "engine/FileClaims.h"

#include "engine/DownloadTask.h"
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
    std::wstring key;
    for (wchar_t c : UpperCase(folder)) {
        if (c == L'/') c = L'\\';
        if (c == L'\\' && !key.empty() && key.back() == L'\\') continue;
        key += c;
    }
    while (!key.empty() && key.back() == L'\\') key.pop_back();
    return key;
}

bool EndsAs(const std::wstring& longer, const std::wstring& shorter, const wchar_t* companion) {
    const std::wstring spelled = shorter + companion;
    return longer == spelled;
}

// True when one file's target or companions are the other's.
bool FilesMeet(const std::wstring& a, const std::wstring& b) {
    if (a == b) return true;
    for (const wchar_t* companion : kCompanions)
        if (EndsAs(a, b, companion) || EndsAs(b, a, companion)) return true;
    return false;
}

}  // namespace

FileClaims::Holding* FileClaims::Find(const IProgress* task) {
    for (Holding& holding : holdings_)
        if (holding.task == task) return &holding;
    return nullptr;
}

bool FileClaims::MeetsAnother(const Holding& holding) const {
    for (const Holding& other : holdings_) {
        if (other.task == holding.task || other.file.empty() || other.folderKey != holding.folderKey) continue;
        if (FilesMeet(other.fileKey, holding.fileKey)) return true;
    }
    return false;
}

bool FileClaims::Choose(Holding& holding, const std::string& stem) const {
    holding.folderKey = FolderKey(holding.folder);
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::string candidateStem = n == 1 ? stem : stem + " (" + std::to_string(n) + ")";
        const std::optional<std::string> file = SafeFileName(candidateStem, holding.extension);
        if (!file || !PathsOfFile(holding.folder, *file)) break;
        holding.file = *file;
        holding.fileKey = UpperCase(*file);
        if (!MeetsAnother(holding)) return true;
    }
    holding.file.clear();
    holding.fileKey.clear();
    return false;
}

void FileClaims::Enter(const IProgress* task, const std::string& folder, const std::string& stem,
                       const std::string& extension, const std::string& doneFile) {
    std::lock_guard<std::mutex> hold(lock_);
    Holding entered;
    entered.task = task;
    const size_t slash = doneFile.find_last_of("\\/");
    if (slash != std::string::npos && slash + 1 < doneFile.size()) {
        // A finished task's file is where its record says, whoever else meets it.
        entered.folder = doneFile.substr(0, slash);
        entered.file = doneFile.substr(slash + 1);
        entered.folderKey = FolderKey(entered.folder);
        entered.fileKey = UpperCase(entered.file);
    } else {
        entered.folder = folder;
        entered.extension = extension;
        Choose(entered, stem);
    }
    if (Holding* existing = Find(task))
        *existing = entered;
    else
        holdings_.push_back(entered);
}

void FileClaims::Leave(const IProgress* task) {
    std::lock_guard<std::mutex> hold(lock_);
    holdings_.erase(std::remove_if(holdings_.begin(), holdings_.end(),
                                   [task](const Holding& holding) { return holding.task == task; }),
                    holdings_.end());
}

std::optional<TaskFilePaths> FileClaims::Claim(const IProgress* task, const std::string& folder,
                                               const std::string& stem, const std::string& extension) {
    std::lock_guard<std::mutex> hold(lock_);
    Holding* holding = Find(task);
    if (holding == nullptr) {
        holdings_.push_back(Holding());
        holding = &holdings_.back();
        holding->task = task;
    } else if (!holding->file.empty() && holding->folderKey == FolderKey(folder) && holding->extension == extension) {
        return PathsOfFile(holding->folder, holding->file);
    }
    holding->folder = folder;
    holding->extension = extension;
    if (!Choose(*holding, stem)) return std::nullopt;
    return PathsOfFile(holding->folder, holding->file);
}

std::optional<TaskFilePaths> FileClaims::Held(const IProgress* task) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Holding& holding : holdings_)
        if (holding.task == task && !holding.file.empty()) return PathsOfFile(holding.folder, holding.file);
    return std::nullopt;
}

std::optional<TaskFilePaths> HeldPathsOf(const IProgress& task) {
    if (task.claims != nullptr) return task.claims->Held(&task);
    return FilePathsOf(task.folder, task.name, task.extension);
}
