/*
 * Runs the download window. Package requests arrive from other processes as WM_COPYDATA on the UI
 * thread and are queued in `requests_`. A request thread waits on `requestsReady_` until the
 * window is initialised, adds each task to the list, and posts a message back so the UI thread
 * builds rows and shows the filter. `requests_`, `stopping_` and `initialised_` are shared under
 * `requestsLock_`. OnWindowInit must run before any request is served, and WM_DESTROY stops the
 * thread before the list goes away. The window also drives the filter options, the row buttons and
 * an icon pool of one worker, and hides itself when it loses focus.
 */
#include "ui/DownloadersFrame.h"

#include "controls/UIOption.h"
#include "core/manager/UIManager.h"
#include "ui/InstallTip.h"
#include "ui/ListMessages.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <shellapi.h>

#include <cstring>

using namespace UiLib;

namespace {

// Indexed by the tab and kind constants below; OnWindowInit looks the options up by these names.
const wchar_t* const kOptionNames[5] = {L"Download_ing", L"Download_ed", L"rom", L"app", L"game"};
// Where each option sits in that list; the kinds follow in Type order.
constexpr int kTabUnfinished = 0;
constexpr int kTabDone = 1;
constexpr int kFirstKind = 2;
// Passed to the list when the layout creates it.
constexpr int kPackageWorkers = 11;

// Null when the main program's window is not open. That makes the focus rule below keep this
// window shown, and the install request then has no target window.
HWND FindMainWindow() { return FindWindowW(L"UIMainFrame", L"Kovi刷机"); }

// Reads a fixed-size record field as a string, never past the array's end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, BoundedLength(field, N));
}

}  // namespace

// The thread starts at once but serves nothing before OnWindowInit sets `initialised_`, so it
// never reads `list_` before the list is loaded.
CDownloadersFrame::CDownloadersFrame(const std::string& programFolder)
    : programFolder_(programFolder),
      iconsFolder_(programFolder + "\\icons\\"),
      markerPath_(programFolder + "\\flagnofollowdeath") {
    requestThread_ = std::thread([this] { ServeRequests(); });
}

// Both calls tolerate having already run on WM_DESTROY: the thread is no longer joinable and the
// pool is already null.
CDownloadersFrame::~CDownloadersFrame() {
    StopRequestThread();
    ReleaseIconWorker();
}

// Checked on every call, so creating or removing the file takes effect at once.
bool CDownloadersFrame::MarkerPresent() const { return FileExists(AnsiToWide(markerPath_)); }

// Only the "PackageList" class (case-insensitive) is built here; other names fall back to the
// library.
CControlUI* CDownloadersFrame::CreateControl(const wchar_t* className) {
    if (_wcsicmp(className, L"PackageList") != 0) return nullptr;
    list_ = new CPackagesListUI(&m_PaintManager, kPackageWorkers, programFolder_);
    return list_;
}

void CDownloadersFrame::StopRequestThread() {
    {
        // Setting the flag under the lock means the waiting thread cannot miss it between testing
        // its predicate and sleeping.
        std::lock_guard<std::mutex> hold(requestsLock_);
        stopping_ = true;
    }
    requestsReady_.notify_all();
    if (requestThread_.joinable()) requestThread_.join();
}

void CDownloadersFrame::ReleaseIconWorker() {
    // Closing and destroying both come here; the second call finds nothing.
    iconPool_.reset();
}

