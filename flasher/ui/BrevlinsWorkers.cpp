// The page's worker threads: the ROM check, the flash and app installs. Each
// gets its own copy of its request, and reaches the page only through the
// UI thread.
#include <windows.h>
#include <commdlg.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "AppInstall.h"
#include "BrevlinsUI.h"
#include "BrushProgressUI.h"
#include "FlashSteps.h"
#include "PluginDialogs.h"
#include "PluginLog.h"
#include "PluginState.h"
#include "PreFlash.h"
#include "UiThreadPost.h"
#include "controls/UITabLayout.h"
#include "core/manager/UIManager.h"
#include "record/PackageRecord.h"
#include "win32/FlashUnderWay.h"
#include "win32/TextConvert.h"

using namespace UiLib;

namespace {

// Balloons point a little above and left of the spot they are about.
constexpr int kTipLeft = 30;
constexpr int kTipUp = 52;

const wchar_t kInstallWhileFlashing[] = L"正在刷机，请在刷机结束后再安装应用！";

// A flash that has its result ends its thread at once, or once its script
// had its short grace to end by itself; a new flash waits this long for the
// last one's thread to finish ending.
constexpr std::chrono::seconds kLastFlashEndingWait{10};
static_assert(std::chrono::milliseconds(kFailureGraceMs) * 2 <= kLastFlashEndingWait,
              "a script's grace after its failure must end well within a new flash's wait");

// A test shortens the flash's bounds on a step without progress here (in
// milliseconds); without the variable they stay as they are.
void ApplyTestStallBound(BrushSettings& settings) {
    wchar_t value[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"TORVANIK_TEST_FLASH_STALL_MS", value, 16);
    if (length == 0 || length >= 16) return;
    const DWORD ms = static_cast<DWORD>(wcstoul(value, nullptr, 10));
    if (ms == 0) return;
    settings.scriptStallMs = settings.pushStallMs = ms;
}

// How long an ended flash waits for the UI thread to show its result.
constexpr DWORD kResultPageWait = 30000;

class RomCheckBridge final : public IRomCheckPage {
public:
    RomCheckBridge(std::shared_ptr<UiThreadPost> post, CBrevlinsUI* page, POINT tipAt, bool fromDownloader)
        : post_(std::move(post)), page_(page), tipAt_(tipAt), fromDownloader_(fromDownloader) {}

    void ShowChosenRom(const std::wstring& romPath) override {
        post_->Call([&] { page_->ShowChosenRom(romPath); });
    }
    void TipRomDamaged() override {
        post_->Call([&] {
            plugindialogs::Balloon(DialogWindow(), tipAt_.x - kTipLeft, tipAt_.y - kTipUp, L"ROM包已损坏");
        });
    }
    void BringUpRomPage() override {
        post_->Call([&] {
            if (fromDownloader_) {
                if (HWND downloader = plugindialogs::DownloaderWindow()) ShowWindow(downloader, SW_HIDE);
            }
            if (HWND main = plugindialogs::MainWindow()) ShowWindow(main, SW_SHOW);
            CPaintManagerUI* host = page_->GetManager();
            CControlUI* tabs = host ? host->FindControl(L"TabSwitch") : nullptr;
            if (tabs) static_cast<CTabLayoutUI*>(tabs->GetInterface(L"TabLayout"))->SelectItem(1);
        });
        broughtUp_ = true;
    }
    void SayRomMismatch() override {
        post_->Call([&] {
            plugindialogs::InfoBox(DialogWindow(), L"ROM包与机型不匹配，无法刷机，请选择其他机型推荐ROM包！");
        });
    }
    bool ConfirmUncertainMatch() override {
        bool yes = false;
        post_->Call([&] { yes = plugindialogs::ConfirmUncertainRomMatch(DialogWindow()); });
        return yes;
    }
    void SayBridgeMissing() override {
        post_->Call([&] { plugindialogs::InfoBox(DialogWindow(), flashsteps::StepText(flashsteps::kBridgeMissing)); });
    }
    void AcceptRom() override {
        // A ROM from the downloader stops at the backup choice too: only the
        // user's "FlashDecided" starts a flash, which wipes the phone.
        post_->Call([&] { page_->SelectStep(kPageBackup); });
    }

private:
    // The downloader is hidden once the ROM page is up: later dialogs belong
    // to the main window.
    HWND DialogWindow() const {
        return fromDownloader_ && !broughtUp_ ? plugindialogs::DownloaderWindow() : plugindialogs::MainWindow();
    }

