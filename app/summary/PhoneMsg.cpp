/*
 * Shows the phone's contact, message and call-record counts in a small window placed over the main
 * frame. Replies reach it in two ways: as a heap copy posted with kAndroidMsg, which HandleMessage
 * takes over and parses, or directly through ShowCounts. Both merge into counts_ and set
 * received_. Apply then shows the buttons and writes the numbers. OnInit must run first, because
 * it finds the controls and saves the labels' skin texts that Forget puts back. A button click
 * hides the window and hands the counts to the opener set with SetBackupOpener.
 */
#include "summary/PhoneMsg.h"

#include <cstring>
#include <memory>
#include <string>

#include "messages/AppMessages.h"

using namespace UiLib;

// A negative count means the reply lacked it; for example, kept {5,7,2} with reply {9,-1,-1}
// becomes {9,7,2}.
void MergeCounts(PhoneCounts& kept, const PhoneCounts& reply) {
    if (reply.contacts >= 0) kept.contacts = reply.contacts;
    if (reply.messages >= 0) kept.messages = reply.messages;
    if (reply.calls >= 0) kept.calls = reply.calls;
}

PhoneMsg::PhoneMsg(HWND owner, int cursorX, int cursorY, int frameLeft, int frameTop, int frameRight,
                   int frameBottom)
    : owner_(owner), cursor_{cursorX, cursorY}, frame_{frameLeft, frameTop, frameRight, frameBottom} {}

void PhoneMsg::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // The window object frees itself once its window is gone, so it must have been made with new
    // and must not be used after this call.
    delete this;
}

void PhoneMsg::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        OnInit();
    } else if (msg.sType == L"click" && msg.pSender) {
        const CUiString name = msg.pSender->GetName();
        // The backup page gets the counts now shown; the restore page always opens with zeros.
        if (name == L"btnBackup") OpenBackup(kBackupPage, counts_);
        else if (name == L"btnRestore") OpenBackup(kRestorePage, PhoneCounts{0, 0, 0});
    }
    WindowImplBase::Notify(msg);
}

bool PhoneMsg::PostReplyCopy(HWND summary, const std::string& text) {
    // The copy includes the terminating null; if the post fails, the unique_ptr frees it on
    // return.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    if (!::PostMessageW(summary, appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(copy.get()), 0)) return false;
    copy.release();  // the window frees it
    return true;
}

LRESULT PhoneMsg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg != appmsg::kAndroidMsg) return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    // Owning the posted buffer frees it on every return below; a null wParam is ignored.
    std::unique_ptr<char[]> text(reinterpret_cast<char*>(wParam));
    if (!text) return 0;
    ::OutputDebugStringA(text.get());
    // Any reply shows the buttons; a counts reply also its numbers.
    received_ = true;
    PhoneCounts counts;
    // Only a text containing '(' is parsed for counts; any other reply still sets received_, so
    // the buttons appear with the numbers kept so far.
    if (std::strchr(text.get(), '(') && ParsePhoneCounts(text.get(), counts)) MergeCounts(counts_, counts);
    Apply();
    return 0;
}

void PhoneMsg::OnInit() {
    // The offset is applied to the frame rectangle given at construction, not to where the frame
    // is now.
    const POINT at = PlaceOver(frame_);
    SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    backup_ = m_PaintManager.FindControl(L"btnBackup");
    restore_ = m_PaintManager.FindControl(L"btnRestore");
    contacts_ = m_PaintManager.FindControl(L"msgLaontactsA");
    messages_ = m_PaintManager.FindControl(L"msgLaMsg");
    calls_ = m_PaintManager.FindControl(L"msgLaRecord");
    CControlUI* labels[] = {contacts_, messages_, calls_};
    for (int i = 0; i < 3; ++i)
        if (labels[i]) waiting_[i] = labels[i]->GetText().GetData();
    Apply();
    OutputDebugStringW(L"PhoneMsg::OnPrepare___初始化控件成功");
}

void PhoneMsg::ShowCounts(const PhoneCounts& counts) {
    MergeCounts(counts_, counts);
    received_ = true;
    Apply();
}

void PhoneMsg::Forget() {
    // The counts reset to zeros rather than -1, so a later reply lacking a count shows 0 for it.
    counts_ = PhoneCounts{0, 0, 0};
    received_ = false;
    CControlUI* labels[] = {contacts_, messages_, calls_};
    for (int i = 0; i < 3; ++i)
        if (labels[i]) labels[i]->SetText(waiting_[i].c_str());
    Apply();
}

void PhoneMsg::Apply() {
    // Until the first reply the labels keep the skin's waiting text.
    if (backup_) backup_->SetVisible(received_);
    if (restore_) restore_->SetVisible(received_);
    // With no reply yet, returning here leaves the labels showing the skin's waiting text.
    if (!received_) return;
    auto show = [](CControlUI* label, int count) {
        if (label) label->SetText(std::to_wstring(count).c_str());
    };
    show(contacts_, counts_.contacts);
    show(messages_, counts_.messages);
    // Only the messages label is made visible here, on every Apply after a reply.
    if (messages_) messages_->SetVisible(true);
    show(calls_, counts_.calls);
}

void PhoneMsg::OpenBackup(BackupMode mode, const PhoneCounts& counts) {
    // With no opener set, a click does nothing and the summary stays shown.
    if (!opener_) return;
    ::ShowWindow(m_hWnd, SW_HIDE);
    opener_(m_hWnd, owner_, mode, counts);
}
