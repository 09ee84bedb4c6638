// CDatabackup: the window in which the user backs up the phone's contacts,
// messages and call records to this PC and restores them from an earlier
// backup. The main frame forwards the phone service's replies to it (it
// finds it by class "ConnectFailDialog" and title "Databackup"); the window
// asks the frame to send its requests. Files move through the device
// library's adb transfers. From the moment the window is closed, transfers
// still under way end on their own threads, sending nothing more to the
// phone and reporting to nobody; the window deletes itself when destroyed.
#pragma once

#include "backup/BackupListFile.h"
#include "backup/BackupPulls.h"
#include "backup/PartialRestores.h"
#include "core/manager/UIShadow.h"
#include "core/window/WindowImplBase.h"
#include "phonelink/PhoneCounts.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CDatabackup : public UiLib::WindowImplBase {
public:
    static constexpr const wchar_t* kClassName = L"ConnectFailDialog";
    static constexpr const wchar_t* kTitle = L"Databackup";
    enum Mode { kModeStart = 0, kModeBackup = 1, kModeRestore = 2 };
    // The main window owns the link to the phone service and tells the
    // window at once when it stands, is lost or is being made again; a
    // running backup or restore also asks it this often, and counts its
    // bounds below in these checks. A silent phone is waited for however
    // long it takes (writing 50,000 messages can take minutes); only a lost
    // link, or the user closing the window, ends the wait.
    static constexpr UINT kLinkCheckMs = 5000;
    // A retry that waits for the phone's counts gives up after this many
    // link checks without them once the link stands (about a minute):
    // counting takes the phone a moment, and nothing is restored before the
    // counts come.
    static constexpr int kCountsWaitChecks = 12;
    // A retry decides only once the phone holds still: an earlier request
    // the phone took before a cut may still be restoring, and what it has
    // not reached yet shows at its old count. The counts are read again
    // each link check until two readings at least a link check apart
    // agree; past this many checks of counts still moving (about three
    // minutes) the retry restores nothing and says so.
    static constexpr int kStillWaitChecks = 36;
    // Nothing comes from the phone before its link stands. A link still
    // being made after this many link checks (about two minutes; installing
    // and starting the companion app on a slow phone takes up to one) ends
    // the backup or restore.
    static constexpr int kLinkMakingWaitChecks = 24;

    CDatabackup(HWND owner, int mode);
    ~CDatabackup() override;

    // Creates the window as a child of `parent` (by default `owner`, the
    // window that opened it), centred and shown; nullptr on failure.
    static CDatabackup* Open(HWND owner, int mode, const PhoneCounts& counts, UINT linkCheckMs = kLinkCheckMs,
                             HWND parent = nullptr);

    const wchar_t* GetWindowClassName() const override { return kClassName; }
    void Notify(UiLib::TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    UiLib::CControlUI* CreateControl(const wchar_t* className) override;

    bool Busy() const { return busy_; }
    int PendingBackupMask() const { return pendingBackup_; }
    int PendingRestoreMask() const { return pendingRestore_; }
    struct Item;  // one of contacts, messages, call records
    // What the window tells the user above the items, or above the list on
    // the restore page.
    std::wstring PromptText();

protected:
    UiLib::CUiString GetSkinDirectory() override { return L"skin\\Torvanik"; }
    UiLib::CUiString GetSkinFileName() override { return L"Databackup.xml"; }

private:
    struct RestoreShared;   // what the transfer threads share with the window

    void OnWindowInit();
    void ShowPhoneCounts();
    void OnPhoneCounts(const PhoneCounts& counts);
    void OnClick(const UiLib::CUiString& name, WPARAM wParam);
    void ShowBackupPage();
    void ShowRestorePage();
    void LoadList();
    void AddListItem(const BackupRecord& record, int index, int fileMask);
    void SetEditMode(bool editing);
    void StartBackup();
    void StartRestore();
    void OnRestorePhoneRead(WORD run);
    void AskRestoreCounts();
    void OnRestoreCounts(const PhoneCounts& counts);
    bool HeldStill(const PhoneCounts& counts);
    void ShowChoosePrompt();
    const wchar_t* WhyNothingToChoose() const;
    void StartPushes();
    void EndRestore();
    void ShowRestored();
    void OnBackupReply(const char* text, const char* phoneName);
    void OnBackupCopied();
    void ShowBackupDone();
    void OnRestoreReply(const char* text);
    void ShowCount(int bit, int count);
    void OnOtherReply(const char* text);
    void OnTransferEnded(int bit, bool pushed, WORD run);
    void FailRestoredItems();
    int RestoredOnPhone() const;
    int GoneItems() const;
    int DamagedItems() const;
    std::wstring UnusableFiles() const;
    void MarkItemDone(const Item& item);
    void ShowCompletion(const wchar_t* completeText);
    void HideCompletion();
    void ShowRestoreList();
    void ClearRestoreChoice();
    bool Visible(const wchar_t* name);
    void ShowNotListedYet();
    void RetryListing();
    void Fail(const wchar_t* text);
    void ResetItems();
    void SayOnRestorePage(const wchar_t* text);
    void SayWhileRestoring(const wchar_t* text);
    void WatchLink();
    void CheckLink();
    void OnLinkState(LRESULT state);
    void OnLinkLost();
    void StopTransfers();
    LRESULT SendToFrame(UINT message, const char* request);
    void SetVisible(const wchar_t* name, bool visible);
    void SetText(const wchar_t* name, const wchar_t* text);
    UiLib::CControlUI* Find(const wchar_t* name);

    HWND owner_;
    int mode_;
    UINT linkCheckMs_ = kLinkCheckMs;
    PhoneCounts counts_{-1, -1, -1};
    std::vector<BackupRecord> backups_;
    UiLib::CShadowUI shadow_;
    std::wstring listFile_;
    bool busy_ = false;
    bool restoring_ = false;
    bool onRestorePage_ = false;
    int shifted_ = 0;  // items whose status label stands moved right for "完成"
    int pendingBackup_ = 0;
    int pendingRestore_ = 0;
    int pushesLeft_ = 0;
    int restoreFailed_ = 0;  // items of the running restore that did not reach the phone
    int restoredNow_ = 0;    // items of the running restore the phone confirmed
    std::string restorePath_;  // the backup being restored
    int restoreAvailable_ = 0;  // its items whose files are on this PC and sound
    int damaged_ = 0;  // its items whose files are on this PC but empty or of another kind
    std::string restorePhone_;  // the adb serial of the phone restored to; empty: unknown or not read yet
    bool countsAwaited_ = false;  // the phone's counts decide what the restore leaves out
    bool countsAsked_ = false;    // a counts request of the restore is not answered yet
    int countsChecks_ = 0;  // link checks made while that request waits and the link stands
    bool waitStill_ = false;  // a retry: the counts must hold still before they decide
    bool haveReading_ = false;
    PhoneCounts reading_{-1, -1, -1};  // the last counts read while waiting for them to hold still
    std::chrono::steady_clock::time_point readingSince_{};  // when they were first read so
    int stillChecks_ = 0;  // link checks since the first reading while waiting for them to hold still
    // The link as the main window last gave it while a backup or restore
    // runs: 1 it stands, appmsg's kPhoneLinkMaking it is being made.
    LRESULT linkState_ = 1;
    int linkMakingChecks_ = 0;  // link checks of the running backup or restore that found it being made
    int backupItems_ = 0;   // the items of the backup, its files on this PC or not
    int leftOut_ = 0;  // items an earlier restore put on the phone that its counts still show
    int unclear_ = 0;  // of those, the ones its counts show in part only
    PhoneCounts baseline_{-1, -1, -1};  // the phone's counts read before the restore's pushes
    std::wstring unknownCounts_[3];  // what the count labels say before the phone's counts, from the skin
    std::wstring choosePrompt_;      // what the backup page says above its items, from the skin
    bool reasonShown_ = false;       // the backup page says why nothing can be chosen
    // With no counts: the frame forgot the phone (it is gone), or its
    // companion app's link was lost without a phone being forgotten (the
    // app does not answer).
    bool noPhone_ = false;
    bool appSilent_ = false;
    PartialRestores& partials_ = PartialRestores::ThisRun();  // what restores in part put on phones
    bool completionShown_ = false;
    RECT itemsPos_ = {};  // where the items stood before the completion moved them
    WORD restoreRun_ = 0;  // counts the restores started, to tell their transfers apart
    int chosen_ = -1;  // index in backups_ of the backup being restored
    std::wstring lastBackupFile_;
    std::string phoneName_;  // the frame's phone name with the latest backup reply
    int copying_ = 0;        // items whose file is being copied
    int copiesRunning_ = 0;  // copies started and not taken yet
    int staleCopies_ = 0;    // of those, the ones an earlier backup started
    HMODULE hemlar_ = nullptr;  // held while copies may run
    std::unique_ptr<BackupPulls> pulls_ = std::make_unique<BackupPulls>();
    std::shared_ptr<RestoreShared> shared_;
};
