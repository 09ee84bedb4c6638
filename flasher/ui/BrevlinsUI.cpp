/*
 * Drives the flashing wizard page inside the host window: it builds its controls from the skin
 * file, registers with the host's paint manager, and turns each notification into a change of step
 * page, page text or a message to the main window. The pages run from waiting for the phone,
 * through choosing a ROM and the backup, to flashing and the result. Backup choices live in option
 * boxes whose user data records whether each item's copy arrived. The progress control found at
 * window init supplies the step texts, the result text and the push state, and is registered with
 * the host as well, so the destructor removes both notifiers.
 */
#include "BrevlinsUI.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "BackupFindSplash.h"
#include "BrushProgressUI.h"
#include "FlashSteps.h"
#include "PluginDialogs.h"
#include "PluginLog.h"
#include "PluginState.h"
#include "RecoveryPackage.h"
#include "ResultPageHold.h"
#include "ScriptRunner.h"
#include "UiThreadPost.h"
#include "controls/UILabel.h"
#include "controls/UIOption.h"
#include "controls/UITabLayout.h"
#include "core/manager/UIManager.h"
#include "web/WebHosts.h"
#include "web/WkeWebkitUI.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

using namespace UiLib;

namespace {

// A backup choice: the option control's name, its bit in the mask sent to the main program, and
// its caption.
struct BackupItem {
    const wchar_t* name;
    int bit;
    const wchar_t* caption;  // what the page calls the item
};
// The bits are distinct powers of two, so all six ticked make 63; SetItemCounts relies on this
// order being contacts, messages, calls, apps, wifis, alarms.
const BackupItem kBackupItems[] = {
    {L"BackupItemContacts", 1, L"联系人"}, {L"BackupItemSmses", 2, L"短信"},  {L"BackupItemCallhistorys", 4, L"通话记录"},
    {L"BackupItemApps", 8, L"应用"},       {L"BackupItemWifis", 16, L"WiFi"}, {L"BackupItemAlarmclocks", 32, L"闹钟"},
};
// An item's user data: done once its copy is on the PC, failed when the copy
// did not arrive, empty while it is awaited.
const wchar_t kItemDone[] = L"1";
const wchar_t kItemFailed[] = L"0";
// What the page says went wrong is drawn in this colour.
constexpr DWORD kFailureTextColor = 0xFFD9363E;

// Message types match without regard to case.
bool IsType(const TNotifyUI& msg, const wchar_t* type) { return _wcsicmp(msg.sType, type) == 0; }

// A notification without a sender matches no name.
bool SenderIs(const TNotifyUI& msg, const wchar_t* name) {
    return msg.pSender && msg.pSender->GetName() == name;
}

CTabLayoutUI* AsTab(CControlUI* control) {
    return control ? static_cast<CTabLayoutUI*>(control->GetInterface(L"TabLayout")) : nullptr;
}

COptionUI* AsOption(CControlUI* control) {
    return control ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

// The skin's fonts are added after the host's own: its font indexes count
// from there.
void RebaseFonts(CControlUI* control, int base) {
    // Only a label with a font of its own is moved; a negative index keeps the default font. With
    // base 5, font 2 becomes 7.
    if (auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label"))) {
        if (label->GetFont() >= 0) label->SetFont(base + label->GetFont());
    }
    // Recurses through every container, so nested labels are rebased too.
    if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
        for (int i = 0; i < container->GetCount(); ++i) RebaseFonts(container->GetItemAt(i), base);
    }
}

// Set before the builder loads Brevlin.xml, so the skin's files resolve under exeFolder +
// "skin\BrevlinsUI".
void SetSkinResourcePath() {
    CPaintManagerUI::SetResourcePath((PluginState::Get().exeFolder + L"skin\\BrevlinsUI").c_str());
}

}  // namespace

// Without a main window nothing is sent and 0 comes back; otherwise the call waits until the main
// window has handled the message.
LRESULT SendToMainWindow(UINT message, WPARAM wParam) {
    HWND main = plugindialogs::MainWindow();
    return main ? SendMessageW(main, message, wParam, 0) : 0;
}

