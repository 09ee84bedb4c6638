#include "Startup.h"

#include <objbase.h>

#include "core/manager/UIManager.h"
#include "frame/MainFrame.h"
#include "startup/PrivateFont.h"
#include "startup/UpdateRecovery.h"
#include "util/ProcessUtil.h"
#include "web/WkeEngine.h"
#include "win32/ScopedHandle.h"

using namespace UiLib;

namespace {

// True when another instance owns the mutex; its frame, if any, is shown.
// `mutex` holds this instance's for as long as it runs.
bool AnotherInstanceRuns(ScopedHandle& mutex) {
    mutex.Reset(CreateMutexW(nullptr, TRUE, kInstanceMutexName));
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (HWND frame = FindWindowW(kMainFrameClass, kMainFrameTitle)) ShowWindow(frame, SW_SHOWNORMAL);
    return true;
}

}  // namespace

int RunTorvanik(HINSTANCE instance) {
    ScopedHandle instanceMutex;
    if (AnotherInstanceRuns(instanceMutex)) return 1;
    if (RecoverCutOffUpdate(GetModuleFolderW() + L"\\") == StartupRecovery::ProgramReplaced) {
        // The session runs on the restored program, never on this one with
        // the restored libraries: it becomes the one instance.
        instanceMutex.Reset();
        if (StartRestoredProgram()) return 0;
        if (AnotherInstanceRuns(instanceMutex)) return 1;
    }
    PrivateFont font(GetModuleFolderW() + L"\\" + kInterfaceFontFile);

    CPaintManagerUI::SetInstance(instance);
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin").GetData());
    CPaintManagerUI::SetResourceZip(L"Torvanik.zip", false);

    const HRESULT com = CoInitialize(nullptr);
    WkeEngine::Instance().Init();  // without the engine the web panes stay empty
    if (SUCCEEDED(com)) {
        auto* frame = new VOvoduReridOro;
        frame->Create(nullptr, kMainFrameTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 800, 600);
        frame->CenterWindow();
        ShowWindow(frame->GetHWND(), SW_SHOW);
        CPaintManagerUI::MessageLoop();
        // Whatever talks to other processes stops before the engine goes.
        frame->StopServices();
        WkeEngine::Instance().Shutdown();
        CoUninitialize();
    }
    return 0;
}
