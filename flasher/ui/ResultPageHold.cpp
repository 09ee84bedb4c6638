#include "ResultPageHold.h"

#include "core/manager/UIManager.h"
#include "win32/FlashUnderWay.h"

ResultPageHold::ResultPageHold(UiLib::CPaintManagerUI* host) : host_(host) {
    if (host_) host_->AddMessageFilter(this);
}

ResultPageHold::~ResultPageHold() {
    if (host_) host_->RemoveMessageFilter(this);
}

void ResultPageHold::PageShown(int page, int resultPage) {
    if (page != resultPage) {
        mark_.reset();
        return;
    }
    // A result page in a hidden window is one nobody can leave.
    HWND window = host_ ? host_->GetPaintWindow() : nullptr;
    if (!mark_ && window && IsWindowVisible(window)) mark_ = std::make_unique<FlashResultShownMark>();
}

LRESULT ResultPageHold::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // The window hidden by a call of ShowWindow (lParam 0): the frame's close.
    if (message == WM_SHOWWINDOW && !wParam && lParam == 0) mark_.reset();
    handled = false;
    return 0;
}