void CDownloadersFrame::ServeRequests() {
    for (;;) {
        PackageRecord record;
        {
            std::unique_lock<std::mutex> hold(requestsLock_);
            // Stopping wins: requests still queued when the window stops are dropped.
            requestsReady_.wait(hold, [this] { return stopping_ || (initialised_.load() && !requests_.empty()); });
            if (stopping_) return;
            // The record is copied out so the lock is released before the list is touched, and
            // OnCopyData is not blocked meanwhile.
            record = requests_.front();
            requests_.pop_front();
        }
        // A new package starts downloading from here at once; rows are the
        // UI thread's, so the window builds its row and serves every other
        // request.
        ListedTask* added = list_ != nullptr ? list_->AddRequestedTask(record) : nullptr;
        if (added != nullptr) {
            ::PostMessageW(m_hWnd, kShowNewTaskMessage, 0, reinterpret_cast<LPARAM>(added));
        } else {
            // The heap copy outlives this iteration; HandleMessage takes ownership of it, and it
            // is freed here only when posting fails.
            auto* copy = new PackageRecord(record);
            if (!::PostMessageW(m_hWnd, kServeRequestMessage, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
        }
        Sleep(20);
    }
}

// Runs on the UI thread, from the posted message or from ServeRequest.
void CDownloadersFrame::ShowNewTask(ListedTask* task) {
    if (list_ == nullptr || task == nullptr) return;
    // The unfinished tab first: a task that finished before its row was
    // built reports done while the row is built, and that report's tab and
    // kind must be the ones left shown.
    ShowFilter(false, kAllTypes);
    list_->ShowRequestedTask(task);
    // No wake event is passed, so QueueIconDownload does not signal; the pool is woken once below
    // instead.
    if (iconPool_)
        QueueIconDownload(iconPool_->Lock(), iconPool_->Queue(), task, task->record.PngUrl, nullptr, iconTasks_,
                          iconsFolder_);
    if (iconPool_) SetEvent(iconPool_->WakeEvent());
}

// A known task that is done switches to the done tab. Otherwise the unfinished tab is shown, and a
// paused or failed task is resumed. A task that is downloading is only shown.
void CDownloadersFrame::ServeRequest(const PackageRecord& record) {
    if (list_ == nullptr) return;
    ListedTask* task = list_->FindTaskByName(record);
    if (task == nullptr) {
        // The task the request thread found is gone since.
        ShowNewTask(list_->AddRequestedTask(record));
        return;
    }
    const int status = task->status.load();
    if (status == kStatusDone) {
        ShowFilter(true, kAllTypes);
        return;
    }
    ShowFilter(false, kAllTypes);
    if (status == kStatusPaused || status == kStatusFailed) list_->Resume(task);
}

// A type outside 0..2, such as `kAllTypes`, selects no kind option. Example: ShowFilter(true, 1)
// selects the done tab and "app", and deselects "rom" and "game". Options missing from the layout
// are null and skipped.
void CDownloadersFrame::ShowFilter(bool done, int type) {
    // The options show the filter: the tab of done or unfinished tasks, and
    // the kind only while one kind is shown.
    if (COptionUI* tab = options_[done ? kTabDone : kTabUnfinished]) tab->SetSelected(true);
    for (int kind = 0; kind < 3; ++kind)
        if (options_[kFirstKind + kind] != nullptr) options_[kFirstKind + kind]->SetSelected(kind == type);
    if (list_ != nullptr) list_->Filter(done, type);
}

// The request thread is released last, so a request sees the loaded tasks when FindTaskByName
// searches the list.
void CDownloadersFrame::OnWindowInit() {
    for (int i = 0; i < 5; ++i)
        options_[i] = static_cast<COptionUI*>(m_PaintManager.FindControl(kOptionNames[i]));
    // Created only once, even if initialisation runs again.
    if (!iconPool_) iconPool_ = std::make_unique<DownloadPool>(1, false);
    if (list_ != nullptr)
        for (ListedTask* task : list_->LoadTasks())
            QueueIconDownload(iconPool_->Lock(), iconPool_->Queue(), task, task->record.PngUrl, nullptr, iconTasks_,
                              iconsFolder_);
    // One wake-up covers all the icons queued above.
    SetEvent(iconPool_->WakeEvent());
    ShowFilter(false, kAllTypes);
    {
        std::lock_guard<std::mutex> hold(requestsLock_);
        initialised_ = true;
    }
    requestsReady_.notify_all();
}

// The folder message carries no record. An empty folder, or one received before the list exists,
// is ignored.
void CDownloadersFrame::OnCopyData(WPARAM wParam, const COPYDATASTRUCT* data) {
    if (wParam == kDownloadDirMessage) {
        const std::string folder = ReceiveDownloadFolder(data);
        if (list_ != nullptr && !folder.empty()) list_->SetDownloadFolder(folder);
        return;
    }
    PackageRecord record;
    if (!ReceivePackageRecord(data, record)) return;
    {
        std::lock_guard<std::mutex> hold(requestsLock_);
        // The request is only queued here; the request thread handles the list work.
        requests_.push_back(record);
    }
    requestsReady_.notify_all();
    Sleep(20);
    ShowWindow(true, true);
}

// The list sees each message first. The two private messages skip the base class, while
// WM_COPYDATA is handled after the base class has processed it.
LRESULT CDownloadersFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCLBUTTONDBLCLK) return 0;  // a double click on the caption does nothing
    if (list_ != nullptr && list_->HandleListMessage(message, wParam, lParam)) return 0;
    if (message == kServeRequestMessage) {
        // Takes ownership of the record posted by the request thread, so it is freed even when
        // lParam is null.
        std::unique_ptr<PackageRecord> record(reinterpret_cast<PackageRecord*>(lParam));
        if (record) ServeRequest(*record);
        return 0;
    }
    if (message == kShowNewTaskMessage) {
        ShowNewTask(reinterpret_cast<ListedTask*>(lParam));
        return 0;
    }
    const LRESULT result = WindowImplBase::HandleMessage(message, wParam, lParam);
    switch (message) {
        case WM_COPYDATA:
            OnCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return TRUE;
        case WM_CLOSE:
        case WM_DESTROY:
            // The list goes with the window: the request thread, which adds
            // tasks to it, ends first.
            if (message == WM_DESTROY) StopRequestThread();
            // WM_CLOSE ends the message loop but leaves the request thread running, which the
            // destructor then stops.
            ReleaseIconWorker();
            PostQuitMessage(0);
            break;
        default:
            break;
    }
    return result;
}