CBrevlinsUI::CBrevlinsUI(CPaintManagerUI* host) : host_(host) {
    PluginState& state = PluginState::Get();
    post_ = UiThreadPost::Create();
    resultHold_ = std::make_unique<ResultPageHold>(host_);
    SetSkinResourcePath();
    // Read before the builder loads the skin, so it is the count of the host's fonts alone, where
    // the skin's indexes start.
    const int fontBase = host_ ? host_->GetFontCount() : 0;
    CDialogBuilder builder;
    // Passing this page as the builder's callback lets CreateControl make the custom classes the
    // XML names.
    if (CControlUI* root = builder.Create(L"Brevlin.xml", nullptr, this, host)) {
        RebaseFonts(root, fontBase);
        Add(root);
    }
    // Registering makes Notify receive the host's messages.
    if (host_) host_->AddNotifier(this);
    // Loaded once into PluginState and reused by any later page.
    if (!state.hemlar) state.hemlar = HemlarEntries::Load(state.exeFolder);
    romPath_.clear();
    // A marker file in the program folder turns on debug mode: a fixed ROM path and the Backward
    // and Forward arrows.
    debug_ = FileExists(state.exeFolder + L"debug-selecttab");
    if (debug_) romPath_ = "C:\\abc.zip";
}

CBrevlinsUI::~CBrevlinsUI() {
    post_->Close();  // queued worker reports are dropped: the page is going
    resultHold_.reset();
    if (host_) {
        host_->RemoveNotifier(this);
        // The progress control was added as a notifier in OnWindowInit, so it is removed here too.
        if (progress_) host_->RemoveNotifier(progress_);
    }
}

// Answers to its own interface name; every other name goes to the container.
LPVOID CBrevlinsUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"BrevlinsUI") == 0) return this;
    return CContainerUI::GetInterface(name);
}

// Other class names return null, leaving them to the builder's own controls.
CControlUI* CBrevlinsUI::CreateControl(const wchar_t* className) {
    if (wcscmp(className, L"SmoothProgress") == 0) return new CBrushProgressUI;
    if (wcscmp(className, L"WkeWebkit") == 0) return new CWkeWebkitUI;
    return nullptr;
}

// FindSubControl is not const; the lookup changes nothing, hence the cast.
CControlUI* CBrevlinsUI::Find(const wchar_t* name) const {
    return const_cast<CBrevlinsUI*>(this)->FindSubControl(name);
}

void CBrevlinsUI::SetTextOf(const wchar_t* name, const std::wstring& text) {
    if (CControlUI* control = Find(name)) control->SetText(text.c_str());
}

void CBrevlinsUI::SetAnimation(const std::wstring& file) {
    if (CControlUI* gif = Find(L"FlashingGif")) gif->SetBkImage(file.c_str());
}

// -1 when the contents tab is missing.
int CBrevlinsUI::CurrentPage() const {
    CTabLayoutUI* contents = AsTab(Find(L"StepContentsTab"));
    return contents ? contents->GetCurSel() : -1;
}

// The index tab takes pages clamped to 0..2 while the contents tab gets the page as asked; the
// result page hides the index.
void CBrevlinsUI::SelectStep(int page) {
    CTabLayoutUI* index = AsTab(Find(L"StepIndexTab"));
    CTabLayoutUI* contents = AsTab(Find(L"StepContentsTab"));
    if (index) index->SelectItem(std::min(std::max(page, 0), 2));
    if (contents) contents->SelectItem(page);
    if (!index) return;
    // Judged by what the contents tab shows after the selection, not by the page asked for.
    if (CurrentPage() == kPageResult) {
        index->SetVisible(false);
        return;
    }
    if (FileExists(PluginState::Get().exeFolder + L"debug-msgbox")) {
        plugindialogs::InfoBox(plugindialogs::MainWindow(), L"错误甲乙丙丁！");
        plugindialogs::ConfirmUnfinishedBackup(plugindialogs::MainWindow());
    }
    index->SetVisible(true);
}

