/*
 * Shows the plug-in's dialogs from skin files in the BrevlinsUI skin folder, and finds the main
 * and downloader windows by class and title. Notice keeps its state in function statics: a call
 * made while a box is open only queues its text, and the first call's loop then shows each queued
 * text once the box before it closes.
 */
#include "PluginDialogs.h"

#include "dialogs/DialogHelpers.h"

#include <algorithm>
#include <deque>

namespace plugindialogs {

namespace {

const wchar_t kSkinFolder[] = L"\\skin\\BrevlinsUI";
// The confirmations compare the dialog's answer with this value alone, so any other answer gives
// false.
constexpr UINT kAnswerOk = 1;

}  // namespace

HWND MainWindow() { return FindWindowW(L"UIMainFrame", L"Kovi刷机"); }
HWND DownloaderWindow() { return FindWindowW(L"CPellarinesFrame", L"Downloader"); }

void InfoBox(HWND parent, const std::wstring& text) {
    ShowBasicDialog(kSkinFolder, L"\\DlgInfo.xml", L"", parent, -1, -1, text.c_str());
}

void Notice(const std::wstring& text) {
    // One notice at a time (all run on the UI thread): a word already shown
    // or waiting is not repeated, another waits until the open box closes.
    static bool open = false;
    static std::wstring shown;
    static std::deque<std::wstring> waiting;
    if (open) {
        if (text != shown && std::find(waiting.begin(), waiting.end(), text) == waiting.end()) waiting.push_back(text);
        return;
    }
    open = true;
    // A Notice made while InfoBox's box is open queues its text here. For example, with A showing,
    // B then A arrive: B is queued and A is dropped. Once A closes, B is taken from the front and
    // shown. The loop ends when nothing is waiting.
    for (shown = text;; shown = waiting.front(), waiting.pop_front()) {
        HWND owner = MainWindow();
        InfoBox(owner ? owner : DownloaderWindow(), shown);
        if (waiting.empty()) break;
    }
    open = false;
    shown.clear();
}

bool ConfirmUnfinishedBackup(HWND parent) {
    return ShowMsgBox(kSkinFolder, L"\\DlgErrWarningBackup.xml", L"", parent, -1, -1, L"") == kAnswerOk;
}

bool ConfirmUncertainRomMatch(HWND parent) {
    return ShowMsgBox(kSkinFolder, L"\\DlgErrWarningRommatch.xml", L"", parent, -1, -1, L"") == kAnswerOk;
}

void Balloon(HWND parent, int x, int y, const std::wstring& text) {
    ShowBallonTip(kSkinFolder, L"\\BallonTip.xml", L"", parent, x, y, text.c_str());
}

}  // namespace plugindialogs
