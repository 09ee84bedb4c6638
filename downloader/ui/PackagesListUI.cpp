/*
 * Keeps the downloader's package tasks and their rows. New tasks are listed under tasksLock_,
 * given a file name in claims_, and handed to the shared worker pool while waiting. Workers report
 * through OnPackageProgress, which posts at most one refresh per task to the UI window.
 * HandleListMessage then runs ApplyRefresh on the UI thread, which updates the row and, on the
 * first move into done or failed, writes the result into the record and notifies. Resume holds
 * back a task whose old transfer still runs and polls it from a timer in DoEvent, while LoadTasks
 * names all restored tasks in one EnterAll call before building their rows.
 */
#include "ui/PackagesListUI.h"

#include "core/manager/UIManager.h"
#include "core/manager/UIScrollBar.h"
#include "controls/UIButton.h"
#include "controls/UITabLayout.h"
#include "engine/FileClaims.h"
#include "engine/OwnPartial.h"
#include "engine/SafeFileName.h"
#include "engine/UrlHelpers.h"
#include "ui/FakeProgressUI.h"
#include "ui/ListMessages.h"
#include "ui/RowTexts.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <curl/curl.h>

#include <cstring>
#include <filesystem>

using namespace UiLib;

namespace {

const wchar_t kItemSkin[] = L"下载管理-downslistitem.xml";
// Workers post at most this often per task while the status stays the same.
constexpr DWORD kRefreshIntervalMs = 200;
// The timer fires every kResumeCheckMs while pendingResumes_ holds tasks, and DoEvent stops it
// once the list is empty.
constexpr UINT kResumeTimerId = 1001;
constexpr UINT kResumeCheckMs = 50;

// Returns -1 for a missing or unreadable file, so callers can fall back to another file or to the
// record's total.
long long FileLength(const std::string& ansiPath) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(AnsiToWide(ansiPath)), error);
    return error ? -1 : static_cast<long long>(size);
}

// The length is bounded by the array size N through BoundedLength, so a field filled to its last
// byte is still read within the array.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, BoundedLength(field, N));
}

}  // namespace

// Hands this task and the icon to the UI window, where ApplyIcon checks that they still belong
// together; without a window nothing is posted.
void ListedTask::NotifyIconDone(CIconsTask& icon) {
    if (uiWindow != nullptr) PostMessageW(uiWindow, kIconDoneMessage, reinterpret_cast<WPARAM>(this),
                                          reinterpret_cast<LPARAM>(&icon));
}

// Only the skin's SmoothProgress elements become CFakeProgressUI; for every other class name it
// returns null, so the builder makes its own control.
CControlUI* CPackagesListUI::RowCallback::CreateControl(const wchar_t* className) {
    if (_wcsicmp(className, L"SmoothProgress") == 0) return new CFakeProgressUI(16, true, true);
    return nullptr;
}

// The engine is bound and the pool started before the folder is read from the data folder's
// BrushConfig.dat. A missing entry reads as the empty default, which SetDownloadFolder turns into
// the program's downloads folder. The vertical scroll bar is 4 pixels wide and has no arrow
// buttons.
CPackagesListUI::CPackagesListUI(CPaintManagerUI* manager, int workerCount, const std::string& programFolder)
    : manager_(manager), programFolder_(programFolder), database_(AnsiToWide(programFolder)) {
    engineBinding_ = BindDownloadEngine();
    pool_ = std::make_unique<DownloadPool>(workerCount, true);
    // 260 characters, the MAX_PATH size: the profile read truncates a longer value to fit.
    char folder[260] = {};
    const std::string settings = programFolder_ + "\\..\\data\\BrushConfig.dat";
    GetPrivateProfileStringA("DownLoadDir", "DownLoadPath", "", folder, sizeof folder, settings.c_str());
    SetDownloadFolder(folder);
    SetAttribute(L"vscrollbar", L"true");
    if (CScrollBarUI* bar = GetVerticalScrollBar()) {
        bar->SetShowButton1(false);
        bar->SetShowButton2(false);
        bar->SetFixedWidth(4);
    }
}