// Built from the ticked boxes: contacts and apps ticked give 1 | 8 = 9.
int CBrevlinsUI::BackupMask() const {
    int mask = 0;
    for (const BackupItem& item : kBackupItems) {
        COptionUI* box = AsOption(Find(item.name));
        if (box && box->IsSelected()) mask |= item.bit;
    }
    return mask;
}

// Counts only the bits the table knows; others in the mask are ignored.
int CBrevlinsUI::BackupCount(int mask) {
    int count = 0;
    for (const BackupItem& item : kBackupItems)
        if (mask & item.bit) ++count;
    return count;
}

// Only ticked boxes count, so an item unticked after it was marked is left out.
int CBrevlinsUI::BackupItemsMarked(const wchar_t* mark) const {
    int marked = 0;
    for (const BackupItem& item : kBackupItems) {
        COptionUI* box = AsOption(Find(item.name));
        if (box && box->IsSelected() && box->GetUserData() == mark) ++marked;
    }
    return marked;
}

int CBrevlinsUI::BackupDoneCount() const { return BackupItemsMarked(kItemDone); }

// True when nothing is ticked (0 == 0); a failed item keeps it false.
bool CBrevlinsUI::BackupFinished() const { return BackupDoneCount() == BackupCount(BackupMask()); }

// Counts follow the table's order. A zero count makes the box unclickable and unticked; a positive
// one ticks it; a negative one leaves it clickable but unticked.
void CBrevlinsUI::SetItemCounts(int contacts, int messages, int calls, int apps, int wifis, int alarms) {
    const int counts[] = {contacts, messages, calls, apps, wifis, alarms};
    for (size_t i = 0; i < 6; ++i) {
        COptionUI* box = AsOption(Find(kBackupItems[i].name));
        if (!box) continue;
        wchar_t text[16];
        swprintf(text, 16, L"%d", counts[i]);
        box->SetText(text);
        box->SetMouseEnabled(counts[i] != 0);
        box->SetSelected(counts[i] > 0);
    }
}

// Only debug mode shows the arrows; nothing here hides them.
void CBrevlinsUI::ShowDebugArrows() {
    if (!debug_) return;
    if (CControlUI* back = Find(L"Backward")) back->SetVisible(true);
    if (CControlUI* forward = Find(L"Forward")) forward->SetVisible(true);
}

// Each message reaches at most one handler; a finished and a failed script both move to the result
// page.
void CBrevlinsUI::Notify(TNotifyUI& msg) {
    if (IsType(msg, L"windowinit")) OnWindowInit();
    else if (IsType(msg, L"tabselect") && SenderIs(msg, L"StepContentsTab")) OnTabSelect(static_cast<int>(msg.wParam));
    else if (IsType(msg, L"click")) OnClick(msg);
    else if (IsType(msg, L"romflash_connect")) OnConnect(msg);
    else if (IsType(msg, L"romflash_Disconnect")) OnDisconnect();
    else if (IsType(msg, L"romflash_update_downloader")) OnDownloaderRecord(msg);
    else if (IsType(msg, L"romflash_update_runcmd")) RefreshFlashingTexts();
    else if (IsType(msg, L"romflash_runcmd_done") || IsType(msg, L"romflash_runcmd_error")) SelectStep(kPageResult);
    else if (IsType(msg, L"romflash_phonedata_status")) OnPhoneDataStatus(msg);
    else if (IsType(msg, L"romflash_backup_recevie")) OnBackupReceived(msg);
}

void CBrevlinsUI::OnWindowInit() {
    SelectStep(kPageWaitPhone);
    CControlUI* slider = Find(L"FlashingProgressSlider");
    progress_ = slider ? static_cast<CBrushProgressUI*>(slider->GetInterface(L"BrushProgress")) : nullptr;
    if (CControlUI* line = Find(L"FlashingsText-CheckingSomething")) {
        // Kept so SetCheckingLine can return the line to its own colour after a failure line.
        if (auto* label = static_cast<CLabelUI*>(line->GetInterface(L"Label"))) checkingColor_ = label->GetTextColor();
    }
    if (progress_) {
        if (host_) host_->AddNotifier(progress_);
        // Registered with the host so it gets notifications too, and told which page owns it.
        progress_->SetOwner(this);
    }
    ShowDebugArrows();
}