LRESULT CDownloadersFrame::OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // The low four bits of wParam are used by the system and are masked off. Closing from the
    // system menu hides the window and ends the loop without destroying it.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        ShowWindow(false, false);
        PostQuitMessage(0);
        return 0;
    }
    return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

LRESULT CDownloadersFrame::OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // The window hides on focus loss only when it is not pinned, the marker file is absent and the
    // main window exists; otherwise the base class handles it.
    if (pinned_.load() || MarkerPresent()) return WindowImplBase::OnKillFocus(message, wParam, lParam, handled);
    if (FindMainWindow() != nullptr) ShowWindow(false, false);
    return 0;
}

void CDownloadersFrame::Notify(TNotifyUI& msg) {
    const CUiString& type = msg.sType;
    if (type == L"windowinit") {
        OnWindowInit();
    } else if (type == L"click" && msg.pSender != nullptr) {
        const CUiString name = msg.pSender->GetName();
        if (name == L"CloseButton") {
            // Unpinning lets the next focus loss hide the window again. With the marker present,
            // closing also destroys the window, which stops the request thread.
            pinned_ = false;
            ShowWindow(false, false);
            if (MarkerPresent()) ::PostMessageW(m_hWnd, WM_DESTROY, 0, 0);
        } else if (name == L"Download_ing") {
            ShowFilter(false, kAllTypes);
        } else if (name == L"Download_ed") {
            ShowFilter(true, kAllTypes);
        } else if (name == L"rom" || name == L"app" || name == L"game") {
            // Kinds follow kOptionNames: rom 0, app 1, game 2, each shown under the done tab.
            ShowFilter(true, name == L"rom" ? 0 : name == L"app" ? 1 : 2);
        } else {
            // Any other click goes here; OnRowButton ignores names that are not row buttons.
            OnRowButton(name, msg.pSender);
        }
    } else if (type == L"icondown_done") {
        if (list_ != nullptr) list_->Save(reinterpret_cast<ListedTask*>(msg.wParam));
    } else if (type == L"packagedown_error") {
        if (list_ != nullptr) list_->Save(reinterpret_cast<ListedTask*>(msg.wParam));
    } else if (type == L"packagedown_done") {
        OnPackageDone(reinterpret_cast<ListedTask*>(msg.wParam));
    }
    WindowImplBase::Notify(msg);
}