CPackagesListUI::~CPackagesListUI() {
    // The timer can only be running while resumes are pending, so it is killed only then.
    if (!pendingResumes_.empty() && manager_ != nullptr) manager_->KillTimer(this, kResumeTimerId);
    // Workers first: a transfer in flight is cut off and keeps its partial
    // file. A worker that does not end in time may still touch its task, so
    // then the tasks stay until the process ends.
    if (!pool_->Stop()) {
        // Releasing without deleting keeps the pointers a late worker holds valid; claims_ is kept
        // as well, since every named task holds claims_.get().
        for (auto& task : tasks_) (void)task.release();
        (void)claims_.release();
    }
    pool_.reset();
}

void CPackagesListUI::SetDownloadFolder(const std::string& folder) {
    // For example, an empty folder with programFolder_ "C:\app" gives "C:\app\downloads". The
    // folder is created before it is published, so tasks listed afterwards take a folder that
    // creation has already been tried for.
    const std::string chosen = folder.empty() ? programFolder_ + "\\downloads" : folder;
    CreateFolderTree(AnsiToWide(chosen));
    std::lock_guard<std::mutex> hold(folderLock_);
    downloadFolder_ = chosen;
}

// Returns a copy made under folderLock_, so the request thread never reads a string that the UI
// thread is replacing.
std::string CPackagesListUI::DownloadFolder() const {
    std::lock_guard<std::mutex> hold(folderLock_);
    return downloadFolder_;
}

// The raw pointers stay valid after the lock is released, because this file never removes a task
// from tasks_; Delete only marks a task deleted.
std::vector<ListedTask*> CPackagesListUI::Tasks() {
    std::lock_guard<std::mutex> hold(tasksLock_);
    std::vector<ListedTask*> all;
    for (auto& task : tasks_) all.push_back(task.get());
    return all;
}

// Linear scan. Deleted tasks are skipped, so a deleted task's Name can be listed again as a new
// task.
ListedTask* CPackagesListUI::LiveTaskNamed(const std::string& name) const {
    for (const auto& task : tasks_)
        if (task->status.load() != kStatusDeleted && FieldText(task->record.Name) == name) return task.get();
    return nullptr;
}

ListedTask* CPackagesListUI::FindTaskByName(const PackageRecord& record) {
    std::lock_guard<std::mutex> hold(tasksLock_);
    return LiveTaskNamed(FieldText(record.Name));
}

ListedTask* CPackagesListUI::TaskOfControl(CControlUI* control) {
    std::lock_guard<std::mutex> hold(tasksLock_);
    // Walks from the control up through its parents and compares each one with every task's row,
    // so a button inside a row finds that row's task.
    for (; control != nullptr; control = control->GetParent())
        for (auto& task : tasks_)
            if (task->Row() == control) return task.get();
    return nullptr;
}

// The claim names the task's folder, its name as the stem and the URL's extension; only a finished
// task also names the file it already has, ObjectUrl. GetUrlExtension's stem output is discarded.
FileClaims::Entry CPackagesListUI::ClaimEntryOf(ListedTask* task) const {
    FileClaims::Entry entry;
    entry.task = task;
    entry.folder = task->folder;
    entry.stem = task->name;
    std::string stem;
    GetUrlExtension(task->url, stem, entry.extension);
    if (task->status.load() == kStatusDone) entry.doneFile = FieldText(task->record.ObjectUrl);
    return entry;
}

// The task is built outside the lock. The Name check and push_back then happen under one hold of
// tasksLock_, and on a duplicate the unique_ptr deletes the new task and null is returned.
// uiWindow is read once here, and every later post for the task goes to that window.
ListedTask* CPackagesListUI::ListTask(const PackageRecord& record, bool quiet, bool named) {
    auto owned = std::make_unique<ListedTask>(this);
    ListedTask* task = owned.get();
    task->SetRecord(record);
    task->folder = DownloadFolder();
    task->folderIsAbsolute = true;
    task->quiet = quiet;
    task->uiWindow = manager_ != nullptr ? manager_->GetPaintWindow() : nullptr;
    task->status = InitialTaskStatus(record);
    std::lock_guard<std::mutex> hold(tasksLock_);
    if (LiveTaskNamed(FieldText(record.Name)) != nullptr) return nullptr;
    tasks_.push_back(std::move(owned));
    if (named) {
        const FileClaims::Entry entry = ClaimEntryOf(task);
        claims_->Enter(task, entry.folder, entry.stem, entry.extension, entry.doneFile);
        task->claims = claims_.get();
    }
    return task;
}