void CBrevlinsUI::OnTabSelect(int page) {
    // The result page holds an update back until the user leaves it.
    resultHold_->PageShown(page, kPageResult);
    // Runs on every page change; with no handler RunBatch closes the pipe at once and does not
    // wait for the script.
    const std::wstring& folder = PluginState::Get().exeFolder;
    // The flash ends what its scripts left running at the end of each step,
    // so nothing is ended here by name: an app install runs the same tool.
    scriptrunner::RunBatch(folder + L"BrushClear.cmd", L"", nullptr);
    CControlUI* back = Find(L"Backward");
    switch (page) {
        case kPageChooseRom:
            if (back) back->SetVisible(false);
            if (CControlUI* preview = Find(L"WkeRomPreview")) {
                if (auto* web = static_cast<CWkeWebkitUI*>(preview->GetInterface(L"WbkWebkit"))) {
                    wchar_t path[64];
                    swprintf(path, 64, L"/svexe/recommend/typeId/%d", PluginState::Get().phoneTypeId);
                    web->Navigate(Utf8ToWide(PageHost().BaseUrl()) + path);
                }
            }
            break;
        case kPageBackup: {
            // The chosen ROM is kept in ANSI and widened again for file checks.
            const std::wstring rom = AnsiToWide(romPath_);
            // Without a local recovery package for this ROM the main window is asked to prepare
            // the helper, and a splash is shown.
            if (!FileExists(recoverypackage::LocalPackageFor(rom))) {
                SendToMainWindow(WM_ROMFLASH_PREPARE_HELPER, 0);
                ShowBackupFindSplash(plugindialogs::MainWindow());
            }
            // The name after the last backslash; with no backslash npos + 1 wraps to 0 and the
            // whole path is the name.
            const std::wstring name = rom.substr(rom.find_last_of(L'\\') + 1);
            if (CControlUI* title = Find(L"TitleSelectedRom")) {
                title->SetText(name.c_str());
                title->SetToolTip(name.c_str());
            }
            if (back) back->SetVisible(true);
            break;
        }
        case kPageFlashing:
            if (back) back->SetVisible(false);
            break;
        case kPageResult:
            if (progress_) {
                SetTextOf(L"DonePageInfo", progress_->ResultText());
                // The progress control's current step decides the icon: a failure step shows the
                // error image.
                const bool succeeded = !flashsteps::IsFailure(progress_->CurrentStep());
                if (CControlUI* icon = Find(L"DonePageIcon"))
                    icon->SetBkImage(succeeded ? L"result_icon.png" : L"result_error.png");
            }
            break;
        default:
            break;
    }
    ShowDebugArrows();
}

void CBrevlinsUI::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CUiString name = msg.pSender->GetName();
    CTabLayoutUI* contents = AsTab(Find(L"StepContentsTab"));
    if (name == L"Backward") {
        // Backward stops at page 0, Forward at the contents tab's last page.
        SelectStep(std::max(CurrentPage() - 1, 0));
    } else if (name == L"Forward") {
        const int last = contents ? contents->GetCount() - 1 : 0;
        SelectStep(std::min(CurrentPage() + 1, last));
    } else if (name == L"Connect") {
        SendToMainWindow(WM_ROMFLASH_CONNECT, 0);
    } else if (name == L"Return") {
        // Returns the host to its first tab, then to choosing a ROM when a phone is connected,
        // otherwise to waiting for one.
        if (CTabLayoutUI* mainTabs = AsTab(host_ ? host_->FindControl(L"TabSwitch") : nullptr)) mainTabs->SelectItem(0);
        SelectStep(PluginState::Get().connected ? kPageChooseRom : kPageWaitPhone);
    } else if (name == L"SelectLocalRoms") {
        OnSelectLocalRom();
    } else if (name == L"FlashDecided") {
        OnFlashDecided();
    } else if (name == L"RestoreUsersData") {
        SendToMainWindow(WM_ROMFLASH_RESTORE, 0);
    } else if (name == L"RecommendGames") {
        SendToMainWindow(WM_ROMFLASH_GAMES, 0);
    } else if (name == L"RecommendApps") {
        SendToMainWindow(WM_ROMFLASH_APPS, 0);
    }
}

