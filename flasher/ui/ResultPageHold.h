// While the flashing page shows a flash's result, the UI thread holds the
// flash-result mark: an update, or the updater's close, waits until the user
// has seen the result and left the page ("返回", any other page, or the
// frame's close, which hides the main window).
#pragma once

#include <memory>

#include "core/manager/UIInterfaces.h"

namespace UiLib {
class CPaintManagerUI;
}
class FlashResultShownMark;

class ResultPageHold : public UiLib::IMessageFilterUI {
public:
    // Watches the host's window for being hidden; on the UI thread.
    explicit ResultPageHold(UiLib::CPaintManagerUI* host);
    ~ResultPageHold();
    ResultPageHold(const ResultPageHold&) = delete;
    ResultPageHold& operator=(const ResultPageHold&) = delete;

    // The page now shows: the mark is held on the result page while the
    // host's window is visible, and let go on any other page.
    void PageShown(int page, int resultPage);

    LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    UiLib::CPaintManagerUI* host_;
    std::unique_ptr<FlashResultShownMark> mark_;
};