ListedTask* CPackagesListUI::AddTask(const PackageRecord& record, bool quiet) {
    // The row is built before the pool gets the task, and only a waiting task is handed, so any
    // refresh a worker posts finds the row in place.
    ListedTask* task = ListTask(record, quiet);
    if (task == nullptr) return nullptr;
    BuildRow(task);
    if (task->status.load() == kStatusWaiting) pool_->Hand(task);
    return task;
}

ListedTask* CPackagesListUI::AddRequestedTask(const PackageRecord& record) {
    ListedTask* task = ListTask(record, false);
    if (task == nullptr) return nullptr;
    // Saved as it is now: nothing but this thread has seen the task yet.
    PackageRecord saved = task->record;
    // Only the saved copy gets its status text; task->record itself is updated by the next
    // ApplyRefresh.
    SetStatusText(saved, task->status.load());
    database_.SaveSoon(saved);
    if (task->status.load() == kStatusWaiting) pool_->Hand(task);
    return task;
}

std::string CPackagesListUI::ExtensionOf(const ListedTask* task) const {
    // Prefers the stored extension. Otherwise it takes the text of ObjectUrl from its last dot,
    // dot included and at most 255 characters, so ".../a.zip" gives ".zip" and a URL without a dot
    // gives "".
    if (task->extension[0] != '\0') return FieldText(task->extension);
    const std::string url = FieldText(task->record.ObjectUrl);
    const size_t dot = url.rfind('.');
    return dot == std::string::npos ? std::string() : url.substr(dot, 255);
}

bool CPackagesListUI::BuildRow(ListedTask* task) {
    // Null gives false. Every other path returns true, even when no row could be made, and each
    // one ends in ApplyRefresh, so the record's status text is always set.
    if (task == nullptr) return false;
    // The file the task had already finished, or the part it had fetched.
    if (task->record.Err[0] != '\0') {
        // ExtensionOf returned a copy, so clearing the buffer first loses nothing and leaves no
        // old tail. The progress then comes from the finished file's length, or else from the
        // partial file's length.
        const std::string extension = ExtensionOf(task);
        std::memset(task->extension, 0, sizeof task->extension);
        CopyToFixedBuffer(extension, task->extension, sizeof task->extension);
        if (const auto paths = HeldPathsOf(*task)) {
            long long length = FileLength(paths->target);
            if (length < 0) length = FileLength(paths->partial);
            if (length >= 0) task->now = static_cast<double>(length);
        }
    }
    // Size is decimal text. atoll gives 0 for empty or non-numeric text, and ApplyRowTexts then
    // shows 0 percent.
    task->total = static_cast<double>(std::atoll(FieldText(task->record.Size).c_str()));
    if (ParseStatusText(task->record.Type, sizeof task->record.Type, 0) < 0) {
        ApplyRefresh(task);
        return true;  // recovery packages are downloaded without a row
    }
    // The skin file is parsed only for the first row; every later row is created from the
    // builder's cached markup.
    CControlUI* row = template_.GetMarkup()->IsValid()
                          ? template_.Create(&callback_, manager_)
                          : template_.Create(STRINGorID(kItemSkin), nullptr, &callback_, manager_);
    // A row the list rejects is deleted here. The task stays listed with a null row, so its
    // refreshes only update its record.
    if (row == nullptr || !Add(row)) {
        delete row;
        ApplyRefresh(task);
        return true;
    }
    task->row = row;
    const std::string png = FieldText(task->record.PngUrl);
    if (CControlUI* icon = manager_->FindSubControlByName(row, L"DownsListItemsIcon")) {
        // The icon is replaced only when PngUrl passes StartsWithBrace or names an existing file;
        // otherwise the skin's own picture stays.
        if (StartsWithBrace(png.c_str()) || (!png.empty() && FileExists(AnsiToWide(png))))
            icon->SetBkImage(AnsiToWide(png).c_str());
        icon->SetToolTip(AnsiToWide(FieldText(task->record.Name)).c_str());
    }
    if (CControlUI* name = manager_->FindSubControlByName(row, L"PackageNameText"))
        name->SetText(AnsiToWide(FieldText(task->record.Name)).c_str());
    ApplyRefresh(task);
    return true;
}