void CBrevlinsUI::OnConnect(TNotifyUI& msg) {
    PluginState& state = PluginState::Get();
    state.connected = true;
    if (msg.wParam) {
        const char* url = reinterpret_cast<const char*>(msg.wParam);
        // The URL text is read to at most 260 characters; under 6 the handler returns early, with
        // connected already set and the page unchanged.
        const size_t length = BoundedLength(url, 260);
        if (length < 6) return;
        // At most 259 characters are kept.
        state.recoveryUrl.assign(url, std::min<size_t>(length, 259));
    }
    if (msg.lParam) {
        int typeId = 0, sid = 0;
        // The type id is needed, the second field not: "12,7" gives 12 and 7, "12" gives 12 and 0.
        if (std::sscanf(reinterpret_cast<const char*>(msg.lParam), "%d,%d", &typeId, &sid) >= 1) {
            state.phoneTypeId = typeId;
            state.sid = sid;
        }
    }
    if (CurrentPage() == kPageWaitPhone) SelectStep(kPageChooseRom);
}

void CBrevlinsUI::OnDisconnect() {
    PluginState& state = PluginState::Get();
    state.connected = false;
    ++*state.removals;  // a running flash step asks adb whether its phone went
    const int page = CurrentPage();
    // During the flash and on the result page the view stays, so a phone rebooting mid-flash does
    // not pull the page back.
    if (page != kPageFlashing && page != kPageResult) SelectStep(kPageWaitPhone);
}

void CBrevlinsUI::OnPhoneDataStatus(TNotifyUI& msg) {
    if (!msg.wParam) return;
    int contacts = 0, messages = 0, calls = 0;
    // Fields the text does not match keep 0.
    std::sscanf(reinterpret_cast<const char*>(msg.wParam), "contact(%d)_msg(%d)_calllog(%d)", &contacts, &messages,
                &calls);
    // Apps, WiFi and alarms get 0, which unticks them and makes them unclickable.
    SetItemCounts(contacts, messages, calls, 0, 0, 0);
}

// The main program reports each backup item once its copy is on this PC
// (lParam 1) or has failed (lParam 0). A failed item is not done: the page
// says so and the flash thread's check finds the backup unfinished and asks
// the user before flashing without that data.
void CBrevlinsUI::OnBackupReceived(TNotifyUI& msg) {
    const BackupItem* item = nullptr;
    // Only the first three items (bits 1, 2, 4) are reported this way; any other wParam is
    // ignored.
    for (const BackupItem& candidate : kBackupItems)
        if (candidate.bit <= 4 && static_cast<WPARAM>(candidate.bit) == msg.wParam) item = &candidate;
    if (!item) return;
    const bool copied = msg.lParam != 0;
    // The mark is what BackupItemsMarked, BackupFinished and the failed list below read back.
    if (CControlUI* box = Find(item->name)) box->SetUserData(copied ? kItemDone : kItemFailed);
    if (copied) SetTextOf(L"FlashingsText-OkSomething", std::wstring(item->caption) + L"备份完成");
    else PluginLog(WideToAnsi(item->caption) + " backup failed");
    // The line under the title keeps naming every failed item, in the
    // failure colour, until the flash goes on.
    std::wstring failed;
    for (const BackupItem& candidate : kBackupItems) {
        COptionUI* box = AsOption(Find(candidate.name));
        if (!box || !box->IsSelected() || box->GetUserData() != kItemFailed) continue;
        failed += (failed.empty() ? L"" : L"、") + std::wstring(candidate.caption);
    }
    wchar_t progress[32];
    // With three ticked, one done and messages failed, the line reads the progress "(1/3)" plus
    // the failed captions, in the failure colour.
    swprintf(progress, 32, L"备份 (%d/%d)", BackupDoneCount(), BackupCount(BackupMask()));
    SetCheckingLine(failed.empty() ? progress : progress + (L"，" + failed + L"备份失败"), !failed.empty());
}