    std::shared_ptr<UiThreadPost> post_;
    CBrevlinsUI* page_;  // used only inside jobs that run on the UI thread
    POINT tipAt_;
    bool fromDownloader_;
    bool broughtUp_ = false;
};

// A flash refuses app installs from its start until its result shows on
// the page, or until its thread ends without one. Ended once, whichever
// comes first.
class InstallRefusal {
public:
    explicit InstallRefusal(std::shared_ptr<std::atomic<int>> refusing) : refusing_(std::move(refusing)) {
        ++*refusing_;
    }
    ~InstallRefusal() { End(); }
    InstallRefusal(const InstallRefusal&) = delete;
    InstallRefusal& operator=(const InstallRefusal&) = delete;
    void End() {
        if (!ended_.exchange(true)) --*refusing_;
    }

private:
    std::shared_ptr<std::atomic<int>> refusing_;
    std::atomic<bool> ended_{false};
};

class FlashBridge final : public IFlashPage {
public:
    FlashBridge(std::shared_ptr<UiThreadPost> post, CBrevlinsUI* page, std::shared_ptr<ProgressMirror> mirror,
                std::shared_ptr<InstallRefusal> refusal)
        : post_(std::move(post)), page_(page), mirror_(std::move(mirror)), refusal_(std::move(refusal)) {}

    void StepRaised(int previous, int current, bool pushBegun) override {
        post_->Post([page = page_, previous, current, pushBegun, refusal = refusal_] {
            // The result shows on the page in this job: from then on the user
            // may install an app, while the flash's thread is still finishing.
            if (flashsteps::IsFinal(current)) refusal->End();
            if (CBrushProgressUI* bar = page->Progress()) bar->ShowStep(previous, current, pushBegun);
        });
    }
    void PushPercentage(const std::string& text) override {
        post_->Post([page = page_, text] { page->ShowPushPercentage(text); });
    }
    int ProgressValue() override { return mirror_->value; }
    int ProgressMaximum() override { return mirror_->maximum; }
    void ProgressStepToward(int target) override {
        post_->Post([page = page_, target] {
            if (CBrushProgressUI* bar = page->Progress()) bar->StepToward(target);
        });
    }
    void SetCreepPeriod(UINT milliseconds) override {
        post_->Post([page = page_, milliseconds] {
            if (CBrushProgressUI* bar = page->Progress()) bar->SetCreepPeriod(milliseconds);
        });
    }
    bool BackupFinished() override {
        bool finished = false;
        post_->Call([&] { finished = page_->BackupFinished(); });
        return finished;
    }
    void PauseCreep() override {
        post_->Post([page = page_] {
            if (CBrushProgressUI* bar = page->Progress()) bar->StopCreep();
        });
    }
    bool ConfirmUnfinishedBackup() override {
        bool yes = false;
        post_->Call([&] { yes = plugindialogs::ConfirmUnfinishedBackup(plugindialogs::MainWindow()); });
        return yes;
    }
    void ReturnToBackupPage() override {
        post_->Post([page = page_] { page->SelectStep(kPageBackup); });
    }
    void ShowCloudCheck() override {
        post_->Post([page = page_] { page->ShowCloudCheck(); });
    }

private:
    std::shared_ptr<UiThreadPost> post_;
    CBrevlinsUI* page_;  // used only inside jobs that run on the UI thread
    std::shared_ptr<ProgressMirror> mirror_;
    std::shared_ptr<InstallRefusal> refusal_;
};

std::string FieldText(const char* field, size_t capacity) { return std::string(field, BoundedLength(field, capacity)); }

}  // namespace

void CBrevlinsUI::StartRomCheck(const std::wstring& romPath, POINT tipAt, bool fromDownloader) {
    const PluginState& state = PluginState::Get();
    RomCheckJob job{state.exeFolder, romPath, state.phoneTypeId, state.hemlar};
    std::thread([job, post = post_, page = this, tipAt, fromDownloader] {
        RomCheckBridge bridge(post, page, tipAt, fromDownloader);
        RunRomCheck(job, bridge);
    }).detach();
}