// A list task is also the IIconRow of its icon tasks. Forgetting it before Delete means no icon
// completion reaches a freed row.
void CDownloadersFrame::OnRowButton(const CUiString& name, CControlUI* sender) {
    if (list_ == nullptr) return;
    if (name != L"DeleteButton" && name != L"StatusControlButton" && name != L"InstallButton") return;
    ListedTask* task = list_->TaskOfControl(sender);
    if (task == nullptr) return;
    if (name == L"DeleteButton") {
        iconTasks_.ForgetRow(task);
        list_->Delete(task);
    } else if (name == L"StatusControlButton") {
        OnStatusButton(task);
    } else {
        OnInstallButton(task);
    }
}

// A done task opens Explorer with its file selected when the file exists; otherwise its folder is
// opened.
void CDownloadersFrame::OnStatusButton(ListedTask* task) {
    switch (task->status.load()) {
        case kStatusDownloading:
            list_->Pause(task);
            break;
        case kStatusPaused:
        case kStatusFailed:
        case kStatusRestartable:
            list_->Resume(task);
            break;
        case kStatusDone: {
            const std::string path = FieldText(task->record.ObjectUrl);
            if (FileExists(AnsiToWide(path))) {
                const std::wstring arguments = L"/select, " + AnsiToWide(path);
                ShellExecuteW(nullptr, L"open", L"Explorer.exe", arguments.c_str(), nullptr, SW_SHOWDEFAULT);
            } else {
                // Example: "D:\dl\a.zip" opens "D:\dl". A path without a backslash is opened as it
                // is.
                const size_t slash = path.rfind('\\');
                const std::wstring folder = AnsiToWide(slash == std::string::npos ? path : path.substr(0, slash));
                ShellExecuteW(nullptr, L"Open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            }
            break;
        }
        default:
            break;  // waiting or deleted: nothing to do
    }
}

// Only done tasks can install. A missing file shows a tip and sends nothing.
void CDownloadersFrame::OnInstallButton(ListedTask* task) {
    if (task->status.load() != kStatusDone) return;
    const PackageRecord request = MakeInstallRequest(task->record);
    if (!FileExists(AnsiToWide(FieldText(task->record.ObjectUrl)))) {
        ShowTip(L"文件已被移动或删除！");
        return;
    }
    // The request goes first: the tip stays a while, and the main program's
    // answer (no phone, say) must not wait behind it.
    SendPackageRecord(FindMainWindow(), request);
    // The Type field is parsed with 0 as its fallback, so an unparseable Type shows no second tip.
    if (ParseStatusText(task->record.Type, sizeof task->record.Type, 0) != 0) ShowTip(L"请注意查看手机确认安装！");
}

void CDownloadersFrame::ShowTip(const wchar_t* text) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    // The tip appears 30 pixels left of and 52 pixels above the cursor.
    ShowInstallTip(m_hWnd, cursor.x - 30, cursor.y - 52, text);
}

// Called on the UI thread from the "packagedown_done" notification.
void CDownloadersFrame::OnPackageDone(ListedTask* task) {
    if (list_ == nullptr || task == nullptr) return;
    ShowFilter(true, kAllTypes);
    // INT_MIN as the fallback makes an unparseable Type fail the range check below, so that task
    // is not saved here.
    const int type = ParseStatusText(task->record.Type, sizeof task->record.Type, INT_MIN);
    if (type < 0 || type > 2) return;
    if (type == 0) {
        // Kind 0 pins the window so that losing focus does not hide it, then shows the kind 0
        // filter.
        pinned_ = true;
        ShowWindow(true, true);
        ShowFilter(true, 0);
    }
    list_->Save(task);
}