void CBrevlinsUI::SetCheckingLine(const std::wstring& text, bool failure) {
    CControlUI* control = Find(L"FlashingsText-CheckingSomething");
    if (!control) return;
    control->SetText(text.c_str());
    // A failure line takes the failure colour; any other line takes the colour saved at window
    // init.
    if (auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label")))
        label->SetTextColor(failure ? kFailureTextColor : checkingColor_);
}

void CBrevlinsUI::RefreshFlashingTexts() {
    if (!progress_) return;
    const int current = progress_->CurrentStep();
    SetTextOf(L"FlashingsText-OkSomething", flashsteps::StepText(progress_->PreviousStep()));
    SetTextOf(L"FlashingProgressTitle", flashsteps::Title(current));
    SetCheckingLine(flashsteps::StepText(current), false);
    // For step 5 the animation changes only once the progress control reports that the push has
    // begun.
    if (!(current == 5 && !progress_->PushBegun())) SetAnimation(flashsteps::Animation(current));
}

void CBrevlinsUI::ShowPushPercentage(const std::string& text) {
    float percent = 0;
    // Reads the leading number of the tool's text; text that does not start with one leaves the
    // line as it was.
    if (std::sscanf(text.c_str(), "%f", &percent) != 1) return;
    // "123.4" shows as 100.00, "-3" as 0.00.
    percent = std::min(std::max(percent, 0.0f), 100.0f);  // the text is the tool's, the label is ours
    wchar_t line[32];
    swprintf(line, 32, L"刷机：推送ROM包到刷机环境 %3.2f%%", percent);
    SetCheckingLine(line, false);
}

void CBrevlinsUI::ShowCloudCheck() {
    // The progress control creeps on by itself while the cloud check gives no figures.
    if (progress_) progress_->StartCreep();
    SetTextOf(L"FlashingsText-OkSomething", L"");
    SetCheckingLine(L"云端检测：刷机方案", false);
    SetAnimation(L"images/FlashingGif.gif");
}

void CBrevlinsUI::ShowChosenRom(const std::wstring& romPath) {
    if (CControlUI* path = Find(L"LocalRomsPath")) {
        path->SetText(romPath.c_str());
        path->SetToolTip(romPath.c_str());
    }
    // Kept in ANSI, which is what the backup page later widens again.
    romPath_ = WideToAnsi(romPath);
}

void CBrevlinsUI::OnFlashDecided() {
    // The flash would reboot the phone under the app being installed.
    if (*PluginState::Get().installing) {
        post_->Post([] { plugindialogs::Notice(L"正在安装应用，请在安装结束后再开始刷机！"); });
        return;
    }
    CControlUI* button = Find(L"FlashDecided");
    // Disabled while the run is set up and enabled again once StartFlash returns.
    if (button) button->SetEnabled(false);
    SelectStep(kPageFlashing);
    if (progress_) progress_->ResetForRun();
    RefreshFlashingTexts();
    const int mask = BackupMask();
    // Each flash backs up anew: what an earlier backup copied counts for nothing.
    for (const BackupItem& item : kBackupItems)
        if (CControlUI* box = Find(item.name)) box->SetUserData(L"");
    if (mask != 0) {
        SetAnimation(L"./images/备份配图.gif");
        SetTextOf(L"FlashingProgressTitle", L"正在备份");
        wchar_t text[32];
        swprintf(text, 32, L"备份 (0/%d)", BackupCount(mask));
        SetCheckingLine(text, false);
        // The main program reports each item back through romflash_backup_recevie, handled by
        // OnBackupReceived.
        SendToMainWindow(WM_ROMFLASH_BACKUP, static_cast<WPARAM>(mask));
    }
    // Started whether or not a backup was asked for.
    StartFlash();
    if (button) button->SetEnabled(true);
}