void CBrevlinsUI::StartFlash() {
    PluginState& state = PluginState::Get();
    if (!progress_) return;
    auto refusal = std::make_shared<InstallRefusal>(state.flashesRefusingInstalls);
    FlashJob job;
    job.brush.exeFolder = state.exeFolder;
    job.brush.romPath = AnsiToWide(romPath_);
    job.brush.recoveryUrl = state.recoveryUrl;
    job.brush.hemlar = state.hemlar;
    job.brush.removals = state.removals;
    ApplyTestStallBound(job.brush);
    std::thread([job, post = post_, page = this, mirror = progress_->Mirror(), turn = state.flashTurn, refusal] {
        FlashBridge bridge(post, page, mirror, refusal);
        {
            // One flash at a time: the page was set for this one, so it
            // either runs or says why not.
            std::unique_lock<std::timed_mutex> ownTurn(*turn, std::defer_lock);
            if (ownTurn.try_lock_for(kLastFlashEndingWait)) {
                // Every program of the suite sees the flash under way while
                // this thread runs it (the exit, the updater, a second flash).
                FlashUnderWayMark underWay;
                RunFlash(job, bridge);
                // The result page takes its own mark on the UI thread: once
                // the page's jobs have run, this one may go without a moment
                // in which the flash looks seen through to those waiting.
                post->Flush(kResultPageWait);
            } else {
                PluginLog("the last flash has not ended: this one does not start");
                bridge.StepRaised(1, flashsteps::kLastFlashEnding, false);
            }
        }
        refusal->End();
    }).detach();
}

void CBrevlinsUI::StartInstall(const std::string& apkPath, POINT tipAt) {
    PluginState& state = PluginState::Get();
    // A flash reboots and wipes the phone: an app pushed meanwhile would go
    // to a phone in recovery, and nothing of it would remain.
    if (*state.flashesRefusingInstalls > 0) {
        post_->Post([] { plugindialogs::Notice(kInstallWhileFlashing); });
        return;
    }
    if (state.installing->exchange(true)) {
        TipLater(tipAt, L"正在安装其他APP ... ");
        return;
    }
    std::thread([apkPath, folder = state.exeFolder, installing = state.installing, post = post_] {
        const AppInstallResult result = InstallApp(folder, AnsiToWide(apkPath));
        *installing = false;
        std::wstring text = L"应用安装成功";
        if (!result.installed) text = result.reason.empty() ? L"应用安装失败" : L"应用安装失败：" + result.reason;
        post->Post([text] { plugindialogs::Notice(text); });
    }).detach();
}

// The downloader waits in its send until this notification returns: a modal
// window owned by it would stall until the send gives up, so every answer
// to a request is shown after the return.
void CBrevlinsUI::TipLater(POINT at, const wchar_t* text) {
    post_->Post([at, tip = std::wstring(text)] {
        plugindialogs::Balloon(plugindialogs::DownloaderWindow(), at.x - kTipLeft, at.y - kTipUp, tip);
    });
}

void CBrevlinsUI::OnDownloaderRecord(TNotifyUI& msg) {
    const auto* record = reinterpret_cast<const PackageRecord*>(msg.wParam);
    if (!record || record->Type[4] != kPackageInstallMarker) return;
    const std::string path = FieldText(record->ObjectUrl, 260).substr(0, 259);
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    if (!PluginState::Get().connected) {
        post_->Post([] { plugindialogs::Notice(L"请先连接手机 ... "); });
        return;
    }
    const int type = std::atoi(FieldText(record->Type, 4).c_str());
    if (type == 1 || type == 2) {
        StartInstall(path, cursor);
    } else if (type == 0) {
        if (CurrentPage() == kPageFlashing) TipLater(cursor, L"当前正在刷机 ... ");
        else StartRomCheck(AnsiToWide(path), cursor, true);
    }
}

void CBrevlinsUI::OnSelectLocalRom() {
    CControlUI* button = FindSubControl(L"SelectLocalRoms");
    if (button) button->SetEnabled(false);
    std::vector<wchar_t> file(260, L'\0');
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = plugindialogs::MainWindow();
    dialog.lpstrFilter = L"Rom Files (*.zip;*.rar)\0*.zip;*.rar\0All Files (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (GetOpenFileNameW(&dialog)) {
        CPaintManagerUI::SetResourcePath((PluginState::Get().exeFolder + L"skin\\BrevlinsUI").c_str());
        POINT tipAt = {0, 0};
        if (CControlUI* path = FindSubControl(L"LocalRomsPath")) {
            const RECT& rc = path->GetPos();
            tipAt = {rc.right, (rc.top + rc.bottom) / 2};
            if (HWND main = plugindialogs::MainWindow()) ClientToScreen(main, &tipAt);
        }
        StartRomCheck(file.data(), tipAt, false);
    }
    if (button) button->SetEnabled(true);
}
