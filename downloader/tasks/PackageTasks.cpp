/*
 * Implements the package and icon tasks, and reads the fixed-size text fields of a package record.
 * A package task copies its record into the inherited fields the engine downloads by (URL, file
 * name, expected MD5 and size) and passes progress on to its observer. An icon task hands the
 * fetched picture to its owner row under `rowLock_`, so detaching a row and finishing an icon
 * never overlap. QueueIconDownload gives raw task pointers to the queue and to `byRow`, while
 * `owned` keeps every task alive.
 */
#include "tasks/PackageTasks.h"

#include "engine/SafeFileName.h"
#include "engine/UrlHelpers.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <objbase.h>

#include <cctype>
#include <cstdio>
#include <cstring>

// With a null observer, progress is not reported.
CPackagesTask::CPackagesTask(IPackageTaskObserver* observer)
    : IProgress("downloads\\", false, false, 1), observer_(observer) {}

void CPackagesTask::SetRecord(const PackageRecord& source) {
    record = source;
    url.assign(record.ObjectUrl, BoundedLength(record.ObjectUrl, sizeof record.ObjectUrl));
    // Clearing first leaves no bytes of an earlier, longer name after the new one.
    std::memset(name, 0, sizeof name);
    CopyToFixedBuffer(std::string_view(record.Name, BoundedLength(record.Name, sizeof record.Name)), name, sizeof name);
    expectedMd5 = Md5FromHash(record.Hash, sizeof record.Hash);
    expectedSize = ByteCountFromSize(record.Size, sizeof record.Size);
}

void CPackagesTask::OnProgress() {
    if (observer_ != nullptr) observer_->OnPackageProgress(*this);
}

// With a generated name, each icon gets its own GUID file name under the icons folder. The folder
// is stored as relative.
CIconsTask::CIconsTask(const std::string& iconsFolder, bool generated) : IProgress("downloads\\", false, false, 1) {
    folderIsAbsolute = false;
    folder = iconsFolder;
    generatedName = generated;
    if (generated) CopyToFixedBuffer(GenerateGuidName(), name, sizeof name);
}

void CIconsTask::SetOwnerRow(IIconRow* row) {
    std::lock_guard<std::mutex> hold(rowLock_);
    row_ = row;
}

void CIconsTask::DetachRow() { SetOwnerRow(nullptr); }

IIconRow* CIconsTask::OwnerRow() {
    std::lock_guard<std::mutex> hold(rowLock_);
    return row_;
}

std::string CIconsTask::PicturePath() const {
    // The file the engine wrote: the extension from the icon's URL made safe as it did.
    const auto paths = FilePathsOf(folder, name, extension);
    return paths ? paths->target : std::string();
}

void CIconsTask::OnProgress() {
    // Only status 3 is acted on; every other report returns without taking the lock.
    if (status.load() != 3) return;
    // The lock is held through ShowIcon and NotifyIconDone, so a DetachRow on another thread waits
    // for both.
    std::lock_guard<std::mutex> hold(rowLock_);
    if (row_ == nullptr) return;
    const std::string path = PicturePath();
    // A path longer than 259 characters is not shown, but the window is still notified.
    if (!path.empty() && path.size() <= 259) row_->ShowIcon(AnsiToWide(path));
    row_->NotifyIconDone(*this);
}

// Every owned task of the row is detached, not only the one in `byRow`, because a row can have
// queued several. The tasks themselves stay owned, since the queue may still hold them.
void IconTaskRegistry::ForgetRow(IIconRow* row) {
    for (auto& task : owned)
        if (task->OwnerRow() == row) task->DetachRow();
    byRow.erase(row);
}

void QueueIconDownload(CQueueMutex& lock, TaskQueue& queue, IIconRow* row, const char* iconUrl, HANDLE* wakeEvent,
                       IconTaskRegistry& registry, const std::string& iconsFolder) {
    // References starting with a brace are local names of the kind GenerateGuidName makes.
    if (row == nullptr || iconUrl == nullptr || std::strlen(iconUrl) < 5 || StartsWithBrace(iconUrl)) return;
    if (FileExists(AnsiToWide(iconUrl))) return;
    // The queue lock also covers the registry update. The event is set only after unlocking.
    lock.LockWait();
    auto task = std::make_unique<CIconsTask>(iconsFolder, true);
    task->SetOwnerRow(row);
    task->url = iconUrl;
    task->status = -1;
    queue.push(task.get());
    // `byRow` keeps only the latest task of a row; earlier ones remain in `owned`.
    registry.byRow[row] = task.get();
    registry.owned.push_back(std::move(task));
    lock.Unlock();
    if (wakeEvent != nullptr) SetEvent(*wakeEvent);
}

std::string GenerateGuidName() {
    GUID guid = {};
    CoCreateGuid(&guid);
    char text[64];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

int64_t ByteCountFromSize(const char* size, size_t capacity) {
    const std::string text(size, BoundedLength(size, capacity));
    // At most 18 digits, so `bytes * 10` cannot overflow int64. Example: "1048576" gives 1048576;
    // "12.50M" stops at '.' and gives -1; "0" gives -1.
    if (text.empty() || text.size() > 18) return -1;
    int64_t bytes = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        bytes = bytes * 10 + (c - '0');
    }
    return bytes > 0 ? bytes : -1;
}

// Example: "D41D8CD98F00B204E9800998ECF8427E" becomes the same text in lower case; 31 characters,
// or a 'g', gives "".
std::string Md5FromHash(const char* hash, size_t capacity) {
    const std::string text(hash, BoundedLength(hash, capacity));
    if (text.size() != 32) return {};
    std::string lower;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}