void CPackagesListUI::Filter(bool done, int type) {
    // Rows of deleted tasks are always hidden. With done true only done tasks show, and with false
    // all other statuses show. The kind test compares the parsed Type, whose fallback is INT_MIN,
    // unless the filter is kAllTypes.
    std::lock_guard<std::mutex> hold(tasksLock_);
    for (auto& task : tasks_) {
        CControlUI* row = task->Row();
        if (row == nullptr) continue;
        const int status = task->status.load();
        const bool tabMatches = done ? status == kStatusDone : status != kStatusDone;
        const bool kindMatches = type == kAllTypes || type == ParseStatusText(task->record.Type, sizeof task->record.Type, INT_MIN);
        row->SetVisible(status != kStatusDeleted && tabMatches && kindMatches);
    }
}

// Runs on a worker thread and touches only the task's atomics and PostMessageW, never the row.
// With the same status as before and the last post 150 ms ago, nothing is posted; at 250 ms a post
// is made unless one is still unhandled. A status change posts at once. The tick difference is
// unsigned, so it stays correct when GetTickCount wraps.
void CPackagesListUI::OnPackageProgress(CPackagesTask& engineTask) {
    auto& task = static_cast<ListedTask&>(engineTask);
    const int status = task.status.load();
    // Progress reports come from inside the transfer, on its own thread: the
    // one place its handle may be asked for the speed.
    if (void* transfer = task.transfer.load()) {
        double speed = 0;
        if (curl_easy_getinfo(static_cast<CURL*>(transfer), CURLINFO_SPEED_DOWNLOAD, &speed) == CURLE_OK)
            task.speed = speed;
    }
    const DWORD now = GetTickCount();
    // exchange stores the status on every report, so each change is seen exactly once.
    const bool changed = task.postedStatus.exchange(status) != status;
    if (!changed && now - task.lastPostTick.load() < kRefreshIntervalMs) return;
    // One refresh in flight per task is enough: it reads the latest state.
    if (task.refreshPosted.exchange(true)) return;
    task.lastPostTick = now;
    // On a failed post, or with no window, the flag is cleared so that a later report can try
    // again; otherwise ApplyRefresh clears it.
    if (task.uiWindow == nullptr ||
        !PostMessageW(task.uiWindow, kRefreshTaskMessage, reinterpret_cast<WPARAM>(&task), 0))
        task.refreshPosted = false;
}

bool CPackagesListUI::HandleListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointers in wParam and lParam are tasks, which stay alive because this file never
    // removes one from tasks_.
    if (message == kRefreshTaskMessage) {
        ApplyRefresh(reinterpret_cast<ListedTask*>(wParam));
        return true;
    }
    if (message == kIconDoneMessage) {
        ApplyIcon(reinterpret_cast<ListedTask*>(wParam), reinterpret_cast<CIconsTask*>(lParam));
        return true;
    }
    return false;
}

void CPackagesListUI::ApplyRefresh(ListedTask* task) {
    // The flag is cleared before the state is read, so a report that arrives during this refresh
    // posts a new one rather than being lost.
    task->refreshPosted = false;
    const int status = task->status.load();
    SetStatusText(task->record, status);
    if (status == kStatusDeleted || task->Row() == nullptr) return;
    ApplyRowTexts(task, status);
    if (task->quiet) {
        // A task restored from the database reports nothing at its first refresh.
        task->quiet = false;
        task->shownStatus = status;
        return;
    }
    // ReportEnd runs only on the move into done or failed, so repeated refreshes in one final
    // state report once. A task restored quietly in a final state never reports.
    if ((status == kStatusDone || status == kStatusFailed) && task->shownStatus != status) {
        task->shownStatus = status;
        ReportEnd(task, status);
    }
    task->shownStatus = status;
}

