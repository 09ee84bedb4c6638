#include "core/GuardedCall.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "win32/ScopedHandle.h"

namespace {

constexpr DWORD kReturned = 0;
constexpr DWORD kRaised = 1;

std::mutex g_oneCallAtATime;
std::atomic<DWORD> g_guardedThread{0};
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

// The system asks the top-level filter about an exception no handler on its
// thread took. On the guarded thread that ends the thread, and with it the
// call; on any other thread the filter that was there before decides.
LONG WINAPI EndGuardedThread(EXCEPTION_POINTERS* exception) {
    if (GetCurrentThreadId() == g_guardedThread.load()) ExitThread(kRaised);
    return g_previousFilter ? g_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI RunCall(void* parameter) {
    try {
        (*static_cast<const std::function<void()>*>(parameter))();
        return kReturned;
    } catch (...) {
        return kRaised;
    }
}

}  // namespace

bool CallGuarded(const std::function<void()>& call) {
    std::lock_guard<std::mutex> lock(g_oneCallAtATime);
    DWORD threadId = 0;
    ScopedHandle thread(CreateThread(nullptr, 0, RunCall, const_cast<std::function<void()>*>(&call), CREATE_SUSPENDED,
                                     &threadId));
    if (!thread) return false;
    g_guardedThread = threadId;
    g_previousFilter = SetUnhandledExceptionFilter(EndGuardedThread);
    ResumeThread(thread.Get());
    WaitForSingleObject(thread.Get(), INFINITE);
    SetUnhandledExceptionFilter(g_previousFilter);
    g_guardedThread = 0;
    DWORD exitCode = kRaised;
    return GetExitCodeThread(thread.Get(), &exitCode) && exitCode == kReturned;
}