// Needs a row. Percent example: 5 MiB of 20 MiB gives 25, a total of 0 gives 0, and done forces
// the maximum. Speed shows only while downloading with a live transfer; in every other state
// except done its text is cleared but it stays visible.
void CPackagesListUI::ApplyRowTexts(ListedTask* task, int status) {
    CControlUI* row = task->Row();
    const double now = task->now.load();
    const double total = task->total.load();
    if (CControlUI* size = manager_->FindSubControlByName(row, L"DownloadedsizeText"))
        size->SetText(status == kStatusDone ? L"" : SizeText(now, total).c_str());
    if (CControlUI* speed = manager_->FindSubControlByName(row, L"DownloadingspeedText")) {
        if (status == kStatusDone) {
            speed->SetVisible(false);
        } else if (status == kStatusDownloading && task->transfer.load() != nullptr) {
            speed->SetVisible(true);
            speed->SetText(SpeedText(task->speed.load()).c_str());
        } else {
            speed->SetText(L"");
        }
    }
    // A failure the user can do nothing about says why, as the row's tip.
    const wchar_t* tip = status == kStatusFailed ? FailureTip(task->failure.load()) : nullptr;
    row->SetToolTip(tip != nullptr ? tip : L"");
    if (CControlUI* line = manager_->FindSubControlByName(row, L"DownloadingstatusText")) {
        if (const wchar_t* text = StatusText(status)) line->SetText(text);
        line->SetToolTip(tip != nullptr ? tip : L"");
    }
    if (CControlUI* progress = manager_->FindSubControlByName(row, L"DownloadProgress")) {
        auto* bar = static_cast<CProgressUI*>(progress->GetInterface(L"Progress"));
        if (bar != nullptr) {
            const int percent = total > 0 ? static_cast<int>(now * 100.0 / total) : 0;
            bar->SetValue(status == kStatusDone ? bar->GetMaxValue() : percent);
        }
    }
    // Until done, only the status button's images change. Done selects tab 1 of ButtonLayout and
    // sets the install images.
    if (status != kStatusDone) {
        if (CControlUI* button = manager_->FindSubControlByName(row, L"StatusControlButton")) {
            const StatusButtonImages images = StatusButtonImagesFor(status);
            button->SetAttribute(L"normalimage", images.normal);
            button->SetAttribute(L"hotimage", images.hot);
            button->SetAttribute(L"pushedimage", images.pushed);
        }
        return;
    }
    if (CControlUI* layout = manager_->FindSubControlByName(row, L"ButtonLayout"))
        if (auto* tabs = static_cast<CTabLayoutUI*>(layout->GetInterface(L"TabLayout"))) tabs->SelectItem(1);
    const wchar_t* normal = nullptr;
    const wchar_t* hot = nullptr;
    // Types other than 0, 1 and 2 keep the skin's install images.
    if (InstallButtonImagesFor(ParseStatusText(task->record.Type, sizeof task->record.Type, INT_MIN), normal, hot))
        if (CControlUI* install = manager_->FindSubControlByName(row, L"InstallButton")) {
            install->SetAttribute(L"normalimage", normal);
            install->SetAttribute(L"hotimage", hot);
        }
}

void CPackagesListUI::ReportEnd(ListedTask* task, int status) {
    const auto paths = HeldPathsOf(*task);
    // On done with held paths, ObjectUrl becomes the target path and Size becomes the file's
    // length as text; for example, 3145728 bytes gives "3.00M". The total is used when the length
    // cannot be read. Both fields are cleared before copying.
    if (status == kStatusDone && paths) {
        const std::string& path = paths->target;
        std::memset(task->record.ObjectUrl, 0, sizeof task->record.ObjectUrl);
        CopyToFixedBuffer(path, task->record.ObjectUrl, sizeof task->record.ObjectUrl);
        // The file's own length is the truth, also when it was on disk already.
        const long long length = FileLength(path);
        const std::string size = DoneSizeText(length >= 0 ? static_cast<double>(length) : task->total.load());
        std::memset(task->record.Size, 0, sizeof task->record.Size);
        CopyToFixedBuffer(size, task->record.Size, sizeof task->record.Size);
    }
    manager_->SendNotify(nullptr, status == kStatusDone ? L"packagedown_done" : L"packagedown_error",
                         reinterpret_cast<WPARAM>(task));
    // The record goes to the main frame window, which is found by its class and title.
    SendPackageRecord(FindWindowW(L"UIMainFrame", L"Kovi刷机"), task->record);
}

void CPackagesListUI::ApplyIcon(ListedTask* task, CIconsTask* icon) {
    // Drops stale messages: the icon must still belong to this task, and the task must still have
    // a row. Paths that are empty or longer than 259 characters are dropped.
    if (task == nullptr || icon == nullptr || icon->OwnerRow() != task || task->Row() == nullptr) return;
    const std::string path = icon->PicturePath();
    if (path.empty() || path.size() > 259) return;
    std::memset(task->record.PngUrl, 0, sizeof task->record.PngUrl);
    CopyToFixedBuffer(path, task->record.PngUrl, sizeof task->record.PngUrl);
    if (CControlUI* control = manager_->FindSubControlByName(task->Row(), L"DownsListItemsIcon"))
        control->SetBkImage(AnsiToWide(path).c_str());
    manager_->SendNotify(nullptr, L"icondown_done", reinterpret_cast<WPARAM>(task));
}

void CPackagesListUI::Pause(ListedTask* task) {
    int expected = kStatusDownloading;
    // The compare-exchange pauses only a downloading task, so a waiting, done or failed task is
    // left as it is.
    if (task->status.compare_exchange_strong(expected, kStatusPaused)) ApplyRefresh(task);
}

// With no transfer running, the task goes to the pool at once. Otherwise it waits in
// pendingResumes_, and the timer checks it every kResumeCheckMs.
void CPackagesListUI::Resume(ListedTask* task) {
    // Waiting again: a transfer still running sees it at its next progress
    // report and ends; only then may a worker take the task.
    task->status = kStatusWaiting;
    ApplyRefresh(task);
    if (task->transfer.load() == nullptr) {
        pool_->Hand(task);
        return;
    }
    pendingResumes_.push_back(task);
    if (manager_ != nullptr) manager_->SetTimer(this, kResumeTimerId, kResumeCheckMs);
}

void CPackagesListUI::DoEvent(TEventUI& event) {
    if (event.Type != UIEVENT_TIMER || event.wParam != kResumeTimerId) {
        CListUI::DoEvent(event);
        return;
    }
    // Each tick hands every pending task whose transfer has ended, but only if it is still
    // waiting; a task paused or deleted in the meantime is simply dropped from the list.
    for (auto it = pendingResumes_.begin(); it != pendingResumes_.end();) {
        ListedTask* task = *it;
        if (task->transfer.load() != nullptr) {
            ++it;
            continue;
        }
        if (task->status.load() == kStatusWaiting) pool_->Hand(task);
        it = pendingResumes_.erase(it);
    }
    if (pendingResumes_.empty()) manager_->KillTimer(this, kResumeTimerId);
}

// Order: the task is marked deleted first, so LiveTaskNamed and Filter skip it, and the deleted
// status is saved. The row is then cleared and removed under tasksLock_, so TaskOfControl and
// Filter never see a half-removed row. Finally its partial file and its name claim are dropped.
// The task object itself stays in tasks_.
void CPackagesListUI::Delete(ListedTask* task) {
    task->status = kStatusDeleted;
    SetStatusText(task->record, kStatusDeleted);
    Save(task);
    if (CControlUI* row = task->Row()) {
        std::lock_guard<std::mutex> hold(tasksLock_);
        task->row = nullptr;
        Remove(row);
    }
    RemovePartialFile(task);
    claims_->Leave(task);
}

void CPackagesListUI::RemovePartialFile(ListedTask* task) {
    if (const auto paths = HeldPathsOf(*task)) RemovePartial(*paths);
}

void CPackagesListUI::Save(ListedTask* task) {
    // The status text is written into the record first, so the saved row matches the current
    // status.
    SetStatusText(task->record, task->status.load());
    database_.SaveTask(task->record);
}

std::vector<ListedTask*> CPackagesListUI::LoadTasks() {
    std::vector<ListedTask*> restored;
    std::vector<FileClaims::Entry> entries;
    for (const PackageRecord& record : database_.LoadTasks()) {
        // named is false: the restored tasks get no claims one by one. A saved row whose Name
        // repeats a live task's Name is skipped.
        ListedTask* task = ListTask(record, true, false);
        if (task == nullptr) continue;
        restored.push_back(task);
        entries.push_back(ClaimEntryOf(task));
    }
    // Each task keeps the file name it had: finished ones their files, the
    // others the names their partial files wait under; the rest are named
    // after them, in the order of the database's rows.
    claims_->EnterAll(entries, FindKeptNames(DownloadFolder()));
    // claims is set only after EnterAll has named every task. Rows are then built and waiting
    // tasks handed to the pool, in the order of the database.
    for (ListedTask* task : restored) {
        task->claims = claims_.get();
        BuildRow(task);
        if (task->status.load() == kStatusWaiting) pool_->Hand(task);
    }
    return restored;
}
